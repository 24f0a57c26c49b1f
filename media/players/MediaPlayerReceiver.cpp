#include "media/players/MediaPlayerReceiver.h"

#include "app/canvas/PLFrame.h"
#include "audio/PLAudioChannelMenu.h"
#include "audio/PLAudioDevice.h"
#include "audio/PLAudioDeviceMenus.h"
#include "audio/PLAudioInputRecents.h"
#include "audio/PLAudioManager.h"
#include "control/routing/PLTapReceive.h"
#include "control/routing/PLTapSend.h"
#include "media/players/FilePlayer.h"
#include "media/players/MediaPlayerAudioController.h"
#include "platform/basics/PLTime.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "ui/controls/additions/ImageAdditions.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/workspace/models/PLMenuItemRep.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QCoreApplication>
#include <QTimer>

#include <cmath>

namespace {
const QString kDevMode = QStringLiteral("devMode");
const QString kDevUID = QStringLiteral("devUID");
const QString kDevName = QStringLiteral("devName");
const QString kChannels = QStringLiteral("channels");
const QString kAudioSource = QStringLiteral("audioSource");
const QString kAudioSourcePopUp = QStringLiteral("audioSourcePopUpButton");
const QString kAudioSourceChannelsPopUp = QStringLiteral("audioSourceChannelsPopUpButton");
const QString kLoopToolTip = QStringLiteral("Playing this layer's audio here would feed it back into itself.");
const QString kUnavailableToolTip = QStringLiteral("This input isn't available right now. The layer plays nothing until it is.");
const QString kSourceAudioLead = QStringLiteral("Plays the audio that comes with the layer's video source.");
const QString kDefaultBase = QStringLiteral("Follows Preferences > Audio, which sets what a layer plays for each kind of video source.");
const QString kNoSourceLoaded = QStringLiteral(" No source is loaded right now.");
// Tap types whose source the show-input button can reveal: all but Syphon and composition outputs.
constexpr qint64 kRevealableTapTypes = 0xfbdf;

std::atomic<double> gDetachDelay{5.0};

bool isLiveItemType(qint64 type)
{
    return PLFile::isLiveSourceType(type);
}

QString kindLead(qint64 kind)
{
    switch (kind) {
    case 1: return QStringLiteral("For a camera");
    case 2: return QStringLiteral("For a layer or group tap");
    case 3: return QStringLiteral("For a display or window capture");
    case 4: return QStringLiteral("For a capture device");
    case 5: return QStringLiteral("For a network stream");
    default: return {};
    }
}
// The audio source pop-up as a snapshot attribute ("audioSourceControl").
class PopUpAttributeTarget : public MediaAttributeTarget {
public:
    explicit PopUpAttributeTarget(std::shared_ptr<PopUpButtonUIObject> popUp) : popUp_(std::move(popUp)) {}
    QVariant attributeSnapshot() const override { return popUp_->deleted() ? QVariant() : QVariant(popUp_->createSnapshot()); }
    void loadAttributeSnapshot(const QVariant& snapshot) override
    {
        if (!popUp_->deleted() && snapshot.typeId() == QMetaType::QVariantMap)
            popUp_->loadSnapshot(snapshot.toMap(), false);
    }

private:
    const std::shared_ptr<PopUpButtonUIObject> popUp_;
};

// Depth first, in menu order.
std::shared_ptr<PLMenuItemRep> findMenuItem(const std::shared_ptr<PLMenuRep>& menu,
                                            const std::function<bool(const std::shared_ptr<PLMenuItemRep>&)>& matches)
{
    for (qint64 i = 0; menu && i < menu->numberOfItems(); ++i) {
        const auto item = menu->itemAtIndex(i);
        if (!item || item->isSeparatorItem())
            continue;
        if (auto sub = item->submenu()) {
            if (auto found = findMenuItem(sub, matches))
                return found;
        } else if (matches(item)) {
            return item;
        }
    }
    return nullptr;
}
} // namespace

