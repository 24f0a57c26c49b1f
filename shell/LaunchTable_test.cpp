#include "shell/LaunchTable.h"

#include "platform/testing/PLWaitFor.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

using When = LaunchTable::When;

} // namespace

// The program's order is what the subsystems rely on: the plugin kinds and effects before the
// canvas, the canvas before the controller and its managers, the managers before the class
// set-up that needs them, the interface before launching finishes, and the delayed launch a
// quarter of a second after the render thread and the stored window frames.
TEST(ProgramLaunchTable, StartsInTheLaunchOrderAndQuitsInReverse)
{
    ProgramLaunch launch;   // makes the table; starts nothing
    const LaunchTable& table = launch.table();
    EXPECT_FALSE(launch.controller());
    const QStringList expected = {
        // the subsystems' class set-up
        "generator folders and movie backends",
        "UI items",
        "video and value effects",
        "asset libraries",
        "builders' elements",
        "remote item views",
        "multi element views",
        "remote element views",
        "plugin kinds",
        "plugin list",
        "assets tab",
        "video inputs tab",
        "preset list",
        "composition-hosting plugins and media bin inspectors",
        "built-in audio devices",
        // the controller's class set-up and its initialiser
        "controller class set-up: AdHoc queue and log folder",
        "seams",
        "application object",
        "statistics checker",
        "layers",
        "canvas",
        "layer list, preset tab and template managers",
        "application controller with the OSC, MIDI and DMX managers",
        "item views, routing panels and tabs",
        "control tick",
        "control input preferences",
        "file hand-over",
        "main interface",
        "preferences window",
        "canvas audio mixes",
        "layers from the command line",
        "demo project",
        "timed quit",
        // launching has finished
        "new project's plugins",
        "top layer's tabs",
        "UI-item render thread",
        "recent projects",
        "version check",
        "delayed launch",
        "inspectors",
        "window frames",
        "plugin windows apart",
        "display awake",
        "hardware usage item",
        "lock screen setting",
        "media library",
        "crash reports",
        "end-to-end hooks",
        "termination signal at launch",
    };
    EXPECT_EQ(table.names(), expected);

    // The managers stop in a fixed order: the OSCQuery server and DMX with the control input,
    // then the control tick, then OSC and MIDI with the controller, then the canvas's passes, the
    // built-in devices last.
    const QStringList quit = {
        "crash reports",
        "media library",
        "hardware usage item",
        "display awake",
        "window frames",
        "inspectors",
        "recent projects",
        "UI-item render thread",
        "demo project",
        "canvas audio mixes",
        "preferences window",
        "main interface",
        "control input preferences",
        "control tick",
        "application controller with the OSC, MIDI and DMX managers",
        "canvas",
        "built-in audio devices",
        "video inputs tab",
        "asset libraries",
    };
    EXPECT_EQ(table.stopOrder(), quit);

    QSet<QString> seen;
    for (const LaunchTable::Step& step : table.steps()) {
        EXPECT_FALSE(step.subsystem.isEmpty()) << qPrintable(step.name);
        EXPECT_TRUE(step.start) << qPrintable(step.name);
        EXPECT_FALSE(seen.contains(step.name)) << qPrintable(step.name);
        seen.insert(step.name);
        // What waits for the event loop: nothing before the controller's interface is up.
        const bool afterLoop = step.when != When::Now;
        EXPECT_EQ(afterLoop, table.names().indexOf(step.name) >= table.names().indexOf("new project's plugins"))
            << qPrintable(step.name);
    }
    const auto delayed = std::find_if(table.steps().begin(), table.steps().end(),
                                      [](const LaunchTable::Step& s) { return s.name == "delayed launch"; });
    ASSERT_NE(delayed, table.steps().end());
    EXPECT_EQ(delayed->when, When::AfterEventLoopDelay);
    EXPECT_EQ(delayed->delayMs, 250);
}

// A table of recording steps: the kinds keep their order among each other, a quit stops only
// what started, last first and once, and drops what is still queued.
TEST(LaunchTable, RunsEachKindInOrderAndStopsWhatStartedInReverse)
{
    QStringList log;
    auto step = [&log](const QString& name, When when, bool withStop = true, int delayMs = 0) {
        LaunchTable::Step s{name, QStringLiteral("test"), when, [&log, name] { log << "start " + name; }, {}, delayMs};
        if (withStop)
            s.stop = [&log, name] { log << "stop " + name; };
        return s;
    };
    {
        LaunchTable table({step("a", When::Now), step("loop 1", When::EventLoopStarted),
                           step("later", When::AfterEventLoopDelay, true, 30), step("loop 2", When::EventLoopStarted),
                           step("b", When::Now, false), step("left out", When::Now), step("c", When::Now)});
        table.start(QStringLiteral("left out"));
        EXPECT_EQ(log, (QStringList{"start a", "start b"})) << "the queued kinds wait for the event loop";
        table.start(QString(), {QStringLiteral("left out")});
        EXPECT_EQ(log, (QStringList{"start a", "start b", "start c"}));
        ASSERT_TRUE(PLWaitFor([&] { return table.hasStarted("later"); }));
        EXPECT_EQ(log.mid(3), (QStringList{"start loop 1", "start loop 2", "start later"}));
        EXPECT_FALSE(table.hasStarted("left out"));

        log.clear();
        table.stop(QStringLiteral("loop 1"));   // down to a step, as a quit that keeps the earlier ones
        EXPECT_EQ(log, (QStringList{"stop c", "stop loop 2", "stop later"}));
        log.clear();
        table.stop();
        table.stop();
        EXPECT_EQ(log, (QStringList{"stop loop 1", "stop a"}));
    }
    log.clear();
    {
        LaunchTable table({step("a", When::Now), step("queued", When::EventLoopStarted),
                           step("delayed", When::AfterEventLoopDelay, true, 10)});
        table.start();
        table.stop();
        PLWaitFor([] { return false; }, std::chrono::milliseconds(100));
        EXPECT_EQ(log, (QStringList{"start a", "stop a"})) << "a quit before the loop ran drops the queued steps";
    }
}
