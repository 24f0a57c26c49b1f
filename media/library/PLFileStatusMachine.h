#pragma once
// A library node's load status and the rules that move it: the demand poll (what the delegates
// want against where the node stands, queueing loads and unloads with the file manager), the
// load and cache step the loading queue runs, the synchronous load, the clearing of a cache whose
// unload was taken back, and the counters that tell a load begun before an unload or a refresh
// that it is stale. Status values are PLFile::Status.
//
// The node owns one and hands itself to each rule: the machine reaches it only through the node's
// public calls (its load hooks, delegates, fields and reader/writer lock), so kinds that override
// a hook or the poll are driven exactly as before.
// Threads: any. Status and counters are atomics; the load step runs under the node's write lock
// unless the kind loads without it, and no rule calls a delegate under a lock of the node.
#include <QtGlobal>

#include <atomic>
#include <memory>

class PLFile;
class PLMetadataItem;

class PLFileStatusMachine {
public:
    qint64 status() const { return status_.load(); }
    void setStatus(qint64 status) { status_.exchange(status); }
    // Sets the status only when it is still `expected`.
    bool compareAndSetStatus(qint64 expected, qint64 desired) { return status_.compare_exchange_strong(expected, desired); }
    quint64 loadGeneration() const { return loadGeneration_.load(); }
    quint64 refreshGeneration() const { return refreshGeneration_.load(); }
    bool performingSynchronousLoad() const { return performingSynchronousLoad_.load(); }
    void finishedSynchronousLoad() { performingSynchronousLoad_.store(false); }

    // The node's calls of the same names.
    void updateStatus(PLFile& file);
    bool loadIfNeeded(PLFile& file);
    bool doSynchronousLoad(PLFile& file);
    void clearCacheIfNeeded(PLFile& file);
    // After an unload dropped what the load made: a load still running is stale, the node idle.
    void didUnload();
    // The status step of a refresh, before the node takes its name and path from its item again.
    // Answers that item; null when it has none, and then the poll has run and the refresh is over.
    std::shared_ptr<PLMetadataItem> beginRefresh(PLFile& file);

private:
    std::atomic<qint64> status_{0};
    std::atomic<quint64> loadGeneration_{0};
    std::atomic<quint64> refreshGeneration_{0};
    std::atomic<bool> performingSynchronousLoad_{false};
};
