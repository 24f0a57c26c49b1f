// main() for the test programs. Each run gets its own config, support and cache folders so that
// no test reads a developer's settings or another test's leftovers.
#include <QTemporaryDir>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

#ifdef MIRX_TEST_GUI
#include <chrono>
#include <thread>
#include <xcb/xcb.h>
#include <QApplication>
using TestApp = QApplication;   // widgets too: dialogs and sheets are tested here
#else
#include <QCoreApplication>
using TestApp = QCoreApplication;
#endif

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    qputenv("MIRX_NETWORK", qgetenv("MIRX_NETWORK").isEmpty() ? QByteArray("loopback") : qgetenv("MIRX_NETWORK"));

    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        std::fprintf(stderr, "test main: cannot make a temporary folder\n");
        return 2;
    }
    const QByteArray root = scratch.path().toLocal8Bit();
    for (const char* name : {"MIRX_CONFIG_DIR", "MIRX_SUPPORT_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                             "XDG_CACHE_HOME"}) {
        if (qgetenv(name).isEmpty())
            qputenv(name, root + "/" + name);
    }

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
#endif
    TestApp app(argc, argv);
    return RUN_ALL_TESTS();
}
