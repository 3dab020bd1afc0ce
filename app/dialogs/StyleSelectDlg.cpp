/*
 * Asks for a button and a list entry on the window thread, then turns the answer into room-style
 * work on the render thread. DoModal resets the choice, shows the Qt dialog, takes over the chosen
 * entry and calls the step that belongs to the button. The scene work of each step passes through
 * RunOnRoom, which checks the target room and brackets the engine calls as an undo step, and then
 * through a replaceable runner, by default PostAndWait. Copying reads what an earlier recording
 * left in the recorder engine.
 */
#include "app/dialogs/StyleSelectDlg.h"

#include <atomic>

#include <QDialog>
#include <QGridLayout>
#include <QListWidget>
#include <QPushButton>

#include "app/frame/MainFrame.h"
#include "platform/Diagnostics.h"
#include "platform/MessageQueue.h"
#include "platform/ModalUi.h"
#include "platform/Text.h"
#include "scene/records/ComPara.h"
#include "scene/view/SceneGraph.h"

namespace {

const char* const kPresets[] = {"style_1", "style_2", "style_3"};
constexpr DWORD kRenderWaitMs = 30000;

bool PostAndWait(std::function<void()> work)
{
    struct State {
        std::atomic<bool> done{false};
    };
    // Shared with the posted task, because a wait that times out leaves this function while the
    // task may still have to set the flag.
    auto state = std::make_shared<State>();
    // Taken before posting: inside the task the current thread would be the one that runs it, not
    // the one to wake.
    const DWORD waiter = Platform::GetCurrentThreadId();
    if (!PostRenderTask([work, state, waiter] {
            work();
            // Set before the wake, so the woken wait finds its condition true.
            state->done = true;
            Platform::Wake(waiter);
        })) {
        // No 3D view to post to: nothing draws the scene, so the work runs here.
        work();
        return true;
    }
    if (!Platform::ServingWait([&] { return state->done.load(); }, kRenderWaitMs)) {
        Platform::Diag("StyleSelectDlg 渲染线程没有回应");
        return false;
    }
    return true;
}

StyleSelectDlg::RenderRunner& Runner()
{
    // Built on the first call and kept for the whole process, so a runner set once serves every
    // dialog object.
    static StyleSelectDlg::RenderRunner runner = PostAndWait;
    return runner;
}

bool InScene(const RENDERENGINE::CFloor* room)
{
    // A room hangs under its own transform, so having a parent is not enough: the transform must
    // itself still be attached to something.
    const osg::Node* transform = room && room->getNumParents() ? room->getParent(0) : nullptr;
    return transform && transform->getNumParents() > 0;
}

// The Qt face: answers the button that ended the dialog and the list entry chosen.
Platform::ModalAnswer ShowDialog(const StyleSelectDlg& logic)
{
    QDialog dialog(CMainFrame::Instance());
    dialog.setWindowTitle("Dialog");
    auto* layout = new QGridLayout(&dialog);
    auto* list = new QListWidget(&dialog);
    for (const std::string& entry : logic.entries)
        list->addItem(Platform::ToQString(entry));
    // Sorting cannot upset the choice, since the answer carries the entry's text and not its row.
    list->sortItems();
    layout->addWidget(list, 0, 0, 4, 1);
    // Starts as cancel, so closing the window without pressing a button counts as cancelling.
    Platform::ModalAnswer answer{StyleSelectDlg::kCancel, std::string()};
    const std::pair<int, const char*> buttons[] = {
        {StyleSelectDlg::kRecordStyle, "记录风格"},
        {StyleSelectDlg::kCopyStyle, "复制风格"},
        {StyleSelectDlg::kClearRoom, "移除本房间家具"},
        {StyleSelectDlg::kClearOtherRooms, "移除其他房间家具"},
        {StyleSelectDlg::kOk, "确定"},
        {StyleSelectDlg::kCancel, "取消"},
    };
    int row = 0;
    for (const auto& [id, text] : buttons) {
        auto* button = new QPushButton(Platform::ToQString(text), &dialog);
        // Fills four rows, then starts the next column: button 3 lands in row 3, column 1, and
        // button 4 (kOk) in row 0, column 2.
        layout->addWidget(button, row % 4, 1 + row / 4);
        ++row;
        // The id is copied because the loop variable is gone by the time a click arrives; the
        // answer is captured by reference and outlives exec().
        QObject::connect(button, &QPushButton::clicked, &dialog, [&, id = id] {
            answer.code = id;
            if (id == StyleSelectDlg::kCancel)
                dialog.reject();
            else
                dialog.accept();
        });
    }
    QObject::connect(list, &QListWidget::currentTextChanged, &dialog,
                     [&](const QString& text) { answer.text = Platform::FromQString(text); });
    dialog.exec();
    return answer;
}

} // namespace

StyleSelectDlg::StyleSelectDlg()
    : recorder(std::make_unique<CRoomStyle>()), applier(std::make_unique<CRoomStyle>()),
      cleaner(std::make_unique<CRoomStyle>())
{
}

