/*
 * Caches objects by key in memory and as files in one folder. Reads and writes are queued as tasks
 * on one serial queue, which guards both tables and their byte and cost totals without a lock. A
 * read tries memory, then the folder, and puts what it loads into memory; a write fills memory
 * first and then the file. The folder is scanned when a task first needs it. Limits can be set
 * from other threads and are applied when a later task trims.
 */
#include "platform/files/PLObjectCache.h"

#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"
#include "platform/foundation/SerialQueue.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>

#include <algorithm>
#include <atomic>
#include <chrono>

namespace {

double nowSeconds()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// No cache entry of ours is this large; a bigger file in the folder is not read whole.
constexpr int64_t kMaxReadBytes = int64_t(1) << 30;

} // namespace

// Queued tasks share ownership of this, so they do not depend on the PLObjectCache object itself.
// settings and folder are filled in before the queue exists and not changed afterwards, so they
// can be read without a guard.
struct PLObjectCache::State {
    Settings settings;
    QString folder;
    // Zero means no limit. These are atomic because the setters run on the caller's thread while
    // the queue reads them.
    std::atomic<int64_t> diskByteLimit{0}, memoryCostLimit{0};
    std::atomic<double> diskAgeLimit{0}, memoryAgeLimit{0};

    // Everything below only on the queue.
    struct MemoryEntry {
        QVariant object;
        int64_t cost = 0;
        // lastUse decides who is evicted first, created decides expiry. A hit renews just lastUse,
        // so an object in steady use still expires in memory.
        double lastUse = 0, created = 0;
    };
    struct DiskEntry {
        int64_t bytes = 0;
        double lastUse = 0;   // the file's modification time, refreshed on a hit
    };
    QHash<QString, MemoryEntry> memory;   // by key
    // The sum of cost over memory; each change to an entry must adjust it, as must changes to disk
    // for diskBytes.
    int64_t memoryCost = 0;
    QHash<QString, DiskEntry> disk;       // by encoded key (the file name)
    int64_t diskBytes = 0;
    bool diskIndexed = false;
    double lastStamp = 0;

    // Now, but always later than the stamp before, so uses within one clock tick keep their order.
    double stamp()
    {
        // If the clock still shows the last stamp, the result is one microsecond later. A double
        // near 1.7e9 resolves about 2.4e-7, so that step is not lost. If the clock is set back,
        // stamps go on from the last one.
        lastStamp = std::max(nowSeconds(), lastStamp + 1e-6);
        return lastStamp;
    }

    std::unique_ptr<SerialQueue> queue;   // last: joined first when the state goes

    QString encode(const QString& key) const
    {
        return settings.keyEncoder ? settings.keyEncoder(key) : PLObjectCache::defaultKeyEncoder(key);
    }
    // A name that stays inside the folder, or null.
    QString fileNameForKey(const QString& key) const
    {
        const QString name = encode(key);
        // A keyEncoder from the settings may return such names, and a slash or ".." would lead out
        // of the folder. An empty key gives an empty name with the default encoder and so has no
        // file.
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/'))
            || name.contains(QChar(0)))
            return {};
        return name;
    }
    QString filePath(const QString& name) const { return folder + QLatin1Char('/') + name; }

    void indexDisk();
    // A use of the key: its file becomes the most recently used, also for a later run.
    void touchDiskEntry(const QString& key, double now);
    void removeDiskEntry(const QString& name);
    void trimMemory();
    void trimDisk();
    // Strictly greater: an entry exactly as old as the limit is still good.
    bool expired(double stamp, double ageLimit, double now) const { return ageLimit > 0 && now - stamp > ageLimit; }
};

