/*
 * Owns the four receiver panes and connects them to the rest of the program. A receiver hands its
 * class name to the routing seam, which finds the pane by that name and returns its link. The
 * set-up and the lookup both reach the panes through one function, so whichever runs first makes
 * them.
 */
#include "control/routing/panels/RoutingPanelsSetUp.h"

#include "app/services/ApplicationSeams.h"
#include "control/routing/BoolNodeReceiver.h"
#include "control/routing/ColorNodeReceiver.h"
#include "control/routing/FloatNodeReceiver.h"
#include "control/routing/RoutingSeams.h"
#include "control/routing/StringNodeReceiver.h"
#include "control/routing/panels/BoolNodeReceiverInsp.h"
#include "control/routing/panels/FloatNodeReceiverInsp.h"
#include "control/routing/panels/StringColorReceiverInsps.h"
#include "ui/workspace/InspChainManager.h"

#include <array>

namespace RoutingPanelsSetUp {

namespace {
using Panes = std::array<std::shared_ptr<PLNodeReceiverInspector>, 4>;
// A function-local static is built on first use, and the language makes that initialisation
// thread-safe.
const Panes& panes()
{
    // Made once for the process: the receivers keep finding the same panes.
    static const Panes made{std::make_shared<BoolNodeReceiverInspector>(), std::make_shared<FloatNodeReceiverInspector>(),
                            std::make_shared<StringNodeReceiverInspector>(), std::make_shared<ColorNodeReceiverInspector>()};
    return made;
}
} // namespace

void setUp()
{
    // The initialiser of this static runs on the first call only, so a repeated set-up does not
    // register the panes twice.
    static const bool registered = [] {
        for (const auto& pane : panes())
            InspectorChainManager::registerInspectorObject(pane);
        // A save, an open and the tabs' selections clear the panes through the application's
        // uninspect steps.
        ApplicationSeams::uninspectAll.set(QStringLiteral("BoolNodeReceiver"), [] { BoolNodeReceiver::uninspectAll(); });
        ApplicationSeams::uninspectAll.set(QStringLiteral("FloatNodeReceiver"), [] { FloatNodeReceiver::uninspectAll(); });
        ApplicationSeams::uninspectAll.set(QStringLiteral("StringNodeReceiver"), [] { StringNodeReceiver::uninspectAll(); });
        ApplicationSeams::uninspectAll.set(QStringLiteral("ColorNodeReceiver"), [] { ColorNodeReceiver::uninspectAll(); });
        return true;
    }();
    (void)registered;
    // Stands outside the one-time block, so every call installs the answer again.
    RoutingSeams::receiverInspectorInstance.set([](const QString& className) -> std::shared_ptr<NodeReceiverPaneProtocol> {
        const auto pane = receiverInspector(className);
        return pane ? pane->paneLink() : nullptr;
    });
}

std::shared_ptr<PLNodeReceiverInspector> receiverInspector(const QString& className)
{
    for (const auto& pane : panes())
        if (pane->className() == className)
            return pane;
    // Reached for a name none of the four panes carries; the seam then answers null as well.
    return nullptr;
}

} // namespace RoutingPanelsSetUp
