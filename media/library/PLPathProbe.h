#pragma once
// Time-bounded looks at paths (exists, directory, where a link points), remembered on the
// calling thread while a Scope is open there, so that typing and making a node asks the disk once
// per path instead of once per question, and a folder listing can ask for all its entries in one
// bounded call. Outside a scope every call goes to PLVolumeGuard as it is.
// Any thread; the memory is the thread's own.
#include <QString>
#include <QStringList>

namespace PLPathProbe {

// Opens (or joins) the calling thread's memory; the outermost scope forgets it on exit.
class Scope {
public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};

// Looks at every path in one bounded call and remembers the answers in the open scope (nothing
// without one). Paths it had no time for are asked one by one later.
void probeAll(const QStringList& paths);
// As PLVolumeGuard's calls of the same names: false (the path itself) for a missing path, a
// degraded volume or no answer in time. A FIFO, device or socket is no file here.
bool fileExists(const QString& path, bool* isDirectory = nullptr);
QString resolveAlias(const QString& path);
// True for a FIFO, a device or a socket, or a link to one: looked at with stat, never opened.
// False for anything else, a missing path, a degraded volume or no answer in time.
bool isSpecialFile(const QString& path);

} // namespace PLPathProbe
