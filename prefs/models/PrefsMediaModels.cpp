/*
 * Stores the Movie, NDI and Vuo settings in the shared defaults store and synchronises after each
 * write. The pitch and timecode setters post their notification only once the value is stored, so
 * an observer that reads the store finds the new one. The NDI part turns free text into a list of
 * addresses and back into text. The Vuo part keeps a process-wide flag beside the stored value:
 * load() fills it from the store and setNewProcess() writes both.
 */
#include "prefs/models/PrefsMediaModels.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "prefs/models/PrefsDefaults.h"

#include <QRegularExpression>

#include <atomic>

namespace {

const QString kPitchMode = QStringLiteral("MirxMovieAudioPitchMode");
const QString kTimecodeFollow = QStringLiteral("MirxMovieTimecodeFollowMode");
const QString kScratch = QStringLiteral("MirxScratchSensitivity");
const QString kNDI = QStringLiteral("ndiExtIPs");
const QString kVuo = QStringLiteral("VuoInNewProcess");

// Starts true, the value load() also falls back to, so a read before the first load gives the
// factory setting.
std::atomic<bool> gVuoNewProcess{true};

void storeInteger(qint64 value, const QString& key)
{
    UserDefaults& d = PrefsDefaults::store();
    d.setInteger(value, key);
    d.synchronize();
}

} // namespace

// ---------------------------------------------------------------- Movie

QStringList PrefsMovie::keys()
{
    return {kPitchMode, kTimecodeFollow, kScratch, QStringLiteral("MirxMovieAudioCacheBudgetMB"),
            QStringLiteral("MirxMovieColdSeekContinuation")};
}

void PrefsMovie::setPitchMode(int tag)
{
    storeInteger(tag, kPitchMode);
    NotificationCenter::defaultCenter().post(QStringLiteral("MirxMovieAudioPitchModePrefChangedNotification"));
}

void PrefsMovie::setTimecodeFollow(int tag)
{
    storeInteger(tag, kTimecodeFollow);
    postTimecodeFollowChanged();
}

void PrefsMovie::postTimecodeFollowChanged()
{
    NotificationCenter::defaultCenter().post(QStringLiteral("MirxMovieTimecodeFollowModePrefChangedNotification"));
}

void PrefsMovie::setScratchSensitivity(int tag)
{
    storeInteger(tag, kScratch);
}

// ---------------------------------------------------------------- NDI

QStringList PrefsNDI::keys()
{
    return {kNDI};
}

QStringList PrefsNDI::addressesInText(const QString& text)
{
    static const QRegularExpression quad(QStringLiteral("[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+"));
    QStringList out;
    for (auto it = quad.globalMatch(text); it.hasNext();) {
        const QString found = it.next().captured(0);
        bool valid = true;
        for (const QString& part : found.split(QLatin1Char('.'))) {
            bool ok = false;
            const int n = part.toInt(&ok);
            // toInt() fails on a number too large for an int, and the length limit refuses padded
            // parts such as 0010, which would otherwise pass as 10.
            valid = valid && ok && n >= 0 && n <= 255 && part.size() <= 3;
        }
        if (valid)
            out << found;
    }
    return out;
}

QString PrefsNDI::storedText()
{
    const std::optional<QVariant> v = PrefsDefaults::storedValue(kNDI);
    if (!v || v->metaType().id() != QMetaType::QVariantList)
        return QString();
    QStringList parts;
    for (const QVariant& item : v->toList())
        parts << item.toString();
    return parts.join(QStringLiteral(", "));
}

QStringList PrefsNDI::setAddressesFromText(const QString& text)
{
    const QStringList addresses = addressesInText(text);
    UserDefaults& d = PrefsDefaults::store();
    // Built as a QVariantList because storedText() shows nothing for any other type. Text without
    // an address stores an empty list, which replaces the earlier one.
    QVariantList list;
    for (const QString& a : addresses)
        list << a;
    d.setObject(list, kNDI);
    d.synchronize();
    return addresses;
}

// ---------------------------------------------------------------- Vuo

QStringList PrefsVuo::keys()
{
    return {kVuo};
}

bool PrefsVuo::load(bool force)
{
    const std::optional<QVariant> v = PrefsDefaults::storedValue(kVuo);
    // The condition groups as (force || !v), so toBool() runs only on a present value. Nothing is
    // written to the store here.
    const bool on = force || !v ? true : v->toBool();
    gVuoNewProcess.store(on);
    return on;
}

void PrefsVuo::setNewProcess(bool on)
{
    gVuoNewProcess.store(on);
    UserDefaults& d = PrefsDefaults::store();
    d.setBool(on, kVuo);
    d.synchronize();
}

bool PrefsVuo::newProcess()
{
    return gVuoNewProcess.load();
}
