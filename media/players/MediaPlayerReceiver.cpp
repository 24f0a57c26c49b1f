/*
 * Shows the picture of a named tap as a layer and pairs it with an audio input. Loading a file
 * turns it into a tap name for the receiver, and a render pass copies whatever buffer the receiver
 * then holds. The audio side resolves the chosen mode to a device, gives that to the provider, and
 * publishes the provider to the audio stage while it has audio and this player is the layer's
 * current source. Work on menus and publication is moved to main. A generation counter lets a
 * newer selection cancel an older delayed detach.
 */
#include "media/players/MediaPlayerReceiver.h"

#include "app/canvas/PLFrame.h"
#include "audio/PLAudioChannelMenu.h"
#include "audio/PLAudioDevice.h"
#include "audio/PLAudioDeviceMenus.h"
#include "audio/PLAudioInputRecents.h"
#include "audio/PLAudioManager.h"
#include "control/routing/PLTapReceive.h"
#include "control/routing/PLTapSend.h"
#include "media/library/MediaLibrarySeams.h"
#include "media/players/FilePlayer.h"
#include "media/players/MediaPlayerAudioController.h"
#include "platform/basics/PLTime.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/workspace/models/PLMenuItemRep.h"

#include <QCoreApplication>
#include <QTimer>

#include <cmath>

namespace {
const QString kAudioSource = QStringLiteral("audioSource");
const QString kAudioSourcePopUp = QStringLiteral("audioSourcePopUpButton");
const QString kAudioSourceChannelsPopUp = QStringLiteral("audioSourceChannelsPopUpButton");
// Tap types whose source the show-input button can reveal: all but Syphon and composition outputs.
constexpr qint64 kRevealableTapTypes = 0xfbdf;

// In seconds, and shared by all receivers in the process.
std::atomic<double> gDetachDelay{5.0};

bool isLiveItemType(qint64 type)
{
    return PLFile::isLiveSourceType(type);
}

// The audio source pop-up as a snapshot attribute ("audioSourceControl").
class PopUpAttributeTarget : public MediaAttributeTarget {
public:
    // Shares ownership of the pop-up, so the target can outlive the player; that is why both
    // accessors ask whether the pop-up is deleted.
    explicit PopUpAttributeTarget(std::shared_ptr<PopUpButtonUIObject> popUp) : popUp_(std::move(popUp)) {}
    QVariant attributeSnapshot() const override { return popUp_->deleted() ? QVariant() : QVariant(popUp_->createSnapshot()); }
    void loadAttributeSnapshot(const QVariant& snapshot) override
    {
        // Anything but a map is ignored and leaves the pop-up as it was.
        if (!popUp_->deleted() && snapshot.typeId() == QMetaType::QVariantMap)
            popUp_->loadSnapshot(snapshot.toMap(), false);
    }

private:
    const std::shared_ptr<PopUpButtonUIObject> popUp_;
};

} // namespace

// Finds the mode that Default stands for, from the kind numbers audioKindForFile gives. A stored
// number counts only if it equals SourceAudio or NoAudio; otherwise the built-in choice applies,
// which is no audio for kinds 1 to 3 and source audio for 4 and 5.
qint64 DefaultAudioSourceModeForKind(qint64 kind)
{
    static const char* const keys[] = {nullptr, "MirxCameraAudioSourceDefault", "MirxLayerTapAudioSourceDefault",
                                       "MirxCaptureAudioSourceDefault", "MirxNonCameraDeviceAudioSourceDefault",
                                       "MirxStreamReceiverAudioSourceDefault"};
    // Keeps the index inside the table and off its null first entry. Kind 0, a file of no known
    // kind, therefore gets source audio.
    if (kind < 1 || kind > 5)
        return MediaPlayerReceiver::SourceAudio;
    const QVariant stored = UserDefaults::standardUserDefaults().objectForKey(QString::fromLatin1(keys[kind]));
    bool ok = false;
    const qint64 value = stored.toLongLong(&ok);
    // toLongLong also parses text, so a stored string of digits would pass without the type check.
    const bool isNumber = stored.typeId() != QMetaType::QString && ok;
    if (isNumber && value == MediaPlayerReceiver::SourceAudio)
        return MediaPlayerReceiver::SourceAudio;
    if (isNumber && value == MediaPlayerReceiver::NoAudio)
        return MediaPlayerReceiver::NoAudio;
    return kind <= 3 ? MediaPlayerReceiver::NoAudio : MediaPlayerReceiver::SourceAudio;
}

