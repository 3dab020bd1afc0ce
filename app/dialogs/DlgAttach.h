#pragma once
// The save dialog in which the user names the picture of a drawing export or a render:
// a save-style file dialog with the default extension "bmp" that also answers a scale
// and a day/night choice (always 1.0 and 0: the dialog shows no fields for them).
//
// Window thread: the dialog runner makes it for one request and runs it modally. It runs
// through the modal entry point as the kind "ImageSaveDialog" (title "另存为", text the
// initial name); a test answers IDOK with the chosen path as the text, or IDCANCEL.
#include <string>

class CDlgAttach {
public:
    // `filter`: description and pattern pairs separated by '|' ("PNG图像 (*png)|*.png|...").
    CDlgAttach(void* parent, const std::string& fileName, const std::string& filter);

    // OR-ed into the dialog's own flags (hide read-only, confirm overwrite).
    void AddFlags(int flags) { m_flags |= flags; }
    int Flags() const { return m_flags; }
    // 1 OK, 2 Cancel.
    int DoModal();
    // The chosen path (GBK); after a cancel the path as the dialog left it (empty).
    const std::string& GetPathName() const { return m_path; }

    int m_Option = 0;
    float m_Scale = 1.0f;

private:
    std::string m_fileName;
    std::string m_filter;
    int m_flags;
    std::string m_path;
};
