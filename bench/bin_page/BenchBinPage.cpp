// bench_bin_page: the clip grid of a media bin with a large page.
//   page:   a media page takes the paths of N small images (copyFilesAtPaths) until it holds N
//           clips, against the stat tool run once over the same N files;
//   scroll: the grid in its scroll view moves one page down per step (back to the top at the end)
//           and repaints at once, against a QListView in icon mode with the same pixmaps and cell
//           size, in alternating batches so that machine load hits both alike.
// The longest gap between two turns of the event loop while the page loads, and the longest scroll
// step of each view, are printed as stalls (aim: none over 16 ms).
// Last line "ratio: X": the worse of page/stat and grid/list.
//
// Needs an X server: xvfb-run -a build/bench/bin_page/bench_bin_page [clips] [page scrolls] [--baseline]
// --baseline runs the stat tool and the list view alone.
#include "bench/common/BenchFolders.h"
#include "bench/common/BenchArgs.h"
#include "bench/common/BenchTiming.h"
#include "browser/MediaBrowserTriggerView.h"
#include "browser/models/MediaBrowserTriggerViewModel.h"
#include "hosts/PLGeneratorSourceFolders.h"
#include "media/library/PLFileClip.h"
#include "media/library/PLMediaPage.h"
#include "media/library/PLPageController.h"
#include "platform/foundation/PLExitWork.h"

#include <QApplication>
#include <QListView>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <thread>

namespace {
using Clock = std::chrono::steady_clock;

// Turns the event loop until `done` holds; false after `seconds`. The longest turn goes to `stall`.
bool waitFor(const std::function<bool()>& done, double seconds, double* stall = nullptr)
{
    const auto until = Clock::now() + std::chrono::milliseconds(qint64(seconds * 1000));
    while (Clock::now() < until) {
        const auto t = Clock::now();
        QCoreApplication::processEvents();
        if (stall)
            *stall = std::max(*stall, benchMsSince(t));
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

double statTool(const QStringList& paths)
{
    const auto t0 = Clock::now();
    QProcess p;
    p.start(QStringLiteral("stat"), QStringList{QStringLiteral("--format=%s")} + paths);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return -1;
    return benchMsSince(t0);
}

// One page down (back to the top past the end), painted at once; milliseconds.
double pageStep(QAbstractScrollArea& area)
{
    QScrollBar* bar = area.verticalScrollBar();
    const auto t0 = Clock::now();
    const int next = bar->value() + bar->pageStep();
    bar->setValue(next > bar->maximum() ? 0 : next);
    area.viewport()->repaint();
    return benchMsSince(t0);
}

struct Scrolls {
    double total = 0;
    double worst = 0;
    void add(double ms)
    {
        total += ms;
        worst = std::max(worst, ms);
    }
};

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const BenchArgs args = benchArgs(argc, argv);
    const int clips = std::clamp(int(args.number(0, 1000)), 10, 20000);
    const int steps = std::clamp(int(args.number(1, 200)), 10, 100000);
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "bench_bin_page: no temporary folder\n");
        return 2;
    }
    benchPrivateFolders(dir);
    QApplication app(argc, argv);
    PLExitWork::BeforeTheApplicationGoes exitWork;   // before the application object goes
    // The library's root lists the generator source folders, as the application registers them.
    GeneratorSourceFolders::initialize();

