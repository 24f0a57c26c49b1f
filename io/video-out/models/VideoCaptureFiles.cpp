/*
 * Pure helpers for the recorder's time display, file names and defaults. A path is built by
 * uniquePath, which normalises the folder, cleans the name and then asks the naming function for
 * one candidate after another.
 */
#include "io/video-out/models/VideoCaptureFiles.h"

#include <QDir>

#include <cmath>

namespace VideoCaptureFiles {

VCTimeCode timeCode(double t, double rate)
{
    VCTimeCode tc;
    // Written as negated comparisons so that NaN is turned away too.
    if (!(t >= 0) || !(rate > 0) || !std::isfinite(t))
        return tc;
    const double s = std::floor(t);
    const qint64 whole = qint64(s);
    // At 30 fps, t = 61.5 gives floor(0.5 * 30) + 1 = 16, with seconds 1 and minutes 1:
    // "00:01:01.16".
    tc.frames = qint64(std::floor((t - s) * rate)) + 1;
    tc.seconds = whole % 60;
    tc.minutes = (whole / 60) % 60;
    tc.hours = (whole / 60 / 60) % 60;
    return tc;
}

QString timeCodeString(const VCTimeCode& tc)
{
    return QString::asprintf("%.2lld:%.2lld:%.2lld.%.2lld", tc.hours, tc.minutes, tc.seconds, tc.frames);
}

QString cleanTapName(const QString& name)
{
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        if (c == u'\'' || c == u'"' || c == u'`')
            continue;
        // The dot test below looks at the output, not the input, so dots parted by a dropped quote
        // are joined to one as well.
        if (c == u'/' || c == u'\\' || c == QChar(0) || c == u'%')
            out.append(u'_');
        else if (c == u'.' && out.endsWith(u'.'))
            continue;   // no ".." in a name
        else
            out.append(c);
    }
    return out;
}

QString fileName(const QDateTime& when, const QString& cleanName, const QString& extension, int counter)
{
    // The name is put in after formatting: whatever it holds is never read as a date pattern.
    QString name = when.toString(QStringLiteral("yy.MM.dd")) + u'-' + cleanName + u'-' +
                   when.toString(QStringLiteral("HH.mm.ss"));
    if (counter > 0)
        name += QString::asprintf("-%02d", counter);
    return name + u'.' + extension;
}

QString deviceFileName(const QDateTime& when, const QString& cleanName, const QString& extension, int counter)
{
    // The name leads: a leading dot would hide the file.
    QString lead = cleanName;
    while (lead.startsWith(u'.'))
        lead.remove(0, 1);
    // A name of dots alone has nothing left by now.
    if (lead.isEmpty())
        lead = QStringLiteral("Capture");
    // "at" is quoted because its letters would otherwise be read as date pattern characters.
    QString name = lead + QStringLiteral(" - ") + when.toString(QStringLiteral("yyyy-MM-dd 'at' HH.mm.ss"));
    if (counter > 0)
        name += QString::asprintf("-%02d", counter);
    return name + u'.' + extension;
}

QString normalisedFolder(const QString& folder)
{
    QString f = folder;
    if (f == u'~' || f.startsWith(QStringLiteral("~/")))
        f = QDir::homePath() + f.mid(1);
    // "~/Movies//" loses both slashes, while "/" stays.
    while (f.size() > 1 && f.endsWith(u'/'))
        f.chop(1);
    return f;
}

QString uniquePath(const QString& folder, const QString& tapName, const QDateTime& when, const QString& extension,
                   const std::function<bool(const QString&)>& exists, FileNaming naming)
{
    const QString dir = normalisedFolder(folder);
    const QString name = cleanTapName(tapName);
    if (dir.isEmpty() || name.isEmpty() || !when.isValid())
        return QString();
    // For the root the base is empty, so the path starts with one slash and not two.
    const QString base = dir == u'/' ? QString() : dir;
    // The date is the same for every try, so only the counter tells the candidates apart; after
    // 9999 the result is empty.
    for (int n = 0; n < 10000; ++n) {
        const QString path = base + u'/' + naming(when, name, extension, n);
        if (!exists(path))
            return path;
    }
    return QString();
}

Disk diskLevel(double gb)
{
    // 15 is Low and 25 is Fine; NaN fails the comparison and counts as too full.
    if (!(gb >= kMinimumGB))
        return Disk::TooFull;
    return gb < kWarningGB ? Disk::Low : Disk::Fine;
}

double defaultFPS(double canvasFPS)
{
    double fps = canvasFPS > 0 && std::isfinite(canvasFPS) ? canvasFPS : 30.0;
    while (fps > 30)
        fps /= 2;
    return fps;
}

qint64 quantizedMeasureCount(double measures)
{
    if (!std::isfinite(measures) || measures < 1.5)
        return 1;
    // 2.9 gives 2 * floor(1.95) = 2, and 3 gives 2 * floor(2.0) = 4.
    return 2 * qint64(std::floor(measures / 2 + 0.5));
}

} // namespace VideoCaptureFiles
