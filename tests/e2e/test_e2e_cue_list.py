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
import csv
import json
import os
import subprocess
import sys
import time

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import (AppCase, OSCDump, ScreenWidgets, free_udp_port, grab, jack_ports, key, make_counter_movie, make_still,  # noqa: E402
                      mean_rgb, osc_ports, point_at, quietly, read_plist, receiver, run_cases, send_osc, type_text, wait_for, wait_for_plist,
                      xdotool)
from test_e2e_projects import ProjectHooks, ProjectMenus  # noqa: E402

WORKSPACE = "<Unsaved Project>"
LIST = "Cue List"
TIME_COLUMN = 2   # of the outline


def starter_value(t):
    """What the starter list publishes at time t (0 <= t <= 60)."""
    times, values = [0, 15, 30, 45, 60], [0.0, 0.25, 0.5, 0.75, 1.0]
    for i in range(4):
        if times[i] <= t <= times[i + 1]:
            return values[i] + (values[i + 1] - values[i]) * (t - times[i]) / 15.0
    return 1.0


def first_frame_colour(movie):
    """The mean colour of the movie's frame 0, as mean_rgb takes it from the output."""
    w, h = 320, 180
    out = subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-i", movie, "-frames:v", "1", "-f", "rawvideo",
                          "-pix_fmt", "rgb24", "-"], capture_output=True, check=True, timeout=30).stdout
    return mean_rgb((w, h, out))


