/*
 * Writes reference times as CSV text and reads such text back into rows. Reading runs in a fixed
 * order: size check, decoding to UTF-8, splitting into records, then one pass in which the first
 * record that is not a comment settles the columns, the unit and the rate for those after it.
 * Timecode text holds whole frames, so a time between two frames does not come back exactly; the
 * tolerance returned with the rows allows for that. No state is kept between calls.
 */
#include "plugins/timecode/models/TimecodeRefTimesCSV.h"

#include "platform/basics/PLCSVParser.h"
#include "platform/basics/PLCSVRecords.h"
#include "platform/foundation/PLLog.h"
#include "ui/controls/additions/TimeColorStrings.h"

#include <QStringDecoder>

#include <cmath>

namespace {

const QString kDomain = QStringLiteral("TimecodeRefTimesCSVErrorDomain");

void setError(PLError* error, const PLError& e)
{
    if (error)
        *error = e;
}

bool startsWith(const QByteArray& data, std::initializer_list<unsigned char> bytes)
{
    if (data.size() < qsizetype(bytes.size()))
        return false;
    qsizetype i = 0;
    // Without the cast a signed char holding 0xEF would compare as -17 and no mark would match.
    for (const unsigned char b : bytes)
        if (static_cast<unsigned char>(data.at(i++)) != b)
            return false;
    return true;
}

// FF FE also begins the UTF-32 little-endian mark (FF FE 00 00), so only the big-endian UTF-32
// mark needs a test of its own.
bool hasByteOrderMark(const QByteArray& data)
{
    return startsWith(data, {0xEF, 0xBB, 0xBF}) || startsWith(data, {0xFF, 0xFE}) || startsWith(data, {0xFE, 0xFF})
           || startsWith(data, {0x00, 0x00, 0xFE, 0xFF});
}

bool isValidUTF8(const QByteArray& data)
{
    // Stateless makes a sequence cut off at the end count as an error. The decoder works lazily:
    // without the conversion to QString nothing is decoded and hasError() has nothing to report.
    QStringDecoder d(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)QString(d(data));
    return !d.hasError();
}

// Lower-cased, spaces and tabs taken out.
QString headerKey(const QString& field)
{
    QString k = field.toLower();
    k.remove(QLatin1Char(' '));
    k.remove(QLatin1Char('\t'));
    return k;
}

} // namespace

int TimecodeRefTimesCSV::wholeFrameRate(double fps)
{
    // Zero, negative, NaN and infinite rates give 30, and a finite rate above 1000 gives 1000,
    // which keeps the int conversion below in range.
    if (!(fps > 0) || !std::isfinite(fps) || fps > 1000)
        return fps > 1000 && std::isfinite(fps) ? 1000 : 30;
    return int(std::ceil(fps));
}

QByteArray TimecodeRefTimesCSV::textForRefTimes(const QString& pluginName, double fps, const QList<TimecodeRefTimeRow>& refs)
{
    const int rate = wholeFrameRate(fps);
    QByteArray text;
    // A line break left inside the name would end the comment and turn the rest of the name into a
    // record.
    for (const QString& line : pluginName.split(QLatin1Char('\n')))
        text += PLCSVRecords::textForComment(line).toUtf8();
    QList<QStringList> rows;
    rows.reserve(refs.size() + 1);
    rows.append({QStringLiteral("SMPTE%1").arg(rate), QStringLiteral("Name")});
    // Times are counted at the rounded rate, the one the header states: 1.5 s at 29.97 fps is
    // frame 15 of 30, written 00:00:01:15.
    for (const TimecodeRefTimeRow& r : refs)
        rows.append({smpteStringForTimeInSecondsForCSV(r.time, rate), r.name.isNull() ? QString() : r.name});
    return text + PLCSVRecords::textForRows(rows);
}

