/*
 * Turns CSV records into cue snapshots and converts the time column in both directions. read
 * parses the whole text first, then feeds one Reader: the header fixes the time mode and the
 * column keys, each later record becomes a snapshot through snapshotFor and inferType, and end
 * closes the run. Two things carry over between records: an open group, which collects rows until
 * its count is met, and the proposed data sources, whose type a later row may widen. The header
 * must therefore come first and the records in file order.
 */
#include "plugins/cues/models/CueListCSVReader.h"

#include "plugins/cues/models/CueTypes.h"
#include "platform/basics/PLCSVParser.h"
#include "platform/basics/PLCSVRecords.h"
#include "platform/foundation/PLLog.h"
#include "ui/controls/additions/StringAdditions.h"
#include "ui/controls/additions/TimeColorStrings.h"

#include <QColor>
#include <QHash>
#include <QVariantMap>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {


// The key under which each kind of time header is stored, so snapshotFor needs one lookup whatever
// the mode. A column titled "Time" lands on it too and is read in the list's own mode.
const QString kTime = QStringLiteral("Time");

void setError(PLError* out, PLError e)
{
    if (out)
        *out = std::move(e);
}


// A number in its plain decimal form, shortest for its precision ("0.25", "3", never "1e-07").
template <class T>
QString plainDecimal(T v)
{
    if (!std::isfinite(v))
        return QStringLiteral("0");
    // Fixed notation of the largest or smallest double runs to a little over 300 characters, which
    // fits. to_chars ignores the locale, so the decimal point is a point everywhere.
    char buf[512];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (r.ec != std::errc())
        return QStringLiteral("0");
    QString s = QString::fromLatin1(buf, int(r.ptr - buf));
    return s == QLatin1String("-0") ? QStringLiteral("0") : s;
}

// A count from a time, bounded so that a stored time of any size converts.
qint64 wholeNumber(double v)
{
    if (!std::isfinite(v))
        return 0;
    // Converting a double outside the integer's range is undefined, hence the clamp. The bound
    // lies just under 2^53, where doubles still hold every whole number exactly.
    return qint64(std::clamp(v, -9.0e15, 9.0e15));
}

// The truth of a field: after blanks, a sign and zeros, "Y", "y", "T", "t" or a digit 1-9.
bool truthValue(const QString& text)
{
    // Only the first character left after the skips counts: " +01" comes down to "1" and is true,
    // "0.5" comes down to ".5" and is false, as is "000", where nothing is left.
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        ++i;
    while (i < text.size() && text.at(i) == QLatin1Char('0'))
        ++i;
    if (i >= text.size())
        return false;
    const QChar c = text.at(i);
    return c == QLatin1Char('Y') || c == QLatin1Char('y') || c == QLatin1Char('T') || c == QLatin1Char('t')
           || (c >= QLatin1Char('1') && c <= QLatin1Char('9'));
}

// Text before the first number yields an empty first piece: "Measures 3:4" gives "", "3", "4".
// clockHeader counts on that when it takes its numbers from index 1.
QStringList digitRuns(const QString& text)
{
    return componentsSeparatedByRegex(text, QStringLiteral("[^0-9]+"));
}

// "3" stays 3, "0" becomes 4 and "12" becomes 9.
std::int32_t headerCount(const QString& piece)
{
    const qint64 v = PLStringIntegerValue(piece);
    // Below 1 means none given; past 9 no clock goes.
    return v < 1 ? 4 : std::int32_t(std::min<qint64>(v, 9));
}

// Keys are tried in the order given, and a field that is present but blank ends the search: an
// empty "Title" hides a filled "Name". The pointer refers into the line and is good only while the
// line is unchanged.
const QString* firstPresent(const QHash<QString, QString>& line, std::initializer_list<const char*> keys)
{
    for (const char* k : keys) {
        const auto it = line.constFind(QLatin1String(k));
        if (it != line.constEnd())
            return &it.value();
    }
    return nullptr;
}

// The state of one import, from the header to the last record.
class Reader {
public:
    // Both arguments are kept by reference and must outlive the reader. The mode starts as the
    // list's, so a file without a time header keeps it.
    Reader(const CueListCSVList& list, const CueListCSVMedia& media) : list_(list), media_(media)
    {
        out_.timeSignatureMode = list.timeSignatureMode;
    }

