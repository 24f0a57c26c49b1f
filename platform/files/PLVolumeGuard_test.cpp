/*
 * Drives PLVolumeGuard through its static calls, with a fake disk and a hand-set clock in place of
 * the real ones, so that slow volumes and backoff periods can be staged. The guard's state is
 * shared by the whole process, so the fixture installs the fakes and clears the marks before each
 * test, and undoes both afterwards. Most tests mark a volume, move the clock, then check what a
 * bounded call answers and whether the fake disk was asked. The last test puts the real disk back
 * and works on a temporary folder.
 */
#include "platform/files/PLVolumeGuard.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <vector>
#include <mutex>

namespace {

// Answers from a table of its own; `hang` makes every call wait until released.
class FakeFileSystem : public PLVolumeFileSystem {
public:
    bool fileExists(const QString&, bool* isDirectory) override
    {
        // Counted on entry, before any wait, so a hung call counts as having reached the disk.
        ++calls;
        waitWhileHung();
        *isDirectory = folder;
        return exists;
    }
    std::optional<QStringList> contentsOfDirectory(const QString&) override
    {
        ++calls;
        waitWhileHung();
        return listing;
    }
    QString resolveAlias(const QString& path) override
    {
        ++calls;
        waitWhileHung();
        // Without a target every path resolves to itself, as a plain file would.
        return aliasTarget.isEmpty() ? path : aliasTarget;
    }
    void setHung(bool h)
    {
        {
            std::lock_guard g(lock);
            hung = h;
        }
        // Several calls may be waiting at once, so all are woken, after the lock they need is
        // free.
        cv.notify_all();
    }

    std::atomic<int> calls{0};
    // The canned answers are plain fields: set them before a call starts, not while one may be
    // reading them.
    bool exists = true;
    bool folder = false;
    std::optional<QStringList> listing = QStringList{"a.mov"};
    QString aliasTarget;

private:
    void waitWhileHung()
    {
        std::unique_lock l(lock);
        // The predicate makes a call that finds `hung` unset pass straight through, and sends a
        // spurious wake-up back to waiting.
        cv.wait(l, [this] { return !hung; });
    }
    std::mutex lock;
    std::condition_variable cv;
    bool hung = false;
};

class PLVolumeGuardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock function captures the fixture, so it must not stay installed once the test
        // object is gone; TearDown takes it out.
        PLVolumeGuard::setClock([this] { return clock.load(); });
        PLVolumeGuard::setFileSystem(fs);
        PLVolumeGuard::clearAllDegradedVolumes();
    }
    void TearDown() override
    {
        // First let go any call a test left hung, so that no worker stays blocked in the fake for
        // good.
        fs->setHung(false);
        PLVolumeGuard::clearAllDegradedVolumes();
        PLVolumeGuard::setClock(nullptr);
        PLVolumeGuard::setFileSystem(nullptr);
    }

    // Atomic because the guard can be called off the test's thread, as the hung-call test does.
    // Starting at 1000, a first backoff of 30 ends at 1030.
    std::atomic<double> clock{1000.0};
    std::shared_ptr<FakeFileSystem> fs = std::make_shared<FakeFileSystem>();
    const QString showPath = QStringLiteral("/Volumes/Show Drive/clips/a.mov");
};

// A mark applies to a whole volume, so the key decides which paths are refused together. Mount
// points below /Volumes, /mnt, /media/<user> and /run/media/<user> are their own keys; other
// absolute paths mostly share "/". Relative paths and a lone "/Layers" have none.
TEST_F(PLVolumeGuardTest, VolumeKeys)
{
    const struct {
        QString path;
        QString key;   // null: no key
    } cases[] = {
        {"/Volumes/Show Drive/clips/a.mov", "/Volumes/Show Drive"},
        {"/Volumes/Show Drive", "/Volumes/Show Drive"},
        {"/Users/me/a.mov", "/"},
        {"/Volumes", "/"},
        {"/Volumes/", "/"},
        {"clips/a.mov", QString()},
        {"/Layers", QString()},
        {"/Layers/Layer 1", "/"},
        {QString(), QString()},
        {"/mnt/share/clips/a.mov", "/mnt/share"},
        {"/media/me/USB/a.mov", "/media/me/USB"},
        {"/media/me", "/"},
        {"/run/media/me/USB/a.mov", "/run/media/me/USB"},
    };
    for (const auto& c : cases) {
        const QString key = PLVolumeGuard::volumeKeyForPath(c.path);
        EXPECT_EQ(key, c.key) << qPrintable(c.path);
        // QString compares a null string equal to an empty one, so nullness is checked apart from
        // the text.
        EXPECT_EQ(key.isNull(), c.key.isNull()) << qPrintable(c.path);
    }
}