    QStringList paths;
    for (int i = 0; i < clips; ++i) {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(i * 7 % 360, 200, 220));
        const QString path = dir.filePath(QStringLiteral("still%1.png").arg(i, 5, 10, QLatin1Char('0')));
        if (!image.save(path)) {
            std::fprintf(stderr, "bench_bin_page: cannot write %s\n", qPrintable(path));
            return 2;
        }
        paths.append(path);
    }
    const double statMs = statTool(paths);
    if (statMs < 0) {
        std::fprintf(stderr, "bench_bin_page: the stat tool failed\n");
        return 2;
    }
    std::printf("stat tool over %d files: %.1f ms\n", clips, statMs);

    // The list view and its pixmaps; with --baseline the stat tool's pixmaps are the images.
    QStandardItemModel listModel;
    const auto fillList = [&](const QList<QImage>& icons) {
        listModel.clear();
        for (int i = 0; i < icons.size(); ++i) {
            auto* item = new QStandardItem(QIcon(QPixmap::fromImage(icons[i])), QStringLiteral("still%1").arg(i));
            item->setEditable(false);
            listModel.appendRow(item);
        }
    };
    QListView list;
    list.setViewMode(QListView::IconMode);
    list.setResizeMode(QListView::Adjust);
    list.setUniformItemSizes(true);
    list.setModel(&listModel);
    list.resize(800, 600);
    const auto runList = [&](Scrolls& s, int n) {
        for (int i = 0; i < n; ++i)
            s.add(pageStep(list));
    };
    if (args.baselineOnly) {
        QList<QImage> icons;
        for (const QString& p : paths)
            icons.append(QImage(p));
        fillList(icons);
        list.show();
        waitFor([] { return false; }, 0.2);
        Scrolls s;
        runList(s, steps);
        std::printf("list view: %d page scrolls %.1f ms, longest %.2f ms\n", steps, s.total, s.worst);
        return 0;
    }

    // The page.
    const auto pageList = PLPageController::defaultController();
    const PLFilePtr page = pageList ? pageList->firstPage() : nullptr;
    if (!page) {
        std::fprintf(stderr, "bench_bin_page: no page list\n");
        return 1;
    }
    double loadStall = 0;
    const auto t0 = Clock::now();
    page->copyFilesAtPaths(paths, 0);
    if (!waitFor([&] { return page->contentsCount() == clips; }, 300, &loadStall)) {
        std::fprintf(stderr, "bench_bin_page: the page made %lld of %d clips\n", page->contentsCount(), clips);
        return 1;
    }
    const double pageMs = benchMsSince(t0);
    std::printf("page of %d clips from paths: %.1f ms (longest main-thread turn %.2f ms)\n", clips, pageMs, loadStall);

    // The grid shows the page; the icons of its clips are the list's pixmaps too.
    auto* view = new MediaBrowserTriggerView;
    std::unique_ptr<QWidget> pane(view->pane());
    view->awakeFromNib();
    view->model()->setCurrentDirectoryFile(page);
    pane->resize(800, 600);
    pane->show();
    if (!waitFor([&] { return view->currentLayout().cellCount >= clips; }, 60)) {
        std::fprintf(stderr, "bench_bin_page: the grid laid out %d cells\n", view->currentLayout().cellCount);
        return 1;
    }
    const PLFileArray shown = page->contents();
    waitFor([&] {
        return std::all_of(shown.begin(), shown.end(), [](const PLFilePtr& f) { return !f->copyLockRetainedIcon().isNull(); });
    }, 120);
    QList<QImage> icons;
    for (const PLFilePtr& f : shown)
        icons.append(f->copyLockRetainedIcon());
    fillList(icons);
    const QSizeF cell = view->currentLayout().cellWidth > 0 ? QSizeF(view->currentLayout().cellWidth, view->currentLayout().cellHeight) : QSizeF(96, 80);
    list.setIconSize(QSize(int(cell.width()) - 8, int(cell.height()) - 24));
    list.setGridSize(cell.toSize());
    list.show();
    waitFor([] { return false; }, 0.3);

    QScrollArea* area = view->scrollView();
    Scrolls grid, plain;
    const int batch = 10;
    for (int done = 0; done < steps; done += batch) {
        const int n = std::min(batch, steps - done);
        for (int i = 0; i < n; ++i)
            grid.add(pageStep(*area));
        runList(plain, n);
        QCoreApplication::processEvents();
    }
    std::printf("grid: %d page scrolls %.1f ms, longest %.2f ms\n", steps, grid.total, grid.worst);
    std::printf("list view: %d page scrolls %.1f ms, longest %.2f ms\n", steps, plain.total, plain.worst);
    const double pageRatio = pageMs / statMs;
    const double scrollRatio = plain.total > 0 ? grid.total / plain.total : 0;
    std::printf("page/stat %.2f, grid/list %.2f; stalls over 16 ms: load %s, grid %s\n", pageRatio, scrollRatio,
                loadStall > 16 ? "yes" : "no", grid.worst > 16 ? "yes" : "no");
    view->prepareToBeDeleted();
    benchPrintRatio(std::max(pageRatio, scrollRatio), "the worse of page made / stat tool and grid scroll / QListView scroll");
    return 0;
}
