/*
 * Keeps a receiver's audio choice and converts it to and from its stored form. adopt() parses its
 * input into locals, settles a mode that fits them and only then writes the members, so refused
 * input changes nothing. value() goes the other way and writes only what the mode gives meaning
 * to. followRenamedDevice() keeps a device choice valid by swapping in the new UID and name.
 */
#include "media/players/ReceiverAudioChoice.h"

#include "audio/PLAudioDevice.h"
#include "audio/PLAudioManager.h"

namespace {
const QString kDevMode = QStringLiteral("devMode");
const QString kDevUID = QStringLiteral("devUID");
const QString kDevName = QStringLiteral("devName");
const QString kChannels = QStringLiteral("channels");
} // namespace

ReceiverAudioChoice::ReceiverAudioChoice() : selection_(PLAudioChannelSelection::automaticSelection()) {}

QString ReceiverAudioChoice::uid() const
{
    std::lock_guard g(lock_);
    return uid_;
}

void ReceiverAudioChoice::setUID(const QString& uid)
{
    std::lock_guard g(lock_);
    uid_ = uid;
}

QString ReceiverAudioChoice::name() const
{
    std::lock_guard g(lock_);
    return name_;
}

void ReceiverAudioChoice::setName(const QString& name)
{
    std::lock_guard g(lock_);
    name_ = name;
}

PLAudioChannelSelection::Ptr ReceiverAudioChoice::channelSelection() const
{
    std::lock_guard g(lock_);
    return selection_;
}

void ReceiverAudioChoice::setChannelSelection(const PLAudioChannelSelection::Ptr& selection)
{
    std::lock_guard g(lock_);
    selection_ = selection;
}

// Equals value() of a newly made choice, whose automatic selection is not written.
QVariantMap ReceiverAudioChoice::defaultValue() { return {{kDevMode, qint64(Default)}}; }

QVariantMap ReceiverAudioChoice::value() const
{
    // Read once, so the checks below agree on a single mode even if another thread changes it.
    const qint64 m = mode();
    QVariantMap value{{kDevMode, m}};
    std::lock_guard g(lock_);
    if (m == InputDevice) {
        if (!uid_.isEmpty())
            value.insert(kDevUID, uid_);
        if (!name_.isEmpty())
            value.insert(kDevName, name_);
    }
    // An automatic selection is left out; adopt() puts it back when the key is absent.
    if (m != NoAudio && selection_ && selection_->kind() != PLAudioChannelSelection::kindAutomatic)
        value.insert(kChannels, selection_->persistedValue());
    return value;
}

bool ReceiverAudioChoice::adopt(const QVariant& value)
{
    qint64 m = Default;
    QString uid, name;
    PLAudioChannelSelection::Ptr selection;
    if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap dict = value.toMap();
        if (dict.contains(kChannels))
            selection = PLAudioChannelSelection::selectionWithPersistedValue(dict.value(kChannels));
        const QVariant v = dict.value(kDevMode);
        bool ok = false;
        // toLongLong would turn the string "2" into a device mode, so strings are ruled out first:
        // `ok` stays false and the mode becomes Default.
        const qint64 asked = v.typeId() == QMetaType::QString ? -1 : v.toLongLong(&ok);
        m = ok && (asked == NoAudio || asked == InputDevice || asked == SourceAudio || asked == Default) ? asked : Default;
        if (dict.value(kDevUID).typeId() == QMetaType::QString)
            uid = dict.value(kDevUID).toString();
        if (dict.value(kDevName).typeId() == QMetaType::QString)
            name = dict.value(kDevName).toString();
        if (m == InputDevice && uid.isEmpty() && name.isEmpty())
            m = Default;
    } else if (value.typeId() == QMetaType::QString) {
        // An empty title means no audio, while a dictionary without a mode means Default. Any
        // unrecognised title is taken as a device name.
        const QString s = value.toString();
        if (s == QLatin1String("Default"))
            m = Default;
        else if (s == QLatin1String("Source Audio") || s == QLatin1String("Input Audio"))
            m = SourceAudio;
        else if (s.isEmpty() || s == QLatin1String("No Audio"))
            m = NoAudio;
        else {
            m = InputDevice;
            name = s;
            // When no such device is found, the name alone is kept and the UID stays empty.
            if (auto d = PLAudioManager::defaultManager().deviceNamed(s))
                uid = d->deviceUID();
        }
    } else {
        return false;
    }
    if (m != InputDevice) {
        uid.clear();
        name.clear();
    }
    // Covers an absent or unreadable selection, so adopt() does not store null for either.
    if (!selection || m == NoAudio)
        selection = PLAudioChannelSelection::automaticSelection();
    setMode(m);
    std::lock_guard g(lock_);
    uid_ = uid;
    name_ = name;
    selection_ = selection;
    return true;
}

void ReceiverAudioChoice::followRenamedDevice(const QVariantMap& userInfo)
{
    if (mode() != InputDevice)
        return;
    const QString oldUID = userInfo.value(QStringLiteral("oldUID")).toString();
    const QString oldName = userInfo.value(QStringLiteral("oldName")).toString();
    std::lock_guard g(lock_);
    // A held UID decides alone; the name counts only without one, so another device of the same
    // name is not followed. The empty checks stop a missing key from matching an unset field.
    const bool follow = (!uid_.isEmpty() && uid_ == oldUID) || (uid_.isEmpty() && !name_.isEmpty() && name_ == oldName);
    if (follow) {
        uid_ = userInfo.value(QStringLiteral("newUID")).toString();
        name_ = userInfo.value(QStringLiteral("newName")).toString();
    }
}
