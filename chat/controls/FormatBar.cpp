/*
 * Lets the user change the character format of a text view through five buttons, a font name box
 * and a size box, talking to the owner window only by messages. SyncToView asks the owner for the
 * current format and shows it; ApplyBox sends a box's value back when an entry is picked or the
 * focus leaves the box, and buttons send plain commands. The application's focus signal drives
 * that second path, so Enter and Escape merely notify the owner. In both boxes m_selectionValid
 * decides whether the list entry or the typed text counts. The controls exist only after
 * Create(parent, owner).
 */
#include "chat/controls/FormatBar.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <strings.h>

#include "platform/Text.h"

namespace {

// The scripts the font list knows, with their character sets and names.
struct FontScript {
    QFontDatabase::WritingSystem system;
    BYTE charSet;
    const char* name;
};
// Each row whose writing system a family supports yields one entry in the font list, so a family
// with three of these scripts is listed three times.
const FontScript kFontScripts[] = {
    {QFontDatabase::Latin, 0, "西方"},
    {QFontDatabase::Greek, 161, "希腊语"},
    {QFontDatabase::Cyrillic, 204, "西里尔文"},
    {QFontDatabase::Vietnamese, 163, "越南语"},
    {QFontDatabase::Hebrew, 177, "希伯来文"},
    {QFontDatabase::Arabic, 178, "阿拉伯文"},
    {QFontDatabase::Thai, 222, "泰文"},
    {QFontDatabase::SimplifiedChinese, 134, "CHINESE_GB2312"},
    {QFontDatabase::TraditionalChinese, 136, "CHINESE_BIG5"},
    {QFontDatabase::Japanese, 128, "日文"},
    {QFontDatabase::Korean, 129, "韩文"},
    {QFontDatabase::Symbol, 2, "符号"},
};
constexpr BYTE kMacCharSet = 77;
// Item data of the two lists: the name box keeps an index into m_descs, the size box the size in
// twips.
constexpr int kFontDescRole = Qt::UserRole + 1;
constexpr int kTwipsRole = Qt::UserRole + 2;

// Never less than 15, the height of the type picture drawn beside each name: a font height of 14
// gives 15, one of 18 stays 18.
int FontListItemHeight()
{
    const int h = QFontMetrics(QApplication::font()).height();
    return h > 14 ? h : 15;
}

// An empty prefix matches every text, so callers that must not pick an arbitrary entry have to
// test for it themselves.
bool BeginsWithNoCase(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && ::strncasecmp(text.c_str(), prefix.c_str(), prefix.size()) == 0;
}

// The font list's entries: the TrueType or device picture, then the name.
class FontEntryDelegate : public QStyledItemDelegate {
public:
    // The box is the Qt parent, which deletes the delegate, and also the source of the
    // descriptions and the picture.
    FontEntryDelegate(CFontComboBox* box) : QStyledItemDelegate(box), m_box(box) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QPalette& palette = option.palette;
        const bool selected = option.state & QStyle::State_Selected;
        painter->fillRect(option.rect, palette.color(selected ? QPalette::Highlight : QPalette::Base));
        if (option.state & QStyle::State_HasFocus) {
            painter->setPen(QPen(palette.color(QPalette::Text), 1, Qt::DotLine));
            painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
        }
        const CFontDesc* desc = m_box->DescAt(index.row());
        const QImage& types = m_box->FontTypeBitmap();
        if (desc && !types.isNull() && (desc->flags & (CFontDesc::kTrueTypeFont | CFontDesc::kDeviceFont))) {
            // The picture holds two cells side by side, the device one at 0 and the TrueType one
            // at 16; TrueType wins when both flags are set.
            const int x = (desc->flags & CFontDesc::kTrueTypeFont) ? 16 : 0;
            painter->save();
            // Multiplying lets the row's own background, highlighted or not, show through the
            // white parts of the picture.
            painter->setCompositionMode(QPainter::CompositionMode_Multiply);
            painter->drawImage(option.rect.topLeft(), types, QRect(x, 0, 16, 15));
            painter->restore();
        }
        painter->setPen(palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        // The text starts at 22 whether or not a picture was drawn, which keeps the names aligned:
        // 16 for the cell and 6 of gap.
        painter->drawText(option.rect.adjusted(22, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                          index.data(Qt::DisplayRole).toString());
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return QSize(m_box->width(), FontListItemHeight());
    }

private:
    CFontComboBox* m_box;
};

} // namespace

// ---------------------------------------------------------------------------------------

CLocalComboBox::CLocalComboBox(CFormatBar* bar) : QComboBox(bar), m_bar(bar)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setFont(QApplication::font());
    // The open list is about 200 pixels high: rows of 15 give 13 visible entries.
    setMaxVisibleItems(200 / std::max(1, FontListItemHeight()));
    // Keys can arrive at the edit field or at the box itself, so the same filter watches both.
    lineEdit()->installEventFilter(this);
    installEventFilter(this);
    m_pixelsPerInch = logicalDpiY();
    // textEdited fires for the user's typing only, not for setEditText, so text set by the program
    // does not drop the selection.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] { m_selectionValid = false; });
    // Connected before the bar's own activated handler, and Qt calls slots in connection order:
    // the flag is already set when ApplyBox reads the text.
    connect(this, qOverload<int>(&QComboBox::activated), this, [this] { m_selectionValid = true; });
}