// Each further mark of the same volume doubles the wait: 30, 60, 120, 240, and then 300, where
// doubling would give 480.
TEST_F(PLVolumeGuardTest, BackoffDoublesUpToItsCap)
{
    PLLogCapture log;
    const char* lines[] = {
        "note: PLVolumeGuard marked volume /Volumes/Show Drive degraded (backoff 30s) for path /Volumes/Show Drive/clips/a.mov",
        "note: PLVolumeGuard marked volume /Volumes/Show Drive degraded (backoff 60s) for path /Volumes/Show Drive/clips/a.mov",
        "note: PLVolumeGuard marked volume /Volumes/Show Drive degraded (backoff 120s) for path /Volumes/Show Drive/clips/a.mov",
        "note: PLVolumeGuard marked volume /Volumes/Show Drive degraded (backoff 240s) for path /Volumes/Show Drive/clips/a.mov",
        "note: PLVolumeGuard marked volume /Volumes/Show Drive degraded (backoff 300s) for path /Volumes/Show Drive/clips/a.mov",
        "note: PLVolumeGuard marked volume /Volumes/Show Drive degraded (backoff 300s) for path /Volumes/Show Drive/clips/a.mov",
    };
    for (const char* line : lines) {
        PLVolumeGuard::markVolumeDegradedForPath(showPath);
        EXPECT_TRUE(log.hasLine(line)) << line;
    }
    EXPECT_EQ(log.count("note: PLVolumeGuard marked volume"), 6);
    // Paths without a key are never marked.
    PLVolumeGuard::markVolumeDegradedForPath("clips/a.mov");
    EXPECT_EQ(log.count("note: PLVolumeGuard marked volume"), 6);
}

// When the backoff ends one caller is let through as the probe, and the next period starts at
// once, still 30 long: the probe at 1030 moves the next one to 1060. Asking is therefore not a
// pure query, as a false answer uses up the probe.
TEST_F(PLVolumeGuardTest, OneProbePerBackoffPeriod)
{
    PLVolumeGuard::markVolumeDegradedForPath(showPath);   // at 1000, backoff 30
    const struct {
        double at;
        bool degraded;
    } steps[] = {
        {1000.0, true}, {1029.9, true},
        {1030.0, false},   // the probe
        {1030.0, true},    // a call in the same instant is refused
        {1059.9, true},
        {1060.0, false},
        {1060.0, true},
    };
    for (const auto& s : steps) {
        clock = s.at;
        EXPECT_EQ(PLVolumeGuard::isPathOnDegradedVolume(showPath), s.degraded) << s.at;
        // Its key is "/", so the mark on the other volume must not touch it.
        EXPECT_FALSE(PLVolumeGuard::isPathOnDegradedVolume("/Users/me/a.mov"));
    }
}

TEST_F(PLVolumeGuardTest, RefusedCallsAnswerAsMissingWithoutAskingTheDisk)
{
    PLVolumeGuard::markVolumeDegradedForPath(showPath);
    // Starts true, so the check below proves that a refused call writes the flag instead of
    // leaving it alone.
    bool folder = true;
    EXPECT_FALSE(PLVolumeGuard::boundedFileExistsAtPath(showPath, &folder));
    EXPECT_FALSE(folder);
    EXPECT_FALSE(PLVolumeGuard::boundedContentsOfDirectoryAtPath(showPath).has_value());
    // A refused alias comes back as the path given, so callers still have a path to work with.
    EXPECT_EQ(PLVolumeGuard::boundedResolveAliasAtPath(showPath), showPath);
    EXPECT_EQ(fs->calls.load(), 0);
    // Null paths answer as missing too.
    EXPECT_FALSE(PLVolumeGuard::boundedFileExistsAtPath(QString()));
    EXPECT_FALSE(PLVolumeGuard::boundedContentsOfDirectoryAtPath(QString()).has_value());
    EXPECT_TRUE(PLVolumeGuard::boundedResolveAliasAtPath(QString()).isNull());
    EXPECT_EQ(fs->calls.load(), 0);
}

