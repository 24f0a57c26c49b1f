#pragma once
// The composition tab's per-file attributes: the descriptors a media file's inspector lists, and
// the values, objects and snapshots they name by key path in the tab's items. The stored keys are
// those files carry. Any thread, as the tab's calls; no state of its own.
#include "media/library/FileAttributeDescriptor.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

class CompositeeTabModel;

class CompositeeFileAttributes {
public:
    // `tab` is non-owning: it owns the attributes and outlives them.
    explicit CompositeeFileAttributes(CompositeeTabModel& tab) : tab_(tab) {}

    FileAttributeDescriptorList fileAttributes() const;
    QVariant valueForAttributeKey(const QString& key) const;   // invalid for none
    void setValue(const QVariant& value, const QString& forAttributeKey);

private:
    QVariant objectAtKeyPath(const QString& keyPath) const;
    QVariant snapshotAtKeyPath(const QString& keyPath) const;
    void loadSnapshotAtKeyPath(const QString& keyPath, const QVariant& value);
    QVariant valueAtKeyPath(const QString& keyPath) const;
    void setValueAtKeyPath(const QString& keyPath, const QVariant& value);

    CompositeeTabModel& tab_;
};
