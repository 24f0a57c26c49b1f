/*
 * Answers reads of a file's metadata by attribute name, first from a record of the index and then
 * from fallback attributes. A path runs through a cascade: a degraded volume or a missing file
 * gives attributes made from the path, an indexed file gives its record, and the rest is read from
 * the file. Fallback attributes are stored only while none are set, so when two threads race the
 * first one wins. Type trees sit in a process-wide cache with a lock of its own.
 */
#include "platform/metadata/PLMetadataItem.h"

#include "platform/files/PLNativeFileName.h"
#include "platform/files/PLVolumeGuard.h"
#include "platform/foundation/PLLog.h"
#include "platform/metadata/PLMetadataIndex.h"
#include "platform/metadata/PLMetadataKeys.h"
#include "platform/metadata/PLUniformType.h"

#include <QFileInfo>
#include <QHash>

using namespace PLMetadataKeys;

namespace {

// Type identifier to its tree. The trees come from PLUniformType, which answers on any thread,
// so an item made off the main thread gets the whole tree at once.
struct TypeTreeCache {
    std::mutex lock;
    QHash<QString, QStringList> trees;
};

TypeTreeCache& typeTreeCache()
{
    static TypeTreeCache cache;
    return cache;
}

// Trailing slashes are cut first, so /a/b/ gives b and not an empty name. A lone / is not cut and
// yields an empty name; a path without a slash comes back whole.
QString lastComponent(const QString& path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? p : p.mid(slash + 1);
}

// Each call below takes the cache's lock for itself, so two threads may both miss and insert the
// same tree, which does no harm. A type without a tree gets a list holding itself.
QStringList treeFor(const QString& type)
{
    QStringList tree = PLMetadataItem::cachedTypeTreeForUTI(type);
    if (tree.isEmpty()) {
        PLMetadataItem::addTypeTreeForUTI(type);
        tree = PLMetadataItem::cachedTypeTreeForUTI(type);
    }
    return tree.isEmpty() ? QStringList{type} : tree;
}

} // namespace

void PLMetadataItem::initialize()
{
    (void)typeTreeCache();
}

std::shared_ptr<PLMetadataItem> PLMetadataItem::createWithPath(const QString& path)
{
    if (path.isEmpty())
        return nullptr;
    auto item = std::make_shared<PLMetadataItem>();
    if (!item->initWithPath(path))
        return nullptr;
    return item;
}

std::shared_ptr<PLMetadataItem> PLMetadataItem::createWithPath(const QString& path, bool exists)
{
    if (path.isEmpty())
        return nullptr;
    auto item = std::make_shared<PLMetadataItem>();
    if (!item->initWithPath(path, exists))
        return nullptr;
    return item;
}

std::shared_ptr<PLMetadataItem> PLMetadataItem::createWithRecord(const QVariantMap& record)
{
    if (record.isEmpty())
        return nullptr;
    auto item = std::make_shared<PLMetadataItem>();
    item->initWithRecord(record);
    return item;
}

bool PLMetadataItem::initWithPath(const QString& path)
{
    if (path.isEmpty())
        return false;
    // The order matters: on a degraded volume && stops before the existence check, so the check
    // does not touch it. A false answer does not fail the item; it only selects the path-only
    // attributes.
    return initWithPath(path, !PLVolumeGuard::isPathOnDegradedVolume(path) && PLVolumeGuard::boundedFileExistsAtPath(path));
}