// Must run before anything is added to disk: the scan adds each file's size to diskBytes without
// subtracting an earlier entry, so a file already entered would count twice.
void PLObjectCache::State::indexDisk()
{
    if (diskIndexed)
        return;
    // Set before the folder is made, so a failure is logged once and not tried again by this
    // cache.
    diskIndexed = true;
    if (!QDir().mkpath(folder)) {
        PLLog("\t\terr: object cache folder %s cannot be made", PLLogBoundedPath(folder).constData());
        return;
    }
    // Hidden files are included so that leftovers whose names begin with a dot are found as well.
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& info : files) {
        const QString name = info.fileName();
        // Encoded keys never hold a dot: a dotted name is a save that never finished.
        if (name.contains(QLatin1Char('.'))) {
            // An encoder supplied in the settings has to keep dots out of its names too, since
            // this scan deletes dotted files.
            QFile::remove(info.filePath());
            continue;
        }
        DiskEntry e;
        e.bytes = info.size();
        // The modification time carries the order of use over from an earlier run.
        e.lastUse = double(info.lastModified().toMSecsSinceEpoch()) / 1000.0;
        disk.insert(name, e);
        diskBytes += e.bytes;
    }
    // The files found may already exceed the limits in force now.
    trimDisk();
}

void PLObjectCache::State::touchDiskEntry(const QString& key, double now)
{
    const QString name = fileNameForKey(key);
    auto it = name.isNull() ? disk.end() : disk.find(name);
    // Reached for objects held in memory alone, such as those that could not be serialized.
    if (it == disk.end())
        return;
    it->lastUse = now;
    // setFileTime needs an open file; the contents are not touched. If opening fails, the new
    // lastUse still counts for this run.
    QFile file(filePath(name));
    if (file.open(QIODevice::ReadOnly))
        file.setFileTime(QDateTime::fromMSecsSinceEpoch(qint64(now * 1000)), QFileDevice::FileModificationTime);
}

void PLObjectCache::State::removeDiskEntry(const QString& name)
{
    auto it = disk.find(name);
    if (it == disk.end())
        return;
    diskBytes -= it->bytes;
    disk.erase(it);
    QFile::remove(filePath(name));
}

// Drops expired entries first, then the least recently used until the cost fits. With a limit of
// 10 and costs 4, 5 and 3, the total of 12 loses the oldest, 4, and stops at 8. An object costing
// more than the limit pushes out all others and then goes itself, so callers must not keep
// references into memory across this call.
void PLObjectCache::State::trimMemory()
{
    const double now = nowSeconds();
    const double age = memoryAgeLimit.load();
    for (auto it = memory.begin(); it != memory.end();) {
        if (expired(it->created, age, now)) {
            memoryCost -= it->cost;
            it = memory.erase(it);
        } else {
            ++it;
        }
    }
    const int64_t limit = memoryCostLimit.load();
    while (limit > 0 && memoryCost > limit && !memory.isEmpty()) {
        auto oldest = memory.begin();
        for (auto it = memory.begin(); it != memory.end(); ++it)
            if (it->lastUse < oldest->lastUse)
                oldest = it;
        memoryCost -= oldest->cost;
        memory.erase(oldest);
    }
}

void PLObjectCache::State::trimDisk()
{
    const double now = nowSeconds();
    const double age = diskAgeLimit.load();
    if (age > 0) {
        // Names are collected first because removeDiskEntry erases from disk, which would upset
        // the iteration.
        QStringList old;
        for (auto it = disk.cbegin(); it != disk.cend(); ++it)
            if (expired(it->lastUse, age, now))
                old.append(it.key());
        for (const QString& name : old)
            removeDiskEntry(name);
    }
    const int64_t limit = diskByteLimit.load();
    while (limit > 0 && diskBytes > limit && !disk.isEmpty()) {
        auto oldest = disk.cbegin();
        for (auto it = disk.cbegin(); it != disk.cend(); ++it)
            if (it->lastUse < oldest->lastUse)
                oldest = it;
        removeDiskEntry(oldest.key());
    }
}

