#include "io/video-out/VideoCapture.h"

#include "platform/foundation/PLFoundationSeams.h"
#include "platform/foundation/UserDefaults.h"
#include "plugins/core/ProjPlugins.h"
#include "ui/controls/PLButton.h"
#include "ui/items/UIItemsSetUp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

const QString kDestination = QStringLiteral("PLCaptureDefaultDestination");

class VideoCaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UIItemsSetUp::classSetUp();
        ProjPlugins::_resetForTests();
        PLFoundationSeams::alertResponder.set([this](const PLAlertRequest& r) {
            alerts.append(r.title + u'|' + r.message);
            return PLAlertAnswer{};
        });
    }
    void TearDown() override
    {
        if (recorder)
            recorder->prepareToBeDeleted();
        recorder.reset();
        PLFoundationSeams::alertResponder.reset();
        UserDefaults::standardUserDefaults().removeObjectForKey(kDestination);
    }
    PLButton* button(const char* name) const
    {
        return recorder->contentView()->findChild<PLButton*>(QLatin1String(name));
    }
    // The folder is set before the recorder is made, as a launch reads it.
    void make(const QString& folder)
    {
        UserDefaults::standardUserDefaults().setObject(folder, kDestination);
        recorder = VideoCapture::create();
    }
    // A click: the buttons fire their actions on main, from the event loop.
    void set(const char* name, bool on)
    {
        button(name)->setBoolValue(on, true);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    QStringList alerts;
    VideoCapture::Ptr recorder;
};

} // namespace

TEST_F(VideoCaptureTest, AnUnusableFolderAlertsAndLeavesRecordOff)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    make(dir.filePath(QStringLiteral("plain/sub/")));   // under a file: cannot be made
    set("vidCapToggle", true);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].startsWith(QStringLiteral("Recording could not be started|")));
    EXPECT_TRUE(alerts[0].contains(QStringLiteral("please use the Preferences")));
    EXPECT_FALSE(button("vidCapToggle")->boolValue());
    EXPECT_NE(recorder->status(), 4);
}

TEST_F(VideoCaptureTest, AMissingRecordingFolderIsMadeAndMeasured)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Videos/Recordings"));
    make(folder + u'/');
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_GT(recorder->freeSpace(), 0.0);
    set("quantToggle", true);
    set("vidCapToggle", true);
    EXPECT_TRUE(alerts.isEmpty()) << qPrintable(alerts.join(u'\n'));
}

TEST_F(VideoCaptureTest, AQuantisedStartWaitsAndRecordOffCancelsItWithoutAFile)
{
    QTemporaryDir dir;
    make(dir.path());
    set("quantToggle", true);
    EXPECT_TRUE(button("quantTrigger")->isVisibleTo(recorder->contentView()));
    set("vidCapToggle", true);
    EXPECT_EQ(recorder->status(), 3);
    EXPECT_EQ(recorder->statusString(), QStringLiteral("Quant.- Waiting to Start..."));
    set("vidCapToggle", false);
    EXPECT_EQ(recorder->status(), 2);
    EXPECT_EQ(recorder->statusString(), QStringLiteral("Ready to Record!"));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    set("quantToggle", false);
    EXPECT_FALSE(button("quantTrigger")->isVisibleTo(recorder->contentView()));
}

TEST_F(VideoCaptureTest, ACodecWithoutAnEncoderIsRefusedAtRecordWithItsReason)
{
    QTemporaryDir dir;
    make(dir.path());
    recorder->options().setVidCodecIdentifier(QString::fromLatin1(PLAVFCodec::kHapQAlpha));
    set("vidCapToggle", true);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].contains(QStringLiteral("HapQ Alpha can't be recorded"))) << qPrintable(alerts[0]);
    EXPECT_FALSE(button("vidCapToggle")->boolValue());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}
