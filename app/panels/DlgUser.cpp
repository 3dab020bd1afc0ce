#include "app/panels/DlgUser.h"

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "app/frame/MainFrame.h"
#include "app/panels/DlgManufacture.h"
#include "app/panels/WebPanel.h"
#include "hud/boxes/DesignFile.h"
#include "platform/AppDir.h"
#include "platform/CLocale.h"
#include "platform/Diagnostics.h"
#include "platform/MessageQueue.h"
#include "platform/ModalUi.h"
#include "platform/WebBrowser.h"
#include "platform/Window.h"
#include "plans/quantities/QuantityList.h"
#include "scene/links/ShellMessages.h"
#include "scene/objects/UnitManager.h"
#include "scene/records/ComPara.h"
#include "scene/records/DesignState.h"
#include "scene/records/DesignString.h"
#include "scene/records/SceneUpdater.h"
#include "scene/rooms/Floor.h"
#include "scene/rooms/FloorSurface.h"
#include "scene/view/SceneGraph.h"
#include "scene/walls/WallSettings.h"
#include "web/LoginValues.h"
#include "web/PageAddresses.h"
#include "web/UserLog.h"
#include "web/rpc/ServiceCalls.h"

namespace {

// The page's values and clicks, in the order the members are written into the page.
// "design_sign" goes last: the save page sends its form once it reads "1" there, so
// every other value must be in by then.
const std::vector<std::string> kValueIds = {"user_id",
                                            "design_id",
                                            "user_email",
                                            "design_house_id",
                                            "design_house_area",
                                            "design_house_height",
                                            "design_house_total_cost",
                                            "design_house_data",
                                            "design_product_list",
                                            "check_sign",
                                            "page_type",
                                            "design_house_pic",
                                            "design_sign",
                                            "chat_token",
                                            "chat_pass"};
const std::vector<std::string> kClickIds = {"login_ok", "design_save", "save_success", "cancel_btn",
                                            "btn_storeroom"};

int DecimalOrZero(const std::string& text)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(begin, &end, 10);
    if (end == begin || errno == ERANGE || value < -2147483647L || value > 2147483647L)
        return 0;
    return static_cast<int>(value);
}

std::mutex& ScreenshotLock()
{
    static std::mutex lock;
    return lock;
}

std::string& Screenshot()
{
    static std::string path;
    return path;
}

} // namespace

// What the save page is filled with, read from the scene on the render thread and handed
// back whole to the window thread.
struct CDlgUser::SceneValues {
    float area = 0.0f; // square metres
    std::string design;
    std::string products; // GBK
    float height = 0.0f;  // metres
    float price = 0.0f;
};

namespace {

// Render thread (or the only thread that touches the scene when no view draws it).
void ReadScene(CDlgUser::SceneValues& values)
{
    if (auto* graph = RENDERENGINE::CSceneGraph::Instance()) {
        for (unsigned i = 0; i < graph->floorGroup->getNumChildren(); ++i) {
            osg::Group* holder = graph->floorGroup->getChild(i)->asGroup();
            auto* floor = holder && holder->getNumChildren()
                              ? dynamic_cast<RENDERENGINE::CFloor*>(holder->getChild(0))
                              : nullptr;
            float area = 0;
            if (floor && floor->GetFloorSurface() &&
                floor->GetFloorSurface()->GetAreaInSquareMeters(area))
                values.area += area;
        }
    }
    ExecuteSaveDesign();
    values.design = GetDesignString();
    CQuantityList list;
    list.Compute();
    list.Format(values.products);
    list.FreeItems();
    values.height = CUnitManager::GetUnitValue(g_wallHeight, 4);
    values.price = g_totalPrice;
}

void SetHint()
{
    if (CMainFrame* frame = CMainFrame::Instance())
        frame->SetHintText("");
}

} // namespace

CDlgUser::CDlgUser(QWidget* parent)
    : CMyHtmlDlg(parent), m_closeButton(this), m_elements(Browser(), kValueIds, kClickIds)
{
    m_closeButton.hide();
    m_elements.OnComplete([this](const std::string& url) { OnDocumentComplete(url); });
    m_elements.OnClick([this](const std::string& id) {
        if (id == "login_ok")
            OnLoginOk();
        else if (id == "design_save")
            OnDesignSave();
        else if (id == "save_success")
            OnSaveSuccess();
        else if (id == "cancel_btn")
            OnCancelButton();
        else if (id == "btn_storeroom")
            OnStoreRoomButton();
    });
}

int CDlgUser::DoModal()
{
    return RunModalAs("CDlgUser", Platform::FormatC("%d", m_Mode));
}