PLObjectCache::PLObjectCache(Settings settings) : state_(std::make_shared<State>())
{
    state_->settings = std::move(settings);
    // Just the path is worked out here; indexDisk makes the folder when it is first needed.
    state_->folder = QDir::cleanPath(QDir(state_->settings.rootPath).filePath(state_->settings.name));
    // The name is read from state_ because the parameter has been moved from. The queue comes
    // last, when all that its tasks read is in place.
    state_->queue = std::make_unique<SerialQueue>(QStringLiteral("com.palund.PLObjectCache.") + state_->settings.name);
}

PLObjectCache::~PLObjectCache()
{
    // Lets the tasks queued so far finish, with their completions, before the object goes.
    waitUntilIdle();
}

// "a/b.c" becomes "a%2Fb%2Ec". The result is plain ASCII without slashes or dots, which
// fileNameForKey and the scan in indexDisk rely on.
QString PLObjectCache::defaultKeyEncoder(const QString& key)
{
    // '.' and '~' are unreserved in URLs but not harmless in file names.
    return QString::fromLatin1(key.toUtf8().toPercentEncoding(QByteArray(), QByteArrayLiteral(".~")));
}

QString PLObjectCache::defaultKeyDecoder(const QString& encoded)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(encoded.toLatin1()));
}

const QString& PLObjectCache::name() const
{
    return state_->settings.name;
}

QString PLObjectCache::diskPath() const
{
    return state_->folder;
}

void PLObjectCache::setDiskByteLimit(int64_t bytes)
{
    // A negative value becomes 0, which lifts the limit. Nothing is trimmed here; the new value
    // counts from the next trim on.
    state_->diskByteLimit.store(std::max<int64_t>(0, bytes));
}
void PLObjectCache::setDiskAgeLimit(double seconds)
{
    // Written as a comparison so that NaN becomes 0 as well.
    state_->diskAgeLimit.store(seconds > 0 ? seconds : 0);
}
void PLObjectCache::setMemoryCostLimit(int64_t cost)
{
    state_->memoryCostLimit.store(std::max<int64_t>(0, cost));
}
void PLObjectCache::setMemoryAgeLimit(double seconds)
{
    state_->memoryAgeLimit.store(seconds > 0 ? seconds : 0);
}
int64_t PLObjectCache::diskByteLimit() const
{
    return state_->diskByteLimit.load();
}
double PLObjectCache::diskAgeLimit() const
{
    return state_->diskAgeLimit.load();
}
int64_t PLObjectCache::memoryCostLimit() const
{
    return state_->memoryCostLimit.load();
}
double PLObjectCache::memoryAgeLimit() const
{
    return state_->memoryAgeLimit.load();
}

void PLObjectCache::objectForKeyAsync(const QString& key, std::function<void(const QString&, const QVariant&)> completion)
{
    auto st = state_;
    st->queue->async([st, key, completion = std::move(completion)] {
        QVariant object;
        // One stamp serves the whole task, so the memory entry and the file get the same time of
        // use.
        const double now = st->stamp();
        const bool ttl = st->settings.ttlCache;
        auto mem = st->memory.find(key);
        // Age is checked on reading just for a ttlCache; otherwise an old object is still returned
        // until a trim removes it. An object too old in memory falls through to the disk, where
        // its file may still be young enough, and then gets a new creation time.
        if (mem != st->memory.end() && !(ttl && st->expired(mem->created, st->memoryAgeLimit.load(), now))) {
            mem->lastUse = now;
            object = mem->object;
            // Memory hits count as uses of the file too; otherwise the most wanted objects would
            // look the oldest on disk.
            st->touchDiskEntry(key, now);
        } else if (const QString name = st->fileNameForKey(key); !name.isNull()) {
            st->indexDisk();
            auto it = st->disk.find(name);
            if (it != st->disk.end() && !(ttl && st->expired(it->lastUse, st->diskAgeLimit.load(), now))) {
                const int64_t limit = st->diskByteLimit.load();
                QFile file(st->filePath(name));
                const int64_t size = file.size();
                // The size is checked before reading, so an oversized file is not loaded. A file
                // that has vanished fails to open, and its entry is dropped to keep diskBytes
                // right.
                if (size > kMaxReadBytes || (limit > 0 && size > limit) || !file.open(QIODevice::ReadOnly)) {
                    st->removeDiskEntry(name);
                } else {
                    const QByteArray data = file.readAll();
                    file.close();
                    object = st->settings.deserializer ? st->settings.deserializer(data, key) : QVariant(data);
                    // An invalid result means the data could not be turned into an object;
                    // dropping the entry avoids trying it again on each read.
                    if (!object.isValid()) {
                        st->removeDiskEntry(name);
                    } else {
                        st->touchDiskEntry(key, now);
                        auto& m = st->memory[key];
                        // A new entry starts with cost 0, so this matters when an expired one is
                        // replaced. The cost of a loaded object is its file size, not the cost
                        // once given to setObjectAsync.
                        st->memoryCost -= m.cost;
                        m = State::MemoryEntry{object, int64_t(data.size()), now, now};
                        st->memoryCost += m.cost;
                        st->trimMemory();
                    }
                }
            }
        }
        // Runs on the queue, so a slow completion holds up later tasks. On a miss the object is an
        // invalid QVariant.
        if (completion)
            completion(key, object);
    });
}

