// main() for the test programs. Each run gets its own home, config, support and cache folders so
// that no test reads a developer's settings or another test's leftovers, and nothing a test
// writes there (a trash, a cache) lands in the real home or the folder the program runs from.
#include "platform/foundation/PLExitWork.h"
#include "platform/foundation/PLFoundationSeams.h"

#include <QDir>
#include <QFile>
#include <QMetaMethod>
#include <QTemporaryDir>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <gtest/gtest.h>

#ifdef MIRX_TEST_GUI
#include <chrono>
#include <thread>
#include <xcb/xcb.h>
#include <unistd.h>
#include <vector>
#ifdef MIRX_TEST_WIDGETS
#include "platform/foundation/PLAlertBox.h"

#include <QApplication>
using TestApp = QApplication;   // widgets too: dialogs and sheets are tested here

namespace {
// Alerts show their box, as in the program, at the start of every test (tests set their own
// answers, and some clear every seam as they end).
class AlertBoxForEveryTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { PLFoundationSeams::alertResponder.set(&PLShowAlert); }
};
} // namespace
#else
#include <QGuiApplication>
using TestApp = QGuiApplication;   // the models' tests, built without Qt Widgets
#endif

namespace {
std::vector<char*> originalArgv;   // as the program was started, for a fresh start

// When many test programs start at once, a busy X server can refuse one of them; Qt then gives up
// for good. Start the program again a few times before calling it a failure.
void startAgainWhenTheDisplayRefused(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    std::fprintf(stderr, "%s\n", qPrintable(message));
    if (type != QtFatalMsg || !message.contains(QLatin1String("no Qt platform plugin could be initialized")))
        return;
    const int tries = qEnvironmentVariableIntValue("MIRX_TEST_DISPLAY_RETRIES");
    if (tries >= 5)
        return;
    qputenv("MIRX_TEST_DISPLAY_RETRIES", QByteArray::number(tries + 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(300 * (tries + 1)));
    std::fprintf(stderr, "test main: the X server refused the connection; starting again\n");
    ::execv("/proc/self/exe", originalArgv.data());
}
} // namespace
#else
#include <QCoreApplication>
using TestApp = QCoreApplication;
#endif

int main(int argc, char** argv)
{
#ifdef MIRX_TEST_GUI
    originalArgv.assign(argv, argv + argc);
    originalArgv.push_back(nullptr);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    qputenv("MIRX_NETWORK", qgetenv("MIRX_NETWORK").isEmpty() ? QByteArray("loopback") : qgetenv("MIRX_NETWORK"));

    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        std::fprintf(stderr, "test main: cannot make a temporary folder\n");
        return 2;
    }
    const QByteArray root = scratch.path().toLocal8Bit();
    // The X server's key is found through the home; it stays the one of the real home.
    if (qgetenv("XAUTHORITY").isEmpty() && !qgetenv("HOME").isEmpty())
        qputenv("XAUTHORITY", qgetenv("HOME") + "/.Xauthority");
    // The home too: Qt puts a trash beside a file that is not on the home's volume, and none at
    // all (but in the working folder) when the data folder is missing.
    for (const char* name : {"HOME", "MIRX_CONFIG_DIR", "MIRX_SUPPORT_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                             "XDG_CACHE_HOME"}) {
        if (qgetenv(name).isEmpty() || std::string_view(name) == "HOME")
            qputenv(name, root + "/" + name);
        // Made now: Qt's trash and cache are made only inside folders that exist.
        if (!QDir().mkpath(QString::fromLocal8Bit(qgetenv(name)))) {
            std::fprintf(stderr, "test main: cannot make the folder %s names\n", name);
            return 2;
        }
    }

    // PipeWire's socket folder, private to the run: a test's own daemon (PLPipeWireDaemon) listens
    // there and no test reaches the session's. Set here, before any thread starts: PipeWire's
    // and Mesa's threads read the environment, and a change under them can crash them.
    const QByteArray pipewire = root + "/pipewire";
    if (!QDir().mkpath(QString::fromLocal8Bit(pipewire))
        || !QFile::setPermissions(QString::fromLocal8Bit(pipewire), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        std::fprintf(stderr, "test main: cannot make the PipeWire folder\n");
        return 2;
    }
    qputenv("PIPEWIRE_RUNTIME_DIR", pipewire);
    qunsetenv("PIPEWIRE_REMOTE");

#ifdef MIRX_TEST_GUI
    // Listing tests needs no display; running them does, and says so plainly.
    const bool listing = GTEST_FLAG_GET(list_tests);
    if (!listing && qgetenv("DISPLAY").isEmpty() && qgetenv("QT_QPA_PLATFORM") != "offscreen") {
        std::fprintf(stderr, "this test needs an X server: set DISPLAY (scripts/test starts Xvfb)\n");
        return 2;
    }
    if (listing)
        return RUN_ALL_TESTS();
    // A busy X server can refuse a connection for a moment when many tests start at once; Qt
    // would abort on the first refusal, so wait until the server takes one.
    if (qgetenv("QT_QPA_PLATFORM") != "offscreen") {
        bool reached = false;
        for (int attempt = 0; attempt < 100 && !reached; ++attempt) {
            xcb_connection_t* c = xcb_connect(nullptr, nullptr);
            reached = c && xcb_connection_has_error(c) == 0;
            if (c)
                xcb_disconnect(c);
            if (!reached)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (!reached) {
            std::fprintf(stderr, "this test needs an X server: cannot connect to DISPLAY=%s\n",
                         qgetenv("DISPLAY").constData());
            return 2;
        }
    }
    qInstallMessageHandler(startAgainWhenTheDisplayRefused);
    TestApp app(argc, argv);
    qInstallMessageHandler(nullptr);
#ifdef MIRX_TEST_WIDGETS
    ::testing::UnitTest::GetInstance()->listeners().Append(new AlertBoxForEveryTest);
#endif
#else
    TestApp app(argc, argv);
#endif
    const int result = RUN_ALL_TESTS();
    // As the application quits: what a test hooks on aboutToQuit runs here too, before the
    // application object's teardown closes the display under a thread that still draws.
    QMetaMethod::fromSignal(&QCoreApplication::aboutToQuit).invoke(&app, Qt::DirectConnection);
    // Then what the program's quit does in its stops: the library's loads, the passes no
    // window's stop covers (links a swap left stopping in the background, a canvas render
    // thread), and the GPU device before the display closes.
    PLExitWork::runBeforeTheApplicationGoes();
    return result;
}