    CueListCSVImport& result() { return out_; }

    void header(const QStringList& fields)
    {
        // Each field adds exactly one key, in clockHeader too, so a key's position equals its
        // column number. record pairs the two by index, and a skipped key would shift the columns
        // after it.
        for (const QString& f : fields) {
            if (f.compare(QLatin1String("Index"), Qt::CaseInsensitive) == 0) {
                out_.timeSignatureMode = 0;
                keys_.append(kTime);
            } else if (f.startsWith(QLatin1String("Measures")) || f.startsWith(QLatin1String("MEASURES"))) {
                clockHeader(f, 2);
            } else if (f.startsWith(QLatin1String("Beats")) || f.startsWith(QLatin1String("BEATS"))) {
                clockHeader(f, 1);
            } else if (f.compare(QLatin1String("Seconds"), Qt::CaseInsensitive) == 0) {
                out_.timeSignatureMode = 3;
                keys_.append(kTime);
            } else if (f.startsWith(QLatin1String("SMPTE"))) {
                out_.timeSignatureMode = 4;
                keys_.append(kTime);
                double rate = PLStringDoubleValue(f.mid(5));
                // No usable number gives 30. Otherwise the rate is held between 24 and 100, except
                // that 23.9 up to 24 passes unchanged: "SMPTE12" gives 24, "SMPTE23.976" stays,
                // "SMPTE120" gives 100.
                if (!std::isfinite(rate) || rate == 0)
                    rate = 30;
                else if (rate < 23.9)
                    rate = 24;
                else if (rate > 100)
                    rate = 100;
                out_.displayFPS = rate;
            } else {
                keys_.append(f);
            }
        }
    }

    // "Measures <B>:<D>" (mode 2) or "Beats <B>" (mode 1, divisions 4); 4 for what is missing.
    void clockHeader(const QString& f, std::int64_t mode)
    {
        out_.timeSignatureMode = mode;
        // Added before the numbers are checked, so a malformed clock header still claims its
        // column.
        keys_.append(kTime);
        const QStringList pieces = digitRuns(f);
        // One more than the numbers wanted, for the empty piece ahead of the first one.
        const qsizetype expected = mode == 2 ? 3 : 2;
        out_.beatsPerMeasure = 4;
        out_.divisions = 4;
        if (pieces.size() != expected) {
            PLLog("err: failed to read clock divisions from %s, %s", qPrintable(f),
                  qPrintable(pieces.join(QLatin1String(", "))));
            return;
        }
        out_.beatsPerMeasure = headerCount(pieces.at(1));
        if (mode == 2)
            out_.divisions = headerCount(pieces.at(2));
    }

    void record(qint64 number, const QStringList& fields)
    {
        number_ = number;
        QHash<QString, QString> line;
        // Fields past the header are ignored, and columns missing from a short record are simply
        // absent, which later means their defaults. If a title occurs twice, the later column
        // wins.
        for (qsizetype i = 0; i < fields.size() && i < keys_.size(); ++i)
            line.insert(keys_.at(i), fields.at(i));
        const QVariantMap snap = snapshotFor(line);
        // Leaves before the group is touched, so a blank row inside a group does not use up one of
        // its places.
        if (snap.isEmpty())
            return;
        // snapshotFor has already set groupCount_ if this row opens a group, so the head itself
        // goes into group_ below. A group of 0 sub-cues is complete at once and is appended here.
        if (groupCount_ == 0) {
            out_.cues.append(snap);
            return;
        }
        group_.append(snap);
        // The extra one is the head: a group of 2 closes at three rows. The head is then taken off
        // the front, and what remains becomes its subCues.
        if (group_.size() == groupCount_ + 1) {
            QVariantMap head = group_.takeFirst().toMap();
            head.insert(QStringLiteral("subCues"), group_);
            out_.cues.append(head);
            group_.clear();
            groupCount_ = 0;
        }
    }

