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
#include "plugins/cues/models/CueListCSVReader.h"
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

class CueListCSV {
public:
    CueListCSV() = delete;

    static constexpr qint64 kMaxRecords = CueListCSVReader::kMaxRecords;
    static const QString& errorDomain() { return CueListCSVReader::errorDomain(); }
    enum ErrorCode : qint64 { NoCues = CueListCSVReader::NoCues, Unreadable = CueListCSVReader::Unreadable };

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

    // Reads the list's settings and data sources for the reader.
    static CueListCSVList listFor(const CuesEngine& engine);
};
