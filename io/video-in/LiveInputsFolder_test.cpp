#include "io/video-in/LiveInputsFolder.h"

#include "io/video-in/CaptureInput.h"
#include "io/video-in/ProjVideoInputs.h"
#include "io/video-in/WindowInput.h"
#include "io/video-in/WindowVidInputsCtrlr.h"
#include "media/library/PLFileKinds.h"
#include "media/library/PLFileTypeIcons.h"
#include "platform/foundation/NotificationCenter.h"
#include "media/library/PLFile.h"
#include "media/library/PLFileManager.h"
#include "media/players/MediaPlayerReceiver.h"
#include "platform/capture/PLTestCaptureBackend.h"

#include <gtest/gtest.h>

TEST(LiveInputsFolder, ListsEveryCaptureInputByItsDeviceAndName)
{
    ProjVideoInputs::setUpSeams();
    PLFileManager::defaultManager();   // the library is up, as after launch's media library step
    auto backend = std::make_shared<PLTestCaptureBackend>(false);
    ProjVideoInputs inputs{backend};
    LiveInputsFolder::observeRegistry();
    backend->plug(PLTestCaptureBackend::standardDevice(QStringLiteral("cam-b"), QStringLiteral("Camera")));
    backend->plug(PLTestCaptureBackend::standardDevice(QStringLiteral("cam-a"), QStringLiteral("Camera")));
    inputs.reloadCaptureDevices();
    const auto folder = PLFileManager::defaultManager()->fileAtPath(QStringLiteral("vide"), PLFile::typeLiveInputManager);
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->fileName(), QStringLiteral("Live Inputs"));
    auto listed = [&] {
        QStringList out;
        for (const auto& f : folder->contents())
            out << f->filePath() + QLatin1Char('=') + f->fileName() + QLatin1Char('/') + QString::number(f->type());
        return out;
    };
    EXPECT_EQ(listed(), (QStringList{QStringLiteral("cam-b=Camera/5"), QStringLiteral("cam-a=Camera 2/5")}));
    ProjVideoInputs::captureInputWithUniqueID(QStringLiteral("cam-a"))->setMirxName(QStringLiteral("Booth"));
    inputs.reloadCaptureDevices();   // sorted by name again
    EXPECT_EQ(listed(), (QStringList{QStringLiteral("cam-a=Booth/5"), QStringLiteral("cam-b=Camera/5")}));
    // A layer playing the item reads the tap of the input's name.
    EXPECT_EQ(MediaPlayerReceiver::receiverNameForFile(folder->contents().value(0).get()), QStringLiteral("Booth"));
    EXPECT_EQ(folder->emptyDirectoryString(), QStringLiteral("No Video Digitizers Found"));
    // Caching an item (a layer loading it) runs its camera.
    auto booth = ProjVideoInputs::captureInputWithUniqueID(QStringLiteral("cam-a"));
    EXPECT_EQ(booth->status(), CaptureInput::Ready);
    EXPECT_TRUE(folder->contents().value(0)->threadedCacheMethod());
    EXPECT_EQ(booth->status(), CaptureInput::Running);
    EXPECT_EQ(folder->contents().value(0)->status(), PLFile::statusCached);
    const auto camB = folder->contents().value(1);
    EXPECT_EQ(camB->extendedFileDescription(), QStringLiteral("Format: Video Capture Device"));
    EXPECT_NE(camB->status(), PLFile::statusMissing);
    EXPECT_EQ(folder->extendedFileDescription(), QStringLiteral("Format: Live Input Manager\nDescription: Shows detected web "
                                                               "cameras and video capture inputs\nContents: 2 live inputs\n"));
    auto layer = std::make_shared<PLFileDelegateProtocol>();
    camB->addDelegate(layer, false);
    backend->unplug(QStringLiteral("cam-b"));
    inputs.reloadCaptureDevices();
    EXPECT_EQ(listed(), (QStringList{QStringLiteral("cam-a=Booth/5")}));
    // Held by a layer, the unplugged camera's item stays, missing, until it is plugged back.
    EXPECT_EQ(camB->status(), PLFile::statusMissing);
    EXPECT_FALSE(camB->deleted());
    backend->plug(PLTestCaptureBackend::standardDevice(QStringLiteral("cam-b"), QStringLiteral("Camera")));
    inputs.reloadCaptureDevices();
    EXPECT_EQ(PLFileManager::defaultManager()->fileAtPath(QStringLiteral("cam-b"), PLFile::typeLiveInput), camB);
    EXPECT_TRUE(folder->contents().contains(camB));
    EXPECT_NE(camB->status(), PLFile::statusMissing);
    camB->removeDelegate(layer.get(), false);
    backend->unplug(QStringLiteral("cam-b"));
    inputs.reloadCaptureDevices();
    EXPECT_TRUE(camB->deleted()) << "held by nobody: purged";
    inputs.shutDown();
}