std::string CLocalComboBox::GetTheText() const
{
    // A valid selection is read from the list, not the edit field, because the field cuts text at
    // its length limit and a name with its script may be longer.
    if (m_selectionValid && currentIndex() >= 0)
        return Platform::FromQString(itemText(currentIndex()));
    return Platform::FromQString(currentText());
}

// Ignores case and returns the first match in list order, or -1. A name that lacks its script
// suffix does not match the suffixed entry.
int CLocalComboBox::FindExact(const std::string& text) const
{
    for (int i = 0; i < count(); ++i) {
        if (::strcasecmp(Platform::FromQString(itemText(i)).c_str(), text.c_str()) == 0)
            return i;
    }
    return -1;
}

// Selects the first entry that equals the text or, when not exact, begins with it; otherwise shows
// the text as typed. Null counts as empty.
void CLocalComboBox::SetTheText(const char* text, bool exact)
{
    const std::string wanted = text ? text : "";
    int found = -1;
    for (int i = 0; i < count() && found < 0; ++i) {
        const std::string entry = Platform::FromQString(itemText(i));
        if (exact ? ::strcasecmp(entry.c_str(), wanted.c_str()) == 0 : BeginsWithNoCase(entry, wanted))
            found = i;
    }
    // Without the empty check, a prefix search for "" would select the first entry instead of
    // clearing the box.
    if (found >= 0 && !wanted.empty()) {
        // setCurrentIndex does not emit activated, so filling the box from the view sends no
        // format back to the owner.
        setCurrentIndex(found);
        setEditText(itemText(found));
        m_selectionValid = true;
    } else {
        // The current index may still name an older entry; the cleared flag keeps GetTheText from
        // returning it.
        m_selectionValid = false;
        setEditText(Platform::ToQString(wanted));
    }
}

void CLocalComboBox::LimitText(int limit)
{
    m_limit = limit;
    lineEdit()->setMaxLength(limit);
}

// True for the box, its children and its drop-down list. The list is a window of its own, which
// isAncestorOf does not reach, hence the second test.
bool CLocalComboBox::Holds(const QWidget* widget) const
{
    if (!widget)
        return false;
    if (widget == this || isAncestorOf(widget))
        return true;
    const QWidget* list = view() ? view()->window() : nullptr;
    // If the view still sat in the box's own window, every widget there would count as part of the
    // box; the window comparison rules that out.
    return list && list != window() && (widget == list || list->isAncestorOf(widget));
}

