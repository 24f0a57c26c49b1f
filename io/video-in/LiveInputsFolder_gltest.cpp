#include "io/video-in/LiveInputsFolder.h"

#include "io/video-in/DisplayInput.h"
#include "io/video-in/ProjVideoInputs.h"
#include "io/video-in/SyphonController.h"
#include "io/video-in/WindowInput.h"
#include "io/video-in/WindowVidInputsCtrlr.h"
#include "control/routing/PLTapSend.h"
#include "media/library/PLFile.h"
#include "media/library/PLFileKinds.h"
#include "media/library/PLFileTypeIcons.h"
#include "platform/foundation/NotificationCenter.h"
#include "media/library/PLFileManager.h"
#include "media/players/MediaPlayerReceiver.h"
#include "platform/gpu/tests/GpuTestSupport.h"
#include "platform/testing/PLWaitFor.h"
#include "platform/x11capture/PLX11TestWindow.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Flattens a folder into "path=name/type" strings in folder order, so one comparison covers order,
// path, name and type. A display item with path "Display 0", name "Screen 0" and type 40 reads
// "Display 0=Screen 0/40".
QStringList listed(const PLFilePtr& folder)
{
    QStringList out;
    // The conditional yields a temporary array that lives as long as the loop, so a null folder
    // simply gives an empty list.
    for (const auto& f : folder ? folder->contents() : PLFileArray())
        out << f->filePath() + QLatin1Char('=') + f->fileName() + QLatin1Char('/') + QString::number(f->type());
    return out;
}

} // namespace

// Follows one screen and one window from being listed, through caching, to release. Listing an
// item or reading its receiver name must leave the input off; caching is what turns it on.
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
    // value(0) gives an empty string when nothing is listed, so an empty folder fails the
    // comparison instead of reading out of range.
    ASSERT_EQ(listed(screens).value(0), QStringLiteral("Display 0=Screen 0/40"));
    const auto screen = screens->contents().value(0);
    EXPECT_EQ(MediaPlayerReceiver::receiverNameForFile(screen.get()), QStringLiteral("Screen 0"));
    const auto d = ProjVideoInputs::displayInputWithUniqueID(QStringLiteral("Display 0"));
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->isRunning());
    EXPECT_TRUE(screen->threadedCacheMethod());
    EXPECT_TRUE(d->isRunning());
    // Stopped through the input itself, because unloading turns off windows, not screens.
    d->stop();

    // A window title with "/" stays one item under its application's folder.
    PLX11TestWindow window(QStringLiteral("MirxLive"), QStringLiteral("A/B"), 0x20c040, 10, 10, 60, 40);
    ASSERT_TRUE(window.ok());
    auto ctrl = std::make_shared<WindowVidInputsCtrlr>(capture);
    WindowVidInputsCtrlr::setMainInstance(ctrl);
    ctrl->start();
    const auto windows = manager->fileAtPath(QStringLiteral("/kWindowsInputs"), PLFile::typeWindowInputManager);
    ASSERT_TRUE(windows);
    // The window list arrives some time after start(), hence the polling. It looks for one entry
    // rather than the exact list, since other programs on the same X server may have windows there
    // too.
    ASSERT_TRUE(PLWaitFor([&] { return listed(windows).contains(QStringLiteral("/kWindowsInputs/MirxLive=MirxLive/31")); }, 10s))
        << listed(windows).join(QLatin1Char(' ')).toStdString();
    PLFilePtr app;
    for (const auto& f : windows->contents())
        if (f->fileName() == QStringLiteral("MirxLive"))
            app = f;
    ASSERT_TRUE(app);
    // The slash survives in the name but becomes "-" in the path: title "A/B" gives the name
    // "MirxLive-A/B" and the last path part "MirxLive-A-B", so the path gains no extra level.
    EXPECT_EQ(listed(app), QStringList{QStringLiteral("/kWindowsInputs/MirxLive/MirxLive-A-B=MirxLive-A/B/30")});
    const auto item = app->contents().value(0);
    EXPECT_EQ(MediaPlayerReceiver::receiverNameForFile(item.get()), QStringLiteral("MirxLive-A/B"));
    // The registry is asked by the name with its slash, not by the altered path.
    const auto in = ProjVideoInputs::windowInputWithMirxName(QStringLiteral("MirxLive-A/B"));
    ASSERT_TRUE(in);
    EXPECT_FALSE(in->enabled());
    item->threadedLoadMethod();   // a browser listing it
    EXPECT_FALSE(in->enabled());
    EXPECT_TRUE(item->threadedCacheMethod());
    EXPECT_TRUE(in->enabled());
    // Both unload() and clearCache() have to disable the window. The item is cached again in
    // between, otherwise the second check would pass on a window that was already off.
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