bool PLMetadataItem::initWithPath(const QString& path, bool exists)
{
    if (path.isEmpty())
        return false;
    {
        std::lock_guard g(lock_);
        path_ = path;
    }
    if (PLVolumeGuard::isPathOnDegradedVolume(path)) {
        PLLog("note: PLMetadataItem using extension-based attributes for degraded path %s", qPrintable(path));
        std::lock_guard g(lock_);
        if (!attributes_)
            attributes_ = ioFreeAttributesForPath(path);
        return true;
    }
    if (!exists) {
        // Missing, or the check went unanswered: the path alone.
        std::lock_guard g(lock_);
        if (!attributes_)
            attributes_ = ioFreeAttributesForPath(path);
        return true;
    }
    const std::shared_ptr<PLMetadataIndex> index = PLMetadataIndex::mainIndex();
    std::optional<QVariantMap> record = index ? index->recordForPath(path) : std::nullopt;
    if (!record) {
        // Not indexed (yet): what the file itself says. Common, so not logged.
        loadAttributesFromFilePath(path);
        return true;
    }
    // A record lacking a type or a path is not taken into record_; fallback attributes stand in,
    // and the file is read only if none are set yet.
    if (record->value(kMDItemContentType).toString().isEmpty() || record->value(kMDItemPath).toString().isEmpty()) {
        PLLog("err: MDItem created but no content type detected at path - %s", qPrintable(path));
        bool hasFallback;
        {
            std::lock_guard g(lock_);
            hasFallback = attributes_.has_value();
        }
        if (!hasFallback)
            loadAttributesFromFilePath(path);
        return true;
    }
    std::lock_guard g(lock_);
    record_ = std::move(record);
    return true;
}

void PLMetadataItem::initWithRecord(const QVariantMap& record)
{
    std::lock_guard g(lock_);
    record_ = record;
}

QVariantMap PLMetadataItem::fallbackAttributesForFile(const QString& path) const
{
    QVariantMap attrs;
    const QFileInfo info(path);
    QString type;
    // Tested anew, since loadAttributesFromFilePath can be called without a check and a file can
    // vanish after one.
    if (!PLNativeFileName::exists(path)) {
        const QString name = lastComponent(path);
        attrs.insert(kMDItemPath, path);
        attrs.insert(kMDItemFSName, name);
        attrs.insert(kMDItemDisplayName, name);
        type = PLUniformType::typeForPath(path);
    } else {
        // QFileInfo gives an empty file name for a path ending in a slash, such as /a/b/, where
        // lastComponent gives b.
        QString name = info.fileName();
        if (name.isEmpty())
            name = lastComponent(path);
        attrs.insert(kMDItemPath, path);
        attrs.insert(kMDItemDisplayName, name);
        attrs.insert(kMDItemFSName, name);
        type = PLUniformType::typeForFile(path);
        if (type.isEmpty())
            type = PLUniformType::typeForPath(path, info.isDir());
    }
    if (!type.isEmpty()) {
        attrs.insert(kMDItemContentType, type);
        attrs.insert(kMDItemContentTypeTree, treeFor(type));
    }
    return attrs;
}

void PLMetadataItem::loadAttributesFromFilePath(const QString& path)
{
    if (path.isEmpty())
        return;
    if (PLVolumeGuard::isPathOnDegradedVolume(path)) {
        {
            std::lock_guard g(lock_);
            if (!attributes_)
                attributes_ = ioFreeAttributesForPath(path);
        }
        PLLog("note: PLMetadataItem using extension-based attributes for degraded path %s", qPrintable(path));
        return;
    }
    // Read without the lock, as file access can be slow and would block readers of the item.
    // Another thread may have set attributes_ meanwhile; then this result is discarded.
    const QVariantMap attrs = fallbackAttributesForFile(path);
    std::lock_guard g(lock_);
    if (!attributes_)
        attributes_ = attrs;
}

void PLMetadataItem::degradeToFallbackAttributes()
{
    std::optional<QVariantMap> dropped;
    QString path;
    {
        std::lock_guard g(lock_);
        // The map moves into a local declared outside the block, so it is freed after the lock is
        // released.
        dropped = std::move(record_);
        // Moving from an optional leaves it engaged; without the reset hasRecord would still
        // answer true.
        record_.reset();
        path = path_;
        // An item made from a record has an empty path_ until valueForAttribute has read its path;
        // before that nothing can be built here.
        if (!attributes_ && !path_.isEmpty())
            attributes_ = ioFreeAttributesForPath(path_);
    }
    PLLog("note: PLMetadataItem degraded to extension-based attributes for path %s", qPrintable(path));
}