// The clock stays at 1030 after the probe. An unanswered probe would have the next call refused in
// that same instant, so the false answer shows that the mark itself is gone.
TEST_F(PLVolumeGuardTest, AnsweredProbeClearsTheMarkAtOnce)
{
    PLVolumeGuard::markVolumeDegradedForPath(showPath);
    clock = 1030.0;
    fs->folder = true;
    bool folder = false;
    EXPECT_TRUE(PLVolumeGuard::boundedFileExistsAtPath(showPath, &folder));
    EXPECT_TRUE(folder);
    EXPECT_FALSE(PLVolumeGuard::isPathOnDegradedVolume(showPath));
    EXPECT_TRUE(PLVolumeGuard::boundedFileExistsAtPath(showPath));   // the out flag may be omitted
}

// An empty optional from the disk is still an answer. Only a call that fails to return in time
// speaks against the volume.
TEST_F(PLVolumeGuardTest, UnlistableFolderAnswersNilButCountsAsAnswered)
{
    PLVolumeGuard::markVolumeDegradedForPath(showPath);
    clock = 1030.0;
    fs->listing = std::nullopt;
    EXPECT_FALSE(PLVolumeGuard::boundedContentsOfDirectoryAtPath(showPath).has_value());
    EXPECT_FALSE(PLVolumeGuard::isPathOnDegradedVolume(showPath));
    fs->listing = QStringList{"a.mov", "b.mov"};
    EXPECT_EQ(PLVolumeGuard::boundedContentsOfDirectoryAtPath(showPath), QStringList({"a.mov", "b.mov"}));
}

TEST_F(PLVolumeGuardTest, VolumeNotificationsForgetEveryMark)
{
    for (const char* name : {"NSWorkspaceDidMountNotification", "NSWorkspaceDidUnmountNotification",
                             "NSWorkspaceDidRenameVolumeNotification"}) {
        // Marked anew on each pass, since the notification before cleared both. Two keys are used
        // to show that the whole table is dropped, not one volume's entry.
        PLVolumeGuard::markVolumeDegradedForPath(showPath);
        PLVolumeGuard::markVolumeDegradedForPath("/Users/me/a.mov");
        // The checks follow directly, so the marks must be gone by the time post returns.
        NotificationCenter::defaultCenter().post(QString::fromLatin1(name));
        EXPECT_FALSE(PLVolumeGuard::isPathOnDegradedVolume(showPath)) << name;
        EXPECT_FALSE(PLVolumeGuard::isPathOnDegradedVolume("/Users/me/a.mov")) << name;
    }
}

