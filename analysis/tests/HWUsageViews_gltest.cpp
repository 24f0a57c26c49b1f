// The usage meters fed snapshots by hand, the two-metric view's layout, saved pair and side menus,
// and the sampler's observing lifecycle on a proc tree of the test's own.
#include "analysis/HWUsageMeterView.h"
#include "analysis/HWUsagePairView.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testing/PLWaitFor.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Builds a snapshot from busy and total figures in the order CPU, GPU, RAM. GPU is always 0 of 0,
// and so is RAM unless given; a total of zero means there is no figure, which is not the same as
// 0%.
HWUsageSnapshotPtr snap(uint64_t cpuBusy, uint64_t cpuTotal, uint64_t ramBusy = 0, uint64_t ramTotal = 0)
{
    return std::make_shared<const HWUsageSnapshot>(HWUsageSnapshot::Figures{cpuBusy, 0, ramBusy},
                                                   HWUsageSnapshot::Figures{cpuTotal, 0, ramTotal}, QByteArray(), 0,
                                                   QDateTime::currentDateTimeUtc());
}

// Counts deliveries and keeps the latest snapshot alive through its shared pointer, so a test can
// look at it after the sampler has moved on.
class Counter final : public HWUsageSamplerDelegate {
public:
    void usageSamplerDidSample(HWUsageSampler*, const HWUsageSnapshotPtr& s) override
    {
        ++calls;
        last = s;
    }
    int calls = 0;
    HWUsageSnapshotPtr last;
};

}   // namespace

TEST(HWUsageMeterView, SamplesBecomeBarsAndValueTexts)
{
    // Bars round up and texts round to nearest. 505 of 1000 is 11.11 of 22 pixels and lights 12; 1
    // of 1000 is 0.022 and still lights one pixel, though its text reads 0%. The UINT64_MAX row
    // would overflow if busy were multiplied in 64 bits before dividing.
    const struct Row { uint64_t busy, total; int bar; const char* text; } rows[] = {
        {1, 1000, 1, "0%"},
        {0, 1000, 0, "0%"},
        {1000, 1000, 22, "100%"},
        {505, 1000, 12, "51%"},   // rounded to nearest
        {0, 0, 0, "--"},          // no figure
        {UINT64_MAX, UINT64_MAX, 22, "100%"},
    };
    HWUsageGraphView view;
    for (const Row& r : rows) {
        // The delegate method is called by hand with no sampler, so no thread or timing is
        // involved.
        view.usageSamplerDidSample(nullptr, snap(r.busy, r.total));
        // One view takes all the rows, so the history moves on with each sample and the bar has to
        // be read at newest().
        EXPECT_EQ(view.heights(0)[view.newest()], r.bar) << r.busy << "/" << r.total;
        EXPECT_EQ(view.valueText(0), r.text) << r.busy << "/" << r.total;
        EXPECT_EQ(view.labelText(), QStringLiteral("CPU %1").arg(r.text));
    }
    const QImage history = view.historyImage();
    ASSERT_EQ(history.size(), QSize(22, 22));
    // The newest sample (full) on the right, lit to the top; the one before (none) unlit.
    EXPECT_EQ(history.pixel(21, 0), 0xff30d158u);
    // The bottom pixel of the column before: even the lowest one stays unlit for a sample without
    // a figure.
    EXPECT_EQ(history.pixel(20, 21), 0xff0c3314u);
}

TEST(HWUsageMeterView, AMetricWithoutAFigureReadsUnavailable)
{
    RAMUsageView view;
    EXPECT_EQ(view.caption(), "RAM");
    // This snapshot has a CPU figure but none for RAM; the view must not fall back on the one it
    // has.
    view.usageSamplerDidSample(nullptr, snap(5, 10));
    EXPECT_EQ(view.labelText(), "RAM --");
    EXPECT_EQ(view.accessibilityValue(), "RAM unavailable");
    view.usageSamplerDidSample(nullptr, snap(5, 10, 1, 4));
    EXPECT_EQ(view.accessibilityValue(), "RAM 25%");
    // An unknown metric is ignored and the view stays on RAM, which is 2.
    view.setMetric(7);
    EXPECT_EQ(view.metric(), 2) << "no such metric";
    EXPECT_TRUE(view.testAttribute(Qt::WA_TransparentForMouseEvents)) << "clicks pass through";
}

TEST(HWUsageMeterView, TheOldestColumnAfterTwentyThreeSamplesIsTheSecond)
{
    HWUsageGraphView view;
    // The history holds 22 columns, so the 23rd sample pushes out the first. The full one, i == 1,
    // is then the oldest and must stand at the far left; an error of one column would move it or
    // lose it.
    for (int i = 0; i < 23; ++i)
        view.usageSamplerDidSample(nullptr, snap(i == 1 ? 1000 : 0, 1000));
    const QImage history = view.historyImage();
    EXPECT_EQ(history.pixel(0, 0), 0xff30d158u) << "column 0 shows sample 2, full";
    EXPECT_EQ(history.pixel(1, 21), 0xff0c3314u);
}

