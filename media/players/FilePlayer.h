#pragma once
// A layer's (or a preview's) source: owns one player per source kind, turns the load and eject
// triggers that reach it from any thread into one orderly sequence, tracks each load with a
// MediaLoad token and hands the render pass the current player's newest frame.
//
// Pipeline: at most one load in flight; triggers that arrive meanwhile collapse into one parked
// trigger (the newest wins); a load over its time budget is superseded by the newest trigger; new
// loads wait while the movie engine holds load admission; a snapshot restore claims the player so
// that nothing else starts until it is done. The playing clip stays until the load replacing it
// has its file online.
//
// Threads: all pipeline bookkeeping runs on this player's serial trigger queue
// ("com.palund.Mirx.FilePlayer.trigger"); registering and bringing files online and handing the
// load to its player run on a work queue shared by all file players ("com.palund.Mirx.FilePlayer.work",
// concurrent); the delegate's load and eject calls and the view delegate's calls on the main
// thread. Inline variants (snapshot restore, loadFiles) run on the main thread and wait on the
// trigger queue; the trigger queue never waits on the main thread. The render path reads only
// published values, atomics and the texture lock, and never waits on the pipeline.
// The player makes no widgets: its controls are UI items, which a panel (FilePlayerPanel,
// media/players/panels) shows.
// Parts, each a class of its own: FilePlayerRuntime (where steps run; shared with whoever set it
// up), and owned by the player, which forwards to them, FilePlayerTriggers (the trigger queue),
// FilePlayerLoadChain (ejects, claims, teardowns and the load chain), FilePlayerFrameHold (frame
// delivery, the texture lock) and FilePlayerSourceMenu (the source menu); FilePlayerSnapshot and
// FilePlayerSelection read and write its snapshot and load a selection through them. The parts
// reach the player's state as friends.
// Teardown: prepareToBeDeleted (main thread), then release.
#include "media/library/FileAttributeDescriptor.h"
#include "media/library/PLFile.h"
#include "media/players/FilePlayerDelegate.h"
#include "media/players/FilePlayerRuntime.h"
#include "media/players/FilePlayerViewDelegate.h"
#include "media/players/MediaLoad.h"
#include "media/players/MediaPlayerAudioController.h"
#include "media/players/MediaPlayer.h"
#include "platform/basics/PLAtomicRect.h"
#include "platform/basics/PLPublished.h"
#include "platform/foundation/MirxObject.h"
#include "platform/foundation/PLObserverToken.h"

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class ButtonUIObjectProtocol;
class FilePlayerFrameHold;
class FilePlayerLoadChain;
class FilePlayerSourceMenu;
class FilePlayerTriggers;
class PLFPSAdapt;
class PLFrame;
class PLMTLCommandBuffer;
class PLMTLTextureImage;
class PLMenuItemRep;
class PLMenuItemSearch;
class PLMenuRep;
class PopUpButtonUIObjectProtocol;

// The movie engine's load admission as the pipeline sees it.
struct FilePlayerEngineGate {
    std::function<bool()> admissionHeld;   // default: PLMoviePlayer::loadAdmissionHeld
    std::function<void()> noteDistress;    // default: PLMoviePlayer::noteLoadDistress
};

// Makes the player of one source kind; null when the kind has none.
using MediaPlayerFactory = std::function<std::shared_ptr<MediaPlayer>(qint64 sourceType)>;
// Stills, generated pictures; the movie kind joins at the marked line in FilePlayer.cpp.
std::shared_ptr<MediaPlayer> DefaultMediaPlayerFactory(qint64 sourceType);

struct FilePlayerSetup {
    std::shared_ptr<FilePlayerRuntime> runtime;   // null: the real queues
    MediaPlayerFactory makePlayer;                // null: DefaultMediaPlayerFactory
    FilePlayerEngineGate gate;                    // unset members: the movie engine's
};

// The player and its kind, published together.
struct FilePlayerSource {
    std::shared_ptr<MediaPlayer> player;
    qint64 type = MediaSourceType::none;
};

