#pragma once
// What the updater's and the uninstaller's tests read of a run: the commands it started,
// as the diagnostic output names them.
#include <string>
#include <vector>

#include "platform/Diagnostics.h"

namespace MaintenanceTest {

// The diagnostic lines of the commands started (Maintenance::RunCommand), in their order.
inline std::vector<std::string> Started(const Platform::DiagCapture& diag)
{
    std::vector<std::string> started;
    for (const std::string& line : diag.Lines()) {
        if (line.rfind("Maintenance::RunCommand() 启动", 0) == 0)
            started.push_back(line);
    }
    return started;
}

} // namespace MaintenanceTest