def pixels_near(picture, want, tolerance=40):
    """How many pixels of the picture are within tolerance of the colour want."""
    w, h, px = picture
    return sum(1 for i in range(0, w * h * 3, 3)
               if all(abs(px[i + k] - want[k]) <= tolerance for k in range(3)))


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
        self.screen.add_plugin(LIST, window=WORKSPACE)
        return self.cues.first(lambda c: c["name"] == LIST, "the new Cue List")

    def pause(self):
        state = self.cues.first()
        if not state["paused"]:
            self.screen.click(self.screen.find_still("the list's pause button", name="pauseButton", window=LIST))
        return self.cues.first(lambda c: c["paused"], "the list paused")

    def outline_rows(self, count):
        return wait_for(lambda: (lambda rows: len(rows) == count and rows)(
            self.screen.find_all(**{"class": "row", "name": "cuesOutlineView", "window": LIST})), 20,
            "%d rows in the cue outline" % count)

    def open_outline_cell(self, row, column):
        """Double-clicks a cell of the outline and waits for its editor. Selecting the row first shows
        its cue's jump receiver in the floating inspector, which may open over the list: the list
        comes up again before the cell is opened."""
        self.screen.click({"rect": row["columns"][1]})
        time.sleep(0.5)
        for window in xdotool("search", "--name", "^%s$" % LIST).split():
            xdotool("windowraise", window)
        time.sleep(0.3)
        self.screen.click({"rect": row["columns"][column]}, double=True)
        wait_for(lambda: any("LineEdit" in w.get("class", "") for w in self.screen.find_all(window=LIST)), 10,
                 "the editor of the outline's cell")

    def put_slider_at(self, fraction):
        """Clicks the time slider at that fraction of its width. A click on a control inspects
        it, and the item inspector that opens may cover the list's window: it comes to the front
        first."""
        xdotool("search", "--name", "^%s$" % LIST, "windowraise")
        time.sleep(0.3)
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
            sources[0]["dataSenders"] = [{"dataSenderType": 2, "enabled": True, "outputLabel": "e2e out",
                                          "msgAddress": "/e2e/float", "senderType": 4, "normalizeFlag": True}]
            self.cues.run(op="loadCues", snapshot={"cuesDataSources": sources, "startTime1": 0.0,
                                                   "setByIndexReceiver": receiver("/OSC/e2e/cue")})
            self.cues.first(lambda c: c["snapshot"].get("setByIndexReceiver", {}).get("wantsEnbl"), "the index receiver on")
            # A performer's controller sends the position of the cue at 30 s.
            def jumped():
                send_osc(in_port, "/e2e/cue", 2)
                return quietly(lambda: self.cues.first(lambda c: abs(c["time"] - 30.0) < 0.01, "the jump", 1))
            wait_for(jumped, 20, "the jump to the cue at 30 s", interval=0.5)
            wait_for(lambda: any(len(m) > 2 and abs(float(m[2]) - 0.5) < 1e-6 for m in dump.messages("/e2e/float")), 20,
                     lambda: "0.5 from Float 1's sender at oscdump (got %r)" % dump.messages("/e2e/float")[-3:])

    def test_a_cues_smpte_time_is_typed_and_nudged_in_the_outline(self):
        self.start()
        self.add_cue_list()
        self.pause()
        rows = self.outline_rows(5)
        # The starter list shows its times as SMPTE at 30 fps; the cue at 15 s opens as 00:00:15:00.
        second = next(r for r in rows if r["row"] == "1")
        self.open_outline_cell(second, TIME_COLUMN)
        # The seconds' digits are typed over "15", then Up in the frames nudges one frame on.
        key("Home", *(["Right"] * 6))
        key("2", "0", "End", "Left", "Up", "Return")
        want = 20.0 + 1.0 / 30.0
        state = self.cues.first(lambda c: any(abs(float(q.get("startTime1", -1)) - want) < 1e-4
                                              for q in c["snapshot"].get("cues", [])),
                                "a cue moved to 00:00:20:01 (%.4f s)" % want)
        starts = sorted(round(float(q["startTime1"]), 4) for q in state["snapshot"]["cues"])
        self.assertEqual(starts, [0.0, round(want, 4), 30.0, 45.0, 60.0])
        # Letters are no timecode: the cell refuses them and the time stays.
        rows = self.outline_rows(5)
        self.open_outline_cell(next(r for r in rows if r["row"] == "1"), TIME_COLUMN)
        key("x", "y", "Return")
        time.sleep(1.0)
        starts = sorted(round(float(q["startTime1"]), 4) for q in self.cues.first()["snapshot"]["cues"])
        self.assertEqual(starts, [0.0, round(want, 4), 30.0, 45.0, 60.0])

    def test_a_media_cue_shows_the_movies_first_frame_and_an_eject_cue_clears_it(self):
        movie = make_counter_movie(self.media_path("counter.mp4"), seconds=10)
        self.start(args=["--play", self.still("black")])
        self.add_cue_list()
        self.pause()
        layer = "Layer 1"
        cues = [{"startTime1": 2.0, "targetName": layer, "type": 64, "filePath": movie},
                {"startTime1": 4.0, "targetName": layer, "type": 64}]
        self.cues.run(op="loadCues", snapshot={"cues": cues, "startTime1": 0.0})
        self.cues.first(lambda c: len(c["snapshot"].get("cues", [])) == 2, "the two media cues")
        black = mean_rgb(grab())
        # The slider at 2 s: frame 0 of the movie (its test pattern) shows.
        self.put_slider_at(0.5)   # the span is 0 ... 4 s
        self.cues.first(lambda c: 1.8 < c["time"] < 2.3, "the list at 2 s")
        self.wait_for_picture(first_frame_colour(movie), tolerance=20)
        # Played once from there (loop off, play), the list passes the eject cue at 4 s, which
        # clears the layer, and stops at its end.
        xdotool("search", "--name", "^%s$" % LIST, "windowraise")
        self.screen.click(self.screen.find_still("the list's loop button", name="loopButton", window=LIST))
        self.cues.first(lambda c: c["snapshot"].get("loopMode") == 1, "the list playing once")
        self.screen.click(self.screen.find_still("the list's pause button", name="pauseButton", window=LIST))
        self.cues.first(lambda c: c["time"] > 4.0, "the list past 4 s")
        self.wait_for_picture(black, tolerance=14)

    def test_a_media_cues_value_cell_shows_its_files_thumbnail(self):
        red = make_still(self.media_path("red.png"), colour="red")
        blue = make_still(self.media_path("blue.png"), colour="blue")
        self.start()
        self.add_cue_list()
        self.pause()
        # Set-up: two media cues with the pictures and an eject cue after them, on the first layer.
        cues = [{"startTime1": 2.0, "targetName": "Layer 1", "type": 64, "filePath": red},
                {"startTime1": 3.0, "targetName": "Layer 1", "type": 64, "filePath": blue},
                {"startTime1": 4.0, "targetName": "Layer 1", "type": 64}]
        self.cues.run(op="loadCues", snapshot={"cues": cues, "startTime1": 0.0})
        self.cues.first(lambda c: len(c["snapshot"].get("cues", [])) == 3, "the three media cues")
        xdotool("search", "--name", "^%s$" % LIST, "windowraise")
        rows = sorted(self.outline_rows(3), key=lambda r: int(r["row"]))
        media, other, eject = (r["columns"][3] for r in rows)
        # The file loads (the list preloads its media) and its thumbnail fills the cue's value cell.
        wait_for(lambda: pixels_near(grab(media), (255, 0, 0)) >= 40, 20,
                 lambda: "the red thumbnail in the media cue's cell (%d red pixels)" % pixels_near(grab(media), (255, 0, 0)))
        self.assertEqual(pixels_near(grab(eject), (255, 0, 0)), 0, "the eject cue shows no picture")
        # The context menu's "Inspect Clips" shows the clip of the row acted on in the workspace
        # inspector's Files tab.
        path_of = lambda p: {"class": "QLabel", "name": "selectedFilePathField", "text": p}
        self.assertFalse(self.screen.find_all(**path_of(red)), "no clip inspected yet")
        self.screen.click({"rect": rows[0]["columns"][0]}, button=3)
        self.screen.menu_items("Inspect Clips")
        self.screen.find("the red clip's path in the file inspector", **path_of(red))
        # A Ctrl-click on the other media cue's value inspects its clip in turn.
        xdotool("search", "--name", "^%s$" % LIST, "windowraise")
        time.sleep(0.3)
        point_at(*self.screen.centre({"rect": other}))
        xdotool("keydown", "ctrl")
        xdotool("click", 1)
        xdotool("keyup", "ctrl")
        self.screen.find("the blue clip's path in the file inspector", **path_of(blue))

    def test_a_colour_cells_panel_puts_the_picked_colour_into_the_cue(self):
        self.start()
        self.add_cue_list()
        self.pause()
        # Set-up: one blue colour cue on a colour target.
        sources = [{"nodeName": "Color 1", "type": 16, "fadeCurve": 0}]
        cues = [{"startTime1": 2.0, "targetName": "Color 1", "type": 16, "colorString": "0.00 0.00 1.00 1.00"}]
        self.cues.run(op="loadCues", snapshot={"cuesDataSources": sources, "cues": cues, "startTime1": 0.0})
        self.cues.first(lambda c: len(c["snapshot"].get("cues", [])) == 1, "the colour cue")
        xdotool("search", "--name", "^%s$" % LIST, "windowraise")
        time.sleep(0.3)
        well = self.outline_rows(1)[0]["columns"][3]
        wait_for(lambda: pixels_near(grab(well), (0, 0, 255)) >= 20, 10, "the blue well")
        # A click in the well opens the colour panel with the cue's colour; a colour typed into its
        # HTML field goes into the cue.
        self.screen.click({"rect": well})
        html = self.screen.find("the colour panel's HTML field", window="Colors",
                                text=lambda t: isinstance(t, str) and t.lower() == "#0000ff")
        self.screen.click(html, double=True)
        key("ctrl+a")
        type_text("#ff8000")
        key("Return")
        self.cues.first(lambda c: c["snapshot"]["cues"][0].get("colorString") == "1.00 0.50 0.00 1.00",
                        "the cue orange (1.00 0.50 0.00 1.00)")
        # The colour panel, which a window manager keeps over the list's window, goes aside.
        xdotool("search", "--name", "^Colors$", "windowmove", "1200", "600")
        xdotool("search", "--name", "^%s$" % LIST, "windowraise")
        wait_for(lambda: pixels_near(grab(well), (255, 128, 0)) >= 20, 10, "the orange well in the outline")

    def test_a_measures_list_on_the_clock_fires_at_bar_3_of_an_outside_midi_clock(self):
        from test_e2e_clock import ClockPeer, peer_path
        self.assertTrue(os.path.exists(peer_path()), "build the mirx_peer_jackclock target")
        peer = ClockPeer("e2e-cues")
        self.addCleanup(peer.close)
        wait_for(lambda: "e2e-cues:clock out" in jack_ports(), 10, "the peer's port")
        clock_state = os.path.join(os.path.dirname(self.media_path("x")), "clock.plist")
        clock_commands = clock_state + ".jsonl"
        open(clock_commands, "w").close()
        with OSCDump() as dump:
            self.start(more=dict(osc_ports(free_udp_port(), dump.port), testHookClockStatePath=clock_state,
                                 testHookClockCommandsPath=clock_commands))
            wait_for_plist(clock_state, lambda s: "clock out" in s.get("midiSources", []), "the peer among the clock's sources")
            # Set-up: the Clock follows the peer's MIDI clock.
            with open(clock_commands, "a") as f:
                f.write(json.dumps({"op": "mode", "value": 1, "source": "clock out"}) + "\n")
            wait_for_plist(clock_state, lambda s: s.get("mode") == 1, "the clock following MIDI clock")
            self.add_cue_list()
            # The picker of the list's time base, as a performer picks the Clock.
            # A click also shows the pop-up in the inspector, and a window that changes while the
            # menu opens may shut it: it is clicked again until its menu stays open.
            def picked():
                xdotool("search", "--name", "^%s$" % LIST, "windowraise")
                self.screen.click(self.screen.find_still("the time-base picker", name="timeSyncPickerPUB", window=LIST))
                item = quietly(lambda: self.screen.find("the menu item Clock", 3,
                                                        **{"class": "menu item", "text": "Clock", "enabled": True}))
                if not item:
                    key("Escape")
                    return None
                self.screen.click(item)
                return quietly(lambda: self.cues.first(lambda c: c["snapshot"].get("desiredSyncReceiverName") == "Clock"
                                                       and c["snapshot"].get("timeSignatureMode") == 2,
                                                       "the list on the Clock's measures", 3))
            wait_for(picked, 40, "the Clock picked as the list's time base", interval=0.5)
            # Set-up: two targets sending on to oscdump. "Pos" fades from 0 to 1 over the first
            # four measures, so each tick's message says where the list stood on the Clock; the
            # event "Bar" has its cue at the start of bar 3 (two measures in). The list is pinned
            # to the clock and played once.
            sender = {"dataSenderType": 2, "enabled": True, "outputLabel": "e2e out", "msgAddress": "/e2e/bar",
                      "senderType": 4, "normalizeFlag": True}
            sources = [{"nodeName": "Pos", "type": 2, "fadeCurve": 1, "dataSenders": [dict(sender, msgAddress="/e2e/pos")]},
                       {"nodeName": "Bar", "type": 128, "fadeCurve": 0, "dataSenders": [sender]}]
            cues = [{"startTime1": 0.0, "targetName": "Pos", "type": 2, "numberValue": 0.0},
                    {"startTime1": 4.0, "targetName": "Pos", "type": 2, "numberValue": 1.0},
                    {"startTime1": 2.0, "targetName": "Bar", "type": 128}, {"startTime1": 4.0, "targetName": "Bar", "type": 128}]
            self.cues.run(op="loadCues", snapshot={"cuesDataSources": sources, "cues": cues, "startTime1": 0.0,
                                                   "slaveToSync": True, "loopMode": 1, "desiredSyncReceiverName": "Clock"})
            self.cues.first(lambda c: len(c["snapshot"].get("cues", [])) == 4, "the cues")
            time.sleep(1.0)
            self.assertEqual(dump.messages("/e2e/bar"), [], "nothing fires before the clock runs")

            # 60 BPM: a measure every 4 s. The proof is the clock's own position, never the wall
            # clock: a slow machine moves the clock and the list together.
            peer.send("clock 60")
            wait_for(lambda: dump.messages("/e2e/bar"), 40, "the event of bar 3 at oscdump")
            seen = time.time()
            lines = dump.taken()
            fired = next(i for i, line in enumerate(lines) if line.split(" ")[1:2] == ["/e2e/bar"])
            before = [line.split(" ") for line in lines[:fired] if line.split(" ")[1:2] == ["/e2e/pos"]]
            self.assertTrue(before, "the list's position went out before the event: %r" % lines[:fired][-5:])
            at = float(before[-1][3]) * 4.0   # in measures
            self.assertAlmostEqual(at, 2.0, delta=0.05, msg="the event at the list's measure %.3f" % at)
            # The Clock itself (its state once written after the event) stands in bar 3.
            clock = wait_for_plist(clock_state, lambda s: os.path.getmtime(clock_state) > seen, "the clock's state after the event")
            measure = clock["measuresElapsed"] + clock["measurePosition"]
            self.assertTrue(2.0 <= measure < 3.0, "the Clock at measure %.3f when the event came" % measure)
            wait_for_plist(clock_state, lambda s: s["measuresElapsed"] + s["measurePosition"] > 3.2, "the Clock past bar 3", 30)
            self.assertEqual(len(dump.messages("/e2e/bar")), 1, "once in bar 3: %r" % dump.messages("/e2e/bar"))
            peer.send("clock 0")

    def test_the_cues_menu_exports_and_imports_csv(self):
        project = ProjectHooks(os.path.dirname(self.media_path("x")))
        self.start(more=project.defaults())
        self.add_cue_list()
        self.pause()

        def cues_menu(item, title, path):
            xdotool("search", "--name", "^%s$" % LIST, "windowraise")
            self.screen.click(self.screen.find_still("the list's Cues menu", name="cuesMenuButton", window=LIST))
            self.screen.menu_items(item)
            self.screen.file_dialog(title, path)

        # Export: the name line, the header of the time mode (SMPTE at 30 fps) and one row a cue.
        exported = os.path.join(self.folder, "out.csv")
        cues_menu("Export CSV...", "Export to file:", exported)
        wait_for(lambda: os.path.exists(exported), 10, "the exported file")
        with open(exported, newline="", encoding="utf-8-sig") as f:
            rows = list(csv.reader(f))
        self.assertEqual(rows[0], ["#Cue List"], rows)
        self.assertEqual(rows[1][:4], ["SMPTE30", "Target", "Value", "Title"], rows)
        self.assertEqual([r[1] for r in rows[2:]], ["Float 1"] * 5, rows)

        # Import: a file typed elsewhere replaces the cues once the question is answered with
        # "Continue" (the hook answers alerts with their first button and keeps them).
        typed = os.path.join(self.folder, "in.csv")
        with open(typed, "w", newline="") as f:
            w = csv.writer(f)
            w.writerow(["Seconds", "Target", "Value"])
            w.writerow(["1.5", "Dimmer", "0.5"])
            w.writerow(["3", "Dimmer", "1"])
        cues_menu("Import CSV...", "Import file:", typed)
        state = project.state(lambda s: any(a.startswith("Finished reading CSV") for a in s.get("alerts", [])),
                              "the import's question")
        self.assertTrue(any("Replace existing cues with 2 cues read from CSV?" in a for a in state["alerts"]), state["alerts"])
        state = self.cues.first(lambda c: [x.get("targetName") for x in c["snapshot"]["cues"]] == ["Dimmer", "Dimmer"],
                                "the imported cues")
        self.assertEqual([round(x["startTime1"], 6) for x in state["snapshot"]["cues"]], [1.5, 3.0])
        dimmer = [d for d in state["snapshot"]["cuesDataSources"] if d["nodeName"] == "Dimmer"]
        self.assertEqual([d["type"] for d in dimmer], [2], state["snapshot"]["cuesDataSources"])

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
