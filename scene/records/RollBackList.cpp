/*
 * Keeps editing steps as snapshots of objects and replays them in either direction. Building a
 * record only announces the edit to partners, while a replay also posts change records for the
 * local scene. The list moves each replayed record between an undo and a redo queue, so a record
 * has one owner at a time and can go back and forth repeatedly.
 */
#include "scene/records/RollBackList.h"

#include "scene/links/CoDesignLink.h"
#include "scene/links/DesignToolsLink.h"
#include "scene/records/SceneUpdater.h"
#include "scene/links/ShellLink.h"
#include "scene/objects/SceneChanges.h"

namespace ROLL_BACK {

namespace {

// The one list, made before main and kept to the end.
CRollBackList g_rollBackList;

bool SendsToPartners()
{
    return RENDERENGINE::SendsToPartners(RENDERENGINE::CoDesignLink().GetFlags());
}

// The local change is posted regardless of send, which decides only whether partners hear of it;
// last marks the end of their batch.
void PostAdd(const ObjInfo& record, bool send, bool last)
{
    SCENEUPDATER_INTERFACE::AddSceneObject{record};
    if (send)
        RENDERENGINE::CoDesignLink().SendAddObject(0, record, last);
}

void PostRemove(const ObjInfo& record, bool send, bool last)
{
    SCENEUPDATER_INTERFACE::RemoveSceneObject{record};
    if (send)
        RENDERENGINE::CoDesignLink().SendRemoveObject(0, record.type, record.id, last);
}

void PostModify(const ObjInfo& record, int subType, bool send, bool last)
{
    SCENEUPDATER_INTERFACE::ModifySceneObject{record, subType};
    if (send)
        RENDERENGINE::CoDesignLink().SendModifyObject(0, record, subType, last);
}

} // namespace

// Nothing is posted locally here, because the tool has already changed the scene and posting would
// apply the edit twice.
OperateObj::OperateObj(const std::vector<ObjInfo>& beforeRecords,
                       const std::vector<ObjInfo>& afterRecords, const std::vector<int>& stepCodes)
{
    if (beforeRecords.size() != afterRecords.size() || beforeRecords.size() != stepCodes.size())
        return;
    before = beforeRecords;
    after = afterRecords;
    steps = stepCodes;
    if (!SendsToPartners())
        return;
    RENDERENGINE::ICoDesignLink& link = RENDERENGINE::CoDesignLink();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const bool last = i + 1 == steps.size();
        switch (steps[i]) {
        case 0: link.SendAddObject(0, before[i], last); break;
        case 1: link.SendRemoveObject(0, before[i].type, before[i].id, last); break;
        case 2:
        case 3:
        case 4:
        // Codes 2 to 5 become modify sub-types 0 to 3, so a placement step, code 4, is sent as
        // sub-type 2.
        case 5: link.SendModifyObject(0, after[i], steps[i] - 2, last); break;
        default: break;
        }
    }
}

bool OperateObj::Undo()
{
    // Asked once, so all steps of one replay are treated alike.
    const bool send = SendsToPartners();
    // With three steps n takes 2, 1, 0; an empty record skips the loop. Going backwards takes
    // later steps back before the earlier ones they may build on.
    for (std::size_t n = steps.size(); n-- > 0;) {
        const bool last = n == 0; // the last one replayed
        switch (steps[n]) {
        case 0: PostRemove(before[n], send, last); break;
        case 1: PostAdd(before[n], send, last); break;
        case 2:
        case 3:
        case 4:
        case 5: PostModify(before[n], steps[n] - 2, send, last); break;
        default: break;
        }
    }
    return true;
}

bool OperateObj::Redo()
{
    const bool send = SendsToPartners();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const bool last = i + 1 == steps.size();
        switch (steps[i]) {
        case 0: PostAdd(before[i], send, last); break;
        case 1: PostRemove(before[i], send, last); break;
        case 2:
        case 3:
        case 4:
        case 5: PostModify(after[i], steps[i] - 2, send, last); break;
        default: break;
        }
    }
    return true;
}

void CRollBackList::Push(std::unique_ptr<CRollBackOperation> record)
{
    if (!record)
        return;
    m_undo.push_front(std::move(record));
    while (m_undo.size() > kMaxUndo)
        m_undo.pop_back();
    // The undone records describe a scene from before this new edit, so replaying them now would
    // not fit.
    ClearRedoList();
}

namespace {

bool Replay(std::deque<std::unique_ptr<CRollBackOperation>>& from,
            std::deque<std::unique_ptr<CRollBackOperation>>& to, bool undo)
{
    if (from.empty())
        return false;
    std::unique_ptr<CRollBackOperation>& front = from.front();
    // A record whose replay returns false stays at the front of its list, yet the steps below
    // still run.
    if (undo ? front->Undo() : front->Redo()) {
        // The move must precede the pop, which would otherwise destroy the record; it then removes
        // only an empty pointer.
        to.push_front(std::move(front));
        from.pop_front();
    }
    RENDERENGINE::DesignToolsLink().CancelCurrentOperation();
    RENDERENGINE::ShellLink().NotifySceneChanged(3);
    return true;
}

} // namespace

bool CRollBackList::Undo()
{
    // Runs even when there is nothing to undo.
    RENDERENGINE::NoteSceneChange();
    return Replay(m_undo, m_redo, true);
}

bool CRollBackList::Redo()
{
    RENDERENGINE::NoteSceneChange();
    return Replay(m_redo, m_undo, false);
}

void CRollBackList::ClearRedoList()
{
    m_redo.clear();
}

void CRollBackList::ClearUndoList()
{
    m_undo.clear();
}

void CRollBackList::Clear()
{
    // Drops the records only; the scene stays as it is.
    ClearRedoList();
    ClearUndoList();
}

} // namespace ROLL_BACK
