#include "media/players/FilePlayer.h"

#include "app/canvas/Canvas.h"
#include "app/canvas/PLFrame.h"
#include "app/pacing/PLFPSAdapt.h"
#include "media/library/PLFile.h"
#include "media/library/PLFileClip.h"
#include "media/library/PLFileManager.h"
#include "media/playback/player/PLMoviePlayer.h"
#include "media/players/MediaPlayerAudioController.h"
#include "media/players/MediaPlayerGenerated.h"
#include "media/players/MediaPlayerIMG.h"
#include "media/players/MediaPlayersSeams.h"
#include "media/players/PLGeneratedPictureFile.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "ui/controls/additions/PLFuzzyMatchSortHolder.h"
#include "ui/workspace/models/PLMenuItemRep.h"
#include "ui/workspace/PLMenuItemSearch.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace {

constexpr double kMovieDistressSeconds = 2.0;
constexpr double kAdmissionRecheckSeconds = 0.15;
constexpr double kInlineOnlineDeadline = 2.0;
constexpr double kOnlinePollPause = 0.01;
constexpr double kMaxFPS = 1000.0;

bool isOnlineStatus(qint64 s)
{
    return s == PLFile::statusRefreshPending || s == PLFile::statusLoaded || s == PLFile::statusCached;
}

bool isLiveType(qint64 type)
{
    switch (type) {
    case 5: case 7: case 23: case 25: case 30: case 32: case 40: case 43: return true;
    default: return false;
    }
}

double budgetForFileType(qint64 type)
{
    switch (type) {
    case 2: case 3: case 37: return 30.0;
    case 4: case 45: return 60.0;
    default: return 20.0;
    }
}

// Quartz Composer content: there is no composition runtime to warn about, so it counts as enabled.
bool quartzComposerContentEnabled()
{
    return true;
}

QString styleName(const std::optional<QVariantMap>& attributes, const QString& controlKey, bool* hasSnapshot = nullptr)
{
    if (!attributes)
        return {};
    const QVariantMap control = attributes->value(controlKey).toMap();
    if (hasSnapshot)
        *hasSnapshot = !control.isEmpty();
    return control.value(QStringLiteral("PUB")).toMap().value(QStringLiteral("selectedItemName")).toString();
}

QString sizeText(const QSizeF& s)
{
    return QStringLiteral("{%1, %2}").arg(s.width()).arg(s.height());
}

std::shared_ptr<PLFile> mediaOf(const std::shared_ptr<PLFile>& file)
{
    if (file && file->type() == PLFile::typeClip)
        if (auto clip = std::dynamic_pointer_cast<PLFileClip>(file))
            return clip->mediaFile();
    return file;
}

// One work queue for all file players: concurrent; the online poll may keep a worker a while.
QThreadPool& workPool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool();
        p->setObjectName(QStringLiteral("com.palund.Mirx.FilePlayer.work"));
        p->setMaxThreadCount(std::max(8, QThread::idealThreadCount() * 2));
        return p;
    }();
    return *pool;
}

} // namespace

bool FilePlayer::waitForWorkForExit(double seconds)
{
    const double s = std::isfinite(seconds) ? std::clamp(seconds, 0.0, 60.0) : 0.0;
    return workPool().waitForDone(int(s * 1000));
}

namespace {

class DefaultRuntime : public FilePlayerRuntime {
public:
    // The last owner may let go on the trigger queue itself; the queue then finishes on its own.
    DefaultRuntime() : trigger_(std::make_unique<SerialQueue>(QStringLiteral("com.palund.Mirx.FilePlayer.trigger"))) {}
    void trigger(std::function<void()> fn) override { trigger_->async(std::move(fn)); }
    void triggerSync(const std::function<void()>& fn) override { trigger_->sync(fn); }
    void triggerAfter(double seconds, std::function<void()> fn) override { trigger_->asyncAfter(seconds, std::move(fn)); }
    bool onTriggerQueue() const override { return trigger_->isCurrent(); }
    void work(std::function<void()> fn) override { workPool().start(std::move(fn)); }
    void main(std::function<void()> fn) override { runOnMain(std::move(fn)); }
    bool onMainThread() const override { return isMainThread(); }
    double now() const override
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    void sleep(double seconds) override { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

private:
    std::unique_ptr<SerialQueue> trigger_;
};

} // namespace

std::shared_ptr<FilePlayerRuntime> FilePlayerRuntime::createDefault()
{
    return std::make_shared<DefaultRuntime>();
}

std::shared_ptr<MediaPlayer> DefaultMediaPlayerFactory(qint64 sourceType)
{
    switch (sourceType) {
    case MediaSourceType::image: return std::make_shared<MediaPlayerIMG>();
    case MediaSourceType::coreImage: return std::make_shared<MediaPlayerGenerated>();
    case MediaSourceType::movie: return MediaPlayersSeams::makeMoviePlayer().value_or(nullptr);
    default: return nullptr;
    }
}

bool MovieTimecodeFollowModeEnabled()
{
    const QVariant v = UserDefaults::standardUserDefaults().objectForKey(QStringLiteral("MirxMovieTimecodeFollowMode"));
    return v.isValid() && v.toLongLong() == 1;
}

struct FilePlayer::Pipeline {
    std::shared_ptr<PLFile> currentFile;
    std::shared_ptr<MediaLoad> loadInProgress;
    std::shared_ptr<Trigger> nextTrigger;
    bool loadOverBudget = false;
    bool restoreClaimed = false;
    bool ejectDeferredBehindRestore = false;
    bool admissionRecheckArmed = false;
    bool admissionHoldLogged = false;
};

// ---------------------------------------------------------------- creation and retirement

std::shared_ptr<FilePlayer> FilePlayer::create(FilePlayerSetup setup)
{
    const MediaPlayerFactory make = setup.makePlayer ? setup.makePlayer : MediaPlayerFactory(DefaultMediaPlayerFactory);
    auto fp = std::make_shared<FilePlayer>(std::move(setup));
    const qint64 kinds[] = {MediaSourceType::movie, MediaSourceType::quartzComposer, MediaSourceType::image,
                            MediaSourceType::receiver, MediaSourceType::coreImage, MediaSourceType::isf,
                            MediaSourceType::vuo, MediaSourceType::touchDesigner};
    for (qint64 kind : kinds) {
        auto player = make(kind);
        if (!player)
            continue;
        player->setFilePlayer(fp);
        if (kind == MediaSourceType::movie || kind == MediaSourceType::receiver)
            player->setAudioController(fp->audioController_);
        fp->players_[kind] = std::move(player);
    }
    fp->defaultSourceFiles_ = PLFileManager::defaultManager()->limitedBuiltInSourceFiles();
    for (const auto& folder : fp->defaultSourceFiles_)
        if (folder)
            folder->addDelegate(fp->_asFileDelegate(), true);
    fp->updateMediaPlayerMenu();
    if (auto* app = QCoreApplication::instance()) {
        std::weak_ptr<FilePlayer> weak = fp;
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [weak] {
            if (auto self = weak.lock())
                self->applicationWillTerminate();
        });
    }
    fp->setLayerMode(false);
    return fp;
}

FilePlayer::FilePlayer(FilePlayerSetup setup)
    : runtime_(setup.runtime ? setup.runtime : FilePlayerRuntime::createDefault()),
      gate_(setup.gate),
      withInterface_(setup.withInterface),
      pipe_(std::make_unique<Pipeline>()),
      audioController_(MediaPlayerAudioController::create()),
      throttler_(PLFPSAdapt::create())
{
    if (!gate_.admissionHeld)
        gate_.admissionHeld = [] { return PLMoviePlayer::loadAdmissionHeld(); };
    if (!gate_.noteDistress)
        gate_.noteDistress = [] { PLMoviePlayer::noteLoadDistress(); };
    throttler_->setFPS(0.0);
    throttler_->resetBaseTime();
}

FilePlayer::~FilePlayer()
{
    if (!deleted_.load()) {
        PLLog("\t\tERR: %s- released without prepareToBeDeleted; tearing down from here", qPrintable(description()));
        prepareToBeDeleted();
    }
    _dropHeldTexture();
    if (view_ && !view_->parent()) {
        if (isMainThread())
            delete view_.data();
        else
            view_->deleteLater();
    }
}

