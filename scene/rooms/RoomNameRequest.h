#pragma once
// The question the room tool asks the main frame when it has found a new room: sent
// with WM_APP_ASK_ROOM_NAME (wParam the request, lParam an int result flag the sender sets
// to 0). The sender (render thread) owns both on its stack and waits in the send, serving
// its own queue, until the window thread's dialog has ended.
#include <string>
#include <vector>

struct RoomNameRequest {
    std::vector<std::string> namesInUse; // rooms that exist already (GBK)
    std::string chosenName;              // written by the dialog
};