qint64 DefaultAudioSourceModeForKind(qint64 kind)
{
    static const char* const keys[] = {nullptr, "MirxCameraAudioSourceDefault", "MirxLayerTapAudioSourceDefault",
                                       "MirxCaptureAudioSourceDefault", "MirxNonCameraDeviceAudioSourceDefault",
                                       "MirxStreamReceiverAudioSourceDefault"};
    if (kind < 1 || kind > 5)
        return MediaPlayerReceiver::SourceAudio;
    const QVariant stored = UserDefaults::standardUserDefaults().objectForKey(QString::fromLatin1(keys[kind]));
    bool ok = false;
    const qint64 value = stored.toLongLong(&ok);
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
    auto player = std::make_shared<MediaPlayerReceiver>();
    player->startUp();
    return player;
}

MediaPlayerReceiver::MediaPlayerReceiver()
    : audioSourcePopUp_(PopUpButtonUIObject::create()), audioSourceChannelsPopUp_(PopUpButtonUIObject::create())
{
    setSourceType(MediaSourceType::receiver);
    audioSourceChannelSelection_ = PLAudioChannelSelection::automaticSelection();
    currentLabel_ = QStringLiteral("<No Src>");
}

void MediaPlayerReceiver::startUp()
{
    receiver_ = PLTapReceive::create(QString());
    receiver_->setDelegate(shared_from_this());
    audioProvider_ = LiveInputAudioProvider::create();
    audioProvider_->setDelegate(self());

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
        p->_rebuildAudioSourceMenu();
        if (p->_requestFollowsFile() && p->currentFile())
            p->_applyAudioSourceSelection();
    }));
    observers_.emplace_back(nc.addObserver(PLAudioDeviceRenamedNotification, nullptr, [weak](const PLNotification& n) {
        auto p = weak.lock();
        if (!p || p->deleted() || p->audioSourceMode() != InputDevice)
            return;
        const QString oldUID = n.userInfo.value(QStringLiteral("oldUID")).toString();
        const QString oldName = n.userInfo.value(QStringLiteral("oldName")).toString();
        std::lock_guard g(p->choiceLock_);
        const bool follow = (!p->audioSourceUID_.isEmpty() && p->audioSourceUID_ == oldUID)
                         || (p->audioSourceUID_.isEmpty() && !p->audioSourceName_.isEmpty() && p->audioSourceName_ == oldName);
        if (follow) {
            p->audioSourceUID_ = n.userInfo.value(QStringLiteral("newUID")).toString();
            p->audioSourceName_ = n.userInfo.value(QStringLiteral("newName")).toString();
        }
    }));
    observers_.emplace_back(nc.addObserver(LiveInputAudioLoopStateChangedNotification, nullptr, [weak](const PLNotification&) {
        auto p = weak.lock();
        if (!p || p->loopMenuRebuildPending_.exchange(true))
            return;
        runOnMain([weak] {
            auto q = weak.lock();
            if (!q)
                return;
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
        if (!file || n.object != file.get())
            return;
        if (p->_requestFollowsFile())
            p->_applyAudioSourceSelection();
        else
            p->queueOnMain(&MediaPlayerReceiver::_refreshMenuForClip);
    }));
    observers_.emplace_back(nc.addMainThreadObserver(MirxLiveSourceAudioDefaultsChangedNotification, nullptr, [weak](const PLNotification&) {
        auto p = weak.lock();
        if (!p || p->deleted())
            return;
        p->_refreshMenuForClip();
        if (p->audioSourceMode() == Default)
            p->_applyAudioSourceSelection();
    }));
    _rebuildAudioSourceMenu();
}

MediaPlayerReceiver::~MediaPlayerReceiver()
{
    if (!deleted())
        prepareToBeDeleted();
}

void MediaPlayerReceiver::prepareToBeDeleted()
{
    if (deleted())
        return;
    MediaPlayer::prepareToBeDeleted();
    observers_.clear();
    audioProviderPublished_.store(false);
    if (auto stage = audioController())
        stage->clearAudioProvider(audioProvider_.get());
    if (audioProvider_)
        audioProvider_->prepareToBeDeleted();
    audioSourcePopUp_->setAction(nullptr);
    audioSourceChannelsPopUp_->setAction(nullptr);
    audioSourcePopUp_->prepareToBeDeleted();
    audioSourceChannelsPopUp_->prepareToBeDeleted();
    if (receiver_)
        receiver_->prepareToBeDeleted();
    if (auto file = currentFile_.exchange(nullptr))
        file->removeDelegate(this);
}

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
    // Receiver items are named after the tap they stand for.
    return file && isLiveItemType(file->mediaFileType()) ? file->filePath() : QString();
}

