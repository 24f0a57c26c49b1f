// The control side of the layer audio stage: output and channel requests from the controls, the
// per-clip attributes and snapshots; the output and channel menus; mode and reset.
#include "media/players/MediaPlayerAudioController.h"

#include "audio/PLAudioChannelMenu.h"
#include "audio/PLAudioChannelSelection.h"
#include "audio/PLAudioDevice.h"
#include "audio/PLAudioManager.h"
#include "media/library/FileAttributeDescriptor.h"
#include "media/players/MediaPlayerAVFButtonImages.h"
#include "media/players/PLHostClockAudioOutput.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"
#include "ui/workspace/models/PLMenuItemRep.h"
#include "ui/workspace/models/PLMenuRep.h"

namespace {

const QString kNotConnectedToolTip = QStringLiteral("This device isn't connected. The default output is used until it is.");
const QString kInternalOnlyToolTip =
    QStringLiteral("Renders this layer's audio for analysis, recording, other layers and Previews, without playing it on "
                   "any device. It isn't part of Main Output or of any group's mix.");

using Selection = std::shared_ptr<const PLAudioChannelSelection>;

Selection automatic()
{
    return PLAudioChannelSelection::automaticSelection();
}

} // namespace

// ---------------------------------------------------------------- class level

QStringList MediaPlayerAudioController::orderedAttributeKeysList()
{
    return {QStringLiteral("volume"),       QStringLiteral("volumeControl"),        QStringLiteral("mute"),
            QStringLiteral("muteControl"),  QStringLiteral("audioOutput"),          QStringLiteral("audioOutputControl"),
            QStringLiteral("audioChannels"), QStringLiteral("audioChannelsControl")};
}

QStringList MediaPlayerAudioController::snapshotKeys()
{
    return {QStringLiteral("volumeSlider"),   QStringLiteral("muteButton"),     QStringLiteral("audioOutputsPopUpButton"),
            QStringLiteral("audioChannelsPopUpButton"), QStringLiteral("audioOutputName"), QStringLiteral("audioChannelSelection")};
}

// ---------------------------------------------------------------- controls

void MediaPlayerAudioController::_wireControls()
{
    volumeSlider_->setMinRange(0.0);
    volumeSlider_->setMaxRange(1.0);
    volumeSlider_->setDefaultValue(1.0);
    volumeSlider_->setValueWithRangedValue(1.0, false);
    volumeSlider_->setSliderName(QStringLiteral("Volume"));
    muteButton_->setButtonType(1);   // toggle
    muteButton_->setTitle(QStringLiteral("Mute"));
    // The volume follows its controls on the thread that moved them (a receiver's, the render
    // pass reads the atomic); the pop-ups build menus and so act on the main thread.
    volumeSlider_->setTriggerOnMain(false);
    muteButton_->setTriggerOnMain(false);
    outputsPopUp_->setTriggerOnMain(true);
    channelsPopUp_->setTriggerOnMain(true);
    std::weak_ptr<MediaPlayerAudioController> weak = weak_from_this();
    const auto volumeUsed = [weak](const std::shared_ptr<MirxObject>&, const PLUISender&) {
        if (auto self = weak.lock())
            self->volumeControlsUsed();
    };
    volumeSlider_->setAction(volumeUsed);
    muteButton_->setAction(volumeUsed);
    outputsPopUp_->setAction([weak](const std::shared_ptr<MirxObject>&, const PLUISender&) {
        if (auto self = weak.lock())
            self->audioOutputMenuUsed();
    });
    channelsPopUp_->setAction([weak](const std::shared_ptr<MirxObject>&, const PLUISender&) {
        if (auto self = weak.lock())
            self->audioChannelsMenuUsed();
    });
}

void MediaPlayerAudioController::_applyMuteButtonImageTiles()
{
    if (deleted())
        return;
    MediaPlayerAVFButtonImages::shared().dress({{MediaPlayerAVFButtonImages::kMute, muteButton_.get()}});
}

