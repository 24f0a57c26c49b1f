"""End-to-end cases of the Step Sequencer plugin. One is made from the Plugins tab's plus menu (it
opens in a window of its own) and publishes its tracks on "/Step Sequencer/<track>". An Index track
of four steps, its transport following the Clock (which follows the JACK MIDI clock peer at
120 BPM, a measure every 2 s, one step a measure), steps the top layer's opacity: the output shows
each step's level in turn and the opacity slider's OSC sender gives oscdump one message a step. A
track dragged out of the view's info column with the right button onto the opacity slider binds
it. A click in the grid sets the step under it, and Edit > Undo puts it back ("track edit");
Ctrl-click turns a step off and the mutate button draws new values. A
saved and reopened project keeps the steps and the names. Set-up of a sequencer's tracks and the
read-back of its steps and published values go through the hooks "testHookStepSequencerStatePath"
and "testHookStepSequencerCommandsPath" (shell/TestHooksSequencing.cpp); the steps each case
proves go through the panel's widgets, the view, the output window's pixels, OSC peers and the
project's menus.
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_step_sequencer.py StepSequencer.test_a_click_on_a_cell_sets_that_step_and_undo_takes_it_back
"""
import json
import os
import sys
import time

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import (AppCase, OSCDump, ScreenWidgets, free_udp_port, jack_ports, osc_ports, point_at,  # noqa: E402
                      quietly, receiver, run_cases, wait_for, wait_for_plist, xdotool)
from test_e2e_projects import ProjectHooks, ProjectMenus  # noqa: E402

WORKSPACE = "<Unsaved Project>"
SEQ = "Step Sequencer"
INFO_COLUMN = 28   # points: the view's info column, left of the grid


def osc_sender(address):
    return dict(dataSenderType=2, enabled=True, outputLabel="e2e out", msgAddress=address, senderType=4,
                normalizeFlag=True)


def index_track(name, values, rows=5):
    return {"nodeName": name, "trackType": 2, "fadeTime": 0.0, "publishNormalizedValues": True,
            "rowValues": list(range(rows)), "steps": [{"value": float(v), "active": True, "locked": False} for v in values]}


class SequencerHooks:
    def __init__(self, folder):
        self.state_path = os.path.join(folder, "sequencer.plist")
        self.commands_path = os.path.join(folder, "sequencer-commands.jsonl")
        open(self.commands_path, "w").close()

    def defaults(self):
        return {"testHookStepSequencerStatePath": self.state_path, "testHookStepSequencerCommandsPath": self.commands_path}

    def run(self, **command):
        with open(self.commands_path, "a") as f:
            f.write(json.dumps(command) + "\n")

    def first(self, test=lambda s: True, what="the step sequencer", timeout=20):
        def ok(s):
            seqs = s.get("sequencers", [])
            return bool(seqs) and test(seqs[0])
        return wait_for_plist(self.state_path, ok, what, timeout)["sequencers"][0]


def steps_of(state, track=0):
    return [s["value"] for s in state["controller"]["tracks"][track]["steps"]]


