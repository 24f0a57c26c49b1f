// bench_item_views: 1,000 slider controls in a shown window; each round 10 of them get a new value
// and one UI-item render pass runs (every kind's list, the renders, and the repaint requests
// delivered on main, as UIItemRenderPass::renderAllNow does). The baseline, in the same run and
// alternating with it round by round: a bare loop that paints the same 10 sliders at the same
// values with QPainter into an image each (clear, banded track, fill, outline, name and value).
// Also printed: the pass minus the time spent inside the 10 renders (the scan and bookkeeping of
// the pass), and the 10 views' own renderToBitmap called directly.
//
// Then the workspace data-sources window over a space of 10,000 nodes with 2,000 listeners: the
// tree built, two trees compared, a refresh that finds nothing changed (and must not reload), and a
// refresh after one listener changed (which reloads the shown outline).
//
// Needs an X server: xvfb-run -a build/bench/item_views/bench_item_views [rounds, default 300]
// Last line "ratio: X": the pass / the bare paint loop (medians).
#include "bench/common/BenchArgs.h"
#include "bench/common/BenchTiming.h"
#include "control/routing/FloatNodeReceiver.h"
#include "control/routing/panels/WorkspaceDSObject.h"
#include "control/routing/panels/WorkspaceDSOutlineViewCtrlr.h"
#include "platform/foundation/PLExitWork.h"
#include "platform/osc/OSCAddressSpace.h"
#include "ui/controls/PLSliderControl.h"
#include "ui/controls/UIItemRenderPass.h"
#include "ui/items/UIItemsSetUp.h"
#include "ui/items/slider/SliderUIObject.h"

#include <QApplication>
#include <QEventLoop>
#include <QFontMetricsF>
#include <QPainter>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kViews = 1000;
constexpr int kDirty = 10;
constexpr int kColumns = 40;
constexpr int kCellW = 92, kCellH = 18, kGap = 2;
constexpr int kNodeGroups = 100, kNodesPerGroup = 100;   // 10,000 leaves (+ 100 groups)
constexpr int kListeners = 2000;

// Counts the time spent inside renders, so the pass's own share can be told apart.
class TimedSlider : public PLSliderControl {
public:
    using PLSliderControl::PLSliderControl;
    static inline double renderMs = 0;
    void renderToBitmap() override
    {
        const auto t0 = Clock::now();
        PLSliderControl::renderToBitmap();
        renderMs += benchMsSince(t0);
    }
};

// The bare side: one slider from its value into its own image.
struct BareSlider {
    QImage image;
    QString name;
};

