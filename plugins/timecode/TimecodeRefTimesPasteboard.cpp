/*
 * Turns lists of reference times into clipboard data and validates such data on the way back.
 * Writing yields one QMimeData with two forms: an XML property list under kType, which keeps times
 * as numbers, and tab-separated text. Reading uses only the property list and hands back plain
 * variant maps, so turning them into reference times is left to the caller. The functions share no
 * state.
 */
#include "plugins/timecode/TimecodeRefTimesPasteboard.h"

#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLPropertyList.h"
#include "ui/controls/additions/TimeColorStrings.h"

#include <QMimeData>
#include <QVariantMap>

#include <cmath>

namespace TimecodeRefTimesPasteboard {

namespace {

// Zero, negative, NaN and infinite rates all become 30, so the ceil and the timecode formatting
// get a usable rate.
double rateOrDefault(double fps)
{
    return std::isfinite(fps) && fps > 0 ? fps : 30.0;
}

bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

} // namespace

QString textForRefTimes(const QList<Entry>& refTimes, double fps)
{
    // Rounds fractional rates up to whole frames per second: 29.97 formats as 30, while 25 stays
    // 25.
    const double rate = std::ceil(rateOrDefault(fps));
    QString text;
    for (const Entry& r : refTimes)
        text += QStringLiteral("%1\t%2\n").arg(smpteStringForTimeInSecondsForCSV(r.time, rate), r.name);
    return text;
}

// Returns null for an empty list or a failed write; otherwise the caller owns the result.
QMimeData* makeMimeData(const QList<Entry>& refTimes, double fps)
{
    if (refTimes.isEmpty())
        return nullptr;
    const double rate = rateOrDefault(fps);
    QVariantList list;
    for (const Entry& r : refTimes) {
        QVariantMap one{{QStringLiteral("time"), r.time}};
        // A null name leaves the key out, while an empty but non-null one is written.
        if (!r.name.isNull())
            one.insert(QStringLiteral("name"), r.name);
        list.append(one);
    }
    PLError error;
    const QByteArray plist = PLPropertyList::write(QVariantMap{{QStringLiteral("fps"), rate}, {QStringLiteral("refTimes"), list}},
                                                   PLPropertyListFormat::XML, &error);
    if (plist.isEmpty()) {
        PLLog("\t\terr: %s - BAIL (%s)", "TimecodeRefTimesPasteboard::makeMimeData", qPrintable(error.localizedDescription()));
        return nullptr;
    }
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kType), plist);
    data->setText(textForRefTimes(refTimes, rate));
    return data;
}

// No value means the data as a whole was unusable; an empty list means it was well formed but held
// no usable entry.
std::optional<QVariantList> readEntries(const QByteArray& plist)
{
    if (plist.isEmpty() || plist.size() > kMaxBytes)
        return std::nullopt;
    const QVariant root = PLPropertyList::read(plist);
    if (root.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap dict = root.toMap();
    const QVariant refTimes = dict.value(QStringLiteral("refTimes"));
    if (refTimes.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    const QVariant fpsValue = dict.value(QStringLiteral("fps"));
    const bool hasFPS = isNumber(fpsValue) && std::isfinite(fpsValue.toDouble()) && fpsValue.toDouble() > 0;
    QVariantList out;
    const QVariantList in = refTimes.toList();
    if (in.size() > kMaxEntries)
        PLLog("err: pasted reference times: %lld entries, taking the first %lld", qlonglong(in.size()), qlonglong(kMaxEntries));
    for (const QVariant& element : in) {
        // Counts kept entries, so skipped malformed ones don't use up the limit.
        if (out.size() >= kMaxEntries)
            break;
        if (element.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap e = element.toMap();
        const QVariant time = e.value(QStringLiteral("time"));
        if (!isNumber(time) || !std::isfinite(time.toDouble()))
            continue;
        QVariantMap copy{{QStringLiteral("time"), time.toDouble()}};
        const QVariant name = e.value(QStringLiteral("name"));
        if (name.typeId() == QMetaType::QString)
            copy.insert(QStringLiteral("name"), name.toString());
        // The single rate of the list is repeated in each entry, and left out when invalid rather
        // than replaced by 30.
        if (hasFPS)
            copy.insert(QStringLiteral("fps"), fpsValue.toDouble());
        out.append(copy);
    }
    return out;
}

std::optional<QVariantList> readEntries(const QMimeData* data)
{
    if (!data || !data->hasFormat(QString::fromLatin1(kType)))
        return std::nullopt;
    return readEntries(data->data(QString::fromLatin1(kType)));
}

} // namespace TimecodeRefTimesPasteboard
