/*
 * Lets the movie player run in a test without real media. Rig builds a MediaPlayerAVF whose holder
 * factory hands out FakeHolder objects, whose host time is a number the test sets, and whose file
 * link and load completion are both one Recorder. A fake holder keeps the load token it is given
 * until the test calls finish, which hands it back to the player, so the test picks the moment a
 * load ends. FakeClocks takes over the static clock seams for as long as it lives.
 */
#pragma once
// What the movie player's tests share: a holder that loads nothing and answers what the test
// sets, a recorder of load outcomes and file-player calls, a manual clock and small movie files.
#include "media/library/PLFile.h"
#include "media/players/MediaLoad.h"
#include "media/players/movie/MediaPlayerAVF.h"
#include "media/players/movie/MediaPlayerAVFClockSeams.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <utility>
#include <memory>
#include <mutex>
#include <vector>

namespace movietest {

class FakeHolder : public PLMoviePlayerHolder {
public:
    // generalInit runs once the object is complete and owned by a shared_ptr, so build fakes here
    // and not with a bare make_shared.
    static std::shared_ptr<FakeHolder> make()
    {
        auto h = std::make_shared<FakeHolder>();
        h->generalInit();
        return h;
    }

    // Set by finish and cleared by unload. Issuing a load leaves it alone, so a loaded holder
    // still answers loaded while a second load is pending.
    bool isLoaded = false;
    double durationValue = 10.0;
    double fpsValue = 30.0;
    int loadsIssued = 0;
    int unloads = 0;
    int prerolls = 0;
    QString loadedPath;
    // Kept from loadFileAtPath until finish takes it. A second load before that replaces it, so
    // only the latest load can be finished.
    PLMoviePlayerHolderLoadToken token;
    std::shared_ptr<PLMoviePlayerStaticMediaSource> staticSource;
    std::vector<double> seeks;
    // Stays at -100 until the first setRate, which tells "never called" apart from a rate of 0.
    // The -1 of lastLoopMode serves the same way.
    double lastRate = -100;
    int64_t lastLoopMode = -1;
    bool blackWanted = false;
    std::shared_ptr<PLMTLTextureImage> frame;

    bool loadFileAtPath(const QString& path, PLMoviePlayerHolderLoadToken loadToken) override
    {
        ++loadsIssued;
        loadedPath = path;
        token = std::move(loadToken);
        // An empty path is the one load that is refused, and it is still counted and its token
        // still stored.
        return !path.isEmpty();
    }
    bool loadFileAtPath(const QString& path, std::shared_ptr<PLMoviePlayerStaticMediaSource> source,
                        PLMoviePlayerHolderLoadToken loadToken) override
    {
        // Passing on to the other overload counts the load once. A later load without a source
        // does not clear staticSource.
        staticSource = std::move(source);
        return loadFileAtPath(path, std::move(loadToken));
    }
    void unload() override
    {
        // The token survives an unload, so a test can still call finish afterwards to play a load
        // that ends late.
        ++unloads;
        isLoaded = false;
    }
    bool loaded() const override { return isLoaded; }
    bool preroll() override
    {
        // Counted even when nothing is loaded and the answer is false.
        ++prerolls;
        return isLoaded;
    }
    double durationInSeconds() const override { return durationValue; }
    // In 600ths of a second, with the rest cut off: 10.0 s becomes 6000/600.
    PLTime duration() const override { return PLTime::make(qint64(durationValue * 600), 600); }
    double fps() const override { return fpsValue; }
    QRectF cleanApertureSettings() const override { return QRectF(0, 0, 0.5, 1); }
    std::function<void()> onSeek;   // runs inside the seek, where the player holds its render lock
    void seekToTime(double seconds) override
    {
        // The seek is recorded and the playhead moved before onSeek runs, so the callback already
        // reads the new position.
        seeks.push_back(seconds);
        playhead = seconds;
        if (onSeek)
            onSeek();
    }
    void setRate(double rate) override { lastRate = rate; }
    void setLoopMode(int64_t mode) override { lastLoopMode = mode; }
    // Runs in each question of a pass (a frame, black), on the pass's thread.
    std::function<void()> onPull;
    bool wantsBlackFrame() const override
    {
        // Runs before the flag is read, so a callback that changes blackWanted affects this very
        // answer. The same holds for frame in allocBufferWithTexCache.
        if (onPull)
            onPull();
        return blackWanted;
    }
    std::shared_ptr<PLMTLTextureImage> allocBufferWithTexCache(const void*) override
    {
        if (onPull)
            onPull();
        return frame;
    }
    void renderUpkeep() override {}
    // The playhead: the last seek, scratch or cue.
    double playhead = 0;
    double currentTime() const override { return playhead; }
    bool reversed = false;
    bool loopReverseFlag() const override { return reversed; }
    void setLoopReverseFlag(bool flag) override { reversed = flag; }
    double effectiveRate = 1;
    double effectiveTransportRate() const override { return effectiveRate; }
    // Scratch mode and what it was fed.
    bool scratching = false;
    int beginScratches = 0, endScratches = 0;
    struct Cue {
        double time;
        uint64_t hostTime;
        double velocity;
    };
    std::vector<Cue> cues;
    std::vector<double> scratchTimes;
    void beginScratching() override
    {
        ++beginScratches;
        scratching = true;
    }
    // Leaving external time drops the backward leg, as the engine's clock does.
    void endScratching() override
    {
        ++endScratches;
        scratching = false;
        reversed = false;
    }
    bool isScratching() const override { return scratching; }
    void scratchToTimeInSeconds(double seconds) override
    {
        // Unlike a cue, this is recorded and moves the playhead outside scratch mode too.
        scratchTimes.push_back(seconds);
        playhead = seconds;
    }
    void cueScratchToTimeInSeconds(double seconds, uint64_t atHostTime, double velocity) override
    {
        if (!scratching)
            return;   // the holder drops cues outside scratch mode
        cues.push_back({seconds, atHostTime, velocity});
        playhead = seconds;
    }
    // A negative outPoint means none is set, and endTime then follows durationValue even if that
    // changes later. An out point of 0 counts as set.
    double inPoint = 0, outPoint = -1;
    double startTime() const override { return inPoint; }
    void setStartTime(double seconds) override { inPoint = seconds; }
    double endTime() const override { return outPoint < 0 ? durationValue : outPoint; }
    void setEndTime(double seconds) override { outPoint = seconds; }