void paintBare(BareSlider& s, double value, const QPalette& pal, const QFont& font)
{
    QPainter p(&s.image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    const QRectF r(0, 0, kCellW, kCellH);
    p.fillRect(r, Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const QRectF track = r.adjusted(1, 1, -1, -1);
    const double e = std::floor(0.2 * track.height());
    const QColor bg = pal.base().color();
    p.fillRect(QRectF(track.x(), track.y() + e, track.width(), track.height() - 2 * e), bg);
    p.fillRect(QRectF(track.x(), track.y(), track.width(), e), bg.lighter(108));
    p.fillRect(QRectF(track.x(), track.bottom() - e, track.width(), e), bg.darker(108));
    p.fillRect(QRectF(track.x(), track.y(), track.width() * value, track.height()), pal.highlight().color());
    p.setPen(QPen(pal.mid().color(), 1));
    p.drawRoundedRect(track, 3, 3);
    p.setFont(font);
    p.setPen(pal.text().color());
    p.drawText(track.adjusted(3, 0, -3, 0), Qt::AlignVCenter | Qt::AlignLeft, s.name);
    p.drawText(track.adjusted(3, 0, -3, 0), Qt::AlignVCenter | Qt::AlignRight, QString::number(value, 'f', 3));
}

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("MIRX_NETWORK", "loopback");
    QApplication app(argc, argv);
    PLExitWork::BeforeTheApplicationGoes exitWork;   // before the application object goes
    const BenchArgs args = benchArgs(argc, argv);
    const int rounds = std::max(20, int(args.number(0, 300)));
    UIItemsSetUp::classSetUp();

    // ---- the render pass
    QWidget window;
    const int rows = (kViews + kColumns - 1) / kColumns;
    window.setFixedSize(kGap + kColumns * (kCellW + kGap), kGap + rows * (kCellH + kGap));
    std::vector<TimedSlider*> views;
    std::vector<std::shared_ptr<SliderUIObjectProtocol>> items;
    for (int i = 0; i < kViews; ++i) {
        auto* v = new TimedSlider(&window);
        v->setGeometry(kGap + (i % kColumns) * (kCellW + kGap), kGap + (i / kColumns) * (kCellH + kGap), kCellW, kCellH);
        v->setSliderName(QStringLiteral("S%1").arg(i));
        views.push_back(v);
        items.push_back(v->myObject());
        if (!items.back()) {
            std::fprintf(stderr, "bench_item_views: a slider control has no slider item\n");
            return 1;
        }
    }
    window.move(0, 0);
    window.show();
    const auto ready = Clock::now() + std::chrono::seconds(5);
    while (!window.windowHandle()->isExposed() && Clock::now() < ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Every view rendered once and off its list.
    for (int i = 0; i < 3; ++i) {
        UIItemRenderPass::renderAllNow();
        settle();
    }

    const QPalette pal = window.palette();
    const QFont font = window.font();
    const qreal dpr = window.devicePixelRatioF();
    std::vector<BareSlider> bare(kDirty);
    for (auto& b : bare) {
        b.image = QImage(int(std::ceil(kCellW * dpr)), int(std::ceil(kCellH * dpr)), QImage::Format_ARGB32_Premultiplied);
        b.image.setDevicePixelRatio(dpr);
    }

    std::vector<double> passMs, scanMs, bareMs, directMs, emptyPassMs;
    int listedAfter = 0;
    for (int r = 0; r < rounds; ++r) {
        const double value = double((r * 37) % 1000) / 1000.0;
        std::vector<int> dirty;
        for (int j = 0; j < kDirty; ++j)
            dirty.push_back((r * 131 + j * 97) % kViews);
        for (int j = 0; j < kDirty; ++j)
            bare[std::size_t(j)].name = QStringLiteral("S%1").arg(dirty[std::size_t(j)]);
        auto ours = [&] {
            for (int i : dirty)
                items[std::size_t(i)]->setDoubleValue(value);
            TimedSlider::renderMs = 0;
            const auto t0 = Clock::now();
            UIItemRenderPass::renderAllNow();
            const double ms = benchMsSince(t0);
            passMs.push_back(ms);
            scanMs.push_back(ms - TimedSlider::renderMs);
        };
        auto baseline = [&] {
            const auto t0 = Clock::now();
            for (int j = 0; j < kDirty; ++j)
                paintBare(bare[std::size_t(j)], value, pal, font);
            bareMs.push_back(benchMsSince(t0));
        };
        if (r % 2) {
            baseline();
            ours();
        } else {
            ours();
            baseline();
        }
        for (int u = 0; u < UIItemRenderPass::KindCount; ++u)
            listedAfter += UIItemRenderPass::count(UIItemRenderPass::Kind(u));
        // The same 10 renders called directly, and a pass with nothing dirty.
        const auto d0 = Clock::now();
        for (int i : dirty)
            views[std::size_t(i)]->renderToBitmap();
        directMs.push_back(benchMsSince(d0));
        const auto e0 = Clock::now();
        UIItemRenderPass::renderAllNow();
        emptyPassMs.push_back(benchMsSince(e0));
        if (r % 16 == 0)
            settle();   // let the surfaces repaint now and then, as main would
    }

    const double pass = benchMedian(passMs), bareMed = benchMedian(bareMs);
    std::printf("bench_item_views: %d slider views, %d dirty per pass, %d rounds (medians)\n", kViews, kDirty, rounds);
    std::printf("  render pass:              %.3f ms (10 renders and the pass's own work)\n", pass);
    std::printf("  the pass without renders: %.3f ms (scan, lists, repaint requests; aim < 0.5 ms)\n", benchMedian(scanMs));
    std::printf("  pass with nothing dirty:  %.3f ms\n", benchMedian(emptyPassMs));
    std::printf("  the 10 renders directly:  %.3f ms\n", benchMedian(directMs));
    std::printf("  bare QPainter loop:       %.3f ms (the same 10 sliders into images)\n", bareMed);
    std::printf("  views left on a list after their pass: %d (should be 0)\n", listedAfter);
    std::fflush(stdout);

    // ---- the data-sources window
    {
        const auto space = OSCAddressSpace::createWithName();
        std::vector<FloatNodeReceiver::Ptr> receivers;
        int made = 0;
        for (int g = 0; g < kNodeGroups; ++g)
            for (int n = 0; n < kNodesPerGroup; ++n) {
                const QString a = QStringLiteral("/OSC/g%1/n%2").arg(g).arg(n);
                space->findNodeForAddress(a, true);
                if ((g * kNodesPerGroup + n) % ((kNodeGroups * kNodesPerGroup) / kListeners) == 0 && made < kListeners) {
                    auto rcv = FloatNodeReceiver::createWithSrc(a, true, space);
                    rcv->setReceiverDescription(QStringLiteral("Listener %1").arg(made++));
                    receivers.push_back(rcv);
                }
            }
        WorkspaceDSOutlineViewCtrlr ctrl;
        ctrl.setAddressSpaceRoot(space);
        ctrl.beginDisplaying();
        settle();
        std::vector<double> buildMs, compareMs, idleMs, changedMs;
        bool idleReloaded = false;
        const int dsRounds = std::max(10, rounds / 10);
        for (int r = 0; r < dsRounds; ++r) {
            auto t0 = Clock::now();
            const auto a = WorkspaceDSObject::createTreeForAddressSpace(space);
            buildMs.push_back(benchMsSince(t0));
            const auto b = WorkspaceDSObject::createTreeForAddressSpace(space);
            t0 = Clock::now();
            const bool same = a->isEqualToWorkspaceDSObject(b.get());
            compareMs.push_back(benchMsSince(t0));
            if (!same)
                std::fprintf(stderr, "bench_item_views: two trees of an unchanged space differ\n");
            const int reloads = ctrl.reloadCount();
            t0 = Clock::now();
            idleReloaded |= ctrl.redrawWorkspaceDSTimer() || ctrl.reloadCount() != reloads;
            idleMs.push_back(benchMsSince(t0));
            receivers[std::size_t(r) % receivers.size()]->setReceiverDescription(QStringLiteral("Changed %1").arg(r));
            t0 = Clock::now();
            ctrl.redrawWorkspaceDSTimer();
            changedMs.push_back(benchMsSince(t0));
            settle();
        }
        std::printf("data-sources window: %d nodes, %zu listeners, %d rounds (medians)\n",
                    kNodeGroups * kNodesPerGroup + kNodeGroups + 1, receivers.size(), dsRounds);
        std::printf("  tree built:               %.3f ms\n", benchMedian(buildMs));
        std::printf("  two trees compared:       %.3f ms\n", benchMedian(compareMs));
        std::printf("  refresh, nothing changed: %.3f ms (aim < 5 ms; reloaded: %s)\n", benchMedian(idleMs), idleReloaded ? "YES" : "no");
        std::printf("  refresh after a change:   %.3f ms (with the outline's reload)\n", benchMedian(changedMs));
        ctrl.endDisplaying();
        for (auto& rcv : receivers)
            rcv->prepareToBeDeleted();
        space->prepareToBeDeleted();
    }

    benchPrintRatio(bareMed > 0 ? pass / bareMed : 0.0, "the render pass over 1,000 views with 10 dirty / the bare QPainter loop over the same 10");
    return 0;
}
