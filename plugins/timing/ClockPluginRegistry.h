#pragma once
// The live Clock plugins in creation order, and the control tick that walks them. The tick
// (startEvaluatingClocks) runs every clock's step, then the timed plugins in their order, each
// completion reported; clock pickers list the clocks (menuRepOfClockPlugins), search them
// (findClockNamed) and fall back to the first.
//
// Threads: read on any thread under the read lock (copies only), changed under the write lock
// (add when a plugin is made, remove as it is torn down, both on main). The tick runs on "DSProc"
// only, so ticks never overlap. The registry is never destroyed: the tick may run while the
// program exits.
#include <QList>
#include <QStringList>

#include <memory>

class ClockPlugin;
class PLMenuRep;
class QMenu;
class QWidget;

class ClockPluginRegistry {
public:
    using ClockPtr = std::shared_ptr<ClockPlugin>;

    // Makes the registry before any tick reads it; harmless to repeat.
    static void setUp();
    static void add(const ClockPtr& plugin);
    static void remove(const ClockPlugin* plugin);

    static QList<ClockPtr> liveClockPlugins();
    static ClockPtr findClockNamed(const QString& name);
    static ClockPtr firstClockPluginInstance();
    // "-" then every clock's name; the "no clocks" line alone when there is none.
    static std::shared_ptr<PLMenuRep> menuRepOfClockPlugins();
    // A real menu of that model, every target and action cleared. Main thread.
    static QMenu* menuOfClockPlugins(QWidget* parent = nullptr);

    // The control tick: every live clock's step (a throw ends that walk, logged), then the timed
    // plugins in their order, each completion reported. On "DSProc".
    static void startEvaluatingClocks();
    // The order the timed kinds run in after the clocks, and the completion each one reports.
    static QStringList timedPluginKindsInTickOrder();
};
