#pragma once
// The dedicated-source operations of a manager that owns one M5DedicatedSources registry (the
// OSC and the MIDI manager), forwarded to it so that callers reach them on the manager itself.
// The manager makes the registry in its constructor, once its address space and defaults are
// known (_makeDedicatedSources), and never replaces it.
// Threads: those of M5DedicatedSources: lookups from any thread, edits and defaults on main.
#include "control/input/M5DedicatedSources.h"

#include <memory>
#include <optional>

class M5DedicatedSourcesOwner {
public:
    M5DedicatedSourcesOwner(const M5DedicatedSourcesOwner&) = delete;
    M5DedicatedSourcesOwner& operator=(const M5DedicatedSourcesOwner&) = delete;

    M5DedicatedSources& dedicatedSources() { return *dedicated_; }
    QString _publishedNameForSourceKey(const QString& key) const { return dedicated_->_publishedNameForSourceKey(key); }
    QVariantMap dedicatedSourcesSnapshot() const { return dedicated_->dedicatedSourcesSnapshot(); }
    QVariantMap dedicatedNotesSnapshot() const { return dedicated_->dedicatedNotesSnapshot(); }
    bool dedicateSourceKey(const QString& key, const QString& asPublishedName) { return dedicated_->dedicateSourceKey(key, asPublishedName); }
    bool renameDedicatedSourceKey(const QString& key, const QString& toPublishedName) { return dedicated_->renameDedicatedSourceKey(key, toPublishedName); }
    bool repointDedicatedPublishedName(const QString& name, const QString& toSourceKey) { return dedicated_->repointDedicatedPublishedName(name, toSourceKey); }
    void removeDedicatedSourceKey(const QString& key) { dedicated_->removeDedicatedSourceKey(key); }
    void removeDedicatedSourceKeys(const QStringList& keys) { dedicated_->removeDedicatedSourceKeys(keys); }
    void setNote(const QString& note, const QString& forSourceKey) { dedicated_->setNote(note, forSourceKey); }
    void applyDedicatedDict(const QVariantMap& sources, const std::optional<QVariantMap>& notes = std::nullopt) { dedicated_->applyDedicatedDict(sources, notes); }
    void saveDedicatedToDefaults() { dedicated_->saveDedicatedToDefaults(); }
    void clearDedicatedFromDefaults() { dedicated_->clearDedicatedFromDefaults(); }
    void loadDedicatedFromDefaults() { dedicated_->loadDedicatedFromDefaults(); }
    QString getUniqueDedicatedName() const { return dedicated_->getUniqueDedicatedName(); }
    static QString normalizedSourceKey(const QString& key) { return M5DedicatedSources::normalizedSourceKey(key); }

protected:
    M5DedicatedSourcesOwner() = default;
    ~M5DedicatedSourcesOwner() = default;   // never deleted through this type

    void _makeDedicatedSources(M5DedicatedSourceKind kind, std::shared_ptr<OSCAddressSpace> space, UserDefaults* defaults)
    {
        dedicated_ = std::make_unique<M5DedicatedSources>(std::move(kind), std::move(space), defaults);
    }

    std::unique_ptr<M5DedicatedSources> dedicated_;
};
