#pragma once
// What a local-preset item asks of the things it stores: a target gives and takes its part of a
// preset's content; the delegate hears that a preset was triggered.
// Called on the thread that triggered the preset.
#include <QVariant>
#include <QVariantMap>

#include <memory>

class LocalPresetUIObject;

class LocalPresetTargetProtocol {
public:
    virtual ~LocalPresetTargetProtocol() = default;
    // A property-list value, or a null QVariant for nothing (the target is then left out).
    virtual QVariant createLocalPresetSnapshot() = 0;
    virtual void loadLocalPresetSnapshot(const QVariant& snapshot) = 0;
};

// A target that forwards to an object it holds weakly, which gives `createLocalPresetSnapshot()` (a
// dictionary) and takes `loadLocalPresetSnapshot(const QVariantMap&)`. Gives nothing once the
// object is gone or deleted, and loads only a dictionary.
template <class T>
class LocalPresetWeakTarget : public LocalPresetTargetProtocol {
public:
    explicit LocalPresetWeakTarget(const std::shared_ptr<T>& owner) : owner_(owner) {}
    QVariant createLocalPresetSnapshot() override
    {
        const auto o = owner_.lock();
        return o && !o->deleted() ? QVariant(o->createLocalPresetSnapshot()) : QVariant();
    }
    void loadLocalPresetSnapshot(const QVariant& snapshot) override
    {
        if (const auto o = owner_.lock(); o && !o->deleted() && snapshot.typeId() == QMetaType::QVariantMap)
            o->loadLocalPresetSnapshot(snapshot.toMap());
    }

private:
    std::weak_ptr<T> owner_;
};

class LocalPresetDelegateProtocol {
public:
    virtual ~LocalPresetDelegateProtocol() = default;
    virtual void localPresetTriggered(LocalPresetUIObject* item) { (void)item; }
};
