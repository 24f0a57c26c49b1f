#pragma once
// A UI item's presets (owned, in list order): their names (the smallest free number for a new
// one), their snapshots, inspection of one at a time and the label attributes of their buttons.
// Threads: any. The list's reader/writer lock is a leaf, except that presets are given the
// description and their label attributes under its read lock; presets are torn down after it is
// released.
#include "platform/basics/MutLockArray.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

class PLUIObjectPreset;

class PLUIObjectPresetList {
public:
    using Ptr = std::shared_ptr<PLUIObjectPreset>;

    // Appended and named with the smallest n from 1 that no preset bears, under one write lock so
    // that two creators never pick the same name.
    void addWithUniqueName(const Ptr& preset);
    // That name, as decimal text.
    QString uniqueName() const;
    // False for a null name or one a preset bears.
    bool isNameUnique(const QString& name) const;
    qsizetype retireAll();
    bool retireAt(qint64 index);
    // As PLItemRouting::moveReceiver.
    bool move(qint64 from, qint64 to);
    Ptr at(qint64 index) const;
    QList<Ptr> all() const { return list_.lockCreateArrayCopy(); }
    qsizetype count() const { return list_.lockCount(); }
    QStringList names() const;
    // The snapshots of the presets not torn down, in list order.
    QVariantList snapshots() const;
    void describe(const QString& description) const;
    // Each preset's label takes `sync` while its trigger receiver is enabled, else `unsync`.
    void setLabelAttribs(const QVariantMap& sync, const QVariantMap& unsync) const;
    // Shows the preset at the index and hides every other; a negative index hides all.
    void inspectOnlyAt(qint64 index) const;
    // Hides every preset shown, or whose trigger receiver is.
    void uninspectAll() const;

private:
    MutLockArray<Ptr> list_;
};
