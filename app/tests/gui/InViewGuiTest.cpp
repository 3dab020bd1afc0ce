// The in-view interface in the real frame: boxes drawn over their veil, the progress box
// with its busy picture, an input box validating typed millimetres, Return and Escape
// reaching the open box instead of the tool under it, and the exit question of a
// modified design with each of its answers.
#include "platform/UserFolders.h"
#include "hud/boxes/DesignFile.h"
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <vector>

#include <osg/GL>
#include <osg/GraphicsContext>
#include <osgDB/WriteFile>

#include "app/frame/MainFrame.h"
#include "app/tests/gui/FrameTestSupport.h"
#include "app/frame/RenderBootstrap.h"
#include "hud/boxes/InputBox.h"
#include "hud/boxes/ModeBox.h"
#include "hud/manager/Compass.h"
#include "platform/AppDir.h"
#include "platform/Diagnostics.h"
#include "platform/GLSurface.h"
#include "platform/ModalUi.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "platform/tests/support/PixelCheck.h"
#include "platform/tests/support/TestSupport.h"
#include "scene/links/InViewLink.h"
#include "scene/records/ComPara.h"
#include "scene/records/DesignState.h"
#include "scene/view/SceneRenderer.h"
#include "scene/view/SceneGraph.h"
#include "scene/records/DesignString.h"
#include <map>
#include <tuple>
#include <cmath>
#include <algorithm>
#include <osgViewer/View>
#include "tools/framework/DesignOperationManager.h"
#include "tools/walls/DrawWall.h"
#include "scene/walls/WallSettings.h"

namespace {

using namespace std::chrono_literals;
using TestSupport::Near;
using TestSupport::Rgb;
using TestSupport::WaitUntil;
using namespace USERINTERFACE;

using namespace FrameTest;
using InViewGuiTest = FrameFixture;

TEST_F(InViewGuiTest, TheExitQuestionOfAModifiedDesignAndItsAnswers)
{
    // A design with no change closes at once: see TearDown of the other cases.
    g_designModified = true;
    const std::string autosave = USERINTERFACE::AutosaveFilePath();
    std::filesystem::remove(Platform::ToFsPath(autosave));
    // The wall tool is current: Escape would send it back to the selection tool.
    ASSERT_TRUE(OnRenderThread([] {
        auto* tools = DWELLIX::DesignOperationManager::Instance();
        tools->SetCurrentOperation(DWELLIX::CDrawWall::Instance());
    }));

    // Cancel: Escape reaches the box, not the tool.
    ASSERT_TRUE(OnRenderThread([] { AddTestWall(); }));
    ASSERT_TRUE(grab->Take());
    const int cx = grab->Width() / 2, cy = grab->Height() / 3;
    const Rgb corner = grab->At(5, 5), middle = grab->At(cx, cy);
    Platform::SendMessage(frame->GetSafeHwnd(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return BoxOpen<Close_MB>(); }, 30s));
    ASSERT_TRUE(grab->Take());
    grab->Save("exit-question");
    const Rgb veil = grab->At(5, 5);
    // The veil dims what lies under it (a fifth of mid grey over it) and hides nothing.
    auto veiled = [](const Rgb& shown, const Rgb& under) {
        auto close = [](int got, int c) { return std::abs(got - (0.8 * c + 0.2 * 128)) <= 12; };
        return close(shown.r, under.r) && close(shown.g, under.g) && close(shown.b, under.b);
    };
    EXPECT_TRUE(veiled(veil, corner)) << "the view shows through the veil's corner: " << veil.r
                                      << " over " << corner.r;
    const Rgb veiledMiddle = grab->At(cx, cy);
    EXPECT_TRUE(veiled(veiledMiddle, middle))
        << "and through its middle: " << veiledMiddle.r << " over " << middle.r;
    const osg::Vec2 yes = CentreOf("okbox", "button_yes");
    ASSERT_GT(yes.x(), 0);
    EXPECT_FALSE(Near(grab->At(int(yes.x()), int(yes.y())), veil)) << "the box over the veil";
    Platform::SendMessage(frame->GetSafeHwnd(), WM_CLOSE, 0, 0); // a second close asks nothing new
    Press(Qt::Key_Escape);
    ASSERT_TRUE(WaitUntil([&] { return NoBox(); }, 30s));
    EXPECT_FALSE(ExitBoxShown);
    EXPECT_EQ(ReadOnRenderThread<bool>([] {
                  return DWELLIX::DesignOperationManager::Instance()->GetCurrentOperation() ==
                         DWELLIX::CDrawWall::Instance();
              }),
              true)
        << "the tool never saw the Escape";
    ASSERT_NE(CMainFrame::Instance(), nullptr);