// A screen's item follows its screen: cached while captured, missing once it is gone (purged
// unless a layer holds it, and listed again when it returns); its presence is announced on change.
TEST(LiveInputsFolder, ScreenItemsFollowTheirScreen)
{
    REQUIRE_GPU();
    QString why;
    auto capture = PLX11Capture::open({}, &why);
    ASSERT_TRUE(capture) << why.toStdString();
    ProjVideoInputs::setUpSeams();
    auto manager = PLFileManager::defaultManager();
    LiveInputsFolder::observeRegistry();
    QList<const void*> announced;
    auto& nc = NotificationCenter::defaultCenter();
    // The lambda writes to a local list, so the observer has to be removed before the test
    // returns. Other items may announce themselves too, which is why the checks count this item's
    // pointer.
    auto token = nc.addObserver(QStringLiteral("PLFileAssociatedAudioChangedNotification"), nullptr,
                                [&](const PLNotification& n) { announced << n.object; });
    // No screen listed yet: earlier screen items, held by nobody, are purged.
    for (const auto& gone : ProjVideoInputs::removeDisplayInputsIf([](const auto&) { return true; }))
        gone->prepareToBeDeleted();
    // Posted by hand because no controller has reloaded yet: the folder drops its old items now,
    // and the item fetched below starts with no announcement counted.
    nc.post(DisplayInputDevicesReloaded);
    DisplayVidInputsCtrlr displays(capture);
    displays.reloadDisplayDevices();
    const auto folder = manager->fileAtPath(QStringLiteral("/DisplayInputs"), PLFile::typeDisplayInputManager);
    // The cast gives null for an empty folder as well as for an item of another kind, so the next
    // check catches both.
    const auto item = std::dynamic_pointer_cast<PLDisplayInputFile>(folder->contents().value(0));
    ASSERT_TRUE(item);
    const int screens = int(folder->contents().size());
    EXPECT_EQ(folder->extendedFileDescription(),
              QStringLiteral("Format: Display Capture\nDescription: Shows displays available for screen capture\n"
                             "Contents: %1 Screens\n").arg(screens));
    EXPECT_EQ(item->extendedFileDescription(), QStringLiteral("Format: Screen Capture"));
    EXPECT_EQ(item->sizingMode(), -1);
    EXPECT_EQ(item->displayPresence(), 1);
    // The count moves with presence: 1 after the first check, still 1 after an unchanged reload, 2
    // once the screen is gone, 3 when it is back.
    EXPECT_EQ(announced.count(item.get()), 1) << "the first check always tells";
    displays.reloadDisplayDevices();
    EXPECT_EQ(announced.count(item.get()), 1) << "unchanged: not told again";

    const auto d = ProjVideoInputs::displayInputWithUniqueID(item->filePath());
    ASSERT_TRUE(d);
    struct Case {
        const char* what;
        std::function<void()> step;
        qint64 status;
    } const cases[] = {
        {"idle screen", [] {}, PLFile::statusNew},
        {"captured", [&] { ASSERT_TRUE(item->threadedCacheMethod()); }, PLFile::statusCached},
        {"stopped", [&] { d->stop(); }, PLFile::statusNew},
        {"unloaded", [&] { item->unload(); }, PLFile::statusIdle},
    };
    // The cases depend on their order, each starting from the state the previous one left.
    // statusNew in the table means only "neither cached nor missing"; the other values are
    // compared exactly.
    for (const auto& c : cases) {
        c.step();
        if (c.status == PLFile::statusNew) {
            EXPECT_NE(item->status(), PLFile::statusCached) << c.what;
            EXPECT_NE(item->status(), PLFile::statusMissing) << c.what;
        } else {
            EXPECT_EQ(item->status(), c.status) << c.what;
        }
    }

    // Held by a layer, the screen gone: out of the folder, missing, announced, not purged.
    auto layer = std::make_shared<PLFileDelegateProtocol>();
    // The delegate must be in place before the screen goes, or the item would be purged as it
    // leaves the folder.
    item->addDelegate(layer, false);
    for (const auto& gone : ProjVideoInputs::removeDisplayInputsIf([](const auto&) { return true; }))
        gone->prepareToBeDeleted();
    nc.post(DisplayInputDevicesReloaded);
    EXPECT_TRUE(folder->contents().isEmpty());
    EXPECT_EQ(folder->emptyDirectoryString(), QStringLiteral("No Display Inputs Available"));
    EXPECT_TRUE(folder->extendedFileDescription().endsWith(QStringLiteral("Contents: No Screens detected\n")));
    EXPECT_EQ(item->status(), PLFile::statusMissing);
    EXPECT_EQ(item->copyLockRetainedIcon(), PLFileTypeIcons::missingFile());
    EXPECT_EQ(item->displayPresence(), 0);
    EXPECT_EQ(announced.count(item.get()), 2);
    EXPECT_FALSE(item->deleted());
    // The manager still finds the held item by its path, and the reload below puts this same
    // object back in the folder.
    EXPECT_EQ(manager->fileAtPath(item->filePath(), PLFile::typeDisplayInput), item);

    // Back: the same item is listed again and usable.
    displays.reloadDisplayDevices();
    EXPECT_EQ(folder->contents().value(0), item);
    EXPECT_NE(item->status(), PLFile::statusMissing);
    EXPECT_EQ(item->displayPresence(), 1);
    EXPECT_EQ(announced.count(item.get()), 3);
    item->removeDelegate(layer.get(), false);
    nc.removeObserver(token);
    for (const auto& gone : ProjVideoInputs::removeDisplayInputsIf([](const auto&) { return true; }))
        gone->prepareToBeDeleted();
}

