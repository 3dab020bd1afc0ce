#pragma once
// The room-name dialog: asks for the name of a room the room tool has just found.
//
// Window thread: AskRoomName runs it modally through the platform's modal entry point
// (tests answer it with scripted answers: IDOK with the typed name, or IDCANCEL). The
// request and the result flag belong to the render thread, which waits in its send.
#include <string>
#include <vector>

#include "scene/rooms/RoomNameRequest.h"

class CGetNameDlg {
public:
    explicit CGetNameDlg(RoomNameRequest* request);

    // The list of proposed names, each made unique against the names in use.
    void MakeUniqueNames();
    // Entry `index` of the list, or that text followed by 1, 2, ... until it is not in use.
    std::string GetUniqueName(std::size_t index) const;
    // The OK button: false (the warning line set, the dialog stays) for a name in use;
    // otherwise the request gets the name and the dialog may end.
    bool OnOK(const std::string& typed);
    void OnCancel() { accepted = 0; }
    void OnSelChange(std::size_t index);

    // A name as it may be stored: the separators of the design string (':', ';', '&' and
    // '#') become '_'.
    static std::string StorableName(const std::string& typed);

    std::vector<std::string> entries; // the combo box's list
    std::string name = "客厅";        // the combo box's text
    std::string warning;              // the warning line
    RoomNameRequest* request;
    int accepted = 0;
};

// The frame's WM_APP_ASK_ROOM_NAME handler: runs the dialog; *result = 1 when a name was
// confirmed.
void AskRoomName(RoomNameRequest* request, int* result);
