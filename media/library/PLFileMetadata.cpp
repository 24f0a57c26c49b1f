/*
 * Reads attributes of a metadata item, with value() as the single way in: string() adds a type
 * check to it, and path() and contentTypeIs() build on both. An attribute that is absent or of
 * another type gives a null or false answer.
 */
#include "media/library/PLFileMetadata.h"

#include "media/library/PLPathProbe.h"
#include "platform/metadata/PLMetadataItem.h"
#include "platform/metadata/PLMetadataKeys.h"

namespace PLFileMetadata {

std::shared_ptr<PLMetadataItem> createWithPath(const QString& path)
{
    // The probe remembers its look within a scope, so typing and making a node ask the disk once.
    return path.isEmpty() ? nullptr : PLMetadataItem::createWithPath(path, PLPathProbe::fileExists(path));
}

QVariant value(const PLMetadataItem& item, const QString& attribute)
{
    return item.valueForAttribute(attribute);
}

void addTypeTreeForUTI(const QString& type)
{
    PLMetadataItem::addTypeTreeForUTI(type);
}

QString string(const PLMetadataItem& item, const QString& attribute)
{
    const QVariant v = value(item, attribute);
    // The type must match exactly, without conversion: a number 5 gives null, not "5".
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

QString path(const PLMetadataItem& item)
{
    return string(item, PLMetadataKeys::kMDItemPath);
}

bool contentTypeIs(const PLMetadataItem& item, const QString& type)
{
    if (string(item, PLMetadataKeys::kMDItemContentType) == type)
        return true;
    // The tree may come as a string list or as a list of variants. Anything else turns into an
    // empty list, so the loop finds nothing and the answer is false.
    const QVariant tree = value(item, PLMetadataKeys::kMDItemContentTypeTree);
    if (tree.typeId() == QMetaType::QStringList)
        return tree.toStringList().contains(type);
    for (const QVariant& v : tree.toList())
        if (v.typeId() == QMetaType::QString && v.toString() == type)
            return true;
    return false;
}

} // namespace PLFileMetadata