// YES when the user default "MirxMovieTimecodeFollowMode" holds the integer 1. Any thread.
bool MovieTimecodeFollowModeEnabled();

class FilePlayer : public MirxObject,
                   public PLFileDelegateProtocol,
                   public MediaLoadCompletionProtocol,
                   public std::enable_shared_from_this<FilePlayer> {
public:
    static std::shared_ptr<FilePlayer> create(FilePlayerSetup setup = {});
    explicit FilePlayer(FilePlayerSetup setup);
    ~FilePlayer() override;
    FilePlayer(const FilePlayer&) = delete;
    FilePlayer& operator=(const FilePlayer&) = delete;

    QString description() const override;   // "<FilePlayer file name>"

    std::shared_ptr<FilePlayerDelegate> delegate() const;
    void setDelegate(const std::weak_ptr<FilePlayerDelegate>& delegate);
    bool layerMode() const { return layerMode_.load(); }
    // Passed on to the audio stage and the movie, receiver and generator-host players.
    void setLayerMode(bool on);

    // ---- Triggers (any thread; each returns at once)
    // Without retrigger, a trigger for the file the player is heading to does nothing. A null
    // file is an eject.
    void loadFile(const std::shared_ptr<PLFile>& file, bool retrigger = true);
    void eject();
    // The eject button's action (also the media bin's and cue lists' on the user's behalf):
    // drops the held last picture and ejects as the user's eject.
    void ejectButtonUsed();
    // MediaLoadCompletionProtocol: handled on the trigger queue.
    void finishedLoad(const std::shared_ptr<MediaLoad>& load, qint64 outcome) override;
    // Main thread: ejects inline.
    void applicationWillTerminate();
    // The program's quit (main thread): every live player ejects inline.
    static void ejectAllForQuit();
    // Quit: waits up to `seconds` for the work queue all file players share to run dry; true
    // when it did.
    static bool waitForWorkForExit(double seconds);

    // ---- Published state (any thread)
    // The parked trigger's file, else the load in flight's, else the current file.
    std::shared_ptr<PLFile> settledFile() const;
    std::shared_ptr<PLFile> currentFile() const { return settledFile(); }
    // A trigger is parked, a load is in flight or a restore claim is held.
    bool busy() const { return publishedBusy_.load(); }
    bool loading() const { return busy(); }
    std::shared_ptr<MediaPlayer> currentSource() const;
    qint64 currentMediaSourceType() const;
    qint64 sourceType() const;   // the current player's own sourceType; 0 without one
    int sourceLoadingCount() const { return sourceLoadingCount_.load(); }
    std::shared_ptr<PLFile> outgoingClip() const;

    // ---- Source kinds
    // The kind that shows `mediaFile` with the load's attributes.
    static qint64 sourceTypeForFile(const std::shared_ptr<PLFile>& mediaFile, const std::optional<QVariantMap>& attributes);
    // Any thread: switches kinds on the main thread (the user picked a style of another kind).
    void useSourceType(qint64 type);
    // The player of a kind (null for none or once deleted).
    std::shared_ptr<MediaPlayer> playerForSourceType(qint64 type) const;
    std::shared_ptr<MediaPlayer> srcAVF() const { return playerForSourceType(MediaSourceType::movie); }
    std::shared_ptr<MediaPlayer> srcIMG() const { return playerForSourceType(MediaSourceType::image); }
    std::shared_ptr<MediaPlayer> srcQC() const { return playerForSourceType(MediaSourceType::quartzComposer); }
    std::shared_ptr<MediaPlayer> srcReceiver() const { return playerForSourceType(MediaSourceType::receiver); }
    std::shared_ptr<MediaPlayer> srcCI() const { return playerForSourceType(MediaSourceType::coreImage); }
    std::shared_ptr<MediaPlayer> srcISF() const { return playerForSourceType(MediaSourceType::isf); }
    std::shared_ptr<MediaPlayer> srcVuo() const { return playerForSourceType(MediaSourceType::vuo); }
    std::shared_ptr<MediaPlayer> srcTD() const { return playerForSourceType(MediaSourceType::touchDesigner); }
    std::shared_ptr<MediaPlayerAudioController> audioController() const { return audioController_; }

    // ---- Render thread
    // A new frame of the current player; the held last texture during installs, paced passes and
    // gaps (not after the user's eject); null when there is nothing to show.
    std::shared_ptr<PLFrame> allocAndRenderFrameInCommandBuffer(const std::shared_ptr<PLMTLCommandBuffer>& commandBuffer);
    void renderUpkeep();
    // Players: drop the held texture so that nothing is repeated until a new frame comes.
    void setQuicktimeWantsBlackFrame();
    void setQuicktimeDoesntWantBlackFrame() {}
    void setRenderedNewFileFirstFrame(bool on) { renderedNewFileFirstFrame_.store(on); }
    bool renderedNewFileFirstFrame() const { return renderedNewFileFirstFrame_.load(); }
    bool holdsLastTexture() const;

    // ---- Size, rate, aperture (caller's thread; the delegate is told there)
    QSizeF playerSize() const;
    // Each side limited to the largest texture side (a NaN side becomes the limit).
    void setPlayerSize(const QSizeF& size);
    QString playerSizeString() const;                  // "{w, h}"
    void setPlayerSizeString(const QString& text);     // empty does nothing
    // 1.0 once deleted; the movie's rate while a movie plays; 0.0 for a receiver; else the pacer's.
    double playerFPS() const;
    void setPlayerFPS(double fps);   // NaN and negatives refused
    QRectF cleanApertureSettings() const;
    void setCleanApertureSettings(const QRectF& rect);
    QSizeF minViewSize() const;
    void setMinViewSize(const QSizeF& size);

    // ---- Attributes
    FileAttributeDescriptorList fileAttributes() const;
    QVariant valueForAttributeKey(const QString& key) const;
    void setValue(const QVariant& value, const QString& forAttributeKey);
    void loadAttributesFromDictionary(const QVariantMap& dict);

    // ---- Other state
    void setUIItemDescription(const QString& description);
    QString uiItemDescription() const;
    void resetToDefault();
    double duration() const;
    double currentTime() const;
    double timeRemaining() const;
    double normalizedAdjustedCurrentTime() const;

    // ---- Controls: the source pop-up's and the eject button's items (any thread; never null). A panel shows them; the view delegate hears what else the panel must follow.
    std::shared_ptr<PopUpButtonUIObjectProtocol> sourcesPopUpButton() const { return sourcesPopUp_; }
    std::shared_ptr<ButtonUIObjectProtocol> ejectButton() const { return ejectButton_; }
    std::shared_ptr<FilePlayerViewDelegate> viewDelegate() const;
    void setViewDelegate(const std::weak_ptr<FilePlayerViewDelegate>& delegate);

    // ---- Snapshot (main thread) and selections
    QVariantMap createSnapshot() const;   // empty once deleted
    void loadSnapshot(const QVariantMap& snapshot);
    void loadFiles(const PLFileArray& files);

    // ---- File delegate (the media library's threads)
    qint64 statusForFile(PLFile* file) override;
    void fileDidLoad(PLFile* file) override { fileDidChange(file); }
    void fileDidChange(PLFile* file) override;
    void fileWillBeDeleted(PLFile* file) override;
    QString fileDelegateDisplayName(PLFile* file) override;

    // ---- Source menu (main thread)
    void updateMediaPlayerMenu();
    std::shared_ptr<PLMenuRep> mediaPlayerMenu() const;
    // The pop-up's action: triggers the file at `path` (an eject when there is none).
    void mediaPlayerMenuUsed(const QVariant& representedObject);
    // The items of the menu whose titles match `text`, best first; the full menu for empty text.
    QList<std::shared_ptr<PLMenuItemRep>> searchMediaPlayerMenu(const QString& text) const;
    QString selectedMenuPath() const;
    // The source menu's matching rule: null when `title` does not match `pattern`, else a score
    // (higher is better).
    static std::optional<int> fuzzyMatchScore(const QString& title, const QString& pattern);

    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

private:
    friend class FilePlayerTriggers;
    friend class FilePlayerLoadChain;
    friend class FilePlayerFrameHold;
    friend class FilePlayerSourceMenu;
    friend class FilePlayerSnapshot;
    friend class FilePlayerSelection;

    std::shared_ptr<FilePlayerRuntime> rt() const { return runtime_; }

    // Main thread.
    void _useSourceType(qint64 type);
    void _swapSourceTypeLive(qint64 type);
    void _tellViewSourceChanged();

    // Where a step runs: inline, or queued to the work queue, main thread or trigger queue.
    void _runOnWork(bool inlineRun, std::function<void()> fn);
    void _runOnMain(bool inlineRun, std::function<void()> fn);
    void _runOnTrigger(bool inlineRun, std::function<void()> fn);

    // The published values (any thread; each takes the publish lock only to copy or swap).
    void _publishSource(const std::shared_ptr<MediaPlayer>& player, qint64 type);
    FilePlayerSource _publishedSource() const;
    void _publishSettled(const std::shared_ptr<PLFile>& settled, bool busy);
    // A load starts: a settled file seen missing before it no longer waits to be reloaded.
    void _forgetMissingWhileSettled();
    void _setOutgoingClip(const std::shared_ptr<PLFile>& clip);
    void _clearOutgoingClipIf(const std::shared_ptr<PLFile>& clip);

    void _removeFileDelegate(const std::shared_ptr<PLFile>& file);
    std::shared_ptr<PLFileDelegateProtocol> _asFileDelegate();
    void _wireControls();
    // The shared eject image on the eject button (main thread).
    void reloadFPButtonImagesNotification();

    const std::shared_ptr<FilePlayerRuntime> runtime_;

    std::atomic<bool> deleted_{false};
    std::atomic<bool> layerMode_{false};
    std::atomic<bool> publishedBusy_{false};
    std::atomic<int> sourceLoadingCount_{0};
    std::atomic<bool> ejectButtonUsed_{false};
    std::atomic<bool> renderedNewFileFirstFrame_{false};

    // The parts; made in the constructor, destroyed with the player.
    std::unique_ptr<FilePlayerTriggers> triggers_;
    std::unique_ptr<FilePlayerLoadChain> loadChain_;
    std::unique_ptr<FilePlayerFrameHold> frames_;
    std::unique_ptr<FilePlayerSourceMenu> sourceMenu_;

    // The source as the render pass reads it (every pass, several times): no lock on that side.
    PLPublished<const FilePlayerSource> publishedSource_{std::make_shared<const FilePlayerSource>()};
    mutable std::mutex publishLock_;   // the other published values (held only to copy or swap)
    std::shared_ptr<PLFile> publishedSettledFile_;
    std::shared_ptr<PLFile> publishedOutgoingClip_;
    // The settled file, when a change report found it missing: its next report (it is back)
    // reloads it. Identity only; a load that starts answers it (under publishLock_).
    const PLFile* missingWhileSettled_ = nullptr;

    mutable std::mutex delegateLock_;   // both delegates
    std::weak_ptr<FilePlayerDelegate> delegate_;
    std::weak_ptr<FilePlayerViewDelegate> viewDelegate_;

    // The players by kind, made once at creation; only read afterwards.
    std::shared_ptr<MediaPlayer> players_[12];
    std::shared_ptr<MediaPlayerAudioController> audioController_;

    mutable std::mutex stateLock_;   // aperture, view size, description; size changes take turns
    PLAtomicRect playerSize_{QRectF(0, 0, 0, 0)};   // only the size: a generator's pass reads it
    QRectF cleanAperture_{0, 0, 1, 1};
    QSizeF minViewSize_{200, 60};
    QString uiItemDescription_;

    std::shared_ptr<PLFPSAdapt> throttler_;

    // Made in the constructor; only read afterwards.
    const std::shared_ptr<PopUpButtonUIObjectProtocol> sourcesPopUp_;
    const std::shared_ptr<ButtonUIObjectProtocol> ejectButton_;
    PLObserverToken ejectImageObserver_;   // main thread
};
