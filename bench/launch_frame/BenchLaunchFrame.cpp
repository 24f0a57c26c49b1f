// bench_launch_frame: how long a performer waits from starting Mirx6 on the demo show to its first
// picture in the output window, against mpv starting on the same two movies, blended.
//
// Ours: Mirx6 exactly as scripts/run starts it (--demo-project --play H264 --play HAP, the movies
// scripts/demo-movies makes), with fresh defaults and support folders of its own each launch, so
// every launch is a first one. Baseline: mpv showing the same two movies blended by Addition,
// as the demo show blends them, in one window (GL output through EGL on X11, software decoding,
// as bench/show_cpu starts it): two decodes, a blend and a window, as ours. Each launch is timed from
// starting the process to the first poll (every few ms) that finds the show's picture on the
// X server's screen inside the process's output window: the window's rectangle read off the root
// window, as a performer sees it, with a clear share of strongly coloured pixels (the test
// patterns' bars; an empty, black or grey window has none). The process is killed once its
// picture is there. Sides alternate which goes first in each round. Printed: every round, the
// medians, ours' median against the 1 s aim, and last "ratio: X" = ours / mpv.
//
//     xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/launch_frame/bench_launch_frame
//         [--mirx PATH] [--mpv PATH] [--rounds 5] [--movies H264 HAP]
// The default Mirx6 is the one of the same build tree (../../Mirx6 from this program).
#include "bench/common/BenchArgs.h"
#include "bench/common/BenchDemoShow.h"
#include "bench/common/BenchFolders.h"
#include "bench/common/BenchTiming.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(4);
constexpr double kTimeoutMs = 60000;
// The share of sampled pixels that must be strongly coloured (largest minus smallest channel of
// at least a quarter of the range): both movies are colour bars over most of the picture.
constexpr double kColouredShare = 0.15;
constexpr int kSampledRows = 9;

struct Program {
    QString path;
    QStringList arguments;
    // The output window: the process's top-level window of this WM_CLASS class and with this
    // title (any title when empty).
    QString windowClass;
    QString title;
};

QString shellLine(const Program& p)
{
    QStringList words{p.path};
    words += p.arguments;
    for (QString& w : words)
        if (w.contains(QLatin1Char(' ')))
            w = QLatin1Char('\'') + w + QLatin1Char('\'');
    return words.join(QLatin1Char(' '));
}

