#pragma once
// The owner of the interactive view's lighting. In this form it keeps only the user's
// lighting switch: 0 (the default) the lights follow the camera, any other value the
// dim set-up. The per-frame light set-up and the CPU light maps come with the scene
// lights.
//
// Render thread (the switch is flipped by a menu command and read by the menu's check
// mark, both inside the viewer's frame). Instance() is the one object of the process.
namespace RENDERENGINE {
class CLightMapManager {
public:
    static CLightMapManager* Instance();

    int GetLightingSwitch() const { return m_lightingSwitch; }
    // 0 becomes 1, anything else 0.
    void FlipLightingSwitch() { m_lightingSwitch = m_lightingSwitch == 0 ? 1 : 0; }
    // 1: the lights or walls changed and the light maps are rebuilt on the next update.
    int GetUpdateFlag() const { return m_updateFlag; }
    void SetUpdateFlag(int flag) { m_updateFlag = flag; }

private:
    int m_lightingSwitch = 0;
    int m_updateFlag = 0;
};
} // namespace RENDERENGINE
