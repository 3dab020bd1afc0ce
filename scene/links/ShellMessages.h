#pragma once
// The custom window messages by which the render thread, the workers and a second
// instance reach the main frame. Their numbers are fixed: a second instance of the
// program sends some of them across processes.
#include "platform/WinTypes.h"

constexpr UINT WM_APP_CONTACTS_NOTIFY = WM_USER + 1005;
constexpr UINT WM_APP_SET_CURSOR = WM_USER + 1010;
constexpr UINT WM_APP_ASK_ROOM_NAME = WM_USER + 1014;
constexpr UINT WM_APP_SHOW_MODEL_INFO = WM_USER + 1015;
constexpr UINT WM_APP_RUN_MODAL_DIALOG = WM_USER + 1016;
constexpr UINT WM_APP_EXIT = WM_USER + 1017;
constexpr UINT WM_APP_SHOW_HELP = WM_USER + 1018;
constexpr UINT WM_APP_SHOW_STORE_ROOM = WM_USER + 1019;
constexpr UINT WM_APP_SHOW_HELP_PANEL = WM_USER + 1020;
constexpr UINT WM_APP_SHOW_FLOOR_PLAN_PANEL = WM_USER + 1021;
constexpr UINT WM_APP_SHOW_SAMPLE_ROOM_PANEL = WM_USER + 1022;
constexpr UINT WM_APP_TAKE_SCREENSHOT = WM_USER + 1023;
constexpr UINT WM_APP_SET_STYLE = WM_USER + 1030;
constexpr UINT WM_APP_SHOW_USER_GUIDE = WM_USER + 1031;
constexpr UINT WM_APP_SHOW_NOTICE = WM_USER + 1032;
constexpr UINT WM_APP_OPEN_DESIGN_FILE = WM_USER + 1033;
// The save question before a design is replaced: what follows it is held by the frame
// until the question is answered and, after a "save first", until the save has ended.
// WM_APP_ASK_SAVE_THEN (sent): wParam the step that follows (SaveThenStep), lParam its id.
// WM_APP_SAVE_QUESTION_ANSWER (sent): wParam 1 save first, 0 go on unsaved, 2 cancel.
// WM_APP_SAVE_ENDED (posted by every end of a save to the service): wParam 1 when the
// design was saved.
constexpr UINT WM_APP_ASK_SAVE_THEN = WM_USER + 1034;
constexpr UINT WM_APP_SAVE_QUESTION_ANSWER = WM_USER + 1035;
constexpr UINT WM_APP_SAVE_ENDED = WM_USER + 1036;

// Window classes by which instances find each other.
inline constexpr const char* kMainFrameClass = "WindowHabiro";
inline constexpr const char* kUpdaterClass = "WindowHabiroUpdater";
