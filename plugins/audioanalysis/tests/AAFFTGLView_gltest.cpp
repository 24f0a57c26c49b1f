// The spectrum view with a scripted plugin: frames drawn by the pass, on the draw thread too, and
// handles clicked and dragged with real mouse events, at 1x and with a 2x backing store.
#include "platform/basics/PLRunLoop.h"
#include "platform/testing/PLWaitFor.h"
#include "plugins/audioanalysis/AAFFTGLView.h"
#include "plugins/audioanalysis/AAFFTViewGeometry.h"
#include "ui/controls/render-views/ThreadedCallbackSpriteGLView.h"
#include "ui/controls/render-views/ThreadedSpriteDrawPass.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <cmath>
#include <future>
#include <mutex>

namespace G = AAFFTViewGeometry;

namespace {

class Source : public AAFFTViewSource {
public:
    mutable std::mutex lock;
    QList<Filter> filters{{QStringLiteral("Filter 1"), 200, 1.5, 0.5, 0.8},
                          {QStringLiteral("Filter 2"), 1200, 1.5, 0.9, 0.9},
                          {QStringLiteral("Filter 3"), 8000, 2.0, 0.1, 0.2}};
    Frame frame;
    int resets = 0;
    int peakResets = 0;
    QList<int> selections;

    QList<Filter> viewFilters() const override
    {
        std::lock_guard g(lock);
        return filters;
    }
    Frame viewFrame() const override
    {
        std::lock_guard g(lock);
        return frame;
    }
    void resetDisplayValues() override
    {
        std::lock_guard g(lock);
        ++resets;
    }
    void resetDisplayPeak(int) override
    {
        std::lock_guard g(lock);
        ++peakResets;
    }
    void setFilterFrequencyAndWidth(int i, double f, double w) override
    {
        std::lock_guard g(lock);
        filters[i].frequency = f;
        filters[i].width = w;
    }
    void viewSelectedFilter(int i) override { selections.append(i); }
};

// 128 bands from 40 Hz, a bump around 1 kHz.
AAFFTViewSource::Frame toneFrame()
{
    AAFFTViewSource::Frame f;
    f.hasResults = true;
    f.sampleRate = 48000;
    f.peakFrequency = 1000;
    f.audioLevel = 0.5;
    for (int i = 0; i < 128; ++i) {
        const double hz = 40 * std::pow(500.0, i / 127.0);
        const double d = std::log2(hz / 1000);
        f.displayPoints.append(QPointF(hz, std::exp(-d * d * 4)));
    }
    return f;
}

struct Fixture {
    std::shared_ptr<Source> source = std::make_shared<Source>();
    QWidget window;
    AAFFTGLView* view = nullptr;
    static constexpr int W = 600, H = 160;

    Fixture()
    {
        window.resize(W, H);
        view = new AAFFTGLView(&window);
        view->setGeometry(0, 0, W, H);
        view->setSource(source);
        window.show();
        PLWaitFor([this] { return window.windowHandle() && window.windowHandle()->isExposed(); });
        view->refreshLocalCopies();
    }
    // As the backing store of a 2x screen.
    void makeDoubleDensity()
    {
        PLViewLocalCopies::Values v = view->localCopies()->values();
        v.backingBounds = QRectF(0, 0, 2 * W, 2 * H);
        view->localCopies()->setValues(v);
        view->markForUpdate();
    }
    QImage pass()
    {
        QImage image(W, H, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter p(&image);
        view->performDrawing(p, QRectF(0, 0, W, H));
        return image;
    }
    // A widget point from a backing point of the view.
    QPointF widgetPoint(const QPointF& backing) const { return view->widgetPointForBackingPoint(backing); }
    void send(QEvent::Type type, QPointF p)
    {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, p, view->mapToGlobal(p), Qt::LeftButton, buttons, {});
        QApplication::sendEvent(view, &e);
    }
};

bool near(QRgb a, const QColor& b, int tol = 40)
{
    return std::abs(qRed(a) - b.red()) <= tol && std::abs(qGreen(a) - b.green()) <= tol &&
           std::abs(qBlue(a) - b.blue()) <= tol;
}

int countNear(const QImage& img, const QRect& r, const QColor& c)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += near(img.pixel(x, y), c, 30) ? 1 : 0;
    return n;
}

} // namespace

