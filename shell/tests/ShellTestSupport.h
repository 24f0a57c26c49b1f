#pragma once
// Control-input managers for the shell's tests: the OSC manager on its own address space, a MIDI
// manager with no system MIDI, a DMX manager on a free loopback port (not started until the
// launch starts it). All on the standard defaults of the test program.
#include "shell/ControlInputLaunch.h"
#include "shell/LaunchTable.h"

#include "platform/osc/OSCAddressSpace.h"
#include "platform/testing/PLWaitFor.h"

namespace shelltest {

inline ControlInputManagers testManagers()
{
    ControlInputManagers m;
    m.osc = M5OSCManager::create(OSCAddressSpace::createWithName());
    m.midi = M5MIDIManager::create(M5MIDIManagerSettings{});
    m.dmx = M5DMXManager::create(PLLightingSettings{0, 0});
    return m;
}

// The program's launch with the test's managers, as far as its main interface (the controller
// and everything made before it); the hand-over of desktop files, the built-in audio devices and
// the canvas's audio mixes are left out: they reach the session's bus and sound server.
class TestLaunch {
public:
    static inline const QString kController = QStringLiteral("application controller with the OSC, MIDI and DMX managers");
    // Where a launch without the subsystems' class set-up starts (tests without a display).
    static inline const QString kControllerClassSetUp = QStringLiteral("controller class set-up: AdHoc queue and log folder");
    enum class From { Start, ControllerClassSetUp };

    explicit TestLaunch(ControlInputManagers managers = testManagers(), const QString& before = QStringLiteral("main interface"),
                        From from = From::Start)
        : launch_(LaunchOptions{}, std::move(managers))
    {
        leaveOut_ = QStringList{QStringLiteral("file hand-over"), QStringLiteral("built-in audio devices"),
                                QStringLiteral("canvas audio mixes")};
        if (from == From::ControllerClassSetUp) {
            const QStringList names = launch_.table().names();
            leaveOut_ += names.mid(0, names.indexOf(kControllerClassSetUp));
        }
        start(before);
    }
    AppController& controller() { return *launch_.controller(); }
    LaunchTable& table() { return launch_.table(); }
    void start(const QString& before = QString()) { launch_.table().start(before, leaveOut_); }
    // What the event loop's first turn starts, once it has run; the delayed launch comes later.
    bool finishLaunching()
    {
        start();
        return PLWaitFor([&] { return launch_.table().hasStarted(QStringLiteral("termination signal at launch")); });
    }
    // The quit's stops down to the controller, which lives on until the launch goes.
    void quitButKeepTheController() { launch_.table().stop(kController); }

private:
    ProgramLaunch launch_;
    QStringList leaveOut_;
};

} // namespace shelltest