// ---------------------------------------------------------------- life

std::shared_ptr<MediaPlayerReceiver> MediaPlayerReceiver::create()
{
    // Construction takes two steps because startUp hands out shared and weak pointers to the
    // player, and these do not exist while its constructor runs. Until startUp there is no
    // receiver and no provider.
    auto player = std::make_shared<MediaPlayerReceiver>();
    player->startUp();
    return player;
}

MediaPlayerReceiver::MediaPlayerReceiver()
    : audioSourcePopUp_(PopUpButtonUIObject::create()), audioSourceChannelsPopUp_(PopUpButtonUIObject::create())
{
    setSourceType(MediaSourceType::receiver);
    currentLabel_ = QStringLiteral("<No Src>");
}

void MediaPlayerReceiver::startUp()
{
    receiver_ = PLTapReceive::create(QString());
    receiver_->setDelegate(shared_from_this());
    audioProvider_ = LiveInputAudioProvider::create();
    audioProvider_->setDelegate(self());

    // The player owns the pop-ups and observers that store these closures. A strong pointer in
    // them would form a cycle and the player would never be freed.
    const std::weak_ptr<MediaPlayerReceiver> weak = self();
    audioSourcePopUp_->setTriggerOnMain(true);
    audioSourceChannelsPopUp_->setTriggerOnMain(true);
    audioSourcePopUp_->setAction([weak](const std::shared_ptr<MirxObject>&, const PLUISender&) {
        if (auto p = weak.lock())
            p->audioSourceMenuUsed();
    });
    audioSourceChannelsPopUp_->setAction([weak](const std::shared_ptr<MirxObject>&, const PLUISender&) {
        if (auto p = weak.lock())
            p->audioSourceChannelsMenuUsed();
    });

    auto& nc = NotificationCenter::defaultCenter();
    observers_.emplace_back(nc.addMainThreadObserver(PLAudioDevicesChangedNotification, nullptr, [weak](const PLNotification&) {
        auto p = weak.lock();
        if (!p || p->deleted())
            return;
        // The menu lists devices, so it is rebuilt in any case. The selection is applied again
        // only when it depends on the file, whose associated device may just have come or gone; a
        // device picked by hand is not touched here.
        p->_rebuildAudioSourceMenu();
        if (p->_requestFollowsFile() && p->currentFile())
            p->_applyAudioSourceSelection();
    }));
    observers_.emplace_back(nc.addObserver(PLAudioDeviceRenamedNotification, nullptr, [weak](const PLNotification& n) {
        auto p = weak.lock();
        if (!p || p->deleted())
            return;
        p->choice_.followRenamedDevice(n.userInfo);
    }));
    observers_.emplace_back(nc.addObserver(LiveInputAudioLoopStateChangedNotification, nullptr, [weak](const PLNotification&) {
        auto p = weak.lock();
        // Merges bursts: while one rebuild is queued, further changes find the flag set and
        // return.
        if (!p || p->loopMenuRebuildPending_.exchange(true))
            return;
        runOnMain([weak] {
            auto q = weak.lock();
            if (!q)
                return;
            // Cleared before the rebuild, so a change that arrives during it queues another one
            // and is not lost.
            q->loopMenuRebuildPending_.store(false);
            if (!q->deleted())
                q->_rebuildAudioSourceMenu();
        });
    }));
    observers_.emplace_back(nc.addMainThreadObserver(PLAudioInputRecentsChangedNotification, nullptr,
                                                     [weak](const PLNotification&) {
                                                         auto p = weak.lock();
                                                         if (p && !p->deleted())
                                                             p->_rebuildAudioSourceMenu();
                                                     }));
    observers_.emplace_back(nc.addObserver(PLFileAssociatedAudioChangedNotification, nullptr, [weak](const PLNotification& n) {
        auto p = weak.lock();
        if (!p || p->deleted())
            return;
        auto file = p->currentFile();
        // The notification is sent for any file; only the current one matters, compared by
        // address.
        if (!file || n.object != file.get())
            return;
        // With a hand-picked device or no audio the new association cannot alter the sound, only
        // what the menu says about it.
        if (p->_requestFollowsFile())
            p->_applyAudioSourceSelection();
        else
            p->queueOnMain(&MediaPlayerReceiver::_refreshMenuForClip);
    }));
    observers_.emplace_back(nc.addMainThreadObserver(MirxLiveSourceAudioDefaultsChangedNotification, nullptr, [weak](const PLNotification&) {
        auto p = weak.lock();
        if (!p || p->deleted())
            return;
        // The menu is refreshed in every mode, since it offers the default as an item, but the
        // audio changes only while Default is the chosen mode.
        p->_refreshMenuForClip();
        if (p->audioSourceMode() == Default)
            p->_applyAudioSourceSelection();
    }));
    _rebuildAudioSourceMenu();
}