void MediaPlayerAudioController::_observe()
{
    std::weak_ptr<MediaPlayerAudioController> weak = weak_from_this();
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // A theme edit tints the movie player's images again.
    observers_.emplace_back(center.addMainThreadObserver(kMediaPlayerAVFButtonImagesReload, nullptr, [weak](const PLNotification&) {
        if (auto self = weak.lock())
            self->_applyMuteButtonImageTiles();
    }));
    observers_.emplace_back(center.addMainThreadObserver(PLAudioDevicesChangedNotification, nullptr, [weak](const PLNotification&) {
        if (auto self = weak.lock())
            self->updateAudioOutputsMenu();
    }));
    observers_.emplace_back(center.addObserver(QTAudioDefaultsChangedNotification, nullptr, [weak](const PLNotification&) {
        auto self = weak.lock();
        if (!self || (self->layerMode() && !self->desiredAudioOutputName().isNull()))
            return;
        self->_refreshAudioChannelsAndApply();
    }));
    observers_.emplace_back(center.addMainThreadObserver(PLAudioDefaultOutputDeviceChangedNotification, nullptr,
                                                         [weak](const PLNotification&) {
                                                             if (auto self = weak.lock())
                                                                 self->_refreshAudioChannelsAndApply();
                                                         }));
}

void MediaPlayerAudioController::_stopObserving()
{
    for (auto& token : observers_)
        token.reset();
    observers_.clear();
}

void MediaPlayerAudioController::setUIItemDescription(const QString& description)
{
    volumeSlider_->setUIItemDescription(description);
    muteButton_->setUIItemDescription(description);
    outputsPopUp_->setUIItemDescription(QStringLiteral("%1, Audio Output").arg(description));
    channelsPopUp_->setUIItemDescription(QStringLiteral("%1, Audio Channels").arg(description));
}

// ---------------------------------------------------------------- requests

QString MediaPlayerAudioController::desiredAudioOutputName() const
{
    std::lock_guard g(requestLock_);
    return desiredAudioOutputName_;
}

std::shared_ptr<const PLAudioChannelSelection> MediaPlayerAudioController::desiredChannelSelection() const
{
    std::lock_guard g(requestLock_);
    return desiredChannelSelection_;
}

void MediaPlayerAudioController::_storeRequest(const QString& name, std::shared_ptr<const PLAudioChannelSelection> selection)
{
    std::lock_guard g(requestLock_);
    desiredAudioOutputName_ = name;
    if (selection)
        desiredChannelSelection_ = std::move(selection);
}

void MediaPlayerAudioController::_storeSelection(std::shared_ptr<const PLAudioChannelSelection> selection)
{
    std::lock_guard g(requestLock_);
    desiredChannelSelection_ = selection ? std::move(selection) : automatic();
}

QString MediaPlayerAudioController::audioOutputName() const
{
    const QString name = desiredAudioOutputName();
    return name.isNull() ? kDefaultOutputTitle : name;
}

void MediaPlayerAudioController::setAudioOutputName(const QVariant& name)
{
    if (deleted_.load())
        return;
    _adoptOutputRequest(name);
    applyAudioOutput();
    _syncMenusToRequestOnMain();
}

QVariant MediaPlayerAudioController::audioChannelsValue() const
{
    auto selection = desiredChannelSelection();
    if (!selection || !IsNamedOutputRequest(desiredAudioOutputName()))
        selection = automatic();
    return selection->persistedValue();
}

void MediaPlayerAudioController::setAudioChannelsValue(const QVariant& value)
{
    if (deleted_.load())
        return;
    _adoptChannelRequest(value);
    applyAudioOutput();
    _syncMenusToRequestOnMain();
}

void MediaPlayerAudioController::_adoptOutputRequest(const QVariant& request)
{
    QVariant name = request.typeId() == QMetaType::QString ? request : QVariant();
    if (!layerMode_.load() && name.toString() == kInternalOnlyTitle)
        name = QVariant();
    const QString stored = IsDefaultOutputRequest(name) ? QString() : name.toString();
    _storeRequest(stored, IsNamedOutputRequest(stored) ? nullptr : automatic());
}

