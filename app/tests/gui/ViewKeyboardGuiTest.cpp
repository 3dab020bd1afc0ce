// The keys reach the 3D view after a click that the window manager answered by giving
// the focus to the frame's own window (a click-to-focus window manager does that on
// every click into the frame, also when the view had the focus). Each case goes through
// a sequence a user met, clicks with real mouse events, lets the frame's window take the
// focus as the window manager does, and types where the platform delivers keys: to
// Qt's focus window.
#include <QGuiApplication>
#include <QWindow>

#include <osg/Camera>
#include <osg/Viewport>
#include <osgViewer/View>

#include "app/tests/gui/FrameTestSupport.h"
#include "hud/boxes/InputBox.h"
#include "platform/ModalUi.h"
#include "scene/records/DesignString.h"
#include "scene/view/SceneGraph.h"
#include "scene/walls/WallSettings.h"
#include "tools/framework/DesignOperationManager.h"
#include "tools/selection/SelectObject.h"

namespace {

using namespace FrameTest;

class ViewKeyboardGuiTest : public FrameFixture {
public:
    void TearDown() override
    {
        SetDesignString("");
        FrameFixture::TearDown();
    }
    bool Run(const std::string& name) { return RunFrameCommandOnRenderThread(name); }
    void LoadFirstSampleRoom()
    {
        ASSERT_TRUE(LoadSampleDesign("modelroom", 1, [] { return Walls() > 4; }));
        ASSERT_TRUE(Run("ShowDesignView"));
    }
    // Waits until Qt's focus window is `window`, asking for it again now and then: another
    // program on the display may take the focus in between.
    static bool Focus(QWindow* window)
    {
        auto asked = std::chrono::steady_clock::now() - 1h;
        return WaitUntil(
            [&] {
                if (QGuiApplication::focusWindow() == window)
                    return true;
                if (std::chrono::steady_clock::now() - asked > 500ms) {
                    window->requestActivate();
                    asked = std::chrono::steady_clock::now();
                }
                return false;
            },
            30s);
    }
    // The view has the keys, as after the first click into it.
    void FocusTheView() { ASSERT_TRUE(Focus(frame->View())); }
    // The window manager's answer to a click into the frame: its own top-level window
    // takes the focus (the view's child window loses it).
    void FocusTheFrameAsTheWindowManagerDoes()
    {
        QWindow* top = frame->windowHandle();
        bool reached = false;
        const auto watch = QObject::connect(qApp, &QGuiApplication::focusWindowChanged,
                                            [&](QWindow* w) { reached = reached || w == top; });
        // Asked again now and then: the X server drops a request that another program's
        // focus change overtook.
        auto asked = std::chrono::steady_clock::now() - 1h;
        ASSERT_TRUE(WaitUntil(
            [&] {
                if (!reached && std::chrono::steady_clock::now() - asked > 300ms) {
                    top->requestActivate();
                    asked = std::chrono::steady_clock::now();
                }
                return reached;
            },
            30s));
        QObject::disconnect(watch);
        QCoreApplication::processEvents();
    }
    // A key as the platform delivers it: to the focus window, with its text.
    void Type(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
              const QString& text = QString())
    {
        QWindow* target = QGuiApplication::focusWindow();
        if (!target) { // another program took the focus: the frame gets it back first
            FocusTheFrameAsTheWindowManagerDoes();
            target = QGuiApplication::focusWindow();
        }
        ASSERT_TRUE(target);
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QCoreApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
        QCoreApplication::sendEvent(target, &release);
    }
    // The window thread's focus changes run before the next check.
    void Settle()
    {
        ASSERT_TRUE(grab->Take());
        QCoreApplication::processEvents();
    }
};

TEST_F(ViewKeyboardGuiTest, KeysReachTheViewAfterAClickThatFocusedTheFrame)
{
    struct Case {
        const char* name;
        std::function<void()> before; // up to the click
        std::function<void()> keys;
        std::function<bool()> done;
    };
    unsigned wallsBefore = 0;
    Platform::ScriptedModalAnswers answers; // whatever the save asks is answered
    const Case cases[] = {
        {"切换视角, a wall clicked, Delete",
         [&] {
             ASSERT_TRUE(Run("ShowPlanView"));
             ASSERT_TRUE(Run("NextView")); // the plan view goes on to the design view
             Settle();
             wallsBefore = Walls();
             const osg::Vec2 top = PixelOf(osg::Vec3(250, 125, 130)); // the partition's top
             Click(top.x(), top.y());
             ASSERT_TRUE(WaitUntil(
                 [] {
                     return ReadOnRenderThread<bool>([] {
                         return DWELLIX::SelectObject::Instance()->GetSelection().size() == 1;
                     });
                 },
                 30s));
         },
         [&] { Type(Qt::Key_Delete); }, [&] { return Walls() == wallsBefore - 1; }},
        {"a menu command, the background clicked, Ctrl+S",
         [&] {
             ASSERT_TRUE(Run("ShowDesignView"));
             frame->SetSaveMode(0);
             Click(frame->View()->width() / 2.0f, frame->View()->height() - 80.0f);
             Settle();
         },
         [&] { Type(Qt::Key_S, Qt::ControlModifier, QString(QChar(19))); },
         [&] { return frame->SaveMode() == 2; }},
        {"户型设置, a field clicked, 2800 typed and Return",
         [&] {
             ASSERT_TRUE(OnRenderThread([] { g_wallHeight = 130.0f; }));
             ASSERT_TRUE(Run("ShowWallSettingsBox"));
             ASSERT_TRUE(WaitUntil([&] { return BoxOpen<USERINTERFACE::CInputSets>(); }, 30s));
             const osg::Vec2 field = CentreOf("table_input", "input_wallheight");
             ASSERT_GT(field.x(), 0.0f);
             Click(field.x(), field.y());
             Settle();
         },
         [&] {
             for (const char* digit : {"2", "8", "0", "0"})
                 Type(Qt::Key_0 + (digit[0] - '0'), Qt::NoModifier, digit);
             Type(Qt::Key_Return);
         },
         [&] { return ReadOnRenderThread<float>([] { return g_wallHeight; }) == 140.0f; }},
        {"挖空, a wall clicked, Return",
         [&] {
             g_designModified = false;
             ASSERT_TRUE(Run("StartHollowSurface"));
             const osg::Vec2 face = PixelOf(osg::Vec3(125, 240, 100)); // the back wall
             Click(face.x(), face.y());
             Settle();
             ASSERT_FALSE(g_designModified) << "nothing is cut before Return";
         },
         [&] { Type(Qt::Key_Return); }, [] { return g_designModified; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadFirstSampleRoom();
        FocusTheView();
        c.before();
        FocusTheFrameAsTheWindowManagerDoes();
        c.keys();
        EXPECT_TRUE(WaitUntil(c.done, 30s));
        // Back to the selection and an unchanged design for the next sequence.
        ASSERT_TRUE(OnRenderThread([] {
            if (USERINTERFACE::CCompass::Instance()->IsModal())
                if (auto* box = dynamic_cast<USERINTERFACE::InputBox*>(
                        USERINTERFACE::CCompass::Instance()->GetModalBox()))
                    box->Close();
            g_wallHeight = 130.0f;
        }));
        Type(Qt::Key_Escape);
        g_designModified = false;
    }
}

} // namespace
