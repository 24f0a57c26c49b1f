#include "media/playback/avf/PLAVFPlayerBackend.h"

#include "AVFTestMovies.h"
#include "media/playback/PLPlaybackClock.h"
#include "media/playback/avf/PLAVFPlayerItem.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// A movie overwritten in place while it plays (the same file, other bytes, as `cp other.mov
// playing.mov` does) is opened anew and plays on; a file that stays unreadable is given up on
// after a few tries, with one line.
namespace {
using namespace avftest;

// A 2 s movie of the counter pattern at `size` in `codec`.
QString codecMovie(const QString& name, const QString& size, const QStringList& codec)
{
    const QString out = movieDir().filePath(name);
    if (QFileInfo::exists(out))
        return out;
    const QString src = QStringLiteral("color=black:size=%1:rate=30,format=rgb24,geq=r='N*4':g='N*4':b='N*4'").arg(size);
    return runFFmpeg(QStringList{"-f", "lavfi", "-i", src, "-frames:v", "60"} + codec + QStringList{out}) ? out : QString();
}

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes `bytes` over the file at `path`, keeping the file itself (truncated, then written).
bool overwriteInPlace(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() && f.flush();
}

quint64 inodeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? quint64(st.st_ino) : 0;
}

struct Player {
    std::atomic<double> now{100.0};
    std::shared_ptr<PLAVFPlayerBackend> backend;

    // Run once, by the next transport call, between its taking the item and telling it.
    std::function<void()> onTransportTaken;

    explicit Player(int reopenTries = PLAVFPlayerBackend::kReopenTries)
    {
        PLAVFPlayerBackend::Settings s;
        s.hostSeconds = [this] { return now.load(); };
        s.transportTaken = [this] {
            if (auto once = std::exchange(onTransportTaken, {}))
                once();
        };
        s.reopenTries = reopenTries;
        s.reopenFirstWaitSeconds = 0.02;
        backend = std::make_shared<PLAVFPlayerBackend>(s);
    }
    bool load(const QString& path)
    {
        std::atomic<bool> done{false};
        std::optional<PLError> error;
        backend->loadURL(path, [&](const std::optional<PLError>& e) {
            error = e;
            done = true;
        });
        return PLWaitFor([&] { return done.load(); }) && !error;
    }
    // Copies `movie` to `playing`, loads the copy and plays it from `at`: its first frame, or null.
    std::shared_ptr<PLMTLTextureImage> playCopy(const QString& movie, const QString& playing, double at)
    {
        QFile::remove(playing);
        if (!QFile::copy(movie, playing) || !load(playing))
            return {};
        backend->setRate(1, PLTime::fromSeconds(at), PLTime::fromSeconds(now));
        return frame();
    }
    // The next new frame at the clock's now, or null.
    std::shared_ptr<PLMTLTextureImage> frame(std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        std::shared_ptr<PLMTLTextureImage> got;
        PLWaitFor(
            [&] {
                const auto stamp = PLDisplayLinkTimeStamp::make(uint64_t(std::llround(now * 1e9)), 0);
                return (got = backend->videoFrameForHostTime(stamp)) != nullptr;
            },
            limit);
        return got;
    }
};

class PLAVFPlayerBackendReopenGL : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(gpu()) << "OpenGL 4.5 core is not available"; }
};

} // namespace