TEST(HWUsageMeterView, AnUnsetColourRestoresItsDefault)
{
    HWUsageGraphView view;
    view.setForegroundColor(Qt::red);
    EXPECT_EQ(view.litPixel(), 0xffff0000u);
    // An invalid QColor stands for "use the default", and the pixel value used for drawing has to
    // change along with the colour.
    view.setForegroundColor(QColor());
    EXPECT_EQ(view.foregroundColor(), HWUsageMeterView::defaultForegroundColor());
    EXPECT_EQ(view.litPixel(), 0xff30d158u);
    view.setStrokeColor(QColor());
    EXPECT_EQ(view.strokePixel(), 0xff808080u);
}

TEST(HWUsagePairView, PixelFontLayoutAndScale)
{
    HWUsagePairView view(QString(), nullptr);
    EXPECT_EQ(view.fieldWidth(), 17);
    EXPECT_EQ(view.nameWidth(), 17);
    EXPECT_EQ(view.textWidth(), 59);
    // The width is 24 for a graph, a gap of 4, 59 of text, a gap of 4 and 24 for the other graph:
    // 115. The text thus starts at 28 and the right graph at 91.
    EXPECT_EQ(view.sizeHint(), QSize(115, 24));
    view.setScaleOverride(3);
    // The image is the 115 x 24 layout times the scale: 345 x 72 at 3.
    EXPECT_EQ(view.currentImage().size(), QSize(345, 72));
    view.setScaleOverride(2);
    EXPECT_EQ(view.currentImage().size(), QSize(230, 48));

    // Points are in layout units although the scale is 2 here. Each side includes its first edge
    // and not its last: 23.5 is still on the left graph, 24 is in the gap, and 115 is past the
    // right one.
    const struct Row { QPointF point; std::optional<int> side; } rows[] = {
        {{0, 0}, 0}, {{23.5, 23}, 0}, {{24, 10}, std::nullopt}, {{90, 10}, std::nullopt},
        {{91, 10}, 1}, {{114, 0}, 1}, {{115, 5}, std::nullopt}, {{5, 24}, std::nullopt}, {{5, -1}, std::nullopt},
    };
    for (const Row& r : rows)
        EXPECT_EQ(view.sideAt(r.point), r.side) << r.point.x() << "," << r.point.y();
}

TEST(HWUsagePairView, DrawsBothGraphsAndTheValues)
{
    HWUsagePairView view(QString(), nullptr);
    // At scale 1 the image pixels equal the layout coordinates, which the checks below count on.
    view.setScaleOverride(1);
    view.usageSamplerDidSample(nullptr, snap(1000, 1000));
    const QImage img = view.currentImage();
    EXPECT_EQ(img.pixel(0, 0), view.strokePixel()) << "left frame";
    // A graph is 22 x 22 inside a frame one pixel wide, so its columns run from x 1 to 22 and its
    // top row is y 1.
    EXPECT_EQ(img.pixel(22, 1), view.litPixel()) << "CPU full in the newest column";
    EXPECT_EQ(img.pixel(1, 1), view.unlitPixel()) << "nothing before it";
    EXPECT_EQ(img.pixel(114, 23), view.strokePixel()) << "right frame";
    EXPECT_EQ(img.pixel(113, 22), view.unlitPixel()) << "GPU has no figure";
    // "100%" ends at 28 + 22 on the top line: the '%' glyph's top-left pixels at x 46..47, y 3.
    EXPECT_EQ(img.pixel(46, 3), view.textPixel());
    // Pixels outside the glyph's own dots stay zero, so the text has no background.
    EXPECT_EQ(img.pixel(48, 3) , 0u);
    // The bottom line ends in "--" at 28 + 59: its bar on row 14 + 3.
    EXPECT_EQ(img.pixel(86, 17), view.textPixel());
    EXPECT_EQ(img.pixel(86, 16), 0u);
}

