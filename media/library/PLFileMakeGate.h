#pragma once
// One node per path: the paths whose nodes are being made, so that a second thread asking for the
// same path waits for the first and then takes what it registered; other paths go on meanwhile.
// A thread that asks again for a path it is making itself (further up its stack) makes another.
//
// Threads: any thread. The pending lock is held while the registry is asked (its lock is a leaf),
// never while a node is made.
#include "media/library/PLFile.h"

#include <QHash>
#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class PLFileMakeGate {
public:
    // What the registry holds under a path (null when nothing).
    using Lookup = std::function<PLFilePtr(const QString& path)>;
    using Make = std::function<PLFilePtr()>;

    PLFileMakeGate();
    ~PLFileMakeGate();
    PLFileMakeGate(const PLFileMakeGate&) = delete;
    PLFileMakeGate& operator=(const PLFileMakeGate&) = delete;

    // The node registered under `path` or `resolved`, else the one `make` makes for `resolved`;
    // null when another thread's make of it registered nothing.
    PLFilePtr makeOnce(const QString& path, const QString& resolved, const Lookup& registered, const Make& make);

private:
    struct PendingMake;
    std::mutex pendingLock_;   // pending_
    std::condition_variable pendingDone_;
    QHash<QString, std::shared_ptr<PendingMake>> pending_;
};
