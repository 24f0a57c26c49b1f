/*
 * Builds attribute descriptors and answers lookups in the tree they form. attributeForKey walks
 * the tree by attribute key, while valueForKey reads a field of one descriptor by the field's name
 * and passes unknown names to valueForUndefinedKey. Descriptors have to be owned by a shared_ptr,
 * as attributeWithKey arranges, because a search can return the descriptor itself.
 */
#include "media/library/FileAttributeDescriptor.h"

#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"

#include <QStringList>

std::shared_ptr<FileAttributeDescriptor> FileAttributeDescriptor::attributeWithKey(
    const QString& key, const QString& keyPath, const QString& name, qint64 type,
    const FileAttributeDescriptorList& contents, qint64 viewType)
{
    return std::make_shared<FileAttributeDescriptor>(key, keyPath, name, type, contents, viewType);
}

FileAttributeDescriptor::FileAttributeDescriptor(const QString& key, const QString& keyPath, const QString& name,
                                                 qint64 type, const FileAttributeDescriptorList& contents,
                                                 qint64 viewType)
    : attributeKey_(key),
      attributeKeyPath_(keyPath),
      attributeName_(name),
      attributeType_(type),
      viewType_(viewType),
      contents_(contents)
{
}

std::shared_ptr<FileAttributeDescriptor> FileAttributeDescriptor::attributeForKey(const QString& key)
{
    // A descriptor without a key also ends the search for everything below it, since the loop over
    // contents_ is not reached.
    if (key.isNull() || attributeKey_.isNull())
        return nullptr;
    if (attributeKey_ == key)
        return shared_from_this();
    for (const auto& sub : contents_) {
        if (!sub)
            continue;
        if (auto found = sub->attributeForKey(key))
            return found;
    }
    return nullptr;
}

QVariant FileAttributeDescriptor::valueForKey(const QString& key) const
{
    if (key == QLatin1String("attributeKey"))
        return attributeKey_;
    if (key == QLatin1String("attributeKeyPath"))
        return attributeKeyPath_;
    if (key == QLatin1String("attributeName"))
        return attributeName_;
    if (key == QLatin1String("attributeType"))
        return attributeType_;
    if (key == QLatin1String("viewType"))
        return viewType_;
    if (key == QLatin1String("contents"))
        return QVariant::fromValue(contents_);
    return valueForUndefinedKey(key);
}

QVariant FileAttributeDescriptor::valueForUndefinedKey(const QString& key) const
{
    PLLog("err: FileAttributeDescriptor valueForUndefinedKey: %s", PLLogBounded(key).constData());
    // Invalid, unlike the answer for a known field that holds a null string, which is still a
    // valid QVariant.
    return QVariant();
}

QString FileAttributeDescriptor::description() const
{
    if (contents_.isEmpty())
        return QStringLiteral("FileAttributeDescriptor: %1").arg(attributeKey_);
    QStringList subs;
    for (const auto& sub : contents_)
        subs << (sub ? sub->description() : QStringLiteral("(null)"));
    // One arg call fills both places, so a "%2" inside a key stays as text. A group g holding a
    // and a null entry ends in "g with contents: (FileAttributeDescriptor: a, (null))".
    return QStringLiteral("FileAttributeDescriptor: %1 with contents: (%2)").arg(attributeKey_, subs.join(", "));
}
