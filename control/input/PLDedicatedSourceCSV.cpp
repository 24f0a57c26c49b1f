/*
 * Turns the map of dedicated sources to names, with its notes, into CSV bytes and back. Writing
 * goes from writeMappings through dataForMappings, which sorts the rows and quotes the cells, to a
 * file that is replaced in one step. Reading goes from readMappingsFromURL through
 * readMappingsFromData and parseRecords, then checks row by row and gathers the problems instead
 * of stopping at the first. No state is kept between calls; a failure gives false or an empty
 * optional, with the reason in the error if one was passed.
 */
#include "control/input/PLDedicatedSourceCSV.h"

#include "control/input/M5DedicatedSources.h"
#include "platform/basics/PLCSVRecords.h"
#include "platform/osc/OSCAddressSpace.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#include <algorithm>

namespace {

// Errors about the content or the arguments share this domain and code 1, so only the text tells
// them apart.
PLError csvError(const QString& text)
{
    return PLError(PLDedicatedSourceCSV::errorDomain(), 1, text);
}

// File system errors keep Qt's own number and text under another domain, so that callers can tell
// them from csvError. Call it while the device still holds the failure.
PLError fileError(const QFileDevice& f, const QString& what, const QString& path)
{
    return PLError(QStringLiteral("QFileDevice"), qint64(f.error()),
                   QStringLiteral("%1 %2: %3").arg(what, path, f.errorString()),
                   QVariantMap{{QStringLiteral("file"), path}});
}

void setError(PLError* out, PLError e)
{
    if (out)
        *out = std::move(e);
}

// A spreadsheet takes a cell that starts with one of "=+-@" as a formula: such cells are quoted,
// so that they open as text; the reader gives the same text back.
QString fieldText(const QString& s)
{
    // A row of one field gives the cell's ordinary form, already quoted where CSV needs it.
    // Quoting that again would change the text, so only a bare result goes on: +1 becomes "+1" in
    // quotes, a=b stays bare. The empty test must come before s.front(), which needs a character.
    const QString plain = PLCSVRecords::textForRow({s});
    if (plain.startsWith(QLatin1Char('"')) || s.isEmpty() || !QStringLiteral("=+-@").contains(s.front()))
        return plain;
    QString q = s;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

} // namespace

const QString& PLDedicatedSourceCSV::errorDomain()
{
    static const QString d = QStringLiteral("PLDedicatedSourceCSVErrorDomain");
    return d;
}

// --- the CSV layer

std::optional<QList<QStringList>> PLDedicatedSourceCSV::parseRecords(const QByteArray& data, PLError* error)
{
    PLCSVRecords::Options options;
    options.maxBytes = kMaxFileBytes;
    options.maxRecords = kMaxRecords;
    options.maxFieldsPerRecord = kMaxFieldsPerRecord;
    options.kind = QStringLiteral("a list of dedicated sources");
    PLError e;
    std::optional<QList<QStringList>> rows = PLCSVRecords::readRows(data, options, &e);
    // The parser's text is kept but moved to this class's domain. On success the caller's error is
    // left untouched.
    if (!rows)
        setError(error, csvError(e.localizedDescription()));
    return rows;
}

// --- writing

std::optional<QByteArray> PLDedicatedSourceCSV::dataForMappings(const QVariantMap& mappings, const QVariantMap& notes,
                                                                PLError* error)
{
    struct Row {
        QString key, name, note;
    };
    QList<Row> rows;
    for (auto it = mappings.constBegin(); it != mappings.constEnd(); ++it) {
        // The type is tested, not converted, because a number would turn into text without
        // complaint. One such value fails the whole export.
        if (it.value().typeId() != QMetaType::QString) {
            setError(error, csvError(QStringLiteral("Couldn't generate CSV data from the mappings.")));
            return std::nullopt;
        }
        // Notes are looked up by mapping key: a note without a mapping isn't written, and a
        // missing or non-text note becomes an empty cell.
        const QVariant note = notes.value(it.key());
        rows.append({it.key(), it.value().toString(),
                     note.typeId() == QMetaType::QString ? note.toString() : QString()});
    }
    // By name ignoring case; equal names by key, so that the same mappings give the same file.
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        // "Beta" and "beta" compare equal here, so their keys decide; std::sort alone promises no
        // order for equal elements.
        const int c = a.name.compare(b.name, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.key < b.key;
    });
    // The first cell has to stay "Source", as the reader knows the header by it. Without mappings
    // the output is this row alone, which the reader refuses.
    QList<QStringList> table{{QStringLiteral("Source"), QStringLiteral("Data Source Name"), QStringLiteral("Note")}};
    for (const Row& r : std::as_const(rows))
        table.append({r.key, r.name, r.note});
    QString text;
    for (const QStringList& row : std::as_const(table)) {
        for (qsizetype i = 0; i < row.size(); ++i) {
            if (i > 0)
                text += QLatin1Char(',');
            text += fieldText(row.at(i));
        }
        text += QLatin1Char('\n');
    }
    return text.toUtf8();
}

bool PLDedicatedSourceCSV::writeMappings(const QVariantMap& mappings, const QVariantMap& notes, const QString& toURL,
                                         PLError* error)
{
    if (toURL.isEmpty()) {
        setError(error, csvError(QStringLiteral("No file location was provided.")));
        return false;
    }
    // The bytes are made before the file is opened, so a failed conversion leaves an existing file
    // as it was.
    const std::optional<QByteArray> data = dataForMappings(mappings, notes, error);
    if (!data)
        return false;
    QSaveFile f(toURL);
    if (!f.open(QIODevice::WriteOnly)) {
        setError(error, fileError(f, QStringLiteral("cannot write"), toURL));
        return false;
    }
    if (f.write(*data) != data->size()) {
        // The error is taken first, since cancelWriting sets an error of its own.
        setError(error, fileError(f, QStringLiteral("cannot write"), toURL));
        f.cancelWriting();
        return false;
    }
    // QSaveFile collects the bytes in a temporary file; the target is replaced only when commit
    // succeeds.
    if (!f.commit()) {
        setError(error, fileError(f, QStringLiteral("cannot write"), toURL));
        return false;
    }
    return true;
}

