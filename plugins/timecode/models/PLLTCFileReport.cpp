/*
 * Turns the numbers of one finished analysis into text for people: the rate, a one-line summary
 * and the list of findings. Each text is worked out afresh from the report's public fields on
 * every call, so nothing here needs refreshing when a field is set. The summary line draws on the
 * rate text, the offset formatter and the two counts, while the issue lines share the offset
 * formatter and the column padding.
 */
#include "plugins/timecode/models/PLLTCFileReport.h"

#include <cmath>

namespace {
constexpr double kNTSC = 30.0 / 1.001;
constexpr double kFilm = 24.0 / 1.001;

QString padded(const QString& s, int width)
{
    // Pads but does not cut: a longer text comes back whole and pushes the rest of its line to the
    // right.
    return s.size() >= width ? s : s + QString(width - s.size(), QLatin1Char(' '));
}

QString labelText(const std::optional<PLLTCLabel>& l)
{
    return l ? l->stringValue() : QString();
}
}

double PLLTCFileReport::fileDuration() const
{
    return sampleRate > 0 ? double(fileLengthSamples) / sampleRate : 0;
}

QString PLLTCFileReport::fpsString() const
{
    QString s;
    // The tolerance lets a rounded 29.97 match 30/1.001 = 29.97003, while a true 30 falls through
    // to the whole number.
    if (std::fabs(fps - kNTSC) < 0.001)
        s = QStringLiteral("29.97");
    else if (std::fabs(fps - kFilm) < 0.001)
        s = QStringLiteral("23.976");
    else
        s = QString::number(std::lround(fps));
    if (dropFrame)
        s += QStringLiteral(" DF");
    return s;
}

int64_t PLLTCFileReport::failureCount() const
{
    int64_t n = 0;
    for (const auto& i : issues)
        n += i.failure ? 1 : 0;
    return n;
}

int64_t PLLTCFileReport::warningCount() const
{
    // Whatever is not a failure counts as a warning, so the two counts add up to the size of the
    // list.
    return int64_t(issues.size()) - failureCount();
}

QString PLLTCFileReport::stringForSampleOffset(int64_t samples) const
{
    const double t = sampleRate > 0 ? double(samples) / sampleRate : 0;
    const int h = int(std::floor(t / 3600));
    const int m = int(std::floor(std::fmod(t, 3600) / 60));
    const double s = std::fmod(t, 60);
    // 3725.5 s gives h = 1, m = 2, s = 5.5 and so "1:02:05.500".
    if (h > 0)
        return QString::asprintf("%d:%02d:%06.3f", h, m, s);
    return QString::asprintf("%02d:%06.3f", m, s);
}

QString PLLTCFileReport::summaryLine() const
{
    if (status == kNoLTC)
        return QString::asprintf("no LTC on any of %lld channel%s", (long long)channelCount, channelCount == 1 ? "" : "s");
    if (status == kUnreadable)
        return QStringLiteral("unreadable: %1").arg(errorString.isNull() ? QStringLiteral("not an audio file") : errorString);
    const QString rate = padded(fpsString(), 9);
    if (endLabel) {
        // The end offset is inclusive, hence the + 1: samples 0 to 47999 at 48000 Hz last
        // 00:01.000. The channel is stored from 0 and shown from 1.
        QString line = QStringLiteral("ch %1/%2  %3 %4 \u2192 %5  (%6, lead %7 s, trail %8 s)")
                           .arg(channel + 1)
                           .arg(channelCount)
                           .arg(rate, labelText(startLabel), labelText(endLabel),
                                stringForSampleOffset(endSampleOffset - startSampleOffset + 1),
                                QString::asprintf("%0.2f", leadingSeconds), QString::asprintf("%0.2f", trailingSeconds));
        const int64_t failures = failureCount(), warnings = warningCount();
        if (failures > 0)
            line += QString::asprintf("  %lld issue%s", (long long)failures, failures == 1 ? "" : "s");
        if (warnings > 0)
            line += QString::asprintf("  %lld warning%s", (long long)warnings, warnings == 1 ? "" : "s");
        return line;
    }
    return QStringLiteral("ch %1/%2  %3 starts %4  (lead %5 s)")
        .arg(channel + 1)
        .arg(channelCount)
        .arg(rate, labelText(startLabel), QString::asprintf("%0.2f", leadingSeconds));
}

QStringList PLLTCFileReport::issueLinesWithMax(int64_t max) const
{
    QStringList lines;
    if (!channelNote.isEmpty())
        lines.append(QStringLiteral("note           %1").arg(channelNote));
    int64_t shown = 0;
    for (qsizetype i = 0; i < issues.size(); ++i) {
        // With max 3 and five issues, three lines are followed by "... and 2 more". The note is
        // not counted.
        if (max > 0 && shown == max) {
            lines.append(QString::asprintf("... and %lld more", (long long)(issues.size() - i)));
            break;
        }
        const PLLTCIssue& issue = issues.at(i);
        QString name = PLLTCIssue::nameForKind(issue.kind);
        if (!issue.failure)
            name += QStringLiteral(" (warning)");
        lines.append(QStringLiteral("%1 at %2  %3").arg(padded(name, 24), stringForSampleOffset(issue.sampleOffset), issue.message));
        ++shown;
    }
    return lines;
}
