/*
 * Shows a modeless window that looks users up and offers them as friends. A search drops the old
 * pages and asks the system-message manager for users; the answer comes in through a hand-over
 * that may be called from another thread, is cut into pages on the application's thread, and one
 * page at a time is put in the list. The page vectors, the current page index (-1 for none) and
 * the flag for an unanswered search are the state the methods share. List rows hold only an index
 * into the current page, so the rows and that page have to change together.
 */
#include "chat/windows/SearchResultDlg.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QThread>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>

#include "chat/im/ChatMessageManager.h"
#include "chat/im/ImLink.h"
#include "chat/im/SystemMessageManager.h"
#include "chat/windows/SysMsgDlg.h"
#include "platform/AppDir.h"
#include "platform/ModalUi.h"
#include "platform/Text.h"
#include "platform/skins/SkinBtn.h"
#include "platform/skins/SkinPieces.h"

namespace {

constexpr uint8_t kTypeFriendRequest = 3;
constexpr int kRecordRole = Qt::UserRole;

// Made once for the process, as the window's fonts are.
const QFont& SearchEditFont()
{
    static const QFont font = [] {
        QFont f(QStringLiteral("Arial"));
        f.setPointSize(10);
        return f;
    }();
    return font;
}

const QFont& SearchListFont()
{
    static const QFont font = [] {
        QFont f(QStringLiteral("Arial"));
        f.setPointSize(12);
        return f;
    }();
    return font;
}

// The 16 x 16 contact icons: online, offline, away (as the contact list shows them).
QIcon SearchStatusIcon(uint8_t status)
{
    // The strip is loaded once, on the first call, and a null image gives rows without an icon.
    static const QImage icons = LoadSkinBitmap(320);
    if (icons.isNull())
        return {};
    // Only 0 and 2 pick their own picture; other values fall back to the second one, so status 2
    // copies from x = 32, while 1 or 7 copies from x = 16.
    const int index = status == 0 || status == 2 ? status : 1;
    return QIcon(QPixmap::fromImage(icons.copy(index * 16, 0, 16, 16)));
}

} // namespace

CSearchResultDlg::CSearchResultDlg() : CMyDlg(nullptr)
{
    resize(kTemplateWidth, kTemplateHeight);
}

CSearchResultDlg::~CSearchResultDlg() = default;

// Reuses the existing window when there is one. Either way Show() starts a fresh search, so text
// and results from an earlier use do not survive a call.
CSearchResultDlg* CSearchResultDlg::Open()
{
    CSearchResultDlg* window = Instance();
    if (!window)
        window = new CSearchResultDlg();
    window->Show();
    return window;
}

// Takes the records out of the caller's list, which is empty afterwards on every path. On the
// application's thread the window gets them at once; from another thread they travel inside a
// queued call, because widgets may only be touched on the application's thread.
void CSearchResultDlg::HandResults(UserList& list)
{
    UserList taken = std::move(list);
    list.clear();
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    if (QThread::currentThread() == app->thread()) {
        if (CSearchResultDlg* window = Instance())
            window->OnResults(taken);
        return;
    }
    QMetaObject::invokeMethod(
        app,
        [taken = std::move(taken)]() mutable {
            // The window is looked up when the queued call runs, not when it is posted, since it
            // may have been destroyed in between; the results are then dropped.
            if (CSearchResultDlg* window = Instance())
                window->OnResults(taken);
        },
        Qt::QueuedConnection);
}

// Deleting null does nothing, so this may be called when no window exists.
void CSearchResultDlg::DestroyInstance()
{
    delete Instance();
}

