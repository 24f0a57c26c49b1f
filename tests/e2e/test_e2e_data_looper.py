"""End-to-end cases of the Data Looper plugin. A Data Looper made from the Plugins tab's plus menu
(it opens in a window of its own, with Track 1) follows the Clock picked in its clock pop-up; the
Clock follows the JACK MIDI clock peer (tests/peers/mirx_peer_jackclock) at 120 BPM, a measure
every 2 s. Track 1's Value slider learns its receiver in the slider's inspector (shift-click,
Receiving tab, plus, kind, Learn) from the first message of an outside peer: oscsend for the OSC
case, a JACK MIDI client playing control changes for the MIDI one. Rec(New) picked in the track's
mode pop-up records a ramp sent over two measures; Play picked there in the second measure (the
looper's inspector set to wait for the measure to stop) ends the take at the third and replays it,
every two measures, to within a canvas frame of the take. Renamed "Loops" in its row of the Plugins tab, the
looper feeds a layer opacity slider bound to "/Loops/Track 1", whose OSC sender reaches oscdump.
Saved and reopened through the File menu, the project keeps the looper's name and its take.
The take, the track's mode and time and the values at its address are read back through the hook
"testHookDataLooperStatePath" (shell/TestHooksDataLooper.cpp).
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_data_looper.py DataLooper.test_an_osc_ramp_recorded_over_two_measures_replays_every_two_measures
"""
import bisect
import json
import os
import subprocess
import sys
import threading
import time

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import (AppCase, JackMidiOut, OSCDump, ScreenWidgets, free_udp_port, jack_ports, key, osc_ports,  # noqa: E402
                      point_at, quietly, read_plist, receiver, run_cases, wait_for, wait_for_plist, xdotool)

WORKSPACE = "<Unsaved Project>"
LOOPER = "Data Looper"
OSC = 2          # data sender kind
FLOAT_TYPE = 4   # the sender's message type: one float
REC_NEW, PLAY = 3, 2
FRAME = 1.0 / 60  # seconds of one canvas frame at most


def osc_sender(address):
    return dict(dataSenderType=OSC, enabled=True, outputLabel="e2e out", msgAddress=address, senderType=FLOAT_TYPE,
                normalizeFlag=True)


def interpolate(samples, t):
    """The take's value at t (time in measures), held beyond its ends, as the track reads it."""
    times = [s[0] for s in samples]
    i = bisect.bisect_right(times, t) - 1
    if i < 0:
        return samples[0][1]
    if i >= len(samples) - 1:
        return samples[-1][1]
    (ta, va), (tb, vb) = samples[i], samples[i + 1]
    return va if tb == ta else va + (vb - va) * (t - ta) / (tb - ta)