// Hands the controller complete server lists: a repeated identifier with a new title is a rename,
// and an empty list means every server has gone.
TEST(LiveInputsFolder, TheSyphonFolderListsTheTapsOfReceivedVideoAndTheirItemsGoMissingWithThem)
{
    REQUIRE_GPU();
    auto manager = PLFileManager::defaultManager();
    LiveInputsFolder::observeRegistry();
    const auto folder = manager->fileAtPath(QStringLiteral("/Syphon"), PLFile::typeSyphonManager);
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->emptyDirectoryString(), QStringLiteral("No Syphon Servers Discovered"));
    // Only taps of received video: a layer's or a window's tap of a similar name is not one.
    const auto other = PLTapSend::create(QStringLiteral("Other-Layer"), PLTapType::Layer);

    SyphonController c(nullptr);
    c.serversChanged({{QStringLiteral("7"), QStringLiteral("App"), QStringLiteral("Out"), 0}});
    // Application "App" and server "Out" make "App-Out", used as both path and name. Comparing the
    // whole list also shows that the layer's tap was left out.
    ASSERT_EQ(listed(folder), QStringList{QStringLiteral("App-Out=App-Out/23")});
    EXPECT_TRUE(folder->extendedFileDescription().contains(QStringLiteral("Contents: 1 Syphon Servers")));
    const auto item = folder->contents().value(0);
    EXPECT_EQ(MediaPlayerReceiver::receiverNameForFile(item.get()), QStringLiteral("App-Out"));
    EXPECT_NE(item->status(), PLFile::statusMissing);

    // Identifier "7" stays while the title changes. Since the path is made from the title, the
    // folder gets a new item and the old one drops out.
    c.serversChanged({{QStringLiteral("7"), QStringLiteral("App"), QStringLiteral("Renamed"), 0}});
    EXPECT_EQ(listed(folder), QStringList{QStringLiteral("App-Renamed=App-Renamed/23")}) << "a rename lists again";
    const auto renamed = folder->contents().value(0);
    ASSERT_TRUE(renamed);
    auto layer = std::make_shared<PLFileDelegateProtocol>();
    renamed->addDelegate(layer, false);

    c.serversChanged({});
    EXPECT_TRUE(listed(folder).isEmpty());
    EXPECT_TRUE(folder->extendedFileDescription().contains(QStringLiteral("No analyzed Syphon Servers detected")));
    EXPECT_FALSE(renamed->deleted()) << "held by a layer: not purged";
    EXPECT_EQ(renamed->status(), PLFile::statusMissing) << "a layer still holding the item shows it missing";
    // The test's own shared pointer does not count as holding: an item without a delegate is
    // purged even while the pointer keeps the object readable.
    EXPECT_TRUE(item->deleted()) << "held by no one: purged once it left the folder";
    other->prepareToBeDeleted();
}