MediaPlayerReceiver::~MediaPlayerReceiver()
{
    // A player that was already prepared is not torn down a second time.
    if (!deleted())
        prepareToBeDeleted();
}

void MediaPlayerReceiver::prepareToBeDeleted()
{
    if (deleted())
        return;
    MediaPlayer::prepareToBeDeleted();
    // Dropping the observers early keeps later notifications from starting work on a player that
    // is being taken apart.
    observers_.clear();
    audioProviderPublished_.store(false);
    // The stage lets go of the provider before the provider itself is torn down.
    if (auto stage = audioController())
        stage->clearAudioProvider(audioProvider_.get());
    // Null when the player was constructed but never started up; the receiver is checked for the
    // same reason.
    if (audioProvider_)
        audioProvider_->prepareToBeDeleted();
    audioSourcePopUp_->setAction(nullptr);
    audioSourceChannelsPopUp_->setAction(nullptr);
    audioSourcePopUp_->prepareToBeDeleted();
    audioSourceChannelsPopUp_->prepareToBeDeleted();
    if (receiver_)
        receiver_->prepareToBeDeleted();
    // The exchange takes the file out in one step, so the delegate is removed once even if another
    // thread drops the file at the same time.
    if (auto file = currentFile_.exchange(nullptr))
        file->removeDelegate(this);
}

// The player may go away between queueing and running, so the call holds it weakly and checks it
// again on main.
void MediaPlayerReceiver::queueOnMain(void (MediaPlayerReceiver::*fn)())
{
    const std::weak_ptr<MediaPlayerReceiver> weak = self();
    runOnMain([weak, fn] {
        if (auto p = weak.lock(); p && !p->deleted())
            ((*p).*fn)();
    });
}

// ---------------------------------------------------------------- items

QString MediaPlayerReceiver::receiverNameForFile(const PLFile* file)
{
    // Receiver items are named after the tap they stand for; a capture input's item holds its
    // device's unique ID, and its tap carries the input's display name.
    if (!file || !isLiveItemType(file->mediaFileType()))
        return QString();
    // The path of such an item is a unique ID. If no display name is known for it, the code falls
    // through and the ID itself becomes the name.
    if (file->mediaFileType() == PLFile::typeLiveInput) {
        const QString name = MediaLibrarySeams::liveInputNameForUniqueID(file->filePath()).value_or(QString());
        if (!name.isEmpty())
            return name;
    }
    // Screen and window items are named after their input, as its tap is.
    if (file->mediaFileType() == PLFile::typeDisplayInput || file->mediaFileType() == PLFile::typeWindowInput)
        return file->fileName();
    return file->filePath();
}

std::shared_ptr<PLAudioDevice> MediaPlayerReceiver::associatedAudioDeviceForFile(const PLFile* file)
{
    const QString name = receiverNameForFile(file);
    // An empty name means there is no tap to ask about, so no device is suggested.
    return name.isEmpty() ? nullptr : PLTapSend::suggestedAudioDeviceForTapNamed(name);
}

// The numbers index the table in DefaultAudioSourceModeForKind, so the two must change together.
qint64 MediaPlayerReceiver::audioKindForFile(const std::shared_ptr<PLFile>& file)
{
    if (!file)
        return 0;
    switch (file->mediaFileType()) {
    case PLFile::typeLiveInput: return 1;
    case PLFile::typeReceiver: {
        const auto tap = PLTapSend::findTapNamed(receiverNameForFile(file.get()));
        // The kind depends on the tap as it is now: it must exist and have one of its five lowest
        // type bits set. A type of 0x04 gives 2, while 0x20 or a missing tap gives 0, and with
        // that a different default.
        return tap && (tap->type() & 31) ? 2 : 0;
    }
    case PLFile::typeWindowInput:
    case PLFile::typeDisplayInput: return 3;
    case PLFile::typeBlackMagicInput: return 4;
    case PLFile::typeNDIClient: return 5;
    default: return 0;
    }
}

std::shared_ptr<PLAudioDevice> MediaPlayerReceiver::menuSourceDevice() const
{
    const auto file = currentFile();
    return file ? associatedAudioDeviceForFile(file.get()) : nullptr;
}