void FilePlayer::prepareToBeDeleted()
{
    if (deleted_.load())
        return;
    // From the destructor there is no owner left to tell, and no shared self to hand out.
    const bool alive = !weak_from_this().expired();
    if (alive && rt()->onMainThread())
        _ejectInline();
    deleted_.store(true);

    PLFileArray held;
    auto step = [&] {
        Pipeline& p = *pipe_;
        held << p.currentFile << (p.nextTrigger ? p.nextTrigger->file : nullptr) << outgoingClip();
        {
            std::lock_guard g(publishLock_);
            publishedOutgoingClip_.reset();
        }
        p.currentFile.reset();
        if (p.loadInProgress)
            p.loadInProgress->markDisposed();
        p.loadInProgress.reset();
        p.nextTrigger.reset();
        p.restoreClaimed = false;
        p.ejectDeferredBehindRestore = false;
        _republish();
    };
    if (rt()->onTriggerQueue())
        step();
    else
        rt()->triggerSync(step);

    QSet<PLFile*> seen;
    for (const auto& f : held)
        if (f && !seen.contains(f.get())) {
            seen.insert(f.get());
            f->removeDelegate(this);
        }

    if (view_ && rt()->onMainThread())
        view_->setParent(nullptr);
    if (sourcesPopUp_)
        sourcesPopUp_->prepareToBeDeleted();
    if (ejectButton_)
        ejectButton_->prepareToBeDeleted();
    for (const auto& folder : defaultSourceFiles_)
        if (folder)
            folder->removeDelegate(this);
    if (!defaultSourceFiles_.isEmpty())
        PLFileManager::defaultManager()->purgeFiles(defaultSourceFiles_);
    for (auto& player : players_)
        if (player)
            player->prepareToBeDeleted();
    audioController_->prepareToBeDeleted();
}

QString FilePlayer::description() const
{
    const auto file = settledFile();
    return QStringLiteral("<FilePlayer %1>").arg(file ? file->fileName() : QString());
}

std::shared_ptr<FilePlayerDelegate> FilePlayer::delegate() const
{
    std::lock_guard g(delegateLock_);
    return delegate_.lock();
}

void FilePlayer::setDelegate(const std::weak_ptr<FilePlayerDelegate>& delegate)
{
    std::lock_guard g(delegateLock_);
    delegate_ = delegate;
}

void FilePlayer::setLayerMode(bool on)
{
    layerMode_.store(on);
    const qint64 told[] = {MediaSourceType::movie, MediaSourceType::receiver, MediaSourceType::quartzComposer,
                           MediaSourceType::vuo, MediaSourceType::touchDesigner};
    for (qint64 kind : told)
        if (auto p = playerForSourceType(kind))
            p->setLayerMode(on);
}

std::shared_ptr<PLFileDelegateProtocol> FilePlayer::_asFileDelegate()
{
    return std::static_pointer_cast<PLFileDelegateProtocol>(shared_from_this());
}

void FilePlayer::_removeFileDelegate(const std::shared_ptr<PLFile>& file)
{
    if (!file)
        return;
    std::weak_ptr<FilePlayer> weak = weak_from_this();
    rt()->work([weak, file] {
        if (auto self = weak.lock())
            file->removeDelegate(self.get());
    });
}

// ---------------------------------------------------------------- dispatch

void FilePlayer::_runOnWork(bool inlineRun, std::function<void()> fn)
{
    if (inlineRun)
        fn();
    else
        rt()->work(std::move(fn));
}

void FilePlayer::_runOnMain(bool inlineRun, std::function<void()> fn)
{
    if (inlineRun || rt()->onMainThread())
        fn();
    else
        rt()->main(std::move(fn));
}

void FilePlayer::_runOnTrigger(bool inlineRun, std::function<void()> fn)
{
    if (inlineRun)
        rt()->triggerSync(fn);
    else
        rt()->trigger(std::move(fn));
}

// ---------------------------------------------------------------- entry points

void FilePlayer::loadFile(const std::shared_ptr<PLFile>& file, bool retrigger)
{
    _enqueueTrigger(file, retrigger);
}

void FilePlayer::eject()
{
    _enqueueEject();
}

void FilePlayer::ejectButtonUsed()
{
    if (deleted_.load())
        return;
    ejectButtonUsed_.store(true);
    _dropHeldTexture();
    _enqueueEject();
}

void FilePlayer::applicationWillTerminate()
{
    _ejectInline();
}

void FilePlayer::_enqueueTrigger(const std::shared_ptr<PLFile>& file, bool retrigger)
{
    if (deleted_.load())
        return;
    ejectButtonUsed_.store(false);
    if (!file) {
        _enqueueEject();
        return;
    }
    auto trigger = std::make_shared<Trigger>(Trigger{file, retrigger});
    std::weak_ptr<FilePlayer> weak = weak_from_this();
    rt()->trigger([weak, trigger] {
        if (auto self = weak.lock())
            self->_trigger(trigger);
    });
}

void FilePlayer::_enqueueEject()
{
    if (deleted_.load())
        return;
    std::weak_ptr<FilePlayer> weak = weak_from_this();
    rt()->trigger([weak] {
        if (auto self = weak.lock())
            self->_ejectNow();
    });
}

void FilePlayer::finishedLoad(const std::shared_ptr<MediaLoad>& load, qint64 outcome)
{
    if (!load)
        return;
    std::weak_ptr<FilePlayer> weak = weak_from_this();
    rt()->trigger([weak, load, outcome] {
        if (auto self = weak.lock())
            self->_finishedLoad(load, outcome);
    });
}

// ---------------------------------------------------------------- trigger queue

void FilePlayer::_trigger(const std::shared_ptr<Trigger>& trigger)
{
    if (deleted_.load() || !trigger || !trigger->file)
        return;
    Pipeline& p = *pipe_;
    if (!trigger->retrigger) {
        const auto pending = p.nextTrigger ? p.nextTrigger->file : p.loadInProgress ? p.loadInProgress->file() : p.currentFile;
        if (pending == trigger->file)
            return;
    }
    if (p.restoreClaimed || p.loadInProgress || p.nextTrigger) {
        p.nextTrigger = trigger;
        _republish();
        if (p.loadInProgress && p.loadOverBudget && !p.restoreClaimed) {
            const auto over = p.loadInProgress;   // a copy: finishing clears the field
            _finishedLoad(over, LoadOutcome::superseded);
        }
        if (!p.loadInProgress && !p.restoreClaimed && p.nextTrigger)
            _armAdmissionRecheck();
        return;
    }
    _beginLoad(trigger);
}

void FilePlayer::_beginLoad(const std::shared_ptr<Trigger>& trigger)
{
    if (!trigger || deleted_.load())
        return;
    Pipeline& p = *pipe_;
    if (!p.restoreClaimed && gate_.admissionHeld()) {
        if (!p.admissionHoldLogged) {
            p.admissionHoldLogged = true;
            PLLog("*** engine distress: holding trigger admission (current clip keeps playing; newest trigger parked)");
        }
        p.nextTrigger = trigger;
        _republish();
        _armAdmissionRecheck();
        return;
    }
    if (p.admissionHoldLogged) {
        p.admissionHoldLogged = false;
        PLLog("*** engine distress cleared: trigger admission resumed");
    }
    if (!trigger->file)
        return;
    auto load = MediaLoad::createWithFile(trigger->file, mediaOf(trigger->file));
    p.loadInProgress = load;
    p.loadOverBudget = false;
    ejectButtonUsed_.store(false);
    const auto outgoing = _takeCurrentClip();
    _republish();
    _armBudget(load, trigger->file->type());
    _runLoadChain(load, outgoing, false, true);
}

void FilePlayer::_armBudget(const std::shared_ptr<MediaLoad>& load, qint64 fileType)
{
    std::weak_ptr<FilePlayer> weak = weak_from_this();
    rt()->triggerAfter(budgetForFileType(fileType), [weak, load] {
        if (auto self = weak.lock())
            self->_budgetExpired(load);
    });
    if (load->mediaFile() && load->mediaFile()->type() == PLFile::typeMovie) {
        rt()->triggerAfter(kMovieDistressSeconds, [weak, load] {
            auto self = weak.lock();
            if (!self || self->deleted() || self->pipe_->loadInProgress != load)
                return;
            PLLog("*** slow AVF load (>%0.1fs in flight)- noting engine distress", kMovieDistressSeconds);
            self->gate_.noteDistress();
        });
    }
}

void FilePlayer::_budgetExpired(const std::shared_ptr<MediaLoad>& load)
{
    Pipeline& p = *pipe_;
    if (deleted_.load() || !load || p.loadInProgress != load)
        return;
    if (!p.nextTrigger || p.restoreClaimed) {
        p.loadOverBudget = true;
        return;
    }
    _finishedLoad(load, LoadOutcome::superseded);
}