// --- reading

std::optional<QVariantMap> PLDedicatedSourceCSV::readMappingsFromURL(const QString& path,
                                                                     const QStringList& reservedFirstComponents,
                                                                     PLError* error)
{
    if (path.isEmpty()) {
        setError(error, csvError(QStringLiteral("No file location was provided.")));
        return std::nullopt;
    }
    // Only a regular file: a FIFO or device could block the read or never end.
    const QFileInfo info(path);
    // A missing path passes this test, so that open reports it as a file system error.
    if (info.exists() && !info.isFile()) {
        setError(error, csvError(QStringLiteral("%1 is not a file.").arg(path)));
        return std::nullopt;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        setError(error, fileError(f, QStringLiteral("cannot read"), path));
        return std::nullopt;
    }
    // One byte past the bound is enough for the parser to see that the file is too large, without
    // loading the rest of it.
    const QByteArray data = f.read(kMaxFileBytes + 1);
    // The size of the data can't show a failure, since an empty file also gives no bytes.
    if (f.error() != QFileDevice::NoError) {
        setError(error, fileError(f, QStringLiteral("cannot read"), path));
        return std::nullopt;
    }
    return readMappingsFromData(data, reservedFirstComponents, error);
}

std::optional<QVariantMap> PLDedicatedSourceCSV::readMappingsFromData(const QByteArray& data,
                                                                      const QStringList& reservedFirstComponents,
                                                                      PLError* error)
{
    PLError parseError;
    const std::optional<QList<QStringList>> records = parseRecords(data, &parseError);
    if (!records) {
        setError(error, parseError.domain.isEmpty() ? csvError(QStringLiteral("Couldn't read the file as CSV."))
                                                    : parseError);
        return std::nullopt;
    }

    QVariantMap mappings, notes;
    QSet<QString> names;
    QStringList problems;
    qsizetype problemCount = 0;
    // Counts every problem but keeps the text of the first hundred: 150 bad rows give 100 lines
    // and "and 50 more problems".
    auto problem = [&](const QString& text) {
        if (++problemCount <= kMaxReportedProblems)
            problems.append(text);
    };
    bool sawRecord = false;
    qint64 row = 0;
    for (const QStringList& record : *records) {
        // Blank records and the header count too, so the number is the record's place in the file.
        // A quoted field with line breaks makes it differ from a text editor's line number.
        ++row;
        if (std::all_of(record.begin(), record.end(), [](const QString& f) { return f.trimmed().isEmpty(); }))
            continue;
        // value() gives an empty string past the end, so short records can be read before their
        // size is checked.
        const QString source = record.value(0).trimmed();
        const QString name = record.value(1).trimmed();
        // Only the first record that isn't blank can be the header; a later row with the source
        // "Source" is an ordinary mapping.
        if (!sawRecord) {
            sawRecord = true;
            if (source.compare(QLatin1String("Source"), Qt::CaseInsensitive) == 0)
                continue;
        }
        if (record.size() < 2) {
            problem(QStringLiteral("row %1: expected 2 columns (source, data source name)").arg(row));
            continue;
        }
        // The checks below use the normalised key, so "/a" and "a/" count as the same source. A
        // null key means the source was refused.
        const QString key = stringByNormalizingAsDedicatedSourceKey(source);
        if (key.isNull()) {
            problem(QStringLiteral("row %1: invalid source \"%2\"").arg(row).arg(source));
            continue;
        }
        if (name.isEmpty()) {
            problem(QStringLiteral("row %1: empty data source name").arg(row));
            continue;
        }
        if (!reservedFirstComponents.isEmpty()) {
            const QStringList comps = OSCAddressSpace::addressArrayForString(key);
            if (!comps.isEmpty() && reservedFirstComponents.contains(comps.first())) {
                problem(QStringLiteral("row %1: \"%2\" is a reserved category and can't be dedicated")
                            .arg(row)
                            .arg(comps.first()));
                continue;
            }
        }
        if (mappings.contains(key)) {
            problem(QStringLiteral("row %1: duplicate source \"%2\"").arg(row).arg(key));
            continue;
        }
        if (names.contains(name)) {
            problem(QStringLiteral("row %1: duplicate data source name \"%2\"").arg(row).arg(name));
            continue;
        }
        // Only accepted rows are remembered, so a row refused above can't make a later one a
        // duplicate.
        mappings.insert(key, name);
        names.insert(name);
        const QString note = record.value(2).trimmed();
        if (!note.isEmpty())
            notes.insert(key, note);
    }
    if (problemCount > 0) {
        if (problemCount > kMaxReportedProblems)
            problems.append(QStringLiteral("and %1 more problems").arg(problemCount - kMaxReportedProblems));
        setError(error, csvError(problems.join(QLatin1Char('\n'))));
        return std::nullopt;
    }
    if (mappings.isEmpty()) {
        setError(error, csvError(QStringLiteral("The file doesn't contain any mappings.")));
        return std::nullopt;
    }
    return QVariantMap{{QStringLiteral("mappings"), mappings}, {QStringLiteral("notes"), notes}};
}
