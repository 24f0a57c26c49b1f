/*
 * Turns requests to load, eject or switch media into work for one media player per source kind,
 * and answers questions about whichever of them is current. Loads, ejects and finished loads are
 * handed to triggers_, while a change of source kind goes to the main thread, where the new player
 * is published before the old one is ejected. Other threads read the outcome through published
 * state: the source with its type in publishedSource_, the settled file and outgoing clip under
 * publishLock_. A player has to come from create(), because the callbacks wired there need weak
 * references that do not exist inside the constructor. Teardown starts in prepareToBeDeleted(),
 * which raises deleted_, and many entry points then turn into no-ops.
 */
#include "media/players/FilePlayer.h"

#include "app/canvas/Canvas.h"
#include "app/pacing/PLFPSAdapt.h"
#include "media/library/PLFile.h"
#include "media/library/PLFileClip.h"
#include "media/library/PLFileManager.h"
#include "media/playback/player/PLMoviePlayer.h"
#include "media/players/FilePlayerEjectImage.h"
#include "media/players/FilePlayerFrameHold.h"
#include "media/players/FilePlayerInternal.h"
#include "media/players/FilePlayerLoadChain.h"
#include "media/players/FilePlayerSelection.h"
#include "media/players/FilePlayerSnapshot.h"
#include "media/players/FilePlayerSourceMenu.h"
#include "media/players/FilePlayerTriggers.h"
#include "media/players/MediaPlayerAudioController.h"
#include "media/players/MediaPlayerCI.h"
#include "media/players/MediaPlayerISF.h"
#include "media/players/MediaPlayerIMG.h"
#include "media/players/MediaPlayerQC.h"
#include "media/players/MediaPlayerReceiver.h"
#include "media/players/MediaPlayerTD.h"
#include "media/players/MediaPlayerVuo.h"
#include "media/players/MediaPlayersSeams.h"
#include "media/players/PLGeneratedPictureFile.h"
#include "platform/basics/PLLiveInstances.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "platform/foundation/UserDefaults.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cmath>

using namespace FilePlayerDetail;

bool FilePlayer::waitForWorkForExit(double seconds)
{
    return FilePlayerRuntime::waitForSharedWork(seconds);
}

namespace {
// Every player made, for the quit's eject.
PLLiveInstances<FilePlayer>& livePlayers()
{
    static auto* live = new PLLiveInstances<FilePlayer>;   // players may outlive the statics
    return *live;
}
} // namespace

// Runs the eject of each living player on the calling thread, one after another, through
// applicationWillTerminate(), so it does not pass through the players' trigger queues.
void FilePlayer::ejectAllForQuit()
{
    for (const auto& player : livePlayers().live())
        player->applicationWillTerminate();
}

// The factory used when a setup brings none. A null result is allowed, for an unknown kind or a
// movie seam that yields nothing: create() then leaves that kind's slot empty.
std::shared_ptr<MediaPlayer> DefaultMediaPlayerFactory(qint64 sourceType)
{
    switch (sourceType) {
    case MediaSourceType::image: return MediaPlayerIMG::create();
    case MediaSourceType::coreImage: return std::make_shared<MediaPlayerCI>();
    case MediaSourceType::isf: return std::make_shared<MediaPlayerISF>();
    case MediaSourceType::quartzComposer: return std::make_shared<MediaPlayerQC>();
    case MediaSourceType::vuo: return std::make_shared<MediaPlayerVuo>();
    case MediaSourceType::touchDesigner: return std::make_shared<MediaPlayerTD>();
    case MediaSourceType::receiver: return MediaPlayerReceiver::create();
    case MediaSourceType::movie: return MediaPlayersSeams::makeMoviePlayer().value_or(nullptr);
    default: return nullptr;
    }
}

// Read from the defaults on each call, so a change takes effect at the next question. A missing
// value counts as off, and so does any number but 1: a stored 2 gives false.
bool MovieTimecodeFollowModeEnabled()
{
    const QVariant v = UserDefaults::standardUserDefaults().objectForKey(QStringLiteral("MirxMovieTimecodeFollowMode"));
    return v.isValid() && v.toLongLong() == 1;
}