void FilePlayer::_finishedLoad(const std::shared_ptr<MediaLoad>& loadRef, qint64 outcome)
{
    const auto load = loadRef;   // callers may pass a field this clears
    if (!load)
        return;
    Pipeline& p = *pipe_;
    if (load == p.loadInProgress) {
        p.loadInProgress.reset();
        p.loadOverBudget = false;
        if (outcome == LoadOutcome::superseded)
            load->markDisposed();   // its file goes when the player's late report arrives
        else if (outcome == LoadOutcome::loaded)
            p.currentFile = load->file();
        else
            _disposeOfLoad(load, outcome);
        if (outcome == LoadOutcome::failed || outcome == LoadOutcome::missing)
            PLLog("\t\terr: %s %s, %s", outcome == LoadOutcome::missing ? "missing" : "failed to load",
                  qPrintable(load->file() ? load->file()->filePath() : QString()), "-[FilePlayer _finishedLoad:withOutcome:]");
        _republish();
        _startNextTrigger();
        return;
    }
    load->markDisposed();
    _disposeOfLoad(load, outcome);
}

void FilePlayer::_disposeOfLoad(const std::shared_ptr<MediaLoad>& load, qint64 outcome)
{
    if (!load || outcome == LoadOutcome::superseded)
        return;
    const Pipeline& p = *pipe_;
    const auto& file = load->file();
    if (!file || file == p.currentFile || (p.loadInProgress && file == p.loadInProgress->file())
        || (p.nextTrigger && file == p.nextTrigger->file))
        return;
    _removeFileDelegate(file);
}

void FilePlayer::_startNextTrigger()
{
    Pipeline& p = *pipe_;
    if (deleted_.load() || p.loadInProgress || p.restoreClaimed)
        return;
    auto next = std::move(p.nextTrigger);
    p.nextTrigger.reset();
    if (next)
        _beginLoad(next);
    else
        _republish();
}

void FilePlayer::_armAdmissionRecheck()
{
    Pipeline& p = *pipe_;
    if (p.admissionRecheckArmed)
        return;
    p.admissionRecheckArmed = true;
    std::weak_ptr<FilePlayer> weak = weak_from_this();
    rt()->triggerAfter(kAdmissionRecheckSeconds, [weak] {
        if (auto self = weak.lock()) {
            self->pipe_->admissionRecheckArmed = false;
            self->_startNextTrigger();
        }
    });
}

std::shared_ptr<PLFile> FilePlayer::_takeCurrentClip()
{
    Pipeline& p = *pipe_;
    if (p.currentFile) {
        {
            std::lock_guard g(publishLock_);
            publishedOutgoingClip_ = p.currentFile;
        }
        p.currentFile.reset();
        _republish();
    }
    return outgoingClip();
}

void FilePlayer::_dropLoadInProgress()
{
    Pipeline& p = *pipe_;
    if (p.loadInProgress)
        p.loadInProgress->markDisposed();
    p.loadInProgress.reset();
    p.loadOverBudget = false;
}

std::shared_ptr<PLFile> FilePlayer::_clearForEject()
{
    pipe_->nextTrigger.reset();
    _dropLoadInProgress();
    auto clip = _takeCurrentClip();
    _republish();
    return clip;
}

void FilePlayer::_ejectNow()
{
    if (deleted_.load())
        return;
    if (pipe_->restoreClaimed) {
        pipe_->ejectDeferredBehindRestore = true;
        return;
    }
    const auto clip = _clearForEject();
    const bool user = ejectButtonUsed_.load();
    std::weak_ptr<FilePlayer> weak = weak_from_this();
    rt()->main([weak, clip, user] {
        if (auto self = weak.lock())
            self->_tearDownClip(clip, MediaSourceType::none, user, true);
    });
}

bool FilePlayer::_loadMayInstall(const std::shared_ptr<MediaLoad>& load)
{
    if (deleted_.load() || pipe_->loadInProgress != load) {
        load->markDisposed();
        _finishedLoad(load, LoadOutcome::cancelled);
        return false;
    }
    return true;
}

void FilePlayer::_republish()
{
    const Pipeline& p = *pipe_;
    const auto settled = p.nextTrigger ? p.nextTrigger->file : p.loadInProgress ? p.loadInProgress->file() : p.currentFile;
    {
        std::lock_guard g(publishLock_);
        publishedSettledFile_ = settled;
    }
    publishedBusy_.store(p.nextTrigger || p.loadInProgress || p.restoreClaimed);
}

// ---------------------------------------------------------------- published reads

std::shared_ptr<PLFile> FilePlayer::settledFile() const
{
    std::lock_guard g(publishLock_);
    return publishedSettledFile_;
}

std::shared_ptr<PLFile> FilePlayer::outgoingClip() const
{
    std::lock_guard g(publishLock_);
    return publishedOutgoingClip_;
}

std::shared_ptr<MediaPlayer> FilePlayer::currentSource() const
{
    std::lock_guard g(publishLock_);
    return publishedSource_.player;
}

qint64 FilePlayer::currentMediaSourceType() const
{
    std::lock_guard g(publishLock_);
    return publishedSource_.type;
}

qint64 FilePlayer::sourceType() const
{
    const auto p = currentSource();
    return p ? p->sourceType() : MediaSourceType::none;
}

void FilePlayer::_publishSource(const std::shared_ptr<MediaPlayer>& player, qint64 type)
{
    std::lock_guard g(publishLock_);
    publishedSource_ = FilePlayerSource{player, type};
}

std::shared_ptr<MediaPlayer> FilePlayer::playerForSourceType(qint64 type) const
{
    if (type < 0 || type >= qint64(std::size(players_)))
        return nullptr;
    return players_[type];
}

// ---------------------------------------------------------------- main thread: ejects and claims

void FilePlayer::_ejectInline()
{
    if (deleted_.load())
        return;
    std::shared_ptr<PLFile> clip;
    rt()->triggerSync([&] { clip = _clearForEject(); });
    _tearDownClip(clip, MediaSourceType::none, ejectButtonUsed_.load(), true);
}

void FilePlayer::_ejectToBlackInline()
{
    if (deleted_.load())
        return;
    ejectButtonUsed_.store(true);
    _dropHeldTexture();
    std::shared_ptr<PLFile> clip;
    rt()->triggerSync([&] { clip = _takeCurrentClip(); });
    _tearDownClip(clip, MediaSourceType::none, true, true);
}

bool FilePlayer::_claimForRestore()
{
    bool granted = false;
    rt()->triggerSync([&] {
        Pipeline& p = *pipe_;
        if (p.restoreClaimed) {
            PLLog("\t\terr: restore claim was already held, %s", "-[FilePlayer _claimForRestore]");
            return;
        }
        p.restoreClaimed = true;
        p.nextTrigger.reset();
        _dropLoadInProgress();
        _republish();
        granted = true;
    });
    return granted;
}

void FilePlayer::_releaseRestoreClaim()
{
    rt()->triggerSync([&] {
        Pipeline& p = *pipe_;
        p.restoreClaimed = false;
        _republish();
        if (p.ejectDeferredBehindRestore) {
            p.ejectDeferredBehindRestore = false;
            _ejectNow();
        } else {
            _startNextTrigger();
        }
    });
}

void FilePlayer::_runLoadChainInline(const std::shared_ptr<PLFile>& file, bool updatesMenuSelection)
{
    if (!file || deleted_.load())
        return;
    auto load = MediaLoad::createWithFile(file, mediaOf(file));
    std::shared_ptr<PLFile> outgoing;
    rt()->triggerSync([&] {
        Pipeline& p = *pipe_;
        p.loadInProgress = load;
        p.loadOverBudget = false;
        ejectButtonUsed_.store(false);
        outgoing = _takeCurrentClip();
        _republish();
        _armBudget(load, file->type());
    });
    _runLoadChain(load, outgoing, true, updatesMenuSelection);
}

bool FilePlayer::_teardownIsStale(const std::shared_ptr<PLFile>& clip) const
{
    return clip && clip != outgoingClip();
}

void FilePlayer::_tearDownClip(const std::shared_ptr<PLFile>& clip, qint64 toType, bool userEjected, bool ejectingToNothing)
{
    if (deleted_.load())
        return;
    auto c = clip;
    if (_teardownIsStale(c)) {
        if (!ejectingToNothing || settledFile() || busy()) {
            PLLog("*** stale teardown of %s dropped- a newer taker has the layer", qPrintable(c->filePath()));
            return;
        }
        PLLog("*** stale eject of %s: clip already torn down, emptying the layer", qPrintable(c->filePath()));
        c.reset();
    }
    _announceWillEject(c, ejectingToNothing);
    _swapToSourceType(toType, c, userEjected, ejectingToNothing);
}