TEST_F(PLAVFPlayerBackendReopenGL, AMovieOverwrittenInPlacePlaysOnFromTheNewBytes)
{
    struct Case {
        const char* name;
        QStringList codec;
    };
    const Case cases[] = {
        {"H.264", {"-c:v", "libx264", "-g", "15", "-bf", "2", "-pix_fmt", "yuv420p"}},
        {"Hap", {"-c:v", "hap"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString first = codecMovie(QStringLiteral("first-%1.mov").arg(c.name), "64x48", c.codec);
        const QString second = codecMovie(QStringLiteral("second-%1.mov").arg(c.name), "96x64", c.codec);
        ASSERT_FALSE(first.isEmpty() || second.isEmpty()) << "the ffmpeg tool could not make the movies";
        const QString playing = movieDir().filePath(QStringLiteral("playing-%1.mov").arg(c.name));
        Player p;
        auto before = p.playCopy(first, playing, 0.5);
        ASSERT_TRUE(before);
        EXPECT_EQ(before->width(), 64);
        const auto oldItem = p.backend->playerItem();

        PLLogCapture log;
        const quint64 inode = inodeOf(playing);
        ASSERT_TRUE(overwriteInPlace(playing, bytesOf(second)));
        ASSERT_EQ(inodeOf(playing), inode) << "the file must stay the same one";
        // The decode thread notices on its own, stops, and the backend opens the file anew.
        ASSERT_TRUE(PLWaitFor([&] { return p.backend->playerItem() != oldItem && p.backend->playerItem(); },
                              std::chrono::seconds(20)));
        EXPECT_TRUE(oldItem->fileChanged());
        EXPECT_EQ(p.backend->naturalSize(), QSizeF(96, 64));
        // It plays on where the old one was, at the same rate.
        EXPECT_NEAR(p.backend->playerItem()->itemTimeForHostTime(p.now), 0.5, 1e-6);
        EXPECT_DOUBLE_EQ(p.backend->playerItem()->rate(), 1.0);
        p.now = p.now + 0.5;
        auto after = p.frame();
        ASSERT_TRUE(after);
        EXPECT_EQ(after->width(), 96);
        EXPECT_EQ(log.count("reopened"), 1);
        EXPECT_EQ(log.count("couldn't reopen"), 0);
        // Only a few lines tell of it, however many bad packets were read meanwhile.
        EXPECT_LE(log.total(), 12);
    }
}

// A transport change that meets a reopen (the file overwritten and opened anew between the
// backend taking its item and telling it) still reaches the item that plays: neither the rate nor
// the loop falls to the old one.
TEST_F(PLAVFPlayerBackendReopenGL, ATransportChangeMeetingAReopenReachesTheNewItem)
{
    const QStringList h264{"-c:v", "libx264", "-g", "15", "-bf", "2", "-pix_fmt", "yuv420p"};
    const QString first = codecMovie("first-H.264.mov", "64x48", h264);
    const QString second = codecMovie("second-H.264.mov", "96x64", h264);
    ASSERT_FALSE(first.isEmpty() || second.isEmpty()) << "the ffmpeg tool could not make the movies";
    struct Case {
        const char* name;
        std::function<void(Player&)> change;
        // The new item's time half a second on, from 0.3 s at rate 1 before the change.
        double timeLater;
        double rate;
    };
    const Case cases[] = {
        {"rate", [](Player& p) { p.backend->setRate(2, PLTime::fromSeconds(0.4), PLTime::fromSeconds(p.now)); }, 1.4, 2},
        {"loop", [](Player& p) { p.backend->setLoopRange(0.2, 0.6, PLPlaybackClock::LoopModeLoop); }, 0.4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString playing = movieDir().filePath(QStringLiteral("playing-transport-%1.mov").arg(c.name));
        Player p;
        ASSERT_TRUE(p.playCopy(first, playing, 0.3));
        const auto oldItem = p.backend->playerItem();
        bool reopened = false;
        p.onTransportTaken = [&] {
            reopened = overwriteInPlace(playing, bytesOf(second))
                       && PLWaitFor([&] { return p.backend->playerItem() && p.backend->playerItem() != oldItem; },
                                    std::chrono::seconds(20));
        };
        c.change(p);
        ASSERT_TRUE(reopened) << "the file was not opened anew";
        const auto item = p.backend->playerItem();
        EXPECT_DOUBLE_EQ(item->rate(), c.rate);
        EXPECT_NEAR(item->itemTimeForHostTime(p.now + 0.5), c.timeLater, 1e-6);
    }
}

TEST_F(PLAVFPlayerBackendReopenGL, AFileThatStaysUnreadableIsGivenUpOnWithOneLine)
{
    const QString first = codecMovie("first-H.264.mov", "64x48",
                                     {"-c:v", "libx264", "-g", "15", "-bf", "2", "-pix_fmt", "yuv420p"});
    ASSERT_FALSE(first.isEmpty());
    const QString playing = movieDir().filePath("playing-garbage.mov");
    QFile::remove(playing);
    ASSERT_TRUE(QFile::copy(first, playing));
    Player p(3);
    ASSERT_TRUE(p.load(playing));
    p.backend->setRate(1, PLTime::fromSeconds(0.2), PLTime::fromSeconds(p.now));
    ASSERT_TRUE(p.frame());
    const auto item = p.backend->playerItem();

    PLLogCapture log;
    ASSERT_TRUE(overwriteInPlace(playing, QByteArray(64 * 1024, 'x')));
    ASSERT_TRUE(PLWaitFor([&] { return log.has("couldn't reopen"); }, std::chrono::seconds(20)));
    EXPECT_TRUE(item->fileChanged()) << "the old item stopped decoding";
    EXPECT_EQ(p.backend->playerItem(), item) << "nothing else was installed";
    EXPECT_EQ(log.count("couldn't reopen"), 1);
    EXPECT_EQ(log.count("(3 tries)"), 1);
    // Given up: no more tries come, and the backend unloads as ever.
    PLWaitFor([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(log.count("couldn't reopen"), 1);
    p.backend->unload();
    EXPECT_FALSE(p.backend->playerItem());
}

TEST_F(PLAVFPlayerBackendReopenGL, AFileReplacedByRenameIsLeftToTheLibrary)
{
    const QString first = codecMovie("first-H.264.mov", "64x48",
                                     {"-c:v", "libx264", "-g", "15", "-bf", "2", "-pix_fmt", "yuv420p"});
    const QString second = codecMovie("second-H.264.mov", "96x64",
                                      {"-c:v", "libx264", "-g", "15", "-bf", "2", "-pix_fmt", "yuv420p"});
    ASSERT_FALSE(first.isEmpty() || second.isEmpty());
    const QString playing = movieDir().filePath("playing-renamed.mov");
    const QString incoming = movieDir().filePath("incoming.mov");
    QFile::remove(playing);
    QFile::remove(incoming);
    ASSERT_TRUE(QFile::copy(first, playing));
    ASSERT_TRUE(QFile::copy(second, incoming));
    Player p;
    ASSERT_TRUE(p.load(playing));
    p.backend->setRate(1, PLTime::fromSeconds(0.2), PLTime::fromSeconds(p.now));
    ASSERT_TRUE(p.frame());
    const auto item = p.backend->playerItem();
    ASSERT_EQ(::rename(QFile::encodeName(incoming).constData(), QFile::encodeName(playing).constData()), 0);
    // The opened file is whole: the item plays it on, and the new file is the library's to load.
    PLWaitFor([] { return false; }, std::chrono::seconds(1));   // past the item's look at its file
    p.now = p.now + 0.7;
    auto later = p.frame();
    ASSERT_TRUE(later);
    EXPECT_EQ(later->width(), 64);
    EXPECT_EQ(p.backend->playerItem(), item);
    EXPECT_FALSE(item->fileChanged());
}

// The quit stops every decode thread while movies play and a key-frame scan runs, before the
// program's statics go; nothing starts decoding afterwards.
TEST_F(PLAVFPlayerBackendReopenGL, TheStopAtQuitEndsEveryDecodeThread)
{
    const QString movie = codecMovie("first-H.264.mov", "64x48",
                                     {"-c:v", "libx264", "-g", "15", "-bf", "2", "-pix_fmt", "yuv420p"});
    ASSERT_FALSE(movie.isEmpty());
    std::vector<std::unique_ptr<Player>> players;
    std::vector<std::shared_ptr<PLAVFPlayerItem>> items;
    for (double rate : {1.0, -1.0, 0.0, 2.0}) {
        players.push_back(std::make_unique<Player>());
        Player& p = *players.back();
        ASSERT_TRUE(p.load(movie));
        p.backend->setRate(rate, PLTime::fromSeconds(1.0), PLTime::fromSeconds(p.now));
        ASSERT_TRUE(p.frame());
        items.push_back(p.backend->playerItem());
    }
    std::atomic<bool> scanned{false};
    players.front()->backend->loadVideoSyncSampleTimes([&](const QList<PLTime>&) { scanned = true; });

    PLAVFPlayerItem::stopAllForExit();
    for (const auto& item : items)
        EXPECT_FALSE(item->threadRunning());
    EXPECT_TRUE(PLAVFPlayerBackend::waitForWorkersForExit(10));
    EXPECT_TRUE(scanned.load());
    // A load after it makes no decode thread.
    Player late;
    EXPECT_FALSE(late.load(movie));
    EXPECT_FALSE(late.backend->playerItem());
    // The owners' own teardown still goes as ever.
    players.clear();
    PLAVFPlayerItem::_openAfterExitForTesting();
}
