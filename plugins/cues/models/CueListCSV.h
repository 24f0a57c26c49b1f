#pragma once
// A cue list as comma-separated text: "#<list name>", a header of the time column (by the list's
// time mode: "Index", "Beats <B>", "Measures <B>:<D>", "Seconds", "SMPTE<fps>"), "Target",
// "Value", "Title" and, when some top-level cue needs them, "Trigger", "Enabled", "Locked"; one
// row per cue, a group as a row with target "/" and its sub-cue count followed by its sub-cues.
//
// Import reads the whole file first into a CueListCSVImport: the cue snapshots (times in
// "startTime1", exactly as in the file), the data sources to make for new targets (their type
// inferred from the values), the header's mode, rate, beats and divisions. Nothing of the list
// changes until the caller, once the user chose "Continue", hands it to applyImport. Bad records
// are named in the log by record number and still become cues where they can; a file with no
// cue, or one that is no readable CSV, gives an error instead.
//
// Main thread (reads the list's settings and data sources; applyImport edits the list).
#include "plugins/cues/models/CuesEngine.h"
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
    std::function<void(const QString& expandedPath)> addToMediaBin;   // at the end of the first page
    std::function<bool(const QString& path)> canOpenMedia;
};

class CueListCSV {
public:
    CueListCSV() = delete;

    static constexpr qint64 kMaxRecords = 100000;   // far beyond any show; bounds a stray file
    static const QString& errorDomain();            // "CueListCSVErrorDomain"
    enum ErrorCode : qint64 { NoCues = 1, Unreadable = 2 };

    // The alerts of the import, for whoever shows them (PLRunAlertPanel).
    static QString errorAlertTitle() { return QStringLiteral("Error"); }
    static QString noCuesMessage() { return QStringLiteral("Could not find cues in CSV."); }
    static QString confirmTitle() { return QStringLiteral("Finished reading CSV"); }
    static QString confirmMessage(const CueListCSVImport& import);   // "Replace existing cues with %d cues read from CSV?"
    static QString continueButton() { return QStringLiteral("Continue"); }
    static QString cancelButton() { return QStringLiteral("Cancel"); }
    static QString lastExportLocationKey() { return QStringLiteral("lastCueListCSVExportLocation"); }

    // ---- export
    static QByteArray textForCues(const CuesEngine& engine);
    // Writes the file ("~" expanded) in place of an existing one, atomically. False (logged
    // "err: could not init csv writer") when it cannot be written; nothing for no path or a
    // deleted list.
    static bool writeCuesToTextFileAtPath(const CuesEngine& engine, const QString& path);

    // ---- import
    static CueListCSVMedia defaultMedia(const CuesEngine& engine);
    // The file read against the list's data sources and layers, or nothing with the error set
    // (no readable CSV, or no cue: logged "err: no cues found on CSV import").
    static std::optional<CueListCSVImport> importCuesFromTextFileAtPath(const CuesEngine& engine, const QString& path,
                                                                       PLError* error = nullptr);
    static std::optional<CueListCSVImport> importCuesFromData(const CuesEngine& engine, const QByteArray& data,
                                                             const CueListCSVMedia& media, PLError* error = nullptr);
    // After "Continue": makes the new data sources, applies the header's rate, beats and
    // divisions, replaces every cue of the list and sets its start time.
    static void applyImport(CuesEngine& engine, const CueListCSVImport& import);
    // After "Cancel": logs "err: cancel import of %d cues from CSV".
    static void cancelImport(const CueListCSVImport& import);

    // ---- the time column's texts (also the outline's delete question uses the clock text)
    static QString timeFieldText(std::int64_t mode, double t, std::int32_t beats, std::int32_t divisions, double fps);
    static double timeForField(std::int64_t mode, const QString& field, std::int32_t beats, std::int32_t divisions,
                               double fps);
};
