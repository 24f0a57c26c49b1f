// bench_ui_items: 500 slider controls in a window, each slider item driven by an OSC receiver at
// 100 messages a second, with the UI-item render pass of the sliders running at 30 fps on its
// own thread. Two baselines in the same run:
// - same work: the same messages dispatched onto bare address-space nodes (a delegate that only
//   keeps the value), and the same 500 sliders (clear colour, banded track and fill, head, outline,
//   name and value) painted from those values with QPainter into one image per frame at 30 fps on
//   a thread of its own, that image shown by one widget of the same size;
// - dispatch only: the same messages onto the bare nodes, nothing drawn.
// Phases of one second alternate between the three so that machine load hits them alike.
//
// A feeder thread builds the messages and dispatches them onto the address space, as an OSC
// input port does after parsing (no sockets, so the kernel's share does not hide the difference).
// Prints the process CPU per second of each (getrusage, as a percentage of one core), the median
// message-to-value time (dispatch until the value is in the slider or bare node), the median
// message-to-picture time of ours (dispatch until a render of the view shows that value), and
// last "ratio: X", ours / same work of the CPU.
//
// Needs an X server: xvfb-run -a build/bench/ui_items/bench_ui_items [seconds per phase, default 1] [--baseline]
// --baseline runs the two baselines alone (the command is printed first).
#include "bench/common/BenchArgs.h"
#include "control/routing/SliderFloatNodeReceiver.h"
#include "platform/foundation/PLExitWork.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCNode.h"
#include "platform/osc/OSCNodeDelegateProtocol.h"
#include "ui/controls/PLSliderControl.h"
#include "ui/controls/UIItemRenderPass.h"
#include "ui/items/UIItemsSetUp.h"
#include "ui/items/slider/SliderUIObject.h"

#include <QApplication>
#include <QEventLoop>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>
#include <QWindow>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSliders = 500;
constexpr int kRate = 100;           // messages a second to each slider
constexpr double kFps = 30.0;        // the UI-item render loop
constexpr int kRounds = 3;           // phases of each kind
constexpr int kColumns = 20;
constexpr int kCellW = 92, kCellH = 18, kGap = 2;
constexpr int kValues = 1000;        // distinct values per address; a value names its message

std::int64_t nowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

std::int64_t threadCpuNs()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

QString address(int i) { return QStringLiteral("/OSC/benchItems/s%1").arg(i, 3, 10, QLatin1Char('0')); }

// The value of message k to an address: exact as a float, and its index comes back from it.
float valueOf(std::uint64_t k) { return float(double(k % kValues) / kValues); }
int indexOf(double v) { return int(std::lround(v * kValues)) % kValues; }

// When each value of slider 0 was dispatched, for the picture latency.
std::array<std::atomic<std::int64_t>, kValues> sentAt{};

struct Samples {
    std::mutex lock;
    std::vector<double> us;
    void add(double v)
    {
        std::lock_guard g(lock);
        us.push_back(v);
    }
    double median()
    {
        std::lock_guard g(lock);
        if (us.empty())
            return -1;
        std::sort(us.begin(), us.end());
        return us[us.size() / 2];
    }
};
Samples pictureLatency;

// Slider 0's view notes when a render shows a value that was dispatched.
class TimedSlider : public PLSliderControl {
public:
    using PLSliderControl::PLSliderControl;
    std::atomic<bool> timing{false};
    std::atomic<long> renders{0};
    void renderToBitmap() override
    {
        const auto item = myObject();
        const double v = item ? item->doubleValue() : -1;
        PLSliderControl::renderToBitmap();
        renders.fetch_add(1);
        if (!timing.load() || v < 0)
            return;
        const std::int64_t t0 = sentAt[std::size_t(indexOf(v))].exchange(0);
        if (t0 > 0)
            pictureLatency.add(double(nowNs() - t0) / 1000.0);
    }
};

