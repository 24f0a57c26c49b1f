"""End-to-end cases of the Cue List plugin. A Cue List made from the Plugins tab's plus menu plays
its starter list ("Float 1": 0, 0.25, 0.5, 0.75, 1 at 0, 15, 30, 45, 60 s, linear fades) on its own
timer; the top layer's opacity slider follows "/Cue List/Float 1", and once the list is paused and
its time slider put at a third of its span (t = 20 s) the output shows the white layer at a third of
its brightness. Set-up of a list's cues and receivers and the read-back of its time, labels and
snapshot go through the hooks "testHookCueListStatePath" and "testHookCueListCommandsPath"
(shell/TestHooksCues.cpp); the steps each case proves go through the panel's widgets, the output
window's pixels, OSC peers and the project's menus.
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_cue_list.py CueList.test_the_starter_list_drives_the_top_layers_opacity
"""
import json
import os
import subprocess
import sys
import time

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import (AppCase, OSCDump, ScreenWidgets, free_udp_port, grab, make_counter_movie, mean_rgb,  # noqa: E402
                      osc_ports, point_at, read_plist, receiver, run_cases, wait_for, wait_for_plist, xdotool)
from test_e2e_projects import ProjectHooks, ProjectMenus  # noqa: E402

WORKSPACE = "<Unsaved Project>"
LIST = "Cue List"


def starter_value(t):
    """What the starter list publishes at time t (0 <= t <= 60)."""
    times, values = [0, 15, 30, 45, 60], [0.0, 0.25, 0.5, 0.75, 1.0]
    for i in range(4):
        if times[i] <= t <= times[i + 1]:
            return values[i] + (values[i + 1] - values[i]) * (t - times[i]) / 15.0
    return 1.0


class CueHooks:
    def __init__(self, folder):
        self.state_path = os.path.join(folder, "cues.plist")
        self.commands_path = os.path.join(folder, "cues-commands.jsonl")
        open(self.commands_path, "w").close()

    def defaults(self):
        return {"testHookCueListStatePath": self.state_path, "testHookCueListCommandsPath": self.commands_path}

    def run(self, **command):
        with open(self.commands_path, "a") as f:
            f.write(json.dumps(command) + "\n")

    def lists(self):
        return (read_plist(self.state_path) or {}).get("lists", [])

    def first(self, test=lambda c: True, what="the cue list", timeout=20):
        def ok(s):
            lists = s.get("lists", [])
            return bool(lists) and test(lists[0])
        return wait_for_plist(self.state_path, ok, what, timeout)["lists"][0]


