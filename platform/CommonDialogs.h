#pragma once
// The common file and colour dialogs, run through the modal entry point (RunModal), so
// tests answer them with ScriptedModalAnswers: a file dialog's answer text is the chosen
// path (GBK), a colour dialog's the chosen colour as a decimal 0x00BBGGRR number.
//
// Any thread; the dialog runs on the window thread.
#include <string>

#include <QStringList>

#include "platform/WinTypes.h"

namespace Platform {

// Flags of the file dialogs with their Windows values.
constexpr int OFN_OVERWRITEPROMPT = 0x2;
constexpr int OFN_HIDEREADONLY = 0x4;
constexpr int OFN_NOCHANGEDIR = 0x8;

struct FileDialogRequest {
    bool open = true;        // open, else save
    std::string defaultExt;  // appended to a typed name without one (save)
    std::string fileName;    // the initial name
    int flags = 6;
    // Description and pattern pairs separated by '|', as "存档文件 (*.habi)|*.habi".
    std::string filter;
    HWND owner = nullptr;
};

struct FileDialogAnswer {
    int result = 2; // 1 OK, 2 Cancel
    std::string path;      // GBK, the full path
    std::string extension; // without the dot
};

// The name filters the file dialog shows for a request's filter: each description
// followed by the patterns of its pattern part ("图像文件 (*.jpeg *.png)"), so what the user
// reads is what the dialog filters by; empty pairs (the closing "||") are left out.
QStringList FileDialogNameFilters(const std::string& filter);

// ModalRequest kind "FileDialog" (title "打开" or "另存为", text the initial name). The
// dialog starts in FileDialogStartFolder unless the initial name has a folder; the folder
// of the file chosen (also a scripted answer's) becomes the start folder of its kind.
FileDialogAnswer RunFileDialog(const FileDialogRequest& request);

// Where a file dialog of a kind (its filter text) starts, GBK, ending in '/': the folder
// of the last file chosen in a dialog of that kind during this run, while it exists, else
// the user's documents folder (the home folder when there is none). Any thread.
std::string FileDialogStartFolder(const std::string& filter);
// Makes the folder of `path` (GBK) the start folder of the dialogs with `filter`.
void NoteFileDialogChoice(const std::string& filter, const std::string& path);

// ModalRequest kind "ColorDialog"; on OK the chosen colour, on Cancel `color` unchanged.
// Answers 1 OK or 2 Cancel.
int RunColorDialog(HWND owner, int flags, int& color);

// Window thread, once after the application object exists: Qt's own texts (the buttons
// and labels of the file and colour dialogs) in Chinese from Qt's translations; false
// when they are not installed.
bool InstallQtTranslations();

// The extension of a GBK path: the text after the last '.' of its last component, or
// empty.
std::string PathExtension(const std::string& path);

} // namespace Platform
