#pragma once
// What a local-preset item asks of the things it stores: a target gives and takes its part of a
// preset's content; the delegate hears that a preset was triggered.
// Called on the thread that triggered the preset.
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