// Application and window names are outside text: each stays one folder and one item of its own.
namespace {

// Window capture on, with no window server to list: the cases place their windows themselves.
struct WindowCaptureOn {
    std::shared_ptr<WindowVidInputsCtrlr> ctrl;
    WindowCaptureOn()
    {
        // Before the controller, which connects to the display named then: the run's X server may
        // hold other programs' windows.
        qputenv("DISPLAY", ":0.none");
        ctrl = std::make_shared<WindowVidInputsCtrlr>();
        WindowVidInputsCtrlr::setMainInstance(ctrl);
        ctrl->start();
        LiveInputsFolder::observeRegistry();
    }
    ~WindowCaptureOn() { ctrl->stop(); }
};

std::shared_ptr<WindowInput> placeWindow(const QString& app, const QString& title, int winNum)
{
    auto in = WindowInput::create();
    in->setAppName(app);
    in->setWinName(title);
    in->setWinNum(winNum);
    in->loadController();   // names it
    ProjVideoInputs::setWindowInput(app, in->dictKey(), in);
    return in;
}

// A layer playing an item: holds it, wants nothing loaded.
struct Holder : PLFileDelegateProtocol {
    QList<qint64> changes;
    PLFile* file = nullptr;
    void fileDidChange(PLFile* f) override { changes << f->status(); }
};

PLFilePtr child(const PLFilePtr& folder, const QString& name)
{
    for (const auto& f : folder ? folder->contents() : PLFileArray())
        if (f->fileName() == name)
            return f;
    return nullptr;
}

} // namespace

TEST(LiveInputsFolder, OutsideWindowNamesStayOneItemUnderTheWindowFolder)
{
    ProjVideoInputs::setUpSeams();
    auto manager = PLFileManager::defaultManager();
    WindowCaptureOn on;
    struct Case {
        const char *app, *window, *folder, *item;
    } const cases[] = {
        {"A/B", "w", "/kWindowsInputs/A-B", "/kWindowsInputs/A-B/A-B-w"},
        {"..", "w", "/kWindowsInputs/---", "/kWindowsInputs/---/..-w"},
        {".", "x/y", "/kWindowsInputs/--", "/kWindowsInputs/--/.-x-y"},
    };
    for (const auto& c : cases) {
        auto in = WindowInput::create();
        in->setAppName(QString::fromUtf8(c.app));
        in->setWinName(QString::fromUtf8(c.window));
        in->loadController();   // names it
        ProjVideoInputs::setWindowInput(in->appName(), QStringLiteral("1"), in);
        LiveInputsFolder::refresh();
        const auto top = manager->fileAtPath(QStringLiteral("/kWindowsInputs"), PLFile::typeWindowInputManager);
        ASSERT_TRUE(top);
        ASSERT_EQ(top->contents().size(), 1) << c.app;
        const auto folder = top->contents().value(0);
        EXPECT_EQ(folder->filePath(), QString::fromUtf8(c.folder));
        EXPECT_EQ(folder->fileName(), QString::fromUtf8(c.app));
        ASSERT_EQ(folder->contents().size(), 1) << c.app;
        EXPECT_EQ(folder->contents().value(0)->filePath(), QString::fromUtf8(c.item));
        EXPECT_EQ(folder->contents().value(0)->fileName(), in->MirxName());
        // Made again from its stored path (a project's clip), the item finds its window.
        PLWindowInputFile restored;
        ASSERT_TRUE(restored.initWithPath(QString::fromUtf8(c.item)));
        EXPECT_EQ(restored.fileName(), in->MirxName()) << c.item;
        EXPECT_NE(restored.status(), PLFile::statusMissing);
        restored.refresh();
        EXPECT_NE(restored.status(), PLFile::statusMissing) << c.item;
        restored.prepareToBeDeleted();
        ProjVideoInputs::removeWindowInput(in->appName(), QStringLiteral("1"));
        in->prepareToBeDeleted();
    }
}