void CDlgUser::OnInitDialog()
{
    CMyHtmlDlg::OnInitDialog();
    OpenModePage(m_Mode);
    SetPanelSizeInPlace(360, 460);
    CentreOnMainWindow(this);
    m_initialised = 1;
    DressCaptionAndClose(m_closeButton, QRect(width() - 18, 2, 18, 16));
}

void CDlgUser::OpenModePage(int mode)
{
    std::string url;
    switch (mode) {
    case 0: url = GetLoginUrl(); break;
    case 1: url = GetSaveDesignUrl(DesignHouseId); break;
    case 2: url = GetSaveDesignUrl(-DesignHouseId); break;
    case 3: url = GetRegisterUrl(); break;
    default: break;
    }
    if (!url.empty())
        Browser()->Navigate(url);
}

void CDlgUser::ReadPageValues()
{
    // Elements the page lacks keep the values read before.
    m_userId = m_elements.Value("user_id");
    m_designId = m_elements.Value("design_id");
    m_userEmail = m_elements.Value("user_email");
    m_houseId = m_elements.Value("design_house_id");
    m_houseArea = m_elements.Value("design_house_area");
    m_houseHeight = m_elements.Value("design_house_height");
    m_totalCost = m_elements.Value("design_house_total_cost");
    m_houseData = m_elements.Value("design_house_data");
    m_productList = m_elements.Value("design_product_list");
    m_designSign = m_elements.Value("design_sign");
    m_checkSign = m_elements.Value("check_sign");
    m_pageType = m_elements.Value("page_type");
    m_housePic = m_elements.Value("design_house_pic");
}

void CDlgUser::WritePageValues()
{
    // Each write reaches the page after the ones before it (kValueIds' order).
    m_elements.SetValue("user_id", m_userId);
    m_elements.SetValue("design_id", m_designId);
    m_elements.SetValue("user_email", m_userEmail);
    m_elements.SetValue("design_house_id", m_houseId);
    m_elements.SetValue("design_house_area", m_houseArea);
    m_elements.SetValue("design_house_height", m_houseHeight);
    m_elements.SetValue("design_house_total_cost", m_totalCost);
    m_elements.SetValue("design_house_data", m_houseData);
    m_elements.SetValue("design_product_list", m_productList);
    m_elements.SetValue("check_sign", m_checkSign);
    m_elements.SetValue("page_type", m_pageType);
    m_elements.SetValue("design_house_pic", m_housePic);
    m_elements.SetValue("design_sign", m_designSign);
}

void CDlgUser::OnDocumentComplete(const std::string&)
{
    // The page's element events are connected by the mirror itself, and the members
    // just read are what the page holds, so nothing needs writing back.
    ReadPageValues();
}

std::string CDlgUser::OnExternalCall(const std::string& method,
                                     const std::vector<std::string>& args)
{
    if (m_elements.HandleCall(method, args))
        return {};
    return CMyHtmlDlg::OnExternalCall(method, args);
}

bool CDlgUser::OnCommand(int id)
{
    // Return in the page's fields belongs to the page: it never ends the dialog.
    if (id == Platform::IDOK)
        return true;
    return CMyHtmlDlg::OnCommand(id);
}

void CDlgUser::EndWithOk()
{
    ReadPageValues();
    done(Platform::IDOK);
}

void CDlgUser::OnLoginOk()
{
    ReadPageValues();
    EndWithOk();
    const int id = DecimalOrZero(m_userId);
    if (id == UserId)
        return;
    CUserLog* log = CUserLog::Instance();
    if (log)
        log->SetLogoutTime();
    UserId = id;
    // The page logged in, so the password is not the program's to know: the one of the
    // last login through the program stays.
    SetLoginTexts(m_userEmail, GetUserPassword());
    if (UserId > 0 && log)
        log->SetLoginTime();
    // Closing the login's page with OK is as much a login as closing it otherwise.
    if (m_pageType == "login_success")
        LogInChatAsPageUser();
    SetHint();
}

void CDlgUser::OnStoreRoomButton()
{
    EndWithOk();
    const int id = DecimalOrZero(m_userId);
    CUserLog* log = CUserLog::Instance();
    if (log && UserId < 0 && id > 0)
        log->SetLoginTime();
    if (log && UserId > 0 && id != UserId)
        log->SetLogoutTime();
    const bool newUser = id != UserId;
    UserId = id;
    SetLoginTexts(m_userEmail, GetUserPassword());
    if (log && UserId > 0)
        log->SetLoginTime();
    if (newUser && m_pageType == "login_success")
        LogInChatAsPageUser();
    if (CMainFrame* frame = CMainFrame::Instance())
        frame->RequestStoreRoomPanel();
    SetHint();
}