// The X server as a performer sees it: its windows and the root window's pixels.
class Screen {
public:
    bool open()
    {
        int screenNumber = 0;
        connection_ = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(connection_))
            return false;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        for (int i = 0; i < screenNumber && it.rem; ++i)
            xcb_screen_next(&it);
        if (!it.rem)
            return false;
        root_ = it.data->root;
        width_ = it.data->width_in_pixels;
        height_ = it.data->height_in_pixels;
        for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(xcb_get_setup(connection_)); f.rem;
             xcb_format_next(&f))
            if (f.data->depth == it.data->root_depth)
                bitsPerPixel_ = f.data->bits_per_pixel;
        pidAtom_ = atom("_NET_WM_PID");
        netNameAtom_ = atom("_NET_WM_NAME");
        return bitsPerPixel_ == 32 && pidAtom_ && netNameAtom_;
    }

    ~Screen()
    {
        if (connection_)
            xcb_disconnect(connection_);
    }

    // The viewable top-level window of process `pid` that `p` names, in root coordinates.
    std::optional<xcb_rectangle_t> outputWindow(pid_t pid, const Program& p)
    {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr);
        if (!tree)
            return std::nullopt;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        const int n = xcb_query_tree_children_length(tree);
        struct Asked {
            xcb_window_t window;
            xcb_get_property_cookie_t pid, wmClass, netName, name;
            xcb_get_window_attributes_cookie_t attributes;
        };
        std::vector<Asked> asked;
        asked.reserve(size_t(n));
        for (int i = 0; i < n; ++i)
            asked.push_back({children[i], property(children[i], pidAtom_, XCB_ATOM_CARDINAL),
                             property(children[i], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING),
                             property(children[i], netNameAtom_, XCB_GET_PROPERTY_TYPE_ANY),
                             property(children[i], XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY),
                             xcb_get_window_attributes(connection_, children[i])});
        free(tree);
        std::optional<xcb_window_t> found;
        for (const Asked& a : asked) {
            const std::string pidBytes = takeProperty(a.pid);
            const std::string wmClass = takeProperty(a.wmClass);
            const std::string netName = takeProperty(a.netName);
            const std::string name = takeProperty(a.name);
            xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(connection_, a.attributes, nullptr);
            const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            free(attributes);
            if (found || !viewable || pidBytes.size() < 4)
                continue;
            uint32_t windowPid = 0;
            std::memcpy(&windowPid, pidBytes.data(), 4);
            // WM_CLASS is the instance and the class, each ended by a zero byte.
            const std::string className = wmClass.substr(std::min(wmClass.find('\0') + 1, wmClass.size()));
            const QString title = QString::fromUtf8(netName.empty() ? name : netName);
            if (pid_t(windowPid) == pid && QString::fromLatin1(className.c_str()) == p.windowClass
                && (p.title.isEmpty() || title == p.title))
                found = a.window;
        }
        if (!found)
            return std::nullopt;
        xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, *found), nullptr);
        xcb_translate_coordinates_reply_t* t = xcb_translate_coordinates_reply(
            connection_, xcb_translate_coordinates(connection_, *found, root_, 0, 0), nullptr);
        std::optional<xcb_rectangle_t> rect;
        if (g && t) {
            // What of it lies on the screen.
            const int x0 = std::max<int>(t->dst_x, 0), y0 = std::max<int>(t->dst_y, 0);
            const int x1 = std::min<int>(t->dst_x + g->width, width_), y1 = std::min<int>(t->dst_y + g->height, height_);
            if (x1 - x0 >= 16 && y1 - y0 >= 16)
                rect = xcb_rectangle_t{int16_t(x0), int16_t(y0), uint16_t(x1 - x0), uint16_t(y1 - y0)};
        }
        free(g);
        free(t);
        return rect;
    }

    // True when a clear share of the pixels on rows spread over `r` of the screen are strongly
    // coloured.
    bool showsPicture(const xcb_rectangle_t& r)
    {
        xcb_get_image_cookie_t rows[kSampledRows];
        for (int i = 0; i < kSampledRows; ++i)
            rows[i] = xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, r.x,
                                    int16_t(r.y + r.height * (i + 1) / (kSampledRows + 1)), r.width, 1, ~0u);
        long coloured = 0, all = 0;
        for (auto& cookie : rows) {
            xcb_get_image_reply_t* image = xcb_get_image_reply(connection_, cookie, nullptr);
            if (!image)
                continue;
            const uint8_t* px = xcb_get_image_data(image);
            const int bytes = xcb_get_image_data_length(image);
            for (int i = 0; i + 3 < bytes; i += 4, ++all) {
                const int hi = std::max({px[i], px[i + 1], px[i + 2]});
                const int lo = std::min({px[i], px[i + 1], px[i + 2]});
                coloured += hi - lo >= 64;
            }
            free(image);
        }
        return all > 0 && double(coloured) >= kColouredShare * double(all);
    }

private:
    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(r);
        return a;
    }

    xcb_get_property_cookie_t property(xcb_window_t w, xcb_atom_t name, xcb_atom_t type)
    {
        return xcb_get_property(connection_, 0, w, name, type, 0, 1024);
    }

    std::string takeProperty(xcb_get_property_cookie_t cookie)
    {
        xcb_get_property_reply_t* r = xcb_get_property_reply(connection_, cookie, nullptr);
        std::string value;
        if (r)
            value.assign(static_cast<const char*>(xcb_get_property_value(r)), size_t(xcb_get_property_value_length(r)));
        free(r);
        return value;
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    int width_ = 0, height_ = 0, bitsPerPixel_ = 0;
    xcb_atom_t pidAtom_ = XCB_ATOM_NONE, netNameAtom_ = XCB_ATOM_NONE;
};

