#include "platform/basics/PLRunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testing/PLWaitFor.h"
#include "ui/controls/render-views/ThreadedCallbackSpriteGLView.h"
#include "ui/controls/render-views/ThreadedCallbackSpriteMTLView.h"
#include "ui/controls/render-views/ThreadedCallbackSpriteView.h"
#include "ui/controls/render-views/ThreadedSpriteDrawPass.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QWindow>

#include <atomic>
#include <future>
#include <thread>
#include <utility>

namespace {

// The clock every pacer of these tests reads.
std::atomic<double> fakeNow{100.0};
PLSecondsClock fakeClock() { return [] { return fakeNow.load(); }; }

// Queues n passes as the canvas upkeep does and waits until the draw thread has run them, then
// lets the GUI thread paint what they prepared.
void runPasses(int n)
{
    ASSERT_TRUE(PLWaitFor([] { return ThreadedSpriteDrawPass::drawThreadRunLoop() != nullptr; }));
    for (int i = 0; i < n; ++i)
        ThreadedCallbackSpriteGLView::performDrawOnDedicatedThread();
    std::promise<void> done;
    ThreadedSpriteDrawPass::drawThreadRunLoop()->performBlock([&] { done.set_value(); });
    done.get_future().wait();
    QCoreApplication::processEvents();
}

// A threaded view with one red sprite; records the threads its sprite is drawn on.
template <class Base>
class RedView : public Base {
public:
    explicit RedView(QWidget* parent) : Base(parent, fakeClock())
    {
        auto s = this->spriteManager()->makeNewSpriteAtTopForRect({0, 0, 20, 20});
        s->setDrawCallback([this](PLSprite& sp, QPainter& p) {
            drawnOnMain.fetch_add(QThread::currentThread() == qApp->thread() ? 1 : 0);
            p.fillRect(sp.rect(), Qt::red);
        });
    }
    ~RedView() override { this->prepareToBeDeleted(); }
    std::atomic<int> drawnOnMain{0};
};

struct Window {
    QWidget top;
    Window() { top.resize(100, 100); }
    template <class V> V* add()
    {
        auto* v = new V(&top);
        v->setGeometry(0, 0, 40, 40);
        return v;
    }
    void show()
    {
        top.show();
        ASSERT_TRUE(PLWaitFor([&] { return top.windowHandle() && top.windowHandle()->isExposed(); }));
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST(ThreadedSpriteViews, PreparedOnTheDrawThreadAtThePacedRate)
{
    UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("itemRenderingFPS"));
    Window w;
    auto* gl = w.add<RedView<ThreadedCallbackSpriteGLView>>();
    auto* mtl = w.add<RedView<ThreadedCallbackSpriteMTLView>>();
    w.show();
    ASSERT_EQ(gl->maxDrawFPS(), 20);
    // Clock steps (seconds after the start) and the frames the passes of each step prepare.
    struct Step { double at; int passes; quint64 frames; };
    const Step steps[] = {
        {0.0, 3, 1},      // due at once, then not again this instant
        {0.03, 2, 0},     // earlier than a period minus the tolerance
        {0.045, 1, 1},    // within the tolerance of the next period
        {0.5, 4, 1},      // far behind: one frame, no burst
        {0.55, 1, 1},
    };
    const double start = fakeNow.load();
    quint64 expected = 0;
    for (const Step& s : steps) {
        fakeNow.store(start + s.at);
        runPasses(s.passes);
        expected += s.frames;
        EXPECT_EQ(gl->preparedFrameCount(), expected) << "GL at " << s.at;
        EXPECT_EQ(mtl->preparedFrameCount(), expected) << "MTL at " << s.at;
    }
    EXPECT_EQ(gl->drawnOnMain.load(), 0);
    const QImage shot = gl->grab().toImage();
    EXPECT_EQ(shot.pixelColor(5, 5), QColor(Qt::red));
    EXPECT_NE(shot.pixelColor(30, 30), QColor(Qt::red));
    EXPECT_EQ(gl->drawnOnMain.load(), 0) << "the GUI thread only shows the prepared frame";
}

TEST(ThreadedSpriteViews, RateFromTheDefaultsAndTheClassOperation)
{
    struct Case { QVariant stored; double fps; };
    const Case cases[] = {{QVariant(), 20}, {QVariant(30), 30}, {QVariant(29.7), 29}, {QVariant(QStringLiteral("x")), 20}};
    auto& d = UserDefaults::standardUserDefaults();
    for (const Case& c : cases) {
        d.setObject(c.stored, QStringLiteral("itemRenderingFPS"));
        Window w;
        EXPECT_EQ(w.add<RedView<ThreadedCallbackSpriteGLView>>()->maxDrawFPS(), c.fps) << c.stored.toString().toStdString();
        EXPECT_EQ(w.add<ThreadedCallbackSpriteView>()->maxDrawFPS(), 20) << "main-thread views ignore the default";
    }
    d.removeObjectForKey(QStringLiteral("itemRenderingFPS"));
    Window w;
    auto* gl = w.add<RedView<ThreadedCallbackSpriteGLView>>();
    auto* mtl = w.add<RedView<ThreadedCallbackSpriteMTLView>>();
    auto* main = w.add<ThreadedCallbackSpriteView>();
    ThreadedCallbackSpriteGLView::setMaxDrawFPS(45);
    EXPECT_EQ(gl->maxDrawFPS(), 45);
    EXPECT_EQ(mtl->maxDrawFPS(), 45);
    EXPECT_EQ(main->maxDrawFPS(), 45);
    gl->prepareToBeDeleted();
    ThreadedCallbackSpriteGLView::setMaxDrawFPS(10);
    EXPECT_EQ(gl->maxDrawFPS(), 45) << "a deleted view keeps its rate";
}

TEST(ThreadedSpriteViews, SkippedViewsPrepareNothing)
{
    struct Case { const char* what; std::function<void(QWidget&)> change; quint64 frames; };
    const Case cases[] = {
        {"visible", [](QWidget&) {}, 1},
        {"hidden", [](QWidget& v) { v.hide(); }, 0},
        {"zero size", [](QWidget& v) { v.resize(0, 10); }, 0},
        {"prepared for deletion", [](QWidget& v) { static_cast<PLSpriteView&>(v).prepareToBeDeleted(); }, 0},
    };
    for (const Case& c : cases) {
        Window w;
        auto* gl = w.add<RedView<ThreadedCallbackSpriteGLView>>();
        w.show();
        c.change(*gl);
        fakeNow.store(fakeNow.load() + 10);
        runPasses(1);
        EXPECT_EQ(gl->preparedFrameCount(), c.frames) << c.what;
    }
    // A rate of 0 draws on every pass.
    Window w;
    auto* gl = w.add<RedView<ThreadedCallbackSpriteGLView>>();
    w.show();
    gl->setMaxDrawFPS(0);
    runPasses(3);
    EXPECT_EQ(gl->preparedFrameCount(), 3u);
}

namespace {
class CountingView : public ThreadedCallbackSpriteView {
public:
    explicit CountingView(QWidget* parent) : ThreadedCallbackSpriteView(parent, fakeClock()) {}
    int paints = 0;
protected:
    void paintEvent(QPaintEvent* e) override { ++paints; ThreadedCallbackSpriteView::paintEvent(e); }
};

// The view's paints so far, once a pass with a frame due has run.
int paintsAfterAPass(const CountingView& v)
{
    fakeNow.store(fakeNow.load() + 1);
    runPasses(1);
    return v.paints;
}
} // namespace

TEST(ThreadedSpriteViews, MainThreadViewRedrawsOnlyWhenAskedAndSeen)
{
    Window w;
    auto* v = w.add<CountingView>();
    w.show();
    const auto paintsAfterPass = [v] { return paintsAfterAPass(*v); };
    const int base = paintsAfterPass();
    EXPECT_EQ(paintsAfterPass(), base) << "no redraw without setNeedsRender";
    v->setNeedsRender();
    EXPECT_TRUE(PLWaitFor([&] { return paintsAfterPass() > base; }));
    EXPECT_FALSE(v->needsRender());
    v->hide();
    v->setNeedsRender(false);   // the argument is ignored
    const int hiddenPaints = paintsAfterPass();
    EXPECT_TRUE(v->needsRender()) << "pending while hidden";
    v->show();
    EXPECT_TRUE(PLWaitFor([&] { return paintsAfterPass() > hiddenPaints && !v->needsRender(); }));
}

namespace {
// Another thread asks for a redraw while the view paints, as a model changed mid-paint does.
class AskedDuringPaintView : public CountingView {
public:
    using CountingView::CountingView;
    bool askOnce = false;
    void drawRect(QPainter& painter, const QRectF& dirty) override
    {
        CountingView::drawRect(painter, dirty);
        if (std::exchange(askOnce, false))
            std::thread([this] { setNeedsRender(); }).join();
    }
};
} // namespace

TEST(ThreadedSpriteViews, ARedrawAskedForDuringAPaintIsDrawnNext)
{
    Window w;
    auto* v = w.add<AskedDuringPaintView>();
    w.show();
    const auto paintsAfterPass = [v] { return paintsAfterAPass(*v); };
    v->askOnce = true;
    v->setNeedsRender();
    const int base = v->paints;
    ASSERT_TRUE(PLWaitFor([&] { return paintsAfterPass() > base && !v->askOnce; }));
    EXPECT_TRUE(v->needsRender()) << "the request made during the paint was dropped";
    const int afterAsk = v->paints;
    EXPECT_TRUE(PLWaitFor([&] { return paintsAfterPass() > afterAsk; }));
    EXPECT_FALSE(v->needsRender());
    const int settled = paintsAfterPass();
    EXPECT_EQ(paintsAfterPass(), settled) << "no redraw once nothing more was asked";
}

TEST(ThreadedSpriteViews, DrawPassCallbackRunsOnTheDrawThreadWhenAFrameIsDue)
{
    Window w;
    auto* v = w.add<CountingView>();
    w.show();
    std::mutex lock;
    QList<bool> seen;   // the needs-render flag of each call
    std::atomic<bool> offMain{true};
    v->setDrawPassCallback([&](bool needsRender) {
        offMain = offMain && QThread::currentThread() != qApp->thread();
        std::lock_guard g(lock);
        seen.append(needsRender);
    });
    const auto calls = [&] {
        std::lock_guard g(lock);
        return seen;
    };
    // Without a render the frame slot is only peeked at: every pass calls.
    fakeNow.store(fakeNow.load() + 1);
    runPasses(2);
    EXPECT_EQ(calls(), (QList<bool>{false, false}));
    // A render takes the slot: the next pass at the same instant has no frame due.
    v->setNeedsRender();
    fakeNow.store(fakeNow.load() + 1);
    runPasses(1);
    v->setNeedsRender();
    runPasses(1);
    EXPECT_EQ(calls(), (QList<bool>{false, false, true}));
    EXPECT_TRUE(offMain.load());
    v->prepareToBeDeleted();
    fakeNow.store(fakeNow.load() + 1);
    runPasses(1);
    EXPECT_EQ(calls().size(), 3) << "no call once deleted";
}