bool CLocalComboBox::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Tab:
            // The next control of the bar that takes the focus by Tab.
            for (QWidget* next = nextInFocusChain(); next && next != this; next = next->nextInFocusChain()) {
                // The edit field and other children of this box are passed over, as they would
                // keep the focus where it is. The buttons take no focus, so Tab moves between the
                // two boxes.
                if (next != lineEdit() && m_bar->isAncestorOf(next) && !isAncestorOf(next) &&
                    (next->focusPolicy() & Qt::TabFocus) && next->isVisible()) {
                    next->setFocus(Qt::TabFocusReason);
                    break;
                }
            }
            // Tab is swallowed even when no other control was found, so it does not carry the
            // focus out of the bar.
            return true;
        case Qt::Key_Escape:
            // Must come before the notification: if the owner then takes the focus, the focus loss
            // applies whatever the box holds, which by now is the view's own format.
            m_bar->SyncToView(); // the typed value is dropped
            m_bar->Notify(NM_RETURN);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Nothing is applied here; the value goes out through OnBoxFocusOut once the focus
            // leaves the box.
            m_bar->Notify(NM_RETURN);
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
            // Plain arrows open the list instead of stepping through the entries unseen; with Alt
            // or Ctrl the key goes on to QComboBox.
            if (!(key->modifiers() & (Qt::AltModifier | Qt::ControlModifier))) {
                if (!view()->isVisible())
                    showPopup();
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

void CLocalComboBox::hidePopup()
{
    // Read before the base call closes the list, so that hiding an already closed list sends no
    // notification.
    const bool wasShown = view()->isVisible();
    QComboBox::hidePopup();
    // Qt closes the list before it takes the pick: the owner gets the focus back (and
    // the box's focus loss applies its value) only once the pick is in the box.
    if (wasShown)
        QMetaObject::invokeMethod(this, [this] { m_bar->Notify(NM_RETURN); }, Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------------------

CFontComboBox::CFontComboBox(CFormatBar* bar) : CLocalComboBox(bar)
{
    setItemDelegate(new FontEntryDelegate(this));
    m_fontTypes = QImage(QString::fromStdString(Platform::ToFsPath(ChatBitmapPath(231))));
    if (!m_fontTypes.isNull())
        m_fontTypes = m_fontTypes.convertToFormat(QImage::Format_RGB32);
}

CFontComboBox::~CFontComboBox() = default;

// The list is sorted and m_descs is not, so the row's item data leads to the description. The
// pointer belongs to the box and dies with the next EnumFontFamiliesEx.
const CFontDesc* CFontComboBox::DescAt(int index) const
{
    if (index < 0 || index >= count())
        return nullptr;
    const int desc = itemData(index, kFontDescRole).toInt();
    return desc >= 0 && desc < static_cast<int>(m_descs.size()) ? m_descs[static_cast<std::size_t>(desc)].get() : nullptr;
}

void CFontComboBox::EnumFontFamiliesEx(BYTE)
{
    // Taken first because clearing the list also empties the edit field; it is put back at the
    // end.
    const std::string remembered = GetTheText();
    clear();
    m_descs.clear();
    // Every face in every script it has; the display has no raster faces worth listing
    // (not scalable), and vertical faces ("@...") and Macintosh ones are left out.
    for (const QString& family : QFontDatabase::families()) {
        if (family.startsWith(QChar('@')) || !QFontDatabase::isScalable(family))
            continue;
        const QList<QFontDatabase::WritingSystem> systems = QFontDatabase::writingSystems(family);
        for (const FontScript& script : kFontScripts) {
            if (!systems.contains(script.system) || script.charSet == kMacCharSet)
                continue;
            auto desc = std::make_unique<CFontDesc>();
            desc->face = Platform::FromQString(family);
            desc->script = script.name;
            desc->charSet = script.charSet;
            desc->pitchAndFamily = QFontDatabase::isFixedPitch(family) ? 1 : 2;
            desc->flags = QFontDatabase::isSmoothlyScalable(family) ? CFontDesc::kTrueTypeFont : 0;
            m_descs.push_back(std::move(desc));
        }
    }
    // Faces listed once keep their bare name; a face found in two scripts gets two entries, each
    // with its script in brackets.
    std::map<std::string, int> occurrences;
    for (const auto& desc : m_descs)
        ++occurrences[desc->face];
    struct Entry {
        std::string text;
        int desc;
    };
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < m_descs.size(); ++i) {
        const CFontDesc& desc = *m_descs[i];
        std::string text = desc.face;
        if (occurrences[desc.face] > 1 && !desc.script.empty())
            text += " (" + desc.script + ")";
        // The index is stored before sorting, so each entry still finds its description
        // afterwards.
        entries.push_back({text, static_cast<int>(i)});
    }
    // The list is sorted, as the box's style asks.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return ::strcasecmp(a.text.c_str(), b.text.c_str()) < 0;
    });
    for (const Entry& entry : entries) {
        addItem(Platform::ToQString(entry.text));
        setItemData(count() - 1, entry.desc, kFontDescRole);
    }
    // Qt makes the first item added to an empty box current; this undoes it before the old text is
    // restored.
    setCurrentIndex(-1);
    // A prefix search still finds a bare name whose entry now carries a script suffix.
    SetTheText(remembered.c_str(), false);
}