void FilePlayer::_tearDownClipForLoad(std::shared_ptr<PLFile> clip, const std::shared_ptr<MediaLoad>& load)
{
    if (deleted_.load() || !load)
        return;
    const auto outgoing = clip;
    if (_teardownIsStale(clip)) {
        PLLog("*** stale clip %s already torn down- load installs with no outgoing clip", qPrintable(clip->filePath()));
        clip.reset();
    }
    _announceWillEject(clip, false);
    const bool sameFile = outgoing && outgoing == load->file();
    if (sameFile)
        outgoing->addDelegate(_asFileDelegate(), false);
    load->captureAttributes(load->file() ? std::optional<QVariantMap>(load->file()->attributesCopy()) : std::nullopt);
    const qint64 type = sourceTypeForFile(load->mediaFile(), load->attributes());
    if (!(sameFile && type == MediaSourceType::movie && currentMediaSourceType() == MediaSourceType::movie))
        _swapToSourceType(type, clip, false, false);
}

void FilePlayer::_announceWillEject(const std::shared_ptr<PLFile>& clip, bool ejectingToNothing)
{
    if (clip || ejectingToNothing)
        if (auto d = delegate())
            d->filePlayerWillEjectFile(this, clip);
    if (!clip)
        return;
    clip->removeDelegate(this);
    std::lock_guard g(publishLock_);
    if (publishedOutgoingClip_ == clip)
        publishedOutgoingClip_.reset();
}

void FilePlayer::_swapToSourceType(qint64 type, const std::shared_ptr<PLFile>& clip, bool userEjected, bool ejectingToNothing)
{
    if (clip || ejectingToNothing) {
        if (auto d = delegate()) {
            const auto current = currentSource();
            if (current)
                current->setClipBeingTornDown(true);
            if (userEjected)
                d->filePlayerUserEjectedFile(this, clip);
            else
                d->filePlayerDidEjectFile(this, clip);
            if (current)
                current->setClipBeingTornDown(false);
        }
    }
    _useSourceType(type);
    if (ejectingToNothing) {
        {
            std::lock_guard g(stateLock_);
            pendingMenuSelection_.clear();
            selectedMenuPath_.clear();
        }
        _showMenuSelection(QString());
        NotificationCenter::defaultCenter().post(QStringLiteral("PLFileEjectedNotification"), clip.get());
    }
}

// ---------------------------------------------------------------- the load chain

void FilePlayer::_runLoadChain(const std::shared_ptr<MediaLoad>& load, const std::shared_ptr<PLFile>& outgoingClip,
                               bool inlineRun, bool updatesMenuSelection)
{
    if (!load)
        return;
    std::weak_ptr<FilePlayer> weak = weak_from_this();
    _runOnWork(inlineRun, [weak, load, outgoingClip, inlineRun, updatesMenuSelection] {
        auto self = weak.lock();
        if (!self)
            return;
        qint64 result = self->_loadStepRegister(load);
        bool defer = false;
        if (result == LoadOutcome::loaded) {
            if (inlineRun && self->_inlineLoadDefersResolve(load))
                defer = true;
            else
                result = self->_loadStepResolve(load, inlineRun);
        }
        if (result != LoadOutcome::loaded) {
            self->_loadStepResolveFailed(load, outgoingClip, inlineRun, result);
            return;
        }
        if (inlineRun) {
            bool may = false;
            self->rt()->triggerSync([&] { may = self->_loadMayInstall(load); });
            if (may)
                self->_loadStepInstall(load, outgoingClip, true, defer, updatesMenuSelection);
            return;
        }
        self->rt()->trigger([weak, load, outgoingClip, updatesMenuSelection] {
            if (auto s = weak.lock())
                if (s->_loadMayInstall(load))
                    s->_loadStepInstall(load, outgoingClip, false, false, updatesMenuSelection);
        });
    });
}

qint64 FilePlayer::_loadStepRegister(const std::shared_ptr<MediaLoad>& load)
{
    if (!load->file() || deleted_.load())
        return LoadOutcome::cancelled;
    return load->file()->addDelegate(_asFileDelegate(), true) ? LoadOutcome::loaded : LoadOutcome::cancelled;
}

qint64 FilePlayer::_loadStepResolve(const std::shared_ptr<MediaLoad>& load, bool inlineRun)
{
    qint64 result = _bringFileOnline(load->file(), load, inlineRun);
    if (result == LoadOutcome::loaded && load->mediaFile() != load->file())
        result = _bringFileOnline(load->mediaFile(), load, inlineRun);
    return result;
}

qint64 FilePlayer::_bringFileOnline(const std::shared_ptr<PLFile>& file, const std::shared_ptr<MediaLoad>& load, bool inlineRun)
{
    if (!file)
        return LoadOutcome::cancelled;
    if (isOnlineStatus(file->status()))
        return LoadOutcome::loaded;
    const qint64 fallback = isLiveType(file->mediaFileType()) ? LoadOutcome::loaded : LoadOutcome::missing;
    if (file->status() == PLFile::statusMissing)
        return fallback;
    if (file->loadIfNeeded())
        return LoadOutcome::loaded;
    const double deadline = rt()->now() + kInlineOnlineDeadline;
    for (;;) {
        if (inlineRun && rt()->now() > deadline) {
            PLLog("\t\terr: gave up waiting for %s to come online, %s", qPrintable(file->filePath()),
                  "-[FilePlayer _bringFileOnline:forLoad:runningInline:]");
            return LoadOutcome::cancelled;
        }
        if (deleted_.load() || file->deleted() || (!inlineRun && load->disposed()))
            return LoadOutcome::cancelled;
        const qint64 s = file->status();
        if (isOnlineStatus(s))
            return LoadOutcome::loaded;
        if (s == PLFile::statusMissing)
            return fallback;
        if (inlineRun || s == PLFile::statusLoading || s == PLFile::statusCaching) {
            rt()->sleep(kOnlinePollPause);
            continue;
        }
        if (file->loadIfNeeded())
            return LoadOutcome::loaded;
        rt()->sleep(kOnlinePollPause);
    }
}

bool FilePlayer::_inlineLoadDefersResolve(const std::shared_ptr<MediaLoad>& load) const
{
    const auto& media = load->mediaFile();
    if (!media)
        return false;
    const qint64 t = media->type();
    if (t != PLFile::typeMovie && t != PLFile::typeGIF && t != PLFile::typePDF)
        return false;
    const qint64 s = media->status();
    return s != PLFile::statusMissing && !isOnlineStatus(s);
}

void FilePlayer::_loadStepInstall(const std::shared_ptr<MediaLoad>& load, const std::shared_ptr<PLFile>& outgoingClip,
                                  bool inlineRun, bool deferringResolve, bool updatesMenuSelection)
{
    sourceLoadingCount_.fetch_add(1);
    std::weak_ptr<FilePlayer> weak = weak_from_this();
    _runOnMain(inlineRun, [weak, load, outgoingClip, inlineRun, deferringResolve, updatesMenuSelection] {
        auto self = weak.lock();
        if (!self)
            return;
        if (load->disposed()) {
            self->sourceLoadingCount_.fetch_sub(1);
            self->_runOnTrigger(inlineRun, [weak, load] {
                if (auto s = weak.lock())
                    s->_finishedLoad(load, LoadOutcome::cancelled);
            });
            return;
        }
        self->_tearDownClipForLoad(outgoingClip, load);
        self->throttler_->resetBaseTime();
        if (auto d = self->delegate())
            d->filePlayerWillLoadFile(self.get(), load->file());
        if (deferringResolve) {
            self->sourceLoadingCount_.fetch_sub(1);
            self->rt()->work([weak, load, updatesMenuSelection] {
                if (auto s = weak.lock())
                    s->_loadStepDeferredResolve(load, updatesMenuSelection);
            });
            return;
        }
        self->_runOnWork(inlineRun, [weak, load, inlineRun, updatesMenuSelection] {
            if (auto s = weak.lock())
                s->_loadStepHandOff(load, inlineRun, updatesMenuSelection);
        });
    });
}

