#pragma once
// Conversion of project files written by older versions: files without "pvn" (MIDI channels
// numbered from 0), version-5 files ("pvn" 1, ".mirx5") and beta-7 files (".mirx"). Each
// converter reads the old file, builds a converted dictionary and writes it beside the old file
// under a derived name ("<base>-updated.mirx5", "<base>-updated.mirx6", "<base>-b8.mirx5");
// the old file is never changed, so a conversion can always be repeated.
//
// The open sequence calls convertIfNeeded once: it decides by extension and by "pvn" which
// converters run, shows their questions and alerts (PLRunAlertPanel, answered by the alert
// responder seam in tests), and answers what to load. The dictionary rules are pure functions
// (below and in ProjConvM5.h, ProjConvB7.h) so they can be tested without files.
//
// Threads: main thread (the alerts are modal; the open sequence holds the project lock). The
// pure dictionary functions may run on any thread.
#include "platform/foundation/PLError.h"
#include "project/conversion/ProjConvOldMidi.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

class ProjectConversion {
public:
    // Target name patterns (the old file's name without extension replaces %1).
    static constexpr const char* kOldMidiPattern = "%1-updated.mirx5";
    static constexpr const char* kM5Pattern = "%1-updated.mirx6";
    static constexpr const char* kB7Pattern = "%1-b8.mirx5";

    static constexpr qint64 kCurrentVersion = 2;   // "pvn" of the current format

    // What the open sequence loads after steps 9 and 11.
    struct OpenResult {
        // The project's path from now on (O): the file itself, or the converted copy. Empty when
        // the project is to be presented unsaved (presentAsNewProject, a refused conversion by
        // "pvn") or nothing is loaded.
        QString projectPath;
        // The file the dictionary came from; empty when nothing was read.
        QString readPath;
        // The property list to load; nullopt when nothing is to be loaded.
        std::optional<QVariantMap> projectDict;
        // The caller's workspace snapshot must not be triggered (a conversion by extension or a
        // file that is not a project).
        bool dropWorkspaceSnapshot = false;
        // A copy was written and is what projectPath names.
        bool converted = false;
        // Why nothing (or only the unconverted file) is loaded; empty when all went well. When
        // alertShown is set the user has already been told.
        QString error;
        bool alertShown = false;
    };

    // Steps 9 and 11 of the open sequence for the file at `path`: by extension (ignoring case)
    // "mirx" converts beta 7 then version 5, "mirx5" converts version 5, "mirx6" reads the file;
    // then by "pvn": 2 loads as read, 1 converts version 5, missing converts the MIDI channel
    // addressing (the copy, "pvn" 1, is loaded as read), anything else is refused. With
    // presentAsNewProject, no conversion by extension takes place. Main thread.
    static OpenResult convertIfNeeded(const QString& path, bool presentAsNewProject = false);

    // ---- file converters: path in, path of the written copy out; empty when the conversion was
    // refused, impossible or the old file unreadable (*error says why; alerts already shown).
    static QString _convertOldMidiChProjectFile(const QString& path, PLError* error = nullptr);
    static QString _convertM5ProjectFile(const QString& path, PLError* error = nullptr);
    // convertChains: nullopt asks the user ("Convert Layer Chains to Assets?").
    static QString _convertB7ProjectFile(const QString& path, PLError* error = nullptr,
                                         std::optional<bool> convertChains = std::nullopt);

    // "<folder>/<pattern with the base name>"; empty for an empty path.
    static QString targetPathForConversion(const QString& oldPath, const QString& pattern);

    // ---- old MIDI channel addressing (pure; ProjConvOldMidi)
    static QVariantMap convertOldMidiChDict(const QVariantMap& root) { return ProjConvOldMidi::convertOldMidiChDict(root); }
    static std::optional<QVariant> convertOldMidiChValue(const QVariant& value, int depth = 0)
    {
        return ProjConvOldMidi::convertOldMidiChValue(value, depth);
    }
    static std::optional<QString> convertOldMidiChSrc(const QString& src) { return ProjConvOldMidi::convertOldMidiChSrc(src); }

    // Errors of the converters.
    static const QString& errorDomain();   // "ProjectConversion"
    enum ErrorCode {
        ErrorNoPath = 1,
        ErrorFolderNotWritable = 2,
        ErrorDeclined = 3,   // the user would not replace an existing copy
        ErrorUnreadable = 4,
        ErrorWriteFailed = 5,
        ErrorNotAProject = 6,
        ErrorUnknownVersion = 7,
    };

    ProjectConversion() = delete;
};
