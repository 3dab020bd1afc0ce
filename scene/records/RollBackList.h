#pragma once
// Undo and redo of editing steps. A tool changes the scene itself, then pushes one
// OperateObj with the records of the objects before and after and one step code each;
// undo and redo replay those records through the scene change records, which run on the
// render thread in a later frame. While a co-design session runs and this side holds the
// design right, each record also goes to the partners: the forward change when it is
// made, the replayed change on every undo and redo.
//
// Render thread only: the tools push inside the viewer's frame and the shell's undo and
// redo keys are handled there too.
#include <deque>
#include <memory>
#include <vector>

#include "platform/Singleton.h"
#include "scene/records/ObjInfo.h"

namespace ROLL_BACK {

class CRollBackOperation {
public:
    virtual ~CRollBackOperation() = default;
    virtual bool Undo() = 0;
    virtual bool Redo() = 0;
};

// Step codes: 0 added, 1 removed, 2 name, 3 kind, 4 placement, 5 parts changed. For 0 and
// 1 `before` holds the object's group index; `after` is not read.
class OperateObj : public CRollBackOperation {
public:
    // Lists of different lengths make an empty record that replays nothing.
    OperateObj(const std::vector<ObjInfo>& beforeRecords, const std::vector<ObjInfo>& afterRecords,
               const std::vector<int>& stepCodes);

    // Replays the steps last to first with their before records.
    bool Undo() override;
    // Replays the steps first to last (modify steps with their after records).
    bool Redo() override;

    std::vector<ObjInfo> before;
    std::vector<ObjInfo> after;
    std::vector<int> steps;
};

class CRollBackList : public Platform::Singleton<CRollBackList> {
public:
    static constexpr std::size_t kMaxUndo = 50;

    CRollBackList() = default;
    ~CRollBackList() = default;

    // Takes ownership; keeps the newest 50 and forgets what could be redone.
    void Push(std::unique_ptr<CRollBackOperation> record);
    // False on an empty list. Otherwise replays the newest record, moves it to the other
    // list, leaves the current tool and has lights, light maps and reflection follow.
    bool Undo();
    bool Redo();
    void ClearRedoList();
    void ClearUndoList();
    void Clear();
    bool CanUndo() const { return !m_undo.empty(); }
    bool CanRedo() const { return !m_redo.empty(); }
    std::size_t UndoCount() const { return m_undo.size(); }
    std::size_t RedoCount() const { return m_redo.size(); }

private:
    // Newest first.
    std::deque<std::unique_ptr<CRollBackOperation>> m_undo;
    std::deque<std::unique_ptr<CRollBackOperation>> m_redo;
};

} // namespace ROLL_BACK
