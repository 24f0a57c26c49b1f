"""End-to-end cases of the Clock plugin: the new project's Clock publishes its time under "/Clock/...",
takes a tempo typed into its BPM field, sends MIDI clock to a JACK MIDI client from outside (the
bare peer tests/peers/mirx_peer_jackclock) and follows that peer's MIDI clock, and follows and leads
an Ableton Link session with a second peer (tests/peers/mirx_peer_link, loopback only). Its modes,
MIDI source, Link and MIDI clock out are chosen on its panel and settings (xdotool); the test hooks
"testHookClock..." (shell/TestHooks.h) set a tempo up and read back what the screen does not show.
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_clock.py ClockPlugin.test_the_new_projects_clock_runs_and_takes_a_typed_tempo
"""
import json
import os
import re
import signal
import statistics
import subprocess
import sys
import threading
import time

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mirx_e2e  # noqa: E402
from mirx_e2e import (AppCase, ScreenWidgets, _LineReader, ensure_jack, jack_log_mark, jack_ports, key, point_at,  # noqa: E402
                      quietly, read_plist, run_cases, wait_for, wait_for_plist, xdotool)


def kernel_stalls(client, mark):
    """Cycles since `mark` (jack_log_mark()) in which the server logged `client` woken and not
    given the CPU (its thread still waiting in libjack: the kernel's doing, not the client's);
    None when the server's log is not this case's."""
    if mark is None or jack_log_mark() is None:
        return None
    with open(mirx_e2e._jack_log[0], "rb") as f:
        f.seek(mark)
        said = f.read().decode("utf-8", "replace")
    return said.count("client = %s was not finished, state = Triggered" % client)


def heard_once(lines):
    """The recorder's lines without what one of its callbacks read again. The server runs a client
    twice in one cycle when a sender it waits for finished late and then ran again ("again <frame>
    <frames>": the second callback, on the same frame): what a sender did not write anew meanwhile
    is read again, on the same frames. An event of that callback just as one of the callback before
    (input, frame, bytes) is the same event: its sender wrote it once."""
    out = []
    before = None   # the events of the callback before one that came again, not yet met again
    for line in lines:
        parts = line.split(" ")
        if parts[0] == "again" and len(parts) == 3:
            first, frames = int(parts[1]), int(parts[2])
            before = []
            for earlier in reversed(out):
                p = earlier.split(" ")
                if p[0] == "xrun":
                    continue
                if p[0] != "in" or len(p) != 5 or not first <= int(p[2]) < first + frames:
                    break
                before.append((p[1], p[2], p[4]))
            span = (first, first + frames)
        elif parts[0] == "in" and len(parts) == 5 and before is not None:
            if span[0] <= int(parts[2]) < span[1]:
                if (parts[1], parts[2], parts[4]) in before:
                    before.remove((parts[1], parts[2], parts[4]))
                    continue
            else:
                before = None
        out.append(line)
    return out


def peer_path(name="mirx_peer_jackclock"):
    return os.path.join(os.path.dirname(os.environ.get("MIRX6", "build/Mirx6-test")), "tests", "peers", name)


class _CommandPeer(_LineReader):
    """A test peer whose commands come on its standard input, which stays open until it is closed;
    its output lines are kept."""

    def __init__(self, argv, env=None):
        self.lines = []
        self._lock = threading.Lock()
        self.proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, text=True, env=env)
        self._thread = threading.Thread(target=self._read, daemon=True)
        self._thread.start()

    def send(self, line):
        """Sends one command and waits for the peer to take it."""
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()
        self.wait_for_line(r"^ok %s$" % re.escape(line), 10)

    def close(self):
        if self.proc.poll() is None:
            self.proc.stdin.write("quit\n")
            self.proc.stdin.flush()
        self.proc.stdin.close()
        super().close()


