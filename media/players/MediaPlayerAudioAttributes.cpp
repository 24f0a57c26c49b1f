/*
 * Reads and writes a layer audio stage's settings in two forms: one map of control snapshots plus
 * the request, and single values under attribute keys. A key is looked up in the descriptor
 * groups, and the key path found there leads to a control or to the request. Both forms work on
 * the same controls and the same request object, which the menus share. A single write to the
 * output or channels also applies the output, whereas loadSnapshot does not call applyAudioOutput
 * itself. Once the stage is deleted, reads come back empty and writes do nothing.
 */
#include "media/players/MediaPlayerAudioAttributes.h"

#include "audio/PLAudioChannelSelection.h"
#include "media/players/MediaPlayer.h"
#include "media/players/MediaPlayerAudioController.h"
#include "media/players/MediaPlayerAudioMenus.h"
#include "media/players/MediaPlayerAudioRequest.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"

#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------- class level

QStringList MediaPlayerAudioAttributes::orderedAttributeKeysList()
{
    // Each value key stands before its control key, so when a dictionary holds both, the control's
    // fuller snapshot is applied after the plain value.
    return {QStringLiteral("volume"),       QStringLiteral("volumeControl"),        QStringLiteral("mute"),
            QStringLiteral("muteControl"),  QStringLiteral("audioOutput"),          QStringLiteral("audioOutputControl"),
            QStringLiteral("audioChannels"), QStringLiteral("audioChannelsControl")};
}

QStringList MediaPlayerAudioAttributes::snapshotKeys()
{
    // The last two keys hold the request itself, apart from the pop-ups' own entries, so it is
    // stored even when a pop-up is in its default state.
    return {QStringLiteral("volumeSlider"),   QStringLiteral("muteButton"),     QStringLiteral("audioOutputsPopUpButton"),
            QStringLiteral("audioChannelsPopUpButton"), QStringLiteral("audioOutputName"), QStringLiteral("audioChannelSelection")};
}

// ---------------------------------------------------------------- snapshot

QVariantMap MediaPlayerAudioAttributes::createSnapshot() const
{
    // A control in its default state is left out. loadSnapshot takes a missing slider or mute
    // entry as a reset, so the default still survives a save and load.
    QVariantMap snap;
    if (stage_.deleted())
        return snap;
    if (!stage_.volumeSlider()->defaultState())
        snap.insert(QStringLiteral("volumeSlider"), stage_.volumeSlider()->createSnapshot());
    if (!stage_.muteButton()->defaultState())
        snap.insert(QStringLiteral("muteButton"), stage_.muteButton()->createSnapshot());
    if (!stage_.audioOutputsPopUpButton()->defaultState())
        snap.insert(QStringLiteral("audioOutputsPopUpButton"), stage_.audioOutputsPopUpButton()->createSnapshot());
    if (!stage_.audioChannelsPopUpButton()->defaultState())
        snap.insert(QStringLiteral("audioChannelsPopUpButton"), stage_.audioChannelsPopUpButton()->createSnapshot());
    // Only a null name, meaning that no output was asked for, is left out; an empty but non-null
    // one is stored.
    const QString name = request_.desiredAudioOutputName();
    if (!name.isNull())
        snap.insert(QStringLiteral("audioOutputName"), name);
    if (const auto selection = request_.desiredChannelSelection())
        snap.insert(QStringLiteral("audioChannelSelection"), selection->persistedValue());
    return snap;
}