void CSearchResultDlg::OnInitDialog()
{
    const int W = width();

    auto label = [this](const std::string& text, const QRect& rect) {
        auto* l = new QLabel(Platform::ToQString(text), this);
        l->setGeometry(rect);
        return l;
    };
    label("通过用户名查找", QRect(14, 32, 200, 16));
    label("看看谁在线上", QRect(14, 78, 200, 16));
    // Sits between the paging buttons, which end at x = 114, and the add-friend button at x = 259.
    m_status = label("", QRect(120, 249, 136, 16));
    m_status->setObjectName(QStringLiteral("status1083"));

    m_edit = new QLineEdit(this);
    m_edit->setGeometry(14, 50, 250, 24);
    m_edit->setFont(SearchEditFont());

    m_list = new QTreeWidget(this);
    m_list->setGeometry(14, 96, 308, 146);
    m_list->setFont(SearchListFont());
    m_list->setColumnCount(1);
    m_list->setHeaderLabels({Platform::ToQString("昵称")});
    m_list->setColumnWidth(0, m_list->width() - 8);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    QPalette palette = m_list->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, QColor(6, 112, 169));
    m_list->setPalette(palette);
    // The header reports clicks only while its sections are clickable; without this the sort below
    // would never run.
    m_list->header()->setSectionsClickable(true);
    QObject::connect(m_list->header(), &QHeaderView::sectionClicked, this,
                     [this](int) { SortByNickname(); });

    auto button = [this](const QRect& rect, int id, int normal, int hover, int pressed,
                         int disabled) {
        auto* b = new CSkinBtn(this);
        b->Create("", rect, this, id);
        b->SetBitmaps(normal, hover, pressed, disabled);
        return b;
    };
    m_search = button(QRect(276, 47, 30, 30), IDC_SEARCH, 389, 390, 391, 389);
    m_addFriend = button(QRect(259, 248, 63, 18), IDC_ADD_FRIEND, 392, 393, 394, 392);
    // The two caption buttons are placed from the right edge: this one ends 5 pixels from it (W -
    // 21 + 16), and the next leaves a 5-pixel gap before this one.
    m_close = button(QRect(W - 21, 5, 16, 16), 2, 395, 396, 396, 395);
    m_minimise = button(QRect(W - 42, 5, 16, 16), IDC_MINIMISE, 397, 398, 398, 397);
    m_previous = button(QRect(14, 248, 48, 18), IDC_PREVIOUS, 384, 384, 384, 384);
    m_next = button(QRect(66, 248, 48, 18), IDC_NEXT, 388, 388, 388, 388);
    m_previous->setEnabled(false);
    m_next->setEnabled(false);

    SetTopLeftBitmap(399);
    SetTopBitmap(400);
    SetTopRightBitmap(401);
    // The search window's image paths begin with a separator of their own.
    std::string folder = Platform::AppDir();
    if (!folder.empty())
        folder.pop_back();
    SetLeftImage(folder + "\\Data\\UI\\search\\frame_mid.bmp");
    SetRightImage(folder + "\\Data\\UI\\search\\frame_mid.bmp");
    SetBottomLeftImage(folder + "\\Data\\UI\\search\\bottom_left.bmp");
    SetBottomBitmap(404);
    SetBottomRightImage(folder + "\\Data\\UI\\search\\bottom_right.bmp");
}

// The controls must exist before the text is set, hence InitDialog() first. The text is emptied
// before Search(), so each showing begins with the online users.
void CSearchResultDlg::Show()
{
    InitDialog();
    SetSearchText("");
    Search();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = geometry();
        frame.moveCenter(screen->geometry().center());
        move(frame.topLeft());
    }
    showNormal();
    raise();
    activateWindow();
}

// The close button's id, 2, is not handled here and goes on to the base class with other unknown
// ids.
bool CSearchResultDlg::OnCommand(int id)
{
    switch (id) {
    case IDC_SEARCH: Search(); return true;
    case IDC_NEXT: NextPage(); return true;
    case IDC_PREVIOUS: PreviousPage(); return true;
    case IDC_ADD_FRIEND: AddFriend(); return true;
    case IDC_MINIMISE: hide(); return true;
    default: return CMyDlg::OnCommand(id);
    }
}

// Only hides: the window object, its pages and its controls stay until DestroyInstance().
void CSearchResultDlg::OnCancel()
{
    hide();
}

