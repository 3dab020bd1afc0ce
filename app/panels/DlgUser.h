#pragma once
// The user dialog: the service's login, registration and save-design pages in a small
// modal web dialog (360 x 460, centred, caption strip and close button). The page talks
// to the service; the dialog fills the save page's hidden fields with the design when
// the page's "design_save" is clicked, and takes over what the pages report: the user
// id after a login ("login_ok", "btn_storeroom", or closing on a "login_success" page),
// the design id after a save ("save_success", or closing on a "house_save_success"
// page).
//
// Modes: 0 the login page, 1 the save page for DesignHouseId, 2 the save page for
// -DesignHouseId, 3 the registration page.
//
// Window thread only. Lives on its runner's stack for one DoModal (the frame keeps one
// more, never shown, as its Qt child).
#include <memory>
#include <string>

#include "app/panels/PageElements.h"
#include "app/skins/MyHtmlDlg.h"
#include "platform/skins/SkinBtn.h"

class CDlgUser : public CMyHtmlDlg {
public:
    explicit CDlgUser(QWidget* parent);

    void SetMode(int mode) { m_Mode = mode; }
    int Mode() const { return m_Mode; }
    // Initialises (the mode's page opens), shows the dialog and runs it until one of the
    // closing paths ends it: IDOK or IDCANCEL. Through the modal entry point, so a test
    // script may answer it unseen.
    int DoModal();

    // Reads the page values into the members; opens the mode's page (none for another
    // mode).
    void OpenModePage(int mode);
    void OnDocumentComplete(const std::string& url);

    // The page's clicks.
    void OnLoginOk();
    void OnDesignSave();
    void OnSaveSuccess();
    void OnCancelButton();
    void OnStoreRoomButton();
    // The close button, Escape and the cancel button's path: takes over a login or a
    // save the page reports, ends the server save and the dialog.
    void OnCancel() override;
    // Return in the page never ends the dialog; the close button is the cancel.
    bool OnCommand(int id) override;
    // The save page's fields from the scene: area, design string, product list and the
    // screenshot, then the design in autosave.habi. The scene is read on the render
    // thread; the fields are filled when its answer comes back to this thread's queue
    // (this call does not wait for it).
    void FillSaveFields();
    // What the render thread reads from the scene for the save page.
    struct SceneValues;
    ~CDlgUser() override { *m_alive = false; }

    std::string OnExternalCall(const std::string& method,
                               const std::vector<std::string>& args) override;

    // The page values, as last read or written, by their page element ids.
    std::string m_userId;      // "user_id"
    std::string m_designId;    // "design_id"
    std::string m_userEmail;   // "user_email"
    std::string m_houseId;     // "design_house_id"
    std::string m_houseArea;   // "design_house_area"
    std::string m_houseHeight; // "design_house_height"
    std::string m_totalCost;   // "design_house_total_cost"
    std::string m_houseData;   // "design_house_data"
    std::string m_productList; // "design_product_list"
    std::string m_designSign;  // "design_sign"
    std::string m_checkSign;   // "check_sign"
    std::string m_pageType;    // "page_type"
    std::string m_housePic;    // "design_house_pic"
    int m_initialised = 0;
    int m_Mode = 0;

protected:
    void OnInitDialog() override;

private:
    void ReadPageValues();
    void WritePageValues();
    // The OK path: the page values once more, then the dialog ends with IDOK.
    void EndWithOk();
    // A login shown by the page: the chat client logs in as that user, with the page's
    // chat token.
    void LogInChatAsPageUser();

    // The second half of FillSaveFields, with the render thread's reading of the scene.
    void FinishSaveFields(const SceneValues& values, int fill);
    // How long a fill waits for the render thread's answer before it gives up.
    static constexpr int kRenderWaitMs = 30000;

    CSkinBtn m_closeButton;
    CPageElements m_elements;
    bool m_filling = false; // a fill is waiting for the render thread
    int m_fill = 0;         // which fill an answer belongs to
    // False once the dialog goes: the render thread's answer may come after it.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The automatic screenshot of a server save (its path set once it is written) and its
// Base64 text for the save page: the file is read under its own name and then deleted;
// "" when there is none or it cannot be read. Any thread.
void SetScreenshotPath(const std::string& path);
std::string GetScreenshotPath();
std::string ReadScreenshotAsBase64();
