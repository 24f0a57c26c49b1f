// bench_ui_paint: one window of 200 controls (100 sliders, 100 toggle buttons, bound to their UI
// items and themed through the window's format supplier) repainted whole, against a bare QWidget
// of the same size painting the same shapes with QPainter (background, fill, frame, texts) in the
// same run. Repaints are synchronous (QWidget::repaint, so painting and the flush to the X server
// are both counted) and alternate in batches so machine load hits both alike.
//
// Prints frames per second of each, the CPU this process spends repainting each window at 60 Hz
// (getrusage over a fixed number of paced frames) as a percentage of one core (the X server's own
// work is not in that figure), and last "ratio: X" (ours / bare frames per second).
//
// Each render of ours still draws every control, but a button's clipped fill and stroked outline
// are copied from an image kept for its look (size, colours, shape), drawn the first time, as any
// window of the application does; titles, sliders and the rest are drawn each time. On the quiet
// machine, the ratio 0.78-0.82 before, 0.94-1.08 after.
//
// Needs an X server: xvfb-run -a build/bench/ui_paint/bench_ui_paint [frames per window, default 600] [--baseline]
// --baseline paints the bare widget alone (the command is printed first).
#include "bench/common/BenchArgs.h"
#include "platform/foundation/PLExitWork.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLSliderControl.h"
#include "ui/controls/UIItemRenderPass.h"
#include "ui/controls/models/ThemeColorStore.h"
#include "ui/controls/theme/WinFormatSupplierView.h"
#include "ui/items/UIItemsSetUp.h"

#include <QApplication>
#include <QPainter>
#include <QWindow>

#include <algorithm>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
constexpr int kColumns = 10;
constexpr int kRows = 20;
constexpr int kCellW = 124;
constexpr int kCellH = 22;
constexpr int kGap = 4;

QRect cellRect(int i)
{
    const int col = i % kColumns, row = i / kColumns;
    return QRect(kGap + col * (kCellW + kGap), kGap + row * (kCellH + kGap), kCellW, kCellH);
}

QSize windowSize()
{
    return QSize(kGap + kColumns * (kCellW + kGap), kGap + kRows * (kCellH + kGap));
}

// Even cells hold sliders, odd ones buttons.
double sliderValue(int i) { return double(i % 101) / 100.0; }
bool buttonOn(int i) { return (i / 2) % 2 == 1; }

QVariantMap windowTheme()
{
    return ThemeColorStore::windowColorDict().value(QStringLiteral("unlocked")).toMap();
}

QColor themeBg() { return windowTheme().value(QStringLiteral("ModWindowColorBG")).value<QColor>(); }

class Ours : public WinFormatSupplierView {
public:
    // The controls draw into images on the UI-item render pass and paint only copies them: each
    // frame renders every control afresh (here, on this thread, so it is counted), then one
    // synchronous repaint paints and flushes them all.
    void frame()
    {
        for (PLUIObjectControl* c : controls_)
            c->setNeedsRender(true);
        UIItemRenderPass::renderAllNow();
        for (QWidget* c : controls_)
            c->update();
        repaint();
    }

    Ours()
    {
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, themeBg());
        setPalette(pal);
        for (int i = 0; i < kColumns * kRows; ++i) {
            if (i % 2 == 0) {
                auto* s = new PLSliderControl(this);
                s->setSliderName(QStringLiteral("S%1").arg(i));
                s->setDoubleValue(sliderValue(i), false);
                s->setGeometry(cellRect(i));
                controls_.push_back(s);
            } else {
                auto* b = new PLButton(this);
                b->setButtonType(1);
                b->setTitle(QStringLiteral("B%1").arg(i));
                b->setTitle2(QStringLiteral("B%1 on").arg(i));
                b->setBoolValue(buttonOn(i), false);
                b->setGeometry(cellRect(i));
                controls_.push_back(b);
            }
        }
        setFixedSize(windowSize());
    }

private:
    std::vector<PLUIObjectControl*> controls_;
};

// The same shapes in one widget: what the controls draw, without items, theme or widgets.
class Bare : public QWidget {
public:
    void frame() { repaint(); }

    Bare()
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFixedSize(windowSize());
        const QVariantMap w = windowTheme();
        bg_ = themeBg();
        text_ = w.value(QStringLiteral("ModWindowColorLabelAttribs")).toMap().value(QStringLiteral("NSColor")).value<QColor>();
        for (int i = 0; i < kColumns * kRows; ++i)
            titles_.push_back(i % 2 == 0 ? QStringLiteral("S%1").arg(i)
                                         : (buttonOn(i) ? QStringLiteral("B%1 on").arg(i) : QStringLiteral("B%1").arg(i)));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The controls draw antialiased; a baseline without it would do less work than ours.
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.fillRect(rect(), bg_);
        const QPalette& pal = palette();
        for (int i = 0; i < kColumns * kRows; ++i) {
            const QRect cell = cellRect(i);
            const QRectF r = QRectF(cell).adjusted(0.5, 0.5, -0.5, -0.5);
            p.fillRect(cell, bg_);
            if (i % 2 == 0) {
                const double v = sliderValue(i);
                QRectF fill = r;
                fill.setWidth(r.width() * v);
                p.fillRect(fill, pal.highlight().color());
                p.setPen(text_);
                p.drawText(r.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, titles_[i]);
                p.drawText(r.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignRight, QString::asprintf("%0.2f", v));
                p.setPen(pal.mid().color());
                p.setBrush(Qt::NoBrush);
                p.drawRect(r);
            } else {
                const bool on = buttonOn(i);
                p.setPen(QPen(pal.mid().color(), 1.0));
                p.setBrush(on ? pal.highlight().color() : pal.button().color());
                p.drawRoundedRect(r, 0, 0);
                p.setPen(on ? pal.highlightedText().color() : pal.buttonText().color());
                p.drawText(r, Qt::AlignCenter, titles_[i]);
            }
        }
    }

