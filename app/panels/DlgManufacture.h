#pragma once
// The login and catalogue side panel, beside the 3D view at the frame's top left: the
// anonymous page (whose "anonym_user_id" becomes the user id), the catalogue with the
// login fields ("inputname", "inputpaswd", "rem_password"; a click on
// "inputsubmitlogin" starts the login) and the beginner page.
//
// Window thread, except ShowPanel (also the render thread: the in-view buttons and
// menus). Owned by the main frame (its Qt parent); reached through Instance() while it
// lives.
#include <string>

#include "app/panels/PageElements.h"
#include "app/skins/HtmlDlg.h"
#include "platform/Singleton.h"

class CDlgManufacture : public CHtmlDlg, public Platform::Singleton<CDlgManufacture> {
public:
    explicit CDlgManufacture(QWidget* frame);

    // Shows (with a usage record) or hides the panel; the frame's panel-visible flag and
    // the in-view box with the hide-page button follow. `viaRenderThread`: the in-view
    // box is changed by a command record (16 or 17) rather than directly. The in-view
    // widgets are the render thread's and the window the window thread's: each part runs
    // on its own thread, the caller waiting for the other's.
    void ShowPanel(bool show, bool viaRenderThread);
    // The beginner page in the panel, shown (or the panel hidden), the in-view box with
    // the hide-page button following through the render thread. Window thread.
    void ShowNewPlayPage(bool show);

    // OpenPageIfChanged with the anonymous page's address (OpenPage, OpenPageIfChanged
    // and CurrentUrl are the base's).
    void OpenAnonymPage();
    // The frame's start pages: the anonymous page, and once it has loaded (or failed) the
    // catalogue (opened at once, it would stop the anonymous page before its id is read).
    void OpenStartPages();

    // The catalogue page's login button: the trimmed name and password go to a login
    // thread of their own.
    void OnLoginClicked();
    // After a login outside the panel (the user dialog's page): the catalogue, when it is
    // the panel's page, is loaded again, so that its login box greets the user as after a
    // login through its own fields. A hidden panel loads it when it is shown next (a page
    // loaded while hidden keeps showing its old picture until it is clicked).
    void ShowWebUser();
    // A page is complete with its values read: the anonymous page's id becomes UserId.
    void OnDocumentComplete(const std::string& url);

    std::string OnExternalCall(const std::string& method,
                               const std::vector<std::string>& args) override;
    bool IsVisible() const { return isVisible(); }

    // Whether the last login succeeded (the login thread's flag).
    bool IsLoggedIn() const;

    // The page values, as last read.
    std::string m_userName, m_password, m_anonymId;
    bool m_rememberPassword = false;

protected:
    void OnInitDialog() override;
    void resizeEvent(QResizeEvent* event) override;
    // Its close button (and Escape) hide it as the in-view "<" does, so that the
    // panel's flag and the in-view tabs follow.
    void OnCancel() override;

private:
    void ReadPageValues();

    CPageElements m_elements;
    void OpenCatalogueAfterAnonymPage();

    bool m_initialised = false;
    bool m_catalogueWaiting = false;
    bool m_showWebUserWhenShown = false;
};
