#include "io/video-in/LiveInputsFolder.h"

#include "io/video-in/CaptureInput.h"
#include "io/video-in/ProjVideoInputs.h"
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