void FilePlayer::_loadStepHandOff(const std::shared_ptr<MediaLoad>& load, bool inlineRun, bool updatesMenuSelection)
{
    std::weak_ptr<FilePlayer> weak = weak_from_this();
    const auto current = currentSource();
    if (!current || load->disposed()) {
        sourceLoadingCount_.fetch_sub(1);
        _runOnTrigger(inlineRun, [weak, load] {
            if (auto s = weak.lock())
                s->_finishedLoad(load, LoadOutcome::cancelled);
        });
        return;
    }
    // An image styled by a composition: the still player still makes the picture it draws.
    if (current->sourceType() == MediaSourceType::quartzComposer && load->mediaFile()
        && load->mediaFile()->type() == PLFile::typeImage)
        if (auto img = std::dynamic_pointer_cast<MediaPlayerIMG>(srcIMG()))
            img->prepareBufferForFile(load->mediaFile());
    current->performLoad(load);
    // The owner's call is queued before the count drops, so whoever sees the count at 0 finds it
    // queued already.
    _runOnMain(inlineRun, [weak, load, updatesMenuSelection] {
        auto self = weak.lock();
        if (!self || load->disposed())
            return;
        if (auto d = self->delegate())
            d->filePlayerLoadedNewFile(self.get(), load->file());
        if (updatesMenuSelection)
            self->_applyPendingMenuSelection();
    });
    sourceLoadingCount_.fetch_sub(1);
}

void FilePlayer::_loadStepDeferredResolve(const std::shared_ptr<MediaLoad>& load, bool updatesMenuSelection)
{
    const qint64 result = _loadStepResolve(load, false);
    if (result != LoadOutcome::loaded) {
        _loadStepResolveFailed(load, nullptr, false, result);
        return;
    }
    std::weak_ptr<FilePlayer> weak = weak_from_this();
    if (load->disposed()) {
        rt()->trigger([weak, load] {
            if (auto s = weak.lock())
                s->_finishedLoad(load, LoadOutcome::cancelled);
        });
        return;
    }
    if (load->file()) {
        const QVariant chapters = load->file()->attributesCopy().value(QStringLiteral("chapters"));
        if (chapters.isValid())
            load->addLateAttribute(chapters, QStringLiteral("chapters"));
    }
    sourceLoadingCount_.fetch_add(1);
    _loadStepHandOff(load, false, updatesMenuSelection);
}

void FilePlayer::_loadStepResolveFailed(const std::shared_ptr<MediaLoad>& load, const std::shared_ptr<PLFile>& outgoingClip,
                                        bool inlineRun, qint64 outcome)
{
    std::weak_ptr<FilePlayer> weak = weak_from_this();
    _runOnMain(inlineRun, [weak, load, outgoingClip] {
        auto self = weak.lock();
        if (!self || load->disposed())
            return;
        self->sourceLoadingCount_.fetch_add(1);
        self->_tearDownClip(outgoingClip, MediaSourceType::none, false, false);
        self->sourceLoadingCount_.fetch_sub(1);
    });
    _runOnTrigger(inlineRun, [weak, load, outcome] {
        if (auto s = weak.lock())
            s->_finishedLoad(load, outcome);
    });
}

// ---------------------------------------------------------------- source kinds

qint64 FilePlayer::sourceTypeForFile(const std::shared_ptr<PLFile>& mediaFile, const std::optional<QVariantMap>& attributes)
{
    if (!mediaFile)
        return MediaSourceType::none;
    // Pictures drawn by the player stand in for generators.
    if (std::dynamic_pointer_cast<PLGeneratedPictureFile>(mediaFile))
        return MediaSourceType::coreImage;
    const qint64 type = mediaFile->type();
    switch (type) {
    case 1: case 36: case 38: return MediaSourceType::movie;
    case 2: return MediaSourceType::quartzComposer;
    case 3: {
        bool styled = false;
        const QString name = styleName(attributes, QStringLiteral("IMGStyleControl"), &styled);
        if (styled && !name.isEmpty() && QFileInfo(name).suffix().compare(QLatin1String("qtz"), Qt::CaseInsensitive) == 0
            && quartzComposerContentEnabled())
            return MediaSourceType::quartzComposer;
        return MediaSourceType::image;
    }
    case 4: {
        const QString name = styleName(attributes, QStringLiteral("TXTStyleControl"));
        if (name.isEmpty())
            return MediaSourceType::quartzComposer;
        const QString ext = QFileInfo(name).suffix().toLower();
        if (ext == QLatin1String("qtz") && quartzComposerContentEnabled())
            return MediaSourceType::quartzComposer;
        if (ext == QLatin1String("tox"))
            return MediaSourceType::touchDesigner;
        return MediaSourceType::vuo;
    }
    case 8: return MediaSourceType::coreImage;
    case 34: return MediaSourceType::isf;
    case 37: return MediaSourceType::vuo;
    case 45: return MediaSourceType::touchDesigner;
    default: return isLiveType(type) ? MediaSourceType::receiver : MediaSourceType::none;
    }
}

void FilePlayer::useSourceType(qint64 type)
{
    if (deleted_.load())
        return;
    if (rt()->onMainThread()) {
        _swapSourceTypeLive(type);
        return;
    }
    std::weak_ptr<FilePlayer> weak = weak_from_this();
    rt()->main([weak, type] {
        if (auto self = weak.lock())
            self->_swapSourceTypeLive(type);
    });
}

void FilePlayer::_swapSourceTypeLive(qint64 type)
{
    if (deleted_.load() || type == currentMediaSourceType())
        return;
    const auto d = delegate();
    if (!busy() && currentSource() && d) {
        const auto file = settledFile();
        d->filePlayerWillEjectFile(this, file);
        _useSourceType(type);
        if (ejectButtonUsed_.load())
            d->filePlayerUserEjectedFile(this, file);
        else
            d->filePlayerDidEjectFile(this, file);
        return;
    }
    _useSourceType(type);
}

void FilePlayer::_useSourceType(qint64 type)
{
    if (deleted_.load())
        return;
    const auto next = playerForSourceType(type);
    const auto previous = currentSource();
    if (next != previous || type != currentMediaSourceType())
        _publishSource(next, type);
    if (previous)
        previous->eject();
    if (next == previous || !view_)
        return;
    if (shownPlayerView_)
        shownPlayerView_->setParent(nullptr);
    shownPlayerView_ = next ? next->view() : nullptr;
    if (shownPlayerView_)
        if (auto* holder = view_->findChild<QWidget*>(QStringLiteral("FilePlayerSourceView")))
            holder->layout()->addWidget(shownPlayerView_);
}

// ---------------------------------------------------------------- render thread

void FilePlayer::_dropHeldTexture()
{
    std::lock_guard g(lastRenderedTexLock_);
    lastRenderedTex_.reset();
}

void FilePlayer::setQuicktimeWantsBlackFrame()
{
    _dropHeldTexture();
}

bool FilePlayer::holdsLastTexture() const
{
    std::lock_guard g(lastRenderedTexLock_);
    return lastRenderedTex_ != nullptr;
}

std::shared_ptr<PLFrame> FilePlayer::allocAndRenderFrameInCommandBuffer(const std::shared_ptr<PLMTLCommandBuffer>& commandBuffer)
{
    if (deleted_.load())
        return nullptr;
    const int loading = sourceLoadingCount_.load();
    const bool userEjected = ejectButtonUsed_.load();
    const bool firstFrameRendered = renderedNewFileFirstFrame_.load();
    if (loading > 0) {
        std::lock_guard g(lastRenderedTexLock_);
        return lastRenderedTex_ ? PLFrame::createWithTexture(lastRenderedTex_) : nullptr;
    }
    FilePlayerSource source;
    {
        std::lock_guard g(publishLock_);
        source = publishedSource_;
    }
    std::shared_ptr<PLFrame> frame;
    if (source.player) {
        bool ask = true;
        if (source.type != MediaSourceType::movie)
            ask = throttler_->timeForAnotherFrame();
        if (ask)
            frame = source.player->allocAndRenderFrameInCommandBuffer(commandBuffer);
    }
    const auto fresh = frame ? frame->texture() : nullptr;
    if (fresh) {
        std::lock_guard g(lastRenderedTexLock_);
        lastRenderedTex_ = fresh;
    } else if (!userEjected) {
        std::lock_guard g(lastRenderedTexLock_);
        if (lastRenderedTex_) {
            if (!frame)
                frame = std::make_shared<PLFrame>();
            frame->setTexture(lastRenderedTex_);
        }
    }
    if (fresh && !firstFrameRendered) {
        if (auto d = delegate())
            d->filePlayerRenderingFirstFrameOfNewFile(this);
        renderedNewFileFirstFrame_.store(true);
    }
    return frame;
}

void FilePlayer::renderUpkeep()
{
    if (deleted_.load() || sourceLoadingCount_.load() > 0)
        return;
    if (auto p = currentSource())
        p->renderUpkeep();
}

// ---------------------------------------------------------------- size, rate, aperture