void MediaPlayerReceiver::dropCurrentFile()
{
    if (auto old = currentFile_.exchange(nullptr))
        old->removeDelegate(this);
}

void MediaPlayerReceiver::loadFile(const std::shared_ptr<PLFile>& file, const std::optional<QVariantMap>& attributes)
{
    if (deleted()) {
        reportLoadOutcome(LoadOutcome::cancelled);
        return;
    }
    qint64 outcome = LoadOutcome::loaded;
    if (file) {
        // When the same file is loaded again its delegate is not removed first.
        if (auto old = currentFile(); old && old != file)
            old->removeDelegate(this);
        currentFile_.store(file);
        file->addDelegate(self());
        const QString name = receiverNameForFile(file.get());
        // The receiver is only renamed when the file yields a name.
        if (!name.isEmpty())
            receiver_->setName(name);
    } else {
        PLLog("\t\terr: fileClip was nil");
        // Read before the file is dropped. Without a previous file there is no audio to clear, and
        // the detach counter stays as it is.
        const bool hadFile = currentFile() != nullptr;
        dropCurrentFile();
        outcome = LoadOutcome::cancelled;
        if (hadFile)
            _clearProviderOnMain(false);
    }
    if (auto fp = filePlayer()) {
        // The crop and the first-frame mark belong to the previous picture, so they are reset for
        // a null file too.
        fp->setCleanApertureSettings(QRectF(0, 0, 1, 1));
        fp->setRenderedNewFileFirstFrame(false);
    }
    if (file) {
        // Attributes may set the audio source one piece at a time. While this flag is up
        // _applyAudioSourceSelection returns at once, so the half-set states reach no device; the
        // single call after it applies the final state.
        loadingClipAttributes_.store(true);
        if (attributes)
            loadAttributesFromDictionary(*attributes);
        loadingClipAttributes_.store(false);
        _applyAudioSourceSelection();
    }
    updateCurrentLabel();
    reportLoadOutcome(outcome);
}

void MediaPlayerReceiver::eject()
{
    if (deleted())
        return;
    // The name and the file go first, so the menu refresh in the clearing step already sees a
    // player without a file. On main that step may run inline.
    receiver_->setName(QString());
    dropCurrentFile();
    _clearProviderOnMain(true);
}

void MediaPlayerReceiver::resetToDefault()
{
    if (deleted())
        return;
    // The stored choice is reset before the menu is rebuilt and the selection applied, as both
    // read it. With no file loaded the last step does nothing.
    setAudioSourceMode(Default);
    setAudioSourceUID(QString());
    setAudioSourceName(QString());
    setAudioSourceChannelSelection(PLAudioChannelSelection::automaticSelection());
    audioSourcePopUp_->resetToDefault(false);
    audioSourceChannelsPopUp_->resetToDefault(false);
    _rebuildAudioSourceMenu();
    _applyAudioSourceSelection();
}

std::shared_ptr<PLFrame> MediaPlayerReceiver::allocAndRenderFrameInCommandBuffer(const std::shared_ptr<PLMTLCommandBuffer>& commandBuffer)
{
    (void)commandBuffer;
    if (deleted() || !receiver_)
        return nullptr;
    const auto buffer = receiver_->allocAndSafelyGetBuffer();
    // The frame gets a copy and not the receiver's own buffer, which stays with the receiver.
    auto copy = buffer ? buffer->copy() : nullptr;
    const auto fp = filePlayer();
    if (!copy) {
        // With no picture to show the file player is asked for black, so the last frame of a
        // vanished source does not stay up.
        if (fp)
            fp->setQuicktimeWantsBlackFrame();
        return nullptr;
    }
    // The source dictates the size: when a tap goes from 1280x720 to 1920x1080, the next pass
    // resizes the file player to match.
    if (fp && fp->playerSize() != copy->srcRect().size())
        fp->setPlayerSize(copy->srcRect().size());
    return PLFrame::createWithTexture(std::move(copy));
}

// ---------------------------------------------------------------- file delegate

void MediaPlayerReceiver::fileDidChange(PLFile* file)
{
    if (deleted() || !file)
        return;
    const QString name = receiverNameForFile(file);
    // A renamed or re-pathed item can stand for another tap, so the name is worked out again.
    if (!name.isEmpty())
        receiver_->setName(name);
    if (currentFile().get() == file && _requestFollowsFile())
        _applyAudioSourceSelection();
    updateCurrentLabel();
}