// The bare side: a node delegate that keeps the value, nothing else.
class BareValue : public OSCNodeDelegateProtocol {
public:
    std::atomic<double> value{-1};
    void node(const std::shared_ptr<OSCNode>&, const std::shared_ptr<OSCMessage>& m) override
    {
        value.store(m->calculateDoubleValue(), std::memory_order_relaxed);
    }
};

// The same-work baseline's drawing: every slider from its bare value, into one image a frame on a
// thread of its own; the finished image is swapped in under a lock and one widget shows it.
class BarePainter : public QWidget {
public:
    BarePainter(const std::vector<std::shared_ptr<BareValue>>& values, const std::vector<QRect>& cells, QSize size)
        : values_(values), cells_(cells)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFixedSize(size);
        const qreal dpr = devicePixelRatioF();
        for (QImage* img : {&front_, &back_}) {
            *img = QImage(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr)), QImage::Format_ARGB32_Premultiplied);
            img->setDevicePixelRatio(dpr);
            img->fill(Qt::transparent);
        }
        const QPalette pal = palette();
        clear_ = pal.window().color();
        bg_ = pal.base().color();
        fill_ = pal.highlight().color();
        frame_ = pal.mid().color();
        text_ = pal.text().color();
        for (std::size_t i = 0; i < cells_.size(); ++i)
            names_.push_back(QStringLiteral("S%1").arg(i));
    }

    // Paint thread: draws the frame into the back image, swaps it in and asks main to show it.
    void paintFrame()
    {
        {
            QPainter p(&back_);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.fillRect(QRectF(QPointF(0, 0), QSizeF(size())), clear_);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            const QFontMetricsF fm(p.font());
            for (std::size_t i = 0; i < cells_.size(); ++i)
                paintSlider(p, fm, cells_[i], values_[i]->value.load(std::memory_order_relaxed), names_[i]);
        }
        {
            std::lock_guard g(lock_);
            std::swap(front_, back_);
        }
        if (!queued_.exchange(true))
            QMetaObject::invokeMethod(this, [this] { queued_.store(false); update(); }, Qt::QueuedConnection);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        std::lock_guard g(lock_);
        p.drawImage(QPointF(0, 0), front_);
    }

