/*
 * Reads CSV bytes into numbered records, and writes rows as text the same reader can take in.
 * read() checks the size, skips a UTF-8 mark, decodes strictly and hands the text to a
 * RecordParser, which builds up a field, then a record, then the list. readRows() filters comments
 * out of that result. Failures return nullopt, with the error filled in if the caller passed one.
 * The row writers share csvField(), whose quoting mirrors the parser's trimming and comment rules,
 * so the two must change together.
 */
#include "platform/basics/PLCSVRecords.h"

#include <QStringDecoder>

#include <algorithm>

namespace {

// Lets callers pass null when they do not want the reason.
void setError(PLError* out, PLError e)
{
    if (out)
        *out = std::move(e);
}

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// One pass over decoded text. A quote opens a quoted field only where the field so far is blank;
// anywhere else it is an ordinary character, and text after a closing quote is kept.
class RecordParser {
public:
    // Keeps a reference, so the options must outlive the parser. A parser is good for one text,
    // since parse() moves its records out and does not reset its state.
    explicit RecordParser(const PLCSVRecords::Options& options) : options_(options) {}

    std::optional<QList<PLCSVRecord>> parse(const QString& text, PLError* error)
    {
        const qsizetype n = text.size();
        for (qsizetype i = 0; i < n; ++i) {
            const QChar c = text.at(i);
            // Comes before the other cases so that commas, line ends and "#" inside quotes are
            // plain text.
            if (inQuotes_) {
                if (c == QLatin1Char('"')) {
                    // Two quotes stand for one, and the second is skipped so that it cannot close
                    // the field.
                    if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                        quotedText_ += c;
                        ++i;
                    } else {
                        inQuotes_ = false;
                    }
                } else {
                    quotedText_ += c;
                }
                continue;
            }
            // Only the very first character of a line counts: with a space before it, "#" starts
            // an ordinary field.
            if (atLineStart_ && options_.comments && c == QLatin1Char('#')) {
                qsizetype e = i + 1;
                while (e < n && text.at(e) != QLatin1Char('\n') && text.at(e) != QLatin1Char('\r'))
                    ++e;
                PLCSVRecord comment;
                comment.isComment = true;
                comment.comment = text.mid(i + 1, e - i - 1);
                records_.append(std::move(comment));
                // Moves on to the LF of a CR LF so that the loop's own step passes both. Left
                // behind, the LF would read as an empty row. The line-start flag is still true, so
                // a comment may follow a comment.
                if (e + 1 < n && text.at(e) == QLatin1Char('\r') && text.at(e + 1) == QLatin1Char('\n'))
                    ++e;
                i = e;   // past the line end
                continue;
            }
            atLineStart_ = false;
            if (c == QLatin1Char(',')) {
                // Closes the field but not the record, so "a," followed by a line end gives a and
                // an empty field.
                endField();
            } else if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
                // Takes CR LF as one line end. A line with nothing on it still makes a record,
                // holding one empty field.
                if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                    ++i;
                if (!endRecord(error))
                    return std::nullopt;
                atLineStart_ = true;
            } else if (c == QLatin1Char('"') && !quoted_ && field_.trimmed().isEmpty()) {
                // Reached only if the field so far is blank, so the quote in 5" pipe stays an
                // ordinary character. Clearing the field drops the blanks before the quote, and
                // quoted_ makes any later quote in this field ordinary.
                inQuotes_ = true;
                quoted_ = true;
                // The count covers finished rows, so the row being read is one more. Comments are
                // not counted.
                quoteRecord_ = recordCount_ + 1;
                field_.clear();
            } else {
                field_ += c;
            }
        }
        if (inQuotes_) {
            setError(error, PLError(PLCSVRecords::errorDomain(), PLCSVRecords::UnclosedQuote,
                                    QStringLiteral("Couldn't read the file as CSV: the quoted field that starts in "
                                                   "row %1 is never closed.")
                                        .arg(quoteRecord_),
                                    {{QStringLiteral("record"), quoteRecord_}}));
            return std::nullopt;
        }
        // Finishes a last row that has no line end. After a final line end all three are empty and
        // no extra row appears; quoted_ is needed for a last row that is just "", which leaves no
        // text behind.
        if (quoted_ || !field_.isEmpty() || !fields_.isEmpty()) {
            if (!endRecord(error))
                return std::nullopt;
        }
        return std::move(records_);
    }