    // Yes: the save to the service starts (nobody is logged in: the login page is asked
    // for); the program stays.
    {
        Platform::ScriptedModalAnswers answers({{Platform::IDCANCEL, ""}});
        Platform::SendMessage(frame->GetSafeHwnd(), WM_CLOSE, 0, 0);
        ASSERT_TRUE(WaitUntil([&] { return BoxOpen<Close_MB>(); }, 30s));
        Press(Qt::Key_Return);
        ASSERT_TRUE(WaitUntil([&] { return NoBox(); }, 30s));
        // The user dialog in its login mode.
        EXPECT_TRUE(WaitUntil([&] {
            for (const Platform::ModalRequest& request : answers.Requests())
                if (request.kind == "CDlgUser" && request.text == "0")
                    return true;
            return false;
        }));
    }
    EXPECT_EQ(ReadOnRenderThread<bool>([] {
                  return DWELLIX::DesignOperationManager::Instance()->GetCurrentOperation() ==
                         DWELLIX::CDrawWall::Instance();
              }),
              true)
        << "the tool never saw the Return";
    ASSERT_NE(CMainFrame::Instance(), nullptr);

    // No: the design goes to the autosave and the program closes.
    Platform::SendMessage(frame->GetSafeHwnd(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return BoxOpen<Close_MB>(); }, 30s));
    const osg::Vec2 no = CentreOf("okbox", "button_cancel");
    ASSERT_GT(no.x(), 0);
    Click(no.x(), no.y());
    EXPECT_TRUE(Closed());
    std::FILE* file = std::fopen(Platform::ToFsPath(autosave).c_str(), "rb");
    ASSERT_NE(file, nullptr) << "autosave.habi written";
    char start[4] = {};
    EXPECT_EQ(std::fread(start, 1, 3, file), 3u);
    std::fclose(file);
    EXPECT_EQ(std::string(start), "-1\n");
    std::filesystem::remove(Platform::ToFsPath(autosave));
}

// Window-pixel rectangle (origin bottom left) of a widget, from its window's origin.
struct PixelRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0; // x1, y1 past the last pixel
};

PixelRect RectOf(const osgWidget::Window* window, const osgWidget::Widget* widget, int inset)
{
    const osgWidget::XYCoord origin = window->getAbsoluteOrigin();
    const float x = origin.x() + (widget ? widget->getX() : 0.0f);
    const float y = origin.y() + (widget ? widget->getY() : 0.0f);
    const float w = widget ? widget->getWidth() : window->getWidth();
    const float h = widget ? widget->getHeight() : window->getHeight();
    return {int(std::ceil(x)) + inset, int(std::ceil(y)) + inset, int(x + w) - inset,
            int(y + h) - inset};
}

// The pixels of `r` that stand out from its most common colour: the text on a label.
int InkPixels(const FrameGrab& grab, const PixelRect& r)
{
    std::map<std::tuple<int, int, int>, int> counts;
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x) {
            const Rgb c = grab.At(x, y);
            ++counts[{c.r / 8, c.g / 8, c.b / 8}];
        }
    if (counts.empty())
        return 0;
    const auto ground = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                            return a.second < b.second;
                        })->first;
    const Rgb g{std::get<0>(ground) * 8 + 4, std::get<1>(ground) * 8 + 4,
                std::get<2>(ground) * 8 + 4};
    int ink = 0;
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x) {
            const Rgb c = grab.At(x, y);
            ink += std::abs(c.r - g.r) + std::abs(c.g - g.g) + std::abs(c.b - g.b) > 90;
        }
    return ink;
}

