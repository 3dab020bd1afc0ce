#pragma once
// The keyboard hook shared by the camera manipulators and the design tools: whoever
// handles a key-down of the 3D view passes its key code here.
//
// Render thread only (inside the viewer's event traversal). A mix-in beside the
// scene-graph base of its class (osgGA::CameraManipulator or osgGA::GUIEventHandler),
// which does the reference counting.
class ManipulatorInterface {
public:
    ManipulatorInterface() = default;
    virtual ~ManipulatorInterface() = default;

    // A key-down with the scene-graph library's key code (letters as their character
    // codes, Left 65361, Up 65362, Right 65363, Down 65364, Delete 65535 ...); true when
    // the key was consumed.
    virtual bool OnKey(int key) = 0;

protected:
    // Set while a press that the class took is being dragged.
    bool m_IsDragging = false;
};