void MediaPlayerAudioController::_adoptChannelRequest(const QVariant& request)
{
    Selection selection;
    switch (request.typeId()) {
    case QMetaType::QVariantMap:
        selection = PLAudioChannelSelection::selectionWithPersistedValue(request);
        break;
    case QMetaType::QString:
        selection = PLAudioChannelSelection::selectionWithMenuTitle(request);
        break;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        selection = PLAudioChannelSelection::selectionWithLegacyValue(request, 0);
        break;
    default:
        break;
    }
    if (!selection || !IsNamedOutputRequest(desiredAudioOutputName()))
        selection = automatic();
    _storeSelection(selection);
}

// ---------------------------------------------------------------- menus

void MediaPlayerAudioController::_syncMenusToRequestOnMain()
{
    std::weak_ptr<MediaPlayerAudioController> weak = weak_from_this();
    runOnMain([weak] {
        if (auto self = weak.lock())
            if (!self->deleted())
                self->updateAudioOutputsMenu();
    });
}

void MediaPlayerAudioController::_refreshAudioChannelsAndApply()
{
    updateAudioChannelsMenu();
    applyAudioOutput();
}

void MediaPlayerAudioController::updateAudioOutputsMenu()
{
    if (deleted_.load())
        return;
    const QString name = desiredAudioOutputName();
    PLAudioManager& registry = PLAudioManager::defaultManager();
    auto menu = PLMenuRep::create();
    menu->addItemWithTitle(kDefaultOutputTitle);
    menu->addSeparatorItem();
    bool found = false;
    for (const auto& device : registry.outputs().lockCreateArrayCopy()) {
        if (!device)
            continue;
        const QString title = device->MirxName();
        menu->addItem(PLMenuItemRep::createWithTitle(title, device->deviceUID()));
        found = found || (!name.isNull() && title == name);
    }
    if (layerMode_.load()) {
        menu->addSeparatorItem();
        auto item = PLMenuItemRep::createWithTitle(kInternalOnlyTitle);
        item->setToolTip(kInternalOnlyToolTip);
        menu->addItem(item);
        found = found || name == kInternalOnlyTitle;
    }
    if (!name.isNull() && !found) {
        menu->addSeparatorItem();
        auto item = PLMenuItemRep::createWithTitle(name);
        item->setImage(PLAudioChannelMenu::unavailableImage());
        item->setToolTip(kNotConnectedToolTip);
        menu->addItem(item);
    }
    outputsPopUp_->updateButtonMenuRepWithContentsOfMenuRep(menu);
    if (name.isNull())
        outputsPopUp_->selectItemAtIndex(0, false);
    else
        outputsPopUp_->selectItemWithTitle(name, false);
    _refreshAudioChannelsAndApply();
}

void MediaPlayerAudioController::updateAudioChannelsMenu()
{
    if (deleted_.load())
        return;
    const QString name = desiredAudioOutputName();
    const bool named = IsNamedOutputRequest(name);
    const bool internal = name == kInternalOnlyTitle;
    uint32_t channelCount = kPLHostClockAudioDefaultChannelCount;
    if (!internal) {
        PLAudioManager& registry = PLAudioManager::defaultManager();
        std::shared_ptr<PLAudioDevice> device = named ? registry.deviceNamed(name) : nullptr;
        if (!device)
            device = registry.defaultOutputDevice();
        const auto format = device ? device->outputFormat() : std::nullopt;
        channelCount = format ? format->streamDescription.channelsPerFrame : 2;
    }
    if (!named)
        _storeSelection(automatic());
    const Selection current = desiredChannelSelection() ? desiredChannelSelection() : automatic();
    PLAudioChannelMenu builder;
    builder.setChannelCount(channelCount);
    builder.setCurrentSelection(current);
    channelsPopUp_->setEnabled(true);
    channelsPopUp_->updateButtonMenuRepWithContentsOfMenuRep(builder.menuRep());
    qint64 match = -1;
    for (qint64 i = 0; i < channelsPopUp_->numberOfItems() && match < 0; ++i)
        if (PLAudioChannelSelectionsEqual(PLAudioChannelMenu::selectionOfItem(channelsPopUp_->itemAtIndex(i)), current))
            match = i;
    channelsPopUp_->selectItemAtIndex(match >= 0 ? match : 0, false);
    channelsPopUp_->setEnabled(named);
}

