#pragma once
// The file of dedicated MIDI or OSC sources: UTF-8 comma-separated text, one record per line
// (line feeds), columns "Source", "Data Source Name", "Note", header row first. Fields holding a
// comma, a double quote or a line break are quoted, inner quotes doubled; so are fields starting
// with one of "=+-@", which a spreadsheet would take for a formula.
//
// Reading accepts files without the header or the third column, CRLF or CR line ends, a UTF-8
// byte-order mark and rows of any length (columns past the third are ignored); a file that is not
// UTF-8, holds an unclosed quote or is larger than the bounds below is refused with a clear error.
// A file with any bad row is refused whole, listing the rows. Pure functions; any thread.
#include "platform/foundation/PLError.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class PLDedicatedSourceCSV {
public:
    PLDedicatedSourceCSV() = delete;

    static const QString& errorDomain();   // "PLDedicatedSourceCSVErrorDomain", code 1
    // Far above any real set of sources; keeps a stray file from filling memory.
    static constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;
    static constexpr int kMaxRecords = 200000;
    static constexpr int kMaxFieldsPerRecord = 16;   // later fields of a record are dropped
    static constexpr int kMaxReportedProblems = 100;

    // Writes mappings (source key → name) and notes (source key → note, may be empty) to the
    // path, atomically. Rows are ordered by name, ignoring case.
    static bool writeMappings(const QVariantMap& mappings, const QVariantMap& notes, const QString& toURL,
                              PLError* error = nullptr);
    static std::optional<QByteArray> dataForMappings(const QVariantMap& mappings, const QVariantMap& notes,
                                                     PLError* error = nullptr);

    // {"mappings": key → name, "notes": key → note}, or nothing with the error set. Keys are
    // normalised; with reserved components, keys whose first component is one of them are refused.
    static std::optional<QVariantMap> readMappingsFromURL(const QString& path,
                                                          const QStringList& reservedFirstComponents = {},
                                                          PLError* error = nullptr);
    static std::optional<QVariantMap> readMappingsFromData(const QByteArray& data,
                                                           const QStringList& reservedFirstComponents = {},
                                                           PLError* error = nullptr);

    // The records of the text (PLCSVRecords, no comments) within this file's bounds; errors in
    // this file's domain. Written by PLCSVRecords::textForRows.
    static std::optional<QList<QStringList>> parseRecords(const QByteArray& data, PLError* error = nullptr);
};
