/*
 * Keeps the recorder's destination and its three format choices in the defaults store, and the
 * advanced rendering switches beside them. Each format list pairs a title with the value to store;
 * callers work with indices, storeItem() turns an index into a value and loadItem() turns the
 * stored value back through indexOf(). Loading also writes factory values for what is missing, so
 * it can change the store. Of the two rendering switches only clipping protection is handed on to
 * live code here.
 */
#include "prefs/models/PrefsRecording.h"

#include "app/services/TheApplication.h"
#include "media/players/MediaPlayerAudioController.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/UserDefaults.h"
#include "prefs/models/PrefsDefaults.h"

#include <QDir>
#include <QStandardPaths>

namespace {

const QString kDestination = QStringLiteral("PLCaptureDefaultDestination");
const QString kImageType = QStringLiteral("PLAVFExportDefaultImgTypeIdentifier");
const QString kVideoCodec = QStringLiteral("PLAVFExportDefaultVideoCodecIdentifier");
const QString kAudioCodec = QStringLiteral("PLAVFExportDefaultAudioCodecIdentifier");

// These three are positions in the lists below, not stored values, so reordering a list can change
// the factory choice.
constexpr int kFactoryImageType = 1;   // "PNG" (stored 2)
constexpr int kFactoryVideoCodec = 0;  // "PJPEG"
constexpr int kFactoryAudioCodec = 0;  // "Linear PCM"

// The index of the item whose value is `stored`, or -1.
int indexOf(const std::vector<PrefsRecording::Item>& items, const QVariant& stored)
{
    for (size_t i = 0; i < items.size(); ++i) {
        const QVariant& v = items[i].value;
        // Strings match only strings, and numbers only non-strings. canConvert() alone would let
        // the text 2 pass as PNG, since a QString can convert to a number.
        const bool same = v.metaType().id() == QMetaType::QString ? stored.metaType().id() == QMetaType::QString &&
                                                                         stored.toString() == v.toString()
                                                                   : stored.canConvert<qint64>() &&
                                                                         stored.metaType().id() != QMetaType::QString &&
                                                                         stored.toLongLong() == v.toLongLong();
        if (same)
            return int(i);
    }
    return -1;
}

void storeItem(const std::vector<PrefsRecording::Item>& items, int index, const QString& key)
{
    // An index outside the list, such as the -1 that loadItem() gives for an unknown value, leaves
    // the stored value in place.
    if (index < 0 || size_t(index) >= items.size())
        return;
    UserDefaults& d = PrefsDefaults::store();
    d.setObject(items[size_t(index)].value, key);
    d.synchronize();
}

int loadItem(const std::vector<PrefsRecording::Item>& items, const QString& key, int factory, bool force)
{
    const std::optional<QVariant> stored = PrefsDefaults::storedValue(key);
    // Without force, only an absent value is replaced. One that is present but not in the list
    // yields -1 and stays stored.
    if (force || !stored) {
        storeItem(items, factory, key);
        return factory;
    }
    return indexOf(items, *stored);
}

} // namespace

QStringList PrefsRecording::keys()
{
    return {kDestination, kImageType, kVideoCodec, kAudioCodec};
}

const std::vector<PrefsRecording::Item>& PrefsRecording::imageTypes()
{
    static const std::vector<Item> items = {
        {QStringLiteral("JPEG"), qint64(1)}, {QStringLiteral("PNG"), qint64(2)}, {QStringLiteral("TIFF"), qint64(3)}};
    return items;
}

const std::vector<PrefsRecording::Item>& PrefsRecording::videoCodecs()
{
    // These values are strings, unlike those of the other two lists, so indexOf() compares them by
    // type and text. The order sets the index that load() returns.
    static const std::vector<Item> items = {
        {QStringLiteral("PJPEG"), QStringLiteral("jpeg")},       {QStringLiteral("h.264"), QStringLiteral("avc1")},
        {QStringLiteral("ProRes 422"), QStringLiteral("apcn")},  {QStringLiteral("ProRes 4444"), QStringLiteral("ap4h")},
        {QStringLiteral("Hap"), QStringLiteral("Hap1")},         {QStringLiteral("Hap Alpha"), QStringLiteral("Hap5")},
        {QStringLiteral("HapQ"), QStringLiteral("HapY")},        {QStringLiteral("HapQ Alpha"), QStringLiteral("HapM")},
        {QStringLiteral("Hap 7A"), QStringLiteral("Hap7")},      {QStringLiteral("HEVC"), QStringLiteral("hvc1")},
    };
    return items;
}