// An open message box stands opaque over the design, and its veil dims the view without
// hiding anything: the menu bar's entries and the price stay readable under it.
TEST_F(InViewGuiTest, AMessageBoxIsOpaqueAndTheMenusAndThePriceShowUnderItsVeil)
{
    ASSERT_TRUE(LoadSampleDesign("modelroom", 1, [] {
        return ReadOnRenderThread<bool>([] {
            return RENDERENGINE::CSceneGraph::Instance()->wallGroup->getNumChildren() > 4 &&
                   CCompass::Instance()->priceLabel->getLabel() != std::string("0.0");
        });
    }));
    struct Places {
        PixelRect menu, price;
    };
    const Places places = ReadOnRenderThread<Places>([] {
        CCompass* compass = CCompass::Instance();
        return Places{RectOf(compass->menuBar.get(), nullptr, 1),
                      RectOf(compass->priceLabel->getParent(), compass->priceLabel.get(), 1)};
    });
    ASSERT_TRUE(grab->Take());
    const int menuInk = InkPixels(*grab, places.menu), priceInk = InkPixels(*grab, places.price);
    ASSERT_GT(menuInk, 100) << "the menu bar's entries";
    ASSERT_GT(priceInk, 10) << "the price";

    ASSERT_TRUE(OnRenderThread([] { ShowAFX_MB("软件已在运行!", "提示"); }));
    ASSERT_TRUE(WaitUntil([&] { return BoxOpen<CModeBox>(); }, 30s));
    const PixelRect box = ReadOnRenderThread<PixelRect>(
        [] { return RectOf(CCompass::Instance()->GetModalBox(), nullptr, 2); });
    ASSERT_TRUE(grab->Take());
    grab->Save("notice-over-the-design");
    EXPECT_GT(InkPixels(*grab, places.menu), menuInk * 8 / 10) << "the menu bar's entries";
    EXPECT_GT(InkPixels(*grab, places.price), priceInk * 8 / 10) << "the price";
    std::vector<Rgb> overDesign;
    for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x)
            overDesign.push_back(grab->At(x, y));

    // Nothing of the design behind: the box looks the same over a plain red view.
    ASSERT_TRUE(OnRenderThread([] {
        RENDERENGINE::CSceneGraph* graph = RENDERENGINE::CSceneGraph::Instance();
        graph->objectRoot->setNodeMask(0);
        graph->groundGroup->setNodeMask(0);
        RENDERENGINE::CSceneRenderer::Instance()->GetViewLink().GetView(0)->getCamera()->setClearColor(
            osg::Vec4(0.9f, 0.1f, 0.1f, 1.0f));
    }));
    ASSERT_TRUE(grab->Take());
    grab->Save("notice-over-red");
    int seeThrough = 0;
    std::size_t i = 0;
    for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x, ++i) {
            const Rgb a = overDesign[i], b = grab->At(x, y);
            seeThrough += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 6;
        }
    EXPECT_EQ(seeThrough, 0) << "pixels of the box that changed with the view behind it, of "
                             << i;
    ASSERT_TRUE(OnRenderThread([] {
        RENDERENGINE::CSceneGraph* graph = RENDERENGINE::CSceneGraph::Instance();
        graph->objectRoot->setNodeMask(~0u);
        graph->groundGroup->setNodeMask(~0u);
        if (auto* notice = dynamic_cast<CModeBox*>(CCompass::Instance()->GetModalBox()))
            notice->Close();
    }));
    SetDesignString("");
}

TEST_F(InViewGuiTest, TheProgressBoxShowsItsBusyPictureWhileBusy)
{
    RENDERENGINE::InViewLink().SetText("");
    RENDERENGINE::InViewLink().Start(3);
    ASSERT_TRUE(grab->Take());
    grab->Save("progress");
    const osg::Vec4 picture = ReadOnRenderThread<osg::Vec4>([] {
        osgWidget::Box* window = CCompass::Instance()->GetProgressBox().GetPictureWindow();
        return osg::Vec4(window->getX(), window->getY(), window->getWidth(), window->getHeight());
    });
    ASSERT_GT(picture.z(), 40.0f) << "the busy picture is there";
    // The first dot of the ring at the bar's right end, in the program's orange.
    const int x = int(picture.x() + picture.z() - picture.w() * 0.16f),
              y = int(picture.y() + picture.w() / 2);
    EXPECT_TRUE(Near(grab->At(x, y), {255, 80, 0}));
    RENDERENGINE::InViewLink().Stop(3);
    ASSERT_TRUE(grab->Take());
    EXPECT_TRUE(Near(grab->At(x, y), {0, 0, 0})) << "hidden when nothing runs";
}