TEST_F(PLVolumeGuardTest, HungCallReturnsWithinItsBoundAndMarksTheVolume)
{
    PLLogCapture log;
    fs->setHung(true);
    bool folder = true;
    // Made on a thread of its own, so the test can poll for its return while the fake disk stays
    // hung.
    auto call = std::async(std::launch::async, [&] { return PLVolumeGuard::boundedFileExistsAtPath(showPath, &folder); });
    // A wait of zero seconds only asks whether the result is there.
    ASSERT_TRUE(PLWaitFor([&] { return call.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                          std::chrono::seconds(30)));
    EXPECT_FALSE(call.get());
    EXPECT_FALSE(folder);
    // The clock has not moved from 1000, so the new mark is still inside its first backoff.
    EXPECT_TRUE(PLVolumeGuard::isPathOnDegradedVolume(showPath));
    EXPECT_TRUE(log.has("note: PLVolumeGuard marked volume /Volumes/Show Drive degraded (backoff 30s)"));
}

TEST_F(PLVolumeGuardTest, TimedOutCallsGiveTheirSlotsBack)
{
    // More hung calls than slots, one after another: each gives its slot back when it times out.
    struct Gate {
        std::mutex m;
        std::condition_variable cv;
        bool open = false;
    };
    auto gate = std::make_shared<Gate>();   // the hung blocks may outlive this test
    for (int i = 0; i < 10; ++i) {
        // The block would return a valid QVariant(1), so an invalid result can only mean that the
        // bound of 0.05 s ran out first.
        const QVariant v = PLVolumeGuard::runBoundedBlock([gate] {
            std::unique_lock l(gate->m);
            gate->cv.wait(l, [&] { return gate->open; });
            return QVariant(1);
        }, 0.05);
        EXPECT_FALSE(v.isValid()) << i;
    }
    // The ten blocks above are still waiting on the gate here, yet a new block must find a slot
    // and deliver its value.
    EXPECT_EQ(PLVolumeGuard::runBoundedBlock([] { return QVariant(42); }, 30.0), QVariant(42));
    // A null block gives an invalid result, just as a timeout does.
    EXPECT_FALSE(PLVolumeGuard::runBoundedBlock(nullptr, 1.0).isValid());
    {
        // Set under the mutex, so a block between testing `open` and going to sleep cannot miss
        // the wake-up.
        std::lock_guard g(gate->m);
        gate->open = true;
    }
    gate->cv.notify_all();
    // The late answers are dropped; the hung workers end and every slot is free again.
    std::vector<std::future<QVariant>> calls;
    // Run side by side this time, with a generous bound, so each must get its own answer back.
    for (int i = 0; i < 8; ++i)
        calls.push_back(std::async(std::launch::async, [] { return PLVolumeGuard::runBoundedBlock([] { return QVariant(7); }, 30.0); }));
    for (auto& c : calls)
        EXPECT_EQ(c.get(), QVariant(7));
}

TEST_F(PLVolumeGuardTest, TheDiskAnswers)
{
    // Takes out the fake that SetUp installed; from here the calls reach the real file system.
    PLVolumeGuard::setFileSystem(nullptr);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"a.mov", "b.png"}) {
        QFile f(dir.filePath(name));
        // Opening for writing creates the file; it is closed when `f` goes out of scope.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::link(dir.filePath("a.mov"), dir.filePath("link")));
    // link(target, name) makes loop2 point to loop1 before that exists, then loop1 point back to
    // loop2, so following either never ends at a file.
    ASSERT_TRUE(QFile::link(dir.filePath("loop1"), dir.filePath("loop2")));
    ASSERT_TRUE(QFile::link(dir.filePath("loop2"), dir.filePath("loop1")));

    bool folder = false;
    EXPECT_TRUE(PLVolumeGuard::boundedFileExistsAtPath(dir.path(), &folder));
    EXPECT_TRUE(folder);
    EXPECT_TRUE(PLVolumeGuard::boundedFileExistsAtPath(dir.filePath("a.mov"), &folder));
    EXPECT_FALSE(folder);
    EXPECT_FALSE(PLVolumeGuard::boundedFileExistsAtPath(dir.filePath("missing"), &folder));
    // A link counts as existing only if it leads somewhere.
    EXPECT_FALSE(PLVolumeGuard::boundedFileExistsAtPath(dir.filePath("loop1"), &folder));
    // With the slash in front the path is PATH_MAX + 11 characters long, and must be answered as
    // missing.
    EXPECT_FALSE(PLVolumeGuard::boundedFileExistsAtPath(QString(PATH_MAX + 10, QLatin1Char('x')).prepend('/')));

    auto names = PLVolumeGuard::boundedContentsOfDirectoryAtPath(dir.path());
    ASSERT_TRUE(names.has_value());
    // The order of a directory listing is not fixed, so it is sorted before comparing.
    names->sort();
    // Links are listed under their own names, even those that lead nowhere.
    EXPECT_EQ(*names, QStringList({"a.mov", "b.png", "link", "loop1", "loop2"}));
    EXPECT_FALSE(PLVolumeGuard::boundedContentsOfDirectoryAtPath(dir.filePath("a.mov")).has_value());

    // The temporary folder may itself lie behind a link, so the expected path is made canonical
    // too.
    EXPECT_EQ(PLVolumeGuard::boundedResolveAliasAtPath(dir.filePath("link")), QFileInfo(dir.filePath("a.mov")).canonicalFilePath());
    // A path that is no link comes back exactly as given, as does one that cannot be resolved.
    EXPECT_EQ(PLVolumeGuard::boundedResolveAliasAtPath(dir.filePath("b.png")), dir.filePath("b.png"));
    EXPECT_EQ(PLVolumeGuard::boundedResolveAliasAtPath(dir.filePath("loop1")), dir.filePath("loop1"));
    // Missing files, loops and failed listings were all answered in time, so none of them marks
    // the volume.
    EXPECT_FALSE(PLVolumeGuard::isPathOnDegradedVolume(dir.path()));
}

}   // namespace
