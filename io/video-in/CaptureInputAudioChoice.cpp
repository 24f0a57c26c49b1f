/*
 * Builds an audio choice and turns it into a variant map and back. Reading goes through the same
 * factories as direct construction, so a snapshot of the wrong shape, with an unknown mode or
 * without a usable UID collapses to the one no-sound value and compares equal to it.
 */
#include "io/video-in/CaptureInputAudioChoice.h"

namespace {
const QString kMode = QStringLiteral("mode");
const QString kUID = QStringLiteral("uid");
const QString kName = QStringLiteral("name");

// Text is not a number here: a mode of "1" is rejected, although toLongLong() would convert it.
// Bool is accepted, so true reads as 1, camera audio.
bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Long: case QMetaType::ULong: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}
} // namespace

CaptureInputAudioChoice::CaptureInputAudioChoice(qint64 mode, const QString& deviceUID, const QString& deviceName)
    : mode_(mode), deviceUID_(deviceUID), deviceName_(deviceName)
{
}

CaptureInputAudioChoice CaptureInputAudioChoice::noSound()
{
    return {NoSound, {}, {}};
}

CaptureInputAudioChoice CaptureInputAudioChoice::cameraAudio()
{
    return {CameraAudio, {}, {}};
}

CaptureInputAudioChoice CaptureInputAudioChoice::deviceWithUID(const QString& uid, const QString& name)
{
    if (uid.isNull())
        return noSound();
    return {Device, uid, name};
}

QVariantMap CaptureInputAudioChoice::snapshot() const
{
    QVariantMap s{{kMode, mode_}};
    // The constructor stores whatever it is given, so a camera-audio choice can hold a UID; it is
    // left out here.
    if (mode_ == Device) {
        if (!deviceUID_.isNull())
            s.insert(kUID, deviceUID_);
        if (!deviceName_.isNull())
            s.insert(kName, deviceName_);
    }
    return s;
}

CaptureInputAudioChoice CaptureInputAudioChoice::choiceFromSnapshot(const QVariant& snapshot)
{
    if (snapshot.typeId() != QMetaType::QVariantMap)
        return noSound();
    const QVariantMap s = snapshot.toMap();
    const QVariant mode = s.value(kMode);
    if (!isNumber(mode))
        return noSound();
    switch (mode.toLongLong()) {
    case CameraAudio: return cameraAudio();
    case Device: {
        const QVariant uid = s.value(kUID);
        const QVariant name = s.value(kName);
        // A UID of another type becomes null and loses the whole choice; a bad name loses only the
        // name.
        return deviceWithUID(uid.typeId() == QMetaType::QString ? uid.toString() : QString(),
                             name.typeId() == QMetaType::QString ? name.toString() : QString());
    }
    default: return noSound();
    }
}