// ---------------------------------------------------------------- creation and retirement

std::shared_ptr<FilePlayer> FilePlayer::create(FilePlayerSetup setup)
{
    // Copied out before setup is moved into the constructor on the next line; read afterwards,
    // makePlayer could already be empty.
    const MediaPlayerFactory make = setup.makePlayer ? setup.makePlayer : MediaPlayerFactory(DefaultMediaPlayerFactory);
    auto fp = std::make_shared<FilePlayer>(std::move(setup));
    // Kinds double as indexes into players_, so the order here decides when each player is made,
    // not where it is stored.
    const qint64 kinds[] = {MediaSourceType::movie, MediaSourceType::quartzComposer, MediaSourceType::image,
                            MediaSourceType::receiver, MediaSourceType::coreImage, MediaSourceType::isf,
                            MediaSourceType::vuo, MediaSourceType::touchDesigner};
    for (qint64 kind : kinds) {
        auto player = make(kind);
        if (!player)
            continue;
        // Needs the shared pointer, which is why the players are made here and not in the
        // constructor.
        player->setFilePlayer(fp);
        if (kind == MediaSourceType::movie || kind == MediaSourceType::receiver)
            player->setAudioController(fp->audioController_);
        fp->players_[kind] = std::move(player);
    }
    // The button actions capture weak_from_this(), which is empty until make_shared has returned.
    // Wired from the constructor, they would hold a dead reference and do nothing when pressed.
    fp->_wireControls();
    fp->sourceMenu_->watchSourceFolders();
    fp->updateMediaPlayerMenu();
    livePlayers().leave(nullptr);   // the entries of players gone
    livePlayers().join(fp);
    // Comes after the loop because it passes the mode on to the players made there; earlier it
    // would find empty slots.
    fp->setLayerMode(false);
    // The eject image, and again after each theme edit.
    std::weak_ptr<FilePlayer> weak = fp;
    // On the main thread this runs at once, before create() returns; from another thread it is
    // queued. The queued block may therefore find the player gone or already torn down, and must
    // not register an observer then, since prepareToBeDeleted() has passed the point where it
    // drops one.
    fp->_runOnMain(false, [weak] {
        auto self = weak.lock();
        if (!self || self->deleted_.load())
            return;
        self->ejectImageObserver_ = PLObserverToken(NotificationCenter::defaultCenter().addMainThreadObserver(
            kFilePlayerEjectImageReload, nullptr, [weak](const PLNotification&) {
                if (auto s = weak.lock())
                    s->reloadFPButtonImagesNotification();
            }));
        self->reloadFPButtonImagesNotification();
    });
    return fp;
}