QSizeF FilePlayer::playerSize() const
{
    std::lock_guard g(stateLock_);
    return playerSize_;
}

void FilePlayer::setPlayerSize(const QSizeF& size)
{
    if (deleted_.load())
        return;
    const double limit = Canvas::max2DTextureSize();
    const auto side = [limit](double v) { return std::isnan(v) ? limit : std::clamp(v, 1.0, limit); };
    const QSizeF stored(side(size.width()), side(size.height()));
    QSizeF old;
    {
        std::lock_guard g(stateLock_);
        old = playerSize_;
        playerSize_ = stored;
    }
    if (auto p = currentSource())
        p->setPlayerSize(stored);
    if (old != stored || stored != size)
        if (auto d = delegate())
            d->filePlayerSizeChanged(this, old, stored);
}

QString FilePlayer::playerSizeString() const
{
    return sizeText(playerSize());
}

void FilePlayer::setPlayerSizeString(const QString& text)
{
    if (text.isEmpty())
        return;
    if (auto size = PLSnapshotValue::size(text))
        setPlayerSize(*size);
}

double FilePlayer::playerFPS() const
{
    if (deleted_.load() || !throttler_)
        return 1.0;
    const auto p = currentSource();
    if (p && p->sourceType() == MediaSourceType::movie)
        return p->nativeFPS();
    if (p && p->sourceType() == MediaSourceType::receiver)
        return 0.0;
    return throttler_->fps();
}

void FilePlayer::setPlayerFPS(double fps)
{
    if (deleted_.load() || !throttler_ || std::isnan(fps))
        return;
    fps = std::clamp(fps, 0.0, kMaxFPS);
    const double old = throttler_->fps();
    if (old == fps)
        return;
    throttler_->setFPS(fps);
    if (auto d = delegate())
        d->filePlayerFpsChanged(this, old, fps);
}

QRectF FilePlayer::cleanApertureSettings() const
{
    std::lock_guard g(stateLock_);
    return cleanAperture_;
}

void FilePlayer::setCleanApertureSettings(const QRectF& rect)
{
    QRectF old;
    {
        std::lock_guard g(stateLock_);
        old = cleanAperture_;
        cleanAperture_ = rect;
    }
    if (old != rect)
        if (auto d = delegate())
            d->filePlayerCleanApertureSettingsChanged(this, old, rect);
}

QSizeF FilePlayer::minViewSize() const
{
    std::lock_guard g(stateLock_);
    return minViewSize_;
}

void FilePlayer::setMinViewSize(const QSizeF& size)
{
    std::lock_guard g(stateLock_);
    minViewSize_ = size;
}

// ---------------------------------------------------------------- attributes

FileAttributeDescriptorList FilePlayer::fileAttributes() const
{
    if (deleted_.load())
        return {};
    FileAttributeDescriptorList list;
    const auto p = currentSource();
    if (!p)
        return list;
    const auto children = p->fileAttributes();
    if (!children.isEmpty())
        list << FileAttributeDescriptor::attributeWithKey(QStringLiteral("mediaPlayerKey"), QStringLiteral("currentSource"),
                                                          QStringLiteral("Playback Controls"), MediaAttributeKind::subObject,
                                                          children);
    const qint64 kind = p->sourceType();
    const bool movieOrReceiver = kind == MediaSourceType::movie || kind == MediaSourceType::receiver;
    if (!movieOrReceiver && p != srcIMG())
        list << FileAttributeDescriptor::attributeWithKey(QStringLiteral("playerSize"), QStringLiteral("playerSizeString"),
                                                          QStringLiteral("Render Size"), MediaAttributeKind::value, {}, 4);
    if (!movieOrReceiver)
        list << FileAttributeDescriptor::attributeWithKey(QStringLiteral("fps"), QStringLiteral("playerFPS"),
                                                          QStringLiteral("Render FPS"), MediaAttributeKind::value, {}, 7);
    return list;
}

QVariant FilePlayer::valueForAttributeKey(const QString& key) const
{
    if (deleted_.load())
        return {};
    for (const auto& d : fileAttributes()) {
        QVariant found;
        if (d->attributeType() == MediaAttributeKind::subObject) {
            if (auto p = currentSource())
                found = p->valueForAttributeKey(key);
        } else if (d->attributeType() == MediaAttributeKind::value && d->attributeKey() == key) {
            if (d->attributeKeyPath() == QLatin1String("playerSizeString"))
                found = playerSizeString();
            else if (d->attributeKeyPath() == QLatin1String("playerFPS"))
                found = playerFPS();
        }
        if (found.isValid())
            return found;
    }
    return {};
}

void FilePlayer::setValue(const QVariant& value, const QString& forAttributeKey)
{
    if (deleted_.load())
        return;
    for (const auto& d : fileAttributes()) {
        if (d->attributeType() == MediaAttributeKind::subObject) {
            const auto p = currentSource();
            if (!p)
                continue;
            // A layer's player keeps its settings while it loads.
            if (p->isLoading() && d->attributeKey() == QLatin1String("mediaPlayerKey") && layerMode())
                continue;
            p->setValue(value, forAttributeKey);
        } else if (d->attributeType() == MediaAttributeKind::value && d->attributeKey() == forAttributeKey) {
            if (d->attributeKeyPath() == QLatin1String("playerSizeString")) {
                if (auto size = PLSnapshotValue::size(value))
                    setPlayerSize(*size);
            } else if (d->attributeKeyPath() == QLatin1String("playerFPS")) {
                if (auto fps = PLSnapshotValue::number(value))
                    setPlayerFPS(*fps);
            }
        }
    }
}

void FilePlayer::loadAttributesFromDictionary(const QVariantMap& dict)
{
    for (auto it = dict.cbegin(); it != dict.cend(); ++it)
        if (it.value().isValid())
            setValue(it.value(), it.key());
}

// ---------------------------------------------------------------- other state

void FilePlayer::setUIItemDescription(const QString& description)
{
    if (deleted_.load())
        return;
    {
        std::lock_guard g(stateLock_);
        uiItemDescription_ = description;
    }
    if (sourcesPopUp_)
        sourcesPopUp_->setUIItemDescription(QStringLiteral("%1 -> 'Use Source'").arg(description));
    if (ejectButton_)
        ejectButton_->setUIItemDescription(description);
    const qint64 told[] = {MediaSourceType::quartzComposer, MediaSourceType::receiver, MediaSourceType::image,
                           MediaSourceType::coreImage, MediaSourceType::isf, MediaSourceType::movie};
    for (qint64 kind : told)
        if (auto p = playerForSourceType(kind))
            p->setUIItemDescription(description);
}

QString FilePlayer::uiItemDescription() const
{
    std::lock_guard g(stateLock_);
    return uiItemDescription_;
}

void FilePlayer::resetToDefault()
{
    if (deleted_.load())
        return;
    if (auto p = srcAVF())
        p->resetToDefault();
    audioController_->setVolume(1.0);
    if (auto p = srcReceiver())
        p->resetToDefault();
}

double FilePlayer::duration() const
{
    const auto p = deleted_.load() ? nullptr : currentSource();
    return p ? p->duration() : -1.0;
}

double FilePlayer::currentTime() const
{
    const auto p = deleted_.load() ? nullptr : currentSource();
    return p ? p->currentTime() : 0.0;
}

double FilePlayer::timeRemaining() const
{
    const auto p = deleted_.load() ? nullptr : currentSource();
    return p ? p->timeRemaining() : 0.0;
}

double FilePlayer::normalizedAdjustedCurrentTime() const
{
    const auto p = deleted_.load() ? nullptr : currentSource();
    return p && p->sourceType() == MediaSourceType::movie ? p->normalizedAdjustedCurrentTime() : 0.0;
}

// ---------------------------------------------------------------- interface

QWidget* FilePlayer::uiView()
{
    if (!view_ && withInterface_ && !deleted_.load())
        _buildInterface();
    return view_;
}