// Shows the entry for a face and character set, or the bare name when there is none.
// DEFAULT_CHARSET accepts any script of the face.
void CFontComboBox::MatchFont(const char* name, BYTE charSet)
{
    const std::string wanted = name ? name : "";
    const int start = std::max(0, currentIndex());
    for (int n = 0; n < count(); ++n) {
        // The search starts at the current entry and wraps, so an entry that already fits stays
        // selected: with 5 entries and index 3 the order is 3, 4, 0, 1, 2. An empty list never
        // reaches the modulo.
        const int i = (start + n) % count();
        const CFontDesc* desc = DescAt(i);
        if (!desc || !BeginsWithNoCase(Platform::FromQString(itemText(i)), wanted))
            continue;
        // The prefix test lets suffixed entries through but also longer names, so the face itself
        // must match exactly, case included.
        if (desc->face == wanted && (charSet == DEFAULT_CHARSET || desc->charSet == charSet)) {
            if (currentIndex() != i || !m_selectionValid) {
                setCurrentIndex(i);
                setEditText(itemText(i));
            }
            m_selectionValid = true;
            return;
        }
    }
    SetTheText(wanted.c_str(), true);
}

// ---------------------------------------------------------------------------------------

CSizeComboBox::CSizeComboBox(CFormatBar* bar) : CLocalComboBox(bar) {}

// Rounds to the nearest half point, 10 twips each: 210 gives "10.5", 244 gives "12" and 245 gives
// "12.5". Negative sizes, used for "no single size", give an empty text.
std::string CSizeComboBox::TwipsToPointString(int twips)
{
    if (twips < 0)
        return std::string();
    char text[32];
    const int halves = (twips + 5) / 10;
    if (halves % 2 == 1)
        std::snprintf(text, sizeof text, "%.1f", halves / 2.0);
    else
        std::snprintf(text, sizeof text, "%ld", static_cast<long>((twips + 5) / 20));
    return text;
}

// Keeps the list ascending by twips: with 8 and 10 present, 9 points (180) goes before the 200 of
// the latter. Sizes that round to the same text are entered once.
void CSizeComboBox::InsertSize(int twips)
{
    const std::string text = TwipsToPointString(twips);
    if (findText(QString::fromStdString(text), Qt::MatchExactly) >= 0)
        return;
    int position = count();
    for (int i = 0; i < count(); ++i) {
        if (itemData(i, kTwipsRole).toInt() > twips) {
            position = i;
            break;
        }
    }
    insertItem(position, QString::fromStdString(text), twips);
    setItemData(position, twips, kTwipsRole);
}

void CSizeComboBox::EnumFontSizes(const char* face)
{
    clear();
    const QString family = Platform::ToQString(face ? face : "");
    if (family.isEmpty())
        return;
    m_pixelsPerInch = logicalDpiY();
    // Scalable families, and names that are not installed, get the standard sizes; an installed
    // family of fixed sizes offers only its own.
    if (QFontDatabase::isScalable(family) || !QFontDatabase::families().contains(family)) {
        for (int points : kStandardSizes) {
            addItem(QString::number(points));
            setItemData(count() - 1, points * 20, kTwipsRole);
        }
        return;
    }
    for (int points : QFontDatabase::pointSizes(family))
        InsertSize(points * 20);
}