    // A group still gathering at the end is dropped with its rows.
    void end()
    {
        if (groupCount_ != 0)
            PLLog("err: cue csv group of %lld cues at its end is incomplete, dropped", qint64(groupCount_));
        group_.clear();
        groupCount_ = 0;
    }

private:
    // The header's beats and divisions serve its own fields; without them, the list's.
    std::int32_t fieldBeats() const { return out_.beatsPerMeasure > 0 ? out_.beatsPerMeasure : list_.beatsPerMeasure; }
    std::int32_t fieldDivisions() const { return out_.divisions > 0 ? out_.divisions : list_.divisions; }

    // Builds the cue of one record, and as a side effect opens a group by setting groupCount_,
    // which record reads right after. An empty map means no cue.
    QVariantMap snapshotFor(const QHash<QString, QString>& line)
    {
        // A blank line (or only fields past the header's columns) is no cue.
        if (std::all_of(line.cbegin(), line.cend(), [](const QString& f) { return f.trimmed().isEmpty(); }))
            return {};
        QVariantMap s;
        if (const QString* t = firstPresent(line, {"Time"})) {
            const double time = CueListCSVReader::timeForField(out_.timeSignatureMode, *t, fieldBeats(), fieldDivisions(),
                                                         out_.displayFPS > 0 ? out_.displayFPS : list_.displayFPS);
            // Any time replaces a bound that is still below zero. Rows at 12, 5 and 30 move the
            // earliest from 12 to 5 and the latest from 12 to 30.
            if (out_.earliestTime < 0 || time < out_.earliestTime)
                out_.earliestTime = time;
            if (out_.latestTime < 0 || time > out_.latestTime)
                out_.latestTime = time;
            s.insert(QStringLiteral("startTime1"), time);
        }
        if (const QString* title = firstPresent(line, {"Title", "title", "Name", "name"}); title && !title->isEmpty())
            s.insert(QStringLiteral("cueName"), *title);
        const QString* en = firstPresent(line, {"Enabled", "enabled"});
        // Only an absent field means enabled. A blank one under an "Enabled" header goes through
        // truthValue and turns the cue off.
        s.insert(QStringLiteral("enabled"), en ? truthValue(*en) : true);
        const QString* lock = firstPresent(line, {"Locked", "locked", "Lock", "lock"});
        s.insert(QStringLiteral("locked"), lock ? truthValue(*lock) : false);
        if (const QString* trig = firstPresent(line, {"Trigger", "trigger"}); trig && !trig->isEmpty())
            s.insert(QStringLiteral("jumpRxr"),
                     QVariantMap{{QStringLiteral("src"), *trig}, {QStringLiteral("wantsEnbl"), true}});
        const QString* target = firstPresent(line, {"Target", "target"});
        if (target)
            s.insert(QStringLiteral("targetName"), *target);
        const QString* value = firstPresent(line, {"Value", "value"});
        // Without a value there is nothing to infer from, so the snapshot leaves with no type
        // entry.
        if (!value)
            return s;
        if (!target || target->isEmpty()) {
            PLLog("err: no target for record number %lld, data field was %s", number_, qPrintable(*value));
            s.insert(QStringLiteral("type"), qint64(CueTypes::None));
        } else if (*target == QLatin1String("/")) {
            if (groupCount_ != 0) {
                PLLog("err: cue csv encountered group within a group at record index %lld", number_);
                // The inner head is kept as a cue without a type and still fills a place in the
                // open group, so the outer count goes on being met.
                s.insert(QStringLiteral("type"), qint64(CueTypes::None));
            } else {
                // A count past the rows a file may hold can never complete.
                groupCount_ = qsizetype(std::clamp<qint64>(PLStringIntegerValue(*value), -1, CueListCSVReader::kMaxRecords + 1));
                s.insert(QStringLiteral("type"), qint64(CueTypes::Group));
            }
        } else {
            inferType(*target, *value, s);
        }
        return s;
    }

    QString keyFor(const QString& name) const { return list_.targetKey ? list_.targetKey(name) : name; }

    // Gives -1 for a target with no proposal yet, distinct from any type that was stored, 0
    // included.
    std::int64_t proposalType(const QString& key) const
    {
        const auto it = proposalIndex_.constFind(key);
        return it == proposalIndex_.constEnd() ? -1 : out_.dataSources.at(*it).second;
    }