// Empties the page vectors and sets the current page to -1. Rows still in the list would then
// index into nothing, so Search() clears the list as well.
void CSearchResultDlg::ForgetResults()
{
    for (auto& page : m_pages)
        page.clear();
    m_pageCount = 0;
    m_currentPage = -1;
    m_total = 0;
}

void CSearchResultDlg::Search()
{
    InitDialog();
    ForgetResults();
    m_list->clear();
    m_status->setText(Platform::ToQString("正在查找用户..."));
    const std::string text = SearchText();
    if (SystemMessageManager* system = SystemMessageManager::Instance()) {
        // Empty text asks for the users online; otherwise the text is wrapped in percent signs, so
        // "li" goes out as "%li%".
        if (text.empty())
            system->RequestOnlineUsers();
        else
            system->SearchUsers("%" + text + "%", "", 0);
    }
    // Until the answer comes, there is nothing to browse.
    m_outstanding = true;
    UpdatePageButtons();
}

// Stores an answer behind the pages already held and shows the first page it added. The records
// are moved out of the list, which is cleared at the end.
void CSearchResultDlg::OnResults(UserList& list)
{
    InitDialog();
    m_outstanding = false;
    m_total = static_cast<int>(list.size());
    if (list.empty()) {
        m_status->setText(Platform::ToQString("没有找到满足条件的用户"));
    } else {
        // Pages beyond the last one the window holds are not kept.
        const int firstNew = m_pageCount;
        for (std::size_t i = 0; i < list.size() && m_pageCount <= kMaxPages; ++i) {
            // Integer division groups the records: the first kPageSize of them go to page
            // firstNew, the next kPageSize to the page after it.
            const int index = firstNew + static_cast<int>(i) / kPageSize;
            if (index >= kMaxPages)
                break;
            m_pages[static_cast<std::size_t>(index)].push_back(std::move(list[i]));
            m_pageCount = index + 1;
        }
        // False when no record found room; the current page then stays as it was.
        if (m_pageCount > firstNew) {
            m_currentPage = firstNew;
            ShowPage(m_currentPage);
        }
    }
    list.clear();
    UpdatePageButtons();
}

// An index without a page is ignored. The index counts from 0 but the text from 1: index 1 of 3
// pages with 45 users reads "共45人，第2/3页".
void CSearchResultDlg::ShowPage(int index)
{
    if (index < 0 || index >= m_pageCount)
        return;
    char line[128];
    std::snprintf(line, sizeof line, "共%d人，第%d/%d页", m_total, index + 1, m_pageCount);
    m_status->setText(Platform::ToQString(line));
    m_list->clear();
    const auto& page = m_pages[static_cast<std::size_t>(index)];
    for (std::size_t i = 0; i < page.size(); ++i) {
        auto* item = new QTreeWidgetItem(m_list);
        item->setText(0, Platform::ToQString(page[i].nickname));
        item->setIcon(0, SearchStatusIcon(page[i].status));
        // The row remembers its record's position in the page, so sorting the rows does not break
        // the link to the record.
        item->setData(0, kRecordRole, static_cast<int>(i));
    }
}

// With three pages, index 0 enables only next, index 1 both and index 2 only previous. An index of
// -1 or an unanswered search disables both. The pictures are swapped along with the enabled state.
void CSearchResultDlg::UpdatePageButtons()
{
    const bool previous = !m_outstanding && m_currentPage > 0;
    const bool next = !m_outstanding && m_currentPage >= 0 && m_currentPage < kMaxPages - 1 &&
                      m_currentPage < m_pageCount - 1;
    m_previous->setEnabled(previous);
    if (previous)
        m_previous->SetBitmaps(381, 382, 383, 381);
    else
        m_previous->SetBitmaps(384, 384, 384, 384);
    m_next->setEnabled(next);
    if (next)
        m_next->SetBitmaps(385, 386, 387, 385);
    else
        m_next->SetBitmaps(388, 388, 388, 388);
}

// Checks the limits itself rather than relying on the button being disabled, then refreshes both
// buttons for the new index.
void CSearchResultDlg::NextPage()
{
    if (m_outstanding || m_currentPage + 1 >= m_pageCount)
        return;
    m_list->clear();
    ShowPage(++m_currentPage);
    UpdatePageButtons();
}

