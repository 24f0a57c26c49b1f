#pragma once
// Property lists, XML and binary, to and from QVariant trees. Types are kept: integer → qint64,
// real → double, boolean → bool, string → QString, data → QByteArray, date → QDateTime (UTC),
// array → QVariantList, dictionary → QVariantMap, UID → PLPropertyListUID.
// Input is outside input: its size, nesting depth and node count are capped. A binary list's
// trailer, offset table and object graph are checked before libplist parses it, and the values
// its shared references expand to may number at most 8 per byte of the list (at least 2^18,
// at most kMaxNodes); XML is read by a linear reader of our own. The binary form is written by
// libplist, which holds dates as 32-bit seconds around 2001: dates outside 1933-2068 are refused
// rather than written wrong, in both forms so that a list can move between them. XML is written
// by our own writer; its dates keep whole seconds (what other readers take), rounded down, and
// -0.0 keeps its sign. The writer refuses strings holding NUL, so the reader does not hand one
// out: a binary list's string holding NUL is refused with ErrorUnsupportedValue (XML cannot hold
// one at all). Any thread.
#include "platform/foundation/PLError.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QVariant>

// A reference into a keyed archive's "$objects" (the binary form's UID type).
struct PLPropertyListUID {
    quint64 value = 0;
    bool operator==(const PLPropertyListUID&) const = default;
};
Q_DECLARE_METATYPE(PLPropertyListUID)

enum class PLPropertyListFormat { XML, Binary };

class PLPropertyList {
public:
    static constexpr qint64 kMaxInputBytes = qint64(256) << 20;
    static constexpr int kMaxDepth = 512;              // nested arrays and dictionaries
    static constexpr qint64 kMaxNodes = 8'000'000;     // values after shared references expand

    enum ErrorCode {
        ErrorTooLarge = 1,
        ErrorMalformed = 2,
        ErrorTooDeep = 3,
        ErrorTooManyNodes = 4,
        ErrorUnsupportedValue = 5,   // a value the format (or this reader) cannot hold
        ErrorFile = 6,
    };
    static const QString& errorDomain();   // "PLPropertyList"

    // The tree, or an invalid QVariant and *error. `format` tells which form was read.
    static QVariant read(const QByteArray& bytes, PLError* error = nullptr,
                         PLPropertyListFormat* format = nullptr);
    // The encoded list, or empty and *error when the tree holds a value a list cannot carry.
    static QByteArray write(const QVariant& value, PLPropertyListFormat format, PLError* error = nullptr);

    // Only a regular file is read: a FIFO, folder or device is refused with ErrorFile unopened.
    static QVariant readFile(const QString& path, PLError* error = nullptr,
                             PLPropertyListFormat* format = nullptr);
    // Written to a temporary file beside `path` and renamed into place; the folder must exist.
    static bool writeFile(const QString& path, const QVariant& value, PLPropertyListFormat format,
                          PLError* error = nullptr);

    // `value` with every element in the types listed above (int → qint64, float → double,
    // QStringList → QVariantList, QVariantHash → QVariantMap), or invalid and *error naming the
    // path of the first value that is not a property-list value. With `forXml`, strings must also
    // hold only characters XML can carry (no control characters other than tab and line breaks).
    static QVariant normalized(const QVariant& value, PLError* error = nullptr, bool forXml = false);

    PLPropertyList() = delete;
};
