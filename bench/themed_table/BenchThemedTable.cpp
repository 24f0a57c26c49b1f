// bench_themed_table: one model of 10,000 rows shown by the themed table (in a window that
// supplies the theme) and by a plain QTableView with the same font and row height, side by side in
// the same run. Each view gets the same work, alternating in batches so that machine load hits
// both alike:
//   page scrolls: the vertical scroll bar moves one page and the viewport repaints at once
//                 (QWidget::repaint: painting and the flush to the X server are counted);
//   reloads:      four threads ask for reloads (the themed table's reloadData; for the plain view
//                 a relayout queued to the main thread unless one is waiting, as ours does), then
//                 the main thread runs its events and repaints.
// Then the cost of one reloadData call on a background thread while the main thread runs events.
// Last line "ratio: X": the themed table's total time over the plain view's.
//
// Needs an X server: xvfb-run -a build/bench/themed_table/bench_themed_table [page scrolls, default 200] [reloads, default 50] [--baseline]
// --baseline scrolls the plain view alone (the command is printed first).
#include "bench/common/BenchArgs.h"
#include "platform/foundation/PLExitWork.h"
#include "ui/controls/theme/WinFormatSupplierView.h"
#include "ui/controls/views/PLNSTableView.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
constexpr int kRows = 10000;
constexpr int kThreads = 4;

class Model : public QAbstractTableModel {
public:
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : kRows; }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 3; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        switch (index.column()) {
        case 0: return QStringLiteral("layer %1").arg(index.row());
        case 1: return index.row() * 7 % 101;
        default: return QStringLiteral("/composition/layers/%1/opacity").arg(index.row());
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        return QStringList{QStringLiteral("Name"), QStringLiteral("Value"), QStringLiteral("Address")}.value(section);
    }
};

// Moves one page down (back to the top at the end) and repaints at once.
void pageScroll(QAbstractItemView& view)
{
    QScrollBar* bar = view.verticalScrollBar();
    const int next = bar->value() + bar->pageStep();
    bar->setValue(next > bar->maximum() ? 0 : next);
    view.viewport()->repaint();
}