// Returns twips, or -1 for a blank box and -2 for text that is not a number. Negative numbers
// become 0; fractions of a twip are cut, so "10.5" gives 210 and "10.54" gives 210 too.
int CSizeComboBox::GetTwipSize() const
{
    std::string text = GetTheText();
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.back()))
        text.pop_back();
    std::size_t first = 0;
    while (first < text.size() && blank(text[first]))
        ++first;
    text.erase(0, first);
    if (text.empty())
        return -1;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str())
        return -2;
    for (; *end; ++end) {
        if (!blank(*end))
            return -2;
    }
    if (value < 0)
        return 0;
    return static_cast<int>(value * 20);
}

void CSizeComboBox::SetTwipSize(int twips)
{
    // Text that already means this size is left as typed, for example "12.0" for 240.
    if (twips != GetTwipSize())
        SetTheText(TwipsToPointString(twips).c_str(), true);
    m_lastTwips = twips;
}

void CSizeComboBox::showPopup()
{
    // The sizes of the face in the name box, keeping the shown size when it is one.
    const std::string name = m_bar->FontBox().GetTheText();
    const int exact = m_bar->FontBox().FindExact(name);
    const CFontDesc* desc = exact >= 0 ? m_bar->FontBox().DescAt(exact) : nullptr;
    // The entry's text may carry a script suffix, which Qt would not recognise as a family, so the
    // face comes from the description.
    const std::string face = desc ? desc->face : name;
    // Read before the list is refilled, since refilling replaces the box's text.
    int twips = GetTwipSize();
    // Unreadable or out-of-range input falls back to the last size set; a blank box (-1) passes
    // and stays blank.
    if (twips == -2 || (twips >= 0 && twips <= 19) || twips > 32760)
        twips = m_lastTwips;
    EnumFontSizes(face.c_str());
    SetTwipSize(twips);
    QComboBox::showPopup();
}

// ---------------------------------------------------------------------------------------

CFormatBar::CFormatBar(QWidget* parent) : QWidget(parent)
{
    // Makes only the platform window, which the destructor destroys; the controls come with the
    // other Create.
    Platform::CWindow::Create();
}

CFormatBar::~CFormatBar()
{
    // The boxes go with the QWidget base, after this body: their focus leaving as they
    // are destroyed must not reach this half-destroyed bar, nor its owner (a chat window
    // that is being destroyed itself).
    QObject::disconnect(m_focusWatch);
    // The null owner silences Notify, and the null boxes make OnFocusChanged and SyncToView return
    // at once.
    m_owner = nullptr;
    m_fontBox = nullptr;
    m_sizeBox = nullptr;
    Platform::CWindow::Destroy();
}

