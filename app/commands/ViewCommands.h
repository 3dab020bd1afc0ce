#pragma once
// What the main frame asks of the 3D view, in one place: closing the view's windows, an
// in-view notice, whether the scene is empty. (Command records go to the view through
// PostFrameCommand, beside their handler.)
//
// Window thread (the frame's handlers).
#include <string>

// Asks the viewer's windows to close (the render loop ends after its next frame).
void CloseView();
// An in-view information box; shown by the render thread in its next frame.
void ShowInViewBox(const std::string& text, const std::string& title);
// True when the scene has neither walls nor floors.
bool IsSceneEmpty();