void FilePlayer::_buildInterface()
{
    auto* view = new QWidget();
    view->setObjectName(QStringLiteral("FilePlayerView"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* holder = new QWidget(view);
    holder->setObjectName(QStringLiteral("FilePlayerSourceView"));
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(holder, 1);
    auto* row = new QHBoxLayout();
    auto* popUp = new PLPopUpButton(view);
    popUp->setObjectName(QStringLiteral("sourcesPopUpButton"));
    // The choice is read as it is made (see the action below), so the item fires where it chose.
    popUp->setTriggerOnMain(false);
    auto* eject = new PLButton(view);
    eject->setObjectName(QStringLiteral("ejectButton"));
    eject->setTitle(QStringLiteral("Eject"));
    eject->setButtonType(0);   // momentary: every press ejects
    eject->setTriggerOnMain(true);
    row->addWidget(popUp, 1);
    row->addWidget(eject);
    layout->addLayout(row);
    view->setMinimumSize(minViewSize().toSize());
    view_ = view;
    sourcesPopUp_ = popUp;
    ejectButton_ = eject;

    std::weak_ptr<FilePlayer> weak = weak_from_this();
    eject->setAction([weak](const std::shared_ptr<MirxObject>&, const PLUISender&) {
        if (auto self = weak.lock())
            self->ejectButtonUsed();
    });
    // The entry's path is taken the moment it is chosen: a queued menu rebuild reselects quietly
    // (the last loaded path, or none), and a later read would load that instead of the choice.
    const std::weak_ptr<PopUpButtonUIObjectProtocol> weakItem = popUp->myObject();
    popUp->setAction([weak, weakItem](const std::shared_ptr<MirxObject>&, const PLUISender&) {
        auto self = weak.lock();
        const auto popUpItem = weakItem.lock();
        if (!self || !popUpItem)
            return;
        const auto chosen = popUpItem->selectedItem();
        const QVariant path = chosen ? chosen->representedObject() : QVariant();
        self->_runOnMain(false, [weak, path] {
            if (auto s = weak.lock())
                s->mediaPlayerMenuUsed(path);
        });
    });
    {
        const QString description = uiItemDescription();
        if (!description.isEmpty()) {
            popUp->setUIItemDescription(QStringLiteral("%1 -> 'Use Source'").arg(description));
            eject->setUIItemDescription(description);
        }
    }
    for (auto& player : players_)
        if (player) {
            player->awakeFromNib();
            if (QWidget* pv = player->view())
                pv->setParent(nullptr);
        }
    if (const auto p = currentSource(); p && p->view()) {
        shownPlayerView_ = p->view();
        holderLayout->addWidget(shownPlayerView_);
    }
    updateMediaPlayerMenu();
}

// ---------------------------------------------------------------- snapshot

QVariantMap FilePlayer::createSnapshot() const
{
    if (deleted_.load())
        return {};
    QVariantMap snap;
    if (auto avf = srcAVF())
        snap.insert(QStringLiteral("srcAVF"), avf->createSnapshot());
    if (auto receiver = srcReceiver())
        snap.insert(QStringLiteral("srcReceiver"), receiver->createSnapshot());
    const auto current = currentSource();
    if (current && current != srcAVF())
        snap.insert(QStringLiteral("currentSource"), current->createSnapshot());
    if (const auto file = settledFile()) {
        snap.insert(QStringLiteral("path"), file->filePath());
        snap.insert(QStringLiteral("type"), file->type());
        const QStringList localized = file->localizedPaths();
        if (!localized.isEmpty())
            snap.insert(QStringLiteral("lPaths"), localized);
        if (file->type() == PLFile::typeText) {
            const QVariant text = valueForAttributeKey(QStringLiteral("TXTString"));
            if (text.isValid())
                snap.insert(QStringLiteral("TXTString"), text);
        }
    }
    snap.insert(QStringLiteral("sourcesPopUpButton"), QVariantMap{{QStringLiteral("selectedPath"), selectedMenuPath()}});
    if (ejectButton_ && !ejectButton_->defaultState())
        snap.insert(QStringLiteral("ejectButton"), ejectButton_->createSnapshot());
    return snap;
}

void FilePlayer::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted_.load())
        return;
    if (!_claimForRestore())
        return;
    _applySnapshot(snapshot);
    _releaseRestoreClaim();
}

void FilePlayer::_applySnapshot(const QVariantMap& snapshot)
{
    if (snapshot.contains(QStringLiteral("sourcesPopUpButton"))) {
        const QString path = snapshot.value(QStringLiteral("sourcesPopUpButton")).toMap().value(QStringLiteral("selectedPath")).toString();
        {
            std::lock_guard g(stateLock_);
            selectedMenuPath_ = path;
        }
        _showMenuSelection(path);
    }
    if (ejectButton_) {
        if (snapshot.contains(QStringLiteral("ejectButton")))
            ejectButton_->loadSnapshot(snapshot.value(QStringLiteral("ejectButton")).toMap(), false);
        else
            ejectButton_->resetToDefault(false);   // an output here would eject what is restored
    }
    const QVariant movie = snapshot.contains(QStringLiteral("srcAVF")) ? snapshot.value(QStringLiteral("srcAVF"))
                                                                       : snapshot.value(QStringLiteral("srcQT"));
    if (movie.isValid())
        if (auto avf = srcAVF())
            avf->loadSnapshot(movie.toMap());
    if (snapshot.contains(QStringLiteral("srcReceiver")))
        if (auto receiver = srcReceiver()) {
            receiver->setClipBeingTornDown(true);
            receiver->loadSnapshot(snapshot.value(QStringLiteral("srcReceiver")).toMap());
            receiver->setClipBeingTornDown(false);
        }
    if (!snapshot.contains(QStringLiteral("path"))) {
        _ejectToBlackInline();
        return;
    }
    if (const auto file = _fileFromSnapshot(snapshot))
        _runLoadChainInline(file, false);
    else
        _ejectToBlackInline();
    if (snapshot.contains(QStringLiteral("currentSource")))
        if (auto p = currentSource())
            p->loadSnapshot(snapshot.value(QStringLiteral("currentSource")).toMap());
    if (snapshot.contains(QStringLiteral("TXTString")))
        if (auto qc = srcQC())
            qc->setValue(snapshot.value(QStringLiteral("TXTString")), QStringLiteral("TXTString"));
}

std::shared_ptr<PLFile> FilePlayer::_fileFromSnapshot(const QVariantMap& snapshot) const
{
    const QString path = snapshot.value(QStringLiteral("path")).toString();
    if (path.isEmpty())
        return nullptr;
    const qint64 type = snapshot.value(QStringLiteral("type")).toLongLong();
    auto manager = PLFileManager::defaultManager();
    const auto lookUp = [&](const QString& p) { return type != 0 ? manager->fileAtPath(p, type) : manager->fileAtPath(p); };
    auto file = lookUp(path);
    if (file && file->status() != PLFile::statusMissing)
        return file;
    const QStringList localized = snapshot.value(QStringLiteral("lPaths")).toStringList();
    if (localized.isEmpty())
        return file;
    const auto found = manager->filesAtPaths(localized);
    if (found.isEmpty() || !found.first())
        return file;
    const QString foundPath = found.first()->filePath();
    PLLog("err: File could not be found at original path on file player loadSnapshot; Using localized file at path: %s",
          qPrintable(foundPath));
    return lookUp(foundPath);
}

// ---------------------------------------------------------------- selections

void FilePlayer::loadFiles(const PLFileArray& files)
{
    if (deleted_.load())
        return;
    if (files.isEmpty() || !files.first()) {
        _ejectInline();
        return;
    }
    if (files.size() == 1) {
        if (_claimForRestore()) {
            _runLoadChainInline(files.first(), true);
            _releaseRestoreClaim();
        }
        return;
    }
    const auto effective = [](const PLFilePtr& f) {
        const auto media = mediaOf(f);
        return std::make_pair(media ? media->type() : qint64(0), media ? media->filePath() : QString());
    };
    const auto [firstType, firstPath] = effective(files.first());
    bool uniform = true, pathsAgree = true;
    for (const auto& f : files) {
        const auto [t, path] = effective(f);
        // The element of another type still counts for the paths: a movie and an image never
        // name one thing.
        if (path != firstPath)
            pathsAgree = false;
        if (t != firstType) {
            uniform = false;
            break;
        }
    }
    const auto d = delegate();
    if (!uniform) {
        _ejectInline();
        if (!pathsAgree && d)
            d->filePlayerLoadedNewFile(this, nullptr);
        return;
    }
    const bool isText = firstType == PLFile::typeText;
    const bool never = firstType == 0 || firstType == 6 || firstType == 9 || firstType == 29;
    const bool shown = (isText || pathsAgree) && !never;
    if (!shown)
        _ejectInline();
    std::optional<qint64> kind;
    switch (firstType) {
    case 1: case 36: case 38: kind = MediaSourceType::movie; break;
    case 2: case 4: kind = MediaSourceType::quartzComposer; break;
    case 3: kind = MediaSourceType::image; break;
    case 8: kind = MediaSourceType::coreImage; break;
    case 34: kind = MediaSourceType::isf; break;
    case 37: kind = MediaSourceType::vuo; break;
    case 45: kind = MediaSourceType::touchDesigner; break;
    case 0: kind = MediaSourceType::none; break;
    default:
        if (isLiveType(firstType))
            kind = MediaSourceType::receiver;
        break;
    }
    if (kind)
        _useSourceType(*kind);
    if (shown && currentSource() && _claimForRestore()) {
        _runLoadChainInline(files.first(), true);
        _releaseRestoreClaim();
    }
    if (!isText && !pathsAgree && d)
        d->filePlayerLoadedNewFile(this, nullptr);
}

