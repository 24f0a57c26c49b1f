#pragma once
// What the movie player's tests share: a holder that loads nothing and answers what the test
// sets, a recorder of load outcomes and file-player calls, a manual clock and small movie files.
#include "media/library/PLFile.h"
#include "media/players/MediaLoad.h"
#include "media/players/movie/MediaPlayerAVF.h"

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
    static std::shared_ptr<FakeHolder> make()
    {
        auto h = std::make_shared<FakeHolder>();
        h->generalInit();
        return h;
    }

    bool isLoaded = false;
    double durationValue = 10.0;
    double fpsValue = 30.0;
    int loadsIssued = 0;
    int unloads = 0;
    int prerolls = 0;
    QString loadedPath;
    PLMoviePlayerHolderLoadToken token;
    std::shared_ptr<PLMoviePlayerStaticMediaSource> staticSource;
    std::vector<double> seeks;
    double lastRate = -100;
    int64_t lastLoopMode = -1;
    bool blackWanted = false;
    std::shared_ptr<PLMTLTextureImage> frame;

    bool loadFileAtPath(const QString& path, PLMoviePlayerHolderLoadToken loadToken) override
    {
        ++loadsIssued;
        loadedPath = path;
        token = std::move(loadToken);
        return !path.isEmpty();
    }
    bool loadFileAtPath(const QString& path, std::shared_ptr<PLMoviePlayerStaticMediaSource> source,
                        PLMoviePlayerHolderLoadToken loadToken) override
    {
        staticSource = std::move(source);
        return loadFileAtPath(path, std::move(loadToken));
    }
    void unload() override
    {
        ++unloads;
        isLoaded = false;
    }
    bool loaded() const override { return isLoaded; }
    bool preroll() override
    {
        ++prerolls;
        return isLoaded;
    }
    double durationInSeconds() const override { return durationValue; }
    double fps() const override { return fpsValue; }
    QRectF cleanApertureSettings() const override { return QRectF(0, 0, 0.5, 1); }
    std::function<void()> onSeek;   // runs inside the seek, where the player holds its render lock
    void seekToTime(double seconds) override
    {
        seeks.push_back(seconds);
        if (onSeek)
            onSeek();
    }
    void setRate(double rate) override { lastRate = rate; }
    void setLoopMode(int64_t mode) override { lastLoopMode = mode; }
    bool wantsBlackFrame() const override { return blackWanted; }
    std::shared_ptr<PLMTLTextureImage> allocBufferWithTexCache(const void*) override { return frame; }
    void renderUpkeep() override {}
    double currentTime() const override { return seeks.empty() ? 0 : seeks.back(); }
    bool loopReverseFlag() const override { return false; }

    // What a finished load tells the holder's delegate.
    void finish(MediaPlayerAVF& player, const QString& path)
    {
        isLoaded = true;
        player.moviePlayerHolderFinishedLoadingFileAtPathLoadToken(this, path, std::exchange(token, nullptr));
    }
};

class Recorder : public MediaPlayerAVFFileLink, public MediaLoadCompletionProtocol {
public:
    void finishedLoad(const std::shared_ptr<MediaLoad>& load, qint64 outcome) override
    {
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
        for (const auto& [l, o] : outcomes)
            if (l == load)
                return o;
        return LoadOutcome::notFinished;
    }

    std::mutex lock;
    std::vector<std::pair<std::shared_ptr<MediaLoad>, qint64>> outcomes;
    QRectF aperture{-1, -1, -1, -1};
    bool renderedNewFirstFrame = true;
    int blackFrames = 0;
    QString layer;
};

// A player whose holders are fakes, with a manual clock and a switchable admission gate.
struct Rig {
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::vector<std::shared_ptr<FakeHolder>> made;
    std::shared_ptr<std::atomic<double>> now = std::make_shared<std::atomic<double>>(1000.0);
    std::shared_ptr<std::atomic<bool>> admissionHeld = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<MediaPlayerAVF> player;
    QTemporaryDir dir;

    Rig()
    {
        MediaPlayerAVF::Settings s;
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
        if (attributes)
            l->captureAttributes(attributes);
        player->performLoad(l);
        return l;
    }
    FakeHolder* current() const { return static_cast<FakeHolder*>(player->playerHolder().get()); }
    // Loads a movie through a new holder and finishes it; the holder it played through.
    std::shared_ptr<FakeHolder> play(const std::shared_ptr<PLFile>& f, std::optional<QVariantMap> attributes = {})
    {
        const auto l = load(f, std::move(attributes));
        auto h = std::static_pointer_cast<FakeHolder>(player->playerHolder());
        if (h && !h->isLoaded)
            h->finish(*player, f->filePath());
        return h;
    }
};

} // namespace movietest