std::shared_ptr<const PLAudioChannelSelection> MediaPlayerAudioController::_selectedChannelSelection() const
{
    return PLAudioChannelMenu::selectionOfItem(channelsPopUp_->selectedItem());
}

void MediaPlayerAudioController::audioOutputMenuUsed()
{
    if (deleted_.load())
        return;
    const qint64 index = outputsPopUp_->indexOfSelectedItem();
    if (index == 0) {
        _storeRequest(QString(), automatic());
    } else if (index > 0) {
        const QString title = outputsPopUp_->titleOfSelectedItem();
        _storeRequest(title, IsNamedOutputRequest(title) ? nullptr : automatic());
    }
    _refreshAudioChannelsAndApply();
}

void MediaPlayerAudioController::audioChannelsMenuUsed()
{
    if (deleted_.load())
        return;
    if (auto selection = _selectedChannelSelection())
        _storeSelection(selection);
    applyAudioOutput();
}

void MediaPlayerAudioController::_restoreOutputSnapshot(const QVariant& outputs, const QVariant& channels, bool resetMissing)
{
    if (outputs.typeId() == QMetaType::QVariantMap)
        outputsPopUp_->loadSnapshot(outputs.toMap(), false);
    else if (resetMissing)
        outputsPopUp_->resetToDefault(false);
    if (channels.typeId() == QMetaType::QVariantMap)
        channelsPopUp_->loadSnapshot(channels.toMap(), false);
    else if (resetMissing)
        channelsPopUp_->resetToDefault(false);
}

// ---------------------------------------------------------------- mode and reset

void MediaPlayerAudioController::setLayerMode(bool on)
{
    if (deleted_.load())
        return;
    layerMode_.store(on);
    if (isMainThread())
        updateAudioOutputsMenu();
    else
        _syncMenusToRequestOnMain();
    resetToDefault();
}

void MediaPlayerAudioController::resetToDefault()
{
    if (deleted_.load())
        return;
    volumeSlider_->resetToDefault(false);
    outputsPopUp_->resetToDefault(false);
    if (layerMode_.load()) {
        muteButton_->resetToDefault(false);
        muteButton_->setIntValue(0, false);
    }
    volumeSlider_->setValueWithRangedValue(1.0, false);
    outputsPopUp_->selectItemAtIndex(0, false);
    channelsPopUp_->selectItemAtIndex(0, false);
    _storeRequest(QString(), automatic());
    volumeControlsUsed();
}

// ---------------------------------------------------------------- snapshot

QVariantMap MediaPlayerAudioController::createSnapshot() const
{
    QVariantMap snap;
    if (deleted_.load())
        return snap;
    if (!volumeSlider_->defaultState())
        snap.insert(QStringLiteral("volumeSlider"), volumeSlider_->createSnapshot());
    if (!muteButton_->defaultState())
        snap.insert(QStringLiteral("muteButton"), muteButton_->createSnapshot());
    if (!outputsPopUp_->defaultState())
        snap.insert(QStringLiteral("audioOutputsPopUpButton"), outputsPopUp_->createSnapshot());
    if (!channelsPopUp_->defaultState())
        snap.insert(QStringLiteral("audioChannelsPopUpButton"), channelsPopUp_->createSnapshot());
    const QString name = desiredAudioOutputName();
    if (!name.isNull())
        snap.insert(QStringLiteral("audioOutputName"), name);
    if (const auto selection = desiredChannelSelection())
        snap.insert(QStringLiteral("audioChannelSelection"), selection->persistedValue());
    return snap;
}

