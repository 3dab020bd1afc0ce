/*
 * Proposes room names that are not in use, lets the user pick or type one, and puts the accepted
 * name into the request. AskRoomName owns the loop and a CGetNameDlg, which holds the state and
 * the rules; ShowDialog only passes widget events to it. Both the real dialog and a scripted
 * answer go through OnOK, so the same duplicate check applies to them. The accepted flag, not the
 * modal answer alone, decides whether the caller is told of a name.
 */
#include "app/dialogs/GetNameDlg.h"

#include <algorithm>

#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "app/frame/MainFrame.h"
#include "platform/CLocale.h"
#include "platform/ModalUi.h"
#include "platform/Text.h"
#include "scene/records/ObjInfo.h"

namespace {

const char* const kRoomNames[] = {"客厅",   "厨房",     "主卧",     "客卧", "书房",
                                  "卫生间", "封闭阳台", "开敞阳台", "玄关", "起居室",
                                  "卧室",   "餐厅",     "储藏室"};
const char* const kDuplicateWarning = "房间名已有重名的,请换个名字,谢谢!";

bool InUse(const RoomNameRequest* request, const std::string& name)
{
    // Without a request there are no names to clash with, so every name counts as free.
    return request && std::find(request->namesInUse.begin(), request->namesInUse.end(), name) !=
                          request->namesInUse.end();
}

// The Qt face of the dialog; the logic stays in CGetNameDlg.
Platform::ModalAnswer ShowDialog(CGetNameDlg& logic)
{
    QDialog dialog(CMainFrame::Instance());
    dialog.setWindowTitle(Platform::ToQString("房间名"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(Platform::ToQString("房间名"), &dialog));
    auto* combo = new QComboBox(&dialog);
    combo->setEditable(true);
    for (const std::string& entry : logic.entries)
        combo->addItem(Platform::ToQString(entry));
    combo->setCurrentIndex(0);
    layout->addWidget(combo);
    auto* warning = new QLabel(&dialog);
    layout->addWidget(warning);
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(Platform::ToQString("确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(Platform::ToQString("取消"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);

    // activated fires for the user's choice only, not for setCurrentIndex above. The lambdas
    // capture locals by reference, which holds because exec() below returns before those go out of
    // scope.
    QObject::connect(combo, qOverload<int>(&QComboBox::activated), &dialog, [&](int index) {
        if (index >= 0)
            logic.OnSelChange(static_cast<std::size_t>(index));
        warning->clear();
    });
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        // The current text is read rather than the selected entry, as the box is editable. A
        // refused name leaves the dialog open with what was typed.
        if (logic.OnOK(Platform::FromQString(combo->currentText())))
            dialog.accept();
        else
            warning->setText(Platform::ToQString(logic.warning));
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, [&] {
        logic.OnCancel();
        dialog.reject();
    });

    // At the mouse, kept inside the main frame.
    dialog.adjustSize();
    QPoint at = QCursor::pos();
    if (CMainFrame* frame = CMainFrame::Instance()) {
        // right() is the last pixel inside, left + width - 1: for a frame 1000 wide at x = 0 it is
        // 999, so a dialog 200 wide starts at 799 at most. The dialog's size is known here because
        // adjustSize() has already run.
        const QRect client(frame->mapToGlobal(QPoint(0, 0)), frame->size());
        at.setX(std::min(at.x(), client.right() - dialog.width()));
        at.setY(std::min(at.y(), client.bottom() - dialog.height()));
    }
    dialog.move(at);
    const int result = dialog.exec();
    return {result == QDialog::Accepted ? Platform::IDOK : Platform::IDCANCEL,
            logic.request ? logic.request->chosenName : std::string()};
}

} // namespace

CGetNameDlg::CGetNameDlg(RoomNameRequest* nameRequest) : request(nameRequest)
{
    entries.assign(std::begin(kRoomNames), std::end(kRoomNames));
    MakeUniqueNames();
    if (!entries.empty())
        name = entries.front();
    // The request holds the first proposal from the start, and a cancel does not take it back;
    // only the result flag tells a confirmed name from a proposed one.
    if (request)
        request->chosenName = name;
}

void CGetNameDlg::MakeUniqueNames()
{
    for (std::size_t i = 0; i < entries.size(); ++i)
        entries[i] = GetUniqueName(i);
}

std::string CGetNameDlg::GetUniqueName(std::size_t index) const
{
    const std::string& text = entries.at(index);
    std::string candidate = text;
    // The number is always added to the original text: with "主卧" and "主卧1" in use, k = 1 fails and
    // k = 2 gives "主卧2", not "主卧12".
    for (int k = 1; InUse(request, candidate); ++k)
        candidate = text + Platform::FormatC("%d", k);
    return candidate;
}

std::string CGetNameDlg::StorableName(const std::string& typed)
{
    std::string stored = MakeRecordName(typed);
    std::replace(stored.begin(), stored.end(), '#', '_');
    return stored;
}

bool CGetNameDlg::OnOK(const std::string& typed)
{
    // The check below must see the stored form: a typed "A#1" becomes "A_1" and has to clash with
    // a room already called that. The name is replaced even when it is then refused.
    name = StorableName(typed);
    if (InUse(request, name)) {
        warning = kDuplicateWarning;
        return false;
    }
    if (request)
        request->chosenName = name;
    // AskRoomName reads this flag to learn that the name has been taken, so it is set only after
    // the request has it.
    accepted = 1;
    return true;
}

void CGetNameDlg::OnSelChange(std::size_t index)
{
    if (index < entries.size())
        name = entries[index];
    warning.clear();
}

void AskRoomName(RoomNameRequest* request, int* result)
{
    CGetNameDlg dialog(request);
    // Built once, before the loop, so each further round asks with the first proposal as its text.
    const Platform::ModalRequest ask{"CGetNameDlg", "房间名", dialog.name, 0};
    for (;;) {
        const Platform::ModalAnswer answer = Platform::RunModal(
            ask, [&dialog] { return ShowDialog(dialog); }, {Platform::IDCANCEL, std::string()});
        // Escape or the window's close button ends the dialog without the cancel button's lambda,
        // so the flag is cleared here for those ways out too.
        if (answer.code != Platform::IDOK) {
            dialog.OnCancel();
            break;
        }
        // A scripted answer carries the typed name; the real dialog has already taken it.
        if (dialog.accepted || dialog.OnOK(answer.text))
            break;
        // A name in use: the dialog stays open with its warning line for the next answer.
    }
    // Nothing is written on a cancel, so the caller must set *result to 0 beforehand.
    if (dialog.accepted && result)
        *result = 1;
}
