#pragma once
// Reading a cue list's comma-separated text (see CueListCSV.h for the form) into the cues and new
// targets it proposes, against what the list already has, without touching the list: the CSV
// records (PLCSVRecords, "#" comments), the header's time column, each row's snapshot and the
// type inferred for a new target from its values. Bad records are logged by number and become
// cues where they can. Pure: any thread.
#include "platform/foundation/PLError.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariantList>

#include <cstdint>
#include <functional>
#include <optional>

// A file read, waiting for the user's answer.
struct CueListCSVImport {
    std::int64_t timeSignatureMode = 0;   // the header's, else the list's
    double displayFPS = 0;                // 0: the header named no rate
    std::int32_t beatsPerMeasure = 0;     // 0: none named
    std::int32_t divisions = 0;
    double earliestTime = -1, latestTime = -1;   // -1: no time read
    QVariantList cues;                           // top-level cue snapshots, groups with "subCues"
    QList<QPair<QString, std::int64_t>> dataSources;   // new targets in the order first met

    int cueCount() const { return int(cues.size()); }
};

// What the import asks of the program about layers and the media bin; by default the engine's
// host and the media library.
struct CueListCSVMedia {
    // The layer's name as the canvas spells it (matched ignoring case and diacritics); null for none.
    std::function<QString(const QString& name)> layerNamed;
    // The file path of the first media-bin clip matching the path (by path, then by the clip
    // name of its last component); null for none.
    std::function<QString(const QString& path)> clipPathMatching;
    // Adds the file ("~" expanded) at the end of the first page; the path the clip got, null for none.
    std::function<QString(const QString& path)> addToMediaBin;
    std::function<bool(const QString& path)> canOpenMedia;
};

// What the import reads of the list it goes into.
struct CueListCSVList {
    std::int64_t timeSignatureMode = 3;   // kept when the header names no time column
    double displayFPS = 30;
    std::int32_t beatsPerMeasure = 4;     // for fields when the header names none
    std::int32_t divisions = 4;
    // The data source whose name matches (ignoring case and diacritics): its own name and type.
    std::function<std::optional<QPair<QString, std::int64_t>>(const QString& name)> dataSourceNamed;
    // The form in which two target names compare equal.
    std::function<QString(const QString& name)> targetKey;
};

class CueListCSVReader {
public:
    CueListCSVReader() = delete;

    static constexpr qint64 kMaxRecords = 100000;   // far beyond any show; bounds a stray file
    static const QString& errorDomain();            // "CueListCSVErrorDomain"
    enum ErrorCode : qint64 { NoCues = 1, Unreadable = 2 };

    // The import of the text, or nothing with the error set (no readable CSV, or no cue: logged
    // "err: no cues found on CSV import").
    static std::optional<CueListCSVImport> read(const QByteArray& data, const CueListCSVList& list,
                                                const CueListCSVMedia& media, PLError* error = nullptr);

    // The time column's texts by time mode (t in the list's unit; null for a mode without one).
    static QString timeFieldText(std::int64_t mode, double t, std::int32_t beats, std::int32_t divisions, double fps);
    // A number in its plain decimal form, shortest for its precision ("0.25", "3", never "1e-07").
    static QString plainDecimalText(double v);
    static QString plainDecimalText(float v);
    // The whole frame rate of the SMPTE column: the display rate rounded up, 30 when not above 0.
    static qint64 wholeFrameRate(double fps);
    static double timeForField(std::int64_t mode, const QString& field, std::int32_t beats, std::int32_t divisions,
                               double fps);
};
