#pragma once
// A control surface as the items and expressions see it, for tests: a plugin name, the OSCQuery
// switch, and the reports it gets. csItemUsed does what the panel does with a use: it sends the item's OSCQuery
// value message into the OSCQuery space after recording it on the item, so the item's own echo
// comes back to it. With `keep` off the reports are not kept: a long run (a bench) then holds
// no more than the panel does.
#include "plugins/control-surface/models/ControlSurfaceItem.h"
#include "plugins/control-surface/models/ControlSurfaceItemOwner.h"
#include "control/input/M5OSCManager.h"
#include "ui/builder/models/UIBuilderItem.h"

#include <QList>

#include <atomic>

class CSFakeOwner : public ControlSurfaceItemOwner {
public:
    explicit CSFakeOwner(QString name = QStringLiteral("CS")) : name_(std::move(name)) {}
    QString pluginName() const override { return name_; }
    bool oscQueryEnableState() const override { return oscq.load(); }
    bool ownerDeleted() const override { return false; }
    void csItemUsed(const std::shared_ptr<UIBuilderItem>& item) override
    {
        if (keep)
            used.append(item);
        const auto cs = std::dynamic_pointer_cast<ControlSurfaceItem>(item);
        if (!cs)
            return;
        if (auto message = cs->createOSCQValueMessage()) {
            cs->setLastPublishedOSCQMsg(message);
            if (keep)
                published.append(message);
            M5OSCManager::oscQueryAddressSpace()->dispatchMessage(message);
        }
    }
    void addTriggeredItem(const std::shared_ptr<UIBuilderItem>& item) override
    {
        if (keep)
            triggered.append(item);
    }
    void uninspectCSItems() override {}

    QList<std::shared_ptr<UIBuilderItem>> used, triggered;
    QList<std::shared_ptr<OSCMessage>> published;
    std::atomic<bool> oscq{true};
    bool keep = true;

private:
    QString name_;
};