void FilePlayer::reloadFPButtonImagesNotification()
{
    // Without a GUI application there is no theme to tint with.
    if (deleted_.load() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    // The cast makes this a no-op when the control is not a ButtonUIObject.
    if (auto* button = dynamic_cast<ButtonUIObject*>(ejectButton_.get()))
        FilePlayerEjectImage::dress(*button);
}

// The parts take a plain reference to this player and are owned by it, so they do not keep it
// alive. Nothing in here may use weak_from_this() or shared_from_this(), as no shared pointer owns
// the object yet.
FilePlayer::FilePlayer(FilePlayerSetup setup)
    : runtime_(setup.runtime ? setup.runtime : FilePlayerRuntime::createDefault()),
      loadChain_(std::make_unique<FilePlayerLoadChain>(*this)),
      frames_(std::make_unique<FilePlayerFrameHold>(*this)),
      sourceMenu_(std::make_unique<FilePlayerSourceMenu>(*this)),
      audioController_(MediaPlayerAudioController::create()),
      throttler_(PLFPSAdapt::create()),
      sourcesPopUp_(PopUpButtonUIObject::create()),
      ejectButton_(ButtonUIObject::create())
{
    // The two gate functions are filled in independently: a setup that brings its own
    // admissionHeld but no noteDistress keeps the first and gets the movie player's version of the
    // second.
    FilePlayerEngineGate gate = setup.gate;
    if (!gate.admissionHeld)
        gate.admissionHeld = [] { return PLMoviePlayer::loadAdmissionHeld(); };
    if (!gate.noteDistress)
        gate.noteDistress = [] { PLMoviePlayer::noteLoadDistress(); };
    triggers_ = std::make_unique<FilePlayerTriggers>(*this, std::move(gate));
    throttler_->setFPS(0.0);
    throttler_->resetBaseTime();
    // The choice is read as it is made (see _wireControls), so the item fires where it chose.
    sourcesPopUp_->setTriggerOnMain(false);
    ejectButton_->setTitle(QStringLiteral("Eject"));
    ejectButton_->setButtonType(0);   // momentary: every press ejects
    ejectButton_->setTriggerOnMain(true);
}

// Teardown falls back to here when the owner skipped prepareToBeDeleted(). By now weak_from_this()
// has expired, so the inline eject in that method is left out. The held texture is dropped in
// either case.
FilePlayer::~FilePlayer()
{
    if (!deleted_.load()) {
        PLLog("\t\tERR: %s- released without prepareToBeDeleted; tearing down from here", qPrintable(description()));
        prepareToBeDeleted();
    }
    frames_->dropHeldTexture();
}

// Tears down in a fixed order: eject, raise deleted_, empty the triggers, leave the files as
// delegate, then release controls and players. A second call returns at the first test, which lets
// the destructor follow an explicit call without repeating the steps.
void FilePlayer::prepareToBeDeleted()
{
    if (deleted_.load())
        return;
    // From the destructor there is no owner left to tell, and no shared self to hand out.
    const bool alive = !weak_from_this().expired();
    // Before deleted_ is raised, because methods such as _useSourceType() and
    // _swapSourceTypeLive() return early once it is set. Off the main thread this step is skipped.
    if (alive && rt()->onMainThread())
        loadChain_->ejectInline();
    // From here on a block still queued with a weak reference may lock it successfully, but finds
    // the flag and leaves.
    deleted_.store(true);

    PLFileArray held;
    // Has to be finished before the lines below go on: it writes the local variable held by
    // reference. On the trigger queue it is called directly; from elsewhere triggerSync hands it
    // over and waits.
    auto step = [&] { held = triggers_->clearForDeletion(); };
    if (rt()->onTriggerQueue())
        step();
    else
        rt()->triggerSync(step);

    // The same file can be held in more than one place. The set of pointers removes this delegate
    // once per file: a list of A, null, A, B leads to one call for A and one for B. The pointers
    // stay valid because held owns the files until the method ends.
    QSet<PLFile*> seen;
    for (const auto& f : held)
        if (f && !seen.contains(f.get())) {
            seen.insert(f.get());
            f->removeDelegate(this);
        }

    // Dropped here on the main thread. Elsewhere the token stays until the member itself goes, and
    // a notification arriving in between ends at the deleted_ test in
    // reloadFPButtonImagesNotification().
    if (rt()->onMainThread())
        ejectImageObserver_.reset();
    sourcesPopUp_->prepareToBeDeleted();
    ejectButton_->prepareToBeDeleted();
    sourceMenu_->releaseSourceFolders();
    // The players and the audio controller come after the triggers have been emptied, so
    // clearForDeletion() still meets players that are not torn down.
    for (auto& player : players_)
        if (player)
            player->prepareToBeDeleted();
    audioController_->prepareToBeDeleted();
}

// Also used from the destructor, so it keeps to settledFile(), which needs no shared pointer to
// this player. Without a settled file the name is left empty.
QString FilePlayer::description() const
{
    const auto file = settledFile();
    return QStringLiteral("<FilePlayer %1>").arg(file ? file->fileName() : QString());
}

// Returns a strong reference, so the delegate cannot go away while the caller is using it,
// although the lock is already released by then. Null when none was set or its owner has dropped
// it.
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

std::shared_ptr<FilePlayerViewDelegate> FilePlayer::viewDelegate() const
{
    std::lock_guard g(delegateLock_);
    return viewDelegate_.lock();
}

void FilePlayer::setViewDelegate(const std::weak_ptr<FilePlayerViewDelegate>& delegate)
{
    std::lock_guard g(delegateLock_);
    viewDelegate_ = delegate;
}

// Passes the mode to the kinds in the list and to the audio controller. Image, Core Image and ISF
// players are not told, so a new kind that depends on the mode has to be added here.
void FilePlayer::setLayerMode(bool on)
{
    layerMode_.store(on);
    const qint64 told[] = {MediaSourceType::movie, MediaSourceType::receiver, MediaSourceType::quartzComposer,
                           MediaSourceType::vuo, MediaSourceType::touchDesigner};
    for (qint64 kind : told)
        if (auto p = playerForSourceType(kind))
            p->setLayerMode(on);
    audioController_->setLayerMode(on);
}

// Throws std::bad_weak_ptr when no shared pointer owns the player, so it cannot be called from the
// constructor or the destructor. The result shares ownership: whoever keeps it keeps the player
// alive.
std::shared_ptr<PLFileDelegateProtocol> FilePlayer::_asFileDelegate()
{
    return std::static_pointer_cast<PLFileDelegateProtocol>(shared_from_this());
}

void FilePlayer::_removeFileDelegate(const std::shared_ptr<PLFile>& file)
{
    if (!file)
        return;
    // The file is captured strongly and the player weakly: the file survives until the work block
    // has run, while a pending removal does not prolong the player's life. If the player is gone
    // by then, the block does nothing.
    std::weak_ptr<FilePlayer> weak = weak_from_this();
    rt()->work([weak, file] {
        if (auto self = weak.lock())
            file->removeDelegate(self.get());
    });
}

// ---------------------------------------------------------------- dispatch

void FilePlayer::_runOnWork(bool inlineRun, std::function<void()> fn)
{
    // With inlineRun the function runs on the calling thread, whichever that is; nothing here
    // checks for the work queue.
    if (inlineRun)
        fn();
    else
        rt()->work(std::move(fn));
}

void FilePlayer::_runOnMain(bool inlineRun, std::function<void()> fn)
{
    // A caller already on the main thread gets the function run before this returns, even with
    // inlineRun false. Code after the call must not count on it happening later, nor hold a lock
    // the function takes.
    if (inlineRun || rt()->onMainThread())
        fn();
    else
        rt()->main(std::move(fn));
}

void FilePlayer::_runOnTrigger(bool inlineRun, std::function<void()> fn)
{
    // Here inlineRun means waited for, not run in place as in _runOnWork(): the function goes
    // through triggerSync and is done when this returns.
    if (inlineRun)
        rt()->triggerSync(fn);
    else
        rt()->trigger(std::move(fn));
}

// ---------------------------------------------------------------- published reads

std::shared_ptr<PLFile> FilePlayer::settledFile() const
{
    // The copy made under the lock keeps the file alive for the caller even if a load publishes
    // another one right afterwards.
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
    // Player and type sit in one const object, so a single borrow sees a matching pair. Calling
    // currentSource() and then currentMediaSourceType() can straddle a publish; _publishedSource()
    // gives both from the same moment.
    return publishedSource_.borrow()->player;
}

qint64 FilePlayer::currentMediaSourceType() const
{
    return publishedSource_.borrow()->type;
}

// Asks the player itself, where currentMediaSourceType() returns the type as published. They
// differ when a kind has no player: after a switch to Vuo with an empty slot the published type is
// Vuo, but this returns none.
qint64 FilePlayer::sourceType() const
{
    const auto p = currentSource();
    return p ? p->sourceType() : MediaSourceType::none;
}

void FilePlayer::_publishSource(const std::shared_ptr<MediaPlayer>& player, qint64 type)
{
    // Replaces the whole object instead of changing fields in place, so a reader that borrowed the
    // previous one still sees its old pair unchanged.
    publishedSource_.publish(std::make_shared<const FilePlayerSource>(FilePlayerSource{player, type}));
}

FilePlayerSource FilePlayer::_publishedSource() const
{
    return *publishedSource_.borrow();
}

void FilePlayer::_publishSettled(const std::shared_ptr<PLFile>& settled, bool busy)
{
    {
        // The file goes out before the busy flag. A reader that sees publishedBusy_ fall to false
        // and then asks for the settled file gets this one or a later one, never the one before.
        std::lock_guard g(publishLock_);
        publishedSettledFile_ = settled;
    }
    publishedBusy_.store(busy);
}

void FilePlayer::_forgetMissingWhileSettled()
{
    // Clears the mark fileDidChange() leaves on a settled file reported missing. While the mark
    // stands, the next report that this file is back causes a reload.
    std::lock_guard g(publishLock_);
    missingWhileSettled_ = nullptr;
}

void FilePlayer::_setOutgoingClip(const std::shared_ptr<PLFile>& clip)
{
    std::lock_guard g(publishLock_);
    publishedOutgoingClip_ = clip;
}

void FilePlayer::_clearOutgoingClipIf(const std::shared_ptr<PLFile>& clip)
{
    // Compared and cleared under one lock: if another clip has become the outgoing one in the
    // meantime, it stays published.
    std::lock_guard g(publishLock_);
    if (publishedOutgoingClip_ == clip)
        publishedOutgoingClip_.reset();
}

std::shared_ptr<MediaPlayer> FilePlayer::playerForSourceType(qint64 type) const
{
    // Out-of-range types, negative ones included, give null instead of reading past the array. A
    // kind within range can also give null, when its factory made no player, so callers have to
    // test the result.
    if (type < 0 || type >= qint64(std::size(players_)))
        return nullptr;
    return players_[type];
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
    // A picture goes to Quartz Composer when three things hold: a style is set, its name ends in
    // qtz in any letter case, and that content is enabled. With Glow.QTZ and the content disabled
    // it is still shown as a plain image.
    case 3: {
        bool styled = false;
        const QString name = styleName(attributes, QStringLiteral("IMGStyleControl"), &styled);
        if (styled && !name.isEmpty() && QFileInfo(name).suffix().compare(QLatin1String("qtz"), Qt::CaseInsensitive) == 0
            && quartzComposerContentEnabled())
            return MediaSourceType::quartzComposer;
        return MediaSourceType::image;
    }
    // Text without a style name goes to Quartz Composer without asking whether that content is
    // enabled. With a name the suffix decides: tox gives TouchDesigner, and whatever is left gives
    // Vuo, including a qtz style while Quartz Composer content is disabled.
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
    // On the main thread the swap is complete when this returns. From another thread it is queued,
    // and the swap tests deleted_ and the current type again when it runs.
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
    // Choosing the type already published changes nothing and, unlike a direct call of
    // _useSourceType(), does not eject the current player.
    if (deleted_.load() || type == currentMediaSourceType())
        return;
    const auto d = delegate();
    // The delegate hears of the swap as an eject when a source is current and no load is under
    // way. While busy the swap happens without these calls.
    if (!busy() && currentSource() && d) {
        // Read once, before the swap, so the calls before and after it name the same file.
        const auto file = settledFile();
        d->filePlayerWillEjectFile(this, file);
        _useSourceType(type);
        // The flag set by ejectButtonUsed() selects which of the two closing calls the delegate
        // gets, so one swap never sends both.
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
    // Published before the old player is ejected, so a thread asking for the current source
    // meanwhile gets the new one. The type is compared too because two kinds without a player both
    // give null: going from one to the other still has to publish the new type.
    if (next != previous || type != currentMediaSourceType())
        _publishSource(next, type);
    // Also runs when next is the same player, which leaves it emptied.
    if (previous)
        previous->eject();
    if (next != previous)
        _tellViewSourceChanged();
}

void FilePlayer::_tellViewSourceChanged()
{
    std::weak_ptr<FilePlayer> weak = weak_from_this();
    _runOnMain(false, [weak] {
        auto self = weak.lock();
        if (!self || self->deleted())
            return;
        // The view delegate is looked up when the block runs, so a delegate exchanged after the
        // swap is the one that gets told.
        if (auto v = self->viewDelegate())
            v->filePlayerSourceChanged(self.get());
    });
}

// ---------------------------------------------------------------- size, rate, aperture

QSizeF FilePlayer::playerSize() const
{
    return playerSize_.load().size();
}

void FilePlayer::setPlayerSize(const QSizeF& size)
{
    if (deleted_.load())
        return;
    const double limit = Canvas::max2DTextureSize();
    // NaN needs its own case, because std::clamp would hand it back unchanged. With a limit of
    // 16384, a request of 0 by 20000 is stored as 1 by 16384, and a NaN side becomes 16384.
    const auto side = [limit](double v) { return std::isnan(v) ? limit : std::clamp(v, 1.0, limit); };
    const QSizeF stored(side(size.width()), side(size.height()));
    QSizeF old;
    {
        // The old size is read and the new one stored in one locked step, so two setters at once
        // cannot both report the same old size. The player and the delegate are called after the
        // lock is released.
        std::lock_guard g(stateLock_);
        old = playerSize_.load().size();
        playerSize_.store(QRectF(QPointF(0, 0), stored));
    }
    if (auto p = currentSource())
        p->setPlayerSize(stored);
    // The second comparison reports a request that was clamped even if nothing changed: with 16384
    // stored and 20000 asked for, the delegate still learns that the size is 16384.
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
    // Text that cannot be read as a size is ignored and the present size stays.
    if (auto size = PLSnapshotValue::size(text))
        setPlayerSize(*size);
}

double FilePlayer::playerFPS() const
{
    if (deleted_.load() || !throttler_)
        return 1.0;
    // The answer depends on the current source: a movie gives its native rate, a receiver 0, and
    // the rest the throttler's rate. setPlayerFPS() writes the throttler whatever the source is,
    // so a rate set during a movie does not show here until a source of another kind is current.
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
    // Clamped before the comparison, so a request of -5 while the rate is 0 counts as no change
    // and is not reported. NaN was turned away above, as clamping would let it through.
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
    // Outside the lock, so the delegate can call cleanApertureSettings() from its callback.
    // Setting an equal rectangle is not reported.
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
    // The player's own attributes become children of one entry, which is left out when there are
    // none.
    const auto children = p->fileAttributes();
    if (!children.isEmpty())
        list << FileAttributeDescriptor::attributeWithKey(QStringLiteral("mediaPlayerKey"), QStringLiteral("currentSource"),
                                                          QStringLiteral("Playback Controls"), MediaAttributeKind::subObject,
                                                          children);
    // Movies and receivers get neither render entry, and the image player gets the rate but no
    // size. A Quartz Composer player that has attributes of its own therefore yields three
    // entries, a movie at most one.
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
    // The first valid answer wins, and the player's entry comes first in the list: a player that
    // has its own value for a key such as fps hides the one from here. An unknown key gives an
    // invalid QVariant.
    for (const auto& d : fileAttributes()) {
        QVariant found;
        if (d->attributeType() == MediaAttributeKind::subObject) {
            // Fetched again and tested, as the source may have been switched since the list was
            // built.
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
    // Does not stop at the first match, unlike valueForAttributeKey(): the value is offered to the
    // current player and also applied here if the key is one of the render entries. For a movie
    // these entries are missing, so a value for fps reaches the player alone.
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
                // A value that does not convert is dropped, here and for the rate below, and the
                // current setting stays.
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
    // Applied in the map's sorted key order, so fps comes before playerSize whatever order the
    // entries were added in. Invalid values are skipped instead of being passed on as resets.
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
        // The lock covers just the stored copy; the controls and players are told after it is
        // released. The Vuo and TouchDesigner players are not in the list below and do not get the
        // description.
        std::lock_guard g(stateLock_);
        uiItemDescription_ = description;
    }
    sourcesPopUp_->setUIItemDescription(QStringLiteral("%1 -> 'Use Source'").arg(description));
    ejectButton_->setUIItemDescription(description);
    audioController_->setUIItemDescription(description);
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
    // Covers two of the players and the audio controller. The render size, the throttler's rate
    // and the clean aperture keep their values.
    if (auto p = srcAVF())
        p->resetToDefault();
    audioController_->resetToDefault();
    audioController_->applyAudioOutput();
    if (auto p = srcReceiver())
        p->resetToDefault();
}

double FilePlayer::duration() const
{
    // Without a source the duration is -1, which tells it apart from a source of zero length. The
    // time getters below return 0 in that case.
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
    // Sources other than movies give 0, even if their player could answer.
    const auto p = deleted_.load() ? nullptr : currentSource();
    return p && p->sourceType() == MediaSourceType::movie ? p->normalizedAdjustedCurrentTime() : 0.0;
}

// ---------------------------------------------------------------- controls

void FilePlayer::_wireControls()
{
    // The actions are stored in controls this player owns, so a strong capture would form a cycle
    // and the player would never be released.
    std::weak_ptr<FilePlayer> weak = weak_from_this();
    ejectButton_->setAction([weak](const std::shared_ptr<MirxObject>&, const PLUISender&) {
        if (auto self = weak.lock())
            self->ejectButtonUsed();
    });
    // The entry's path is taken the moment it is chosen: a queued menu rebuild reselects quietly
    // (the last loaded path, or none), and a later read would load that instead of the choice.
    sourcesPopUp_->setAction([weak](const std::shared_ptr<MirxObject>&, const PLUISender&) {
        auto self = weak.lock();
        if (!self)
            return;
        const auto chosen = self->sourcesPopUp_->selectedItem();
        // Carried by value to the main thread; an invalid QVariant stands for no selection.
        const QVariant path = chosen ? chosen->representedObject() : QVariant();
        self->_runOnMain(false, [weak, path] {
            if (auto s = weak.lock())
                s->mediaPlayerMenuUsed(path);
        });
    });
}

// ---------------------------------------------------------------- file delegate

qint64 FilePlayer::statusForFile(PLFile* file)
{
    if (deleted_.load() || !file)
        return PLFile::statusIdle;
    const auto settled = settledFile();
    const auto outgoing = outgoingClip();
    // A file counts while it is settled or on its way out. One that is still loading and not yet
    // published as settled is reported idle.
    if (file != settled.get() && file != outgoing.get())
        return PLFile::statusIdle;
    // For a file in use the type alone decides between cached and loaded.
    const qint64 t = file->type();
    return (t == 5 || t == 30 || t == 32 || t == 40) ? PLFile::statusCached : PLFile::statusLoaded;
}

void FilePlayer::fileDidChange(PLFile* file)
{
    if (deleted_.load() || !file)
        return;
    const bool missing = file->status() == PLFile::statusMissing;
    // Decided with the settled file read in the same step, so a report that raced a load's start
    // cannot mark the file that load brings (which would reload it on its next report).
    enum { notSettled, reload, marked, changed } what = notSettled;
    // Example for a settled file: a missing report marks it, a second one leaves the mark, the
    // first report that it is back clears the mark and reloads once, and a further report counts
    // as a plain change. The strong copy keeps the file alive for the steps after the lock.
    std::shared_ptr<PLFile> settled;
    {
        std::lock_guard g(publishLock_);
        settled = publishedSettledFile_;
        if (settled.get() == file) {
            if (missing) {
                missingWhileSettled_ = file;   // a report that it is still missing keeps it playing
                what = marked;
            } else if (missingWhileSettled_ == file) {
                missingWhileSettled_ = nullptr;
                what = reload;
            } else {
                what = changed;
            }
        }
    }
    // Carried out after publishLock_ is released, because a delegate called from here may ask for
    // settledFile(), which takes that lock.
    if (what == reload) {
        loadFile(settled, true);
    } else if (what == changed) {
        std::weak_ptr<FilePlayer> weak = weak_from_this();
        _runOnMain(false, [weak, settled] {
            auto self = weak.lock();
            if (!self)
                return;
            if (auto d = self->delegate())
                d->filePlayerLoadedNewFile(self.get(), settled);
        });
    } else if (what == notSettled && !missing) {
        // A file that is not settled but present again may be one the triggers are interested in,
        // so the decision is left to them.
        triggers_->enqueueFileFoundAgain(file);
    }
    // Told about every change that gets past the first test, whether or not the file is the
    // settled one.
    sourceMenu_->fileDidChange(file);
}

void FilePlayer::fileWillBeDeleted(PLFile* file)
{
    if (!file || deleted_.load())
        return;
    triggers_->enqueueFileWillBeDeleted(file);
}

QString FilePlayer::fileDelegateDisplayName(PLFile* file)
{
    (void)file;
    if (deleted_.load() || !layerMode())
        return {};
    // The name comes from the delegate, so a player outside layer mode or without a delegate gives
    // an empty string.
    const auto d = delegate();
    return d ? d->layerName() : QString();
}

// ---------------------------------------------------------------- forwarded to the parts

void FilePlayer::loadFile(const std::shared_ptr<PLFile>& file, bool retrigger)
{
    // The file may be null-checked or not by the triggers; callers here pass it on as it is, and
    // fileDidChange() sets retrigger to load the settled file again.
    triggers_->enqueueTrigger(file, retrigger);
}

void FilePlayer::eject()
{
    triggers_->enqueueEject();
}

void FilePlayer::ejectButtonUsed()
{
    if (deleted_.load())
        return;
    // Set before the eject is queued, so the swap that follows can see it and report a user's
    // eject. The held texture is dropped right away, which a plain eject() does not do.
    ejectButtonUsed_.store(true);
    frames_->dropHeldTexture();
    triggers_->enqueueEject();
}

void FilePlayer::finishedLoad(const std::shared_ptr<MediaLoad>& load, qint64 outcome)
{
    triggers_->enqueueFinishedLoad(load, outcome);
}

void FilePlayer::applicationWillTerminate()
{
    // Goes straight to the load chain, as prepareToBeDeleted() does on the main thread, instead of
    // waiting for its turn behind queued triggers.
    loadChain_->ejectInline();
}

std::shared_ptr<PLFrame> FilePlayer::allocAndRenderFrameInCommandBuffer(const std::shared_ptr<PLMTLCommandBuffer>& commandBuffer)
{
    return frames_->frame(commandBuffer);
}

void FilePlayer::renderUpkeep()
{
    frames_->renderUpkeep();
}

void FilePlayer::setQuicktimeWantsBlackFrame()
{
    // Implemented by letting go of the held texture, the same step the eject button takes.
    frames_->dropHeldTexture();
}

bool FilePlayer::holdsLastTexture() const
{
    return frames_->holdsLastTexture();
}

QVariantMap FilePlayer::createSnapshot() const
{
    return FilePlayerSnapshot::write(*this);
}

void FilePlayer::loadSnapshot(const QVariantMap& snapshot)
{
    FilePlayerSnapshot::read(*this, snapshot);
}

void FilePlayer::loadFiles(const PLFileArray& files)
{
    FilePlayerSelection::load(*this, files);
}

void FilePlayer::updateMediaPlayerMenu()
{
    // Skipped after teardown, which has already released the source folders the menu watches.
    if (!deleted_.load())
        sourceMenu_->rebuild();
}

std::shared_ptr<PLMenuRep> FilePlayer::mediaPlayerMenu() const
{
    return sourceMenu_->menu();
}

void FilePlayer::mediaPlayerMenuUsed(const QVariant& representedObject)
{
    if (!deleted_.load())
        sourceMenu_->used(representedObject);
}

QList<std::shared_ptr<PLMenuItemRep>> FilePlayer::searchMediaPlayerMenu(const QString& text) const
{
    return sourceMenu_->search(text);
}

QString FilePlayer::selectedMenuPath() const
{
    return sourceMenu_->selectedPath();
}

std::optional<int> FilePlayer::fuzzyMatchScore(const QString& title, const QString& pattern)
{
    return FilePlayerSourceMenu::fuzzyMatchScore(title, pattern);
}
