#pragma once
// The program's launch and quit in one place: an ordered list of steps, each with its name, the
// subsystem it brings up, a start and a stop. The launch runs the starts forward; the quit runs
// the stops of the steps that started, in reverse.
//
// A step starts now (before the event loop), at the first turn of the event loop, or a delay
// after that turn: the later kinds are queued in table order when the launch passes them, so
// they keep their place among each other.
//
// ProgramLaunch is the program's own table (see steps() in LaunchTable.cpp for the order).
// Main thread only.
#include "shell/ControlInputLaunch.h"
#include "shell/LaunchOptions.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class AppController;

class LaunchTable {
public:
    enum class When {
        Now,                  // as the launch passes it
        EventLoopStarted,     // at the first turn of the event loop
        AfterEventLoopDelay,  // delayMs after that turn
    };
    struct Step {
        QString name;
        QString subsystem;
        When when = When::Now;
        std::function<void()> start;       // may be empty for a step that only stops
        std::function<void()> stop = {};   // may be empty
        int delayMs = 0;              // AfterEventLoopDelay only
    };

    explicit LaunchTable(std::vector<Step> steps);
    ~LaunchTable();
    LaunchTable(const LaunchTable&) = delete;
    LaunchTable& operator=(const LaunchTable&) = delete;

    const std::vector<Step>& steps() const { return steps_; }
    QStringList names() const;
    // The names of the steps with a stop, in the order the quit runs them.
    QStringList stopOrder() const;

    // Runs (or queues) every step not yet passed, up to but not including `before` (all when
    // empty); steps named in `leaveOut` are passed without starting.
    void start(const QString& before = QString(), const QStringList& leaveOut = {});
    bool hasStarted(const QString& name) const;
    // The stops of the steps that started, last first, down to but not including `downTo` (all
    // when empty); each runs once. Queued steps that have not run yet are dropped.
    void stop(const QString& downTo = QString());

private:
    void run(size_t index);

    std::vector<Step> steps_;
    std::vector<bool> started_;
    size_t next_ = 0;
    std::unique_ptr<QObject> queue_;   // the context of queued steps: they go with it
};

// The launched program: the application controller and the table that makes and ends it.
class ProgramLaunch {
public:
    // With the application's OSC, MIDI and DMX managers, or with the ones given (tests).
    explicit ProgramLaunch(LaunchOptions options = {}, ControlInputManagers managers = {});
    // Ends the controller if the quit has not; runs no other stop.
    ~ProgramLaunch();
    ProgramLaunch(const ProgramLaunch&) = delete;
    ProgramLaunch& operator=(const ProgramLaunch&) = delete;

    LaunchTable& table() { return *table_; }
    // Null before the controller's step.
    AppController* controller() const { return controller_.get(); }
    // Set by a termination signal that arrives before the event loop runs: the launch then quits
    // at the loop's first turn.
    void setSignalledEarly() { signalledEarly_ = true; }

private:
    std::vector<LaunchTable::Step> steps();

    LaunchOptions options_;
    ControlInputManagers managers_;
    std::unique_ptr<AppController> controller_;
    bool signalledEarly_ = false;
    std::unique_ptr<LaunchTable> table_;
};
