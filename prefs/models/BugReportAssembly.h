#pragma once
// What a bug report carries besides the performer's words: the report text, the ticket document,
// the project compressed for the trip, the newest crash records and console logs, and a
// description of the machine. Widget-free; any thread.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace BugReportAssembly {

// Picked files over it are refused when picked; project data of it or more when sent.
constexpr qint64 kMaxProjectBytes = 20'971'520;
constexpr int kMaxCrashReports = 3;
constexpr int kMaxConsoleLogs = 3;

// "<version>.  <description>"
QString reportText(const QString& version, const QString& description);
// {"to", "email", "subject": "Manual Bug Report", "body"} as compact JSON; none when it cannot be
// made (a string that is not valid UTF-16), with the reason.
std::optional<QByteArray> ticketDocument(const QString& email, const QString& body, QString* error = nullptr);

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

} // namespace BugReportAssembly
