// The measure dial as the sprite draw thread draws it: the wedge red for the first two draws of a
// measure, then dark blue, and nothing of it left at the end of the measure.
#include "plugins/timing/ClockPluginMeasureDial.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/testing/PLWaitFor.h"
#include "ui/controls/render-views/ThreadedCallbackSpriteGLView.h"
#include "ui/controls/render-views/ThreadedSpriteDrawPass.h"
#include "platform/basics/PLRunLoop.h"

#include <QCoreApplication>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace {

std::atomic<double> fakeNow{500.0};

// One pass of the draw thread, a frame later by the dial's pacer.
void drawOnce()
{
    fakeNow.store(fakeNow.load() + 1.0);
    ASSERT_TRUE(PLWaitFor([] { return ThreadedSpriteDrawPass::drawThreadRunLoop() != nullptr; }));
    ThreadedCallbackSpriteGLView::performDrawOnDedicatedThread();
    std::promise<void> done;
    ThreadedSpriteDrawPass::drawThreadRunLoop()->performBlock([&] { done.set_value(); });
    done.get_future().wait();
}

// The colour a little left of the dial's top, inside the disc: where the wedge starts.
QColor nearTop(const QImage& frame)
{
    const QImage img = frame.convertToFormat(QImage::Format_ARGB32);
    const double dpr = img.devicePixelRatio();
    const int h = int(img.height() / dpr);
    const int w = int(img.width() / dpr);
    const int x = w - h / 2 - 4;
    const int y = 8;
    return img.pixelColor(int(x * dpr), int(y * dpr));
}

bool reddish(const QColor& c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; }
bool darkBlue(const QColor& c) { return c.blue() > 100 && c.blue() < 160 && c.red() < 70; }
bool lightBlue(const QColor& c) { return c.blue() > 230 && c.red() > 80 && c.red() < 120; }

} // namespace

TEST(ClockPluginMeasureDial, DrawsTheMeasureStillToCome)
{
    ThreadedSpriteDrawPass::setUp();
    QWidget top;
    top.resize(240, 80);
    auto* dial = new ClockPluginMeasureDial(&top, [] { return fakeNow.load(); });
    dial->setGeometry(0, 0, 200, 60);
    dial->setMaxDrawFPS(20);
    top.show();
    ASSERT_TRUE(PLWaitFor([&] { return top.windowHandle() && top.windowHandle()->isExposed(); }));
    QCoreApplication::processEvents();

    struct Step {
        double position;
        bool (*wedge)(const QColor&);
        const char* what;
    };
    const Step steps[] = {
        {0.1, reddish, "a new measure: red"},
        {0.2, reddish, "its second draw: red"},
        {0.3, darkBlue, "then dark blue"},
        {0.995, lightBlue, "at the measure's end the disc shows"},
        {0.01, reddish, "the next measure: red again"},
    };
    dial->setCurrentPosition(0.0, 1, 1, 1);
    for (const Step& s : steps) {
        dial->setCurrentPosition(s.position, 2, 1, 1);
        const quint64 before = dial->preparedFrameCount();
        drawOnce();
        ASSERT_GT(dial->preparedFrameCount(), before) << s.what;
        const QColor c = nearTop(dial->preparedFrame());
        EXPECT_TRUE(s.wedge(c)) << s.what << ": " << c.name().toStdString();
    }
    EXPECT_EQ(dial->barText(), QStringLiteral("2 : 1 : 1"));
    dial->setSMPTE(1, 2, 5, 12);
    EXPECT_EQ(dial->timeText(), QStringLiteral("01:02:05.12"));
    EXPECT_FALSE(dial->actingAsDSDragSource());
    EXPECT_TRUE(dial->dataSourceDragDict().isEmpty()) << "no clock, nothing to drag";
}