private:
    void endField()
    {
        // Quoted text is kept exactly, blanks included, while an unquoted field is trimmed at both
        // ends. For "a " b followed by blanks the value is the quoted a and space, then space and
        // b.
        QString value;
        if (quoted_) {
            // Blanks after the closing quote go; other text there is kept as written.
            qsizetype e = field_.size();
            while (e > 0 && isBlank(field_.at(e - 1)))
                --e;
            value = quotedText_ + field_.left(e);
        } else {
            value = field_.trimmed();
        }
        // Fields past the limit are dropped without an error: with a limit of 2, a,b,c gives a and
        // b.
        if (fields_.size() < options_.maxFieldsPerRecord)
            fields_.append(value);
        field_.clear();
        quotedText_.clear();
        quoted_ = false;
    }

    bool endRecord(PLError* error)
    {
        // The last field of a row has no comma after it, so it is closed here.
        endField();
        // Tested before the row is added, so exactly maxRecords rows are accepted and the next one
        // fails the whole read. Comments do not use up the limit.
        if (recordCount_ >= options_.maxRecords) {
            setError(error, PLError(PLCSVRecords::errorDomain(), PLCSVRecords::TooManyRecords,
                                    QStringLiteral("The file has more than %1 rows; it can't be %2.")
                                        .arg(options_.maxRecords)
                                        .arg(options_.kind),
                                    {{QStringLiteral("record"), recordCount_ + 1}}));
            return false;
        }
        PLCSVRecord record;
        record.number = ++recordCount_;
        record.fields = std::move(fields_);
        records_.append(std::move(record));
        // A moved-from list has no promised contents, so it is emptied before the next row.
        fields_.clear();
        return true;
    }

    const PLCSVRecords::Options& options_;
    QList<PLCSVRecord> records_;
    QStringList fields_;
    QString field_;        // unquoted text of the current field (after the closing quote, if quoted)
    QString quotedText_;   // the text between the quotes
    bool quoted_ = false;
    bool inQuotes_ = false;
    bool atLineStart_ = true;
    qint64 recordCount_ = 0;
    qint64 quoteRecord_ = 0;
};

// Quotes a field only when reading it back plain would change it. With a quote in the middle, a"b
// is written as "a""b".
QString csvField(const QString& s, bool first)
{
    static const QString special = QStringLiteral(",\"\r\n");
    // The reader trims white space around unquoted fields and drops a byte-order mark that starts
    // the text, and a row's first field starting with "#" would read as a comment: such fields
    // are quoted.
    const bool padded = !s.isEmpty() && (s.front().isSpace() || s.back().isSpace() || s.front() == QChar::ByteOrderMark
                                         || (first && s.front() == QLatin1Char('#')));
    if (!padded && std::none_of(s.begin(), s.end(), [](QChar c) { return special.contains(c); }))
        return s;
    QString q = s;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

} // namespace

const QString& PLCSVRecords::errorDomain()
{
    static const QString d = QStringLiteral("PLCSVRecordsErrorDomain");
    return d;
}

std::optional<QList<PLCSVRecord>> PLCSVRecords::read(const QByteArray& data, const Options& options, PLError* error)
{
    // Checked before decoding, so data over the limit costs no further memory.
    if (data.size() > options.maxBytes) {
        setError(error, PLError(errorDomain(), TooLarge,
                                QStringLiteral("The file is larger than %1 MB; it can't be %2.")
                                    .arg(options.maxBytes / (1024 * 1024))
                                    .arg(options.kind)));
        return std::nullopt;
    }
    QByteArrayView bytes(data);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    // Stateless turns a character cut off at the end of the data into an error, so a truncated
    // file is refused.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        setError(error, PLError(errorDomain(), NotUTF8, QStringLiteral("Couldn't read the file as CSV: it is not UTF-8 "
                                                                       "text.")));
        return std::nullopt;
    }
    return RecordParser(options).parse(text, error);
}

std::optional<QList<QStringList>> PLCSVRecords::readRows(const QByteArray& data, const Options& options, PLError* error)
{
    std::optional<QList<PLCSVRecord>> records = read(data, options, error);
    if (!records)
        return std::nullopt;
    QList<QStringList> rows;
    rows.reserve(records->size());
    // Records are moved from, which is fine as the list is local. Skipped comments mean a row's
    // index here need not match its place among the records.
    for (PLCSVRecord& r : *records)
        if (!r.isComment)
            rows.append(std::move(r.fields));
    return rows;
}

// Adds no line end; textForRows() does that. An empty row and a row of one empty string both give
// empty text, which reads back as one empty field.
QString PLCSVRecords::textForRow(const QStringList& row)
{
    QString out;
    for (qsizetype i = 0; i < row.size(); ++i) {
        if (i > 0)
            out += QLatin1Char(',');
        out += csvField(row.at(i), i == 0);
    }
    return out;
}

QByteArray PLCSVRecords::textForRows(const QList<QStringList>& rows)
{
    QString out;
    for (const QStringList& row : rows) {
        out += textForRow(row);
        out += QLatin1Char('\n');
    }
    return out.toUtf8();
}

QString PLCSVRecords::textForComment(const QString& text)
{
    QString line = text;
    // A line break inside the text would end the comment and let the rest read as a row, so each
    // CR or LF becomes a space, and CR LF becomes two.
    for (QChar& c : line)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    return QLatin1Char('#') + line + QLatin1Char('\n');
}
