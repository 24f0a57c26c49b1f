#include "io/video-in/LiveInputsFolder.h"

#include "io/video-in/DisplayInput.h"
#include "io/video-in/ProjVideoInputs.h"
#include "io/video-in/WindowInput.h"
#include "io/video-in/WindowVidInputsCtrlr.h"
#include "media/library/PLFile.h"
#include "media/library/PLFileManager.h"
#include "media/players/MediaPlayerReceiver.h"
#include "platform/gpu/tests/GpuTestSupport.h"
#include "platform/testing/PLWaitFor.h"
#include "platform/x11capture/PLX11TestWindow.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

QStringList listed(const PLFilePtr& folder)
{
    QStringList out;
    for (const auto& f : folder ? folder->contents() : PLFileArray())
        out << f->filePath() + QLatin1Char('=') + f->fileName() + QLatin1Char('/') + QString::number(f->type());
    return out;
}

} // namespace

TEST(LiveInputsFolder, ScreensAndWindowsHaveItemsThatRunTheirInput)
{
    REQUIRE_GPU();
    QString why;
    auto capture = PLX11Capture::open({}, &why);
    ASSERT_TRUE(capture) << why.toStdString();
    ProjVideoInputs::setUpSeams();
    auto manager = PLFileManager::defaultManager();
    LiveInputsFolder::observeRegistry();

    DisplayVidInputsCtrlr displays(capture);
    displays.reloadDisplayDevices();
    const auto screens = manager->fileAtPath(QStringLiteral("/DisplayInputs"), PLFile::typeDisplayInputManager);
    ASSERT_TRUE(screens);
    ASSERT_EQ(listed(screens).value(0), QStringLiteral("Display 0=Screen 0/40"));
    const auto screen = screens->contents().value(0);
    EXPECT_EQ(MediaPlayerReceiver::receiverNameForFile(screen.get()), QStringLiteral("Screen 0"));
    const auto d = ProjVideoInputs::displayInputWithUniqueID(QStringLiteral("Display 0"));
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->isRunning());
    EXPECT_TRUE(screen->threadedCacheMethod());
    EXPECT_TRUE(d->isRunning());
    d->stop();

    // A window title with "/" stays one item under its application's folder.
    PLX11TestWindow window(QStringLiteral("MirxLive"), QStringLiteral("A/B"), 0x20c040, 10, 10, 60, 40);
    ASSERT_TRUE(window.ok());
    auto ctrl = std::make_shared<WindowVidInputsCtrlr>(capture);
    WindowVidInputsCtrlr::setMainInstance(ctrl);
    ctrl->start();
    const auto windows = manager->fileAtPath(QStringLiteral("/kWindowsInputs"), PLFile::typeWindowInputManager);
    ASSERT_TRUE(windows);
    ASSERT_TRUE(PLWaitFor([&] { return listed(windows).contains(QStringLiteral("/kWindowsInputs/MirxLive=MirxLive/31")); }, 10s))
        << listed(windows).join(QLatin1Char(' ')).toStdString();
    PLFilePtr app;
    for (const auto& f : windows->contents())
        if (f->fileName() == QStringLiteral("MirxLive"))
            app = f;
    ASSERT_TRUE(app);
    EXPECT_EQ(listed(app), QStringList{QStringLiteral("/kWindowsInputs/MirxLive/MirxLive-A-B=MirxLive-A/B/30")});
    const auto item = app->contents().value(0);
    EXPECT_EQ(MediaPlayerReceiver::receiverNameForFile(item.get()), QStringLiteral("MirxLive-A/B"));
    const auto in = ProjVideoInputs::windowInputWithMirxName(QStringLiteral("MirxLive-A/B"));
    ASSERT_TRUE(in);
    EXPECT_FALSE(in->enabled());
    item->threadedLoadMethod();   // a browser listing it
    EXPECT_FALSE(in->enabled());
    EXPECT_TRUE(item->threadedCacheMethod());
    EXPECT_TRUE(in->enabled());
    item->unload();
    EXPECT_FALSE(in->enabled());
    EXPECT_TRUE(item->threadedCacheMethod());
    item->clearCache();
    EXPECT_FALSE(in->enabled());
    // Enabled by hand, unloading leaves it on.
    in->setForceEnabled(true);
    EXPECT_TRUE(item->threadedCacheMethod());
    item->unload();
    EXPECT_TRUE(in->enabled());

    // Capture stopped: the folder empties.
    ctrl->stop();
    EXPECT_TRUE(PLWaitFor([&] { return windows->contents().isEmpty(); }, 10s));
    for (const auto& gone : ProjVideoInputs::removeDisplayInputsIf([](const auto&) { return true; }))
        gone->prepareToBeDeleted();
}