void MediaPlayerReceiver::fileWillBeDeleted(PLFile* file)
{
    if (deleted())
        return;
    if (file && currentFile().get() == file) {
        // The file is only let go, without removing the delegate, because it is itself about to be
        // deleted.
        currentFile_.store(nullptr);
        receiver_->setName(QString());
        _clearProviderOnMain(false);
    }
    updateCurrentLabel();
}

qint64 MediaPlayerReceiver::statusForFile(PLFile* file)
{
    // Any file but the current one gets 1, and so does null.
    if (!file || currentFile().get() != file)
        return 1;
    switch (file->mediaFileType()) {
    case PLFile::typeLiveInput:
    case PLFile::typeBlackMagicInput:
    case PLFile::typeDisplayInput:
    case PLFile::typeWindowInput:   // caching, not loading, enables a window's capture
    case PLFile::typeNDIClient: return 12;
    default: return 11;
    }
}

// ---------------------------------------------------------------- tap and provider

void MediaPlayerReceiver::tapReceiveChanged(PLTapReceive* receiver)
{
    // Reacts only to this player's own receiver and only once it has a sender. Losing the sender
    // does not switch the file player to another source.
    if (deleted() || receiver != receiver_.get() || !receiver->sender())
        return;
    if (auto fp = filePlayer())
        fp->useSourceType(MediaSourceType::receiver);
}

void MediaPlayerReceiver::liveInputAudioProviderAvailabilityChanged(LiveInputAudioProvider* provider)
{
    (void)provider;
    // The provider gaining or losing audio decides whether it is published, and the channel list
    // depends on the device behind it.
    _syncProviderPublication();
    _rebuildAudioSourceChannelsMenu();
}

// ---------------------------------------------------------------- audio choice

void MediaPlayerReceiver::setAudioSourceValue(const QVariant& value)
{
    if (deleted())
        return;
    // A value that is not adopted changes neither the device nor the menu.
    if (_adoptAudioSourceValue(value)) {
        _applyAudioSourceSelection();
        _rebuildAudioSourceMenu();
    }
}

qint64 MediaPlayerReceiver::_defaultItemResolution() const
{
    const auto file = currentFile();
    // -1 says there is no file to judge by, which _resolvedAudioSourceMode answers with the last
    // known result.
    if (!file)
        return -1;
    return DefaultAudioSourceModeForKind(audioKindForFile(file)) == SourceAudio ? SourceAudio : NoAudio;
}

qint64 MediaPlayerReceiver::_resolvedAudioSourceMode()
{
    const qint64 mode = audioSourceMode();
    if (mode != Default)
        return mode;
    const qint64 r = _defaultItemResolution();
    if (r != -1) {
        // Remembers the result for the time without a file. After a camera with nothing stored,
        // Default resolves to NoAudio and still does so once the camera is ejected.
        defaultResolution_.store(r);
        return r;
    }
    return defaultResolution_.load();
}

bool MediaPlayerReceiver::_requestFollowsFile() const
{
    const qint64 mode = audioSourceMode();
    // The other two modes name their result outright, so a change of file or association does not
    // affect them.
    return mode == SourceAudio || mode == Default;
}

void MediaPlayerReceiver::_applyAudioSourceSelection()
{
    const auto file = currentFile();
    // Without a file, in the middle of attribute loading or during a clip's teardown there is
    // nothing to attach; the caller that ends such a state applies the selection itself if it
    // needs to.
    if (deleted() || !file || loadingClipAttributes_.load() || clipBeingTornDown())
        return;
    // Takes a new number before choosing a device, so a detach still waiting from an earlier eject
    // finds itself outdated and leaves this device alone.
    audioDetachGeneration_.fetch_add(1);
    const qint64 mode = _resolvedAudioSourceMode();
    QString uid, name;
    if (mode == InputDevice) {
        uid = audioSourceUID();
        name = audioSourceName();
    } else if (mode == SourceAudio) {
        // If the file has no associated device, both strings stay empty and the provider ends up
        // with no device, as it does for NoAudio.
        if (auto device = associatedAudioDeviceForFile(file.get())) {
            uid = device->deviceUID();
            name = device->MirxName();
        }
    }
    audioProvider_->setConsumerStage(audioController());
    audioProvider_->setInputChannelSelection(audioSourceChannelSelection());
    // Either string is enough: a device known only by its name is still looked for.
    if (!uid.isEmpty() || !name.isEmpty())
        audioProvider_->useDeviceWithUID(uid, name);
    else
        audioProvider_->useNoDevice();
    const std::weak_ptr<MediaPlayerReceiver> weak = self();
    // This method can run on a loading thread, while publication and menus belong to main. By the
    // time this runs the state may have moved on, so the three calls read it afresh.
    runOnMain([weak] {
        auto p = weak.lock();
        if (!p || p->deleted())
            return;
        p->_syncProviderPublication();
        p->_refreshMenuForClip();
        p->_rebuildAudioSourceChannelsMenu();
    });
}

