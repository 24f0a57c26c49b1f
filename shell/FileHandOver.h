#pragma once
// Files opened from the desktop while Mirx already runs: the desktop entry starts a second
// process, which hands its files to the running one over the session bus ("org.mirx.Mirx6",
// method openFiles) and exits, so that a show has one application, one output and one set of
// ports. Without a session bus every process runs on its own.
// Main thread only.
#include <QString>
#include <QStringList>

#include <functional>

namespace FileHandOver {
inline constexpr const char* kServiceName = "org.mirx.Mirx6";
// Answers true when a running Mirx of this session took the files (absolute paths).
bool handToRunningInstance(const QStringList& files);
// Takes the files later launches hand over; `open` runs on the main thread for each path.
// Answers whether this process now holds the service name.
bool listen(std::function<void(const QString& path)> open);
} // namespace FileHandOver
