/*
 * Adds one to the MIDI channel in every "src" address of the expected form, throughout a
 * property-list tree. convertOldMidiChDict hands each top-level value to convertOldMidiChValue,
 * which descends through lists, maps and keyed archives and passes string "src" entries to
 * convertOldMidiChSrc. A nullopt is a signal here, not an error: drop the value, or leave the
 * address alone. A second run would turn channel 1 into 2, so the "pvn" written at the end matters
 * as the mark of a converted dictionary.
 */
#include "project/conversion/ProjConvOldMidi.h"

#include "platform/foundation/PLKeyedArchive.h"
#include "platform/osc/OSCStringAdditions.h"

#include <QRegularExpression>

#include <limits>

namespace {

// Archives inside archives could nest without end; past this the value is kept as it is.
constexpr int kMaxValueDepth = 2048;

// Returns the map untouched unless it is a "CuesPlugin" with stored presets. Otherwise the preset
// list is rebuilt: an entry without a "snap" map, or whose snap lacks "cues", is dropped, and a
// nested "lclPrsts" is taken out of the cues map.
QVariantMap rebuiltCueListPresets(const QVariantMap& dict)
{
    const QString kLclPrsts = QStringLiteral("lclPrsts");
    const QString kPrsts = QStringLiteral("prsts");
    const QString kSnap = QStringLiteral("snap");
    const QString kCues = QStringLiteral("cues");
    if (dict.value(QStringLiteral("kind")).toString() != QStringLiteral("CuesPlugin")
        || dict.value(QStringLiteral("kind")).typeId() != QMetaType::QString)
        return dict;
    QVariantMap lcl = dict.value(kLclPrsts).toMap();
    if (dict.value(kLclPrsts).typeId() != QMetaType::QVariantMap || !lcl.contains(kPrsts))
        return dict;
    QVariantList rebuilt;
    for (const QVariant& entry : lcl.value(kPrsts).toList()) {
        QVariantMap e = entry.toMap();
        if (entry.typeId() != QMetaType::QVariantMap || e.value(kSnap).typeId() != QMetaType::QVariantMap)
            continue;
        QVariantMap snap = e.value(kSnap).toMap();
        if (!snap.contains(kCues))
            continue;
        if (snap.value(kCues).typeId() == QMetaType::QVariantMap) {
            QVariantMap cues = snap.value(kCues).toMap();
            cues.remove(kLclPrsts);
            snap.insert(kCues, cues);
        }
        e.insert(kSnap, snap);
        rebuilt.append(e);
    }
    lcl.insert(kPrsts, rebuilt);
    QVariantMap out = dict;
    out.insert(kLclPrsts, lcl);
    return out;
}

} // namespace

// ---------------------------------------------------------------- old MIDI channel addressing

std::optional<QString> ProjConvOldMidi::convertOldMidiChSrc(const QString& src)
{
    // Components as paths split them: a leading "/" is component 0.
    QStringList comps;
    if (src.startsWith(QLatin1Char('/')))
        comps.append(QStringLiteral("/"));
    for (const QString& part : src.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        comps.append(part);
    // "/MIDI/ch. 0/ctrl 7" gives four components, with "MIDI" at 1 and the channel at 2. "MIDI/ch.
    // 0/ctrl 7" gives three and is left alone.
    if (comps.size() < 4 || comps.at(1).compare(QStringLiteral("MIDI"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    // Each match takes in one run of digits, so a second match means the channel is ambiguous:
    // "ch. 0" is renumbered, "ch 1 2" is not.
    static const QRegularExpression number(QStringLiteral("[^0-9]*([0-9]+)[^0-9]*"));
    const QString& channel = comps.at(2);
    auto it = number.globalMatch(channel);
    if (!it.hasNext())
        return std::nullopt;
    const QRegularExpressionMatch m = it.next();
    if (it.hasNext())
        return std::nullopt;
    bool ok = false;
    const qint64 n = m.captured(1).toLongLong(&ok);
    // Keeps n + 1 within the range of int; digits too long for qint64 already fail through ok.
    if (!ok || n >= std::numeric_limits<int>::max())
        return std::nullopt;
    comps[2] = channel.left(m.capturedStart(1)) + QString::number(n + 1) + channel.mid(m.capturedEnd(1));
    // Joining the "/" component like the others would start the path with two slashes.
    QString joined = comps.first() == QStringLiteral("/") ? QStringLiteral("/") + comps.mid(1).join(QLatin1Char('/'))
                                                          : comps.join(QLatin1Char('/'));
    const QString sanitized = stringBySanitizingForOSCPath(joined);
    if (sanitized.isNull())
        return std::nullopt;
    return sanitized;
}

std::optional<QVariant> ProjConvOldMidi::convertOldMidiChValue(const QVariant& value, int depth)
{
    if (!value.isValid())
        return std::nullopt;
    if (depth > kMaxValueDepth)
        return value;
    switch (value.typeId()) {
    case QMetaType::QVariantList: {
        QVariantList out;
        for (const QVariant& e : value.toList())
            if (auto c = convertOldMidiChValue(e, depth + 1))
                out.append(*c);
        return out;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap in = rebuiltCueListPresets(value.toMap());
        QVariantMap out;
        for (auto it = in.cbegin(); it != in.cend(); ++it)
            if (auto c = convertOldMidiChValue(it.value(), depth + 1))
                out.insert(it.key(), *c);
        const QString kSrc = QStringLiteral("src");
        // The type test keeps a number stored under "src" from being turned into a string by
        // toString().
        if (out.value(kSrc).typeId() == QMetaType::QString)
            if (const auto src = convertOldMidiChSrc(out.value(kSrc).toString()))
                out.insert(kSrc, *src);
        return out;
    }
    case QMetaType::QByteArray: {
        const QByteArray data = value.toByteArray();
        // Bytes that don't unarchive, or whose converted form can't be archived, come back as they
        // were. An archive uses up a depth level just as a list or map does.
        const QVariant root = PLKeyedArchive::unarchiveObjectWithData(data);
        if (!root.isValid())
            return value;
        const auto converted = convertOldMidiChValue(root, depth + 1);
        if (!converted)
            return value;
        const QByteArray again = PLKeyedArchive::archivedDataWithRootObject(*converted);
        return again.isEmpty() ? value : QVariant(again);
    }
    default:
        return value;
    }
}

QVariantMap ProjConvOldMidi::convertOldMidiChDict(const QVariantMap& root)
{
    QVariantMap out;
    // Starts at depth 1 because the root is level 0. A "src" directly in the root is not
    // renumbered, only those in maps below it.
    for (auto it = root.cbegin(); it != root.cend(); ++it)
        if (auto c = convertOldMidiChValue(it.value(), 1))
            out.insert(it.key(), *c);
    // Set after the loop, so it replaces any "pvn" copied from the root.
    out.insert(QStringLiteral("pvn"), qint64(1));
    for (const char* key : {"prsts", "vidins", "projPages"}) {
        const QString oldKey = QString::fromLatin1(key);
        if (out.contains(oldKey))
            out.insert(QLatin1Char('_') + oldKey, out.take(oldKey));
    }
    return out;
}