// Four threads share `count` requests; then the main thread settles and repaints.
template <class Ask> void reloadBurst(QAbstractItemView& view, int count, Ask ask)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = t; i < count; i += kThreads)
                ask();
        });
    for (auto& t : threads)
        t.join();
    QCoreApplication::processEvents();
    view.viewport()->repaint();
}

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    PLExitWork::BeforeTheApplicationGoes exitWork;   // before the application object goes
    const BenchArgs args = benchArgs(argc, argv);
    const int scrolls = std::max(20, int(args.number(0, 200)));
    const int reloads = std::max(4, int(args.number(1, 50)));
    std::printf("baseline by hand (the plain view alone): xvfb-run -a %s --baseline %d %d\n", argv[0], scrolls, reloads);
    std::fflush(stdout);

    Model model;
    WinFormatSupplierView oursWindow;
    oursWindow.resize(620, 420);
    auto* ours = new PLNSTableView(&oursWindow);
    ours->setGeometry(10, 10, 600, 400);
    ours->setModel(&model);
    QWidget plainWindow;
    plainWindow.resize(620, 420);
    auto* plain = new QTableView(&plainWindow);
    plain->setGeometry(10, 10, 600, 400);
    plain->setModel(&model);
    plain->verticalHeader()->hide();
    plain->setSelectionBehavior(QAbstractItemView::SelectRows);
    oursWindow.move(0, 0);
    plainWindow.move(640, 0);
    oursWindow.show();
    plainWindow.show();
    const auto ready = Clock::now() + std::chrono::seconds(5);
    while ((!oursWindow.windowHandle()->isExposed() || !plainWindow.windowHandle()->isExposed()) && Clock::now() < ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ours->viewport()->repaint();   // themed: font and row height known
    plain->setFont(ours->font());
    plain->verticalHeader()->setMinimumSectionSize(1);
    plain->verticalHeader()->setDefaultSectionSize(ours->rowHeight());
    plain->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    for (int i = 0; i < 20; ++i) {   // warm the glyph caches
        pageScroll(*ours);
        pageScroll(*plain);
    }

    if (args.baselineOnly) {
        oursWindow.hide();
        const auto t0 = Clock::now();
        for (int k = 0; k < scrolls; ++k)
            pageScroll(*plain);
        const double sec = seconds(Clock::now() - t0);
        std::printf("plain: %d page scrolls in %.1f ms (%.2f ms a page)\n", scrolls, sec * 1e3, sec * 1e3 / scrolls);
        return 0;
    }

    constexpr int kBatch = 10;
    double oursScroll = 0, plainScroll = 0;
    for (int done = 0; done < scrolls; done += kBatch) {
        auto t0 = Clock::now();
        for (int k = 0; k < kBatch; ++k)
            pageScroll(*ours);
        oursScroll += seconds(Clock::now() - t0);
        t0 = Clock::now();
        for (int k = 0; k < kBatch; ++k)
            pageScroll(*plain);
        plainScroll += seconds(Clock::now() - t0);
    }
    const int counted = (scrolls + kBatch - 1) / kBatch * kBatch;

    double oursReload = 0, plainReload = 0;
    std::atomic<bool> plainQueued{false};
    constexpr int kBursts = 5;
    for (int b = 0; b < kBursts; ++b) {
        auto t0 = Clock::now();
        reloadBurst(*ours, reloads, [&] { ours->reloadData(); });
        oursReload += seconds(Clock::now() - t0);
        t0 = Clock::now();
        reloadBurst(*plain, reloads, [&] {
            // The same coalescing as ours: one queued relayout while none is waiting.
            if (plainQueued.exchange(true))
                return;
            QMetaObject::invokeMethod(plain, [plain, &plainQueued] {
                plainQueued = false;
                plain->doItemsLayout();
                plain->viewport()->update();
            }, Qt::QueuedConnection);
        });
        plainReload += seconds(Clock::now() - t0);
    }

    // One background call, while the main thread keeps running the reloads it posts.
    constexpr int kCalls = 20000;
    std::atomic<bool> done{false};
    double callSeconds = 0;
    std::thread caller([&] {
        const auto t0 = Clock::now();
        for (int i = 0; i < kCalls; ++i)
            ours->reloadData();
        callSeconds = seconds(Clock::now() - t0);
        done.store(true);
    });
    while (!done.load())
        QCoreApplication::processEvents();
    caller.join();
    QCoreApplication::processEvents();

    // A call that has to post: each one waits until the main thread ran the previous reload.
    constexpr int kPosted = 2000;
    double postedSeconds = 0;
    std::atomic<bool> postedDone{false};
    std::thread poster([&] {
        for (int i = 0; i < kPosted; ++i) {
            while (ours->core().withholdsValues())
                std::this_thread::yield();
            const auto t0 = Clock::now();
            ours->reloadData();
            postedSeconds += seconds(Clock::now() - t0);
        }
        postedDone.store(true);
    });
    while (!postedDone.load())
        QCoreApplication::processEvents();
    poster.join();
    QCoreApplication::processEvents();

    std::printf("%d rows, view 600x400, row height %d\n", kRows, ours->rowHeight());
    std::printf("page scrolls (%d each): ours %.1f ms, plain %.1f ms (%.2f ms / %.2f ms a page)\n", counted,
                oursScroll * 1e3, plainScroll * 1e3, oursScroll * 1e3 / counted, plainScroll * 1e3 / counted);
    std::printf("reloads (%d bursts of %d requests from %d threads): ours %.2f ms, plain %.2f ms\n", kBursts, reloads,
                kThreads, oursReload * 1e3, plainReload * 1e3);
    std::printf("background reloadData: %.3f us a call in a burst (%d calls), %.3f us a call that posts (%d calls)\n",
                callSeconds * 1e6 / kCalls, kCalls, postedSeconds * 1e6 / kPosted, kPosted);
    benchPrintRatio((oursScroll + oursReload) / (plainScroll + plainReload), "themed table time / plain QTableView time");
    return 0;
}
