// The text-recognition plugin on a real tap: a still of text and one of a QR code, scanned on the
// "OCR" queue, shown and published; renames, an empty scan, a deletion during a read, the
// snapshot's language, the pass cap and the frame read-back's refusals.
#include "analysis/plugins/OCR.h"

#include "analysis/models/PLFrameReadBack.h"
#include "control/routing/NumFXChainManager.h"
#include "control/routing/PLTapReceive.h"
#include "control/routing/PLTapSend.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/tests/GpuTestSupport.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCNode.h"
#include "platform/osc/OSCNodeDelegateProtocol.h"
#include "platform/testing/PLWaitFor.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/items/UIItemsSetUp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace {

QImage made(const QString& program, const QStringList& args, const QString& path)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        ADD_FAILURE() << program.toStdString() << " failed (scripts/setup installs it)";
    return QImage(path);
}

// Receives on the scan's thread; a slow one (as a busy machine makes any) holds it a while.
struct Heard : OSCNodeDelegateProtocol {
    explicit Heard(std::chrono::milliseconds slow = {}) : slow(slow) {}
    void node(const std::shared_ptr<OSCNode>&, const std::shared_ptr<OSCMessage>& msg) override
    {
        {
            std::lock_guard g(lock);
            strings << (msg && msg->value() ? msg->value()->stringValue() : QString());
        }
        std::this_thread::sleep_for(slow);
    }
    QStringList taken()
    {
        std::lock_guard g(lock);
        return strings;
    }
    const std::chrono::milliseconds slow;
    std::mutex lock;
    QStringList strings;
};

// A receiver that also takes the CPU clock of the thread the scans run on, as the first result
// comes: the reads' work, whatever else the machine runs.
struct ScanThreadClock : Heard {
    void node(const std::shared_ptr<OSCNode>& n, const std::shared_ptr<OSCMessage>& msg) override
    {
        clockid_t c{};
        if (!clocked.load() && pthread_getcpuclockid(pthread_self(), &c) == 0) {
            clock = c;
            clocked.store(true);
        }
        Heard::node(n, msg);
    }
    double seconds() const
    {
        timespec t{};
        clock_gettime(clock, &t);
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    }
    std::atomic<bool> clocked{false};
    clockid_t clock{};
};

class OCRTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        UIItemsSetUp::classSetUp();
        NumFXChainManager::initialize();
        OCR::classSetUp();
    }
    void SetUp() override
    {
        if (!gputest::device())
            GTEST_SKIP() << "no GPU";
        ASSERT_TRUE(dir.isValid());
        const QString text = dir.filePath("text.png");
        textImage = made("ffmpeg",
                         {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "color=c=white:s=640x160", "-vf",
                          "drawtext=fontfile=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf:text='HELLO WORLD':"
                          "fontsize=48:fontcolor=black:x=40:y=50",
                          "-frames:v", "1", text},
                         text);
        const QString qr = dir.filePath("qr.png");
        qrImage = made("qrencode", {"-s", "6", "-o", qr, "mirx://cue/7"}, qr);
        ASSERT_FALSE(textImage.isNull());
        ASSERT_FALSE(qrImage.isNull());
        tap = PLTapSend::create(QStringLiteral("OCR Still"), 2);
        plugin = OCR::create();
        plugin->rTap()->setName(QStringLiteral("OCR Still"));
    }
    void TearDown() override
    {
        if (plugin)
            plugin->prepareToBeDeleted();
        plugin.reset();
        if (tap)
            tap->prepareToBeDeleted();
    }
    void show(const QImage& image) { tap->setBuffer(gputest::pool()->createFromNSBitmapImageRep(image)); }
    bool waitShown(const QString& want)
    {
        return PLWaitFor([&] {
            QCoreApplication::processEvents();
            return plugin->shownText() == want;
        }, std::chrono::seconds(30));
    }

    QTemporaryDir dir;
    QImage textImage, qrImage;
    std::shared_ptr<PLTapSend> tap;
    OCR::Ptr plugin;
};