class CueList(AppCase):
    def start(self, args=(), opacity_item=None, more=None):
        folder = os.path.dirname(self.media_path("x"))
        self.folder = folder
        self.screen = ScreenWidgets(folder)
        self.cues = CueHooks(folder)
        defaults = dict(self.screen.defaults(), **self.cues.defaults())
        defaults.update(more or {})
        return self.launch(args=list(args), defaults=defaults, opacity_item=opacity_item)

    def add_cue_list(self):
        """The Plugins tab's plus menu makes a Cue List, which opens in a window of its own."""
        self.screen.click_widget("the Plugins tab", **{"class": "tab", "text": "Plugins", "window": WORKSPACE})
        self.screen.click_widget("the Plugins tab's plus button", name="plus", window=WORKSPACE)
        self.screen.menu_items(LIST)
        return self.cues.first(lambda c: c["name"] == LIST, "the new Cue List")

    def pause(self):
        state = self.cues.first()
        if not state["paused"]:
            self.screen.click(self.screen.find_still("the list's pause button", name="pauseButton", window=LIST))
        return self.cues.first(lambda c: c["paused"], "the list paused")

    def put_slider_at(self, fraction):
        """Clicks the time slider at that fraction of its width."""
        x, y, w, h = self.screen.find_still("the time slider", name="timeSlider", window=LIST)["rect"]
        point_at(x + int(w * fraction), y + h // 2)
        xdotool("click", "1")

    def test_the_starter_list_drives_the_top_layers_opacity(self):
        self.start(args=["--play", self.still("white")], opacity_item={"rcvrs": [receiver("/Cue List/Float 1")]})
        state = self.add_cue_list()
        # It plays at once: its time moves and "/Cue List/Float 1" carries the fade.
        t0 = state["time"]
        self.cues.first(lambda c: c["time"] > t0 + 0.5, "the list's time to run")
        self.cues.first(lambda c: isinstance(c["addresses"].get("/Cue List/Float 1"), float), "a value at /Cue List/Float 1")

        self.pause()
        self.put_slider_at(20.0 / 60.0)
        state = self.cues.first(lambda c: abs(c["time"] - 20.0) < 1.5 and c["paused"], "the list at about 20 s")
        want = starter_value(state["time"])
        self.assertAlmostEqual(want, 1.0 / 3.0, delta=0.03)
        state = self.cues.first(lambda c: abs(c["addresses"].get("/Cue List/Float 1", -1) - want) < 0.005,
                                "/Cue List/Float 1 at %.3f" % want)
        # The output shows the white layer at that opacity over black.
        grey = 255 * want
        self.wait_for_picture((grey, grey, grey), tolerance=14)
        # The labels name the cue at 15 s (the second) and show a time.
        self.assertTrue(state["cueName"], state)
        self.assertTrue(state["timeText"], state)

    def test_an_osc_index_jumps_and_the_targets_sender_reaches_oscdump(self):
        in_port = free_udp_port()
        with OSCDump() as dump:
            self.start(args=["--play", self.still("white")], more=osc_ports(in_port, dump.port))
            self.add_cue_list()
            self.pause()
            # Set-up: the index receiver follows "/e2e/cue"; "Float 1" sends each value on.
            state = self.cues.first()
            snap = state["snapshot"]
            sources = snap["cuesDataSources"]
            sources[0]["sndrs"] = [{"dataSenderType": 2, "enabled": True, "outputLabel": "e2e out",
                                    "msgAddress": "/e2e/float", "senderType": 4}]
            index = dict(snap.get("setByIndexReceiver", {}), src="/e2e/cue", enabled=True)
            self.cues.run(op="loadCues", snapshot={"cuesDataSources": sources, "setByIndexReceiver": index})
            self.cues.first(lambda c: c["snapshot"].get("setByIndexReceiver", {}).get("enabled"), "the index receiver on")
            # A performer's controller sends the position of the cue at 30 s.
            subprocess.run(["oscsend", "127.0.0.1", str(in_port), "/e2e/cue", "i", "2"], check=True, timeout=10)
            self.cues.first(lambda c: abs(c["time"] - 30.0) < 0.01, "the jump to the cue at 30 s")
            wait_for(lambda: any(len(m) > 2 and abs(float(m[2]) - 0.5) < 1e-6 for m in dump.messages("/e2e/float")), 20,
                     lambda: "0.5 from Float 1's sender at oscdump (got %r)" % dump.messages("/e2e/float")[-3:])

    def test_a_media_cue_shows_the_movies_first_frame_and_an_eject_cue_clears_it(self):
        movie = make_counter_movie(self.media_path("counter.mp4"), seconds=10)
        self.start(args=["--play", self.still("black")])
        self.add_cue_list()
        self.pause()
        layer = "Layer 1"
        cues = [{"startTime1": 2.0, "targetName": layer, "type": 64, "filePath": movie},
                {"startTime1": 4.0, "targetName": layer, "type": 64}]
        self.cues.run(op="loadCues", snapshot={"cues": cues})
        self.cues.first(lambda c: len(c["snapshot"].get("cues", [])) == 2, "the two media cues")
        black = mean_rgb(grab())
        # The slider at 2 s: frame 0 of the movie (its test pattern) shows.
        span = self.cues.first()["snapshot"]
        self.put_slider_at(0.5)   # the span is 0 ... 4 s
        self.cues.first(lambda c: 1.8 < c["time"] < 2.3, "the list at 2 s")
        wait_for(lambda: sum(mean_rgb(grab())) > sum(black) + 60, 20, "the movie's first frame on the output")
        # At 4 s the eject cue clears the layer again.
        self.put_slider_at(0.99)
        self.cues.first(lambda c: c["time"] > 3.9, "the list at 4 s")
        self.wait_for_picture(black, tolerance=14)
        del span

    def test_a_saved_and_reopened_project_gives_an_equal_cue_list(self):
        project = ProjectHooks(self.media_path("x").rsplit("/", 1)[0])
        app = self.start(more=project.defaults())
        menus = ProjectMenus(project, self.screen)
        self.add_cue_list()
        self.pause()
        before = self.cues.first()["snapshot"]
        path = os.path.join(self.folder, "cues.mirx6")
        saved = menus.save_as(path)
        self.assertEqual(saved["path"], path, saved.get("alerts"))
        app.close()

        project = ProjectHooks(self.folder)
        self.start(args=[path], more=project.defaults())
        project.state(lambda s: s.get("path") == path, "the saved project opened")
        after = self.cues.first(lambda c: c["name"] == LIST, "the reopened Cue List")["snapshot"]
        for key in ("cues", "cuesDataSources", "timeSignatureMode", "displayFPS", "loopMode", "startTime1",
                    "clockBPM", "clockBeatsPerMeasure", "clockDivisions", "pauseButton"):
            self.assertEqual(after.get(key), before.get(key), key)


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
