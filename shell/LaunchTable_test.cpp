#include "shell/LaunchTable.h"

#include "platform/testing/PLWaitFor.h"
#include "shell/tests/TreeSources.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

using When = LaunchTable::When;

// The numbered list under a "## <title>" heading of docs/startup.md: each item's `name`.
QStringList listOfStartupDoc(const QString& title)
{
    QFile file(QStringLiteral(MIRX_SOURCE_DIR "/docs/startup.md"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression item(QStringLiteral(R"(^\d+\. `([^`]+)`\s*$)"));
    QStringList out;
    bool inside = false;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("## ")))
            inside = line.mid(3).trimmed() == title;
        else if (const auto m = item.match(line); inside && m.hasMatch())
            out.append(m.captured(1));
    }
    return out;
}

} // namespace

// The program's order is what the subsystems rely on, and docs/startup.md says it: the plugin
// kinds and effects before the canvas, the canvas before the controller and its managers, the
// managers before the class set-up that needs them, the interface before launching finishes, and
// the delayed launch a quarter of a second after the render thread and the stored window frames.
// The quit stops the plugins first and the managers in a fixed order.
TEST(ProgramLaunchTable, StartsAndQuitsInTheOrderOfTheStartupDoc)
{
    ProgramLaunch launch;   // makes the table; starts nothing
    const LaunchTable& table = launch.table();
    EXPECT_FALSE(launch.controller());
    const QStringList launchOrder = listOfStartupDoc(QStringLiteral("Start-up"));
    const QStringList quitOrder = listOfStartupDoc(QStringLiteral("Quit"));
    ASSERT_GT(launchOrder.size(), 10) << "docs/startup.md lists the start-up";
    ASSERT_GT(quitOrder.size(), 10) << "docs/startup.md lists the quit";
    // Compared as text, so that a failure shows the two orders line by line.
    const auto lines = [](const QStringList& l) { return l.join(QLatin1Char('\n')).toStdString(); };
    EXPECT_EQ(lines(table.names()), lines(launchOrder));
    EXPECT_EQ(lines(table.stopOrder()), lines(quitOrder));

    QSet<QString> seen;
    const qsizetype firstLoopStep = table.names().indexOf("files tab and relinking window");
    ASSERT_GT(firstLoopStep, 0);
    for (const LaunchTable::Step& step : table.steps()) {
        EXPECT_FALSE(step.subsystem.isEmpty()) << qPrintable(step.name);
        EXPECT_TRUE(step.start || step.stop) << qPrintable(step.name);
        EXPECT_FALSE(seen.contains(step.name)) << qPrintable(step.name);
        seen.insert(step.name);
        // What waits for the event loop: nothing before the controller's interface is up.
        const bool afterLoop = step.when != When::Now;
        EXPECT_EQ(afterLoop, table.names().indexOf(step.name) >= firstLoopStep) << qPrintable(step.name);
    }
    const auto delayed = std::find_if(table.steps().begin(), table.steps().end(),
                                      [](const LaunchTable::Step& s) { return s.name == "delayed launch"; });
    ASSERT_NE(delayed, table.steps().end());
    EXPECT_EQ(delayed->when, When::AfterEventLoopDelay);
    EXPECT_EQ(delayed->delayMs, 250);
}

// Quit work is a step's stop. A program without the launch table (a test's or a bench's main)
// runs the exit work the subsystems add (platform/foundation/PLExitWork.h) instead; no source
// outside the shell hooks the application's quit.
TEST(ProgramLaunchTable, NoSourceOutsideTheShellHooksTheQuit)
{
    static const QRegularExpression hook(QStringLiteral(R"(\baboutToQuit\b|\bqAddPostRoutine\s*\()"));
    const QList<treesources::Source> sources = treesources::programSources(QStringLiteral(MIRX_SOURCE_DIR));
    ASSERT_GT(sources.size(), 100);
    for (const treesources::Source& s : sources) {
        if (s.path.startsWith(QLatin1String("shell/")))
            continue;
        EXPECT_FALSE(s.code.contains(hook)) << s.path.toStdString()
                                            << " hooks the application's quit: make it a step's stop in shell/LaunchTable.cpp";
    }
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
