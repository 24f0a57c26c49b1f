// bench_workspace_launch: how long the workspace adds to a launch, and how a tab drag holds up.
//
// Launch: each launch is a whole Mirx6 process run with --quit-after 0, timed here from starting
// the process to its exit. Its quit is the first timer after the one that finishes launching, so
// the process ends with the first event processed after the workspace windows are shown; the
// figure holds loading, Qt and GL start-up and the normal termination too, so it is an upper
// bound of the launch itself. Each run pairs a launch with the default layout and one in
// installation mode (the workspace windows stay hidden), alternating which goes first; every
// launch has fresh defaults and support folders of its own. Printed: medians of both and their
// difference, and last "ratio: X" = with over without.
//
// Drag: two tab windows side by side; a tab of the first is pressed and pulled past the drag
// distance, and the drag (run through the drag runner instead of the window system) moves the
// payload across the first strip and into the second: each move is a drag-move event followed by
// the posted work and repaints it causes, timed together. Printed: median and max ms per move.
//
//     xvfb-run -a build/bench/workspace_launch/bench_workspace_launch [--mirx PATH] [--runs 9]
//                                                                   [--moves 60]
// The default Mirx6 is the one of the same build tree (../../Mirx6 from this program).
#include "bench/common/BenchArgs.h"
#include "platform/foundation/PLExitWork.h"
#include "platform/foundation/UserDefaults.h"
#include "ui/workspace/DragTabDestView.h"
#include "ui/workspace/DragTabViewController.h"
#include "ui/workspace/DragTabWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// Runs tab drags with the function given, in place of the window system's drag.
struct FunctionDrags : DragTabDestView::DragRunner {
    std::function<Qt::DropAction(DragTabDestView*, DragTabMimeData*, QPoint*)> run;
    Qt::DropAction runDrag(DragTabDestView* source, DragTabMimeData* data, QPoint* end) override { return run(source, data, end); }
};

double median(std::vector<double> v)
{
    if (v.empty())
        return -1.0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// ---------------------------------------------------------------- the launch

// Milliseconds from starting Mirx6 to its exit; negative on failure.
double timeLaunch(const QString& mirx, bool installation)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return -1.0;
    const QString config = dir.filePath(QStringLiteral("config"));
    if (installation) {
        QDir().mkpath(config + QStringLiteral("/Mirx"));
        UserDefaults defaults(config + QStringLiteral("/Mirx/Defaults.plist"));
        defaults.setBool(true, QStringLiteral("installationMode"));
        if (!defaults.synchronize())
            return -1.0;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MIRX_SUPPORT_DIR"), dir.filePath(QStringLiteral("support")));
    env.insert(QStringLiteral("MIRX_CONFIG_DIR"), config);
    env.insert(QStringLiteral("MIRX_NETWORK"), QStringLiteral("loopback"));
    QProcess p;
    p.setProcessEnvironment(env);
    // Its log stays out of the figures unless the launch fails.
    const QString log = dir.filePath(QStringLiteral("stderr.log"));
    p.setStandardErrorFile(log);
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(mirx, {QStringLiteral("--quit-after"), QStringLiteral("0")});
    const bool finished = p.waitForStarted(10000) && p.waitForFinished(30000);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    if (!finished || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(5000);
        }
        QFile f(log);
        if (f.open(QIODevice::ReadOnly))
            std::fprintf(stderr, "%s", f.readAll().constData());
        std::fprintf(stderr, "bench_workspace_launch: a launch failed (exit %d)\n", p.exitCode());
        return -1.0;
    }
    return ms;
}

// ---------------------------------------------------------------- the tab drag

class BenchTab : public DragTabViewController {
public:
    explicit BenchTab(const QString& title)
    {
        auto* v = new QLabel(title);
        v->resize(300, 200);
        setContentView(v);
        setControllerTabTitle(title);
    }
};