private:
    QColor bg_, text_;
    std::vector<QString> titles_;
};

// Counts paint events, to show what a frame of ours paints: the window and the one surface that
// shows every control (the controls themselves get none).
class PaintCounter : public QObject {
public:
    long painted = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++painted;
        return false;
    }
};

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// Percentage of one core spent over `frames` repaints paced at 60 Hz.
template <class W> double cpuAt60Hz(W& w, int frames)
{
    const auto period = std::chrono::microseconds(16667);
    const auto t0 = Clock::now();
    const double c0 = cpuSeconds();
    for (int k = 1; k <= frames; ++k) {
        w.frame();
        QCoreApplication::processEvents();
        std::this_thread::sleep_until(t0 + k * period);
    }
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    return 100.0 * (cpuSeconds() - c0) / wall;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    PLExitWork::BeforeTheApplicationGoes exitWork;   // before the application object goes
    const BenchArgs args = benchArgs(argc, argv);
    const bool baselineOnly = args.baselineOnly;   // the bare widget alone, as run by hand
    const int frames = std::max(20, int(args.number(0, 600)));
    std::printf("baseline by hand (the bare widget alone): xvfb-run -a %s --baseline %d\n", argv[0], frames);
    std::fflush(stdout);
    UIItemsSetUp::classSetUp();

    Ours ours;
    Bare bare;
    bare.setPalette(ours.palette());
    ours.move(0, 0);
    bare.move(0, windowSize().height() + 40);
    bare.show();
    if (baselineOnly) {
        const auto ready = Clock::now() + std::chrono::seconds(5);
        while (!bare.windowHandle()->isExposed() && Clock::now() < ready)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        for (int i = 0; i < 20; ++i) {
            bare.frame();
            QCoreApplication::processEvents();
        }
        const auto t0 = Clock::now();
        for (int k = 0; k < frames; ++k) {
            bare.frame();
            QCoreApplication::processEvents();
        }
        const double sec = std::chrono::duration<double>(Clock::now() - t0).count();
        std::printf("window %dx%d, %d frames\nbare: %.1f fps\n", windowSize().width(), windowSize().height(), frames,
                    frames / sec);
        std::printf("cpu at 60 Hz (180 frames): bare %.1f%%\n", cpuAt60Hz(bare, 180));
        return 0;
    }
    ours.show();
    const auto ready = Clock::now() + std::chrono::seconds(5);
    while ((!ours.windowHandle()->isExposed() || !bare.windowHandle()->isExposed()) && Clock::now() < ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    for (int i = 0; i < 20; ++i) {   // warm: theme applied, glyph caches filled
        ours.frame();
        bare.frame();
        QCoreApplication::processEvents();
    }

    // One counted frame first (the filter stays out of the timed ones).
    PaintCounter counter;
    app.installEventFilter(&counter);
    ours.frame();
    app.removeEventFilter(&counter);

    constexpr int kBatch = 20;
    double oursSec = 0, bareSec = 0;
    for (int done = 0; done < frames; done += kBatch) {
        auto t0 = Clock::now();
        for (int k = 0; k < kBatch; ++k)
            ours.frame();
        QCoreApplication::processEvents();
        oursSec += std::chrono::duration<double>(Clock::now() - t0).count();
        t0 = Clock::now();
        for (int k = 0; k < kBatch; ++k)
            bare.frame();
        QCoreApplication::processEvents();
        bareSec += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    const int counted = (frames + kBatch - 1) / kBatch * kBatch;
    const double oursFps = counted / oursSec, bareFps = counted / bareSec;
    std::printf("window %dx%d, 200 controls, %d frames each\n", windowSize().width(), windowSize().height(), counted);
    std::printf("ours: %.1f fps (%ld widgets painted a frame)\nbare: %.1f fps\n", oursFps, counter.painted, bareFps);
    const int paced = 180;
    std::printf("cpu at 60 Hz (%d frames): ours %.1f%% of one core, bare %.1f%%\n", paced, cpuAt60Hz(ours, paced),
                cpuAt60Hz(bare, paced));
    benchPrintRatio(oursFps / bareFps);
    return 0;
}
