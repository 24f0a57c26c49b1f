#pragma once
// A small memory and disk object cache of our own: objects
// by string key, each stored with a cost. The memory part keeps objects up to a cost limit, the
// disk part keeps their serialized bytes up to a byte limit, one file per key under
// <root>/<name>/; both drop the least recently used entries beyond their limits and, with an age
// limit above 0, entries older than that. With the time-to-live switch on, an entry past its age
// limit is also never answered. Files are written beside their place and renamed into it.
//
// Keys reach the file system only through the key encoder (the default percent-encodes every
// byte but letters, digits, '-' and '_', so no key names another path); a disk file larger than
// the byte limit is not read. The serializer turns an object into bytes and the deserializer
// back (an invalid QVariant: not readable, dropped).
//
// Threads: any. Every get and set runs on the cache's own serial queue
// ("com.palund.PLObjectCache.<name>") and calls its completion there.
#include <QByteArray>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>

class PLObjectCache {
public:
    using Serializer = std::function<QByteArray(const QVariant& object, const QString& key)>;
    using Deserializer = std::function<QVariant(const QByteArray& data, const QString& key)>;
    using KeyEncoder = std::function<QString(const QString& key)>;

    struct Settings {
        QString name;
        QString rootPath;
        Serializer serializer;       // empty: a QByteArray object passes through, others are not stored
        Deserializer deserializer;   // empty: the bytes as a QByteArray
        KeyEncoder keyEncoder;       // empty: defaultKeyEncoder
        bool ttlCache = false;
    };

    explicit PLObjectCache(Settings settings);
    ~PLObjectCache();   // waits for the queued work
    PLObjectCache(const PLObjectCache&) = delete;
    PLObjectCache& operator=(const PLObjectCache&) = delete;

    static QString defaultKeyEncoder(const QString& key);
    // The key back from its file name (what tells two keys' files apart).
    static QString defaultKeyDecoder(const QString& encoded);

    const QString& name() const;
    // <root>/<name>
    QString diskPath() const;

    // Limits (any thread; applied by the next store or trim on the queue). 0: no limit.
    void setDiskByteLimit(int64_t bytes);
    void setDiskAgeLimit(double seconds);
    void setMemoryCostLimit(int64_t cost);
    void setMemoryAgeLimit(double seconds);
    int64_t diskByteLimit() const;
    double diskAgeLimit() const;
    int64_t memoryCostLimit() const;
    double memoryAgeLimit() const;

    // The object for `key` (memory first, then disk), or an invalid QVariant.
    void objectForKeyAsync(const QString& key, std::function<void(const QString& key, const QVariant& object)> completion);
    void setObjectAsync(const QVariant& object, const QString& key, int64_t cost,
                        std::function<void(const QString& key, const QVariant& object)> completion = {});
    // Waits for everything queued before it.
    void waitUntilIdle();

    // Statistics for tests and logs (read on the queue: they wait for queued work).
    int64_t diskByteCount();
    int64_t memoryTotalCost();

private:
    struct State;
    std::shared_ptr<State> state_;
};