void sendMouse(QWidget* w, QEvent::Type type, const QPoint& at, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Per-move handling times in ms; empty when the drag did not run.
std::vector<double> timeDrag(int moves)
{
    std::vector<std::shared_ptr<BenchTab>> tabs;
    for (int i = 0; i < 6; ++i)
        tabs.push_back(std::make_shared<BenchTab>(QStringLiteral("Tab %1").arg(i)));
    QPointer<DragTabWindow> wa = DragTabWindow::createWithFrame(QRect(100, 100, 600, 400));
    QPointer<DragTabWindow> wb = DragTabWindow::createWithFrame(QRect(800, 100, 600, 400));
    for (int i = 0; i < 4; ++i)
        wa->addController(tabs[size_t(i)]);
    for (int i = 4; i < 6; ++i)
        wb->addController(tabs[size_t(i)]);
    wa->show();
    wb->show();
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 5000 && !(wa->windowHandle()->isExposed() && wb->windowHandle()->isExposed()))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();

    std::vector<double> times;
    FunctionDrags runner;
    runner.run = [&](DragTabDestView*, DragTabMimeData* data, QPoint* end) {
        DragTabDestView* from = wa->tabView();
        DragTabDestView* to = wb->tabView();
        const int y = from->height() / 2;
        const QPoint a0 = from->mapToGlobal(QPoint(4, y)), a1 = from->mapToGlobal(QPoint(from->width() - 4, y));
        const QPoint b0 = to->mapToGlobal(QPoint(4, y)), b1 = to->mapToGlobal(QPoint(to->width() - 4, y));
        DragTabDestView* over = nullptr;
        Qt::DropAction action = Qt::IgnoreAction;
        for (int i = 0; i < moves; ++i) {
            // First half across the source strip, second half across the other window's strip.
            const bool second = i >= moves / 2;
            const int half = second ? moves - moves / 2 : moves / 2;
            const double f = half > 1 ? double(second ? i - moves / 2 : i) / (half - 1) : 0.0;
            const QPoint g0 = second ? b0 : a0, g1 = second ? b1 : a1;
            const QPoint g = g0 + (g1 - g0) * f;
            DragTabDestView* target = second ? to : from;
            const QPoint local = target->mapFromGlobal(g);
            QElapsedTimer t;
            t.start();
            if (over != target) {
                if (over) {
                    QDragLeaveEvent leave;
                    QApplication::sendEvent(over, &leave);
                }
                QDragEnterEvent enter(local, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(target, &enter);
                over = target;
            }
            QDragMoveEvent move(local, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &move);
            action = move.isAccepted() ? Qt::MoveAction : Qt::IgnoreAction;
            QCoreApplication::processEvents();   // the repaints the move asked for
            times.push_back(double(t.nsecsElapsed()) / 1e6);
            *end = g;
        }
        if (over && action == Qt::MoveAction) {
            QDropEvent drop(QPointF(over->mapFromGlobal(*end)), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(over, &drop);
            return drop.isAccepted() ? Qt::MoveAction : Qt::IgnoreAction;
        }
        return Qt::IgnoreAction;
    };
    DragTabDestView::setDragRunner(&runner);
    DragTabDestView* strip = wa->tabView();
    const QRectF r = strip->placeholders().at(1).visibleRect;
    const QPoint start(int(r.center().x()), int(r.center().y()));
    sendMouse(strip, QEvent::MouseButtonPress, start, Qt::LeftButton);
    sendMouse(strip, QEvent::MouseMove, start + QPoint(DragTabDestView::kDragDistance + 10, 0), Qt::LeftButton);
    if (QPointer<DragTabDestView> s = strip)
        sendMouse(s, QEvent::MouseButtonRelease, start, Qt::NoButton);
    DragTabDestView::setDragRunner(nullptr);
    if (wb && wb->controllers().size() != 3)
        std::fprintf(stderr, "bench_workspace_launch: the dragged tab did not land in the second window\n");
    delete wa;
    delete wb;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return times;
}

} // namespace

int main(int argc, char** argv)
{
    // Our own windows must not touch the user's defaults either.
    QTemporaryDir own;
    qputenv("MIRX_CONFIG_DIR", own.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("MIRX_SUPPORT_DIR", own.filePath(QStringLiteral("support")).toLocal8Bit());
    qputenv("MIRX_NETWORK", "loopback");
    QApplication app(argc, argv);
    PLExitWork::BeforeTheApplicationGoes exitWork;   // before the application object goes
    QString mirx = QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/../../Mirx6")).canonicalFilePath();
    int runs = 9, moves = 60;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--mirx") == 0 && i + 1 < argc)
            mirx = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--moves") == 0 && i + 1 < argc)
            moves = std::max(2, std::atoi(argv[++i]));
    }
    if (mirx.isEmpty() || !QFileInfo(mirx).isExecutable()) {
        std::fprintf(stderr, "bench_workspace_launch: no Mirx6 (give --mirx PATH)\n");
        return 1;
    }

    std::printf("baseline by hand (a launch in installation mode, from fresh folders; ours is the same without the "
                "defaults file):\n"
                "  d=$(mktemp -d); mkdir -p \"$d/config/Mirx\"; printf '<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                "<plist version=\"1.0\"><dict><key>installationMode</key><true/></dict></plist>' "
                "> \"$d/config/Mirx/Defaults.plist\"\n"
                "  time env MIRX_SUPPORT_DIR=\"$d/support\" MIRX_CONFIG_DIR=\"$d/config\" MIRX_NETWORK=loopback %s "
                "--quit-after 0\n",
                qPrintable(mirx));
    std::fflush(stdout);
    if (timeLaunch(mirx, false) < 0)   // warms the file cache; not counted
        return 1;
    std::vector<double> withWs, without;
    for (int i = 0; i < runs; ++i) {
        const bool wsFirst = i % 2 == 0;
        const double a = timeLaunch(mirx, !wsFirst);
        const double b = timeLaunch(mirx, wsFirst);
        const double ws = wsFirst ? a : b, bare = wsFirst ? b : a;
        if (ws < 0 || bare < 0)
            return 1;
        withWs.push_back(ws);
        without.push_back(bare);
    }
    const double mWs = median(withWs), mBare = median(without);
    std::printf("launch with workspace windows:    %8.1f ms (median of %d, start to exit)\n", mWs, runs);
    std::printf("launch without workspace windows: %8.1f ms (median of %d, start to exit)\n", mBare, runs);
    std::printf("difference:                       %8.1f ms\n", mWs - mBare);

    const std::vector<double> t = timeDrag(moves);
    if (t.empty()) {
        std::fprintf(stderr, "bench_workspace_launch: the tab drag did not start\n");
        return 1;
    }
    std::printf("tab drag, %zu moves: median %.3f ms, max %.3f ms per move\n", t.size(), median(t),
                *std::max_element(t.begin(), t.end()));
    benchPrintRatio(mBare > 0 ? mWs / mBare : 0.0, "launch with / without the workspace windows, medians");
    return 0;
}
