#pragma once
// Comma-separated text read whole into numbered records, and written from rows. The form: UTF-8
// (a byte-order mark is dropped; other bytes are refused), one record per line, CR LF, CR or LF
// ends a line; a field that starts with a double quote (after blanks) runs to its closing quote,
// inside which commas and line breaks are ordinary and two quotes stand for one; text after the
// closing quote is kept; blanks around unquoted fields and outside quotes are removed;
// backslashes are ordinary. With comments on, a line whose first character is "#" is a comment.
// Records are numbered from 1 in file order, comments not counted. A blank line is a record of
// one empty field; a line end at the end of the text starts no record.
//
// Bounded: the bytes, the records and the fields kept per record; a quote left open or too many
// records refuse the text, naming the record. Pure functions; any thread.
//
// (PLCSVParser reads the layout files' older form: white space kept, other encodings accepted,
// events instead of records.)
#include "platform/foundation/PLError.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct PLCSVRecord {
    qint64 number = 0;        // from 1, comments not counted; 0 for a comment
    bool isComment = false;
    QString comment;          // the text after "#"
    QStringList fields;

    bool operator==(const PLCSVRecord&) const = default;
};

class PLCSVRecords {
public:
    PLCSVRecords() = delete;

    static const QString& errorDomain();   // "PLCSVRecordsErrorDomain"
    enum ErrorCode : qint64 { TooLarge = 1, NotUTF8 = 2, UnclosedQuote = 3, TooManyRecords = 4 };

    struct Options {
        bool comments = false;
        qint64 maxBytes = 16 * 1024 * 1024;
        qint64 maxRecords = 200000;
        int maxFieldsPerRecord = 16;   // later fields of a record are dropped
        // Ends the bound messages: "it can't be <kind>."
        QString kind = QStringLiteral("read as a table");
    };

    // Records and comments in file order, or nothing with the error set (the record named in
    // its "record" user info where there is one).
    static std::optional<QList<PLCSVRecord>> read(const QByteArray& data, const Options& options,
                                                  PLError* error = nullptr);
    // Only the records' fields, comments left out.
    static std::optional<QList<QStringList>> readRows(const QByteArray& data, const Options& options,
                                                      PLError* error = nullptr);

    // One line per row, each ended by a line feed; fields quoted only where the reader needs it.
    static QByteArray textForRows(const QList<QStringList>& rows);
    static QString textForRow(const QStringList& row);   // without the line end
    // "#" + text + line feed; line breaks inside become spaces so the comment stays one line.
    static QString textForComment(const QString& text);
};
