/*
 * Makes the three sender inspectors and publishes them: to the inspector chains, to the un-inspect
 * hooks by kind, and to the seam through which a sender asks for its pane. One function static
 * holds them; set-up fills it and both lookups read it through byName(), so before set-up a lookup
 * gives null.
 */
#include "control/routing/panels/SenderPanelsSetUp.h"

#include <QApplication>

#include "app/services/ApplicationSeams.h"
#include "control/routing/DMXSender.h"
#include "control/routing/MIDISender.h"
#include "control/routing/OSCSender.h"
#include "control/routing/SenderSeams.h"
#include "control/routing/panels/SenderInsps.h"
#include "ui/workspace/InspChainManager.h"

namespace SenderPanels {
namespace {
struct Inspectors {
    std::shared_ptr<MIDISenderInspector> midi;
    std::shared_ptr<OSCSenderInspector> osc;
    std::shared_ptr<DMXSenderInspector> dmx;
};
Inspectors& inspectors()
{
    static Inspectors i;
    return i;
}

// The pointer is borrowed: the static keeps the inspector alive.
SenderInspectorBase* byName(const QString& name)
{
    auto& i = inspectors();
    if (name == QLatin1String(MIDISenderInspector::kClassName))
        return i.midi.get();
    if (name == QLatin1String(OSCSenderInspector::kClassName))
        return i.osc.get();
    if (name == QLatin1String(DMXSenderInspector::kClassName))
        return i.dmx.get();
    return nullptr;
}
} // namespace

void SenderPanelsSetUp()
{
    auto& i = inspectors();
    // The three are made together and not let go again, so midi stands for all of them; without
    // this return a second call would replace and register them anew.
    if (i.midi)
        return;
    i.midi = std::make_shared<MIDISenderInspector>();
    i.osc = std::make_shared<OSCSenderInspector>();
    i.dmx = std::make_shared<DMXSenderInspector>();
    // The casts give the list one element type; three different pointer types would not compile
    // here.
    for (SenderInspectorBase* inspector : {static_cast<SenderInspectorBase*>(i.midi.get()), static_cast<SenderInspectorBase*>(i.osc.get()),
                                           static_cast<SenderInspectorBase*>(i.dmx.get())}) {
        // Their panels need the widget application; without one (a model-only run) they stay unmade.
        if (qobject_cast<QApplication*>(QCoreApplication::instance()))
            inspector->awakeFromNib();
        inspector->setUIItemDescription(QString());
        InspectorChainManager::registerInspectorObject(inspector->sharedInspector());
    }
    ApplicationSeams::uninspectAll.set(QStringLiteral("MIDISender"), [] { MIDISender::uninspectAll(); });
    ApplicationSeams::uninspectAll.set(QStringLiteral("OSCSender"), [] { OSCSender::uninspectAll(); });
    ApplicationSeams::uninspectAll.set(QStringLiteral("DMXSender"), [] { DMXSender::uninspectAll(); });
    // Looks the name up at each call; an unknown name gives null.
    SenderSeams::inspectorInstance.set([](const QString& name) -> std::shared_ptr<SenderPaneProtocol> {
        SenderInspectorBase* inspector = byName(name);
        return inspector ? inspector->pane() : nullptr;
    });
}

std::shared_ptr<InspectorObject> senderInspectorNamed(const QString& className)
{
    SenderInspectorBase* inspector = byName(className);
    return inspector ? inspector->sharedInspector() : nullptr;
}

} // namespace SenderPanels