void StyleSelectDlg::SetRenderRunner(RenderRunner runner)
{
    // An empty runner restores the default.
    Runner() = runner ? std::move(runner) : RenderRunner(PostAndWait);
}

int StyleSelectDlg::DoModal()
{
    OnInitDialog();
    const Platform::ModalRequest ask{"StyleSelectDlg", "Dialog", std::string(), 0};
    const Platform::ModalAnswer answer = Platform::RunModal(
        ask, [this] { return ShowDialog(*this); }, {kCancel, std::string()});
    // Comes before the switch because OnOK reads the preset that this sets.
    if (!answer.text.empty())
        OnSelChange(answer.text);
    switch (answer.code) {
    case kRecordStyle: OnRecordStyle(); break;
    case kCopyStyle: OnCopyStyle(); break;
    case kOk: OnOK(); break;
    case kClearRoom: OnClearRoom(); break;
    case kClearOtherRooms: OnClearOtherRooms(); break;
    default: return kCancel;
    }
    return answer.code;
}

void StyleSelectDlg::OnInitDialog()
{
    // The object is reused between runs, so the last choice is dropped here; styleRecorded stays,
    // which keeps an earlier recording available for copying.
    preset = 0;
    selectedEntry.clear();
    entries.assign(std::begin(kPresets), std::end(kPresets));
}

void StyleSelectDlg::OnSelChange(const std::string& entry)
{
    selectedEntry = entry;
    // "style_2" matches index 1 and gives preset 2; an unknown entry leaves the preset as it was.
    for (int i = 0; i < 3; ++i)
        if (entry == kPresets[i])
            preset = i + 1;
}

void StyleSelectDlg::RunOnRoom(CRoomStyle& engine, std::function<void(RENDERENGINE::CFloor*)> work)
{
    osg::observer_ptr<RENDERENGINE::CFloor> target = m_TargetRoom;
    Runner()([&engine, work, target] {
        osg::ref_ptr<RENDERENGINE::CFloor> room;
        // Looked up only when the work runs, as the room may have gone since the button was
        // pressed. The lock keeps it alive during the work, and returning here opens no undo step.
        if (!target.lock(room) || !InScene(room.get()))
            return;
        engine.BeginUndoStep();
        work(room.get());
        engine.CommitUndoStep();
    });
}

void StyleSelectDlg::OnRecordStyle()
{
    RunOnRoom(*recorder, [this](RENDERENGINE::CFloor* room) { recorder->RecordStyle(room); });
    styleRecorded = true;
}

void StyleSelectDlg::OnCopyStyle()
{
    if (!styleRecorded)
        return;
    // Reads from the recorder but changes the scene through the applier, so the undo step is the
    // applier's.
    RunOnRoom(*applier, [this](RENDERENGINE::CFloor* room) {
        applier->ApplyRoomSurfaces(room, recorder->roomRecord);
        applier->ApplyWallpaper(room, recorder->wallpaperPart);
        applier->ApplyFurniture(room, recorder->furnitureRecords, recorder->GetRecordedOrigin());
    });
}

void StyleSelectDlg::OnOK()
{
    switch (preset) {
    case 1: RunOnRoom(*applier, [this](RENDERENGINE::CFloor* r) { applier->ApplyPresetStyle1(r); }); break;
    case 2: RunOnRoom(*applier, [this](RENDERENGINE::CFloor* r) { applier->ApplyPresetStyle2(r); }); break;
    case 3: RunOnRoom(*applier, [this](RENDERENGINE::CFloor* r) { applier->ApplyPresetStyle3(r); }); break;
    // With nothing chosen the preset is 0 and the scene stays untouched, though DoModal still
    // answers kOk.
    default: break;
    }
}

void StyleSelectDlg::OnClearRoom()
{
    RunOnRoom(*cleaner, [this](RENDERENGINE::CFloor* room) { cleaner->ClearRoom(room); });
}

void StyleSelectDlg::OnClearOtherRooms()
{
    RunOnRoom(*cleaner, [this](RENDERENGINE::CFloor* target) {
        RENDERENGINE::CSceneGraph* graph = RENDERENGINE::CSceneGraph::Instance();
        if (!graph)
            return;
        // The rooms first: clearing removes items, never rooms.
        std::vector<osg::ref_ptr<RENDERENGINE::CFloor>> rooms;
        osg::Group* floors = graph->floorGroup.get();
        for (unsigned i = 0; i < floors->getNumChildren(); ++i) {
            // A room is the first child of a transform under the floor group; children of another
            // shape are skipped.
            auto* transform = dynamic_cast<osg::MatrixTransform*>(floors->getChild(i));
            auto* room = transform && transform->getNumChildren()
                             ? dynamic_cast<RENDERENGINE::CFloor*>(transform->getChild(0))
                             : nullptr;
            if (room && room != target)
                rooms.push_back(room);
        }
        for (const auto& room : rooms)
            cleaner->ClearRoom(room.get());
    });
}

void SetRoomStyle(RENDERENGINE::CFloor* room)
{
    // Static, so the engines and the recorded style survive from one call to the next.
    static StyleSelectDlg s_dialog;
    s_dialog.m_TargetRoom = room;
    s_dialog.DoModal();
}