void MediaPlayerAudioAttributes::loadSnapshot(const QVariantMap& snapshot)
{
    if (stage_.deleted())
        return;
    // A missing entry, or one that is not a map, resets the slider, so the volume of the file
    // loaded before does not carry over.
    const QVariant slider = snapshot.value(QStringLiteral("volumeSlider"));
    if (slider.typeId() == QMetaType::QVariantMap)
        stage_.volumeSlider()->loadSnapshot(slider.toMap(), false);
    else
        stage_.volumeSlider()->resetToDefault(false);

    const QVariant outputs = snapshot.value(QStringLiteral("audioOutputsPopUpButton"));
    const QVariant channels = snapshot.value(QStringLiteral("audioChannelsPopUpButton"));
    // Without a stored name string, the title selected in the pop-up's snapshot becomes the
    // request: {selectedItemName: "Desk"} asks for "Desk". With neither, toMap gives an empty map
    // and the name stays invalid.
    QVariant name = snapshot.value(QStringLiteral("audioOutputName"));
    if (name.typeId() != QMetaType::QString)
        name = outputs.toMap().value(QStringLiteral("selectedItemName"));
    // The request is settled before the menus are restored and updated, because they work from the
    // same request object.
    request_.adoptOutputRequest(name, stage_.layerMode());
    // The stored selection counts only if it can be turned back into a selection; otherwise the
    // title chosen in the channels pop-up is used.
    QVariant selection = snapshot.value(QStringLiteral("audioChannelSelection"));
    if (!PLAudioChannelSelection::selectionWithPersistedValue(selection))
        selection = channels.toMap().value(QStringLiteral("selectedItemName"));
    request_.adoptChannelRequest(selection);
    menus_.restoreOutputSnapshot(outputs, channels, true);
    menus_.updateAudioOutputsMenu();

    const QVariant mute = snapshot.value(QStringLiteral("muteButton"));
    if (mute.typeId() == QMetaType::QVariantMap)
        stage_.muteButton()->loadSnapshot(mute.toMap(), false);
    else
        stage_.muteButton()->resetToDefault(false);
    // The volume is worked out from the slider and the mute button together, so this waits until
    // both are restored; any earlier it would mix new and old state.
    stage_.volumeControlsUsed();
}

// ---------------------------------------------------------------- attributes

