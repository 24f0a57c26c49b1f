/*
 * Drives the video recorder through its buttons, pop-ups and options, and checks its status, its
 * alerts, the files it leaves in a temporary folder and the library pages that receive its stills.
 * The base fixture sets the destination folder before it creates the recorder; a tap of the same
 * name as the recorder's receiver then brings pictures, and made-up input devices bring sound.
 * Finished movies are read back with ffmpeg and ffprobe once the status has gone from 4,
 * recording, to 2, ready. Much of the recorder's work is queued on the main thread, so the event
 * loop has to run between an action and its check.
 */
#include "io/video-out/VideoCapture.h"

#include "audio/PLAudioDevice.h"
#include "audio/PLAudioDeviceMenus.h"
#include "audio/PLAudioInputRecents.h"
#include "audio/PLAudioManager.h"
#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/audio/PLAudioTime.h"
#include "platform/export/PLAVFExporter.h"
#include "ui/workspace/models/PLMenuItemRep.h"
#include "ui/workspace/models/PLMenuRep.h"

#include "control/routing/PLTapReceive.h"
#include "control/routing/PLTapSend.h"
#include "media/library/PLMediaPage.h"
#include "media/library/PLPageController.h"
#include "media/library/tests/PLPageTestSupport.h"
#include "platform/foundation/PLFoundationSeams.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTexture.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/tests/GpuTestSupport.h"
#include "platform/testing/PLWaitFor.h"
#include "platform/foundation/UserDefaults.h"
#include "plugins/core/ProjPlugins.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/items/UIItemsSetUp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <set>
#include <thread>

namespace {

// The user default that names the recording folder. It is shared by the whole process, so TearDown
// removes it again.
const QString kDestination = QStringLiteral("PLCaptureDefaultDestination");

// The base of the fixtures here: it owns one recorder and gathers the alerts raised. SetUp makes
// no recorder; a test calls make first, and button and set need that to have happened.
class VideoCaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UIItemsSetUp::classSetUp();
        ProjPlugins::_resetForTests();
        // Alerts are kept as "title|message", so a test can match the title by its start and the
        // reason by its content. The lambda holds the fixture's address, so the responder must be
        // reset before the fixture goes.
        PLFoundationSeams::alertResponder.set([this](const PLAlertRequest& r) {
            alerts.append(r.title + u'|' + r.message);
            return PLAlertAnswer{};
        });
    }
    void TearDown() override
    {
        // There is no recorder when a test ends before make, for example where no GPU is found.
        // The responder is still in place here, so an alert raised during the shutdown is caught
        // too.
        if (recorder)
            recorder->prepareToBeDeleted();
        recorder.reset();
        PLFoundationSeams::alertResponder.reset();
        UserDefaults::standardUserDefaults().removeObjectForKey(kDestination);
    }
    PLButton* button(const char* name) const
    {
        // Null for a name that no button has. The callers use the result unchecked, so a renamed
        // button crashes the test instead of failing it softly.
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
        // The second argument makes the button fire its action as well as change its state.
        button(name)->setBoolValue(on, true);
        QCoreApplication::processEvents();
        // A second round gives work queued by the action itself a chance to run.
        QCoreApplication::processEvents();
    }

    QStringList alerts;
    VideoCapture::Ptr recorder;
};

} // namespace

// The path leads through a plain file, so no folder can be made there. Pressing record must raise
// exactly one alert, and the button must fall back to off by itself.
TEST_F(VideoCaptureTest, AnUnusableFolderAlertsAndLeavesRecordOff)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    make(dir.filePath(QStringLiteral("plain/sub/")));   // under a file: cannot be made
    set("vidCapToggle", true);
    // Fatal, because the lines below read the first alert.
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].startsWith(QStringLiteral("Recording could not be started|")));
    EXPECT_TRUE(alerts[0].contains(QStringLiteral("please use the Preferences")));
    EXPECT_FALSE(button("vidCapToggle")->boolValue());
    EXPECT_NE(recorder->status(), 4);
}

// Neither level of the path exists beforehand, and creating the recorder is enough to make both.
// With quantising on, pressing record only arms the start, so the folder check is exercised
// without a picture or a GPU.
TEST_F(VideoCaptureTest, AMissingRecordingFolderIsMadeAndMeasured)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Videos/Recordings"));
    // The setting ends in a slash while the check uses the path without one; both must mean the
    // same folder.
    make(folder + u'/');
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_GT(recorder->freeSpace(), 0.0);
    set("quantToggle", true);
    set("vidCapToggle", true);
    EXPECT_TRUE(alerts.isEmpty()) << qPrintable(alerts.join(u'\n'));
}