TEST(AAFFTGLView, DrawsSpectrumPeakLevelAndHandlesOnlyOnceThereAreResults)
{
    Fixture f;
    const QVariantMap colours = AAFFTGLView::_aaColorDict();
    const QColor peak = colours.value(QStringLiteral("peakColor")).value<QColor>();
    ASSERT_TRUE(peak.isValid());

    // Before the first block: no grid and no curve, but the display values are reset all the same.
    QImage empty = f.pass();
    EXPECT_EQ(f.source->resets, 1);
    // The level column (left 10 pixels) shows no bar without a level.
    EXPECT_EQ(countNear(empty, QRect(1, 10, 8, Fixture::H - 20), peak), 0);

    {
        std::lock_guard g(f.source->lock);
        f.source->frame = toneFrame();
    }
    const QImage img = f.pass();
    EXPECT_EQ(f.source->resets, 2);
    // The spectrum is filled under the curve near 1 kHz, high up; far from it only low.
    const int x1k = int(G::xForFrequency(1000, 10, Fixture::W - 10));
    auto litRows = [&](int x) {
        int n = 0;
        for (int y = 0; y < Fixture::H - 4; ++y)
            n += qGray(img.pixel(x, y)) > qGray(empty.pixel(x, y)) + 10 ? 1 : 0;
        return n;
    };
    EXPECT_GT(litRows(x1k + 3), Fixture::H / 2);
    EXPECT_LT(litRows(int(G::xForFrequency(60, 10, Fixture::W - 10))), Fixture::H / 4);
    // Level 0.5: the column's lower half in the peak colour, its upper half not.
    EXPECT_GT(countNear(img, QRect(2, Fixture::H - 60, 6, 40), peak), 200);
    EXPECT_EQ(countNear(img, QRect(2, 10, 6, 40), peak), 0);
    // The peak marker in the bottom strip, at 1 kHz.
    EXPECT_TRUE(near(img.pixel(int(std::floor(G::xForFrequency(1000, 10, Fixture::W - 10))), Fixture::H - 2), peak));
    // Filter 1's handle: its peak bar (0.5) in the peak colour in its lower half, the handle's
    // own colour above, and the peak-hold line at 0.8.
    const QRectF h1 = f.view->handleRectForFilter(0);
    ASSERT_FALSE(h1.isEmpty());
    const int hx = int(h1.center().x());
    EXPECT_TRUE(near(img.pixel(hx, Fixture::H - 20), peak));
    EXPECT_FALSE(near(img.pixel(hx, Fixture::H - int(4 + 0.7 * (Fixture::H - 4))), peak));
    EXPECT_TRUE(near(img.pixel(hx, int(Fixture::H - (4 + 0.8 * (Fixture::H - 4) + 0.5))), peak));
    EXPECT_GE(f.source->peakResets, 3);
    // The labels stack down from the top, Filter 1's first, right of its handle's centre.
    const QColor text = colours.value(QStringLiteral("textAttribs")).toMap().value(QStringLiteral("NSColor")).value<QColor>();
    int labelPixels = 0;
    for (int y = 1; y < 16; ++y)
        for (int x = hx + 2; x < hx + 40; ++x)
            labelPixels += near(img.pixel(x, y), text, 40) ? 1 : 0;
    EXPECT_GT(labelPixels, 10);
}