class StepSequencer(AppCase):
    def start(self, args=(), opacity_item=None, more=None):
        folder = os.path.dirname(self.media_path("x"))
        self.folder = folder
        self.screen = ScreenWidgets(folder)
        self.seq = SequencerHooks(folder)
        defaults = dict(self.screen.defaults(), **self.seq.defaults())
        defaults.update(more or {})
        return self.launch(args=list(args), defaults=defaults, opacity_item=opacity_item)

    def add_sequencer(self):
        """The Plugins tab's plus menu makes a Step Sequencer, which opens in a window of its own."""
        self.screen.add_plugin(SEQ, window=WORKSPACE)
        return self.seq.first(lambda s: s["name"] == SEQ and s["controller"].get("tracks"), "the new Step Sequencer")

    def raise_window(self):
        xdotool("search", "--name", "^%s$" % SEQ, "windowraise")
        time.sleep(0.3)

    def cell(self, step, fraction, steps):
        """Where on the screen the grid's cell of `step` is, at `fraction` of its height (0 the
        bottom), with one track shown."""
        x, y, w, h = self.screen.find_still("the step view", name="sequencerView", window=SEQ)["rect"]
        grid_x, grid_w = x + INFO_COLUMN + 1, w - INFO_COLUMN - 1
        return int(grid_x + grid_w * (step + 0.5) / steps), int(y + (h - 1) * (1 - fraction))

    def pause(self):
        self.raise_window()
        before = self.seq.first()["time"]
        self.screen.click(self.screen.find_still("the transport's pause button", name="pauseButton", window=SEQ))
        time.sleep(0.5)
        held = self.seq.first()["time"]
        time.sleep(0.5)
        self.assertEqual(self.seq.first()["time"], held, "paused (it ran from %r)" % before)

    def test_an_index_track_on_the_clock_steps_the_top_layers_opacity(self):
        from test_e2e_clock import ClockPeer, peer_path
        self.assertTrue(os.path.exists(peer_path()), "build the mirx_peer_jackclock target")
        peer = ClockPeer("e2e-seq")
        self.addCleanup(peer.close)
        wait_for(lambda: "e2e-seq:clock out" in jack_ports(), 10, "the peer's port")
        clock_state = os.path.join(os.path.dirname(self.media_path("x")), "clock.plist")
        clock_commands = clock_state + ".jsonl"
        open(clock_commands, "w").close()
        with OSCDump() as dump:
            self.start(args=["--play", self.still("white")],
                       opacity_item={"rcvrs": [receiver("/Step Sequencer/Track 1")], "sndrs": [osc_sender("/e2e/step")]},
                       more=dict(osc_ports(free_udp_port(), dump.port), testHookClockStatePath=clock_state,
                                 testHookClockCommandsPath=clock_commands))
            wait_for_plist(clock_state, lambda s: "clock out" in s.get("midiSources", []), "the peer among the clock's sources")
            # Set-up: the Clock follows the peer's MIDI clock.
            with open(clock_commands, "a") as f:
                f.write(json.dumps({"op": "mode", "value": 1, "source": "clock out"}) + "\n")
            wait_for_plist(clock_state, lambda s: s.get("mode") == 1, "the clock following MIDI clock")
            self.add_sequencer()
            # Set-up: four steps over four measures, levels 0.5, 1, 0.25, 0 of five rows.
            self.seq.run(op="loadSequence", snapshot={"sequencerController": {"numberOfSteps": 4, "tracks": [index_track("Track 1", [2, 4, 1, 0])]},
                                                      "transportControls": {"durationInMeasures": 4.0}})
            self.seq.first(lambda s: steps_of(s) == [2.0, 4.0, 1.0, 0.0], "the set-up steps")

            # The transport's clock picker, as a performer picks the Clock.
            def picked():
                self.screen.choose("the transport's clock picker", "Clock", SEQ, name="clockPickerPUB")
                return quietly(lambda: self.seq.first(lambda s: True, "", 2))
            wait_for(picked, 40, "the Clock picked as the sequencer's time base", interval=0.5)
            time.sleep(1.0)
            still = len(dump.messages("/e2e/step"))

            # 120 BPM: one step every 2 s. Each step's level reaches the output in turn...
            peer.send("clock 120")
            self.addCleanup(lambda: peer.send("clock 0"))
            order = [0.5, 1.0, 0.25, 0.0]
            seen = []
            deadline = time.monotonic() + 30
            while len(seen) < 5 and time.monotonic() < deadline:
                value = self.seq.first()["addresses"].get("/Step Sequencer/Track 1")
                if isinstance(value, float) and (not seen or abs(seen[-1] - value) > 0.01):
                    seen.append(value)
                time.sleep(0.1)
            self.assertGreaterEqual(len(seen), 5, "steps published: %r" % seen)
            start = min(range(4), key=lambda i: abs(order[i] - seen[1]))
            for k, value in enumerate(seen[1:5]):
                self.assertAlmostEqual(value, order[(start + k) % 4], delta=0.01, msg=seen)
            grey = 255 * 1.0
            self.wait_for_picture((grey, grey, grey), tolerance=14, timeout=12)
            self.wait_for_picture((64, 64, 64), tolerance=14, timeout=12)

            # ...and the slider's OSC sender gives oscdump one message a step.
            begun = len(dump.messages("/e2e/step"))
            time.sleep(8.0)
            got = [float(m[2]) for m in dump.messages("/e2e/step")[begun:]]
            self.assertGreaterEqual(len(got), 3, got)
            self.assertLessEqual(len(got), 5, "one a step over four steps: %r" % got)
            for a, b in zip(got, got[1:]):
                self.assertNotAlmostEqual(a, b, delta=0.01, msg="a step sends once: %r" % got)
            self.assertGreater(begun, still, "nothing before the clock ran, then the steps")

    def test_a_track_dragged_onto_the_opacity_slider_binds_it(self):
        app = self.start(args=["--play", self.still("white")])
        self.add_sequencer()
        self.seq.run(op="loadSequence", snapshot={"sequencerController": {"numberOfSteps": 2, "tracks": [index_track("Track 1", [2, 2])]}})
        self.seq.first(lambda s: steps_of(s) == [2.0, 2.0], "the set-up steps")
        self.wait_for_picture((255, 255, 255))
        tabs = wait_for(lambda: [w for w in app.windows() if w["name"].startswith("Layer 1 ")], 10, "the layer's tab window")[0]
        xdotool("mousemove", tabs["x"] + tabs["w"] * 3 // 4, tabs["y"] + tabs["h"] - 8, "click", "1")
        tabs = wait_for(lambda: [w for w in app.windows() if w["name"] == "Layer 1 Composition"], 10, "the composition tab")[0]
        # The right button drags the track out of its info cell onto the opacity slider.
        self.raise_window()
        x, y, w, h = self.screen.find_still("the step view", name="sequencerView", window=SEQ)["rect"]
        point_at(x + INFO_COLUMN // 2, y + h // 2)
        xdotool("mousedown", "3")
        tx, ty = tabs["x"] + 60, tabs["y"] + 30
        for k in range(1, 11):
            xdotool("mousemove", x + INFO_COLUMN // 2 + (tx - x - INFO_COLUMN // 2) * k // 10, y + h // 2 + (ty - y - h // 2) * k // 10)
            time.sleep(0.05)
        time.sleep(0.3)
        xdotool("mouseup", "3")
        # The slider follows the track: half of five rows.
        self.wait_for_picture((128, 128, 128), tolerance=14)

    def test_a_click_on_a_cell_sets_that_step_and_undo_takes_it_back(self):
        self.start(more=ProjectHooks(os.path.dirname(self.media_path("x"))).defaults())
        state = self.add_sequencer()
        self.pause()
        before = steps_of(state)
        self.assertEqual(len(before), 8)
        # A click high in the third step's cell: of five rows, about 4.5.
        fraction = 0.9 if abs(before[2] - 4.5) > 0.5 else 0.3
        self.raise_window()
        point_at(*self.cell(2, fraction, 8))
        xdotool("click", "1")
        after = self.seq.first(lambda s: abs(steps_of(s)[2] - before[2]) > 0.2, "the clicked step's value")
        self.assertAlmostEqual(steps_of(after)[2], 5 * fraction, delta=0.15)
        self.assertEqual([v for i, v in enumerate(steps_of(after)) if i != 2], [v for i, v in enumerate(before) if i != 2])
        # The edit is one undo step.
        self.assertEqual(self.screen.edit("Undo", WORKSPACE), "track edit")
        back = self.seq.first(lambda s: abs(steps_of(s)[2] - before[2]) < 1e-4, "the undone step")
        self.assertEqual(steps_of(back), before)

        # Ctrl-click turns a step off; the mutate button gives the steps new values.
        self.raise_window()
        point_at(*self.cell(5, 0.5, 8))
        xdotool("keydown", "ctrl", "click", "1", "keyup", "ctrl")
        off = self.seq.first(lambda s: not s["controller"]["tracks"][0]["steps"][5]["active"], "step 6 off")
        self.assertTrue(all(st["active"] for i, st in enumerate(off["controller"]["tracks"][0]["steps"]) if i != 5))
        self.screen.click(self.screen.find_still("the mutate button", name="mutateButton", window=SEQ))
        mutated = self.seq.first(lambda s: sum(abs(a - b) > 1e-6 for a, b in zip(steps_of(s), before)) >= 4, "mutated steps")
        self.assertTrue(all(0 <= v <= 5 for v in steps_of(mutated)), steps_of(mutated))

    def test_a_saved_and_reopened_project_keeps_the_steps_and_names(self):
        project = ProjectHooks(os.path.dirname(self.media_path("x")))
        app = self.start(more=project.defaults())
        menus = ProjectMenus(project, self.screen)
        self.add_sequencer()
        self.seq.run(op="loadSequence", snapshot={"sequencerController": {"numberOfSteps": 4, "tracks": [
            index_track("Bass", [0, 1, 2, 3]), index_track("Lead", [4, 3, 2, 1], rows=6)]}})
        before = self.seq.first(lambda s: [t["nodeName"] for t in s["controller"]["tracks"]] == ["Bass", "Lead"],
                                "the set-up tracks")
        # Renamed in its row, the sequencer publishes under its new name.
        row = self.screen.find("the sequencer's row", **{"class": "row", "window": WORKSPACE, "text": SEQ})
        self.screen.retype(row, "Seq A")
        self.seq.first(lambda s: s["name"] == "Seq A" and "/Seq A/Bass" in s["addresses"], "the renamed sequencer")
        path = os.path.join(self.folder, "steps.mirx6")
        saved = menus.save_as(path)
        self.assertEqual(saved["path"], path, saved.get("alerts"))
        app.close()

        project = ProjectHooks(self.folder)
        self.start(args=[path], more=project.defaults())
        project.state(lambda s: s.get("path") == path, "the saved project opened")
        after = self.seq.first(lambda s: s["name"] == "Seq A", "the reopened Step Sequencer")
        self.assertEqual(after["controller"]["numberOfSteps"], 4)
        for was, now in zip(before["controller"]["tracks"], after["controller"]["tracks"]):
            for key in ("nodeName", "trackType", "steps", "rowValues"):
                self.assertEqual(now.get(key), was.get(key), key)
        self.assertEqual(len(after["controller"]["tracks"]), 2)


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