void CSearchResultDlg::PreviousPage()
{
    if (m_outstanding || m_currentPage <= 0)
        return;
    m_list->clear();
    ShowPage(--m_currentPage);
    UpdatePageButtons();
}

// Reorders only the rows on display; the stored pages keep their order, and a page shown later is
// filled in stored order again.
void CSearchResultDlg::SortByNickname()
{
    // Each click turns the order round, starting with A to Z.
    m_sortAscending = !m_sortAscending;
    m_list->sortItems(0, m_sortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void CSearchResultDlg::AddFriend()
{
    QTreeWidgetItem* item = m_list ? m_list->currentItem() : nullptr;
    // In Qt the current item and the selected item are separate, so a row can be current without
    // being highlighted; both are required here.
    if (!item || !item->isSelected() || m_currentPage < 0) {
        ShowMessageBox("请选择一个用户", "提醒", Platform::MB_OK | Platform::MB_ICONQUESTION);
        return;
    }
    const auto& page = m_pages[static_cast<std::size_t>(m_currentPage)];
    const int index = item->data(0, kRecordRole).toInt();
    if (index < 0 || index >= static_cast<int>(page.size()))
        return;
    // This reference points into the stored page. Show(), at the end, starts a new search that
    // empties the pages, so the record must not be used after it.
    const UserRecord& user = page[static_cast<std::size_t>(index)];
    ImLink* link = ImLink::Instance();
    const ImUser own = link ? link->OwnUser() : ImUser();
    if (user.uin == own.key.uin) {
        ShowMessageBox("不能添加自己为好友", "提醒", Platform::MB_OK);
        return;
    }
    if (link && link->FindContactByKey(ContactKey{user.uin, ""}, -1)) {
        ShowMessageBox("该用户已在您的好友列表中", "提醒", Platform::MB_OK);
        return;
    }
    if (ChatMessageManager* chats = ChatMessageManager::Instance())
        chats->SendMessage(kTypeFriendRequest, user.uin, CSysMsgDlg::PackOneField(own.nickname));
    ShowMessageBox("添加请求已发送，请等待回应", "提醒", Platform::MB_OK);
    Show();
}

std::string CSearchResultDlg::StatusLine() const
{
    return m_status ? Platform::FromQString(m_status->text()) : std::string();
}

std::string CSearchResultDlg::SearchText() const
{
    return m_edit ? Platform::FromQString(m_edit->text()) : std::string();
}

void CSearchResultDlg::SetSearchText(const std::string& text)
{
    InitDialog();
    m_edit->setText(Platform::ToQString(text));
}

// Returns the records in the order the list shows them, following any sort, by reading each row's
// stored index.
std::vector<UserRecord> CSearchResultDlg::Rows() const
{
    std::vector<UserRecord> rows;
    if (!m_list || m_currentPage < 0)
        return rows;
    const auto& page = m_pages[static_cast<std::size_t>(m_currentPage)];
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        const int index = m_list->topLevelItem(i)->data(0, kRecordRole).toInt();
        if (index >= 0 && index < static_cast<int>(page.size()))
            rows.push_back(page[static_cast<std::size_t>(index)]);
    }
    return rows;
}

// The old selection is dropped first, so a row number outside the list leaves nothing selected.
void CSearchResultDlg::SelectRow(int row)
{
    if (!m_list)
        return;
    m_list->clearSelection();
    m_list->setCurrentItem(nullptr);
    if (QTreeWidgetItem* item = m_list->topLevelItem(row)) {
        m_list->setCurrentItem(item);
        item->setSelected(true);
    }
}

CSkinBtn* CSearchResultDlg::Button(int id) const
{
    switch (id) {
    case IDC_SEARCH: return m_search;
    case IDC_ADD_FRIEND: return m_addFriend;
    case IDC_PREVIOUS: return m_previous;
    case IDC_NEXT: return m_next;
    case IDC_MINIMISE: return m_minimise;
    case 2: return m_close;
    default: return nullptr;
    }
}
