#pragma once
// The media library's reads of a file's metadata item (platform/metadata), in one place: the
// node, the kind registry and the kinds ask through these. Any thread.
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class PLMetadataItem;

namespace PLFileMetadata {

// The item of the file at `path`; null for a null path.
std::shared_ptr<PLMetadataItem> createWithPath(const QString& path);
QVariant value(const PLMetadataItem& item, const QString& attribute);
QString string(const PLMetadataItem& item, const QString& attribute);   // null when not a string
QString path(const PLMetadataItem& item);                               // "kMDItemPath"
// Whether the item's content type, or any type of its content-type tree, is `type`.
bool contentTypeIs(const PLMetadataItem& item, const QString& type);
// Remembers the type's ancestry for later items.
void addTypeTreeForUTI(const QString& type);

} // namespace PLFileMetadata
