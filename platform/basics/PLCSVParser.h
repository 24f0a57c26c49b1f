#pragma once
// A streaming reader of comma-separated text that tells its delegate, in document order, where
// lines begin and end and what each field holds. Rules: a field that starts with a double quote
// (after any white space) runs to its closing quote, inside which delimiters and line breaks are
// ordinary and two quotes stand for one; white space round a field is kept; backslashes are
// ordinary; a line ends at CR LF or at any single line-break character; with comments on, a line
// whose first character is "#" is a comment. The text encoding comes from a byte-order mark
// (UTF-8, UTF-16, UTF-32, either byte order); without one it is UTF-8, or Mac OS Roman when the
// bytes are not valid UTF-8. A quote left open ends the document with an error.
//
// Made, run and destroyed on one thread (any); the delegate is called on that thread, during
// parse() only. Also the locale-independent number readings the readers of such files use.
#include "platform/foundation/PLError.h"

#include <QByteArray>
#include <QString>

#include <memory>

class PLCSVParser;

class PLCSVParserDelegate {
public:
    virtual ~PLCSVParserDelegate() = default;
    virtual void parserDidBeginDocument(PLCSVParser* parser) { (void)parser; }
    virtual void parserDidEndDocument(PLCSVParser* parser) { (void)parser; }
    // `line` counts from 1, as the lines of the text (a quoted line break does not end a line).
    virtual void parserDidBeginLine(PLCSVParser* parser, qint64 line) { (void)parser, (void)line; }
    virtual void parserDidEndLine(PLCSVParser* parser, qint64 line) { (void)parser, (void)line; }
    virtual void parserDidReadField(PLCSVParser* parser, const QString& field, qint64 atIndex)
    {
        (void)parser, (void)field, (void)atIndex;
    }
    virtual void parserDidReadComment(PLCSVParser* parser, const QString& comment) { (void)parser, (void)comment; }
    virtual void parserDidFailWithError(PLCSVParser* parser, const PLError& error) { (void)parser, (void)error; }
};

class PLCSVParser {
public:
    static const QString& errorDomain();   // "PLCSVParserErrorDomain"
    enum ErrorCode : qint64 { FileUnreadable = 1, FileTooLarge = 2, UnterminatedQuote = 3 };
    // Far above any real layout or list; keeps a stray file from filling memory.
    static constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;

    // Null (with the error set) when the file cannot be read or is larger than kMaxFileBytes.
    static std::unique_ptr<PLCSVParser> createForFile(const QString& path, QChar delimiter, PLError* error = nullptr);
    PLCSVParser(const QString& text, QChar delimiter);

    // The text of a file's bytes by the encoding rules above.
    static QString decodeText(const QByteArray& data);

    void setDelegate(PLCSVParserDelegate* delegate) { delegate_ = delegate; }   // non-owning, during parse()
    void setRecognizesComments(bool flag) { recognizesComments_ = flag; }
    // On: quotes are taken out of quoted fields and doubled quotes undone. Off: fields as written.
    void setSanitizesFields(bool flag) { sanitizesFields_ = flag; }
    // Reads the whole text once, calling the delegate.
    void parse();

private:
    QString text_;
    QChar delimiter_;
    PLCSVParserDelegate* delegate_ = nullptr;
    bool recognizesComments_ = false;
    bool sanitizesFields_ = false;
};

// A number read the way a user's number text is read: leading white space skipped, the longest
// numeric prefix taken ("12abc" is 12), 0 when there is none. Never depends on the locale. The
// double may be infinite or NaN when the text says so ("1e999", "nan"): callers check.
double PLStringDoubleValue(const QString& text);
// Likewise for a whole number; values past the 64-bit range saturate.
qint64 PLStringIntegerValue(const QString& text);
