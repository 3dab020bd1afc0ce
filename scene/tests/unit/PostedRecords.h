#pragma once
// The change records a case caught on their way to the frame (SetPostCommandHook), run as
// the frame's command handler runs them in the next frame. Render thread (the case's).
#include <string>
#include <vector>

#include <osg/ref_ptr>

#include "scene/furniture/DownloadFinished.h"
#include "scene/records/ComPara.h"
#include "scene/records/DesignString.h"
#include "scene/records/SceneUpdater.h"

namespace SceneTest {

using PostedRecords = std::vector<osg::ref_ptr<CComPara>>;

// Takes the records posted so far and runs the added (1), removed (2) and modified (3)
// objects' records, with `downloads` the finished downloads' (6) too; the others go.
inline void RunPosted(PostedRecords& posted, bool downloads = false)
{
    PostedRecords records;
    records.swap(posted);
    for (const auto& record : records) {
        switch (record->code) {
        case 1: ExecuteAddSceneObject(record->objInfo); break;
        case 2: ExecuteRemoveSceneObject(record->objInfo); break;
        case 3: ExecuteModifySceneObject(record->objInfo, record->modifyType); break;
        case 6:
            if (downloads)
                ExecuteDownloadFinished(*record);
            break;
        default: break;
        }
    }
}

// Loads `stored` as opening a design does, then runs the load records (4) posted meanwhile,
// as the next frames do, and drops the others. The answer of the last step.
inline bool LoadWithPostedRecords(const std::string& stored, PostedRecords& posted)
{
    SetDesignString(stored);
    bool result = ExecuteLoadDesign();
    while (!posted.empty()) {
        osg::ref_ptr<CComPara> record = posted.front();
        posted.erase(posted.begin());
        if (record->code == 4)
            result = ExecuteLoadDesignCommand(*record);
    }
    return result;
}

} // namespace SceneTest
