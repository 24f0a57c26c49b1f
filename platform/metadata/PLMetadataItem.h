#pragma once
// The metadata of one file, read by attribute name ("kMDItemPath", "kMDItemContentType",
// "kMDItemContentTypeTree", ... see PLMetadataKeys.h). An item made for a path answers from the
// file's record in the metadata index (PLMetadataIndex) when the index holds one, and otherwise
// from fallback attributes read from the file itself (name, content type and its tree), or from
// the path alone when the file is missing or its volume does not answer (PLVolumeGuard). Media
// kinds test these attributes with predicates. An item only ever moves from its record to
// fallback attributes, and fallback attributes, once set, never change.
// Any thread: the fields are guarded by the item's lock, never held while calling out.
#include "platform/foundation/MirxObject.h"
#include "platform/metadata/PLPredicate.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <mutex>
#include <optional>

class PLMetadataItem : public MirxObject, public PLKeyValueSource {
public:
    // Makes the process-wide type-tree cache; the first use of the class does it as well.
    static void initialize();
    // Null for a null or empty path.
    static std::shared_ptr<PLMetadataItem> createWithPath(const QString& path);
    // As above for a caller that has just looked (bounded) whether the path exists.
    static std::shared_ptr<PLMetadataItem> createWithPath(const QString& path, bool exists);
    // An item over a raw query result (an attribute map, as the index and PLMetadataQuery hand
    // them out): no path of its own and no fallback attributes. Null for an empty record.
    static std::shared_ptr<PLMetadataItem> createWithRecord(const QVariantMap& record);

    // An empty item: no record, no attributes, no path.
    PLMetadataItem() = default;
    // False for a null path.
    bool initWithPath(const QString& path);
    bool initWithPath(const QString& path, bool exists);
    void initWithRecord(const QVariantMap& record);

    // Fallback attributes read from the file, when none are set yet (not bounded: callers on a
    // volume that may hang check it first, as initWithPath does).
    void loadAttributesFromFilePath(const QString& path);
    // Drops the record for good; without fallback attributes takes the path-only ones.
    void degradeToFallbackAttributes();
    // Attributes from the path alone, with no file-system access; empty for a null path.
    static QVariantMap ioFreeAttributesForPath(const QString& path);

    // The value of an attribute: the record's, else the fallback attributes'; invalid when
    // neither has it.
    QVariant valueForAttribute(const QString& name) const;
    // Every requested name, with a null value (QVariant::fromValue(nullptr)) for a missing one;
    // empty when the item has no record and no fallback attributes.
    QVariantMap valuesForAttributes(const QStringList& names) const;
    // The names the item answers.
    QStringList attributes() const;
    QString path() const;          // "kMDItemPath"
    QString displayName() const;   // "kMDItemDisplayName"

    // PLKeyValueSource: predicates read attributes by name.
    QVariant valueForKey(const QString& key) const override { return valueForAttribute(key); }
    QVariantList allValues() const override;

    bool hasRecord() const;
    bool hasFallbackAttributes() const;

    // The type's tree (the type followed by its supertypes) into the shared cache.
    static void addTypeTreeForUTI(const QString& type);
    // The cached tree; empty when the type was never added.
    static QStringList cachedTypeTreeForUTI(const QString& type);

    QString description() const override;

private:
    QVariantMap fallbackAttributesForFile(const QString& path) const;

    mutable std::mutex lock_;   // record_, attributes_, path_
    std::optional<QVariantMap> record_;       // the index's record; dropped for good
    std::optional<QVariantMap> attributes_;   // fallback attributes; set at most once
    mutable QString path_;                    // the path made for, or the first one read
};
