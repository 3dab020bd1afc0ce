// Picking and dragging through the selection tool in a design of 200 and 2,000 chairs in
// one walled room, looked at from above: the time of one click that picks and selects a
// chair, and of one pointer move of a drag that moves the selected chair. The drag
// starts once, outside the timing; every timed event is one drag event of the gesture.
#include <benchmark/benchmark.h>

#include <memory>

#include "tools/tests/unit/SelectionHarness.h"

namespace {

using SelectionTest::Harness;

constexpr float kSpacing = 50.0f;
constexpr int kPerRow = 60;

// A chair every 50 units, 60 a row, in a room that holds them all.
std::unique_ptr<Harness> MakeDesign(int chairs)
{
    auto h = std::make_unique<Harness>();
    const int rows = (chairs + kPerRow - 1) / kPerRow;
    const float width = kPerRow * kSpacing + 100.0f, depth = rows * kSpacing + 100.0f;
    h->AddWalledRoom(0, 0, width, depth);
    const int model = SelectionTest::Models::Get().chair;
    for (int k = 0; k < chairs; ++k)
        h->AddItem(SelectionTest::Item(
            0, model,
            {50.0f + float(k % kPerRow) * kSpacing, 50.0f + float(k / kPerRow) * kSpacing, 0.1f}));
    h->LookDown(osg::Vec3f(width / 2.0f, depth / 2.0f, 0.0f), 4.0f);
    return h;
}

osg::Vec3f ChairPoint(int k)
{
    return {50.0f + float(k % kPerRow) * kSpacing, 50.0f + float(k / kPerRow) * kSpacing, 40.0f};
}

void BM_PickAndSelect(benchmark::State& state)
{
    const int chairs = static_cast<int>(state.range(0));
    auto h = MakeDesign(chairs);
    int k = 0;
    for (auto _ : state) {
        h->Click(ChairPoint(k));
        k = (k + 37) % chairs;
    }
    if (h->Selected().size() != 1)
        state.SkipWithError("the click selected nothing");
}
BENCHMARK(BM_PickAndSelect)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);

void BM_DragOneMove(benchmark::State& state)
{
    using E = osgGA::GUIEventAdapter;
    const int chairs = static_cast<int>(state.range(0));
    auto h = MakeDesign(chairs);
    const osg::Vec3f grab = ChairPoint(chairs / 2);
    h->Click(grab);
    const osg::Vec2f start = h->PixelOf(grab);
    h->SendAt(E::PUSH, start, E::LEFT_MOUSE_BUTTON, E::LEFT_MOUSE_BUTTON, 0);
    h->SendAt(E::DRAG, start + osg::Vec2f(0, 2), 0, E::LEFT_MOUSE_BUTTON, 0);
    int i = 0;
    for (auto _ : state) {
        // Back and forth over 40 pixels between the neighbours.
        const float dx = float(i % 40 < 20 ? i % 40 : 40 - i % 40);
        h->SendAt(E::DRAG, start + osg::Vec2f(dx, 2), 0, E::LEFT_MOUSE_BUTTON, 0);
        ++i;
    }
    h->SendAt(E::RELEASE, start + osg::Vec2f(0, 2), E::LEFT_MOUSE_BUTTON, 0, 0);
    if (h->Select().GetDragMode() != 0 || h->UndoCount() != 1)
        state.SkipWithError("the drag did not end as one step");
}
BENCHMARK(BM_DragOneMove)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);

} // namespace