TEST_F(OCRTest, ScansPublishOneStringOnTheirNodesAndFollowRenames)
{
    EXPECT_EQ(plugin->pluginName(), QStringLiteral("OCR"));
    EXPECT_TRUE(plugin->detectLanguageIdentifiers().contains(QStringLiteral("eng")));
    EXPECT_EQ(plugin->langIdentifier(), QStringLiteral("eng"));   // the locale's or en-US's
    EXPECT_TRUE(plugin->statusText().isEmpty());
    // A scan whose result is shown is over: the next press is taken, however slow its receivers.
    auto heardText = std::make_shared<Heard>(std::chrono::milliseconds(500));
    auto heardQR = std::make_shared<Heard>();
    plugin->textDSHolder()->addDelegate(heardText);
    plugin->qrDSHolder()->addDelegate(heardQR);

    // No frame yet: nothing happens.
    plugin->buttonUsed(OCR::Scan::Text);
    show(textImage);
    plugin->buttonUsed(OCR::Scan::Text);
    ASSERT_TRUE(waitShown(QStringLiteral("HELLO WORLD"))) << plugin->shownText().toStdString();
    EXPECT_EQ(heardText->taken(), QStringList{QStringLiteral("HELLO WORLD")});

    // No code in the frame: the view keeps its text and nothing is published.
    plugin->buttonUsed(OCR::Scan::QR);
    show(qrImage);
    plugin->buttonUsed(OCR::Scan::QR);
    ASSERT_TRUE(waitShown(QStringLiteral("mirx://cue/7")));
    EXPECT_EQ(heardQR->taken(), QStringList{QStringLiteral("mirx://cue/7")});
    EXPECT_EQ(heardText->taken().size(), 1);

    // A rename moves both nodes, with their listeners.
    plugin->setPluginName(QStringLiteral("Signs"));
    const auto space = OSCAddressSpace::mainAddressSpace();
    EXPECT_EQ(plugin->textDSHolder()->fullName(), QStringLiteral("/Signs/Text"));
    EXPECT_EQ(plugin->qrDSHolder()->fullName(), QStringLiteral("/Signs/QR"));
    EXPECT_FALSE(space->findNodeForAddress(QStringLiteral("/OCR/Text")));
    plugin->buttonUsed(OCR::Scan::QR);
    ASSERT_TRUE(PLWaitFor([&] { return heardQR->taken().size() == 2; }, std::chrono::seconds(30)));

    // Deleted: its nodes go.
    plugin->prepareToBeDeleted();
    EXPECT_FALSE(space->findNodeForAddress(QStringLiteral("/Signs")));
}

TEST_F(OCRTest, PressesBeyondTwoInWorkAreDropped)
{
    auto heard = std::make_shared<Heard>();
    plugin->qrDSHolder()->addDelegate(heard);
    show(qrImage);
    for (int i = 0; i < 6; ++i)
        plugin->buttonUsed(OCR::Scan::QR);
    // Two passes at most were taken; waiting a while longer brings no third.
    ASSERT_TRUE(PLWaitFor([&] { return heard->taken().size() >= OCR::maxPassesInFlight; }, std::chrono::seconds(30)));
    plugin->buttonUsed(OCR::Scan::QR);   // free again: taken
    ASSERT_TRUE(PLWaitFor([&] { return heard->taken().size() == OCR::maxPassesInFlight + 1; }, std::chrono::seconds(30)));
    EXPECT_EQ(heard->taken().size(), OCR::maxPassesInFlight + 1);
}

// Deleting the plugin (as the quit does) halfway through a long read cancels it and waits for its
// queue: a small part of the read's time, and nothing more is published.
TEST_F(OCRTest, DeletionCancelsTheReadInWork)
{
    QStringList drawn;
    for (int i = 0; i < 30; ++i)
        drawn << QStringLiteral("drawtext=fontfile=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf:"
                                "text='QUICK FOX %1 JUMPS OVER THE LAZY DOG %1':fontsize=20:fontcolor=black:x=20:y=%2")
                     .arg(i)
                     .arg(10 + 30 * i);
    const QString path = dir.filePath("page.png");
    const QImage page = made("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                        "color=c=white:s=1280x920", "-vf", drawn.join(QLatin1Char(',')), "-frames:v", "1", path},
                             path);
    ASSERT_FALSE(page.isNull());
    auto heard = std::make_shared<ScanThreadClock>();
    plugin->textDSHolder()->addDelegate(heard);
    show(page);

    // Halfway through a read by the work its thread has done, not by the wall clock: on a busy
    // machine one read's wall time is up to three times another's.
    const auto wallStart = std::chrono::steady_clock::now();
    plugin->buttonUsed(OCR::Scan::Text);
    ASSERT_TRUE(PLWaitFor([&] { return heard->taken().size() == 1; }, std::chrono::seconds(60)));
    const auto fullWall = std::chrono::steady_clock::now() - wallStart;
    ASSERT_TRUE(heard->clocked.load());
    const double full = heard->seconds();   // the scan thread's work: the first read and its frame
    ASSERT_TRUE(heard->taken().value(0).contains(QStringLiteral("LAZY DOG 29"))) << heard->taken().value(0).toStdString();

    plugin->buttonUsed(OCR::Scan::Text);
    ASSERT_TRUE(PLWaitFor([&] { return heard->seconds() >= 1.5 * full || plugin->passesInWork() == 0; },
                          std::chrono::seconds(120)));
    ASSERT_EQ(plugin->passesInWork(), 1) << "the read ended before the deletion";
    const double deletedAt = heard->seconds();
    plugin->prepareToBeDeleted();
    const double after = heard->seconds() - deletedAt;
    EXPECT_EQ(plugin->passesInWork(), 0);   // over, not left to run beside a display going away
    EXPECT_LT(after, full / 8) << after << " s of the read's work after the deletion; a whole read " << full << " s";
    PLWaitFor([] { return false; }, fullWall);   // what a read left running would publish by now
    EXPECT_EQ(heard->taken().size(), 1u);
}

