#include "plans/drawings/ExportDrawing.h"

#include "platform/Diagnostics.h"

namespace EXPORTER {

bool CExportDrawing::Unsupported(const char* who, const char* drawing) const
{
    Platform::Diag(std::string(who) + " 尚不能绘制" + drawing + "：" + m_path);
    return false;
}

bool CExportPlane::Export()
{
    return Unsupported("CExportPlane::Export()", "平面图");
}

bool CExportLight::Export()
{
    return Unsupported("CExportLight::Export()", "灯位图");
}

bool CExportFloor::Export()
{
    return Unsupported("CExportFloor::Export()", "地面图");
}

} // namespace EXPORTER