bool CFormatBar::Create(QWidget* parent, HWND owner)
{
    if (parent && parentWidget() != parent)
        setParent(parent);
    m_owner = owner;
    const QFontMetrics metrics(QApplication::font());
    m_baseUnits = QSize(metrics.averageCharWidth(), metrics.height());

    CImageList glyphs;
    glyphs.Create(16, 16);
    glyphs.AddBitmap(233);
    // The order matters: it pairs each command with its picture in the glyph strip, and the first
    // three become the checkable ones.
    const UINT ids[5] = {kBold, kItalic, kUnderline, kColour, kPicture};
    for (int i = 0; i < 5; ++i) {
        auto* button = new QToolButton(this);
        button->setAutoRaise(true);
        button->setGeometry(2 + i * 23, 2, 23, 22);
        button->setIconSize(QSize(16, 16));
        if (i < glyphs.GetImageCount())
            button->setIcon(QIcon(QPixmap::fromImage(glyphs.Image(i))));
        button->setCheckable(i < 3);
        // A click on a button leaves the focus where it was, so it does not trigger a box's focus
        // loss.
        button->setFocusPolicy(Qt::NoFocus);
        const UINT id = ids[i];
        // clicked comes from the user only; the setChecked calls of SyncToView do not emit it, so
        // syncing sends no commands.
        connect(button, &QToolButton::clicked, this, [this, id] {
            if (m_owner)
                Platform::SendMessage(m_owner, WM_COMMAND, id, 0);
        });
        m_buttons.emplace_back(id, button);
    }

    m_fontBox = new CFontComboBox(this);
    m_fontBox->setObjectName(QStringLiteral("fontName"));
    // Multiplied before dividing to keep the fraction: a character width of 6 gives 768 / 5 = 153,
    // where 128 / 5 first would give 150.
    m_fontBox->setFixedWidth(m_baseUnits.width() * 128 / 5);
    m_fontBox->LimitText(32);
    m_sizeBox = new CSizeComboBox(this);
    m_sizeBox->setObjectName(QStringLiteral("fontSize"));
    m_sizeBox->setFixedWidth(m_baseUnits.width() * 8);
    m_sizeBox->LimitText(4);
    // Only the names are listed now; the size list is filled each time it opens, as it depends on
    // the face.
    m_fontBox->EnumFontFamiliesEx(DEFAULT_CHARSET);
    // An entry picked from a list applies at once, whether or not the box had the focus
    // that its loss would apply.
    for (CLocalComboBox* box : {static_cast<CLocalComboBox*>(m_fontBox), static_cast<CLocalComboBox*>(m_sizeBox)})
        connect(box, qOverload<int>(&QComboBox::activated), this, [this, box] { ApplyBox(box); });
    // Dropping any earlier watch keeps a single connection; two would send each focus notification
    // twice.
    QObject::disconnect(m_focusWatch);
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this,
                           [this](QWidget* old, QWidget* now) { OnFocusChanged(old, now); });
    PositionCombos();
    return true;
}

// Lays the controls out from the left. With boxes 22 high, 153 and 48 wide, the name box starts at
// 123, the size box at 282, and the minimum width is 336.
void CFormatBar::PositionCombos()
{
    if (!m_fontBox || !m_sizeBox)
        return;
    const int height = m_sizeBox->sizeHint().height();
    m_fontBox->setFixedHeight(height);
    m_sizeBox->setFixedHeight(height);
    // Separator 5 holds the name box, separator 7 the size box; 6 and 8 are plain gaps.
    constexpr int kGap = 6;
    // At least 26; taller boxes raise the bar, and the 22-high buttons are centred again: a box of
    // 30 gives a bar of 34 and buttons at 6.
    const int barHeight = std::max(26, height + 4);
    int x = 2 + 5 * 23 + kGap;
    m_fontBox->move(x, (barHeight - height) / 2);
    x += m_fontBox->width() + kGap;
    m_sizeBox->move(x, (barHeight - height) / 2);
    x += m_sizeBox->width() + kGap;
    for (auto& [id, button] : m_buttons)
        button->move(button->x(), (barHeight - 22) / 2);
    setMinimumSize(x, barHeight);
    resize(std::max(width(), x), barHeight);
}

// Null for an unknown id, and for every id before Create.
QToolButton* CFormatBar::Button(UINT id) const
{
    for (const auto& [buttonId, button] : m_buttons) {
        if (buttonId == id)
            return button;
    }
    return nullptr;
}

QRect CFormatBar::ButtonScreenRect(UINT id) const
{
    const QToolButton* button = Button(id);
    if (!button)
        return QRect();
    return QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
}

// Sends a WM_NOTIFY and returns the owner's answer, or 0 without an owner. The structure lives on
// this stack frame, so its address is good only during the call.
LRESULT CFormatBar::Notify(UINT code, CHARFORMAT* format)
{
    if (!m_owner)
        return 0;
    CHARFORMATNOTIFY nm;
    nm.hdr.hwndFrom = GetSafeHwnd();
    nm.hdr.idFrom = kBarId;
    nm.hdr.code = code;
    if (format)
        nm.cf = *format;
    const LRESULT result = Platform::SendMessage(m_owner, WM_NOTIFY, kBarId, reinterpret_cast<LPARAM>(&nm));
    // Copied back so that the owner can answer in the same structure, as FN_GETFORMAT needs.
    if (format)
        *format = nm.cf;
    return result;
}