std::shared_ptr<PLAudioDevice> MediaPlayerReceiver::associatedAudioDeviceForFile(const PLFile* file)
{
    const QString name = receiverNameForFile(file);
    return name.isEmpty() ? nullptr : PLTapSend::suggestedAudioDeviceForTapNamed(name);
}

qint64 MediaPlayerReceiver::audioKindForFile(const std::shared_ptr<PLFile>& file)
{
    if (!file)
        return 0;
    switch (file->mediaFileType()) {
    case PLFile::typeLiveInput: return 1;
    case PLFile::typeReceiver: {
        const auto tap = PLTapSend::findTapNamed(receiverNameForFile(file.get()));
        return tap && (tap->type() & 31) ? 2 : 0;
    }
    case PLFile::typeWindowInput:
    case PLFile::typeDisplayInput: return 3;
    case PLFile::typeBlackMagicInput: return 4;
    case PLFile::typeNDIClient: return 5;
    default: return 0;
    }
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
        if (auto old = currentFile(); old && old != file)
            old->removeDelegate(this);
        currentFile_.store(file);
        file->addDelegate(self());
        const QString name = receiverNameForFile(file.get());
        if (!name.isEmpty())
            receiver_->setName(name);
    } else {
        PLLog("\t\terr: fileClip was nil");
        const bool hadFile = currentFile() != nullptr;
        dropCurrentFile();
        outcome = LoadOutcome::cancelled;
        if (hadFile)
            _clearProviderOnMain(false);
    }
    if (auto fp = filePlayer()) {
        fp->setCleanApertureSettings(QRectF(0, 0, 1, 1));
        fp->setRenderedNewFileFirstFrame(false);
    }
    if (file) {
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
    receiver_->setName(QString());
    dropCurrentFile();
    _clearProviderOnMain(true);
}

void MediaPlayerReceiver::resetToDefault()
{
    if (deleted())
        return;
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
    auto copy = buffer ? buffer->copy() : nullptr;
    const auto fp = filePlayer();
    if (!copy) {
        if (fp)
            fp->setQuicktimeWantsBlackFrame();
        return nullptr;
    }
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
        currentFile_.store(nullptr);
        receiver_->setName(QString());
        _clearProviderOnMain(false);
    }
    updateCurrentLabel();
}

qint64 MediaPlayerReceiver::statusForFile(PLFile* file)
{
    if (!file || currentFile().get() != file)
        return 1;
    switch (file->mediaFileType()) {
    case PLFile::typeLiveInput:
    case PLFile::typeBlackMagicInput:
    case PLFile::typeDisplayInput:
    case PLFile::typeNDIClient: return 12;
    default: return 11;
    }
}

// ---------------------------------------------------------------- tap and provider

void MediaPlayerReceiver::tapReceiveChanged(PLTapReceive* receiver)
{
    if (deleted() || receiver != receiver_.get() || !receiver->sender())
        return;
    if (auto fp = filePlayer())
        fp->useSourceType(MediaSourceType::receiver);
}