    // What a finished load tells the holder's delegate.
    void finish(MediaPlayerAVF& player, const QString& path)
    {
        // Set before the callback, so the player finds the holder loaded when it asks from inside
        // it.
        isLoaded = true;
        // The member is already null when the player runs, so a load issued from inside the
        // callback can store its own token without losing it. Calling finish again passes a null
        // token.
        player.moviePlayerHolderFinishedLoadingFileAtPathLoadToken(this, path, std::exchange(token, nullptr));
    }
};

// Clocks the movie player quantizes to, standing in for the clock plugins while the test runs.
class FakeClock : public MovieClockEngine {
public:
    // Two seconds for four beats makes half a second a beat, or 120 beats a minute.
    double measure = 2.0;
    qint64 beats = 4;
    qint64 elapsed = 0;
    double position = 0;
    double measureDuration() const override { return measure; }
    qint64 beatsPerMeasure() const override { return beats; }
    qint64 measuresElapsed() const override { return elapsed; }
    double measurePosition() const override { return position; }
};

// The seams are static and their callbacks hold `this`, so keep one instance alive at a time and
// do not copy it: a second one would replace the first one's callbacks, and whichever dies first
// clears them for both.
class FakeClocks {
public:
    explicit FakeClocks(const QStringList& names)
    {
        for (const QString& n : names)
            clocks.emplace_back(n, std::make_shared<FakeClock>());
        MovieClockSeams::clockPluginNames.set([this] {
            QStringList names;
            for (const auto& [n, c] : clocks)
                names << n;
            return names;
        });
        MovieClockSeams::clockEngineNamed.set([this](const QString& name) -> std::shared_ptr<MovieClockEngine> {
            // The first match wins if a name was given twice; an unknown name gives null.
            for (const auto& [n, c] : clocks)
                if (n == name)
                    return c;
            return nullptr;
        });
    }
    ~FakeClocks()
    {
        MovieClockSeams::clockPluginNames.set(nullptr);
        MovieClockSeams::clockEngineNamed.set(nullptr);
    }
    // The checked at() throws for an index past the end, and for a negative one too, since that
    // turns into a huge size_t.
    FakeClock& operator[](int i) { return *clocks.at(size_t(i)).second; }

    std::vector<std::pair<QString, std::shared_ptr<FakeClock>>> clocks;
};

class Recorder : public MediaPlayerAVFFileLink, public MediaLoadCompletionProtocol {
public:
    void finishedLoad(const std::shared_ptr<MediaLoad>& load, qint64 outcome) override
    {
        // The lock covers outcomes, so a test can poll outcomeOf while a load ends on another
        // thread. The other fields are not under it.
        std::lock_guard g(lock);
        outcomes.emplace_back(load, outcome);
    }
    void setCleanApertureSettings(const QRectF& rect) override { aperture = rect; }
    void setRenderedNewFileFirstFrame(bool rendered) override { renderedNewFirstFrame = rendered; }
    void setQuicktimeWantsBlackFrame() override { ++blackFrames; }
    QString layerName() const override { return layer; }