void CDlgUser::OnSaveSuccess()
{
    ReadPageValues();
    DesignHouseId = DecimalOrZero(m_designId);
    EndWithOk();
    if (CMainFrame* frame = CMainFrame::Instance())
        frame->RequestStoreRoomPanel();
}

void CDlgUser::OnCancelButton()
{
    OnCancel();
    SavingToServer = false;
}

void CDlgUser::LogInChatAsPageUser()
{
    // The page's login proves itself to the chat server with the page's chat token, and
    // the later chat logins (after a lost server) with its chat pass.
    if (const std::string token = m_elements.Value("chat_token"); !token.empty())
        SetLoginChatToken(token);
    SetLoginChatPass(UserId, m_elements.Value("chat_pass"));
    if (CDlgManufacture* panel = CDlgManufacture::Instance())
        panel->ShowWebUser();
    if (CMainFrame* frame = CMainFrame::Instance())
        Platform::SendMessage(frame->GetSafeHwnd(), WM_APP_CONTACTS_NOTIFY, 0, 0);
}

void CDlgUser::OnCancel()
{
    ReadPageValues();
    if (m_pageType == "login_success") {
        UserId = DecimalOrZero(m_userId);
        SetLoginTexts(m_userEmail, GetUserPassword());
        LogInChatAsPageUser();
        SetHint();
    }
    if (m_pageType == "house_save_success")
        DesignHouseId = DecimalOrZero(m_designId);
    SavingToServer = false;
    done(Platform::IDCANCEL);
}

void CDlgUser::OnDesignSave()
{
    FillSaveFields();
}

void CDlgUser::FillSaveFields()
{
    if (m_filling)
        return; // a second click while the first one's values are on their way
    m_filling = true;
    const int fill = ++m_fill;
    auto values = std::make_shared<SceneValues>();
    // The render thread owns the scene and changes it between frames: it reads the
    // values in one go there and hands them back to this thread's queue. Nothing waits
    // for them here: the click arrives inside the browser's own call, and a wait there
    // holds back the work of every page of the engine (script answers, loads) until the
    // render thread has answered, seconds on a loaded machine. The page waits for
    // "design_sign" by itself.
    const DWORD window = Platform::GetCurrentThreadId();
    const std::weak_ptr<bool> alive = m_alive;
    CDlgUser* self = this; // used on this thread only, while `alive` says it lives
    if (PostRenderTask([values, window, alive, self, fill] {
            ReadScene(*values);
            Platform::PostWork(window, [values, alive, self, fill] {
                const std::shared_ptr<bool> living = alive.lock();
                if (living && *living)
                    self->FinishSaveFields(*values, fill);
            });
        })) {
        QTimer::singleShot(kRenderWaitMs, this, [this, fill] {
            if (!m_filling || fill != m_fill)
                return;
            Platform::Diag("CDlgUser::FillSaveFields() 渲染线程没有回应，设计没有填入保存页面");
            m_filling = false;
            ++m_fill; // a late answer is dropped
        });
        return;
    }
    // No view to post to: no render thread is drawing the scene.
    ReadScene(*values);
    FinishSaveFields(*values, fill);
}

void CDlgUser::FinishSaveFields(const SceneValues& values, int fill)
{
    if (!m_filling || fill != m_fill)
        return; // given up on, or the dialog's later fill
    m_filling = false;

    ReadPageValues();
    const int id = DesignHouseId;
    m_houseId = Platform::FormatC("%d", m_Mode == 2 ? -id : id);
    m_houseArea = Platform::FormatC("%f", values.area);
    m_houseHeight = Platform::FormatC("%f", values.height);
    m_totalCost = Platform::FormatC("%f", values.price);
    m_houseData = values.design;
    m_productList = values.products;
    m_designSign.assign(1, '1'); // assign, not =: GCC 12 warns falsely on = here
    m_housePic = ReadScreenshotAsBase64();
    WritePageValues();

    // The design as it goes to the service is also the automatic save.
    USERINTERFACE::WriteDesignFile(USERINTERFACE::AutosaveFilePath(), id, values.design);
    g_designModified = false;
    SavingToServer = false;
}

void SetScreenshotPath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(ScreenshotLock());
    Screenshot() = path;
}

std::string GetScreenshotPath()
{
    std::lock_guard<std::mutex> lock(ScreenshotLock());
    return Screenshot();
}

std::string ReadScreenshotAsBase64()
{
    const std::string path = GetScreenshotPath();
    if (path.empty())
        return std::string();
    return WebRpc::ReadScreenshotAsBase64(path);
}