// Milliseconds from starting `p` (with folders of its own) to its picture on the screen; negative
// when it did not come. The process is killed either way.
double timeToPicture(Screen& screen, const Program& p)
{
    QTemporaryDir folders;
    if (!folders.isValid())
        return -1;
    benchPrivateFolders(folders);
    std::vector<std::string> words{p.path.toStdString()};
    for (const QString& a : p.arguments)
        words.push_back(a.toStdString());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Its talk would mix with the figures.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    double ms = -1;
    while (benchMsSince(t0) < kTimeoutMs) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;   // it ended before its picture
            break;
        }
        if (const auto window = screen.outputWindow(pid, p); window && screen.showsPicture(*window)) {
            ms = benchMsSince(t0);
            break;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString mirx = QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/../../Mirx6")).canonicalFilePath();
    QString mpv = QStandardPaths::findExecutable(QStringLiteral("mpv"));
    QStringList movies;
    int rounds = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--mirx") == 0)
            mirx = QString::fromLocal8Bit(argv[i + 1]);
        else if (std::strcmp(argv[i], "--mpv") == 0)
            mpv = QString::fromLocal8Bit(argv[i + 1]);
        else if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::clamp(std::atoi(argv[i + 1]), 1, 50);
        else if (std::strcmp(argv[i], "--movies") == 0 && i + 2 < argc) {
            movies = {QString::fromLocal8Bit(argv[i + 1]), QString::fromLocal8Bit(argv[i + 2])};
            ++i;
        }
    }
    if (!benchDemoShowReady("bench_launch_frame", mirx, mpv, movies))
        return 2;
    Screen screen;
    if (!screen.open()) {
        std::fprintf(stderr, "bench_launch_frame: no X server with a 24-bit screen (run under xvfb-run)\n");
        return 2;
    }

    const Program ours{mirx,
                       {QStringLiteral("--demo-project"), QStringLiteral("--play"), movies[0], QStringLiteral("--play"),
                        movies[1]},
                       QStringLiteral("Mirx"),
                       QStringLiteral("Mirx")};
    const Program baseline{mpv,
                           {QStringLiteral("--no-config"), QStringLiteral("--no-terminal"), QStringLiteral("--vo=gpu"),
                            QStringLiteral("--gpu-context=x11egl"), QStringLiteral("--hwdec=no"),
                            QStringLiteral("--external-file=") + movies[1],
                            QStringLiteral("--lavfi-complex=[vid1][vid2]blend=all_mode=addition[vo]"), movies[0]},
                           QStringLiteral("mpv"),
                           QString()};
    std::printf("launch to the first picture in the output window, %d rounds, fresh folders each launch\n"
                "by hand, each alone on the same X server, timing until the picture shows:\n"
                "  baseline: %s\n  ours:     %s\n",
                rounds, qPrintable(shellLine(baseline)), qPrintable(shellLine(ours)));
    std::fflush(stdout);

    std::vector<double> oursMs, mpvMs;
    for (int round = 0; round < rounds; ++round) {
        double o = -1, m = -1;
        for (int side = 0; side < 2; ++side) {
            const bool oursNow = (side == 0) == (round % 2 == 0);
            (oursNow ? o : m) = timeToPicture(screen, oursNow ? ours : baseline);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));   // the killed one's windows go
        }
        std::printf("round %d (%s first): ours %.0f ms, mpv %.0f ms\n", round + 1, round % 2 == 0 ? "ours" : "mpv", o, m);
        std::fflush(stdout);
        if (o >= 0)
            oursMs.push_back(o);
        if (m >= 0)
            mpvMs.push_back(m);
    }
    if (oursMs.empty() || mpvMs.empty()) {
        std::fprintf(stderr, "bench_launch_frame: %s never showed its picture\n", oursMs.empty() ? "Mirx6" : "mpv");
        return 1;
    }
    const double o = benchMedian(oursMs), m = benchMedian(mpvMs);
    std::printf("median: ours %.0f ms, mpv %.0f ms\n", o, m);
    std::printf("ours: %.0f ms against the aim of 1000 ms (%s)\n", o, o < 1000 ? "met" : "not met");
    benchPrintRatio(o / m, "ratio = ours / mpv, median ms from start to the first picture in the output window");
    return 0;
}
