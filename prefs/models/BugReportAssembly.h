#pragma once
// What a bug report carries besides the performer's words: the report text, the ticket document,
// the project compressed for the trip, the newest crash records and console logs, and a
// description of the machine; and where it goes: to the help desk, or kept in a folder when none
// is set up or the upload fails. Widget-free; any thread.
#include "prefs/models/GrooveHQReporter.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace BugReportAssembly {

// Picked files over it are refused when picked; project data of it or more when sent.
constexpr qint64 kMaxProjectBytes = 20'971'520;
constexpr int kMaxCrashReports = 3;
constexpr int kMaxConsoleLogs = 3;

// "<version>.  <description>"
QString reportText(const QString& version, const QString& description);
inline constexpr char kBugReportSubject[] = "Manual Bug Report";
inline constexpr char kCrashReportSubject[] = "Crash Report";

// {"to", "email", "subject", "body"} as compact JSON; none when it cannot be made (a string that
// is not valid UTF-16), with the reason.
std::optional<QByteArray> ticketDocument(const QString& email, const QString& body, QString* error = nullptr,
                                         const QString& subject = QString::fromLatin1(kBugReportSubject));

// gzip's format (RFC 1952); empty on failure.
QByteArray gzip(const QByteArray& data);
// Writes the compressed project as "<folder>/<name>.mirx6.zip", whole or not at all; the path, or
// empty when it could not be written. `name` is a file name's stem, never a path.
QString writeProjectArchive(const QByteArray& compressed, const QString& folder, const QString& name);

// The crash and hang records in `folder` ("crash-…", "hang-…"), created after `after` when given,
// oldest first, cut to the newest kMaxCrashReports. A folder that cannot be listed gives nothing
// and its log line.
QStringList crashReports(const QString& folder, const std::optional<QDateTime>& after);
// The last kMaxConsoleLogs of the logger's logs, in its order.
QStringList lastConsoleLogs(const QStringList& sortedLogPaths);

// The machine in plain text: system, kernel, processor, memory, screens and PCI devices, each
// read from the system's own files (nothing is run). Line feeds become carriage returns, as the
// help desk's readers expect.
QString systemDescription();

// Keeps a report that was not sent: a new folder "<folder>/<date-time>" (" 2", " 3"... when taken)
// that only the user may open (0700), holding "ticket.json", each readable, non-empty file under
// its own name (never a path, never a name taken) and "system_profile.txt", each 0600. It is
// filled under a hidden name and then renamed into place, so it is whole or not there. `folder`
// is made when missing. The new folder, or empty when it could not be made.
QString saveReport(const QString& folder, const QByteArray& ticket, const QStringList& files, const QString& system,
                   const QDateTime& when = QDateTime::currentDateTime());

// What became of a report given to sendOrKeep.
struct Delivery {
    bool tried = false;       // the reporter has an endpoint, and was asked
    bool delivered = false;   // the ticket exists there
    QString savedFolder;      // where it was kept when not delivered; empty when it could not be
};
// Sends the report through the help desk (HelpDeskUpload::run) when the reporter has an endpoint;
// a report not delivered, or not sent for want of one, is kept under `saveFolder` (saveReport).
// `outcome` runs on the reporter's thread, or at once on the caller's when nothing is sent.
// `reporter` outlives the upload.
void sendOrKeep(GrooveHQReporter& reporter, const QByteArray& ticket, const QStringList& files, const QString& system,
                const QString& saveFolder, std::function<void(HelpDeskUpload::Stage)> stage,
                std::function<void(const Delivery&)> outcome);

} // namespace BugReportAssembly