class DataLooper(AppCase):
    def state(self, test=lambda s: True, what="the looper's state", timeout=20):
        return wait_for_plist(self.state_path, test, what, timeout)

    def looper(self, test=lambda l: True, what="the looper", timeout=20):
        s = self.state(lambda s: any(test(l) for l in s.get("loopers", [])), what, timeout)
        return next(l for l in s["loopers"] if test(l))

    def track(self, test=lambda t: True, what="Track 1", timeout=20):
        return self.looper(lambda l: l["tracks"] and test(l["tracks"][0]), what, timeout)["tracks"][0]

    def launch_looper(self, more=None, opacity_item=None, clock=True):
        """The app with the Clock following the peer's MIDI clock (when `clock`), and a Data Looper
        made from the plus menu with the Clock picked in its clock pop-up."""
        folder = os.path.dirname(self.media_path("x"))
        self.folder = folder
        self.state_path = os.path.join(folder, "looper.plist")
        self.screen = ScreenWidgets(folder)
        defaults = dict(self.screen.defaults(), testHookDataLooperStatePath=self.state_path, **(more or {}))
        if clock:
            from test_e2e_clock import ClockPeer, peer_path
            self.assertTrue(os.path.exists(peer_path()), "build the mirx_peer_jackclock target")
            self.peer = ClockPeer("e2e-looper")
            self.addCleanup(self.peer.close)
            wait_for(lambda: "e2e-looper:clock out" in jack_ports(), 10, "the peer's port")
            clock_state = os.path.join(folder, "clock.plist")
            clock_commands = clock_state + ".jsonl"
            open(clock_commands, "w").close()
            defaults.update(testHookClockStatePath=clock_state, testHookClockCommandsPath=clock_commands)
        self.app = self.launch(args=["--play", self.still("white")], defaults=defaults, opacity_item=opacity_item)
        if clock:
            wait_for_plist(clock_state, lambda s: "clock out" in s.get("midiSources", []), "the peer among the clock's sources")
            # Set-up: the Clock follows the peer's MIDI clock.
            with open(clock_commands, "a") as f:
                f.write(json.dumps({"op": "mode", "value": 1, "source": "clock out"}) + "\n")
            wait_for_plist(clock_state, lambda s: s.get("mode") == 1, "the clock following MIDI clock")
            self.peer.send("clock 120")
        self.add_looper()
        self.pick_clock()

    def add_looper(self):
        self.screen.click_widget("the Plugins tab", **{"class": "tab", "text": "Plugins", "window": WORKSPACE})
        self.screen.click_widget("the Plugins tab's plus button", name="plus", window=WORKSPACE)
        self.screen.menu_items(LOOPER)
        looper = self.looper(lambda l: l["name"] == LOOPER, "the new Data Looper")
        self.assertEqual([t["name"] for t in looper["tracks"]], ["Track 1"])
        self.assertEqual(looper["tracks"][0]["mode"], 1, "a new track is in Solo")
        self.screen.window(LOOPER)

    def pick_clock(self):
        """A new looper follows the first clock; picked off ("-") and back in its pop-up, it
        follows the Clock's time again."""
        self.looper(lambda l: l["clockTime"] == "/Clock/Time", "the new looper following the Clock")
        self.screen.choose("the looper's clock pop-up", "-", LOOPER, name="clockRxrPUB")
        self.looper(lambda l: l["clock"] == "-" and l["clockTime"] == "", "the looper following no clock")
        self.screen.choose("the looper's clock pop-up", "Clock", LOOPER, name="clockRxrPUB")
        self.looper(lambda l: l["clock"] == "Clock" and l["clockTime"] == "/Clock/Time", "the Clock picked")

    def open_mode_menu(self, title):
        """Opens Track 1's mode pop-up on its arrow at the right end (the pop-up's presets "Solo",
        "Play", "R.New" take its left part); answers the menu item `title`."""
        for _ in range(10):
            xdotool("search", "--name", "^%s$" % LOOPER, "windowraise")
            time.sleep(0.2)
            x, y, w, h = self.screen.find_still("Track 1's mode pop-up", window=LOOPER, name="trackModePUB")["rect"]
            point_at(x + w - 8, y + h // 2)
            xdotool("click", "1")
            item = quietly(lambda: self.screen.find("the menu item %r" % title, 5,
                                                    **{"class": "menu item", "text": title, "enabled": True}))
            if item:
                return item
            key("Escape")
        raise AssertionError("Track 1's mode pop-up never showed %r" % title)

    def pick_mode(self, title, code, when=None):
        """Picks the mode in Track 1's mode pop-up; with `when`, the menu waits open until
        when() is true."""
        item = self.open_mode_menu(title)
        if when:
            wait_for(when, 20, "the moment to pick %s" % title, interval=0.01)
        self.screen.click(item)


        return self.track(lambda t: t["mode"] == code, "Track 1 in %s" % title)

    def learn_value_receiver(self, kind, nudge):
        """Inspects Track 1's Value slider with a shift-click and learns its receiver from what
        `nudge()` sends (the Receiving tab's plus, the kind pop-up, the Learn button)."""
        xdotool("search", "--name", "^%s$" % LOOPER, "windowraise")
        slider = self.screen.find_still("Track 1's Value slider", name="trackValueSlider", window=LOOPER)
        x, y, w, h = slider["rect"]
        # Near its left end: the inspector that the clock pop-up's click opened may cover the rest.
        point_at(x + 6, y + h // 2)
        xdotool("keydown", "shift", "click", "1", "keyup", "shift")
        # The looper's window, raised for the click, may lie over the inspector's lower part: a
        # click meant for the inspector's tab would land in the looper and end the inspection.
        self.screen.find("the slider's Receiving tab", **{"class": "tab", "text": "Receiving", "window": "Inspector"})
        xdotool("search", "--name", "^Inspector$", "windowraise")
        time.sleep(0.3)
        tab = self.screen.click_widget("the Receiving tab", **{"class": "tab", "text": "Receiving", "window": "Inspector"})
        # The chain may show the clock pop-up's inspector above the slider's: its controls are
        # the ones below the slider's Receiving tab.
        below = lambda r: r[1] > tab["rect"][1]   # noqa: E731
        # Under a window manager the title bar takes the top of the screen's height: the tab's
        # buttons may lie under the window's lower edge until the inspector scrolls.
        self.screen.click(self.screen.scroll_to("the receivers tab's plus button", "Inspector", text="+", rect=below))
        self.track(lambda t: len(t["receivers"]) == 1, "a new receiver of the Value slider")
        self.screen.click_widget("the learn kind pop-up", text="All", window="Inspector", rect=below)
        self.screen.menu_items(kind)
        self.screen.find("the learn kind pop-up showing %s" % kind, text=kind, window="Inspector", rect=below)
        self.screen.click_widget("the Learn button", text="Learn", window="Inspector", rect=below)

        def learned():
            nudge()
            return quietly(lambda: self.track(lambda t: t["receivers"] and t["receivers"][0]["src"] not in ("", "/<No Src Chosen>"),
                                              "a learned source", 1))
        track = wait_for(learned, 20, "the Value slider to learn its source", interval=0.3)
        return track["receivers"][0]["src"]

    def now_playing(self):
        """The last polled time of Track 1, in measures."""
        return read_plist(self.state_path + ".history", {"history": [[0]]})["history"][-1][0]

    def measure_seconds(self):
        """How long a measure of the clock lasts, as the track's time ran over the polls of the
        last few seconds; once two readings agree (the clock takes a moment to lock to the peer)."""
        readings = []

        def steady():
            time.sleep(2.0)
            polled = read_plist(self.state_path + ".history", {}).get("history", [])[-150:]
            if len(polled) < 100 or polled[-1][0] <= polled[0][0]:
                return None
            (t0, _, _, w0), (t1, _, _, w1) = polled[0], polled[-1]
            readings.append((w1 - w0) / (t1 - t0))
            return len(readings) >= 2 and abs(readings[-1] - readings[-2]) < 0.03 * readings[-1] and readings[-1]
        return wait_for(steady, 40, lambda: "the clock to run steadily (measures of %r s)" % readings)

    def record_ramp(self, send):
        """Rec(New) at the start of a measure, a ramp 0 -> 1 sent with send(v) over two measures,
        then Play; answers the take."""
        # The looper's inspector (in the workspace window while the looper is inspected, as a new
        # one is): a take ends at the measure boundary after Play is picked.
        self.screen.click_widget("the looper's row", **{"class": "row", "window": WORKSPACE, "text": self.looper()["name"]})
        box = self.screen.scroll_to("the box to wait for the measure to stop", WORKSPACE,
                                    text="Wait for the measure to stop recording")
        self.screen.tick(box)
        self.looper(lambda l: l["continueRecording"], "the take waiting for the measure to stop")
        self.pick_mode("Solo", 1)
        self.measure = self.measure_seconds()
        # Early in a measure, clear of its downbeat: the take starts in the measure it was picked in.
        self.pick_mode("Rec(New)", REC_NEW, when=lambda: 0.2 < self.now_playing() % 1.0 < 0.5)

        def ramp():
            # 0 -> 1 over the take's first two measures, as often as the peer sends. The history
            # is polled apart from the track's state, so it may still show the mode before
            # Rec(New) for a moment: the ramp starts once it shows Rec(New) and ends when it no
            # longer does.
            started = False
            deadline = time.monotonic() + 10
            while True:
                polled = read_plist(self.state_path + ".history", {}).get("history", [])
                t, mode = (polled[-1][0], polled[-1][2]) if polled else (0.0, 0)
                if mode != REC_NEW:
                    if started or time.monotonic() > deadline:
                        return
                    time.sleep(0.02)
                    continue
                started = True
                send(min(1.0, t / 2.0))
                time.sleep(0.02)
        sender = threading.Thread(target=ramp, daemon=True)
        sender.start()
        # Picked in the second measure, Play ends the take at the start of the third.
        self.pick_mode("Play", PLAY, when=lambda: 1.3 < self.now_playing())
        sender.join(10)
        return self.track(lambda t: t["mode"] == PLAY and t["status"] == 2, "the take playing")

    def assert_replays_every_two_measures(self):
        take = self.track(lambda t: t["mode"] == PLAY)
        samples = take["samples"]
        self.assertEqual(round(take["duration"]), 2, "a take of two measures: %r" % take["duration"])
        values = [v for _, v in samples]
        self.assertLess(values[0], 0.25, "the ramp starts low: %r" % values[:5])
        self.assertGreater(max(values), 0.8, "the ramp ends high: %r" % values[-5:])
        # The time runs in [0, 2) and each published value is the take's at that time.
        time.sleep(2 * 2 * self.measure)
        history = read_plist(self.state_path + ".history", {}).get("history", [])
        played = [(t, v) for t, v, mode, _ in history if mode == PLAY]
        self.assertGreater(len(played), 200, "Play long enough to see the loop twice")
        wraps = sum(1 for (a, _), (b, _) in zip(played, played[1:]) if b < a - 1.0)
        self.assertGreaterEqual(wraps, 1, "the time wraps back to the loop's start: %r" % played[::40])
        self.assertTrue(all(0 <= t < 2.0 + 1e-9 for t, _ in played), "the time stays in the loop")
        # One canvas frame of the ramp (0.5 per measure at a frame of at most 1/60 s).
        slope = 0.5 / self.measure
        tolerance = 2 * slope * FRAME + 0.01
        off = [(t, v, interpolate(samples, t)) for t, v in played if abs(v - interpolate(samples, t)) > tolerance
               and min(t % 2.0, 2.0 - t % 2.0) > 0.05]
        self.assertLess(len(off), len(played) // 20, "the replay follows the take: %r" % off[:10])

    def test_an_osc_ramp_recorded_over_two_measures_replays_every_two_measures(self):
        from test_e2e_projects import ProjectHooks, ProjectMenus
        project = ProjectHooks(os.path.dirname(self.media_path("x")))
        in_port = free_udp_port()
        self.launch_looper(more=dict(project.defaults(), **osc_ports(in_port)))

        def send(v):
            subprocess.run(["oscsend", "127.0.0.1", str(in_port), "/e2e/ramp", "f", "%f" % v], check=True, timeout=5)
        src = self.learn_value_receiver("OSC", lambda: send(0.0))
        self.assertIn("/e2e/ramp", src)
        self.record_ramp(send)
        self.assert_replays_every_two_measures()

        # Track 1 picked in the track picker shows the editor; a click in its top band puts a
        # warp point there, one "track edit" that Edit > Undo takes back.
        self.screen.choose("the track picker", "Track 1", LOOPER, name="trackPickerPUB")
        self.looper(lambda l: l["shown"] == "Track 1", "the editor showing Track 1")
        xdotool("search", "--name", "^%s$" % LOOPER, "windowraise")
        editor = self.screen.find_still("the track editor", name="trackEditor", window=LOOPER)
        x, y, w, h = editor["rect"]
        point_at(x + min(w // 4, 200), y + 34 + 12)   # below the two control rows
        xdotool("click", "1")
        self.looper(lambda l: l["warps"] == 1, "a warp point in the editor")
        project.state(lambda s: s.get("undo") == "track edit", "a track edit to undo")
        menus = ProjectMenus(project, self.screen)
        # Two steps: the release (the press goes on as a drag of the new point), then the press.
        self.assertEqual(menus.undo(), "track edit")
        project.state(lambda s: s.get("redo") == "track edit", "the release undone")
        self.assertEqual(self.looper()["warps"], 1)
        self.assertEqual(menus.undo(), "track edit")
        self.looper(lambda l: l["warps"] == 0, "the warp point undone")
        self.assertEqual(round(self.track()["duration"]), 2, "the take stays as it was")

    def test_a_ramp_of_control_changes_recorded_over_two_measures_replays_every_two_measures(self):
        with JackMidiOut("e2e-looper-cc") as out:
            self.launch_looper()
            wait_for(out.connected, 20, "Mirx6 to connect to %s" % out.port)
            src = self.learn_value_receiver("MIDI", lambda: out.control_change(0, 7, 0))
            self.assertEqual(src, "/MIDI/ch. 1/ctrl [7]")
            self.record_ramp(lambda v: out.control_change(0, 7, round(v * 127)))
            self.assert_replays_every_two_measures()

    def test_a_looper_renamed_loops_feeds_a_receiver_on_its_new_address(self):
        with OSCDump() as dump:
            self.launch_looper(more=osc_ports(free_udp_port(), dump.port), clock=False,
                               opacity_item={"rcvrs": [receiver("/Loops/Track 1")], "sndrs": [osc_sender("/e2e/loops")]})
            # Renamed in its row of the Plugins tab.
            row = self.screen.find("the looper's row", **{"class": "row", "window": WORKSPACE, "text": LOOPER})
            self.screen.retype(row, "Loops")
            self.looper(lambda l: l["name"] == "Loops", "the renamed looper")
            # In Solo the track passes its slider on: moved by hand, it reaches the receiver.
            xdotool("search", "--name", "^Loops$", "windowraise")
            slider = self.screen.find_still("Track 1's Value slider", name="trackValueSlider", window="Loops")
            x, y, w, h = slider["rect"]
            for fraction in (0.8, 0.3):
                point_at(x + int(w * fraction), y + h // 2)
                xdotool("click", "1")

                def reached(fraction=fraction):
                    got = [float(m[2]) for m in dump.messages("/e2e/loops") if len(m) > 2]
                    return got and abs(got[-1] - fraction) < 0.1 and got
                wait_for(reached, 20, lambda: "the value near %.1f at oscdump via /Loops/Track 1 (seen %r)"
                         % (fraction, dump.taken()[-3:]))

    def test_save_and_reopen_keep_the_name_and_the_take(self):
        from test_e2e_projects import ProjectHooks, ProjectMenus
        project = ProjectHooks(os.path.dirname(self.media_path("x")))
        in_port = free_udp_port()
        self.launch_looper(more=dict(project.defaults(), **osc_ports(in_port)))
        menus = ProjectMenus(project, self.screen)

        def send(v):
            subprocess.run(["oscsend", "127.0.0.1", str(in_port), "/e2e/ramp", "f", "%f" % v], check=True, timeout=5)
        self.learn_value_receiver("OSC", lambda: send(0.0))
        take = self.record_ramp(send)["samples"]
        row = self.screen.find("the looper's row", **{"class": "row", "window": WORKSPACE, "text": LOOPER})
        self.screen.retype(row, "Loops")
        self.looper(lambda l: l["name"] == "Loops", "the renamed looper")
        path = os.path.join(self.folder, "looper.mirx6")
        menus.save_as(path)
        # Reopened from the file: the looper comes back with its name and its take.
        menus.open(path)
        project.state(lambda s: s.get("path") == path and not s["loading"].get("loadingInProgress"), "the project reopened")
        back = self.looper(lambda l: l["name"] == "Loops" and l["tracks"] and l["tracks"][0]["samples"], "the reopened looper", 30)
        self.assertEqual([t["name"] for t in back["tracks"]], ["Track 1"])
        restored = back["tracks"][0]["samples"]
        self.assertEqual(len(restored), len(take))
        for (t0, v0), (t1, v1) in zip(take, restored):
            self.assertAlmostEqual(t0, t1, places=9)
            self.assertAlmostEqual(v0, v1, places=9)


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