// Nothing fires the trigger here, so the recorder stays in status 3, waiting. Switching record off
// must bring it back to 2 without having opened a file.
TEST_F(VideoCaptureTest, AQuantisedStartWaitsAndRecordOffCancelsItWithoutAFile)
{
    QTemporaryDir dir;
    make(dir.path());
    set("quantToggle", true);
    // The test does not show the view on a screen, where isVisible would be false throughout.
    // isVisibleTo asks whether the button would show if its parent did.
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

// The options accept the codec, and the refusal comes only when record is pressed. The folder is
// usable, so the single alert must come from the codec, and no empty movie may be left behind.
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

namespace {

// Every frame of a movie, as the middle pixel of its decoded picture.
std::vector<QColor> movieMiddles(const QString& file, int w, int h)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), file,
                                       QStringLiteral("-vsync"), QStringLiteral("passthrough"),   // each frame once
                                       QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"),
                                       QStringLiteral("rgb24"), QStringLiteral("-")});
    // If ffmpeg is missing or fails, there is no output or too little of it. The result is then
    // short or empty, and the caller's check on the number of frames reports it.
    p.waitForFinished(60000);
    const QByteArray raw = p.readAllStandardOutput();
    std::vector<QColor> out;
    // Frames follow each other without padding, three bytes a pixel. For 64 x 48 a frame is 9216
    // bytes and the middle pixel, row 24 and column 32, starts at (24 * 64 + 32) * 3 = 4704.
    const qsizetype frame = qsizetype(w) * h * 3, mid = (qsizetype(h / 2) * w + w / 2) * 3;
    // An incomplete frame at the end is left out. The casts matter where char is signed: a full
    // channel would otherwise arrive as -1 and make the colour invalid.
    for (qsizetype at = 0; at + frame <= raw.size(); at += frame)
        out.emplace_back(uchar(raw[at + mid]), uchar(raw[at + mid + 1]), uchar(raw[at + mid + 2]));
    return out;
}

} // namespace

TEST_F(VideoCaptureTest, TheMovieHoldsTheFramesTheTapShowedWhileThePoolHandsTexturesOut)
{
    // The tap's frames are pool textures that go back to the pool as soon as the tap moves on; the
    // pool hands them out again for the next frames. Were the recorder to keep only a look at a
    // texture, later pictures would overwrite frames still waiting for their read-back.
    REQUIRE_GPU();
    QTemporaryDir dir;
    make(dir.path());
    recorder->options().setThrottleFPS(false);   // every frame is kept
    const auto tap = PLTapSend::create(QStringLiteral("Recorder Road"), 1);
    ASSERT_TRUE(tap);
    constexpr int w = 64, h = 48;
    // Neighbouring frames differ by a full 255 in at least one channel, so a picture overwritten
    // by the next one cannot pass for the right one.
    const QColor colors[] = {Qt::red, Qt::green, Qt::blue, Qt::white, Qt::black, Qt::yellow, Qt::cyan, Qt::magenta};
    // Gray is not among the eight colours, so the picture already on the tap would be noticed if
    // it got into the movie.
    tap->setBuffer(gputest::pool()->createFromNSBitmapImageRep(gputest::solid(w, h, Qt::gray)));
    recorder->tap()->setName(QStringLiteral("Recorder Road"));
    set("vidCapToggle", true);
    // A start without quantising takes effect within the event rounds of the click, so the status
    // is checked with no wait.
    ASSERT_EQ(recorder->status(), 4) << qPrintable(recorder->statusString());

    constexpr int frames = 24;
    // Filled by the render thread and read by main only after the join. Addresses are enough:
    // fewer different ones than frames means that textures were used again.
    std::set<const void*> textures;
    // Lets main wait with its event loop running; a plain join would stop the loop that the
    // recorder's threads rely on.
    std::atomic<bool> rendered{false};
    std::thread render([&] {
        for (int i = 0; i < frames; ++i) {
            auto frame = gputest::pool()->createFromNSBitmapImageRep(gputest::solid(w, h, colors[i % 8]));
            textures.insert(frame->texture().get());
            gputest::pool()->timestampThis(frame);
            tap->setBuffer(frame);
            // Watches the frame without holding it. It expires only when the tap, the recorder and
            // the release worker have let go, which is the sign to go on to the next frame.
            const std::weak_ptr<PLMTLTextureImage> shown = frame;
            frame.reset();
            tap->setBuffer(nullptr);   // the tap lets go too: the texture is the pool's once the recorder is done
            // A frame's interval, so that each has a time of its own in the movie.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // Every hold (the recorder's queue, the taps' release worker) let go: the texture is back
            // in the pool for the next frame.
            PLWaitFor([&] { return recorder->framesWaiting() == 0 && shown.expired(); }, std::chrono::seconds(5));
        }
        // Set after the last frame's wait, so main normally sees it when the recorder's queue is
        // already empty.
        rendered = true;
    });
    // Main keeps running meanwhile, as in the program: the recorder's threads get their GL
    // surfaces from it.
    EXPECT_TRUE(PLWaitFor([&] { return rendered.load(); }, std::chrono::seconds(120)));
    render.join();
    EXPECT_LT(textures.size(), size_t(frames)) << "the pool handed no texture out twice: nothing was tested";
    EXPECT_EQ(recorder->droppedFrames(), 0);
    set("vidCapToggle", false);
    // Switching record off only begins the end of the file; status 2 tells that it has been
    // finished and can be read.
    ASSERT_TRUE(PLWaitFor([&] { return recorder->status() == 2; }, std::chrono::seconds(60))) << recorder->status();
    const QStringList movies = QDir(dir.path()).entryList({QStringLiteral("*.mov")}, QDir::Files);
    ASSERT_EQ(movies.size(), 1) << qPrintable(QDir(dir.path()).entryList().join(u' '));
    const auto got = movieMiddles(dir.filePath(movies[0]), w, h);
    QStringList names;
    for (const QColor& c : got)
        names << c.name();
    // Fatal, because the loop below indexes the pictures by frame number. The message lists the
    // colours found, which shows what was lost or doubled.
    ASSERT_EQ(got.size(), size_t(frames)) << qPrintable(names.join(u' '));
    for (int i = 0; i < frames; ++i) {
        // Frame 9 wants colours[1], green (0, 255, 0). A decoded (20, 240, 10) passes, being off
        // by 20, 15 and 10; the limit of 40 leaves room for encoding and colour conversion.
        const QColor want = colors[i % 8];
        EXPECT_TRUE(std::abs(got[i].red() - want.red()) < 40 && std::abs(got[i].green() - want.green()) < 40 &&
                    std::abs(got[i].blue() - want.blue()) < 40)
            << "frame " << i << ": " << qPrintable(got[i].name()) << ", wanted " << qPrintable(want.name());
    }
}