void MediaPlayerAudioController::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted_.load())
        return;
    const QVariant slider = snapshot.value(QStringLiteral("volumeSlider"));
    if (slider.typeId() == QMetaType::QVariantMap)
        volumeSlider_->loadSnapshot(slider.toMap(), false);
    else
        volumeSlider_->resetToDefault(false);

    const QVariant outputs = snapshot.value(QStringLiteral("audioOutputsPopUpButton"));
    const QVariant channels = snapshot.value(QStringLiteral("audioChannelsPopUpButton"));
    QVariant name = snapshot.value(QStringLiteral("audioOutputName"));
    if (name.typeId() != QMetaType::QString)
        name = outputs.toMap().value(QStringLiteral("selectedItemName"));
    _adoptOutputRequest(name);
    QVariant selection = snapshot.value(QStringLiteral("audioChannelSelection"));
    if (!PLAudioChannelSelection::selectionWithPersistedValue(selection))
        selection = channels.toMap().value(QStringLiteral("selectedItemName"));
    _adoptChannelRequest(selection);
    _restoreOutputSnapshot(outputs, channels, true);
    updateAudioOutputsMenu();

    const QVariant mute = snapshot.value(QStringLiteral("muteButton"));
    if (mute.typeId() == QMetaType::QVariantMap)
        muteButton_->loadSnapshot(mute.toMap(), false);
    else
        muteButton_->resetToDefault(false);
    volumeControlsUsed();
}

// ---------------------------------------------------------------- attributes

FileAttributeDescriptorList MediaPlayerAudioController::fileAttributes() const
{
    using D = FileAttributeDescriptor;
    auto group = [](const QString& key, const QString& path, const QString& name, qint64 viewType, const QString& valueKey,
                    const QString& valuePath, const QString& valueName, const QString& controlKey, const QString& controlName) {
        return D::attributeWithKey(key, path, name, 1,
                                   {D::attributeWithKey(valueKey, valuePath, valueName, 2, {}),
                                    D::attributeWithKey(controlKey, path, controlName, 3, {})},
                                   viewType);
    };
    return {group(QStringLiteral("AudioGroup"), QStringLiteral("volumeSlider"), QStringLiteral("Volume"), 1,
                  QStringLiteral("volume"), QStringLiteral("volumeSlider.rangedValue"), QStringLiteral("Volume Level"),
                  QStringLiteral("volumeControl"), QStringLiteral("Volume Slider")),
            group(QStringLiteral("MuteGroup"), QStringLiteral("muteButton"), QStringLiteral("Mute"), 2,
                  QStringLiteral("mute"), QStringLiteral("muteButton.intValue"), QStringLiteral("Muted"),
                  QStringLiteral("muteControl"), QStringLiteral("Mute Button")),
            group(QStringLiteral("AudioOutputGroup"), QStringLiteral("audioOutputsPopUpButton"), QStringLiteral("Audio Output"), 3,
                  QStringLiteral("audioOutput"), QStringLiteral("audioOutputName"), QStringLiteral("Audio Output Device"),
                  QStringLiteral("audioOutputControl"), QStringLiteral("Audio Output Menu")),
            group(QStringLiteral("AudioChannelsGroup"), QStringLiteral("audioChannelsPopUpButton"), QStringLiteral("Audio Channels"), 3,
                  QStringLiteral("audioChannels"), QStringLiteral("audioChannelsValue"), QStringLiteral("Audio Channel Selection"),
                  QStringLiteral("audioChannelsControl"), QStringLiteral("Audio Channels Menu"))};
}

QVariant MediaPlayerAudioController::_valueAtKeyPath(const QString& keyPath) const
{
    if (keyPath == QLatin1String("volumeSlider.rangedValue"))
        return volumeSlider_->rangedValue();
    if (keyPath == QLatin1String("muteButton.intValue"))
        return qint64(muteButton_->intValue());
    if (keyPath == QLatin1String("audioOutputName"))
        return audioOutputName();
    if (keyPath == QLatin1String("audioChannelsValue"))
        return audioChannelsValue();
    return {};
}

void MediaPlayerAudioController::_setValueAtKeyPath(const QVariant& value, const QString& keyPath)
{
    if (keyPath == QLatin1String("volumeSlider.rangedValue")) {
        bool ok = false;
        const double v = value.toDouble(&ok);
        if (ok && std::isfinite(v))
            volumeSlider_->setValueWithRangedValue(std::clamp(v, 0.0, 1.0), true);
    } else if (keyPath == QLatin1String("muteButton.intValue")) {
        bool ok = false;
        const qint64 v = value.toLongLong(&ok);
        if (ok)
            muteButton_->setIntValue(v > 0 ? 1 : 0, true);
    } else if (keyPath == QLatin1String("audioOutputName")) {
        setAudioOutputName(value);
    } else if (keyPath == QLatin1String("audioChannelsValue")) {
        setAudioChannelsValue(value);
    }
}