    qint64 outcomeOf(const std::shared_ptr<MediaLoad>& load)
    {
        std::lock_guard g(lock);
        // Loads are matched by pointer and the first recorded outcome wins. A repeated outcome
        // shows only in the outcomes list.
        for (const auto& [l, o] : outcomes)
            if (l == load)
                return o;
        return LoadOutcome::notFinished;
    }

    std::mutex lock;
    std::vector<std::pair<std::shared_ptr<MediaLoad>, qint64>> outcomes;
    QRectF aperture{-1, -1, -1, -1};
    // Starts true so that a call with false leaves a trace.
    bool renderedNewFirstFrame = true;
    int blackFrames = 0;
    QString layer;
};

// A player whose holders are fakes, with a manual clock and a switchable admission gate.
struct Rig {
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    // Every holder the factory made, in order. The list keeps them alive after the player drops
    // them, so their counters can still be read.
    std::vector<std::shared_ptr<FakeHolder>> made;
    // Shared with the settings callbacks by value, as is admissionHeld, so both values outlive the
    // rig if a callback does.
    std::shared_ptr<std::atomic<double>> now = std::make_shared<std::atomic<double>>(1000.0);
    std::shared_ptr<std::atomic<bool>> admissionHeld = std::make_shared<std::atomic<bool>>(false);
    // Declared after `made`, which the holder factory appends to, so the player is released first.
    std::shared_ptr<MediaPlayerAVF> player;
    QTemporaryDir dir;

    explicit Rig(bool manualNudgeTimer = false)
    {
        MediaPlayerAVF::Settings s;
        s.manualNudgeTimer = manualNudgeTimer;
        s.makeHolder = [this] {
            made.push_back(FakeHolder::make());
            return made.back();
        };
        s.hostSeconds = [now = now] { return now->load(); };
        s.admissionHeld = [held = admissionHeld] { return held->load(); };
        s.fileLink = recorder;
        player = MediaPlayerAVF::create(s);
        player->setLoadCompletion(recorder);
    }
    ~Rig() { player->prepareToBeDeleted(); }

    std::shared_ptr<PLFile> file(const char* name, qint64 type = PLFile::typeMovie, bool onDisk = true)
    {
        const QString path = dir.filePath(QLatin1String(name));
        // The bytes are no movie, which is enough because a fake holder never opens the path. With
        // onDisk false the path names a file that does not exist.
        if (onDisk) {
            QFile f(path);
            if (f.open(QIODevice::WriteOnly))
                f.write("movie bytes");
        }
        auto file = std::make_shared<PLFile>();
        file->setFilePath(path);
        file->setFileName(QLatin1String(name));
        file->setType(type);
        return file;
    }
    std::shared_ptr<MediaLoad> load(const std::shared_ptr<PLFile>& f, std::optional<QVariantMap> attributes = {})
    {
        auto l = MediaLoad::createWithFile(f, f);
        // Captured before performLoad, so the player already finds them on the load.
        if (attributes)
            l->captureAttributes(attributes);
        player->performLoad(l);
        return l;
    }
    // The cast holds because the rig's factory makes nothing but FakeHolder objects. Null when the
    // player has no holder.
    FakeHolder* current() const { return static_cast<FakeHolder*>(player->playerHolder().get()); }
    // Loads a movie through a new holder and finishes it; the holder it played through.
    std::shared_ptr<FakeHolder> play(const std::shared_ptr<PLFile>& f, std::optional<QVariantMap> attributes = {})
    {
        const auto l = load(f, std::move(attributes));
        auto h = std::static_pointer_cast<FakeHolder>(player->playerHolder());
        // A holder that is already loaded is not finished a second time, and without a holder the
        // result is null.
        if (h && !h->isLoaded)
            h->finish(*player, f->filePath());
        return h;
    }
    // Loads `name` through a new holder of that length and finishes it.
    std::shared_ptr<FakeHolder> playFor(double duration, const char* name = "a.mov")
    {
        const auto f = file(name);
        load(f);
        // Takes the newest holder made, so it relies on this load having asked the factory for
        // one.
        auto h = made.back();
        // Set before finish, so the player sees this length when it reacts to the finished load.
        h->durationValue = duration;
        h->finish(*player, f->filePath());
        return h;
    }
};

} // namespace movietest