namespace {

// One way of choosing a page and what becomes of it. The steps run in the order pick, old
// snapshot, rename, delete, and the last two need a pick of 0 or more, since they act on the
// picked page. The wanted index is looked up after a deletion.
struct PageCase {
    const char* name;
    int pick;          // index in the page pop-up; -1 leaves the default
    bool rename;       // the picked page is renamed afterwards
    bool remove;       // the picked page is deleted afterwards
    bool oldSnapshot;  // a snapshot made before the pop-up existed is loaded
    int want;          // page index that receives the still; -1 the page picked, renamed
};

// Adds three empty pages to the recorder's fixture, so that a still arriving anywhere shows up as
// a count of 1.
class VideoCapturePages : public VideoCaptureTest, public ::testing::WithParamInterface<PageCase> {
protected:
    void SetUp() override
    {
        VideoCaptureTest::SetUp();
        pages = threeEmptyPages();
        // A fatal failure in SetUp keeps the test body from running without pages.
        ASSERT_TRUE(pages);
    }
    static void settle()
    {
        // Several rounds, because one queued update may queue another, such as a page's change
        // followed by the pop-up's.
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }
    std::shared_ptr<PLPageController> pages;
};

} // namespace

// The page is first checked as the recorder's stated destination and then by a real still, which
// must reach that page, no other page, and the folder once.
TEST_P(VideoCapturePages, StillsGoToTheChosenPageElseTheFirst)
{
    REQUIRE_GPU();
    const PageCase& c = GetParam();
    QTemporaryDir dir;
    make(dir.path());
    // The type whose files end in .png, which the search for stills at the end relies on.
    recorder->options().setImgCapFileType(2);
    PLPopUpButton* pop = recorder->pagePopUp();
    ASSERT_TRUE(pop);
    ASSERT_EQ(pop->numberOfItems(), 3);
    EXPECT_EQ(pop->indexOfSelectedItem(), 0) << "the first page is chosen at creation";
    std::shared_ptr<PLMediaPage> picked;
    if (c.pick >= 0) {
        pop->selectItemAtIndex(c.pick, true);   // as a click does: with output
        settle();
        // Stays null when the default is left alone, which is why no case without a pick renames
        // or deletes.
        picked = std::dynamic_pointer_cast<PLMediaPage>(pages->fileAtIndex(c.pick));
    }
    if (c.oldSnapshot) {
        QVariantMap snap = recorder->createSnapshot();
        // Without this entry the snapshot says nothing about the page. Page 2 was picked before it
        // was made, yet the new recorder must stay on page 0.
        snap.remove(QStringLiteral("pagePUB"));
        recorder->prepareToBeDeleted();
        recorder.reset();
        recorder = VideoCapture::create();
        recorder->loadSnapshot(snap);
        settle();
        // The former pop-up belonged to the recorder just released, so the pointer has to be
        // fetched anew.
        pop = recorder->pagePopUp();
    }
    if (c.rename) {
        // The choice belongs to the page and not to its title, so the pop-up must show the new
        // name with the same page still selected.
        picked->setFileName(QStringLiteral("Renamed"));
        settle();
        EXPECT_EQ(pop->titleOfSelectedItem(), QStringLiteral("Renamed"));
    }
    if (c.remove) {
        // Deleting the chosen page leaves two, and the choice must fall back to the first.
        pages->deleteFilesFromArray({picked}, false);
        settle();
        EXPECT_EQ(pop->numberOfItems(), 2);
    }
    const auto want = c.want < 0 ? picked : std::dynamic_pointer_cast<PLMediaPage>(pages->fileAtIndex(c.want));
    ASSERT_TRUE(want);
    EXPECT_EQ(recorder->destinationPage(), want);

    const auto tap = PLTapSend::create(QStringLiteral("Page Road"), 1);
    ASSERT_TRUE(tap);
    tap->setBuffer(gputest::pool()->createFromNSBitmapImageRep(gputest::solid(32, 24, Qt::red)));
    recorder->tap()->setName(QStringLiteral("Page Road"));
    settle();
    // Taken before the capture, as the measure for the pages that must not receive anything.
    QList<qint64> before;
    for (const auto& page : pages->contents())
        before << page->contentsCount();
    set("imgCapButton", true);
    // The still reaches the page through work on main, so the event loop is run within the
    // condition itself.
    ASSERT_TRUE(PLWaitFor([&] { settle(); return want->contentsCount() == 1; }, std::chrono::seconds(10)))
        << "the page holds " << want->contentsCount();
    const auto all = pages->contents();
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (all[i] != want) {
            EXPECT_EQ(all[i]->contentsCount(), before.value(i)) << "page " << i << " got a clip too";
        }
    }
    const QStringList stills = QDir(dir.path()).entryList({QStringLiteral("*.png")}, QDir::Files);
    ASSERT_EQ(stills.size(), 1);
    // The clip in the library must refer to the file just written, not merely add to the count.
    EXPECT_EQ(want->fileAtIndex(0)->fileName(), stills[0]) << qPrintable(want->fileAtIndex(0)->filePath());
}