class ClockPeer(_CommandPeer):
    """The bare JACK MIDI clock peer as client `name`; what reaches its "clock in" port is kept.
    A `recorder` has no output port, so that no program joins it to an input of its own: the loop
    would have JACK run the recorder before that program, hearing its clocks a cycle late and, when
    the program misses a cycle, its last clock again (what the program did not send)."""

    def __init__(self, name, recorder=False):
        ensure_jack()
        self.name = name
        super().__init__([peer_path(), name] + (["clock in", "-"] if recorder else []))
        self.wait_for_line(r"^ready ", 10)
        self.realtime = self.wait_for_line(r"^server realtime [01]$", 1).endswith("1")

    def received(self, byte):
        out = []
        for line in self.taken():
            parts = line.split(" ")
            if len(parts) == 5 and parts[0] == "in" and parts[1] == "0" and parts[4] == byte:
                out.append(int(parts[3]))
        return out


class LinkPeer(_CommandPeer):
    """A plain Ableton Link session on the loopback interface, started at `tempo`."""

    def __init__(self, tempo):
        super().__init__([peer_path("mirx_peer_link"), str(tempo)], env=dict(os.environ, MIRX_NETWORK="loopback"))
        self.wait_for_line(r"^ready$", 10)

    def tempos(self):
        """The tempos other peers set, in the order they came."""
        return [float(line.split(" ")[1]) for line in self.taken() if line.startswith("tempo ")]


WORKSPACE = "<Unsaved Project>"