QVariantMap PLMetadataItem::ioFreeAttributesForPath(const QString& path)
{
    if (path.isEmpty())
        return {};
    const QString name = lastComponent(path);
    QVariantMap attrs{{kMDItemPath, path}, {kMDItemFSName, name}, {kMDItemDisplayName, name}};
    const QString type = PLUniformType::typeForPath(path);
    if (!type.isEmpty()) {
        attrs.insert(kMDItemContentType, type);
        attrs.insert(kMDItemContentTypeTree, PLUniformType::typeTree(type));
    }
    return attrs;
}

QVariant PLMetadataItem::valueForAttribute(const QString& name) const
{
    if (name.isEmpty())
        return {};
    std::lock_guard g(lock_);
    QVariant v;
    if (record_)
        v = record_->value(name);
    if (!v.isValid() && attributes_)
        v = attributes_->value(name);
    // Keeps the path found in a record, so degradeToFallbackAttributes can still build attributes
    // once the record is gone. This write in a const method is why path_ is mutable.
    if (name == kMDItemPath && path_.isEmpty() && v.typeId() == QMetaType::QString)
        path_ = v.toString();
    return v;
}

// All names are read under one lock, so the values belong to one state even if another thread
// degrades the item. Unlike valueForAttribute, reading the path here does not fill path_.
QVariantMap PLMetadataItem::valuesForAttributes(const QStringList& names) const
{
    std::lock_guard g(lock_);
    if (!record_ && !attributes_)
        return {};
    QVariantMap out;
    for (const QString& n : names) {
        QVariant v;
        if (record_)
            v = record_->value(n);
        if (!v.isValid() && attributes_)
            v = attributes_->value(n);
        out.insert(n, v.isValid() ? v : QVariant::fromValue(nullptr));
    }
    return out;
}

QStringList PLMetadataItem::attributes() const
{
    std::lock_guard g(lock_);
    QStringList names;
    if (record_)
        names = record_->keys();
    if (attributes_)
        for (const QString& k : attributes_->keys())
            if (!names.contains(k))
                names.append(k);
    return names;
}

// The values come from one source, the record when there is one and else the fallback attributes,
// while attributes() merges the names of both.
QVariantList PLMetadataItem::allValues() const
{
    std::lock_guard g(lock_);
    QVariantList out;
    if (record_)
        out = record_->values();
    else if (attributes_)
        out = attributes_->values();
    return out;
}

QString PLMetadataItem::path() const
{
    return valueForAttribute(kMDItemPath).toString();
}

QString PLMetadataItem::displayName() const
{
    return valueForAttribute(kMDItemDisplayName).toString();
}

bool PLMetadataItem::hasRecord() const
{
    std::lock_guard g(lock_);
    return record_.has_value();
}

bool PLMetadataItem::hasFallbackAttributes() const
{
    std::lock_guard g(lock_);
    return attributes_.has_value();
}

void PLMetadataItem::addTypeTreeForUTI(const QString& type)
{
    if (type.isEmpty())
        return;
    // Worked out before the cache's lock is taken, so a slow answer holds up no reader of the
    // cache.
    const QStringList tree = PLUniformType::typeTree(type);
    TypeTreeCache& c = typeTreeCache();
    std::lock_guard g(c.lock);
    c.trees.insert(type, tree);
}

QStringList PLMetadataItem::cachedTypeTreeForUTI(const QString& type)
{
    TypeTreeCache& c = typeTreeCache();
    std::lock_guard g(c.lock);
    return c.trees.value(type);
}

QString PLMetadataItem::description() const
{
    // The lock is released before path() is called, because path() takes the same non-recursive
    // mutex and would deadlock.
    QString p;
    {
        std::lock_guard g(lock_);
        p = path_;
    }
    if (p.isEmpty())
        p = path();
    return QStringLiteral("<PLMetadataItem %1>").arg(p);
}