// The case names become part of the test names, so they must be unique and hold no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Choices, VideoCapturePages,
                         ::testing::Values(PageCase{"Default", -1, false, false, false, 0},
                                           PageCase{"Second", 1, false, false, false, 1},
                                           PageCase{"Third", 2, false, false, false, 2},
                                           PageCase{"SecondRenamed", 1, true, false, false, -1},
                                           PageCase{"SecondDeleted", 1, false, true, false, 0},
                                           PageCase{"OldSnapshotKeepsTheFirst", 2, false, false, true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A new recorder is checked on the first page before the snapshot is loaded, so the later move to
// the second page can only come from the snapshot. The pop-up must also follow the option that
// adds stills to a page.
TEST_F(VideoCaptureTest, ThePageChoiceIsKeptInTheSnapshotAndFollowsAddToPage)
{
    PLFile::initialize();
    const auto pages = PLPageController::defaultController();
    ASSERT_TRUE(pages);
    pages->removeAllPages();
    // Counts up to two instead of adding two, so a page that removeAllPages might leave does not
    // shift the indexes.
    while (pages->contentsCount() < 2)
        pages->addNewEmptyPage();
    QTemporaryDir dir;
    make(dir.path());
    recorder->pagePopUp()->selectItemAtIndex(1, true);
    QCoreApplication::processEvents();
    const QVariantMap snap = recorder->createSnapshot();
    ASSERT_TRUE(snap.contains(QStringLiteral("pagePUB")));
    recorder->prepareToBeDeleted();
    recorder = VideoCapture::create();
    EXPECT_EQ(recorder->destinationPage(), pages->fileAtIndex(0));
    recorder->loadSnapshot(snap);
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder->destinationPage(), pages->fileAtIndex(1));
    recorder->options().setAddToPage(false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(recorder->pagePopUp()->isEnabled());
    recorder->options().setAddToPage(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(recorder->pagePopUp()->isEnabled());
}

// ---------------------------------------------------------------- the audio source

namespace {

// An input that gives what the test feeds it, as a sound card's callback would.
class FedInput : public PLAudioDevice {
public:
    // The buffer holds 512 frames, which is the most that one call of feed may ask for.
    FedInput(const QString& name, const QString& uid, uint32_t channels = 2, double rate = 48000) : PLAudioDevice(name, uid)
    {
        setInputFormat(PLAudioPCMBuffer::standardFormat(rate, channels));
        setMirxName(name);
        buffer_ = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(rate, channels), 512);
    }
    // Starting and stopping only change the flag. No thread delivers sound, and feed pushes even
    // when the input is stopped, so a test decides alone when sound arrives.
    void startInput() override { setInputRunning(true); }
    void stopInput() override { setInputRunning(false); }
    // `frames` frames of a 1 kHz sine from frame `at`, timed now.
    void feed(int64_t at, uint32_t frames)
    {
        const double rate = buffer_->format().streamDescription.sampleRate;
        // The phase comes from the absolute frame number, so consecutive blocks join without a
        // jump. At 48000 a period is 48 frames and a block of 512 ends inside one; starting again
        // from zero would click.
        for (uint32_t c = 0; c < buffer_->channelCount(); ++c)
            for (uint32_t i = 0; i < frames; ++i)
                buffer_->floatChannelData()[c][i] = float(0.5 * std::sin(2 * M_PI * 1000 * double(at + i) / rate));
        buffer_->setFrameLength(frames);
        const double now = PLAudioTime::hostTimeNow();
        // The time of the block's first frame, as if its last one had just been captured: 512
        // frames at 48000 are stamped about 10.7 ms back. The min keeps the time from going below
        // zero.
        const PLAudioTime time = PLAudioTime::timeWithHostTime(now - std::min(frames / rate, now));
        // The next feed overwrites the buffer and the time is a local, so a receiver that wants
        // the sound later has to copy it during the call.
        pushAudioBufferToInputDelegates(buffer_.get(), &time);
    }

private:
    std::shared_ptr<PLAudioPCMBuffer> buffer_;
};

// Adds two made-up inputs and a tap that has neither picture nor sound. The recorder is still made
// by the test, through makeRecorder, so that the devices exist before its menu is filled.
class VideoCaptureAudio : public VideoCaptureTest {
protected:
    void SetUp() override
    {
        VideoCaptureTest::SetUp();
        // Recent inputs are shared between tests and belong to the menu, so they are cleared both
        // before and after.
        PLAudioInputRecents::clearRecentInputs();
        for (const char* n : {"Desk Mic", "Line In"}) {
            auto d = std::make_shared<FedInput>(QLatin1String(n), QStringLiteral("test:%1").arg(QLatin1String(n)));
            PLAudioManager::defaultManager().addDevice(d);
            devices.push_back(d);
        }
        tap = PLTapSend::create(QStringLiteral("Sound Road"), 1);
    }
    // A recorder of the test's tap, which a file can be named after.
    void makeRecorder(const QString& folder)
    {
        make(folder);
        // The equal name joins the recorder to the tap; the settling lets the menus and the
        // attached device catch up.
        recorder->tap()->setName(QStringLiteral("Sound Road"));
        settle();
    }
    void TearDown() override
    {
        // The recorder goes first, because it may still be attached to one of the devices removed
        // below.
        VideoCaptureTest::TearDown();
        for (const auto& d : devices) {
            PLAudioManager::defaultManager().removeDevice(d);
            d->prepareToBeDeleted();
        }
        PLAudioInputRecents::clearRecentInputs();
        tap.reset();
    }
    PLPopUpButton* popUp() const { return recorder->audioSourcePopUp(); }
    std::shared_ptr<PLMenuItemRep> itemWithUID(const QString& uid) const
    {
        // Null when the menu has no such device; pick turns that into a failure.
        return popUp()->buttonMenuRep()->hierItemWithRepresentedObject(uid);
    }
    // A pick in the open menu: the pop-up's action runs, then what it queued on main.
    void pick(const std::shared_ptr<PLMenuItemRep>& item)
    {
        // A fatal check in a helper ends only the helper, so the test goes on after a failed pick
        // and its own checks may fail as well.
        ASSERT_TRUE(item);
        popUp()->selectItem(item, true);
        settle();
        // Something must be selected after a pick, even one that chooses nothing, since the former
        // choice is then put back.
        ASSERT_TRUE(popUp()->selectedItem());
    }
    static void settle()
    {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }
    bool recording() const { return recorder->status() == 4; }
    void startRecording()
    {
        set("vidCapToggle", true);
        ASSERT_TRUE(recording()) << recorder->status() << " " << qPrintable(recorder->statusString()) << qPrintable(alerts.join(u' '));
    }
    void stopRecording()
    {
        set("vidCapToggle", false);
        // Finishing the file takes time and reports back through main, hence the event loop within
        // the wait. The settling afterwards lets a change of device that was held back take place.
        ASSERT_TRUE(PLWaitFor([&] { QCoreApplication::processEvents(); return recorder->status() == 2; }, std::chrono::seconds(30)));
        settle();
    }
    // Index 0 is the Desk Mic and 1 the Line In. A test that adds a device puts it here too, so
    // that TearDown removes it.
    std::vector<std::shared_ptr<FedInput>> devices;
    std::shared_ptr<PLTapSend> tap;
};

} // namespace

// The order of the head is fixed: the search item, its separator, then "Source Audio", with the
// devices somewhere after. An empty chosen UID stands for "Source Audio".
TEST_F(VideoCaptureAudio, TheMenuOffersSourceAudioAndTheInputsButNoNoAudio)
{
    QTemporaryDir dir;
    makeRecorder(dir.path());
    const auto menu = popUp()->buttonMenuRep();
    ASSERT_TRUE(menu);
    ASSERT_GE(menu->numberOfItems(), 4);
    EXPECT_EQ(menu->itemAtIndex(0)->tag(), PLAudioDeviceMenus::SearchTag);
    EXPECT_EQ(menu->itemAtIndex(1)->tag(), PLAudioDeviceMenus::SearchTag);
    EXPECT_EQ(menu->itemAtIndex(2)->tag(), PLAudioDeviceMenus::SourceAudioTag);
    EXPECT_FALSE(menu->hierItemWithTag(PLAudioDeviceMenus::NoAudioTag));
    for (const auto& d : devices)
        EXPECT_TRUE(itemWithUID(d->deviceUID())) << qPrintable(d->deviceUID());
    EXPECT_EQ(popUp()->selectedItem()->tag(), PLAudioDeviceMenus::SourceAudioTag);
    EXPECT_TRUE(recorder->chosenAudioSrcUID().isEmpty());
    // "Source Audio" tells what it stands for: the tap has no sound of its own.
    EXPECT_TRUE(menu->itemAtIndex(2)->toolTip().endsWith(QStringLiteral("this video source has no audio, so a recording has video only.")))
        << qPrintable(menu->itemAtIndex(2)->toolTip());
    // Enabled as the options' audio, and not while recording.
    EXPECT_TRUE(popUp()->isEnabled());
    recorder->options().setAudio(false);
    settle();
    EXPECT_FALSE(popUp()->isEnabled());
    recorder->options().setAudio(true);
    settle();
    EXPECT_TRUE(popUp()->isEnabled());
    // The pop-up is locked while a file is written, although the choice itself can still change in
    // other ways, as a later test shows by picking through code.
    startRecording();
    EXPECT_FALSE(popUp()->isEnabled());
    stopRecording();
    EXPECT_TRUE(popUp()->isEnabled());
}

// Items that are no choice, such as the search line or a disabled device, must leave choice, shown
// item and attached device as they were. The last two cases are real picks and show that the check
// can tell the difference.
TEST_F(VideoCaptureAudio, APickThatChoosesNothingPutsThePreviousChoiceBack)
{
    QTemporaryDir dir;
    makeRecorder(dir.path());
    const QString mic = devices[0]->deviceUID();
    struct PickCase {
        const char* name;
        bool micChosenBefore;
        // A function and not an item, because the menu may be rebuilt between cases; the item is
        // looked up at the moment of the pick.
        std::function<std::shared_ptr<PLMenuItemRep>(PLMenuRep&)> item;
        QString chosenAfter;   // null: "Source Audio"
    };
    const auto disabledLine = [&](PLMenuRep&) {
        auto line = itemWithUID(devices[1]->deviceUID());
        // Only this case may see the line disabled, so the end of the loop enables it again.
        line->setEnabled(false);
        return line;
    };
    const PickCase cases[] = {
        {"the search item, with a device chosen", true, [](PLMenuRep& m) { return m.itemAtIndex(0); }, mic},
        {"the search item, with nothing chosen", false, [](PLMenuRep& m) { return m.itemAtIndex(0); }, QString()},
        {"the search separator", true, [](PLMenuRep& m) { return m.itemAtIndex(1); }, mic},
        {"a disabled device", true, disabledLine, mic},
        {"Source Audio", true, [](PLMenuRep& m) { return m.hierItemWithTag(PLAudioDeviceMenus::SourceAudioTag); }, QString()},
        {"a device", false, [&](PLMenuRep&) { return itemWithUID(mic); }, mic},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts a known choice in place first, so that a case does not depend on what the one
        // before it left.
        pick(c.micChosenBefore ? itemWithUID(mic) : popUp()->buttonMenuRep()->hierItemWithTag(PLAudioDeviceMenus::SourceAudioTag));
        ASSERT_EQ(recorder->chosenAudioSrcUID(), c.micChosenBefore ? mic : QString());
        pick(c.item(*popUp()->buttonMenuRep()));
        EXPECT_EQ(recorder->chosenAudioSrcUID(), c.chosenAfter);
        const auto shown = popUp()->selectedItem();
        ASSERT_TRUE(shown);
        if (c.chosenAfter.isEmpty())
            EXPECT_EQ(shown->tag(), PLAudioDeviceMenus::SourceAudioTag);
        else
            EXPECT_EQ(shown->representedObject().toString(), c.chosenAfter);
        // The device shown is the one attached ("Source Audio" of a tap without sound: none).
        EXPECT_EQ(recorder->attachedAudioDevice(), c.chosenAfter.isEmpty() ? nullptr : std::static_pointer_cast<PLAudioDevice>(devices[0]));
        if (auto line = itemWithUID(devices[1]->deviceUID()))
            line->setEnabled(true);
    }
    // The device picked went to the recent inputs; the disabled line picked did not.
    QStringList recentUIDs;
    for (const QVariant& v : PLAudioInputRecents::recentInputs())
        recentUIDs << v.toMap().value(QStringLiteral("uid")).toString();
    // Picked several times, the microphone is listed once.
    EXPECT_EQ(recentUIDs, QStringList{mic});
}

// Choice and attachment are separate: during a recording the choice may move while the file keeps
// its device. Only a new object with the same UID is swapped in at once, since the sound would
// otherwise stop for the rest of the file.
TEST_F(VideoCaptureAudio, ARecordingKeepsItsDeviceUnlessTheSameOneIsRebuilt)
{
    QTemporaryDir dir;
    makeRecorder(dir.path());
    pick(itemWithUID(devices[0]->deviceUID()));
    ASSERT_EQ(recorder->attachedAudioDevice(), devices[0]);
    EXPECT_TRUE(devices[0]->inputRunning());
    startRecording();
    // Another device waits for the file's end.
    pick(itemWithUID(devices[1]->deviceUID()));
    EXPECT_EQ(recorder->attachedAudioDevice(), devices[0]);
    // This UID follows the attached device, not the pending choice.
    EXPECT_EQ(recorder->audioSrcUID(), devices[0]->deviceUID());
    // The same device rebuilt (same UID, a new object) takes its place at once.
    pick(itemWithUID(devices[0]->deviceUID()));
    // The choice was set back to this UID just above; a rebuilt device that is not the chosen one
    // would not show the swap.
    auto rebuilt = std::make_shared<FedInput>(QStringLiteral("Desk Mic"), devices[0]->deviceUID());
    PLAudioManager::defaultManager().removeDevice(devices[0]);
    devices[0]->prepareToBeDeleted();
    // Replaced in the list as well, so that TearDown removes the object the manager really has.
    devices[0] = rebuilt;
    PLAudioManager::defaultManager().addDevice(rebuilt);
    settle();
    EXPECT_EQ(recorder->attachedAudioDevice(), rebuilt);
    EXPECT_TRUE(rebuilt->inputRunning());
    // Another device again, then the end of the file: it is attached then.
    pick(itemWithUID(devices[1]->deviceUID()));
    EXPECT_EQ(recorder->attachedAudioDevice(), rebuilt);
    stopRecording();
    EXPECT_EQ(recorder->attachedAudioDevice(), devices[1]);
    // Letting go of a device also stops its input, so the old one does not run on unused.
    EXPECT_FALSE(rebuilt->inputRunning());
    EXPECT_TRUE(devices[1]->inputRunning());
}

// The device object stays the same and only its UID changes. The stored choice has to follow, or
// it would name a device that no longer exists under that UID.
TEST_F(VideoCaptureAudio, ARenamedUIDStaysAttachedAndChosen)
{
    QTemporaryDir dir;
    makeRecorder(dir.path());
    pick(itemWithUID(devices[0]->deviceUID()));
    PLAudioManager::defaultManager().renameDevice(devices[0], QStringLiteral("Desk Mic"), QStringLiteral("test:moved"));
    settle();
    EXPECT_EQ(recorder->attachedAudioDevice(), devices[0]);
    EXPECT_EQ(recorder->audioSrcUID(), QStringLiteral("test:moved"));
    EXPECT_EQ(recorder->chosenAudioSrcUID(), QStringLiteral("test:moved"));
    ASSERT_TRUE(popUp()->selectedItem());
    EXPECT_EQ(popUp()->selectedItem()->representedObject().toString(), QStringLiteral("test:moved"));
    EXPECT_TRUE(devices[0]->inputRunning());
}

// One block is fed before, one during and one after a recording, and only the middle one may
// count. The count is kept when the file ends.
TEST_F(VideoCaptureAudio, BuffersAreRecordedOnlyWhileAFileIsWritten)
{
    QTemporaryDir dir;
    makeRecorder(dir.path());
    pick(itemWithUID(devices[0]->deviceUID()));
    devices[0]->feed(0, 512);
    EXPECT_EQ(recorder->audioBuffersRecorded(), 0);
    startRecording();
    devices[0]->feed(512, 512);
    EXPECT_EQ(recorder->audioBuffersRecorded(), 1);
    stopRecording();
    devices[0]->feed(1024, 512);
    EXPECT_EQ(recorder->audioBuffersRecorded(), 1);
    // The choice is in the snapshot and comes back from it.
    const QVariantMap snap = recorder->createSnapshot();
    // Moves away from the device first, so that its return can only be the snapshot's doing.
    pick(popUp()->buttonMenuRep()->hierItemWithTag(PLAudioDeviceMenus::SourceAudioTag));
    ASSERT_TRUE(recorder->chosenAudioSrcUID().isEmpty());
    recorder->loadSnapshot(snap);
    settle();
    EXPECT_EQ(recorder->chosenAudioSrcUID(), devices[0]->deviceUID());
    EXPECT_EQ(recorder->attachedAudioDevice(), devices[0]);
}

namespace {

// The streams of a movie by their kind, "video" or "audio"; of two of one kind the later would
// replace the former. If ffprobe gives nothing readable the object is empty, and the checks on its
// values fail.
QJsonObject soundStream(const QString& file)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_streams"),
                                        QStringLiteral("-of"), QStringLiteral("json"), file});
    p.waitForFinished(60000);
    QJsonObject out;
    for (const auto& v : QJsonDocument::fromJson(p.readAllStandardOutput()).object().value(QStringLiteral("streams")).toArray()) {
        const QJsonObject s = v.toObject();
        out.insert(s.value(QStringLiteral("codec_type")).toString(), s);
    }
    return out;
}

} // namespace

