#include "hud/manager/Compass.h"

namespace USERINTERFACE {

CCompass::CCompass()
{
    setProjectionMatrix(osg::Matrix::ortho2D(-100.0, 144.0, -100.0, 90.0));
    setReferenceFrame(osg::Transform::ABSOLUTE_RF);
    setViewMatrix(osg::Matrix::identity());
    // The scene's colours stay visible under the widgets.
    setClearMask(GL_DEPTH_BUFFER_BIT);
    setRenderOrder(osg::Camera::POST_RENDER, 0);
    getOrCreateStateSet()->setMode(GL_LIGHTING,
                                   osg::StateAttribute::OFF | osg::StateAttribute::PROTECTED);
}

void CCompass::UpdatePriceLabel()
{
}

void CCompass::AddShownBox(const std::string& text, const std::string& title)
{
    std::lock_guard<std::mutex> lock(m_shownLock);
    m_shownBoxes.push_back({text, title});
}

std::vector<CCompass::ShownBox> CCompass::ShownBoxes() const
{
    std::lock_guard<std::mutex> lock(m_shownLock);
    return m_shownBoxes;
}

} // namespace USERINTERFACE