    // One proposal per folded name, so spellings that targetKey treats as equal share it. The
    // first spelling and position stay; a repeat changes only the type. Positions are stored
    // because the list grows.
    void propose(const QString& name, std::int64_t type)
    {
        const QString key = keyFor(name);
        const auto it = proposalIndex_.constFind(key);
        if (it == proposalIndex_.constEnd()) {
            proposalIndex_.insert(key, out_.dataSources.size());
            out_.dataSources.append({name, type});
        } else {
            out_.dataSources[*it].second = type;
        }
    }

    QString layerNamed(const QString& name) const
    {
        return media_.layerNamed ? media_.layerNamed(name) : QString();
    }

    // Works with three types. k is what the target already has, from the list's data source or an
    // earlier proposal, or what a colour or layer settles. e is what the value's form suggests:
    // colour, media or a playable path. f is what this value alone would call for. The cue gets k,
    // unless the target is new or its proposal has to widen, in which case both the cue and the
    // proposal take f.
    void inferType(const QString& targetIn, const QString& v, QVariantMap& s)
    {
        QString target = targetIn;
        // Names from files are plain text matched ignoring case and diacritics; the cue takes the
        // name as the list spells it.
        const std::optional<QPair<QString, std::int64_t>> ds =
            list_.dataSourceNamed ? list_.dataSourceNamed(target) : std::nullopt;
        if (ds) {
            target = ds->first;
            s.insert(QStringLiteral("targetName"), target);
        }
        const QString key = keyFor(target);
        // Layers are asked only when no data source has the name, so a data source wins over a
        // layer called the same.
        const QString layer = ds ? QString() : layerNamed(target);
        if (!layer.isNull()) {
            target = layer;
            s.insert(QStringLiteral("targetName"), target);
        }
        // An existing data source fixes the type, an earlier proposal supplies one that may still
        // widen, and a first-seen name needs a new data source unless it is a layer.
        std::int64_t k = 0;
        bool needsNew = false;
        if (ds) {
            k = ds->second;
        } else if (const std::int64_t p = proposalType(key); p >= 0) {
            k = p;
            needsNew = p == 0;
        } else {
            needsNew = layer.isNull();
        }
        std::int64_t e = 0;
        const QColor colour = colorFromRGBString(v);
        if (colour.isValid()) {
            s.insert(QStringLiteral("colorValue"), colour);
            if (k == 0)
                k = CueTypes::Color;
            e = CueTypes::Color;
        }
        if (!layer.isNull()) {
            // A clip already in the bin is used as it is. Otherwise the field's own text is kept
            // as mediaFilePath, and the file is offered to the bin.
            const QString clip = media_.clipPathMatching ? media_.clipPathMatching(v) : QString();
            if (!clip.isNull()) {
                s.insert(QStringLiteral("filePath"), clip);
            } else {
                const QString added = media_.addToMediaBin && !v.isEmpty() ? media_.addToMediaBin(v) : QString();
                s.insert(QStringLiteral("mediaFilePath"), v);
                // The cue plays the clip just added without a relink.
                if (!added.isEmpty())
                    s.insert(QStringLiteral("filePath"), added);
            }
            if (k == 0)
                k = CueTypes::Media;
            e = CueTypes::Media;
        } else if (!v.isEmpty() && media_.canOpenMedia && media_.canOpenMedia(v)) {
            // A playable path aimed at something that is no layer is kept as text as well as a
            // media path, so the cue has a string value.
            PLLog("err: csv file path %s detected but no layer at %s", qPrintable(v), qPrintable(target));
            s.insert(QStringLiteral("mediaFilePath"), v);
            s.insert(QStringLiteral("stringValue"), v);
            e = CueTypes::String;
        }
        std::int64_t f = e;
        if (k != CueTypes::Color && k != CueTypes::Media) {
            double n = PLStringDoubleValue(v);
            // Remembered before the number is replaced by 0, so that the snapshot holds a finite
            // number while the text is still classed as a string below, not as a zero.
            const bool finite = std::isfinite(n);
            if (!finite)
                n = 0;
            s.insert(QStringLiteral("numberValue"), n);
            s.insert(QStringLiteral("stringValue"), v);
            if (v.isEmpty()) {
                f = CueTypes::Event;
            } else if (!finite) {
                f = CueTypes::String;   // "1e999", "nan": no number a target could take
            } else if (n == 0) {
                // Zero needs a closer look, because text that is no number also reads as 0. Only a
                // bare "0" counts as a switch value.
                if (v == QLatin1String("0")) {
                    f = CueTypes::Bool;
                } else if (v.contains(QLatin1Char('.'))) {
                    // "0.0", ".0", "0." are zeros; a text with no digit at all ("c.mov") is none.
                    const QStringList pieces = digitRuns(v);
                    // "0.0" splits into "0" and "0", and ".0" into "" and "0": both are zeros.
                    // "c.mov" gives two empty pieces and "0.0.0" gives three, so both stay
                    // strings.
                    const bool zeros = pieces.size() == 2 && !(pieces.at(0).isEmpty() && pieces.at(1).isEmpty())
                                       && PLStringIntegerValue(pieces.at(0)) == 0
                                       && PLStringIntegerValue(pieces.at(1)) == 0;
                    f = zeros ? CueTypes::Float : CueTypes::String;
                } else {
                    f = CueTypes::String;
                }
            } else if (n == 1) {
                // "1.0" and the like are numbers too: a float, as other numbers with a point.
                f = v == QLatin1String("1") ? CueTypes::Bool : (e != 0 ? e : CueTypes::Float);
            } else if (n > 1) {
                // "7" equals its integer reading and is an index; "2.5" reads as 2 and is a float.
                f = double(PLStringIntegerValue(v)) == n ? CueTypes::Index : CueTypes::Float;
            } else {
                // What remains lies below 1 and is not zero, such as "0.25" or "-4"; negative
                // whole numbers are floats too.
                f = CueTypes::Float;
            }
        }
        s.insert(QStringLiteral("type"), qint64(k));
        if (needsNew) {
            propose(target, f);
            s.insert(QStringLiteral("type"), qint64(f));
            return;
        }
        // A data source already in the list never changes type for a file, and a media target
        // keeps its own.
        if (ds || k == CueTypes::Media || f == k)
            return;
        // A proposal moves only towards a type that can take more. "1" followed by "0.5" on one
        // new target goes from Bool to Float, and a later "3" leaves it Float. Text turns any of
        // these into String, which a number cannot undo, and a Color proposal gives way to Media
        // alone. Rows read earlier keep the type they were given.
        const bool widen = f == CueTypes::Media
                           || (k != CueTypes::Color
                               && ((f == CueTypes::Float && k != CueTypes::String)
                                   || (f == CueTypes::Index && (k == CueTypes::Bool || k == CueTypes::Event))
                                   || f == CueTypes::Color || f == CueTypes::String
                                   || (f == CueTypes::Bool && k == CueTypes::Event)));
        if (widen && layer.isNull()) {
            propose(target, f);
            s.insert(QStringLiteral("type"), qint64(f));
        }
    }