// Overwrites both boxes with the owner's answer, including anything typed and not yet applied.
void CFormatBar::SyncToView()
{
    // The buttons are made before the name box, so this check also covers the unchecked Button()
    // results below.
    if (!m_fontBox)
        return;
    CHARFORMAT format;
    format.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_SIZE | CFM_COLOR | CFM_FACE;
    Notify(FN_GETFORMAT, &format);
    Button(kBold)->setChecked(format.dwEffects & CFE_BOLD);
    Button(kItalic)->setChecked(format.dwEffects & CFE_ITALIC);
    Button(kUnderline)->setChecked(format.dwEffects & CFE_UNDERLINE);
    // The mask is now the owner's: a face without its character set cannot pick a script's entry,
    // so the name is left blank.
    if ((format.dwMask & CFM_FACE) && (format.dwMask & CFM_CHARSET))
        m_fontBox->MatchFont(format.szFaceName, format.bCharSet);
    else
        m_fontBox->SetTheText("", true);
    m_sizeBox->SetTwipSize((format.dwMask & CFM_SIZE) ? format.yHeight : -1);
}

bool CFormatBar::BoxHasFocus() const
{
    const QWidget* focus = QApplication::focusWidget();
    return (m_fontBox && m_fontBox->Holds(focus)) || (m_sizeBox && m_sizeBox->Holds(focus));
}

void CFormatBar::OnFocusChanged(QWidget* old, QWidget* now)
{
    if (!m_fontBox || !m_sizeBox)
        return;
    for (CLocalComboBox* box : {static_cast<CLocalComboBox*>(m_fontBox), static_cast<CLocalComboBox*>(m_sizeBox)}) {
        // A move inside one box, such as from its edit field to its list, counts as held before
        // and after and sends nothing.
        const bool had = box->Holds(old);
        const bool has = box->Holds(now);
        // The name box is handled first whichever way the focus goes: moving from size to name,
        // the owner gets NM_SETFOCUS before NM_KILLFOCUS.
        if (!had && has)
            OnBoxFocusIn(box);
        else if (had && !has)
            OnBoxFocusOut(box);
    }
}

void CFormatBar::OnBoxFocusIn(CLocalComboBox*)
{
    Notify(NM_SETFOCUS);
}

void CFormatBar::OnBoxFocusOut(CLocalComboBox* box)
{
    // The owner hears of the focus loss before it receives the new format.
    Notify(NM_KILLFOCUS);
    ApplyBox(box);
}

// A pick from the list can come through here twice, once on activation and again when the focus
// leaves, so applying must be repeatable.
void CFormatBar::ApplyBox(CLocalComboBox* box)
{
    if (box == m_fontBox) {
        // Completes a partly typed name to the first entry that begins with it; the text is then
        // read again to get the full entry.
        m_fontBox->SetTheText(m_fontBox->GetTheText().c_str(), false);
        const std::string text = m_fontBox->GetTheText();
        if (text.empty())
            return;
        CHARFORMAT format;
        format.dwMask = CFM_FACE | CFM_CHARSET;
        const int exact = m_fontBox->FindExact(text);
        if (const CFontDesc* desc = exact >= 0 ? m_fontBox->DescAt(exact) : nullptr) {
            format.SetFace(desc->face.c_str());
            format.bCharSet = desc->charSet;
            format.bPitchAndFamily = desc->pitchAndFamily;
        } else {
            // A name that is not in the list is still sent as typed, leaving the character set
            // open.
            format.SetFace(text.c_str());
            format.bCharSet = DEFAULT_CHARSET;
            format.bPitchAndFamily = 0;
        }
        Notify(FN_SETFORMAT, &format);
    } else if (box == m_sizeBox) {
        const int twips = m_sizeBox->GetTwipSize();
        // Refuses unreadable text, sizes below one point (20 twips) and those above 32760, which
        // is 1638 points. A blank box (-1) gets past this and is stopped by the test below, so it
        // changes nothing.
        if (twips == -2 || (twips >= 0 && twips <= 19) || twips > 32760)
            return;
        if (twips > 0) {
            CHARFORMAT format;
            format.dwMask = CFM_SIZE;
            format.yHeight = twips;
            Notify(FN_SETFORMAT, &format);
        }
    }
}