// A window that goes leaves its folder: purged when nothing holds its item, missing on a layer
// that does; a retitled one makes a new item, and a held item of the old title follows it.
TEST(LiveInputsFolder, GoneAndRetitledWindowsLeaveTheirFolderOrShowMissing)
{
    ProjVideoInputs::setUpSeams();
    auto manager = PLFileManager::defaultManager();
    WindowCaptureOn on;
    const QString top = QStringLiteral("/kWindowsInputs");
    auto held = placeWindow(QStringLiteral("Vj"), QStringLiteral("Held"), 71);
    auto loose = placeWindow(QStringLiteral("Vj"), QStringLiteral("Loose"), 72);
    auto other = placeWindow(QStringLiteral("Cam"), QStringLiteral("Feed"), 73);
    LiveInputsFolder::refresh();
    const auto folder = manager->fileAtPath(top, PLFile::typeWindowInputManager);
    const auto vj = child(folder, QStringLiteral("Vj"));
    ASSERT_TRUE(vj);
    EXPECT_EQ(vj->extendedFileDescription(),
              QStringLiteral("Format: Window Inputs\nDescription: Shows active Window Inputs\nContents: 2 Window Inputs\n"));
    EXPECT_EQ(folder->extendedFileDescription(),
              QStringLiteral("Format: Window Inputs\nDescription: Shows active Window Inputs\nContents: 2 Window Inputs\n"));
    const auto heldItem = std::dynamic_pointer_cast<PLWindowInputFile>(child(vj, QStringLiteral("Vj-Held")));
    const auto looseItem = child(vj, QStringLiteral("Vj-Loose"));
    ASSERT_TRUE(heldItem);
    ASSERT_TRUE(looseItem);
    EXPECT_EQ(heldItem->winNum(), 71);
    EXPECT_EQ(heldItem->extendedFileDescription(), QStringLiteral("Format: Window Input"));
    EXPECT_NE(heldItem->status(), PLFile::statusMissing);
    auto layer = std::make_shared<Holder>();
    heldItem->addDelegate(layer, false);
    // The layer sound of each window is told once, then only when it changes.
    QList<const void*> told;
    auto& nc = NotificationCenter::defaultCenter();
    auto token = nc.addObserver(QStringLiteral("PLFileAssociatedAudioChangedNotification"), nullptr,
                                [&](const PLNotification& n) { told << n.object; });
    nc.post(WinVidInputListChangedNotification);
    EXPECT_EQ(told.count(heldItem.get()), 1);
    nc.post(WinVidInputListChangedNotification);
    EXPECT_EQ(told.count(heldItem.get()), 1);
    nc.removeObserver(token);

    // Retitled: a new item; the held one is found by its window number and takes the new name.
    ProjVideoInputs::removeWindowInput(QStringLiteral("Vj"), QStringLiteral("71"));
    auto retitled = WindowInput::create();
    retitled->setAppName(QStringLiteral("Vj"));
    retitled->setWinName(QStringLiteral("Held 2"));
    retitled->setWinNum(71);
    held->copySystemPropertiesFrom(*retitled);
    ProjVideoInputs::setWindowInput(QStringLiteral("Vj"), held->dictKey(), held);
    LiveInputsFolder::refresh();
    EXPECT_TRUE(child(vj, QStringLiteral("Vj-Held 2")));
    EXPECT_NE(child(vj, QStringLiteral("Vj-Held 2")), heldItem);
    EXPECT_EQ(heldItem->fileName(), QStringLiteral("Vj-Held 2"));
    EXPECT_NE(heldItem->status(), PLFile::statusMissing);
    EXPECT_EQ(manager->fileAtPath(QStringLiteral("/kWindowsInputs/Vj/Vj-Held"), PLFile::typeWindowInput), heldItem)
        << "a held item is not purged";

    // Closed: both Vj windows go, and with them the application's folder.
    for (const auto& [key, in] : {std::pair{QStringLiteral("71"), held}, std::pair{QStringLiteral("72"), loose}}) {
        ProjVideoInputs::removeWindowInput(QStringLiteral("Vj"), key);
        in->prepareToBeDeleted();
    }
    layer->changes.clear();
    LiveInputsFolder::refresh();
    EXPECT_FALSE(child(folder, QStringLiteral("Vj")));
    EXPECT_TRUE(vj->contents().isEmpty());
    EXPECT_TRUE(child(folder, QStringLiteral("Cam")));
    EXPECT_EQ(heldItem->status(), PLFile::statusMissing);
    EXPECT_EQ(layer->changes, QList<qint64>{PLFile::statusMissing}) << "told once";
    EXPECT_EQ(heldItem->copyLockRetainedIcon(), PLFileTypeIcons::missingFile());
    EXPECT_TRUE(looseItem->deleted()) << "nothing held it: purged";
    EXPECT_NE(manager->fileAtPath(QStringLiteral("/kWindowsInputs/Vj/Vj-Loose"), PLFile::typeWindowInput), looseItem);
    EXPECT_EQ(manager->fileAtPath(QStringLiteral("/kWindowsInputs/Vj/Vj-Held"), PLFile::typeWindowInput), heldItem);
    EXPECT_EQ(folder->extendedFileDescription(),
              QStringLiteral("Format: Window Inputs\nDescription: Shows active Window Inputs\nContents: 1 Window Inputs\n"));
    EXPECT_EQ(folder->emptyDirectoryString(), QStringLiteral("No Open Windows Available"));

    // The window is back under its old title and number: the held item is usable again.
    auto back = placeWindow(QStringLiteral("Vj"), QStringLiteral("Held"), 71);
    LiveInputsFolder::refresh();
    EXPECT_EQ(child(child(folder, QStringLiteral("Vj")), QStringLiteral("Vj-Held")), heldItem);
    EXPECT_NE(heldItem->status(), PLFile::statusMissing);

    // Capture off: no window is found and the folders empty.
    on.ctrl->stop();
    LiveInputsFolder::refresh();
    EXPECT_TRUE(folder->contents().isEmpty());
    EXPECT_EQ(heldItem->status(), PLFile::statusMissing);
    EXPECT_EQ(folder->emptyDirectoryString(), QStringLiteral("Window Inputs Disabled - See VidIn Section of Workspace Inspector"));
    EXPECT_EQ(folder->extendedFileDescription(), QStringLiteral("Format: Window Inputs\nDescription: Shows active Window Inputs\n"
                                                               "Contents: No Window Inputs detected. Enable in Workspace Inspector / VidIn.\n"));
    heldItem->removeDelegate(layer.get(), false);
    for (const auto& gone : ProjVideoInputs::takeWindowInputs())
        for (const auto& in : gone)
            in->prepareToBeDeleted();
    (void)other;
}