void PLObjectCache::setObjectAsync(const QVariant& object, const QString& key, int64_t cost,
                                   std::function<void(const QString&, const QVariant&)> completion)
{
    auto st = state_;
    st->queue->async([st, object, key, cost, completion = std::move(completion)] {
        // An empty key or invalid object stores nothing, but the completion is still called.
        if (!key.isEmpty() && object.isValid()) {
            const double now = st->stamp();
            auto& m = st->memory[key];
            st->memoryCost -= m.cost;
            // A negative cost counts as 0, so that it cannot lower the total and hide other
            // entries from the limit.
            m = State::MemoryEntry{object, std::max<int64_t>(0, cost), now, now};
            st->memoryCost += m.cost;
            st->trimMemory();

            QByteArray data;
            bool serialized = false;
            if (st->settings.serializer) {
                data = st->settings.serializer(object, key);
                // A null array from the serializer means no file is written; an empty but non-null
                // one is stored.
                serialized = !data.isNull();
            } else if (object.typeId() == QMetaType::QByteArray) {
                data = object.toByteArray();
                serialized = true;
            }
            const QString name = st->fileNameForKey(key);
            if (serialized && !name.isNull()) {
                st->indexDisk();
                // QSaveFile writes to a temporary file and replaces the real one on commit, so a
                // failed write leaves the earlier file and its entry as they were.
                QSaveFile file(st->filePath(name));
                if (file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit()) {
                    auto& d = st->disk[name];
                    // Replacing 100 bytes with 40 lowers the total by 60; a new entry starts at 0
                    // bytes.
                    st->diskBytes -= d.bytes;
                    d = State::DiskEntry{int64_t(data.size()), now};
                    st->diskBytes += d.bytes;
                    st->trimDisk();
                } else {
                    PLLog("\t\terr: object cache %s could not store %s", PLLogBounded(st->settings.name).constData(),
                          PLLogBoundedPath(name).constData());
                }
            }
        }
        if (completion)
            completion(key, object);
    });
}

void PLObjectCache::waitUntilIdle()
{
    // The empty task runs after those queued before it, so its return means they are done.
    state_->queue->sync([] {});
}

int64_t PLObjectCache::diskByteCount()
{
    int64_t bytes = 0;
    auto st = state_;
    st->queue->sync([st, &bytes] {
        // Counts files of an earlier run even if nothing has been read or written yet. Capturing
        // bytes by reference works because sync returns after the task has run.
        st->indexDisk();
        bytes = st->diskBytes;
    });
    return bytes;
}

int64_t PLObjectCache::memoryTotalCost()
{
    int64_t cost = 0;
    auto st = state_;
    st->queue->sync([st, &cost] { cost = st->memoryCost; });
    return cost;
}