class ClockPlugin(AppCase):
    def launch_with_clock(self):
        folder = os.path.dirname(self.media_path("x"))
        self.state_path = os.path.join(folder, "clock.plist")
        self.commands_path = os.path.join(folder, "clock-commands.jsonl")
        open(self.commands_path, "w").close()
        self.screen = ScreenWidgets(folder)
        self.app = self.launch(defaults=dict(self.screen.defaults(), testHookClockStatePath=self.state_path,
                                             testHookClockCommandsPath=self.commands_path))
        return self.state(lambda s: s.get("name"), "the new project's Clock")

    def type_tempo(self, text):
        """Types a tempo into the clock's BPM field and presses Return, as a performer does."""
        self.start_typing_tempo(text)
        key("Return")

    def start_typing_tempo(self, text):
        """Types text into the clock's BPM field without ending the edit: the Clock's row in the
        Plugins tab shows its panel, whose field shows the tempo of now. The workspace window
        scrolls its panels when they are taller than the screen: the field is scrolled into it,
        as a performer would, before it is clicked. Answers the field's entry."""
        def shows_bpm(shown, bpm):
            try:
                return abs(float(shown) - bpm) < 0.01
            except (TypeError, ValueError):
                return False

        # The list and the panel may still be settling at first, and a tempo that comes from
        # outside still moving: the row is chosen and the field showing the tempo of now typed
        # into again until it shows what was typed.
        def typed():
            bpm = self.read_state()["nodes"]["BPM"]
            self.screen.click_widget("the Plugins tab", **{"class": "tab", "text": "Plugins"})
            self.screen.click_widget("the Clock's row", **{"class": "row", "text": "Clock"})
            match = {"class": "PLNSTextField", "text": lambda shown: shows_bpm(shown, bpm)}
            field = self.screen.find("the clock's BPM field showing %g" % bpm, timeout=3, **match)
            field = self.screen.scroll_to("the clock's BPM field", field["window"], **match)
            self.screen.click(field)
            key("ctrl+a")
            if text.startswith("-"):   # xdotool would read "-30" as an option
                key("minus")
            xdotool("type", "--delay", "20", text.lstrip("-"))
            return wait_for(lambda: self.bpm_field_showing(text, field), 2, "%r in the BPM field" % text)
        return wait_for(lambda: quietly(typed), 20, "%r typed into the BPM field" % text, interval=0.5)

    def bpm_field_showing(self, text, field):
        return next(iter(self.screen.find_all(**{"class": "PLNSTextField", "rect": field["rect"], "text": text})), None)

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

        self.type_tempo("90")
        state = self.state(lambda s: abs(s["nodes"]["BPM"] - 90.0) < 1e-3, "90 BPM on /Clock/BPM")
        self.assertAlmostEqual(state["measureDuration"], 4 * 60 / 90.0, places=6)
        # No tempo at all is refused, and so is a typo that is no number: the clock keeps its own.
        for refused in ("-30", "abc"):
            self.type_tempo(refused)
            self.screen.find("the BPM field showing the kept 90 again after %r" % refused,
                             **{"class": "PLNSTextField", "text": "90"})
            self.assertAlmostEqual(self.read_state()["nodes"]["BPM"], 90.0, places=3)
        self.type_tempo("150")
        state = self.state(lambda s: abs(s["nodes"]["BPM"] - 150.0) < 1e-3, "150 BPM on /Clock/BPM")
        self.assertAlmostEqual(state["measureDuration"], 1.6, places=6)

    def launch_with_clock_peer(self, name, port, listed, recorder=False):
        """The JACK MIDI clock peer as client `name` (a `recorder`: see ClockPeer), then the app,
        once the app lists the peer's `port` in its state's `listed` ("midiDestinations" or
        "midiSources"). Closed after the app."""
        self.assertTrue(os.path.exists(peer_path()), "build the mirx_peer_jackclock target")
        peer = ClockPeer(name, recorder)
        self.addCleanup(peer.close)
        wait_for(lambda: "%s:%s" % (name, port) in jack_ports(), 10, "the peer's port %r" % port)
        self.launch_with_clock()
        self.state(lambda s: port in s[listed], "the peer's port %r among the app's %s" % (port, listed))
        return peer

    def clock_widget(self, what, **match):
        """The widget of the Clock's panel or of its settings below it, scrolled into the workspace
        window, once it holds still: the Clock's row in the Plugins tab is chosen first when the
        widget is not shown."""
        if not self.screen.find_all(window=WORKSPACE, **match):
            self.screen.click_widget("the Plugins tab", **{"class": "tab", "text": "Plugins", "window": WORKSPACE})
            self.screen.click_widget("the Clock's row", **{"class": "row", "text": "Clock", "window": WORKSPACE})
        self.screen.scroll_to(what, WORKSPACE, **match)
        return self.screen.find_still(what, window=WORKSPACE, **match)

    def click_clock_out(self, device):
        """Clicks the On box of the device's row in the MIDI Clock Out table of the Clock's settings."""
        row = self.clock_widget("the MIDI clock out row %r" % device, **{"class": "row", "text": device})
        x, y, w, h = row["rect"]
        point_at(x + w + 11, y + h // 2)   # the box stands at the left of the On column
        xdotool("click", "1")

    def choose_mode(self, title, source=None):
        """Picks the mode from the mode pop-up of the Clock's settings and then, when given, the MIDI
        source from its device pop-up, as a performer does."""
        for what, name, item in (("the clock's mode pop-up", "modeButton", title),
                                 ("the clock's MIDI source pop-up", "devicePUB", source)):
            if item is not None:
                self.clock_widget(what, name=name)
                self.screen.choose(what, item, WORKSPACE, name=name)
                self.screen.find(what + " showing %r" % item, window=WORKSPACE, name=name, text=item)
        # The settings lie below the panel: the workspace is scrolled back up to its tabs.
        self.screen.scroll_to("the Plugins tab", WORKSPACE, **{"class": "tab", "text": "Plugins"})

    def test_midi_clock_goes_out_to_a_chosen_destination(self):
        peer = self.launch_with_clock_peer("e2e-clock", "clock in", "midiDestinations")
        self.command(op="bpm", value=125)
        self.state(lambda s: abs(s["nodes"].get("BPM", 0) - 125.0) < 1e-3, "125 BPM")
        self.assertEqual(peer.received("f8"), [], "nothing is sent before the destination is chosen")
        self.click_clock_out("clock in")
        wait_for(lambda: len(peer.received("f8")) >= 150, 20, "timing clocks at the peer")
        ticks = peer.received("f8")[-120:]
        gaps = [b - a for a, b in zip(ticks, ticks[1:])]
        # 24 timing clocks a beat: at 125 BPM one every 20 ms.
        self.assertAlmostEqual(statistics.median(gaps) / 1e6, 20.0, delta=0.5)
        self.click_clock_out("clock in")
        counts = []

        def settled():
            counts.append(len(peer.received("f8")))
            return len(counts) > 5 and counts[-1] == counts[-6]
        wait_for(settled, 10, "the timing clocks to stop", interval=0.1)

    def test_the_clock_follows_an_outside_midi_clock_with_song_position(self):
        peer = self.launch_with_clock_peer("e2e-follow", "clock out", "midiSources")
        self.choose_mode("MIDI Clock In", source="clock out")
        state = self.state(lambda s: s["mode"] == 1, "the MIDI clock mode")
        self.assertFalse(state["running"], "a clock following MIDI waits for the clock to come")

        # Start, then 24 clocks a beat at 140 BPM: the tempo is measured from them.
        peer.send("clock 140")
        state = self.state(lambda s: s["running"] and abs(s["nodes"]["BPM"] - 140.0) < 1.0,
                           "140 BPM measured from the MIDI clock")
        self.assertAlmostEqual(state["measureDuration"], 4 * 60 / 140.0, delta=0.02)
        self.assertEqual(state["nodes"]["Running"], 1.0)
        elapsed = state["measuresElapsed"]
        self.state(lambda s: s["measuresElapsed"] >= elapsed + 2, "two measures counted from the clocks")

        # The clocks end, then a stop stops the clock.
        peer.send("clock 0")
        peer.send("stop")
        state = self.state(lambda s: not s["running"] and s["nodes"]["Running"] == 0.0, "the clock stopped")
        # A song position while stopped moves it there: 16 sixteenths a measure.
        peer.send("spp 36")
        state = self.state(lambda s: s["measuresElapsed"] == 2 and abs(s["measurePosition"] - 0.25) < 1e-6,
                           "measure 3, a quarter in, from the song position")
        self.assertAlmostEqual(state["nodes"]["MeasurePosition"], 0.25, places=6)
        self.assertFalse(state["running"])
        self.assertAlmostEqual(state["nodes"]["BPM"], 140.0, delta=1.0)

    def test_midi_clock_out_holds_its_frames_beside_a_bare_client_quiet_and_under_load(self):
        # The app's clock and a bare JACK client's, both at 120 BPM, recorded by one outside client
        # by the frame each clock came on, as a receiver on the server plays it: the spread of the
        # app's intervals stays within twice the bare one's (at least a frame), and no clock comes
        # between two, with the machine quiet and with busy loops on every core beside it; and none
        # between two with the app held now and then. The recorder sends nothing: the app listens
        # to every port, and a loop through it would have the recorder read our port before we
        # wrote it each cycle (the bare client's it reads after).
        rec = self.launch_with_clock_peer("e2e-jitter", "clock in", "midiDestinations", recorder=True)
        bare = ClockPeer("e2e-bare")
        self.addCleanup(bare.close)
        bare.send("connect e2e-bare:clock out -> e2e-jitter:bare in")
        self.command(op="bpm", value=120)
        self.state(lambda s: abs(s["nodes"].get("BPM", 0) - 120.0) < 1e-3, "120 BPM")
        self.click_clock_out("clock in")
        bare.send("clock 120")
        wait_for(lambda: len(rec.received("f8")) >= 20, 20, "timing clocks at the recorder")

        def spread(seconds):
            start = len(rec.taken())
            time.sleep(seconds)
            lines = heard_once(rec.taken()[start:])
            out = []
            for inp in ("0", "1"):   # by frames
                t = [int(l.split(" ")[2]) for l in lines
                     if l.startswith("in %s " % inp) and l.endswith(" f8") and len(l.split(" ")) == 5]
                gaps = [b - a for a, b in zip(t, t[1:])]
                # 48 a second by host time; a server with no real-time scheduling, loaded, may run
                # its frames far slower, and both senders count them.
                self.assertGreater(len(gaps), seconds * (40 if rec.realtime else 20), "clocks on input %s" % inp)
                median = statistics.median(gaps)
                # A clock lost with a lost cycle leaves a double gap: no jitter of the sender's.
                dev = sorted(abs(g - median) for g in gaps if g < median * 1.5)
                # A clock between two, however near it came to either, or a second one on one
                # frame, leaves a step of at most half the interval (one 100 frames after a clock
                # leaves steps of 100 and 900). Steps, not places on one line fitted to the whole
                # window: clocks that came half an interval off that line's offset (a median of
                # offsets spread over the window) were rounded two on one place, 1000 frames apart.
                extra = ["%d (%d, %d)" % (t[i], t[i] - t[i - 1], t[i + 1] - t[i] if i + 1 < len(t) else 0)
                         for i in range(1, len(t)) if t[i] - t[i - 1] <= median / 2]
                out.append((dev[len(dev) * 99 // 100], dev[-1], median, extra))
            return out, sum(1 for l in lines if l == "xrun")

        us = 1e6 / 48000   # a frame
        seen = []
        for what, load in (("quiet", 0), ("under load", 30)):
            # A window in which the kernel left our process thread waiting for a cycle says
            # nothing of the clock (its events reach the recorder a cycle off): measured again, up
            # to three windows.
            for window in range(3):
                busy = [subprocess.Popen(["sh", "-c", "while :; do :; done"]) for _ in range(load)]
                mark = jack_log_mark()
                try:
                    ((ours, ours_worst, interval, extra), (base, base_worst, _, _)), xruns = spread(12)
                finally:
                    for p in busy:
                        p.kill()
                        p.wait()
                stalls = kernel_stalls("Mirx6", mark)
                self.assertAlmostEqual(interval * us / 1e3, 2000.0 / 96, delta=0.5, msg=what)
                detail = "%s: p99 ours %.0f us, bare %.0f us; worst ours %.0f us, bare %.0f us; %d extra clocks%s" % (
                    what, ours * us, base * us, ours_worst * us, base_worst * us, len(extra),
                    " (on frames %s after steps of; the recorder lost %d cycles)" % (", ".join(extra[:4]), xruns) if extra else "")
                if stalls:
                    detail += "; the kernel held our client in %d cycles" % stalls
                if not rec.realtime:
                    detail += " (no real-time server)"
                sys.stderr.write(detail + "\n")
                held = not extra and ours <= 2 * max(base, 1)
                if held or not stalls:
                    break
            seen.append((detail, extra, ours, base))
        for detail, extra, ours, base in seen:
            self.assertEqual(extra, [], detail)
            self.assertLessEqual(ours, 2 * max(base, 1), detail)
        # Held: the app stopped for 15 ms every 0.3 s, as a kernel that leaves its process thread
        # waiting for a few cycles does. The clocks due meanwhile are lost, not sent late out of
        # step: the spread holds as above, and none comes twice or between two, however late the
        # callback that follows.
        done = threading.Event()

        def hold():
            while not done.is_set():
                os.kill(self.app.proc.pid, signal.SIGSTOP)
                time.sleep(0.015)
                os.kill(self.app.proc.pid, signal.SIGCONT)
                done.wait(0.3)
        holder = threading.Thread(target=hold, daemon=True)
        holder.start()
        try:
            ((ours, ours_worst, _, extra), (base, base_worst, _, _)), _ = spread(12)
        finally:
            done.set()
            holder.join()
        detail = "held: p99 ours %.0f us, bare %.0f us; worst ours %.0f us, bare %.0f us; %d extra clocks%s" % (
            ours * us, base * us, ours_worst * us, base_worst * us, len(extra),
            " (on frames %s after steps of)" % ", ".join(extra[:4]) if extra else "")
        sys.stderr.write(detail + "\n")
        self.assertEqual(extra, [], detail)
        self.assertLessEqual(ours, 2 * max(base, 1), detail)

    def test_a_burst_of_clocks_leaves_the_tempo_in_range_and_internal_sane(self):
        peer = self.launch_with_clock_peer("e2e-burst", "clock out", "midiSources")
        self.choose_mode("MIDI Clock In", source="clock out")
        self.state(lambda s: s["mode"] == 1, "the MIDI clock mode")
        peer.send("clock 140")
        self.state(lambda s: s["running"] and abs(s["nodes"]["BPM"] - 140.0) < 1.0, "140 BPM from the clock")
        # Sixty clocks at once beside the steady ones, as a queue let loose would send them: no
        # tempo of that.
        for _ in range(3):
            peer.send("clocks 60")
            time.sleep(0.4)
        time.sleep(1)
        state = self.read_state()
        self.assertTrue(1.0 <= state["nodes"]["BPM"] <= 999.0, state["nodes"]["BPM"])
        self.assertAlmostEqual(state["nodes"]["BPM"], 140.0, delta=1.0)

        # Internal goes on at a tempo within range.
        self.choose_mode("Internal")
        state = self.state(lambda s: s["mode"] == 0 and s["running"], "the internal mode")
        self.assertTrue(1.0 <= state["nodes"]["BPM"] <= 999.0, state["nodes"]["BPM"])
        first = state["measuresElapsed"]
        time.sleep(2)
        self.assertLessEqual(self.read_state()["measuresElapsed"] - first, 2 * 999 / 240.0 + 1)

        # A typed tempo too small to count is the slowest the clock keeps.
        self.type_tempo("0.000000001")
        state = self.state(lambda s: abs(s["nodes"]["BPM"] - 1.0) < 1e-6, "the slowest tempo, 1 BPM")
        self.assertAlmostEqual(state["measureDuration"], 240.0, places=6)

    def test_the_clock_follows_and_leads_an_ableton_link_session(self):
        self.assertTrue(os.path.exists(peer_path("mirx_peer_link")), "build the mirx_peer_link target")
        with LinkPeer(100) as peer:
            state = self.launch_with_clock()
            self.assertFalse(state["linkEnabled"], "Link is off until it is switched on")
            self.screen.click(self.clock_widget("the Ableton Link button", text="Ableton Link", enabled=True))
            self.state(lambda s: s["linkEnabled"] and s["linkPeers"] == 1, "the peer in the clock's Link session")
            peer.wait_for_line(r"^peers 1 ", 10)

            # The session's tempo set by the peer becomes the clock's.
            peer.send("tempo 133")
            state = self.state(lambda s: abs(s["nodes"]["BPM"] - 133.0) < 1.0, "the peer's 133 BPM on /Clock/BPM")
            self.assertAlmostEqual(state["measureDuration"], 4 * 60 / 133.0, delta=0.02)

            # A tempo typed into the clock reaches the peer; the session's tempo changing while
            # it is typed leaves the text being typed alone.
            field = self.start_typing_tempo("9")
            peer.send("tempo 120")
            self.state(lambda s: abs(s["nodes"]["BPM"] - 120.0) < 1.0, "the peer's 120 BPM on /Clock/BPM")
            time.sleep(1)
            self.assertTrue(self.bpm_field_showing("9", field), "the BPM field being typed into still shows '9'")
            xdotool("type", "--delay", "20", "7")
            wait_for(lambda: self.bpm_field_showing("97", field), 5, "'97' in the BPM field")
            key("Return")
            self.state(lambda s: abs(s["nodes"]["BPM"] - 97.0) < 1e-3, "97 BPM on /Clock/BPM")
            wait_for(lambda: any(abs(t - 97.0) < 1e-3 for t in peer.tempos()), 10,
                     lambda: "97 BPM at the peer (got %r)" % peer.tempos())


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
