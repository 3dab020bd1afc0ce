#pragma once
// The 3D view's surface and graphics window need a Qt application, not a display: Qt's
// offscreen platform, made once per test program on its main thread and kept to its
// end.
#include <QGuiApplication>

namespace SceneTest {

inline void EnsureOffscreenQt()
{
    static QGuiApplication* app = [] {
        static int argc = 3;
        static char arg0[] = "scene_unit_tests", arg1[] = "-platform", arg2[] = "offscreen";
        static char* argv[] = {arg0, arg1, arg2, nullptr};
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
}

} // namespace SceneTest