// Each case records about a second with its own device at 44100, and then compares codec,
// channels, rate and end times with what the file holds. Four device channels become two in AAC,
// while a single one stays single.
TEST_F(VideoCaptureAudio, EachSoundFormatRecordsTheFedDeviceAsLongAsThePictures)
{
    REQUIRE_GPU();
    struct FormatCase {
        quint32 format;
        const char* codec;
        uint32_t deviceChannels;
        int channels;   // written
    };
    const FormatCase cases[] = {
        {PLAVFAudioFormat::kLPCM, "pcm_s16le", 2, 2},
        {PLAVFAudioFormat::kAAC, "aac", 4, 2},
        {PLAVFAudioFormat::kALAC, "alac", 1, 1},
    };
    ASSERT_TRUE(tap);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codec);
        QTemporaryDir dir;
        const QString uid = QStringLiteral("test:fed %1").arg(QLatin1String(c.codec));
        auto input = std::make_shared<FedInput>(QStringLiteral("Fed %1").arg(QLatin1String(c.codec)), uid, c.deviceChannels, 44100);
        PLAudioManager::defaultManager().addDevice(input);
        // Kept in the fixture's list, so TearDown takes it out of the manager even if a check ends
        // the test early.
        devices.push_back(input);
        makeRecorder(dir.path());
        recorder->options().setThrottleFPS(true);
        // Pictures arrive at about 60 a second, so the throttle has to leave out about half of
        // them without shortening the movie.
        recorder->options().setFPS(30);
        recorder->options().setAudioFormat(c.format);
        tap->setBuffer(gputest::pool()->createFromNSBitmapImageRep(gputest::solid(64, 48, Qt::gray)));
        settle();
        pick(itemWithUID(uid));
        ASSERT_EQ(recorder->attachedAudioDevice(), input);
        startRecording();
        // A second of pictures at 60 a second, and the device's sound at its pace beside them.
        std::atomic<bool> done{false};
        std::thread feeder([&] {
            int64_t at = 0;
            const auto start = std::chrono::steady_clock::now();
            while (!done.load()) {
                // The sound follows the clock and not the number of sleeps, so late wake-ups do
                // not add up. After 100 ms 4410 frames are due: eight blocks, 4096 frames, have
                // gone out and the remaining 314 wait.
                const int64_t due = int64_t(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * 44100);
                for (; at + 512 <= due; at += 512)
                    input->feed(at, 512);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        std::thread render([&] {
            for (int i = 0; i < 60; ++i) {
                auto frame = gputest::pool()->createFromNSBitmapImageRep(gputest::solid(64, 48, i % 2 ? Qt::red : Qt::blue));
                gputest::pool()->timestampThis(frame);
                tap->setBuffer(frame);
                std::this_thread::sleep_for(std::chrono::milliseconds(16));
            }
        });
        EXPECT_TRUE(PLWaitFor([&] { return render.joinable() && recorder->framesWaiting() == 0; }, std::chrono::seconds(5)));
        render.join();
        // The feeder is still running here, so the sound does not run dry before the file's end.
        stopRecording();
        // Reached even if the stop fails, since the helper's fatal check returns only from the
        // helper. The feeder must be joined, as destroying a running thread object ends the
        // program.
        done = true;
        feeder.join();
        const QStringList movies = QDir(dir.path()).entryList({QStringLiteral("*.mov")}, QDir::Files);
        ASSERT_EQ(movies.size(), 1);
        const QJsonObject streams = soundStream(dir.filePath(movies[0]));
        const QJsonObject a = streams.value(QStringLiteral("audio")).toObject();
        const QJsonObject v = streams.value(QStringLiteral("video")).toObject();
        EXPECT_EQ(a.value(QStringLiteral("codec_name")).toString(), QLatin1String(c.codec));
        EXPECT_EQ(a.value(QStringLiteral("channels")).toInt(), c.channels);
        EXPECT_EQ(a.value(QStringLiteral("sample_rate")).toString(), QStringLiteral("44100"));
        // The pictures begin at the first one's time after the start, which a busy machine makes
        // later, and the sound at the start itself: their ends are what must meet.
        auto endOf = [](const QJsonObject& s) {
            // ffprobe gives these times as text in seconds. A stream that starts at 0.05 and lasts
            // 0.95 ends at 1.0, just like one that starts at 0 and lasts 1.0.
            return s.value(QStringLiteral("start_time")).toString().toDouble() + s.value(QStringLiteral("duration")).toString().toDouble();
        };
        const double vd = v.value(QStringLiteral("duration")).toString().toDouble();
        const double ve = endOf(v), ae = endOf(a);
        // Guards the comparison below, which two nearly empty streams would also pass.
        EXPECT_GT(vd, 0.5);
        // One picture's length at 30 a second, about 33 ms, is the most the ends may lie apart.
        EXPECT_NEAR(ae, ve, 1.0 / 30) << "pictures end at " << ve << " s, sound at " << ae << " s";
        // Released within the case, while its folder still exists; the next case makes a recorder
        // of its own.
        recorder->prepareToBeDeleted();
        recorder.reset();
    }
}