TEST_F(InViewGuiTest, AnInputBoxTakesTypedMillimetresAndRefusesUnreadableOnes)
{
    ASSERT_TRUE(OnRenderThread([] {
        osg::ref_ptr<CInputSets> box = new CInputSets("hbox_walllength", osgWidget::Box::VERTICAL, false);
        box->BuildContent(CCompass::Instance()->GetWindowManager());
    }));
    ASSERT_TRUE(grab->Take());
    grab->Save("input-box");
    const osg::Vec2 apply = CentreOf("button_box", "button1");
    ASSERT_GT(apply.x(), 0);
    EXPECT_FALSE(Near(grab->At(int(apply.x()), int(apply.y())), grab->At(5, 5)))
        << "the box over its veil";

    // The wall-height field is active: "2..6" cannot be read.
    for (const char* key : {"2", ".", ".", "6"})
        Press(Qt::Key_0 + (key[0] == '.' ? Qt::Key_Period - Qt::Key_0 : key[0] - '0'), key);
    {
        Platform::ScriptedModalAnswers answers({{Platform::IDOK, ""}});
        Click(apply.x(), apply.y());
        ASSERT_TRUE(WaitUntil([&] { return answers.Requests().size() == 1; }, 30s));
        EXPECT_EQ(answers.Requests()[0].text, "输入有误！请输入五位的数值！");
    }
    EXPECT_TRUE(BoxOpen<CInputSets>()) << "stays open with the text as typed";

    // Tab round to the same field replaces it: 2800 mm.
    for (int i = 0; i < 4; ++i)
        Press(Qt::Key_Tab);
    for (const char* key : {"2", "8", "0", "0"})
        Press(Qt::Key_0 + (key[0] - '0'), key);
    Click(apply.x(), apply.y());
    ASSERT_TRUE(WaitUntil([&] { return NoBox(); }, 30s));
    EXPECT_FLOAT_EQ(ReadOnRenderThread<float>([] { return g_wallHeight; }), 140.0f);
    ASSERT_TRUE(OnRenderThread([] { g_wallHeight = 130.0f; }));
}