void MediaPlayerReceiver::_syncProviderPublication()
{
    const auto stage = audioController();
    if (deleted() || !stage)
        return;
    // The provider goes to the stage only while it has audio, a file is loaded and the layer is
    // playing this source.
    const bool should = audioProvider_->hasAudio() && currentFile() && isLayersCurrentSource();
    if (should) {
        // The flag alone is not enough: another source may have put its own provider on the stage
        // since, so the stage is asked as well.
        if (!audioProviderPublished_.load() || stage->audioProvider() != audioProvider_) {
            stage->setAudioProvider(audioProvider_);
            audioProviderPublished_.store(true);
        }
        stage->applyAudioOutput();
    } else if (audioProviderPublished_.exchange(false)) {
        stage->clearAudioProvider(audioProvider_.get());
    }
}

void MediaPlayerReceiver::_clearProviderOnMain(bool inlineIfMain)
{
    // Numbered here, not when main gets to it: a load that attaches a device meanwhile numbers
    // again, and then neither the clearing nor the late detach may undo it.
    const quint64 generation = audioDetachGeneration_.fetch_add(1) + 1;
    const std::weak_ptr<MediaPlayerReceiver> weak = self();
    runOnMain(
        [weak, generation] {
            if (auto p = weak.lock(); p && !p->deleted() && p->audioDetachGeneration_.load() == generation)
                p->_clearProviderAndDeferDetach(generation);
        },
        inlineIfMain);
}

void MediaPlayerReceiver::_clearProviderAndDeferDetach(quint64 generation)
{
    if (deleted())
        return;
    _refreshMenuForClip();
    // The stage loses the provider at once, but the device stays attached until the delay is over,
    // so a file loaded meanwhile can take over without the device being dropped in between.
    audioProviderPublished_.store(false);
    if (auto stage = audioController())
        stage->clearAudioProvider(audioProvider_.get());
    const std::weak_ptr<MediaPlayerReceiver> weak = self();
    // The delay is in seconds and the timer wants milliseconds: 5.0 becomes 5000.
    const int delayMs = int(std::lround(gDetachDelay.load() * 1000.0));
    auto detach = [weak, generation] {
        auto p = weak.lock();
        // Checked once more when the timer fires, since a load or another eject during the delay
        // takes a new number.
        if (p && !p->deleted() && p->audioDetachGeneration_.load() == generation)
            p->audioProvider_->useNoDevice();
    };
    // The timer needs an application with an event loop; without one the device is detached right
    // away.
    if (auto* app = QCoreApplication::instance())
        QTimer::singleShot(delayMs, app, detach);
    else
        detach();
}

void MediaPlayerReceiver::setDeferredDetachDelayForTesting(double seconds)
{
    // Zero is allowed. Negative, infinite and NaN values give the normal 5 seconds, which keeps
    // the conversion to milliseconds meaningful.
    gDetachDelay.store(std::isfinite(seconds) && seconds >= 0 ? seconds : 5.0);
}

// ---------------------------------------------------------------- interface

void MediaPlayerReceiver::updateCurrentLabel()
{
    if (deleted())
        return;
    // Loads and file changes can arrive on other threads, so the method queues itself and reads
    // the receiver's name and sender only on main.
    if (!isMainThread()) {
        queueOnMain(&MediaPlayerReceiver::updateCurrentLabel);
        return;
    }
    const auto sender = receiver_->sender();
    // Without a sender there is nothing to reveal, so the button is hidden whatever the name says.
    setReceiverLabel(receiver_->name(), sender && (sender->type() & kRevealableTapTypes));
}

void MediaPlayerReceiver::setReceiverLabel(const QString& name, bool showShowInputButton)
{
    if (deleted())
        return;
    {
        // The label is a string read from other threads and needs the lock; the button flag beside
        // it is atomic and does not.
        std::lock_guard g(labelLock_);
        currentLabel_ = name.isEmpty() ? QStringLiteral("<No Src>") : name;
    }
    showInputButtonHidden_.store(!showShowInputButton);
}

QString MediaPlayerReceiver::currentLabel() const
{
    std::lock_guard g(labelLock_);
    return currentLabel_;
}

