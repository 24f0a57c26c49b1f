#include "io/video-in/LiveInputsFolder.h"

#include "io/video-in/CaptureInput.h"
#include "io/video-in/ProjVideoInputs.h"
#include "io/video-in/WindowInput.h"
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
    backend->unplug(QStringLiteral("cam-b"));
    inputs.reloadCaptureDevices();
    EXPECT_EQ(listed(), (QStringList{QStringLiteral("cam-a=Booth/5")}));
    inputs.shutDown();
}

// Application and window names are outside text: each stays one folder and one item of its own.
TEST(LiveInputsFolder, OutsideWindowNamesStayOneItemUnderTheWindowFolder)
{
    ProjVideoInputs::setUpSeams();
    auto manager = PLFileManager::defaultManager();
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
        ProjVideoInputs::removeWindowInput(in->appName(), QStringLiteral("1"));
        in->prepareToBeDeleted();
    }
}