    const CueListCSVList& list_;
    const CueListCSVMedia& media_;
    CueListCSVImport out_;
    // One key per header field, in column order.
    QStringList keys_;
    QHash<QString, qsizetype> proposalIndex_;   // target key → index in out_.dataSources
    // The open group's head first, then the sub-cues gathered so far.
    QVariantList group_;
    // Sub-cues the open group is waiting for; 0 when no group is open.
    qsizetype groupCount_ = 0;
    // Number of the record in hand, kept for the log messages.
    qint64 number_ = 0;
};

} // namespace

const QString& CueListCSVReader::errorDomain()
{
    static const QString d = QStringLiteral("CueListCSVErrorDomain");
    return d;
}

// ---------------------------------------------------------------- time column

QString CueListCSVReader::timeFieldText(std::int64_t mode, double t, std::int32_t beats, std::int32_t divisions, double fps)
{
    if (!std::isfinite(t))
        t = 0;
    switch (mode) {
    case 0: return QString::number(wholeNumber(std::floor(t)));
    // Times in this mode are measures, shown as a one-based beat: 2.5 measures of 4 beats give 4 *
    // 2.5 + 1 = 11. Going through float keeps the text short.
    case 1: return plainDecimal(float(beats * t + 1));
    case 2: {
        // Splits the time into measure, beat and division, each one-based. With 4 beats and 4
        // divisions, 2.375 leaves 1.5 beats, then half a beat or 2 divisions, and reads "3:2:3".
        const double whole = std::floor(t);
        const double b = beats * (t - whole);
        const double sub = divisions * (b - std::floor(b));
        return QStringLiteral("%1:%2:%3")
            .arg(wholeNumber(whole) + 1)
            .arg(wholeNumber(std::floor(b)) + 1)
            .arg(wholeNumber(std::floor(sub)) + 1);
    }
    case 3: return plainDecimal(float(t));
    case 4: {
        const qint64 rate = wholeFrameRate(fps);
        // The sign is set aside and written in front, so the fields are computed from a positive
        // time.
        const double a = std::abs(t);
        qint64 secs = wholeNumber(std::floor(a));
        qint64 frames = wholeNumber(std::round((a - std::floor(a)) * double(rate)));
        // Rounding can reach a full second: 1.99 at 25 frames gives 24.75, rounded to 25, which
        // must carry over to "00:00:02:00" because frame 25 does not exist.
        if (frames >= rate) {
            ++secs;
            frames = 0;
        }
        return QString::asprintf("%s%02lld:%02lld:%02lld:%02lld", t < 0 ? "-" : "", secs / 3600, (secs / 60) % 60,
                                 secs % 60, frames);
    }
    default: return QString();
    }
}