void MediaPlayerReceiver::liveInputAudioProviderAvailabilityChanged(LiveInputAudioProvider* provider)
{
    (void)provider;
    _syncProviderPublication();
    _rebuildAudioSourceChannelsMenu();
}

// ---------------------------------------------------------------- audio choice

QVariantMap MediaPlayerReceiver::defaultAudioSourceValue() { return {{kDevMode, qint64(Default)}}; }

QVariantMap MediaPlayerReceiver::audioSourceValue() const
{
    const qint64 mode = audioSourceMode();
    QVariantMap value{{kDevMode, mode}};
    std::lock_guard g(choiceLock_);
    if (mode == InputDevice) {
        if (!audioSourceUID_.isEmpty())
            value.insert(kDevUID, audioSourceUID_);
        if (!audioSourceName_.isEmpty())
            value.insert(kDevName, audioSourceName_);
    }
    if (mode != NoAudio && audioSourceChannelSelection_ && audioSourceChannelSelection_->kind() != PLAudioChannelSelection::kindAutomatic)
        value.insert(kChannels, audioSourceChannelSelection_->persistedValue());
    return value;
}

void MediaPlayerReceiver::setAudioSourceValue(const QVariant& value)
{
    if (deleted())
        return;
    if (_adoptAudioSourceValue(value)) {
        _applyAudioSourceSelection();
        _rebuildAudioSourceMenu();
    }
}

bool MediaPlayerReceiver::_adoptAudioSourceValue(const QVariant& value)
{
    qint64 mode = Default;
    QString uid, name;
    PLAudioChannelSelection::Ptr selection;
    if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap dict = value.toMap();
        if (dict.contains(kChannels))
            selection = PLAudioChannelSelection::selectionWithPersistedValue(dict.value(kChannels));
        const QVariant m = dict.value(kDevMode);
        bool ok = false;
        const qint64 asked = m.typeId() == QMetaType::QString ? -1 : m.toLongLong(&ok);
        mode = ok && (asked == NoAudio || asked == InputDevice || asked == SourceAudio || asked == Default) ? asked : Default;
        if (dict.value(kDevUID).typeId() == QMetaType::QString)
            uid = dict.value(kDevUID).toString();
        if (dict.value(kDevName).typeId() == QMetaType::QString)
            name = dict.value(kDevName).toString();
        if (mode == InputDevice && uid.isEmpty() && name.isEmpty())
            mode = Default;
    } else if (value.typeId() == QMetaType::QString) {
        const QString s = value.toString();
        if (s == QLatin1String("Default"))
            mode = Default;
        else if (s == QLatin1String("Source Audio") || s == QLatin1String("Input Audio"))
            mode = SourceAudio;
        else if (s.isEmpty() || s == QLatin1String("No Audio"))
            mode = NoAudio;
        else {
            mode = InputDevice;
            name = s;
            if (auto d = PLAudioManager::defaultManager().deviceNamed(s))
                uid = d->deviceUID();
        }
    } else {
        return false;
    }
    if (mode != InputDevice) {
        uid.clear();
        name.clear();
    }
    if (!selection || mode == NoAudio)
        selection = PLAudioChannelSelection::automaticSelection();
    setAudioSourceMode(mode);
    std::lock_guard g(choiceLock_);
    audioSourceUID_ = uid;
    audioSourceName_ = name;
    audioSourceChannelSelection_ = selection;
    return true;
}

qint64 MediaPlayerReceiver::_defaultItemResolution() const
{
    const auto file = currentFile();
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
        defaultResolution_.store(r);
        return r;
    }
    return defaultResolution_.load();
}

bool MediaPlayerReceiver::_requestFollowsFile() const
{
    const qint64 mode = audioSourceMode();
    return mode == SourceAudio || mode == Default;
}

