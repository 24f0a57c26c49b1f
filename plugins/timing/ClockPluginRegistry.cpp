/*
 * Keeps the shared list of clocks and runs the control tick over it. Changes go through the write
 * lock; readers take strong references or names under the read lock and work on those after
 * releasing it. The tick advances a copy of the list, passes torn-down clocks to main for release,
 * and then walks a fixed table of timed kinds.
 */
#include "plugins/timing/ClockPluginRegistry.h"

#include "control/routing/NumFXChainManager.h"
#include "platform/basics/MutNRLockArray.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "plugins/timing/ClockPlugin.h"
#include "plugins/timing/ControlTickSeams.h"
#include "plugins/timing/LFOPlugin.h"
#include "ui/workspace/PLSystemMenus.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QMenu>

#include <exception>

namespace {

const QString kNoClocksTitle = QStringLiteral("No clocks- you need to create one if you want to use this!");

// Never destroyed: the tick may run while the program exits.
MutNRLockArray<ClockPlugin>& registry()
{
    // The static is initialised once even if several threads arrive together, and the flag is set
    // inside the initialiser, so no caller sees the array without it.
    static auto* r = [] {
        auto* a = new MutNRLockArray<ClockPlugin>();
        a->setZwrFlag(true);
        return a;
    }();
    return *r;
}

// A null complete means nothing is reported for that kind. The kind string is also the key given
// to the seam, so renaming one changes which callbacks run.
struct TimedStep {
    const char* kind;
    void (*complete)();
    void (*builtIn)() = nullptr;   // a kind of this folder is called directly; the others through the seam
};

// The timed kinds in tick order, with the completion each reports (none for timecode).
constexpr TimedStep kTimedSteps[] = {
    {"TimecodePlugin", nullptr},
    {"CuesPlugin", &NumFXChainManager::CPEvalComplete},
    {"LFOPlugin", &NumFXChainManager::LFOEvalComplete, &LFOPlugin::threadedLFODSCallback},
    {"StepSequencer", &NumFXChainManager::SSEvalComplete},
    {"DataLooper", &NumFXChainManager::DLEvalComplete},
};

} // namespace

void ClockPluginRegistry::setUp()
{
    (void)registry();
}

void ClockPluginRegistry::add(const ClockPtr& plugin)
{
    registry().lockAddObject(plugin);
}

void ClockPluginRegistry::remove(const ClockPlugin* plugin)
{
    // One guard covers both calls, so no reader sees the list between removal and purge. The match
    // is by address, so the caller needs no shared_ptr.
    auto g = registry().writeGuard();
    registry().removeIdenticalPtr(plugin);
    registry().purgeEmptyHolders();
}

QList<ClockPluginRegistry::ClockPtr> ClockPluginRegistry::liveClockPlugins()
{
    return registry().lockCreateArrayCopyFromObjects();
}

std::shared_ptr<PLMenuRep> ClockPluginRegistry::menuRepOfClockPlugins()
{
    auto menu = PLMenuRep::create(QStringLiteral("QWER"));
    menu->setAutoenablesItems(false);
    QStringList titles;
    bool any = false;
    {
        auto g = registry().readGuard();
        // This counts entries, while the titles come only from entries whose object is still
        // there. Clocks A and B give "-", "A", "B"; clocks sharing a name are each listed.
        any = !registry().array().isEmpty();
        for (const auto& holder : registry().array())
            if (const auto c = holder.object())
                titles.append(c->pluginName());
    }
    if (!any) {
        menu->addItemWithTitle(kNoClocksTitle);
        return menu;
    }
    menu->addItemWithTitle(QStringLiteral("-"));
    for (const QString& t : titles)
        menu->addItemWithTitle(t);
    return menu;
}

QMenu* ClockPluginRegistry::menuOfClockPlugins(QWidget* parent)
{
    const auto rep = menuRepOfClockPlugins();
    rep->hierNullifyTargetsAndActions();
    QMenu* menu = PLSystemMenus::createNSMenuFromMe(*rep);
    // setParent with a parent alone would reset the window flags and turn the popup into an
    // embedded child, so the menu's own flags are passed back in. Without a parent the caller owns
    // the menu.
    if (menu && parent)
        menu->setParent(parent, menu->windowFlags());
    return menu;
}

ClockPluginRegistry::ClockPtr ClockPluginRegistry::findClockNamed(const QString& name)
{
    // Only a null name is turned away; an empty one is compared like any other. Among clocks
    // sharing a name the first in the list is answered.
    if (name.isNull())
        return nullptr;
    ClockPtr found;
    {
        auto g = registry().readGuard();
        for (const auto& holder : registry().array()) {
            auto c = holder.object();
            if (c && c->pluginName() == name) {
                found = std::move(c);
                break;
            }
        }
    }
    return found;
}

// Looks at the first entry only, and answers null when the list is empty or that entry's object is
// gone.
ClockPluginRegistry::ClockPtr ClockPluginRegistry::firstClockPluginInstance()
{
    auto g = registry().readGuard();
    return registry().array().isEmpty() ? nullptr : registry().array().first().object();
}

QStringList ClockPluginRegistry::timedPluginKindsInTickOrder()
{
    QStringList kinds;
    for (const TimedStep& s : kTimedSteps)
        kinds.append(QString::fromLatin1(s.kind));
    return kinds;
}

void ClockPluginRegistry::startEvaluatingClocks()
{
    // The copy lets clocks advance without the registry lock held, so adding or removing one need
    // not wait for the walk. A clock added after this point waits for the next tick.
    QList<ClockPtr> clocks = registry().lockCreateArrayCopyFromObjects();
    try {
        for (const ClockPtr& c : clocks)
            c->advanceClock();
    } catch (const std::exception& e) {
        PLLog("\t\terr in %s, caught exception %s", "+[ClockPlugin startEvaluatingClocks]", e.what());
    } catch (...) {
        PLLog("\t\terr in %s, caught exception %s", "+[ClockPlugin startEvaluatingClocks]", "(unknown)");
    }
    // The list tears a plugin down before it lets it go, so one torn down while this tick held it
    // may now be held here alone: it is released on main, where its widgets live.
    QList<ClockPtr> tornDown;
    for (ClockPtr& c : clocks)
        if (c->deleted())
            tornDown.append(std::move(c));
    clocks.clear();
    // The body is empty because the captured list is what matters: its references go when the
    // lambda does.
    if (!tornDown.isEmpty())
        runOnMain([held = std::move(tornDown)] {});

    // Must come before the first step; any later and it would follow completions already reported
    // in this tick.
    NumFXChainManager::resetLFOandSSandDRandCPEval();
    for (const TimedStep& step : kTimedSteps) {
        // Each kind has its own try, so a throw ends that kind alone. If LFOPlugin throws, its
        // completion is still reported below and StepSequencer runs next.
        try {
            if (step.builtIn)
                step.builtIn();
            else
                ControlTickSeams::timedPluginCallbacks.runEach({QString::fromLatin1(step.kind)});
        } catch (const std::exception& e) {
            PLLog("\t\terr in %s, caught exception %s", step.kind, e.what());
        } catch (...) {
            PLLog("\t\terr in %s, caught exception %s", step.kind, "(unknown)");
        }
        if (step.complete)
            step.complete();
    }
}