namespace {

PLUIObject* controlAtKeyPath(const QString& keyPath, const std::shared_ptr<SliderUIObject>& slider,
                             const std::shared_ptr<ButtonUIObject>& mute, const std::shared_ptr<PopUpButtonUIObject>& outputs,
                             const std::shared_ptr<PopUpButtonUIObject>& channels)
{
    if (keyPath == QLatin1String("volumeSlider"))
        return slider.get();
    if (keyPath == QLatin1String("muteButton"))
        return mute.get();
    if (keyPath == QLatin1String("audioOutputsPopUpButton"))
        return outputs.get();
    if (keyPath == QLatin1String("audioChannelsPopUpButton"))
        return channels.get();
    return nullptr;
}

} // namespace

QVariant MediaPlayerAudioController::valueForAttributeKey(const QString& key) const
{
    if (key.isEmpty() || deleted_.load())
        return {};
    for (auto descriptor : fileAttributes()) {
        if (descriptor && descriptor->attributeType() == 1)
            descriptor = descriptor->attributeForKey(key);
        if (!descriptor || descriptor->attributeKey() != key)
            continue;
        const QString path = descriptor->attributeKeyPath();
        if (descriptor->attributeType() == 2) {
            const QVariant v = _valueAtKeyPath(path);
            if (v.isValid())
                return v;
        } else if (descriptor->attributeType() == 3) {
            if (auto* control = controlAtKeyPath(path, volumeSlider_, muteButton_, outputsPopUp_, channelsPopUp_))
                return control->createSnapshot();
        }
    }
    return {};
}

void MediaPlayerAudioController::setValue(const QVariant& value, const QString& forAttributeKey)
{
    const QString& key = forAttributeKey;
    if (key.isEmpty() || deleted_.load())
        return;
    std::lock_guard g(valueLock_);
    if (key == QLatin1String("audioOutputControl") && value.typeId() == QMetaType::QVariantMap) {
        _adoptOutputRequest(value.toMap().value(QStringLiteral("selectedItemName")));
        _restoreOutputSnapshot(value, QVariant(), false);
        applyAudioOutput();
        _syncMenusToRequestOnMain();
        return;
    }
    if (key == QLatin1String("audioChannelsControl") && value.typeId() == QMetaType::QVariantMap) {
        _adoptChannelRequest(value.toMap().value(QStringLiteral("selectedItemName")));
        _restoreOutputSnapshot(QVariant(), value, false);
        applyAudioOutput();
        _syncMenusToRequestOnMain();
        return;
    }
    for (auto descriptor : fileAttributes()) {
        if (descriptor && descriptor->attributeType() == 1)
            descriptor = descriptor->attributeForKey(key);
        if (!descriptor || descriptor->attributeKey() != key)
            continue;
        const QString path = descriptor->attributeKeyPath();
        if (descriptor->attributeType() == 2) {
            _setValueAtKeyPath(value, path);
        } else if (descriptor->attributeType() == 3 && value.typeId() == QMetaType::QVariantMap) {
            if (auto* control = controlAtKeyPath(path, volumeSlider_, muteButton_, outputsPopUp_, channelsPopUp_))
                control->loadSnapshot(value.toMap());
        }
        return;
    }
}

void MediaPlayerAudioController::loadAttributesFromDictionary(const QVariantMap& dict)
{
    if (deleted_.load())
        return;
    const QStringList ordered = orderedAttributeKeysList();
    for (const QString& key : ordered)
        if (dict.contains(key) && dict.value(key).isValid())
            setValue(dict.value(key), key);
    for (auto it = dict.cbegin(); it != dict.cend(); ++it)
        if (!ordered.contains(it.key()) && it.value().isValid())
            setValue(it.value(), it.key());
}
