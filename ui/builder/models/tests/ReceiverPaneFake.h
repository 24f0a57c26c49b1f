#pragma once
// A receiver inspector pane for tests: it shows what it is asked to, one receiver or several, and
// tells them setInspected. Named apart from the other fake inspectors of the tests, which a test
// program holding both would otherwise merge into one class.
#include "control/routing/NodeReceiverPaneProtocol.h"
#include "control/routing/PLNodeReceiver.h"

#include <QList>

#include <memory>

struct ReceiverPaneFake : NodeReceiverPaneProtocol {
    QList<std::shared_ptr<PLNodeReceiver>> shown;
    void inspectThisObject(const std::shared_ptr<PLNodeReceiver>& r) override
    {
        uninspectAll();
        inspectThisObjectToo(r);
    }
    void inspectThisObjectToo(const std::shared_ptr<PLNodeReceiver>& r) override
    {
        shown << r;
        r->setInspected(true);
    }
    void uninspectThisObject(PLNodeReceiver* r) override
    {
        shown.removeIf([r](const auto& o) { return o.get() == r; });
        r->setInspected(false);
    }
    void uninspectAll() override
    {
        const auto old = shown;
        shown.clear();
        for (const auto& o : old)
            o->setInspected(false);
    }
    std::shared_ptr<PLNodeReceiver> firstInspectedObject() const override { return shown.value(0); }
    void setNeedsRefresh(bool) override {}
};
