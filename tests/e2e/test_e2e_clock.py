"""End-to-end cases of the Clock plugin: the new project's Clock publishes its time under "/Clock/...",
takes a tempo typed into its BPM field, and sends MIDI clock to a JACK MIDI client from outside
(the bare peer tests/peers/mirx_peer_jackclock), driven and read back through the test hooks
"testHookClock..." (shell/TestHooks.h).
Run one case: MIRX6=build/Mirx6 python3 tests/e2e/test_e2e_clock.py ClockPlugin.test_the_new_projects_clock_runs_and_takes_a_typed_tempo
"""
import json
import os
import statistics
import subprocess
import sys
import threading

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import AppCase, _LineReader, ensure_jack, jack_ports, read_plist, run_cases, wait_for, wait_for_plist  # noqa: E402


def peer_path():
    return os.path.join(os.path.dirname(os.environ.get("MIRX6", "build/Mirx6")), "tests", "peers", "mirx_peer_jackclock")


class ClockPeer(_LineReader):
    """The bare JACK MIDI clock peer as client `name`; what reaches its "clock in" port is kept.
    Its commands come on its standard input, which stays open until it is closed."""

    def __init__(self, name):
        ensure_jack()
        self.name = name
        self.lines = []
        self._lock = threading.Lock()
        self.proc = subprocess.Popen([peer_path(), name], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, text=True)
        self._thread = threading.Thread(target=self._read, daemon=True)
        self._thread.start()
        self.wait_for_line(r"^ready ", 10)

    def close(self):
        if self.proc.poll() is None:
            self.proc.stdin.write("quit\n")
            self.proc.stdin.flush()
        self.proc.stdin.close()
        super().close()

    def received(self, byte):
        out = []
        for line in self.taken():
            parts = line.split(" ")
            if len(parts) == 5 and parts[0] == "in" and parts[1] == "0" and parts[4] == byte:
                out.append(int(parts[3]))
        return out


class ClockPlugin(AppCase):
    def launch_with_clock(self):
        folder = os.path.dirname(self.media_path("x"))
        self.state_path = os.path.join(folder, "clock.plist")
        self.commands_path = os.path.join(folder, "clock-commands.jsonl")
        open(self.commands_path, "w").close()
        self.app = self.launch(defaults={"testHookClockStatePath": self.state_path,
                                         "testHookClockCommandsPath": self.commands_path})
        return self.state(lambda s: s.get("name"), "the new project's Clock")

    def read_state(self):
        return read_plist(self.state_path)

    def state(self, test=lambda s: True, what="the clock's state", timeout=20):
        return wait_for_plist(self.state_path, test, what, timeout)

    def command(self, **command):
        with open(self.commands_path, "a") as f:
            f.write(json.dumps(command) + "\n")

    def test_the_new_projects_clock_runs_and_takes_a_typed_tempo(self):
        state = self.launch_with_clock()
        self.assertEqual(state["name"], "Clock")
        state = self.state(lambda s: "BPM" in s["nodes"] and "Time" in s["nodes"], "the clock's nodes")
        self.assertAlmostEqual(state["nodes"]["BPM"], 120.0, places=3)
        self.assertEqual(state["nodes"]["Running"], 1.0)
        self.assertAlmostEqual(state["measureDuration"], 2.0)
        # The control tick moves its time on every canvas pass.
        first = state["nodes"]["Time"]
        self.state(lambda s: s["nodes"]["Time"] > first + 0.25, "the clock's time to advance")
        for name in ("Beats/Beat01", "Bars/02 Bars", "MeasurePosition"):
            self.assertIn(name, state["nodes"])

        self.command(op="bpm", value=90)
        state = self.state(lambda s: abs(s["nodes"]["BPM"] - 90.0) < 1e-3, "90 BPM on /Clock/BPM")
        self.assertAlmostEqual(state["measureDuration"], 4 * 60 / 90.0, places=6)
        # No tempo at all is refused: the clock keeps its own.
        self.command(op="bpm", value=-30)
        self.command(op="bpm", value=150)
        state = self.state(lambda s: abs(s["nodes"]["BPM"] - 150.0) < 1e-3, "150 BPM on /Clock/BPM")
        self.assertAlmostEqual(state["measureDuration"], 1.6, places=6)

    def test_midi_clock_goes_out_to_a_chosen_destination(self):
        self.assertTrue(os.path.exists(peer_path()), "build the mirx_peer_jackclock target")
        with ClockPeer("e2e-clock") as peer:
            wait_for(lambda: "e2e-clock:clock in" in jack_ports(), 10, "the peer's input port")
            self.launch_with_clock()
            self.state(lambda s: "clock in" in s["midiDestinations"], "the peer among the MIDI destinations")
            self.command(op="bpm", value=125)
            self.state(lambda s: abs(s["nodes"].get("BPM", 0) - 125.0) < 1e-3, "125 BPM")
            self.assertEqual(peer.received("f8"), [], "nothing is sent before the destination is chosen")
            self.command(op="midiClockOut", device="clock in", on=True)
            wait_for(lambda: len(peer.received("f8")) >= 150, 20, "timing clocks at the peer")
            ticks = peer.received("f8")[-120:]
            gaps = [b - a for a, b in zip(ticks, ticks[1:])]
            # 24 timing clocks a beat: at 125 BPM one every 20 ms.
            self.assertAlmostEqual(statistics.median(gaps) / 1e6, 20.0, delta=0.5)
            self.command(op="midiClockOut", device="clock in", on=False)
            counts = []

            def settled():
                counts.append(len(peer.received("f8")))
                return len(counts) > 5 and counts[-1] == counts[-6]
            wait_for(settled, 10, "the timing clocks to stop", interval=0.1)


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
