#pragma once
// What the stand-alone item tests share: an inspector pane that keeps what it shows and tells the
// objects, registered for every inspector name; the receiver tests' fake pane for the receivers;
// and the OSCQuery drop resolver over a table of remote values.
#include "app/services/ApplicationSeams.h"
#include "control/routing/NodeReceiverPaneProtocol.h"
#include "control/routing/PLNodeReceiver.h"
#include "control/routing/RoutingSeams.h"
#include "control/routing/tests/ReceiverTestSupport.h"
#include "ui/items/PLUIObject.h"
#include "ui/workspace/models/InspObjectProtocol.h"

#include <QHash>
#include <QString>

#include <memory>

struct FakePane : InspectorPaneProtocol {
    QList<std::shared_ptr<MirxObject>> shown;
    int refreshes = 0;
    static void tell(const std::shared_ptr<MirxObject>& o, bool on)
    {
        if (auto i = std::dynamic_pointer_cast<InspectableObjectProtocol>(o))
            i->setInspected(on);
    }
    void inspectThisObject(const std::shared_ptr<MirxObject>& o) override
    {
        if (shown.size() == 1 && shown.at(0) == o)
            return;
        uninspectAll();
        shown = {o};
        tell(o, true);
    }
    void inspectThisObjectToo(const std::shared_ptr<MirxObject>& o) override
    {
        if (shown.contains(o))
            return;
        shown << o;
        tell(o, true);
    }
    void uninspectThisObject(const std::shared_ptr<MirxObject>& o) override
    {
        if (shown.removeAll(o))
            tell(o, false);
    }
    void uninspectAll() override
    {
        const auto old = shown;
        shown.clear();
        for (const auto& o : old)
            tell(o, false);
    }
    std::shared_ptr<MirxObject> firstInspectedObject() const override { return shown.value(0); }
    QList<std::shared_ptr<MirxObject>> inspectedObjects() const override { return shown; }
    bool isInspecting(const MirxObject* o) const override
    {
        for (const auto& s : shown)
            if (s.get() == o)
                return true;
        return false;
    }
    bool needsRefresh() const override { return refreshes > 0; }
    void setNeedsRefresh(bool) override { ++refreshes; }
};

// Registers one fake pane per item inspector name (and their "uninspectAll" for the low-level
// uninspect), one receiver pane for both receiver classes, and remote OSCQuery values by server;
// everything is unset again at the end.
struct InspectionFixture {
    QHash<QString, std::shared_ptr<FakePane>> panes;
    std::shared_ptr<FakeInspector> receiverPane = std::make_shared<FakeInspector>();
    QHash<QString, PLUIObjectOSCSendTarget> remote;   // server name + "|" + address -> value

    InspectionFixture()
    {
        for (const char* name : {"ColorUIInspector", "ColorWheelInspector", "TestHolderInspector"})
            panes.insert(QString::fromLatin1(name), std::make_shared<FakePane>());
        InspectionSeams::inspectorNamed.set([this](const QString& name) -> std::shared_ptr<InspectorPaneProtocol> {
            return panes.value(name);
        });
        for (auto it = panes.cbegin(); it != panes.cend(); ++it) {
            const auto pane = it.value();
            const QString cls = it.key().chopped(QStringLiteral("Inspector").size());
            ApplicationSeams::uninspectAll.set(cls, [pane] { pane->uninspectAll(); });
        }
        RoutingSeams::receiverInspectorInstance.set(
            [this](const QString&) -> std::shared_ptr<NodeReceiverPaneProtocol> { return receiverPane; });
        UIItemsSeams::resolveOSCSendDrop.set(
            [this](const QString& server, const QVariantMap& ref) -> std::optional<PLUIObjectOSCSendTarget> {
                const QString key = server + QLatin1Char('|') + ref.value(QStringLiteral("a")).toString();
                if (!remote.contains(key))
                    return std::nullopt;
                return remote.value(key);
            });
    }
    ~InspectionFixture()
    {
        InspectionSeams::inspectorNamed.set(nullptr);
        for (auto it = panes.cbegin(); it != panes.cend(); ++it)
            ApplicationSeams::uninspectAll.set(it.key().chopped(QStringLiteral("Inspector").size()), nullptr);
        RoutingSeams::receiverInspectorInstance.set(nullptr);
        UIItemsSeams::resolveOSCSendDrop.set(nullptr);
    }
    std::shared_ptr<FakePane> pane(const char* name) const { return panes.value(QString::fromLatin1(name)); }
};