private:
    static void bands(QPainter& p, const QRectF& r, const QColor& c)
    {
        const double e = std::floor(0.2 * r.height());
        p.fillRect(QRectF(r.x(), r.y() + e, r.width(), r.height() - 2 * e), c);
        p.fillRect(QRectF(r.x(), r.y(), r.width(), e), c.lighter(108));
        p.fillRect(QRectF(r.x(), r.bottom() - e, r.width(), e), c.darker(108));
    }

    void paintSlider(QPainter& p, const QFontMetricsF& fm, const QRect& cell, double v, const QString& name) const
    {
        v = std::clamp(v, 0.0, 1.0);
        const QRectF b(cell);
        p.save();
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(b, clear_);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        QPainterPath track;
        track.addRect(b.adjusted(0.5, 0.5, -0.5, -0.5));
        p.setClipPath(track);
        bands(p, b, bg_);
        const QRectF head(b.x() + v * b.width() - 2.5, b.y(), 5, b.height());
        QPainterPath band;
        band.addRect(QRectF(b.x(), b.y(), 1, b.height()).united(head));
        p.save();
        p.setClipPath(band, Qt::IntersectClip);
        bands(p, b, fill_);
        p.restore();
        p.fillRect(head, frame_);
        p.setClipping(false);
        p.setPen(QPen(frame_, 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(track);
        const QString value = QString::number(v, 'f', 3);
        const QSizeF vs(fm.horizontalAdvance(value), fm.height()), ns(fm.horizontalAdvance(name), fm.height());
        p.setPen(text_);
        p.drawText(QRectF(QPointF(b.right() - vs.width() - 4, b.center().y() - vs.height() / 2), vs),
                   Qt::AlignLeft | Qt::AlignVCenter, value);
        p.drawText(QRectF(QPointF(b.x() + 4, b.center().y() - ns.height() / 2), ns), Qt::AlignLeft | Qt::AlignVCenter, name);
        p.restore();
    }

    const std::vector<std::shared_ptr<BareValue>>& values_;
    const std::vector<QRect>& cells_;
    std::vector<QString> names_;
    QColor clear_, bg_, fill_, frame_, text_;
    std::mutex lock_;   // a leaf: which image is in front
    QImage front_, back_;
    std::atomic<bool> queued_{false};
};

struct Side {
    Side(const char* n, OSCAddressSpace::Ptr s, std::function<double(int)> v) : name(n), space(std::move(s)), valueAt(std::move(v)) {}
    const char* name;
    OSCAddressSpace::Ptr space;
    std::function<double(int)> valueAt;   // what slider / node i holds now
    std::vector<double> cpuPercent;
    std::vector<double> feederPercent, renderPercent;   // the shares of two threads in it
    bool paints = false;   // the bare painter runs in this side's phases
    Samples valueLatency;
};

// kSliders messages every 1/kRate s, for `seconds`; every 50th is timed to its value. Returns the
// feeder thread's CPU time in seconds.
double feed(Side& side, double seconds, std::uint64_t& k, bool timeSlider0)
{
    std::vector<QString> addresses;
    for (int i = 0; i < kSliders; ++i)
        addresses.push_back(address(i));
    const auto period = std::chrono::nanoseconds(1000000000 / kRate);
    const auto t0 = Clock::now();
    const std::int64_t c0 = threadCpuNs();
    const int ticks = int(seconds * kRate);
    for (int tick = 0; tick < ticks; ++tick, ++k) {
        const float v = valueOf(k);
        for (int i = 0; i < kSliders; ++i) {
            auto msg = OSCMessage::createWithAddress(addresses[std::size_t(i)]);
            msg->addFloat(v);
            const bool timed = (i % 50) == 0;
            const std::int64_t s = timed ? nowNs() : 0;
            if (i == 0 && timeSlider0)
                sentAt[std::size_t(indexOf(v))].store(s > 0 ? s : nowNs());
            side.space->dispatchMessage(msg);
            if (timed && side.valueAt(i) == double(v))
                side.valueLatency.add(double(nowNs() - s) / 1000.0);
        }
        std::this_thread::sleep_until(t0 + (tick + 1) * period);
    }
    return double(threadCpuNs() - c0) / 1e9;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("MIRX_NETWORK", "loopback");
    QApplication app(argc, argv);
    PLExitWork::BeforeTheApplicationGoes exitWork;   // before the application object goes
    const BenchArgs args = benchArgs(argc, argv);
    const bool baselineOnly = args.baselineOnly;   // the two baselines alone, as run by hand
    const double seconds = std::max(0.2, args.number(0, 1.0));
    std::printf("baseline by hand (the same-work and dispatch-only phases alone): xvfb-run -a %s --baseline %g\n",
                argv[0], seconds);
    std::fflush(stdout);
    UIItemsSetUp::classSetUp();

    // Ours: slider controls in a shown window; each item listens to its own address.
    QWidget window;
    const int rows = (kSliders + kColumns - 1) / kColumns;
    window.setFixedSize(kGap + kColumns * (kCellW + kGap), kGap + rows * (kCellH + kGap));
    std::vector<QRect> cells;
    for (int i = 0; i < kSliders; ++i)
        cells.emplace_back(kGap + (i % kColumns) * (kCellW + kGap), kGap + (i / kColumns) * (kCellH + kGap), kCellW, kCellH);
    std::vector<PLSliderControl*> views;
    std::vector<std::shared_ptr<SliderUIObject>> items;
    TimedSlider* first = nullptr;
    for (int i = 0; i < kSliders; ++i) {
        PLSliderControl* view = i == 0 ? (first = new TimedSlider(&window)) : new PLSliderControl(&window);
        view->setGeometry(cells[std::size_t(i)]);
        view->setSliderName(QStringLiteral("S%1").arg(i));
        auto item = std::dynamic_pointer_cast<SliderUIObject>(view->myObject());
        if (!item) {
            std::fprintf(stderr, "bench_ui_items: a slider control has no slider item\n");
            return 1;
        }
        auto r = std::dynamic_pointer_cast<SliderFloatNodeReceiver>(item->createNewReceiver());
        if (!r) {
            std::fprintf(stderr, "bench_ui_items: a slider item made no slider receiver\n");
            return 1;
        }
        r->setSrcString(address(i));
        r->setEnabled(true);
        views.push_back(view);
        items.push_back(item);
    }
    // Bare: the same addresses in a space of their own, each node with a value keeper, and the
    // painter of the same sliders in a window of the same size.
    const auto bareSpace = OSCAddressSpace::createWithName();
    std::vector<std::shared_ptr<BareValue>> bare;
    for (int i = 0; i < kSliders; ++i) {
        bare.push_back(std::make_shared<BareValue>());
        bareSpace->findNodeForAddress(address(i), true)->addDelegate(bare.back());
    }
    BarePainter barePainter(bare, cells, window.size());
    barePainter.setPalette(window.palette());

    window.move(0, 0);
    barePainter.move(0, window.height() + 40);
    window.show();
    barePainter.show();
    const auto ready = Clock::now() + std::chrono::seconds(5);
    while ((!window.windowHandle()->isExposed() || !barePainter.windowHandle()->isExposed()) && Clock::now() < ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    Side ours{"ours", OSCAddressSpace::mainAddressSpace(), [&](int i) { return items[std::size_t(i)]->doubleValue(); }};
    Side bareSide{"same work", bareSpace, [&](int i) { return bare[std::size_t(i)]->value.load(std::memory_order_relaxed); }};
    bareSide.paints = true;
    Side dispatchSide{"dispatch only", bareSpace, bareSide.valueAt};

    // A thread running `step` at kFps on absolute deadlines, noting its own CPU time after each.
    std::atomic<bool> stop{false};
    const auto paced = [&stop](std::function<void()> step, std::atomic<std::int64_t>& cpuNs) {
        return std::thread([&stop, &cpuNs, step = std::move(step)] {
            const auto period = std::chrono::nanoseconds(std::int64_t(1e9 / kFps));
            auto next = Clock::now();
            while (!stop.load()) {
                step();
                cpuNs.store(threadCpuNs());
                next += period;
                std::this_thread::sleep_until(next);
            }
        });
    };
    // The UI-item render loop, as the shell runs it: the slider kind's pass at 30 fps.
    std::atomic<std::int64_t> renderCpuNs{0};
    std::thread render = paced([] { UIItemRenderPass::renderKind(UIItemRenderPass::Slider); }, renderCpuNs);
    // The same-work painter, at the render pass's rate, painting only in its side's phases.
    std::atomic<bool> painting{false};
    std::atomic<std::int64_t> paintCpuNs{0};
    std::thread painter = paced([&] { if (painting.load()) barePainter.paintFrame(); }, paintCpuNs);

    // A phase: the feeder on its own thread while main delivers the repaints.
    std::uint64_t k = 0;
    auto phase = [&](Side& side, double secs, bool record) {
        first->timing.store(record && &side == &ours);
        painting.store(side.paints);
        const double c0 = cpuSeconds();
        const std::int64_t r0 = renderCpuNs.load() + paintCpuNs.load();
        const auto w0 = Clock::now();
        double feederCpu = 0;
        QEventLoop loop;   // waits for events; a spin would count as ours and bare alike
        std::thread feeder([&] {
            feederCpu = feed(side, secs, k, &side == &ours);
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        loop.exec();
        feeder.join();
        const double wall = std::chrono::duration<double>(Clock::now() - w0).count();
        if (record) {
            side.cpuPercent.push_back(100.0 * (cpuSeconds() - c0) / wall);
            side.feederPercent.push_back(100.0 * feederCpu / wall);
            side.renderPercent.push_back(100.0 * double(renderCpuNs.load() + paintCpuNs.load() - r0) / 1e9 / wall);
        }
        painting.store(false);
        first->timing.store(false);
    };
    phase(ours, 0.3, false);   // warm: every node, receiver and view has seen a message
    phase(bareSide, 0.3, false);
    phase(dispatchSide, 0.3, false);
    {
        std::lock_guard g(ours.valueLatency.lock);
        ours.valueLatency.us.clear();
    }
    {
        std::lock_guard g(bareSide.valueLatency.lock);
        bareSide.valueLatency.us.clear();
    }
    {
        std::lock_guard g(dispatchSide.valueLatency.lock);
        dispatchSide.valueLatency.us.clear();
    }
    const long rendersBefore = first->renders.load();
    for (int r = 0; r < kRounds; ++r) {
        if (!baselineOnly)
            phase(ours, seconds, true);
        phase(bareSide, seconds, true);
        phase(dispatchSide, seconds, true);
    }
    const long renders = first->renders.load() - rendersBefore;
    stop.store(true);
    render.join();
    painter.join();
    if (baselineOnly) {
        std::printf("bench_ui_items: %d sliders x %d messages/s, %d phases of %.1f s each baseline\n", kSliders, kRate,
                    kRounds, seconds);
        std::printf("  cpu per second:       same work %.1f%% of one core, dispatch only %.1f%% (median of phases)\n",
                    median(bareSide.cpuPercent), median(dispatchSide.cpuPercent));
        std::printf("  message to value:     bare %.1f us (median)\n", dispatchSide.valueLatency.median());
        for (auto& item : items)
            item->deleteAllReceivers();
        return 0;
    }

    const double oursCpu = median(ours.cpuPercent), sameCpu = median(bareSide.cpuPercent);
    const double dispatchCpu = median(dispatchSide.cpuPercent);
    std::printf("bench_ui_items: %d sliders x %d messages/s, render pass at %.0f fps, %d phases of %.1f s each side\n",
                kSliders, kRate, kFps, kRounds, seconds);
    std::printf("  cpu per second:       ours %.1f%% of one core, same work %.1f%%, dispatch only %.1f%% (median of phases)\n",
                oursCpu, sameCpu, dispatchCpu);
    for (Side* s : {&ours, &bareSide, &dispatchSide})
        std::printf("  %s, of which: feeder thread (messages and dispatch) %.1f%%, render or paint thread %.1f%%, the rest (main) %.1f%%\n",
                    s->name, median(s->feederPercent), median(s->renderPercent),
                    std::max(0.0, median(s->cpuPercent) - median(s->feederPercent) - median(s->renderPercent)));
    std::printf("  message to value:     ours %.1f us, bare %.1f us (median)\n", ours.valueLatency.median(),
                dispatchSide.valueLatency.median());
    const double pic = pictureLatency.median();
    if (pic >= 0)
        std::printf("  message to picture:   ours %.1f us (median; one frame is %.0f us); slider 0 rendered %ld times\n",
                    pic, 1e6 / kFps, renders);
    else
        std::printf("  message to picture:   no render of slider 0 was seen (the render pass drew nothing)\n");
    std::printf("  ours / dispatch only: %.2f\n", dispatchCpu > 0 ? oursCpu / dispatchCpu : 0.0);
    std::printf("ratio: %.2f\n", sameCpu > 0 ? oursCpu / sameCpu : 0.0);   // ours / same work, last

    for (auto& item : items)
        item->deleteAllReceivers();
    return 0;
}
