#pragma once
// Time-bounded file-system calls for library paths that may lie on a hung network share or
// drive. Each call runs on the guard's worker threads ("PLVolumeGuard") and its caller waits at
// most its bound (3 s for the file operations), so no caller, the main thread included, blocks on
// a mount that stopped answering. A volume that failed to answer is remembered as degraded: its
// calls are refused at once as if the path were absent, except one probe per backoff period
// (30 s, doubled on every further failure, at most 300 s). Mount, unmount and rename
// notifications of a volume forget every mark.
// Class operations only; any thread. Locks: the degraded table's and each call's own, never
// held together and never while calling out.
#include "platform/basics/PLTime.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

// The blocking calls behind the bounded file operations; tests replace them to simulate a hang.
// Called on a guard worker thread, concurrently.
class PLVolumeFileSystem {
public:
    virtual ~PLVolumeFileSystem() = default;
    virtual bool fileExists(const QString& path, bool* isDirectory) = 0;
    // nullopt when the folder cannot be listed.
    virtual std::optional<QStringList> contentsOfDirectory(const QString& path) = 0;
    // Where the link at `path` points, or `path` itself.
    virtual QString resolveAlias(const QString& path) = 0;
};

class PLVolumeGuard {
public:
    PLVolumeGuard() = delete;

    // Null for a null path, a relative one or a virtual library path; "/Volumes/<name>",
    // "/mnt/<name>", "/media/<user>/<name>" or "/run/media/<user>/<name>" for a path on such a
    // mount; "/" for any other absolute path.
    static QString volumeKeyForPath(const QString& path);
    // True when the path's volume is degraded and this call is not its probe.
    static bool isPathOnDegradedVolume(const QString& path);
    static void markVolumeDegradedForPath(const QString& path);
    static void clearVolumeDegradedForPath(const QString& path);
    static void clearAllDegradedVolumes();

    // Bounded by 3 s; a refused or unanswered call answers as for a missing path.
    static bool boundedFileExistsAtPath(const QString& path, bool* isDirectory = nullptr);
    static std::optional<QStringList> boundedContentsOfDirectoryAtPath(const QString& path);
    static QString boundedResolveAliasAtPath(const QString& path);

    // Runs `block` on a worker and waits at most `timeout` seconds, slot wait included (at most 8
    // calls outstanding). Answers the block's value, or an invalid QVariant when there was no
    // block, no slot or no answer in time. A late answer is dropped. Never marks a volume.
    static QVariant runBoundedBlock(const std::function<QVariant()>& block, double timeout);

    // Seams: where "now" (seconds of uptime) is read, and the blocking calls. Null restores the
    // monotonic host clock and the disk.
    static void setClock(PLSecondsClock clock);
    static void setFileSystem(std::shared_ptr<PLVolumeFileSystem> fileSystem);
};
