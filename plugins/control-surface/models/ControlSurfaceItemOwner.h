#pragma once
// What an item or expression of a control surface asks of the plugin that owns it: its name (the
// first component of every path), whether OSCQuery publishing is on, whether it is gone, and where
// a value change is reported. ControlSurface answers it; items hold it weakly (setCs).
//
// Threads: any. itemUsed runs on the thread of the change (main, or a receiver's thread).
#include <QString>

#include <memory>

class UIBuilderItem;

class ControlSurfaceItemOwner {
public:
    virtual ~ControlSurfaceItemOwner() = default;

    virtual QString pluginName() const = 0;
    virtual bool oscQueryEnableState() const = 0;
    virtual bool ownerDeleted() const = 0;
    // An item changed its value: the panel queues it for the next publish pass and sends its
    // value to OSCQuery at once (the value handlers' road).
    virtual void csItemUsed(const std::shared_ptr<UIBuilderItem>& item) = 0;
    // Queues an item for the next pass without the OSCQuery step, also one of another surface
    // (the mutex rule: a toggle switched off by a group member is queued on the member's panel).
    virtual void addTriggeredItem(const std::shared_ptr<UIBuilderItem>& item) = 0;
    // Every control-surface kind leaves its inspector (before one item is inspected alone).
    virtual void uninspectCSItems() = 0;
};