void MediaPlayerReceiver::setUIItemDescription(const QString& description)
{
    MediaPlayer::setUIItemDescription(description);
    audioSourcePopUp_->setUIItemDescription(QStringLiteral("%1, Audio Source").arg(description));
    audioSourceChannelsPopUp_->setUIItemDescription(QStringLiteral("%1, Audio Source Channels").arg(description));
}

void MediaPlayerReceiver::_rebuildAudioSourceMenu()
{
    if (deleted())
        return;
    // The menu models are changed on main only, so a call from another thread queues this same
    // method and returns.
    if (!isMainThread()) {
        queueOnMain(&MediaPlayerReceiver::_rebuildAudioSourceMenu);
        return;
    }
    menus_.rebuildSourceMenu();
}

void MediaPlayerReceiver::_rebuildAudioSourceChannelsMenu()
{
    if (deleted())
        return;
    if (!isMainThread()) {
        queueOnMain(&MediaPlayerReceiver::_rebuildAudioSourceChannelsMenu);
        return;
    }
    menus_.rebuildChannelsMenu();
}

void MediaPlayerReceiver::_refreshMenuForClip()
{
    if (deleted())
        return;
    // Does not move itself to main as the two rebuilds do; the callers in this class are on main
    // already or queue it.
    menus_.refreshForClip();
}

void MediaPlayerReceiver::audioSourceMenuUsed()
{
    if (deleted())
        return;
    const auto item = audioSourcePopUp_->selectedItem();
    if (!item)
        return;
    // Headings, actions and disabled entries are no source. The rebuild puts the selection back on
    // the current choice.
    if (PLAudioDeviceMenus::isInputMenuNonChoice(item) || !item->enabled()) {
        // "Clear Recent Sources" is acted on by the pop-up's view; here the menu is only rebuilt.
        _rebuildAudioSourceMenu();
        return;
    }
    // The resolved mode is compared, not the stored one, because only a change in what is heard
    // should reset the channels.
    const qint64 before = _resolvedAudioSourceMode();
    bool changed = false;
    switch (item->tag()) {
    case Default:
        setAudioSourceMode(Default);
        setAudioSourceUID(QString());
        setAudioSourceName(QString());
        // Going from an explicit NoAudio to Default on a camera that resolves to NoAudio counts as
        // no change, so the channel choice survives.
        changed = _resolvedAudioSourceMode() != before;
        break;
    case SourceAudio:
    case NoAudio:
        // Picking SourceAudio while Default already resolves to it stores the new mode but keeps
        // the channels.
        changed = before != item->tag();
        setAudioSourceMode(item->tag());
        setAudioSourceUID(QString());
        setAudioSourceName(QString());
        break;
    case InputDevice: {
        // The unique ID sits in the represented object. An item without one is identified by its
        // title, and an item with neither is ignored.
        const QString uid = item->representedObject().typeId() == QMetaType::QString ? item->representedObject().toString() : QString();
        const QString name = item->title();
        if (uid.isEmpty() && name.isEmpty())
            return;
        // The unique ID decides when there is one, so a device with a changed title is still the
        // same; names are compared only without an ID.
        changed = audioSourceMode() != InputDevice || (!uid.isEmpty() ? uid != audioSourceUID() : name != audioSourceName());
        setAudioSourceMode(InputDevice);
        setAudioSourceUID(uid);
        setAudioSourceName(name);
        // Choosing the current device again does not touch the list of recent inputs.
        if (changed)
            PLAudioInputRecents::noteInputDeviceChosenWithUID(PLAudioManager::defaultManager(), uid, name);
        break;
    }
    default: return;
    }
    // A channel selection was made for the old source and may not suit the new one, so a real
    // change goes back to automatic.
    if (changed)
        setAudioSourceChannelSelection(PLAudioChannelSelection::automaticSelection());
    _applyAudioSourceSelection();
    _rebuildAudioSourceChannelsMenu();
}

void MediaPlayerReceiver::audioSourceChannelsMenuUsed()
{
    if (deleted())
        return;
    const auto selection = PLAudioChannelMenu::selectionOfItem(audioSourceChannelsPopUp_->selectedItem());
    // The chosen item carries no selection, so nothing is stored and the rebuild restores the
    // menu.
    if (!selection) {
        _rebuildAudioSourceChannelsMenu();
        return;
    }
    setAudioSourceChannelSelection(selection);
    // Passed straight to the provider, since the device stays the same and need not be selected
    // again.
    audioProvider_->setInputChannelSelection(selection);
    queueOnMain(&MediaPlayerReceiver::_syncProviderPublication);
}

