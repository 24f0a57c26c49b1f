#include "platform/files/PLObjectCache.h"

#include "platform/foundation/SerialQueue.h"

#include <QDir>

#include <atomic>

struct PLObjectCache::State {
    Settings settings;
    std::atomic<int64_t> diskByteLimit{0}, memoryCostLimit{0};
    std::atomic<double> diskAgeLimit{0}, memoryAgeLimit{0};
    std::unique_ptr<SerialQueue> queue;
};

PLObjectCache::PLObjectCache(Settings settings) : state_(std::make_shared<State>())
{
    state_->settings = std::move(settings);
    state_->queue = std::make_unique<SerialQueue>(QStringLiteral("com.palund.PLObjectCache.") + state_->settings.name);
}

PLObjectCache::~PLObjectCache()
{
    waitUntilIdle();
}

QString PLObjectCache::defaultKeyEncoder(const QString& key)
{
    return QString::fromLatin1(key.toUtf8().toPercentEncoding(QByteArray(), QByteArrayLiteral(".~")));
}

QString PLObjectCache::defaultKeyDecoder(const QString& encoded)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(encoded.toLatin1()));
}

const QString& PLObjectCache::name() const { return state_->settings.name; }
QString PLObjectCache::diskPath() const { return QDir(state_->settings.rootPath).filePath(state_->settings.name); }
void PLObjectCache::setDiskByteLimit(int64_t bytes) { state_->diskByteLimit.store(bytes); }
void PLObjectCache::setDiskAgeLimit(double seconds) { state_->diskAgeLimit.store(seconds); }
void PLObjectCache::setMemoryCostLimit(int64_t cost) { state_->memoryCostLimit.store(cost); }
void PLObjectCache::setMemoryAgeLimit(double seconds) { state_->memoryAgeLimit.store(seconds); }
int64_t PLObjectCache::diskByteLimit() const { return state_->diskByteLimit.load(); }
double PLObjectCache::diskAgeLimit() const { return state_->diskAgeLimit.load(); }
int64_t PLObjectCache::memoryCostLimit() const { return state_->memoryCostLimit.load(); }
double PLObjectCache::memoryAgeLimit() const { return state_->memoryAgeLimit.load(); }

void PLObjectCache::objectForKeyAsync(const QString& key, std::function<void(const QString&, const QVariant&)> completion)
{
    state_->queue->async([key, completion] {
        if (completion)
            completion(key, QVariant());
    });
}

void PLObjectCache::setObjectAsync(const QVariant& object, const QString& key, int64_t cost,
                                   std::function<void(const QString&, const QVariant&)> completion)
{
    (void)cost;
    state_->queue->async([object, key, completion] {
        if (completion)
            completion(key, object);
    });
}

void PLObjectCache::removeObjectForKeyAsync(const QString& key, std::function<void(const QString&)> completion)
{
    state_->queue->async([key, completion] {
        if (completion)
            completion(key);
    });
}

void PLObjectCache::waitUntilIdle()
{
    state_->queue->sync([] {});
}

int64_t PLObjectCache::diskByteCount() { return 0; }
int64_t PLObjectCache::memoryTotalCost() { return 0; }