std::optional<TimecodeRefTimesCSVImport> TimecodeRefTimesCSV::read(const QByteArray& data, double defaultFPS, PLError* error)
{
    // Comes first so that an oversized input is refused before any work is spent on decoding it.
    if (data.size() > kMaxBytes) {
        setError(error, PLError(kDomain, 1, QStringLiteral("The file is larger than %1 bytes.").arg(kMaxBytes)));
        return std::nullopt;
    }
    // Decides only whether the guess is logged; decodeText below gets the same bytes either way.
    if (!hasByteOrderMark(data) && !isValidUTF8(data))
        PLLog("unable to determine stream encoding; assuming MacOSRoman");
    // The encoding rules of the older reader (byte-order marks, Mac OS Roman), then the records.
    const QByteArray utf8 = PLCSVParser::decodeText(data).toUtf8();
    PLCSVRecords::Options options;
    options.comments = true;
    options.maxBytes = kMaxBytes * 4;   // UTF-16 text grows by half at most, Mac OS Roman threefold
    options.maxRecords = kMaxRecords;
    options.kind = QStringLiteral("read as reference times");
    PLError e;
    const std::optional<QList<PLCSVRecord>> records = PLCSVRecords::read(utf8, options, &e);
    if (!records) {
        setError(error, e);
        return std::nullopt;
    }

    TimecodeRefTimesCSVImport result;
    // Has to stay above zero, since the tolerance at the end divides by it.
    result.fps = defaultFPS > 0 && std::isfinite(defaultFPS) ? defaultFPS : 30;
    qsizetype timeColumn = 0, nameColumn = 1;
    bool seconds = false;
    bool first = true;
    for (const PLCSVRecord& r : *records) {
        if (r.isComment)
            continue;
        if (first) {
            first = false;
            qsizetype header = -1, named = -1;
            bool secondsMode = false;
            double rate = 0;
            for (qsizetype i = 0; i < r.fields.size(); ++i) {
                const QString k = headerKey(r.fields.at(i));
                // The rate outlives a later column match: "SMPTE25,Timecode" reads times from
                // column 1, still at 25 fps. A bare "SMPTE" leaves the rate at 0, so the default
                // stands.
                if (k.startsWith(QLatin1String("smpte"))) {
                    header = i;
                    secondsMode = false;
                    const double f = PLStringDoubleValue(k.mid(5));
                    if (f > 0 && std::isfinite(f))
                        rate = std::min(f, 1000.0);
                } else if (k == QLatin1String("time") || k == QLatin1String("timecode") || k == QLatin1String("referencetime")) {
                    header = i;
                    secondsMode = false;
                } else if (k == QLatin1String("seconds")) {
                    header = i;
                    secondsMode = true;
                } else if (k == QLatin1String("name")) {
                    named = i;
                }
            }
            // With no column named, the record falls through and is read as data.
            if (header >= 0 || named >= 0) {
                result.hasHeader = true;
                // A header that names only the names keeps the time in the first column that
                // does not hold them.
                timeColumn = header >= 0 ? header : (named == 0 ? 1 : 0);
                // Is -1 when the header names a time column but no name column; the rows then
                // carry no names, even if they have a second field.
                nameColumn = named;
                seconds = secondsMode;
                if (rate > 0)
                    result.fps = rate;
                continue;
            }
        }
        if (r.fields.size() <= timeColumn)
            continue;
        const QString timeField = r.fields.at(timeColumn);
        if (timeField.isEmpty())
            continue;
        double t = seconds ? PLStringDoubleValue(timeField) : timeInSecondsForSMPTEString(timeField, result.fps);
        // The row is kept at time 0, so its name is not lost.
        if (!std::isfinite(t))
            t = 0;
        TimecodeRefTimeRow row;
        row.time = t;
        if (nameColumn >= 0 && nameColumn < r.fields.size() && nameColumn != timeColumn && !r.fields.at(nameColumn).isEmpty())
            row.name = r.fields.at(nameColumn);
        result.rows.append(row);
    }
    // At 25 fps this is 0.02 + 0.000001 = 0.020001 s.
    result.tolerance = seconds ? 0.000001 : 0.5 / result.fps + 0.000001;
    return result;
}
