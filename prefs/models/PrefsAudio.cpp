/*
 * Keeps the device and channel choices of the two audio outputs, and the default audio mode of
 * each live source kind, in the preferences store. An Output picks a set of three store keys and a
 * kind picks one; the getters read the store on each call, so the class holds no settings of its
 * own. Setters write first and post their notification last, which lets observers read the new
 * value straight away.
 */
#include "prefs/models/PrefsAudio.h"

#include "audio/PLAudioChannelMenu.h"
#include "audio/PLAudioHardwareDevice.h"
#include "audio/PLBuiltInAudioDevicesController.h"
#include "media/players/MediaPlayerAudioController.h"
#include "media/players/MediaPlayerReceiver.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "prefs/models/PrefsDefaults.h"

namespace {

// The device key stands alone; legacy and selection belong together and are passed as a pair
// whenever a channel selection is read or written.
struct OutputKeys {
    QString device, legacy, selection;
};

const OutputKeys& keysOf(PrefsAudio::Output which)
{
    static const OutputKeys keys[2] = {
        {QStringLiteral("QTAudioDefaultDevice"), QStringLiteral("QTAudioDefaultChannel"),
         QStringLiteral("QTAudioDefaultChannelSelection")},
        {QStringLiteral("QTAudioPreviewDevice"), QStringLiteral("QTAudioPreviewChannel"),
         QStringLiteral("QTAudioPreviewChannelSelection")},
    };
    return keys[which == PrefsAudio::Preview ? 1 : 0];
}

const QString& liveKey(int kind)
{
    static const QString keys[PrefsAudio::kKinds] = {
        QStringLiteral("MirxCameraAudioSourceDefault"), QStringLiteral("MirxLayerTapAudioSourceDefault"),
        QStringLiteral("MirxCaptureAudioSourceDefault"), QStringLiteral("MirxNonCameraDeviceAudioSourceDefault"),
        QStringLiteral("MirxStreamReceiverAudioSourceDefault")};
    // Kinds count from 1 and the table from 0, so kind 3 reads entry 2. The clamp keeps a stray
    // kind inside the table: 0 is taken as 1 and 9 as 5.
    return keys[std::clamp(kind, 1, PrefsAudio::kKinds) - 1];
}

void postAudioDefaults()
{
    NotificationCenter::defaultCenter().post(QTAudioDefaultsChangedNotification);
}

} // namespace

const QString PrefsAudio::kSystemDefaultOutput = QStringLiteral("<System Default Output>");

QStringList PrefsAudio::keys()
{
    QStringList out;
    for (Output o : {Default, Preview})
        out << keysOf(o).device << keysOf(o).legacy << keysOf(o).selection;
    for (int k = 1; k <= kKinds; ++k)
        out << liveKey(k);
    return out;
}

QList<PrefsAudio::Device> PrefsAudio::outputDevices()
{
    QList<Device> out;
    PLBuiltInAudioDevicesController* c = PLBuiltInAudioDevicesController::defaultController();
    if (!c)
        return out;
    for (const auto& d : c->outputDevices()) {
        // A device without an output format is still listed, with 0 channels.
        const auto format = d->outputFormat();
        out << Device{d->MirxName(), d->deviceUID(), format ? format->streamDescription.channelsPerFrame : 0u};
    }
    return out;
}

QString PrefsAudio::storedDevice(Output which)
{
    const QVariant v = PrefsDefaults::store().objectForKey(keysOf(which).device);
    // Only a string counts as a device. Anything else, an empty string and the two other spellings
    // of the default all come back as kSystemDefaultOutput, so callers have one value to compare
    // with.
    const QString s = v.typeId() == QMetaType::QString ? v.toString() : QString();
    if (s.isEmpty() || s == QLatin1String("DefaultOutput") || s == QLatin1String("<Default Output>"))
        return kSystemDefaultOutput;
    return s;
}

void PrefsAudio::setDevice(Output which, const QString& uid)
{
    UserDefaults& d = PrefsDefaults::store();
    // An empty UID is stored as the system default marker, not as an empty string.
    d.setObject(uid.isEmpty() ? kSystemDefaultOutput : uid, keysOf(which).device);
    d.synchronize();
    postAudioDefaults();
}

QList<PLAudioChannelSelection::Ptr> PrefsAudio::offeredChannels(quint32 outputChannels)
{
    // The menu is built only to ask what it would offer; it needs its channel count and style
    // before the question.
    PLAudioChannelMenu menu;
    menu.setChannelCount(outputChannels);
    menu.setStyle(PLAudioChannelMenu::StyleSections);
    return menu.offeredSelections();
}

int PrefsAudio::storedChannelIndex(Output which, const QList<PLAudioChannelSelection::Ptr>& offered)
{
    const OutputKeys& k = keysOf(which);
    const PLAudioChannelSelection::Ptr current =
        PLAudioChannelSelection::selectionFromDefaults(PrefsDefaults::store(), k.legacy, 0, k.selection);
    // Compared by content with isEqual, since the stored selection and the offered ones come from
    // different calls. Null entries are skipped but still counted, so the result is a true index
    // into offered.
    for (int i = 0; i < offered.size(); ++i)
        if (current && offered[i] && offered[i]->isEqual(current.get()))
            return i;
    return -1;
}

void PrefsAudio::setChannel(Output which, const PLAudioChannelSelection::Ptr& selection)
{
    // These keys and the 0 must match the ones storedChannelIndex reads with, or a saved selection
    // would not be found again.
    const OutputKeys& k = keysOf(which);
    UserDefaults& d = PrefsDefaults::store();
    (selection ? selection : PLAudioChannelSelection::automaticSelection())->writeToDefaults(d, k.legacy, 0, k.selection);
    d.synchronize();
    postAudioDefaults();
}

qint64 PrefsAudio::liveSourceMode(int kind)
{
    return DefaultAudioSourceModeForKind(kind);
}

bool PrefsAudio::setLiveSourceMode(int kind, qint64 mode)
{
    // Refused before anything is written or posted. Kind 6 therefore gives false instead of being
    // clamped by liveKey and overwriting the setting of kind 5.
    if (kind < 1 || kind > kKinds || (mode != 0 && mode != 100))
        return false;
    PrefsDefaults::storeSetting(liveKey(kind), qint64(mode));
    NotificationCenter::defaultCenter().post(MirxLiveSourceAudioDefaultsChangedNotification);
    return true;
}

void PrefsAudio::load(bool force)
{
    // An unforced load has nothing to do, because the getters go to the store themselves.
    if (!force)
        return;
    UserDefaults& d = PrefsDefaults::store();
    // Both devices are written directly and not through setDevice, so observers are told once,
    // after both are in place.
    d.setObject(kSystemDefaultOutput, keysOf(Default).device);
    d.setObject(kSystemDefaultOutput, keysOf(Preview).device);
    d.synchronize();
    postAudioDefaults();
    NotificationCenter::defaultCenter().post(MirxLiveSourceAudioDefaultsChangedNotification);
}