FileAttributeDescriptorList MediaPlayerAudioAttributes::fileAttributes() const
{
    using D = FileAttributeDescriptor;
    auto group = [](const QString& key, const QString& path, const QString& name, qint64 viewType, const QString& valueKey,
                    const QString& valuePath, const QString& valueName, const QString& controlKey, const QString& controlName) {
        // The group and its control member share one path, while the value member has its own:
        // AudioGroup holds "volume" at volumeSlider.rangedValue and "volumeControl" at
        // volumeSlider.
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

QVariant MediaPlayerAudioAttributes::_valueAtKeyPath(const QString& keyPath) const
{
    // The paths tested here and in the two lookups below must match those in fileAttributes. A
    // path that matches none gives an invalid variant, which the caller takes as no value.
    if (keyPath == QLatin1String("volumeSlider.rangedValue"))
        return stage_.volumeSlider()->rangedValue();
    if (keyPath == QLatin1String("muteButton.intValue"))
        return qint64(stage_.muteButton()->intValue());
    if (keyPath == QLatin1String("audioOutputName"))
        return request_.audioOutputName();
    if (keyPath == QLatin1String("audioChannelsValue"))
        return request_.audioChannelsValue();
    return {};
}

void MediaPlayerAudioAttributes::_setValueAtKeyPath(const QVariant& value, const QString& keyPath)
{
    if (keyPath == QLatin1String("volumeSlider.rangedValue")) {
        bool ok = false;
        const double v = value.toDouble(&ok);
        // NaN has to be refused here because std::clamp would pass it through. Infinity is refused
        // too, while a finite 1.7 becomes 1.0 and -0.2 becomes 0.0.
        if (ok && std::isfinite(v))
            stage_.volumeSlider()->setValueWithRangedValue(std::clamp(v, 0.0, 1.0), true);
    } else if (keyPath == QLatin1String("muteButton.intValue")) {
        bool ok = false;
        const qint64 v = value.toLongLong(&ok);
        // Any positive number mutes: 5 is stored as 1, and both 0 and -3 as 0.
        if (ok)
            stage_.muteButton()->setIntValue(v > 0 ? 1 : 0, true);
    } else if (keyPath == QLatin1String("audioOutputName")) {
        // The output and channel values go through the stage instead of straight into the request,
        // since the stage also applies the output and brings the menus into line.
        stage_.setAudioOutputName(value);
    } else if (keyPath == QLatin1String("audioChannelsValue")) {
        stage_.setAudioChannelsValue(value);
    }
}

PLUIObject* MediaPlayerAudioAttributes::_controlAtKeyPath(const QString& keyPath) const
{
    // The pointer handed out is borrowed from the stage, which holds the control; callers use it
    // at once and do not keep it.
    if (keyPath == QLatin1String("volumeSlider"))
        return stage_.volumeSlider().get();
    if (keyPath == QLatin1String("muteButton"))
        return stage_.muteButton().get();
    if (keyPath == QLatin1String("audioOutputsPopUpButton"))
        return stage_.audioOutputsPopUpButton().get();
    if (keyPath == QLatin1String("audioChannelsPopUpButton"))
        return stage_.audioChannelsPopUpButton().get();
    return nullptr;
}

QVariant MediaPlayerAudioAttributes::valueForAttributeKey(const QString& key) const
{
    if (key.isEmpty() || stage_.deleted())
        return {};
    for (const auto& listed : fileAttributes()) {
        // A group turns into its member with this key, or into null if it has none, so a search
        // for "mute" passes over the volume group. The key is still compared because a descriptor
        // that is not a group comes back unchanged.
        const auto descriptor = MediaAttributeKind::resolveGroup(listed, key);
        if (!descriptor || descriptor->attributeKey() != key)
            continue;
        const QString path = descriptor->attributeKeyPath();
        if (descriptor->attributeType() == MediaAttributeKind::value) {
            const QVariant v = _valueAtKeyPath(path);
            if (v.isValid())
                return v;
        } else if (descriptor->attributeType() == MediaAttributeKind::snapshot) {
            if (auto* control = _controlAtKeyPath(path))
                return control->createSnapshot();
        }
    }
    return {};
}

void MediaPlayerAudioAttributes::setValue(const QVariant& value, const QString& forAttributeKey)
{
    const QString& key = forAttributeKey;
    if (key.isEmpty() || stage_.deleted())
        return;
    // Held until the attribute is fully applied, output update included. The mutex is not
    // recursive, so nothing called from here may enter setValue again on the same thread.
    std::lock_guard g(valueLock_);
    // The two pop-up controls are handled before the descriptor search, as restoring the menu
    // alone would leave the request as it was. The selected title becomes the request first, then
    // the menu, the output and the menu sync follow. A value that is not a map falls through and
    // is ignored at the snapshot test below.
    if (key == QLatin1String("audioOutputControl") && value.typeId() == QMetaType::QVariantMap) {
        request_.adoptOutputRequest(value.toMap().value(QStringLiteral("selectedItemName")), stage_.layerMode());
        menus_.restoreOutputSnapshot(value, QVariant(), false);
        stage_.applyAudioOutput();
        stage_._syncMenusToRequestOnMain();
        return;
    }
    if (key == QLatin1String("audioChannelsControl") && value.typeId() == QMetaType::QVariantMap) {
        request_.adoptChannelRequest(value.toMap().value(QStringLiteral("selectedItemName")));
        menus_.restoreOutputSnapshot(QVariant(), value, false);
        stage_.applyAudioOutput();
        stage_._syncMenusToRequestOnMain();
        return;
    }
    for (const auto& listed : fileAttributes()) {
        const auto descriptor = MediaAttributeKind::resolveGroup(listed, key);
        if (!descriptor || descriptor->attributeKey() != key)
            continue;
        const QString path = descriptor->attributeKeyPath();
        if (descriptor->attributeType() == MediaAttributeKind::value) {
            _setValueAtKeyPath(value, path);
        } else if (descriptor->attributeType() == MediaAttributeKind::snapshot && value.typeId() == QMetaType::QVariantMap) {
            if (auto* control = _controlAtKeyPath(path))
                control->loadSnapshot(value.toMap());
        }
        // The first descriptor with the key ends the search, even when its value was refused.
        return;
    }
}

void MediaPlayerAudioAttributes::loadAttributesFromDictionary(const QVariantMap& dict)
{
    if (stage_.deleted())
        return;
    const QStringList ordered = orderedAttributeKeysList();
    for (const QString& key : ordered)
        if (dict.contains(key) && dict.value(key).isValid())
            setValue(dict.value(key), key);
    // A QVariantMap runs in sorted key order, so the remaining keys are applied that way; the test
    // against the ordered list keeps a key from being applied twice.
    for (auto it = dict.cbegin(); it != dict.cend(); ++it)
        if (!ordered.contains(it.key()) && it.value().isValid())
            setValue(it.value(), it.key());
}