// The inverse of timeFieldText, apart from the rounding to whole frames or divisions done there.
// Beat 11 at 4 beats gives (11 - 1) / 4 = 2.5. Fewer than one beat gives 0 instead of a division
// by zero, and a result that is not finite also becomes 0.
double CueListCSVReader::timeForField(std::int64_t mode, const QString& field, std::int32_t beats, std::int32_t divisions,
                                double fps)
{
    double t = 0;
    switch (mode) {
    case 0: t = double(PLStringIntegerValue(field)); break;
    case 1: t = beats >= 1 ? (PLStringDoubleValue(field) - 1) / beats : 0; break;
    case 2: t = timeInMeasuresForClockString(field, beats, divisions); break;
    case 3: t = PLStringDoubleValue(field); break;
    case 4: t = timeInSecondsForSMPTEString(field.trimmed(), fps); break;
    default: break;
    }
    return std::isfinite(t) ? t : 0;
}

QString CueListCSVReader::plainDecimalText(double v) { return plainDecimal(v); }
QString CueListCSVReader::plainDecimalText(float v) { return plainDecimal(v); }
// Rounds up, so 23.976 counts 24 frames to the second. Zero, a negative rate or NaN gives 30.
qint64 CueListCSVReader::wholeFrameRate(double fps) { return fps > 0 ? wholeNumber(std::ceil(fps)) : 30; }

// ---------------------------------------------------------------- import

std::optional<CueListCSVImport> CueListCSVReader::read(const QByteArray& data, const CueListCSVList& list,
                                                      const CueListCSVMedia& media, PLError* error)
{
    PLCSVRecords::Options options;
    options.comments = true;
    options.maxRecords = kMaxRecords;
    options.kind = QStringLiteral("a cue list");
    PLError e;
    // One unreadable record refuses the whole text, before any cue is built. The parser's error is
    // passed on under this class's domain, with its userInfo kept so the caller can still find the
    // record number.
    const std::optional<QList<PLCSVRecord>> records = PLCSVRecords::read(data, options, &e);
    if (!records) {
        PLLog("err: %s- %s at record index: %lld", "read", qPrintable(e.localizedDescription()),
              e.userInfo.value(QStringLiteral("record")).toLongLong());
        setError(error, PLError(errorDomain(), Unreadable, e.localizedDescription(), e.userInfo));
        return std::nullopt;
    }
    Reader reader(list, media);
    for (const PLCSVRecord& r : *records) {
        if (r.isComment)
            PLLog("Cue List CSV contained comment: \u201c%s\u201d", qPrintable(r.comment));
        else if (r.number == 1)
            reader.header(r.fields);
        else
            reader.record(r.number, r.fields);
    }
    reader.end();
    // Rows of a group that never filled up were not added to the cues, so a file holding nothing
    // else ends here as well.
    if (reader.result().cueCount() == 0) {
        PLLog("err: no cues found on CSV import");
        setError(error, PLError(errorDomain(), NoCues, QStringLiteral("Could not find cues in CSV.")));
        return std::nullopt;
    }
    return std::move(reader.result());
}

