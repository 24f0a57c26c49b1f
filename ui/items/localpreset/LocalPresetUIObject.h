#pragma once
// A panel's own bank of named presets. Owners register preset targets by key; a preset's content
// ("snap") is a dictionary key -> what that target's createLocalPresetSnapshot gave. Writing a
// preset stores the targets' current snapshots; triggering one gives each registered target its
// entry (keys without a target are skipped, targets without a key keep their state), on main when
// triggerOnMain is set, then tells the delegate localPresetTriggered.
// Snapshot: "prsts" (array of {"nam", "snap"}, plus "rcvr" kept as loaded), "pts" (the type tag,
// written, not read), "NoRcrNoVis"; the other keys of a loaded snapshot (navigation receivers,
// the four buttons, "echNOn", "echNOff", "skpDupNvTr", "dsblWr", "sndrs") are kept and written back.
//
// Threads: any (see PLUIObject). Targets are held weakly in a locked map; presets in a locked
// list; both locks are leaves, copied from and released before any target or delegate is called.
#include "ui/items/PLUIObject.h"
#include "ui/items/PLUIObjectKindInsp.h"

#include <QStringList>
#include <QVariant>

class LocalPresetUIObject;

class LocalPresetTargetProtocol {
public:
    virtual ~LocalPresetTargetProtocol() = default;
    // A property-list value, or a null QVariant for nothing (the target is then left out).
    virtual QVariant createLocalPresetSnapshot() = 0;
    virtual void loadLocalPresetSnapshot(const QVariant& snapshot) = 0;
};

class LocalPresetDelegateProtocol {
public:
    virtual ~LocalPresetDelegateProtocol() = default;
    virtual void localPresetTriggered(LocalPresetUIObject* item) { (void)item; }
};

class LocalPresetUIObject : public PLUIObject, public PLUIObjectKindInsp<LocalPresetUIObject> {
public:
    static std::shared_ptr<LocalPresetUIObject> create();
    ~LocalPresetUIObject() override;

    QString description() const override;

    // Inspection: PLUIObjectKindInsp.
    static constexpr const char* kInspectorName = "LPInspector";

    // ---- targets (held weakly); a second target under a key replaces the first
    void addPresetTarget(const std::shared_ptr<LocalPresetTargetProtocol>& target, const QString& key);
    void removePresetTargetForKey(const QString& key);
    void setDelegate(const std::shared_ptr<LocalPresetDelegateProtocol>& delegate);   // weak
    QString presetTypeString() const;
    void setPresetTypeString(const QString& type);

    // ---- presets
    qint64 presetCount() const;
    QStringList presetNames() const;
    // A new, empty preset named with the smallest unused number ("1", "2", ...); its index.
    qint64 createNewPreset();
    // Stores the targets' current snapshots into the preset; false for a bad index.
    bool writePresetAtIndex(qint64 index);
    // Recalls the preset (see above); false for a bad index.
    bool triggerPresetAtIndex(qint64 index);
    bool triggerPresetNamed(const QString& name);
    void deletePresetAtIndex(qint64 index);
    void deleteAllPresets();
    QString lastTriggeredPresetName() const;   // null when none (also after its deletion)

    // ---- snapshots
    // The targets' snapshots now, key -> value.
    QVariantMap createLocalSnapshot() const override;
    void loadLocalSnapshot(const QVariantMap& snapshot, bool andOutput = true) override;
    QVariantMap createSnapshot() const override;
    void loadSnapshot(const QVariantMap& snapshot, bool andOutput = true) override;
    bool defaultState() const override;
    void resetToDefault(bool andOutput = true) override;

    // "%@ -> Local Preset UI item" with the text.
    void setUIItemDescription(const QString& description) override;

    void prepareToBeDeleted() override;

protected:
    LocalPresetUIObject();
    std::shared_ptr<InspectorObject> _kindInspector() const override { return inspectorInstance(); }

private:
    struct Preset {
        QString name;
        QVariantMap snap;
        QVariantMap kept;   // other keys of a loaded preset entry ("rcvr"...)
    };
    void _loadPresetSnap(const QVariantMap& snap);

    mutable std::mutex presetLock_;   // a leaf: presets, names, kept keys
    QList<Preset> presets_;
    QString lastTriggeredPresetName_;
    QString presetTypeString_;
    QVariantMap keptKeys_;
    mutable std::mutex targetLock_;   // a leaf: targets and delegate
    QList<QPair<QString, std::weak_ptr<LocalPresetTargetProtocol>>> targets_;
    std::weak_ptr<LocalPresetDelegateProtocol> delegate_;
};