const std::vector<PrefsRecording::Item>& PrefsRecording::audioCodecs()
{
    static const std::vector<Item> items = {{QStringLiteral("Linear PCM"), qint64(1819304813)},
                                            {QStringLiteral("AAC"), qint64(1633772320)},
                                            {QStringLiteral("Apple Lossless"), qint64(1634492771)}};
    return items;
}

QString PrefsRecording::defaultDestination()
{
    return PrefsDefaults::withTilde(QStandardPaths::writableLocation(QStandardPaths::MoviesLocation) + QStringLiteral("/Recordings/"));
}

PrefsRecording::Shown PrefsRecording::load(bool force)
{
    Shown s;
    const std::optional<QVariant> dest = PrefsDefaults::storedValue(kDestination);
    // An empty stored path counts as absent, so the pane never starts without a folder.
    if (force || !dest || dest->toString().isEmpty()) {
        s.destination = defaultDestination();
        // QDir doesn't expand a tilde, so the path is expanded for the file system while the short
        // form is stored and shown.
        QDir().mkpath(TheApplication::expandTilde(s.destination));
        setDestination(s.destination);
    } else {
        // A stored folder is taken as it is, without checking that it exists or making it.
        s.destination = dest->toString();
    }
    s.imageType = loadItem(imageTypes(), kImageType, kFactoryImageType, force);
    s.videoCodec = loadItem(videoCodecs(), kVideoCodec, kFactoryVideoCodec, force);
    s.audioCodec = loadItem(audioCodecs(), kAudioCodec, kFactoryAudioCodec, force);
    return s;
}

void PrefsRecording::setDestination(const QString& path)
{
    if (path.isEmpty())
        return;
    UserDefaults& d = PrefsDefaults::store();
    d.setObject(path, kDestination);
    d.synchronize();
}

void PrefsRecording::setImageType(int index)
{
    storeItem(imageTypes(), index, kImageType);
}

void PrefsRecording::setVideoCodec(int index)
{
    storeItem(videoCodecs(), index, kVideoCodec);
}

void PrefsRecording::setAudioCodec(int index)
{
    storeItem(audioCodecs(), index, kAudioCodec);
}

// ---------------------------------------------------------------- Advanced Rendering

QStringList PrefsAdvancedRendering::keys()
{
    return {QStringLiteral("displayDrivenRenderer"), QStringLiteral("audioClippingProtection")};
}

bool PrefsAdvancedRendering::loadAudioClippingProtection()
{
    const QString key = QStringLiteral("audioClippingProtection");
    const std::optional<double> stored = PrefsDefaults::storedNumber(key);
    // A stored 0 gives false and a stored 2 gives true. A value that is present but no number also
    // gives true, and is neither overwritten nor applied, because the test below looks for absence
    // only.
    const bool on = stored ? *stored != 0 : true;
    if (!PrefsDefaults::storedValue(key))
        applyAudioClippingProtection(on);
    return on;
}

void PrefsAdvancedRendering::applyAudioClippingProtection(bool on)
{
    UserDefaults& d = PrefsDefaults::store();
    d.setBool(on, QStringLiteral("audioClippingProtection"));
    d.synchronize();
    // Passed on after the write, so the movie audio gets the same value that was just stored.
    MediaPlayerAudioController::setAudioClippingProtection(on);
}

// Only stores and logs; rebuilding the workspace for the new setting is left to the caller.
void PrefsAdvancedRendering::storeDisplayDrivenRenderer(bool on)
{
    UserDefaults& d = PrefsDefaults::store();
    d.setBool(on, QStringLiteral("displayDrivenRenderer"));
    d.synchronize();
    PLLog("\t\tsetting displayDrivenRenderer to %d", int(on));
}
