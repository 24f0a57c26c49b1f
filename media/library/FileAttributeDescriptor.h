#pragma once
// Describes one attribute a player or layer stores with a media file: its key in the file's
// attributes, the key path that reaches the live value or control, a display name, its kind and
// how the file inspector shows it; a group holds sub-descriptors. Built once by its owner and
// only read afterwards (no locking).
#include "platform/foundation/MirxObject.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <memory>

class FileAttributeDescriptor;
using FileAttributeDescriptorList = QList<std::shared_ptr<FileAttributeDescriptor>>;

Q_DECLARE_METATYPE(FileAttributeDescriptorList)

class FileAttributeDescriptor : public MirxObject, public std::enable_shared_from_this<FileAttributeDescriptor> {
public:
    // attributeType: 0 group heading, 1 element with its own view, 2 value, 3 control (snapshot).
    enum AttributeType : qint64 { groupHeading = 0, element = 1, value = 2, control = 3 };

    static std::shared_ptr<FileAttributeDescriptor> attributeWithKey(const QString& key, const QString& keyPath,
                                                                     const QString& name, qint64 type,
                                                                     const FileAttributeDescriptorList& contents,
                                                                     qint64 viewType = 0);
    FileAttributeDescriptor(const QString& key, const QString& keyPath, const QString& name, qint64 type,
                            const FileAttributeDescriptorList& contents, qint64 viewType = 0);

    QString attributeKey() const { return attributeKey_; }
    QString attributeKeyPath() const { return attributeKeyPath_; }
    QString attributeName() const { return attributeName_; }
    qint64 attributeType() const { return attributeType_; }
    qint64 viewType() const { return viewType_; }
    const FileAttributeDescriptorList& contents() const { return contents_; }
    // For the owner while it builds the tree.
    void setAttributeKey(const QString& key) { attributeKey_ = key; }
    void setAttributeKeyPath(const QString& keyPath) { attributeKeyPath_ = keyPath; }
    void setAttributeName(const QString& name) { attributeName_ = name; }
    void setAttributeType(qint64 type) { attributeType_ = type; }
    void setViewType(qint64 viewType) { viewType_ = viewType; }
    void setContents(const FileAttributeDescriptorList& contents) { contents_ = contents; }

    // Key-value reads by field name ("attributeKey", ..., "contents" as a
    // FileAttributeDescriptorList); any other key is logged and answers an invalid value.
    QVariant valueForKey(const QString& key) const;
    QVariant valueForUndefinedKey(const QString& key) const;

    // This descriptor when its key matches (exact), else the first match below it, depth first;
    // null for a null key or when this descriptor has none.
    std::shared_ptr<FileAttributeDescriptor> attributeForKey(const QString& key);

    QString description() const override;

private:
    QString attributeKey_;
    QString attributeKeyPath_;
    QString attributeName_;
    qint64 attributeType_ = 0;
    qint64 viewType_ = 0;
    FileAttributeDescriptorList contents_;
};