// ---------------------------------------------------------------- file delegate

qint64 FilePlayer::statusForFile(PLFile* file)
{
    if (deleted_.load() || !file)
        return PLFile::statusIdle;
    const auto settled = settledFile();
    const auto outgoing = outgoingClip();
    if (file != settled.get() && file != outgoing.get())
        return PLFile::statusIdle;
    const qint64 t = file->type();
    return (t == 5 || t == 32 || t == 40) ? PLFile::statusCached : PLFile::statusLoaded;
}

void FilePlayer::fileDidChange(PLFile* file)
{
    if (deleted_.load() || !file)
        return;
    const auto settled = settledFile();
    if (settled && settled.get() == file) {
        if (fileWentMissingWhilePlaying_.exchange(false)) {
            loadFile(settled, true);
        } else if (file->status() == PLFile::statusMissing) {
            fileWentMissingWhilePlaying_.store(true);
        } else {
            std::weak_ptr<FilePlayer> weak = weak_from_this();
            _runOnMain(false, [weak, settled] {
                auto self = weak.lock();
                if (!self)
                    return;
                if (auto d = self->delegate())
                    d->filePlayerLoadedNewFile(self.get(), settled);
            });
        }
    }
    for (const auto& folder : defaultSourceFiles_) {
        if (!folder)
            continue;
        if (folder.get() == file || folder->filePath() == QFileInfo(file->filePath()).path()) {
            _scheduleMenuRebuild();
            break;
        }
    }
}

void FilePlayer::fileWillBeDeleted(PLFile* file)
{
    if (!file || deleted_.load())
        return;
    const void* id = file;
    std::weak_ptr<FilePlayer> weak = weak_from_this();
    rt()->trigger([weak, id] {
        auto self = weak.lock();
        if (!self)
            return;
        Pipeline& p = *self->pipe_;
        if (p.currentFile.get() == id) {
            self->_ejectNow();
        } else if (p.nextTrigger && p.nextTrigger->file.get() == id) {
            p.nextTrigger.reset();
            self->_republish();
        } else {
            self->_scheduleMenuRebuild();
        }
    });
}

QString FilePlayer::fileDelegateDisplayName(PLFile* file)
{
    (void)file;
    if (deleted_.load() || !layerMode())
        return {};
    const auto d = delegate();
    return d ? d->layerName() : QString();
}

// ---------------------------------------------------------------- source menu

void FilePlayer::_scheduleMenuRebuild()
{
    if (menuIsUpdating_.exchange(true))
        return;
    std::weak_ptr<FilePlayer> weak = weak_from_this();
    rt()->main([weak] {
        if (auto self = weak.lock())
            self->updateMediaPlayerMenu();
    });
}

void FilePlayer::updateMediaPlayerMenu()
{
    if (deleted_.load())
        return;
    menuIsUpdating_.store(false);
    PLFileArray folders;
    {
        std::lock_guard g(stateLock_);
        folders = defaultSourceFiles_;
    }
    auto menu = PLFileManager::menuRepForFiles(folders, 3);
    if (!menu)
        menu = PLMenuRep::create();
    menu->insertItem(PLMenuItemRep::createSeparatorItem(), 0);
    auto search = PLMenuItemRep::createSearchItem();
    std::weak_ptr<FilePlayer> weak = weak_from_this();
    search->setSearchHandler([weak](PLMenuItemSearch* searchItem, const QString& text) {
        auto self = weak.lock();
        if (self && searchItem)
            self->_showSearchResults(searchItem, text);
    });
    menu->insertItem(search, 0);
    {
        std::lock_guard g(stateLock_);
        menu_ = menu;
    }
    if (sourcesPopUp_) {
        sourcesPopUp_->updateButtonMenuRepWithContentsOfMenuRep(menu);
        _showMenuSelection(selectedMenuPath());
    }
}

void FilePlayer::_showSearchResults(PLMenuItemSearch* searchItem, const QString& text)
{
    // The open menu holding the search field is rebuilt in place: the field and the separators
    // stay, the matches (or, for no text, every source) follow them.
    QMenu* open = nullptr;
    for (QObject* o : searchItem->associatedObjects())
        if ((open = qobject_cast<QMenu*>(o)))
            break;
    if (!open)
        return;
    for (QAction* a : open->actions())
        if (a != searchItem && !a->isSeparator()) {
            open->removeAction(a);
            if (!a->parent() || a->parent() == open)
                a->deleteLater();
        }
    std::weak_ptr<FilePlayer> weak = weak_from_this();
    for (const auto& item : searchMediaPlayerMenu(text)) {
        QAction* a = open->addAction(item->title());
        std::weak_ptr<PLMenuItemRep> weakItem = item;
        QObject::connect(a, &QAction::triggered, open, [weak, weakItem, open] {
            open->close();
            auto self = weak.lock();
            const auto chosen = weakItem.lock();
            if (!self || !chosen || !self->sourcesPopUp_)
                return;
            // Chosen by its represented object: the pop-up holds a copy of the model.
            const auto menu = self->sourcesPopUp_->buttonMenuRep();
            const auto own = menu ? menu->hierItemWithRepresentedObject(chosen->representedObject()) : nullptr;
            if (own)
                self->sourcesPopUp_->selectItem(own, true);
        });
    }
}

std::shared_ptr<PLMenuRep> FilePlayer::mediaPlayerMenu() const
{
    std::lock_guard g(stateLock_);
    return menu_;
}

QList<std::shared_ptr<PLMenuItemRep>> FilePlayer::searchMediaPlayerMenu(const QString& text) const
{
    QList<std::shared_ptr<PLMenuItemRep>> result;
    const auto menu = mediaPlayerMenu();
    if (!menu)
        return result;
    const auto items = menu->allItemsRecursively();
    if (text.isEmpty()) {
        for (const auto& item : items)
            if (item && !item->isSeparatorItem() && !item->isSearchItem() && !item->submenu())
                result << item;
        return result;
    }
    struct Match {
        std::shared_ptr<PLMenuItemRep> item;
        int score;
    };
    QList<Match> matches;
    QSet<PLMenuItemRep*> seen;
    for (const auto& item : items) {
        if (!item || item->isSeparatorItem() || item->isSearchItem() || seen.contains(item.get()))
            continue;
        if (auto score = fuzzyMatchScore(item->title(), text)) {
            seen.insert(item.get());
            matches << Match{item, *score};
        }
    }
    std::stable_sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) {
        if (a.score != b.score)
            return a.score > b.score;
        return PLFuzzyMatch::compareStrings(a.item->title(), b.item->title()) < 0;
    });
    for (const auto& m : matches)
        result << m.item;
    return result;
}

std::optional<int> FilePlayer::fuzzyMatchScore(const QString& title, const QString& pattern)
{
    return PLFuzzyMatch::score(title, pattern);
}

void FilePlayer::mediaPlayerMenuUsed(const QVariant& representedObject)
{
    if (deleted_.load())
        return;
    const QString path = representedObject.toString();
    {
        std::lock_guard g(stateLock_);
        pendingMenuSelection_ = path;
    }
    if (path.isEmpty())
        return;
    loadFile(PLFileManager::defaultManager()->fileAtPath(path), true);
}

void FilePlayer::_applyPendingMenuSelection()
{
    QString path;
    {
        std::lock_guard g(stateLock_);
        path = pendingMenuSelection_;
        pendingMenuSelection_.clear();
        selectedMenuPath_ = path;
    }
    _showMenuSelection(path);
}

void FilePlayer::_showMenuSelection(const QString& path)
{
    if (!sourcesPopUp_)
        return;
    const auto menu = sourcesPopUp_->buttonMenuRep();
    const auto item = path.isEmpty() || !menu ? nullptr : menu->hierItemWithRepresentedObject(path);
    if (item)
        sourcesPopUp_->selectItem(item, false);
    else
        sourcesPopUp_->selectItemAtIndex(-1, false);
}

QString FilePlayer::selectedMenuPath() const
{
    std::lock_guard g(stateLock_);
    return selectedMenuPath_;
}