void MediaPlayerReceiver::_applyAudioSourceSelection()
{
    const auto file = currentFile();
    if (deleted() || !file || loadingClipAttributes_.load() || clipBeingTornDown())
        return;
    audioDetachGeneration_.fetch_add(1);
    const qint64 mode = _resolvedAudioSourceMode();
    QString uid, name;
    if (mode == InputDevice) {
        uid = audioSourceUID();
        name = audioSourceName();
    } else if (mode == SourceAudio) {
        if (auto device = associatedAudioDeviceForFile(file.get())) {
            uid = device->deviceUID();
            name = device->MirxName();
        }
    }
    audioProvider_->setConsumerStage(audioController());
    audioProvider_->setInputChannelSelection(audioSourceChannelSelection());
    if (!uid.isEmpty() || !name.isEmpty())
        audioProvider_->useDeviceWithUID(uid, name);
    else
        audioProvider_->useNoDevice();
    const std::weak_ptr<MediaPlayerReceiver> weak = self();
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
    const bool should = audioProvider_->hasAudio() && currentFile() && isLayersCurrentSource();
    if (should) {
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
    audioProviderPublished_.store(false);
    if (auto stage = audioController())
        stage->clearAudioProvider(audioProvider_.get());
    const std::weak_ptr<MediaPlayerReceiver> weak = self();
    const int delayMs = int(std::lround(gDetachDelay.load() * 1000.0));
    auto detach = [weak, generation] {
        auto p = weak.lock();
        if (p && !p->deleted() && p->audioDetachGeneration_.load() == generation)
            p->audioProvider_->useNoDevice();
    };
    if (auto* app = QCoreApplication::instance())
        QTimer::singleShot(delayMs, app, detach);
    else
        detach();
}

void MediaPlayerReceiver::setDeferredDetachDelayForTesting(double seconds)
{
    gDetachDelay.store(std::isfinite(seconds) && seconds >= 0 ? seconds : 5.0);
}

// ---------------------------------------------------------------- interface

void MediaPlayerReceiver::updateCurrentLabel()
{
    if (deleted())
        return;
    if (!isMainThread()) {
        queueOnMain(&MediaPlayerReceiver::updateCurrentLabel);
        return;
    }
    const auto sender = receiver_->sender();
    setReceiverLabel(receiver_->name(), sender && (sender->type() & kRevealableTapTypes));
}

void MediaPlayerReceiver::setReceiverLabel(const QString& name, bool showShowInputButton)
{
    if (deleted())
        return;
    {
        std::lock_guard g(choiceLock_);
        currentLabel_ = name.isEmpty() ? QStringLiteral("<No Src>") : name;
    }
    showInputButtonHidden_.store(!showShowInputButton);
}

QString MediaPlayerReceiver::currentLabel() const
{
    std::lock_guard g(choiceLock_);
    return currentLabel_;
}

void MediaPlayerReceiver::setUIItemDescription(const QString& description)
{
    MediaPlayer::setUIItemDescription(description);
    audioSourcePopUp_->setUIItemDescription(QStringLiteral("%1, Audio Source").arg(description));
    audioSourceChannelsPopUp_->setUIItemDescription(QStringLiteral("%1, Audio Source Channels").arg(description));
}

QString MediaPlayerReceiver::_noAudioToolTip() { return QStringLiteral("The layer plays no audio with its video source."); }

QString MediaPlayerReceiver::_sourceAudioToolTip() const
{
    const auto file = currentFile();
    if (!file)
        return kSourceAudioLead + kNoSourceLoaded;
    const auto device = associatedAudioDeviceForFile(file.get());
    if (!device || device->MirxName().isEmpty())
        return kSourceAudioLead + QStringLiteral(" Right now that is nothing: this source has no audio.");
    QString tip = QStringLiteral("%1 Right now that is \"%2\".").arg(kSourceAudioLead, device->MirxName());
    if (auto stage = audioController(); stage && LiveInputAudioProvider::stageWouldLoopWithDevice(stage, device, audioProvider_.get()))
        tip += QStringLiteral(" It can't play on this layer: that would feed the layer's audio back into itself.");
    return tip;
}

QString MediaPlayerReceiver::_defaultItemToolTipForResolution(qint64 resolution) const
{
    if (resolution == -1)
        return kDefaultBase + kNoSourceLoaded;
    const qint64 kind = audioKindForFile(currentFile());
    if (kind >= 1 && kind <= 5)
        return QStringLiteral("%1 %2 that is \"%3\" right now.")
            .arg(kDefaultBase, kindLead(kind), resolution == SourceAudio ? QStringLiteral("Source Audio") : QStringLiteral("No Audio"));
    return kDefaultBase + QStringLiteral(" This kind of source always plays its %1.").arg(QStringLiteral("Source Audio"));
}

void MediaPlayerReceiver::disableLoopingItems(const std::shared_ptr<PLMenuRep>& menu)
{
    const auto stage = audioController();
    if (!stage)
        return;
    QStringList looping;
    for (const auto& d : PLAudioManager::defaultManager().visibleInputs())
        if (!d->deviceUID().isEmpty() && LiveInputAudioProvider::stageWouldLoopWithDevice(stage, d, audioProvider_.get()))
            looping << d->deviceUID();
    std::function<void(const std::shared_ptr<PLMenuRep>&)> walk = [&](const std::shared_ptr<PLMenuRep>& m) {
        for (qint64 i = 0; i < m->numberOfItems(); ++i) {
            const auto item = m->itemAtIndex(i);
            if (item->submenu())
                walk(item->submenu());
            else if (item->tag() == InputDevice && looping.contains(item->representedObject().toString())) {
                item->setEnabled(false);
                item->setToolTip(kLoopToolTip);
            }
        }
    };
    if (!looping.isEmpty())
        walk(menu);
}

void MediaPlayerReceiver::_rebuildAudioSourceMenu()
{
    if (deleted())
        return;
    if (!isMainThread()) {
        queueOnMain(&MediaPlayerReceiver::_rebuildAudioSourceMenu);
        return;
    }
    // The registry's input menu ("No Audio", recents, defaults, a submenu per device type), with
    // "Default" and "Source Audio" on top.
    auto menu = PLAudioDeviceMenus::menuRepForInputs(PLAudioManager::defaultManager(), true);
    auto sourceItem = PLAudioDeviceMenus::createSourceAudioMenuItem();
    sourceItem->setToolTip(_sourceAudioToolTip());
    menu->insertItem(sourceItem, 0);
    auto defaultItem = PLMenuItemRep::createWithTitle(QStringLiteral("Default"));
    defaultItem->setTag(Default);
    defaultItem->setImage(PLAudioDeviceMenus::menuImageFromImage(PLImageNamed(QStringLiteral("gearshape"), QSize(32, 32))));
    defaultItem->setToolTip(_defaultItemToolTipForResolution(_defaultItemResolution()));
    menu->insertItem(defaultItem, 0);
    if (menu->numberOfItems() > 2) {
        const auto none = menu->itemAtIndex(2);
        if (!none->isSeparatorItem() && none->tag() == NoAudio)
            none->setToolTip(_noAudioToolTip());
    }
    disableLoopingItems(menu);

    const qint64 mode = audioSourceMode();
    const QString uid = audioSourceUID(), name = audioSourceName();
    const auto isChosen = [&](const std::shared_ptr<PLMenuItemRep>& item) {
        return uid.isEmpty() ? item->title() == name : item->representedObject().toString() == uid;
    };
    if (mode == InputDevice && (!uid.isEmpty() || !name.isEmpty())) {
        const auto found = findMenuItem(menu, isChosen);
        if (!found || found->tag() != InputDevice) {
            qint64 at = PLAudioDeviceMenus::insertionIndexBelowSourcesInInputsMenu(menu);
            menu->insertItem(PLMenuItemRep::createSeparatorItem(), at++);
            auto missing = PLMenuItemRep::createWithTitle(name.isEmpty() ? uid : name, uid);
            missing->setTag(InputDevice);
            missing->setImage(PLAudioChannelMenu::unavailableImage());
            missing->setToolTip(kUnavailableToolTip);
            menu->insertItem(missing, at);
        }
    }
    audioSourcePopUp_->updateButtonMenuRepWithContentsOfMenuRep(menu);
    qint64 select = -1;
    for (qint64 i = 0; i < audioSourcePopUp_->numberOfItems() && select < 0; ++i) {
        const auto item = audioSourcePopUp_->itemAtIndex(i);
        if (!item || item->isSeparatorItem())
            continue;
        if (mode == InputDevice ? item->tag() == InputDevice && isChosen(item) : item->tag() == mode)
            select = i;
    }
    audioSourcePopUp_->selectItemAtIndex(select, false);
    _rebuildAudioSourceChannelsMenu();
}

void MediaPlayerReceiver::_rebuildAudioSourceChannelsMenu()
{
    if (deleted())
        return;
    if (!isMainThread()) {
        queueOnMain(&MediaPlayerReceiver::_rebuildAudioSourceChannelsMenu);
        return;
    }
    const auto current = audioSourceChannelSelection() ? audioSourceChannelSelection() : PLAudioChannelSelection::automaticSelection();
    PLAudioChannelMenu builder;
    builder.setChannelCount(audioProvider_->sourceChannelCount());
    builder.setKinds(PLAudioChannelMenu::KindAutomatic | PLAudioChannelMenu::KindStereoPairs | PLAudioChannelMenu::KindMonoChannels);
    builder.setAutomaticTitle(QStringLiteral("All"));
    builder.setCurrentSelection(current);
    auto menu = builder.menuRep();
    if (menu->numberOfItems() > 0) {
        auto first = menu->itemAtIndex(0);
        if (!first->isSeparatorItem() && first->toolTip().isEmpty())
            first->setToolTip(QStringLiteral("Every channel of the audio source, mixed together."));
    }
    audioSourceChannelsPopUp_->setEnabled(true);
    audioSourceChannelsPopUp_->updateButtonMenuRepWithContentsOfMenuRep(menu);
    qint64 match = -1;
    for (qint64 i = 0; i < audioSourceChannelsPopUp_->numberOfItems() && match < 0; ++i)
        if (PLAudioChannelSelectionsEqual(PLAudioChannelMenu::selectionOfItem(audioSourceChannelsPopUp_->itemAtIndex(i)), current))
            match = i;
    audioSourceChannelsPopUp_->selectItemAtIndex(match >= 0 ? match : 0, false);
    audioSourceChannelsPopUp_->setEnabled(_resolvedAudioSourceMode() != NoAudio);
}

void MediaPlayerReceiver::_refreshMenuForClip()
{
    if (deleted())
        return;
    const auto menu = audioSourcePopUp_->buttonMenuRep();
    if (!menu)
        return;
    for (qint64 i = 0; i < menu->numberOfItems(); ++i) {
        const auto item = menu->itemAtIndex(i);
        if (item->tag() == SourceAudio && !item->isSeparatorItem())
            item->setToolTip(_sourceAudioToolTip());
        else if (item->tag() == Default && !item->isSeparatorItem())
            item->setToolTip(_defaultItemToolTipForResolution(_defaultItemResolution()));
    }
}

void MediaPlayerReceiver::audioSourceMenuUsed()
{
    if (deleted())
        return;
    const auto item = audioSourcePopUp_->selectedItem();
    if (!item)
        return;
    if (PLAudioDeviceMenus::isInputMenuNonChoice(item) || !item->enabled()) {
        // "Clear Recent Sources" is acted on by the pop-up's view; here the menu is only rebuilt.
        _rebuildAudioSourceMenu();
        return;
    }
    const qint64 before = _resolvedAudioSourceMode();
    bool changed = false;
    switch (item->tag()) {
    case Default:
        setAudioSourceMode(Default);
        setAudioSourceUID(QString());
        setAudioSourceName(QString());
        changed = _resolvedAudioSourceMode() != before;
        break;
    case SourceAudio:
    case NoAudio:
        changed = before != item->tag();
        setAudioSourceMode(item->tag());
        setAudioSourceUID(QString());
        setAudioSourceName(QString());
        break;
    case InputDevice: {
        const QString uid = item->representedObject().typeId() == QMetaType::QString ? item->representedObject().toString() : QString();
        const QString name = item->title();
        if (uid.isEmpty() && name.isEmpty())
            return;
        changed = audioSourceMode() != InputDevice || (!uid.isEmpty() ? uid != audioSourceUID() : name != audioSourceName());
        setAudioSourceMode(InputDevice);
        setAudioSourceUID(uid);
        setAudioSourceName(name);
        if (changed)
            PLAudioInputRecents::noteInputDeviceChosenWithUID(PLAudioManager::defaultManager(), uid, name);
        break;
    }
    default: return;
    }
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
    if (!selection) {
        _rebuildAudioSourceChannelsMenu();
        return;
    }
    setAudioSourceChannelSelection(selection);
    audioProvider_->setInputChannelSelection(selection);
    queueOnMain(&MediaPlayerReceiver::_syncProviderPublication);
}

// ---------------------------------------------------------------- snapshot and attributes

QVariantMap MediaPlayerReceiver::createSnapshot() const
{
    QVariantMap snap = MediaPlayer::createSnapshot();
    snap.insert(kAudioSource, audioSourceValue());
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
    _applyAudioSourceSelection();
    MediaPlayer::loadSnapshot(snapshot);
}

FileAttributeDescriptorList MediaPlayerReceiver::fileAttributes() const
{
    FileAttributeDescriptorList list;
    auto value = FileAttributeDescriptor::attributeWithKey(kAudioSource, QStringLiteral("audioSourceValue"), QStringLiteral("Audio Source"),
                                                           MediaAttributeKind::value, {});
    auto control = FileAttributeDescriptor::attributeWithKey(QStringLiteral("audioSourceControl"), kAudioSourcePopUp,
                                                             QStringLiteral("Audio Source Menu"), MediaAttributeKind::snapshot, {});
    list << FileAttributeDescriptor::attributeWithKey(QStringLiteral("AudioSourceGroup"), kAudioSourcePopUp, QStringLiteral("Audio Source"),
                                                      MediaAttributeKind::group, {value, control}, 3);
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
    if (keyPath == QLatin1String("audioController"))
        return audioController();
    if (keyPath == kAudioSourcePopUp)
        return std::make_shared<PopUpAttributeTarget>(audioSourcePopUp_);
    return nullptr;
}

// ---------------------------------------------------------------- accessors

QString MediaPlayerReceiver::audioSourceUID() const
{
    std::lock_guard g(choiceLock_);
    return audioSourceUID_;
}

void MediaPlayerReceiver::setAudioSourceUID(const QString& uid)
{
    std::lock_guard g(choiceLock_);
    audioSourceUID_ = uid;
}

QString MediaPlayerReceiver::audioSourceName() const
{
    std::lock_guard g(choiceLock_);
    return audioSourceName_;
}

void MediaPlayerReceiver::setAudioSourceName(const QString& name)
{
    std::lock_guard g(choiceLock_);
    audioSourceName_ = name;
}

PLAudioChannelSelection::Ptr MediaPlayerReceiver::audioSourceChannelSelection() const
{
    std::lock_guard g(choiceLock_);
    return audioSourceChannelSelection_;
}

void MediaPlayerReceiver::setAudioSourceChannelSelection(const PLAudioChannelSelection::Ptr& selection)
{
    std::lock_guard g(choiceLock_);
    audioSourceChannelSelection_ = selection;
}