// ---------------------------------------------------------------- snapshot and attributes

QVariantMap MediaPlayerReceiver::createSnapshot() const
{
    QVariantMap snap = MediaPlayer::createSnapshot();
    snap.insert(kAudioSource, audioSourceValue());
    // Pop-ups in their default state are left out; loadSnapshot reads a missing entry as a reset.
    if (!audioSourcePopUp_->deleted() && !audioSourcePopUp_->defaultState())
        snap.insert(kAudioSourcePopUp, audioSourcePopUp_->createSnapshot());
    if (!audioSourceChannelsPopUp_->deleted() && !audioSourceChannelsPopUp_->defaultState())
        snap.insert(kAudioSourceChannelsPopUp, audioSourceChannelsPopUp_->createSnapshot());
    return snap;
}

void MediaPlayerReceiver::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    // A snapshot without a usable audio value must not leave the previous choice in place, so the
    // default value is adopted instead.
    if (!_adoptAudioSourceValue(snapshot.value(kAudioSource)))
        _adoptAudioSourceValue(defaultAudioSourceValue());
    if (snapshot.value(kAudioSourcePopUp).typeId() == QMetaType::QVariantMap)
        audioSourcePopUp_->loadSnapshot(snapshot.value(kAudioSourcePopUp).toMap(), false);
    else
        audioSourcePopUp_->resetToDefault(false);
    if (snapshot.value(kAudioSourceChannelsPopUp).typeId() == QMetaType::QVariantMap)
        audioSourceChannelsPopUp_->loadSnapshot(snapshot.value(kAudioSourceChannelsPopUp).toMap(), false);
    else
        audioSourceChannelsPopUp_->resetToDefault(false);
    _rebuildAudioSourceMenu();
    // Comes after the choice and both pop-ups are restored, so the device is selected once from
    // the finished state.
    _applyAudioSourceSelection();
    MediaPlayer::loadSnapshot(snapshot);
}

FileAttributeDescriptorList MediaPlayerReceiver::fileAttributes() const
{
    FileAttributeDescriptorList list;
    // The value attribute carries the choice itself, and the control attribute beside it carries
    // the state of the pop-up.
    auto value = FileAttributeDescriptor::attributeWithKey(kAudioSource, QStringLiteral("audioSourceValue"), QStringLiteral("Audio Source"),
                                                           MediaAttributeKind::value, {});
    auto control = FileAttributeDescriptor::attributeWithKey(QStringLiteral("audioSourceControl"), kAudioSourcePopUp,
                                                             QStringLiteral("Audio Source Menu"), MediaAttributeKind::snapshot, {});
    list << FileAttributeDescriptor::attributeWithKey(QStringLiteral("AudioSourceGroup"), kAudioSourcePopUp, QStringLiteral("Audio Source"),
                                                      MediaAttributeKind::group, {value, control}, 3);
    // The audio attributes belong to the stage and are listed only while there is one;
    // orderedAttributeKeys follows the same rule.
    if (auto stage = audioController())
        list << FileAttributeDescriptor::attributeWithKey(QStringLiteral("audioControllerKey"), QStringLiteral("audioController"),
                                                          QStringLiteral("Audio"), MediaAttributeKind::subObject, stage->fileAttributes());
    return list;
}

QStringList MediaPlayerReceiver::orderedAttributeKeys() const
{
    QStringList keys{kAudioSource, QStringLiteral("audioSourceControl")};
    if (audioController())
        keys << MediaPlayerAudioController::orderedAttributeKeysList();
    return keys;
}

QVariant MediaPlayerReceiver::valueForKeyPath(const QString& keyPath) const
{
    if (keyPath == QLatin1String("audioSourceValue"))
        return audioSourceValue();
    return {};
}

void MediaPlayerReceiver::setValueForKeyPath(const QVariant& value, const QString& keyPath)
{
    if (keyPath == QLatin1String("audioSourceValue"))
        setAudioSourceValue(value);
}

std::shared_ptr<MediaAttributeTarget> MediaPlayerReceiver::attributeTargetForKeyPath(const QString& keyPath) const
{
    // Null while the player has no audio stage.
    if (keyPath == QLatin1String("audioController"))
        return audioController();
    if (keyPath == kAudioSourcePopUp)
        return std::make_shared<PopUpAttributeTarget>(audioSourcePopUp_);
    return nullptr;
}