TEST(HWUsagePairView, SavedPairAndSideMenus)
{
    UserDefaults& d = UserDefaults::standardUserDefaults();
    const QString key = QStringLiteral("HWUsagePairViewTest");
    // One bad entry rejects the whole pair. With an unknown name or a number on the left, the
    // valid "CPU" on the right is dropped too and the default, CPU and GPU, comes back. The same
    // metric on both sides is refused as well.
    const struct Row { QVariantMap saved; int left, right; } rows[] = {
        {{{"left", "RAM"}, {"right", "CPU"}}, 2, 0},
        {{{"left", "RAM"}, {"right", "RAM"}}, 0, 1},
        {{{"left", "TPU"}, {"right", "CPU"}}, 0, 1},
        {{{"left", 3}, {"right", "CPU"}}, 0, 1},
        {{}, 0, 1},
    };
    for (const Row& r : rows) {
        d.setObject(r.saved, key);
        HWUsagePairView view(key, nullptr);
        EXPECT_EQ(view.leftMetric(), r.left) << qPrintable(r.saved.value("left").toString());
        EXPECT_EQ(view.rightMetric(), r.right);
    }

    d.removeObjectForKey(key);
    HWUsagePairView view(key, nullptr);
    int leftChanges = 0, rightChanges = 0;
    QObject::connect(&view, &HWUsagePairView::leftMetricChanged, [&] { ++leftChanges; });
    QObject::connect(&view, &HWUsagePairView::rightMetricChanged, [&] { ++rightChanges; });
    // GPU is already on the right, so the sides trade places instead of showing it twice. Both
    // metrics change, and each signal is sent once.
    view.setLeftMetric(1);
    EXPECT_EQ(view.leftMetric(), 1);
    EXPECT_EQ(view.rightMetric(), 0) << "swapped";
    EXPECT_EQ(leftChanges, 1);
    EXPECT_EQ(rightChanges, 1);
    EXPECT_EQ(d.dictionaryForKey(key), (QVariantMap{{"left", "GPU"}, {"right", "CPU"}}));
    // 3 is no metric and 1 is already on the left, so neither call may send a signal.
    view.setRightMetric(3);
    view.setLeftMetric(1);
    EXPECT_EQ(rightChanges, 1) << "ignored and unchanged";

    // The caller owns the returned menu, hence the unique_ptr.
    std::unique_ptr<QMenu> menu(view.makeSideMenu(1));
    QStringList checked;
    for (QAction* a : menu->actions())
        if (a->isChecked())
            checked << a->text();
    // The menu ticks both metrics on show, not just the one of its own side.
    EXPECT_EQ(checked, (QStringList{"CPU", "GPU"}));
    // Unlike setLeftMetric above, picking the other side's metric from a menu does not swap.
    menu->actions()[1]->trigger();   // GPU, shown on the left: nothing
    EXPECT_EQ(view.leftMetric(), 1);
    EXPECT_EQ(view.rightMetric(), 0);
    menu->actions()[2]->trigger();
    EXPECT_EQ(view.rightMetric(), 2);
    EXPECT_EQ(view.leftMetric(), 1);
    EXPECT_EQ(d.dictionaryForKey(key), (QVariantMap{{"left", "GPU"}, {"right", "RAM"}}));
    // A second view with the same key must find the pair that the first one saved.
    HWUsagePairView reopened(key, nullptr);
    EXPECT_EQ(reopened.rightMetric(), 2) << "kept across launches";
    // The defaults are shared by the whole process, so the test's key is not left behind.
    d.removeObjectForKey(key);
}

TEST(HWUsageSampler, SamplesOnlyWhileObserved)
{
    QTemporaryDir root;
    QDir().mkpath(root.path() + "/proc");
    // Writes the same number as busy and as idle time, so half of any rise is busy: from 10 and 10
    // to 20 and 20, 10 of the 20 added are busy, a fraction of 0.5.
    auto writeStat = [&](int n) {
        // Renamed into place: the sampler's thread never reads a half-written file.
        QFile f(root.path() + "/proc/stat.new");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QStringLiteral("cpu0 %1 0 0 %1\n").arg(n * 10).toLatin1());
        f.close();
        ASSERT_EQ(std::rename(qPrintable(root.path() + "/proc/stat.new"), qPrintable(root.path() + "/proc/stat")), 0);
    };
    writeStat(1);
    HWUsageSampler sampler(root.path() + "/proc", root.path() + "/sys", 0.02);
    // The counters only grow, and usage is the difference between two readings, so a single
    // reading gives no figure.
    EXPECT_FALSE(sampler.snapshot()->hasFigureForMetric(0)) << "the first reading sets the baseline";
    writeStat(2);
    EXPECT_EQ(sampler.snapshot()->fractionForMetric(0), 0.5) << "measured on demand while idle";
    EXPECT_FALSE(sampler.isSampling());

    Counter a;
    sampler.addDelegate(&a);
    // Adding the same observer again or adding null must not count: the single removeDelegate
    // below has to be enough to stop the sampling.
    sampler.addDelegate(&a);
    sampler.addDelegate(nullptr);
    EXPECT_TRUE(sampler.isSampling());
    writeStat(3);
    ASSERT_TRUE(PLWaitFor([&] { return a.calls >= 2; }));
    EXPECT_TRUE(a.last->hasFigureForMetric(0));
    sampler.removeDelegate(&a);
    EXPECT_FALSE(sampler.isSampling()) << "the last observer removed stops it at once";
    const int calls = a.calls;
    // The condition never holds, so this just waits out the 100 ms in which a late delivery could
    // still arrive; its result does not matter.
    PLWaitFor([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(a.calls, calls) << "none after removal";

    // An observer destroyed without being removed drops out; the next delivery stops the loop.
    {
        // Held by a unique_ptr in its own block so that it is destroyed while still registered,
        // without any removeDelegate call.
        auto gone = std::make_unique<Counter>();
        sampler.addDelegate(gone.get());
        ASSERT_TRUE(PLWaitFor([&] { return gone->calls >= 1; }));
    }
    // Here the stop is not immediate as it is after removeDelegate, so the test waits for it
    // instead of checking once.
    EXPECT_TRUE(PLWaitFor([&] { return !sampler.isSampling(); }));
}