TEST_F(InViewGuiTest, ReturnAndEnterConfirmANumberBoxAndEscapeCancelsIt)
{
    struct Case {
        const char* name;
        int key;
        float height; // the wall height afterwards
    } cases[] = {
        {"Return", Qt::Key_Return, 140.0f},
        {"keypad Enter", Qt::Key_Enter, 140.0f},
        {"Escape", Qt::Key_Escape, 130.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(OnRenderThread([] {
            g_wallHeight = 130.0f;
            osg::ref_ptr<CInputSets> box =
                new CInputSets("hbox_walllength", osgWidget::Box::VERTICAL, false);
            box->BuildContent(CCompass::Instance()->GetWindowManager());
        }));
        ASSERT_TRUE(WaitUntil([&] { return BoxOpen<CInputSets>(); }, 30s));
        // Round to the wall-height field, which then takes 2800 mm.
        for (int i = 0; i < 4; ++i)
            Press(Qt::Key_Tab);
        for (const char* key : {"2", "8", "0", "0"})
            Press(Qt::Key_0 + (key[0] - '0'), key);
        Press(c.key);
        EXPECT_TRUE(WaitUntil([&] { return NoBox(); }, 30s)) << "the box is gone";
        EXPECT_FLOAT_EQ(ReadOnRenderThread<float>([] { return g_wallHeight; }), c.height);
    }
    ASSERT_TRUE(OnRenderThread([] { g_wallHeight = 130.0f; }));
}

// The wall tool's 设置墙体长度 while a wall is being drawn: the box starts at the rubber
// band's length, and Return builds the wall the pointer showed.
TEST_F(InViewGuiTest, TheWallLengthBoxStartsAtTheRubberBandsLength)
{
    ASSERT_TRUE(OnRenderThread([] {
        RENDERENGINE::CSceneRenderer::Instance()->SetViewMode(2, true);
        DWELLIX::DesignOperationManager::Instance()->SetCurrentOperation(DWELLIX::CDrawWall::Instance());
    }));
    ASSERT_TRUE(grab->Take());
    const float x0 = grab->Width() / 2.0f - 150, x1 = x0 + 300, y = grab->Height() / 2.0f;
    Click(x0, y);
    const QPointF at(x1, frame->View()->height() - y);
    QMouseEvent move(QEvent::MouseMove, at, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(frame->View(), &move);
    ASSERT_TRUE(grab->Take());
    struct Drawn {
        int state;
        float millimetres;
    };
    const Drawn drawn = ReadOnRenderThread<Drawn>([] {
        const DWELLIX::CDrawWall* tool = DWELLIX::CDrawWall::Instance();
        osg::Vec3f along = tool->GetEndPoint() - tool->GetStartPoint();
        along.z() = 0;
        return Drawn{tool->GetClickState(), along.length() * 20.0f};
    });
    ASSERT_EQ(drawn.state, 1) << "a wall is being drawn";
    ASSERT_GT(drawn.millimetres, 100);
    ASSERT_TRUE(OnRenderThread([] { CMainFrame::Instance()->ShowWallLengthBox(); }));
    ASSERT_TRUE(WaitUntil([&] { return BoxOpen<CInputWallLengthBox>(); }, 30s));
    const std::string text = ReadOnRenderThread<std::string>([] {
        auto* box = dynamic_cast<CInputWallLengthBox*>(CCompass::Instance()->GetModalBox());
        MyNumInput* input = box ? box->GetActiveInput() : nullptr;
        return input ? input->GetText() : std::string();
    });
    EXPECT_NEAR(std::atof(text.c_str()), drawn.millimetres, 1.0) << '"' << text << '"';
    Press(Qt::Key_Escape);
    EXPECT_TRUE(WaitUntil([&] { return NoBox(); }, 30s));
}

} // namespace

namespace {

TEST_F(InViewGuiTest, TheLayoutFollowsTheWindowSize)
{
    frame->resize(800, 600 + (frame->height() - frame->View()->height()));
    using Rect = MFCLinker::OsgToMFCLinker::Rect;
    const auto auxRect = [] {
        return ReadOnRenderThread<Rect>(
            [] { return RENDERENGINE::CSceneRenderer::Instance()->GetViewLink().GetAuxRect(); });
    };
    // p = 600 / 6 = 100: the plan view stands 32 pixels from the right and the top.
    ASSERT_TRUE(WaitUntil([&] {
        const Rect r = auxRect();
        return r.left == 668 && r.top == 32 && r.right == 768 && r.bottom == 132;
    }, 30s));
    ASSERT_TRUE(OnRenderThread([] { ShowAFX_MB("软件已在运行!", "提示"); }));
    const osg::Vec4 box = ReadOnRenderThread<osg::Vec4>([] {
        osgWidget::Box* b = CCompass::Instance()->GetModalBox();
        return osg::Vec4(b->getX(), b->getY(), b->getWidth(), b->getHeight());
    });
    EXPECT_NEAR(box.x(), (800 - box.z()) / 2, 1.0);
    EXPECT_NEAR(box.y(), (600 - box.w()) / 2, 1.0);
}

} // namespace

namespace {

// The program folder's user.cfg is the default look; the frame keeps the user's own copy
// in the settings folder, writes it at exit and reads it first at the next start, and
// the program folder's file is never written.
TEST(InViewUserSettingsGuiTest, TheUsersCopyOfTheLookOutlivesARunAndTheShippedOneStays)
{
    namespace fs = std::filesystem;
    const fs::path shipped = Platform::ToFsPath(Platform::AppDir() + "user.cfg");
    const fs::path own = Platform::ToFsPath(Platform::UserConfigDir() + "user.cfg");
    const std::string shippedText = "{\"bg_color\": [0.2, 0.4, 0.6], \"skin\": \"默认\"}\n";
    std::ofstream(shipped, std::ios::binary | std::ios::trunc) << shippedText;
    fs::remove(own);
    const auto background = [] {
        g_designModified = false;
        auto* frame = new CMainFrame;
        frame->show();
        EXPECT_TRUE(WaitUntil([] { return IsViewReady(); }));
        osg::ref_ptr<FrameGrab> grab = new FrameGrab;
        EXPECT_TRUE(OnRenderThread([&] {
            RENDERENGINE::CSceneRenderer::Instance()->GetViewLink().GetGraphicsContext()->setSwapCallback(
                grab.get());
        }));
        EXPECT_TRUE(grab->Take());
        const Rgb colour = grab->At(5, 5);
        Platform::SendMessage(frame->GetSafeHwnd(), WM_CLOSE, 0, 0);
        EXPECT_TRUE(WaitUntil(
            [] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return CMainFrame::Instance() == nullptr;
            },
            30s));
        return colour;
    };
    const auto read = [](const fs::path& path) {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    };
    // No copy of the user's yet: the default, which the exit writes to the user's copy.
    EXPECT_TRUE(Near(background(), {51, 102, 153}));
    EXPECT_NE(read(own).find("0.2"), std::string::npos) << read(own);
    // The user's copy comes first.
    std::ofstream(own, std::ios::binary | std::ios::trunc)
        << "{\"bg_color\": [0.6, 0.4, 0.2], \"skin\": \"默认\"}\n";
    EXPECT_TRUE(Near(background(), {153, 102, 51}));
    EXPECT_NE(read(own).find("0.6"), std::string::npos) << read(own);
    EXPECT_EQ(read(shipped), shippedText);
    fs::remove(own);
    fs::remove(shipped);
}

} // namespace