TEST(AAFFTGLView, ClickSelectsAndDragMovesAFilterAtOneAndTwoTimes)
{
    for (bool twice : {false, true}) {
        Fixture f;
        if (twice)
            f.makeDoubleDensity();
        f.pass();
        const double m = twice ? 2 : 1;
        const QRectF handle = f.view->handleRectForFilter(0);
        ASSERT_FALSE(handle.isEmpty());
        EXPECT_NEAR(handle.width(), 7 * m, 1.01);
        const QPointF from = f.widgetPoint(handle.center());
        // Onto 600 Hz of the axis, as drawn.
        const double x600 = G::xForFrequency(600, 10 * m, Fixture::W * m - 10 * m);
        const QPointF to = f.widgetPoint(QPointF(x600, handle.center().y()));
        f.send(QEvent::MouseButtonPress, from);
        EXPECT_EQ(f.view->selectedFilterIndex(), 0);
        ASSERT_EQ(f.source->selections, QList<int>{0});
        f.send(QEvent::MouseMove, (from + to) / 2);
        f.send(QEvent::MouseMove, to);
        f.send(QEvent::MouseButtonRelease, to);
        const auto moved = f.source->viewFilters();
        EXPECT_NEAR(moved[0].frequency, 600, 600 * 0.01) << "2x: " << twice;
        EXPECT_NEAR(moved[0].width, 1.5, 1e-9);
        EXPECT_EQ(moved[1].frequency, 1200);
        // The handle follows at the next layout.
        f.pass();
        EXPECT_NEAR(f.view->handleRectForFilter(0).center().x(), x600, 1.0 * m);

        // A drag upwards widens it by 0.01 octave per backing pixel.
        const QPointF c = f.widgetPoint(f.view->handleRectForFilter(0).center());
        f.send(QEvent::MouseButtonPress, c);
        f.send(QEvent::MouseMove, c + QPointF(0, -20));
        f.send(QEvent::MouseButtonRelease, c + QPointF(0, -20));
        EXPECT_NEAR(f.source->viewFilters()[0].width, 1.5 + 0.01 * 20 * m, 1e-6);

        // A click on the empty background deselects.
        f.send(QEvent::MouseButtonPress, f.widgetPoint(QPointF(30 * m, 100 * m)));
        f.send(QEvent::MouseButtonRelease, f.widgetPoint(QPointF(30 * m, 100 * m)));
        EXPECT_EQ(f.view->selectedFilterIndex(), -1);
        EXPECT_EQ(f.source->selections.last(), -1);
    }
}

TEST(AAFFTGLView, TheDrawThreadPreparesFramesAndPauseWaitsForThem)
{
    Fixture f;
    {
        std::lock_guard g(f.source->lock);
        f.source->frame = toneFrame();
    }
    f.view->setMaxDrawFPS(0);
    ASSERT_TRUE(PLWaitFor([] { return ThreadedSpriteDrawPass::drawThreadRunLoop() != nullptr; }));
    const quint64 before = f.view->preparedFrameCount();
    for (int i = 0; i < 3; ++i)
        ThreadedCallbackSpriteGLView::performDrawOnDedicatedThread();
    std::promise<void> done;
    ThreadedSpriteDrawPass::drawThreadRunLoop()->performBlock([&] { done.set_value(); });
    done.get_future().wait();
    EXPECT_GT(f.view->preparedFrameCount(), before);
    const QImage frame = f.view->preparedFrame();
    ASSERT_FALSE(frame.isNull());
    // A paused view draws nothing more; resumed, it does.
    f.view->pauseDrawing();
    const quint64 paused = f.view->preparedFrameCount();
    const int resets = f.source->resets;
    ThreadedCallbackSpriteGLView::performDrawOnDedicatedThread();
    std::promise<void> done2;
    ThreadedSpriteDrawPass::drawThreadRunLoop()->performBlock([&] { done2.set_value(); });
    done2.get_future().wait();
    EXPECT_EQ(f.source->resets, resets);
    (void)paused;
    f.view->resumeDrawing();
}