TEST_F(OCRTest, SnapshotRestoresTapAndLanguage)
{
    QVariantMap s = plugin->createSnapshot();
    for (const char* key : {"tap", "scanText", "scanQR", "lang"})
        EXPECT_TRUE(s.contains(QLatin1String(key))) << key;
    plugin->setLangIdentifier(QString());
    auto other = OCR::create();
    other->rTap()->setName(QString());
    other->setLangIdentifier(QString());
    other->loadSnapshot(s);
    EXPECT_EQ(other->rTap()->desiredName(), QStringLiteral("OCR Still"));
    EXPECT_EQ(other->langIdentifier(), QStringLiteral("eng"));   // at once, through the pop-up's output
    other->prepareToBeDeleted();
}

TEST_F(OCRTest, WithoutTessdataThePanelSaysSo)
{
    QTemporaryDir empty;
    OCR::setTextDataPath(empty.path());
    auto bare = OCR::create();
    OCR::setTextDataPath(QString());
    EXPECT_TRUE(bare->detectLanguageIdentifiers().isEmpty());
    EXPECT_TRUE(bare->langIdentifier().isEmpty());
    EXPECT_TRUE(bare->statusText().startsWith(QStringLiteral("No text-recognition languages installed")));
    EXPECT_EQ(bare->languagePopUp()->numberOfItems(), 0);
    bare->prepareToBeDeleted();
}

TEST(PLFrameReadBackGL, ReadsThePictureUprightAndRefusesWhatItCannot)
{
    REQUIRE_GPU();
    const QImage q = gputest::quadrants(40, 20);
    auto frame = gputest::pool()->createFromNSBitmapImageRep(q);
    ASSERT_TRUE(frame);
    QString error;
    const QImage back = PLFrameReadBack::read(frame, &error);
    ASSERT_FALSE(back.isNull()) << error.toStdString();
    EXPECT_EQ(back.size(), q.size());
    for (const QPoint p : {QPoint(5, 5), QPoint(35, 5), QPoint(5, 15), QPoint(35, 15)})
        EXPECT_EQ(back.pixel(p) | 0xff000000u, q.pixel(p) | 0xff000000u) << p.x() << "," << p.y();

    // A crop is read as the crop.
    auto crop = frame->copy();
    crop->setSrcRect(QRectF(20, 0, 20, 10));
    const QImage part = PLFrameReadBack::read(crop, &error);
    ASSERT_EQ(part.size(), QSize(20, 10));
    EXPECT_EQ(part.pixel(10, 5) | 0xff000000u, q.pixel(30, 5) | 0xff000000u);

    struct Bad {
        const char* what;
        std::shared_ptr<PLMTLTextureImage> image;
    };
    auto empty = frame->copy();
    empty->setSrcRect(QRectF(0, 0, 0, 0));
    auto huge = frame->copy();
    huge->setSrcRect(QRectF(0, 0, 16385, 10));
    for (const Bad& b : {Bad{"null", nullptr}, Bad{"no texture", std::make_shared<PLMTLTextureImage>(nullptr)},
                         Bad{"empty", empty}, Bad{"wider than the cap", huge}}) {
        error.clear();
        EXPECT_TRUE(PLFrameReadBack::read(b.image, &error).isNull()) << b.what;
        EXPECT_FALSE(error.isEmpty()) << b.what;
    }
}

} // namespace
