/*
 * Sorts the analyser's reports into an outcome and words the closing notice from it. sortReports
 * puts every report into exactly one of entries, noLTC or unreadable, and notes a differing rate
 * or a later channel for the entries as well. The caller hands the entries to the plugin, then
 * passes the outcome and the number taken to noticeText. No state is kept between calls.
 */
#include "plugins/timecode/TimecodeLTCNotice.h"

#include <QFileInfo>
#include <QMap>
#include <QVariantMap>

#include <cmath>

namespace TimecodeLTCNotice {

Outcome sortReports(const QList<FileResult>& reports, double pluginRate)
{
    Outcome out;
    QMap<int, qint64> channels;
    for (const FileResult& r : reports) {
        // Tested first, so that an unreadable file is not also listed as one without LTC.
        if (r.status == 3) {
            out.unreadable.append(r.fileName);
            continue;
        }
        if (r.status != 0 || !r.hasStart) {
            out.noLTC.append(r.fileName);
            continue;
        }
        // Drop-frame runs at 30000/1001, whatever the nominal rate says.
        const double rate = r.dropFrame ? 29.97002997002997 : r.nominalFPS;
        // The negated test also catches NaN; the rate divides the frames below.
        if (!(rate > 0) || !std::isfinite(rate)) {
            out.noLTC.append(r.fileName);
            continue;
        }
        QString name = QFileInfo(r.fileName).completeBaseName();
        // ".wav" has an empty base name, so the whole file name is used.
        if (name.isEmpty())
            name = r.fileName;
        const double time = r.hours * 3600.0 + r.minutes * 60.0 + r.seconds + r.frames / rate;
        out.entries.append(QVariantMap{{QStringLiteral("name"), name}, {QStringLiteral("time"), time}, {QStringLiteral("fps"), rate}});
        // The tolerance lets 29.97 match 29.97003 but tells it from 30. The entry is kept either
        // way.
        if (pluginRate > 0 && std::fabs(rate - pluginRate) > 0.01)
            out.otherRate.append(QStringLiteral("\u201c%1\u201d is %2 fps").arg(name, r.fpsString));
        if (r.channel > 0)
            ++channels[r.channel + 1];
    }
    // QMap iterates in key order, which gives the ascending channels.
    for (auto it = channels.cbegin(); it != channels.cend(); ++it)
        out.channels.append({it.key(), it.value()});
    return out;
}

QString joinedNames(const QStringList& names)
{
    if (names.size() <= 10)
        return names.join(QStringLiteral(", "));
    return QStringLiteral("%1 and %2 more").arg(names.mid(0, 10).join(QStringLiteral(", "))).arg(names.size() - 10);
}

QString noticeText(const Outcome& outcome, qsizetype fileCount, qint64 added, double pluginRate, double startSearchSeconds)
{
    QStringList paragraphs;
    if (fileCount > 0) {
        QString p = added == 1 ? QStringLiteral("Added 1 reference time.") : QStringLiteral("Added %1 reference times.").arg(added);
        // Two entries with one added leave one already there; zero adds no sentence.
        const qint64 already = outcome.entries.size() - added;
        if (already == 1)
            p += QStringLiteral(" 1 was already in the list.");
        else if (already > 1)
            p += QStringLiteral(" %1 were already in the list.").arg(already);
        paragraphs.append(p);
    } else {
        paragraphs.append(QStringLiteral("No audio files were found in what was chosen."));
    }
    if (!outcome.noLTC.isEmpty())
        paragraphs.append(QString::asprintf("No LTC found in the first %0.0f seconds of: ", startSearchSeconds) + joinedNames(outcome.noLTC));
    if (!outcome.unreadable.isEmpty())
        paragraphs.append(QStringLiteral("Couldn\u2019t read: %1").arg(joinedNames(outcome.unreadable)));
    if (!outcome.otherRate.isEmpty()) {
        // Four significant digits: 29.97003 reads 29.97, and 25 stays 25.
        const QString rate = QString::asprintf("%0.4g", pluginRate);
        paragraphs.append(QStringLiteral("Not at this plugin\u2019s rate (%1 fps), so the table shows their frames at %2: %3")
                              .arg(rate, rate, joinedNames(outcome.otherRate)));
    }
    for (const auto& [channel, files] : outcome.channels)
        paragraphs.append(QStringLiteral("The LTC was on channel %1 in %2 file%3.").arg(channel).arg(files).arg(files == 1 ? "" : "s"));
    return paragraphs.join(QStringLiteral("\n\n"));
}

} // namespace TimecodeLTCNotice
