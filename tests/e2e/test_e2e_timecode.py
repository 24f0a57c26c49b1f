"""End-to-end cases of the Timecode plugin. A performer adds it from the Plugins tab's plus menu and
chooses its row there, which shows "Timecode Settings" in the workspace window: the source pop-up
and its pages (MIDI source, LTC input and channel with the status line), the outputs' cells (kind,
MIDI destination, audio output, channel and LTC rate, OSC port and address) and the references'
table and menu. The LTC peer (tests/peers/mirx_peer_ltc) plays 25 fps LTC from 01:00:00:00 into
JACK, decodes what the plugin plays and writes LTC WAV files; the JACK MIDI peer
(tests/peers/mirx_peer_jackclock) sends and records MIDI timecode; oscdump takes the OSC output.
The published values and the references are read back through the hook "testHookTimecodeStatePath"
(shell/TestHooksTimecode.cpp); every step a case proves goes through the real widgets.
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_timecode.py Timecode.test_peer_ltc_drives_the_timecode_and_the_status_line
"""
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_e2e_clock import ClockPeer, peer_path  # noqa: E402
from test_e2e_projects import ProjectHooks, ProjectMenus  # noqa: E402
from mirx_e2e import (AppCase, LTCPeer, OSCDump, ScreenWidgets, free_udp_port, frames_of_label, key,  # noqa: E402
                      osc_ports, peer_binary, point_at, quietly, run_cases, wait_for, wait_for_plist, write_ltc_wav,
                      xdotool)

WORKSPACE = "<Unsaved Project>"
PLUGIN = "Timecode"
TIMECODE = "/Timecode/Timecode"


class MTCPeer(ClockPeer):
    """The JACK MIDI peer: "mtc <fps> <seconds>" sends quarter frames out of "clock out"; what
    reaches "clock in" is kept with its host time."""

    def received_with_time(self):
        """Every message at "clock in" as (host ns, hex bytes), in order."""
        out = []
        for line in self.taken():
            parts = line.split(" ")
            if len(parts) == 5 and parts[0] == "in" and parts[1] == "0":
                out.append((int(parts[3]), parts[4]))
        return out

    def received_all(self):
        return [b for _, b in self.received_with_time()]

    def now(self):
        """(host seconds, the timecode's seconds) of the peer's running timecode, on its own clock."""
        answers = lambda: [l for l in self.taken() if l.startswith("mtc now ")]   # noqa: E731
        before = len(answers())
        self.proc.stdin.write("mtc now\n")
        self.proc.stdin.flush()
        wait_for(lambda: len(answers()) > before, 10, "the peer's answer to \"mtc now\"")
        parts = answers()[before].split(" ")
        return int(parts[2]) / 1e9, float(parts[3])


class Timecode(AppCase):
    def setUp(self):
        super().setUp()
        self.folder = tempfile.mkdtemp(prefix="mirx-e2e-tc-")
        self.addCleanup(lambda: shutil.rmtree(self.folder, ignore_errors=True))
        self.state_path = os.path.join(self.folder, "timecode.plist")
        self.screen = ScreenWidgets(self.folder)

    def start(self, more=None):
        defaults = dict(self.screen.defaults(), testHookTimecodeStatePath=self.state_path)
        defaults.update(more or {})
        return self.launch(defaults=defaults)

    def peer(self, mode, name, *args):
        self.assertTrue(os.path.exists(peer_binary("mirx_peer_ltc")), "build the mirx_peer_ltc target")
        p = LTCPeer(mode, name, *args)
        self.addCleanup(p.close)
        return p

    def plugin(self, test=lambda p: True, what="the plugin", timeout=20):
        return wait_for_plist(self.state_path, lambda s: s.get("plugins") and test(s["plugins"][0]), what,
                              timeout)["plugins"][0]

    def value(self, address=TIMECODE):
        got = (self.plugin().get("addresses") or {}).get(address)
        return got if isinstance(got, float) else None

    def add_plugin(self):
        """The Plugins tab's plus menu makes the plugin; choosing its row shows its settings."""
        self.screen.add_plugin(PLUGIN, window=WORKSPACE)
        self.plugin(what="the new plugin")
        self.screen.click_widget("the plugin's row", **{"class": "row", "text": PLUGIN, "window": WORKSPACE})
        self.screen.find("the settings' source pop-up", name="typePUB", window=WORKSPACE)

    @staticmethod
    def front(window):
        """Brings the window to the front: the plugin's own window may lie over the settings."""
        xdotool("search", "--name", "^%s$" % re.escape(window), "windowraise")
        time.sleep(0.3)

    def tab(self, title):
        """The settings' tab of that title: its tab button, the lowest of that title in the
        workspace window (the window's own tabs are above the settings)."""
        buttons = wait_for(lambda: self.screen.find_all(**{"class": "QWidget", "text": title, "window": WORKSPACE}), 20,
                           "the %r tab" % title)
        self.shown_tab = max(buttons, key=lambda b: b["rect"][1])
        self.front(WORKSPACE)
        self.screen.click(self.shown_tab)

    def choose(self, name, title, test=None, what=None):
        """Picks the item of the settings' pop-up `name`; again until `test` holds of the plugin."""
        def picked():
            entry = self.screen.scroll_to("the %s pop-up" % name, WORKSPACE, name=name)
            if entry.get("text") != title:
                self.screen.choose("the %s pop-up" % name, title, WORKSPACE, name=name)
            return test is None or quietly(lambda: self.plugin(test, what, 3))
        wait_for(picked, 60, what or "%r in %s" % (title, name), interval=0.5)

    def choose_device(self, name, device, test, what):
        """The audio device pop-up `name`: the device is on its menu or one submenu down (the input
        menu files devices by type)."""
        def picked():
            self.front(WORKSPACE)
            self.screen.click(self.screen.scroll_to("the %s pop-up" % name, WORKSPACE, name=name))
            item = quietly(lambda: self.screen.find("the item %r" % device, 3,
                                                    **{"class": "menu item", "text": device, "enabled": True}))
            tried = set()
            while not item:
                todo = [w for w in self.screen.find_all(**{"class": "menu item", "enabled": True}) if w["text"] not in tried]
                if not todo:
                    break
                sub = todo[-1]
                tried.add(sub["text"])
                point_at(*self.screen.centre(sub))
                item = quietly(lambda: self.screen.find("the item %r" % device, 1,
                                                        **{"class": "menu item", "text": device, "enabled": True}))
            if not item:
                key("Escape")
                return False
            self.screen.click(item)
            return quietly(lambda: self.plugin(test, what, 3))
        wait_for(picked, 60, what, interval=0.5)

    def plus_below(self, table):
        """The plus button of the bar under the settings' table of the tab shown: a plus below that
        tab's button (the Plugins tab's own bar is above the settings)."""
        top = self.shown_tab["rect"][1]
        bars = wait_for(lambda: [b for b in self.screen.find_all(name="plus", window=WORKSPACE) if b["rect"][1] > top], 20,
                        "the plus button under %s" % table)
        self.front(WORKSPACE)
        self.screen.click(bars[0])

    def references_menu(self, title):
        """The References menu of the settings, opened again until the item shows; clicks it."""
        def opened():
            self.front(WORKSPACE)
            self.screen.click(self.screen.find_still("the references menu", name="refTimesMenuButton", window=WORKSPACE))
            item = quietly(lambda: self.screen.find("the item %r" % title, 3, **{"class": "menu item", "text": title, "enabled": True}))
            if not item:
                self.last_menu = [(m.get("text"), m.get("enabled")) for m in self.screen.find_all(**{"class": "menu item"})]
                key("Escape")
            return item
        self.screen.click(wait_for(opened, 40, lambda: "the item %r of the References menu (last shown: %r)" % (
            title, getattr(self, "last_menu", None)), interval=0.5))

    def panel_widget(self, what, name):
        """A widget of the plugin's own window, brought to the front first (the workspace window
        may lie over it)."""
        self.front(PLUGIN)
        return self.screen.find_still(what, name=name, window=PLUGIN)

    def type_timecode(self, text):
        """Types into the plugin panel's timecode field and takes it with Return."""
        self.screen.type_into(self.panel_widget("the timecode field", "smpteField"), text)

    def start_with_two_references(self):
        """The app with one plugin holding "Intro" at 10 s and "Act 2" at 750 s (set up through
        the hook), its References tab shown."""
        commands = os.path.join(self.folder, "timecode-commands.jsonl")
        open(commands, "w").close()
        self.start(more={"testHookTimecodeCommandsPath": commands})
        self.add_plugin()
        with open(commands, "a") as f:
            f.write(json.dumps({"op": "addRefTimes", "refTimes": [{"name": "Intro", "time": 10.0},
                                                                  {"name": "Act 2", "time": 750.0}]}) + "\n")
        self.plugin(lambda p: len(p["refTimes"]) == 2, "the two references")
        self.tab("References")

    def add_second_plugin(self):
        """A second plugin from the plus menu, its settings' References tab shown; answers its name."""
        self.screen.click_widget("the Plugins tab's plus button", name="plus", window=WORKSPACE)
        self.screen.menu_items(PLUGIN)
        second = PLUGIN + " 2"
        wait_for_plist(self.state_path, lambda s: len(s.get("plugins", [])) == 2, "the second plugin")
        self.screen.click_widget("the second plugin's row", **{"class": "row", "text": second, "window": WORKSPACE})
        self.tab("References")
        return second

    # ---------------------------------------------------------------- cases

    def test_a_typed_start_seeks_the_generator_and_an_osc_output_sends_one_double(self):
        with OSCDump() as dump:
            self.start(more=osc_ports(free_udp_port(), dump.port))
            self.add_plugin()
            self.plugin(lambda p: p["sourceType"] == 4 and isinstance(p["addresses"].get(TIMECODE), float),
                        "the generator publishing %s" % TIMECODE)
            self.tab("Outputs")
            self.plus_below("senderTV")
            self.plugin(lambda p: [s["type"] for s in p["senders"]] == [1], "one MTC output")
            self.choose("senderTypePUB", "OSC", lambda p: p["senders"][0]["type"] == 3, "the output sending OSC")
            self.choose("oscPUB", "e2e out")
            field = self.screen.scroll_to("the OSC address field", WORKSPACE, name="oscAddressField")
            self.front(WORKSPACE)
            self.screen.type_into(field, "/e2e/tc")
            wait_for(lambda: dump.messages("/e2e/tc"), 20, "the time at oscdump")
            # One double per new time.
            for message in dump.messages("/e2e/tc")[-5:]:
                self.assertEqual(message[1], "d", message)
                self.assertEqual(len(message), 3, message)

            # Paused, a typed start stands exactly there.
            self.screen.click(self.panel_widget("the play/pause button", "playPauseButton"))
            self.plugin(lambda p: p["paused"], "the generator paused")
            self.type_timecode("01:00:00:00")
            fps = self.plugin()["fps"]
            wait_for(lambda: abs(float(dump.messages("/e2e/tc")[-1][2]) - 3600.0) <= 2.0 / fps, 20,
                     lambda: "the OSC output at 3600 s (last %r)" % (dump.messages("/e2e/tc")[-1:],))
            self.screen.find("the field showing the typed start", name="smpteField", window=PLUGIN, text="01:00:00:00")
            # Playing again, it runs on from there.
            self.screen.click(self.panel_widget("the play/pause button", "playPauseButton"))
            wait_for(lambda: float(dump.messages("/e2e/tc")[-1][2]) > 3600.5, 20, "the time running on")
            # Reset, with no reference chosen, goes back to the start time.
            self.screen.click(self.panel_widget("the reset button", "resetButton"))
            wait_for(lambda: float(dump.messages("/e2e/tc")[-1][2]) < 60.0, 20, "the time back at the start")

    def test_peer_ltc_drives_the_timecode_and_the_status_line(self):
        peer = self.peer("play", "e2e-ltc", "--fps", 25, "--start", "01:00:00:00")
        started = time.monotonic()
        self.start()
        self.add_plugin()
        self.choose("typePUB", "LTC", lambda p: p["sourceType"] == 2, "the LTC source")
        self.choose_device("audioPUB", peer.name, lambda p: True, "the peer as LTC input")
        self.choose("audioChannelPUB", "1")
        self.screen.find("the status line", 40, name="audioStatusLabel", text="48 khz - 25.00 fps")
        p = self.plugin(lambda p: (self.value() or 0) >= 3600, "the peer's LTC at %s" % TIMECODE, 30)
        elapsed = time.monotonic() - started
        self.assertGreaterEqual(p["addresses"][TIMECODE], 3600.0)
        self.assertLess(p["addresses"][TIMECODE], 3600.0 + elapsed + 1.0)
        self.assertAlmostEqual(p["fps"], 25.0, delta=0.01)
        # It follows the peer's jump.
        peer.seek("02:00:00:00")
        self.plugin(lambda p: 7200.0 <= (p["addresses"].get(TIMECODE) or 0) < 7210.0, "the jump to 02:00:00:00", 20)

    def test_ltc_output_reaches_the_peer_frame_by_frame_and_follows_a_typed_seek(self):
        ear = self.peer("listen", "e2e-ltc-ear")
        self.start()
        self.add_plugin()
        self.tab("Outputs")
        self.plus_below("senderTV")
        self.choose("senderTypePUB", "LTC", lambda p: p["senders"] and p["senders"][0]["type"] == 2, "an LTC output")
        self.choose("audioSMPTEPUB", "25")
        self.choose_device("senderAudioPUB", ear.name, lambda p: True, "the peer as LTC output")
        self.choose("senderAudioChannelPUB", "1")
        wait_for(lambda: len(ear.frames()) > 50, 40, lambda: "frames at the peer (got %r)" % ear.taken()[-3:])

        self.type_timecode("01:00:00:00")
        target = frames_of_label("01:00:00:00", 25)

        def after_jump():
            frames = [frames_of_label(f, 25) for f in ear.frames()]
            at = next((i for i, f in enumerate(frames) if f >= target - 2), None)
            return at is not None and len(frames) - at > 50 and (frames, at)
        frames, at = wait_for(after_jump, 40, lambda: "50 frames after 01:00:00:00 at the peer (last %r)" % ear.frames()[-3:])
        self.assertLessEqual(abs(frames[at] - target), 2, ear.frames()[max(0, at - 5):at + 5])
        run = frames[at:at + 50]
        # A cycle the listening peer itself lost (the server went past it on a busy machine) takes
        # its samples out of the middle of a frame, which then does not decode: at most two frames
        # may go there, nowhere else.
        spans = [(int(w[4]), int(w[5])) for w in (line.split() for line in ear.taken()) if w[0] == "frame"]
        lost = [int(line.split()[1]) for line in ear.taken() if line.startswith("lost ")]
        steps = []
        for k in range(at, at + 49):
            step = frames[k + 1] - frames[k]
            gaps = sum(1 for x in lost if spans[k][1] < x <= spans[k + 1][0])
            steps.append(1 if step > 1 and step - 1 <= 2 * gaps else step)
        self.assertEqual(steps, [1] * 49, (run, lost))

    def test_peer_files_become_named_reference_times(self):
        self.assertTrue(os.path.exists(peer_binary("mirx_peer_ltc")), "build the mirx_peer_ltc target")
        files = os.path.join(self.folder, "takes")
        os.makedirs(files)
        write_ltc_wav(os.path.join(files, "Act 1.wav"), "--fps", 25, "--start", "01:00:00:00", "--seconds", 3)
        os.makedirs(os.path.join(files, "later"))
        write_ltc_wav(os.path.join(files, "later", "Act 2.wav"), "--fps", 25, "--start", "01:12:30:12", "--seconds", 3, "--lead", 1)
        shutil.copy(os.path.join(files, "Act 1.wav"), os.path.join(files, "._Act 1.wav"))   # a file manager's shadow
        os.symlink(os.path.join(files, "missing.wav"), os.path.join(files, "lost.wav"))
        with open(os.path.join(files, "silence.wav"), "wb") as f:
            subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                            "anullsrc=r=48000:cl=mono", "-t", "2", "-f", "wav", "-"], stdout=f, check=True, timeout=60)
        self.start()
        self.add_plugin()
        self.tab("References")
        self.references_menu("Add References from LTC Audio Files...")
        # The folder itself: it is searched, the subfolder too.
        self.screen.file_dialog("Add references from LTC audio files:", files)
        p = self.plugin(lambda p: len(p["refTimes"]) == 2, "two references from the files", 60)
        refs = {r["name"]: r["time"] for r in p["refTimes"]}
        self.assertEqual(sorted(refs), ["Act 1", "Act 2"])
        self.assertAlmostEqual(refs["Act 1"], 3600.0, places=3)
        self.assertAlmostEqual(refs["Act 2"], 3600 + 12 * 60 + 30 + 12 / 25.0, places=3)
        # The notice says what was added and which file had no LTC.
        notice = self.screen.find("the closing notice", 30, **{"class": "QLabel",
                                                               "text": lambda t: "Added 2 reference times." in (t or "")})
        self.assertIn("No LTC found in the first 10 seconds of: silence.wav", notice["text"])
        self.assertIn("Couldn\u2019t read: lost.wav", notice["text"])
        # The table shows them.
        self.screen.find("the Act 2 row", **{"class": "row", "name": "refTimesTV", "window": WORKSPACE,
                                             "text": lambda t: t is not None})

    def test_references_copied_from_one_plugin_paste_into_another(self):
        self.start_with_two_references()
        self.references_menu("Copy All")

        second = self.add_second_plugin()
        self.references_menu("Paste")
        state = wait_for_plist(self.state_path, lambda s: len(s["plugins"]) == 2 and len(s["plugins"][1]["refTimes"]) == 2,
                               "the references pasted into %s" % second)
        self.assertEqual(state["plugins"][1]["name"], second)
        self.assertEqual(sorted((r["name"], r["time"]) for r in state["plugins"][1]["refTimes"]),
                         [("Act 2", 750.0), ("Intro", 10.0)])

    def test_references_go_out_and_in_as_csv_and_are_renamed_in_the_table(self):
        self.start_with_two_references()
        path = os.path.join(self.folder, "refs.csv")
        self.references_menu("Export CSV...")
        self.screen.file_dialog("Export reference times to file:", path)
        wait_for(lambda: os.path.exists(path), 20, "the exported file")
        with open(path, encoding="utf-8") as f:
            lines = f.read().splitlines()
        fps = int(round(self.plugin()["fps"]))
        self.assertEqual(lines[0], "#Timecode")
        self.assertEqual(lines[1], "SMPTE%d,Name" % fps)
        self.assertEqual(lines[2:], ["00:00:10:00,Intro", "00:12:30:00,Act 2"])

        self.add_second_plugin()
        self.references_menu("Import CSV...")
        self.screen.file_dialog("Import reference times from file:", path)
        state = wait_for_plist(self.state_path, lambda s: len(s["plugins"][1]["refTimes"]) == 2, "the imported references")
        self.assertEqual([(r["name"], r["time"]) for r in state["plugins"][1]["refTimes"]], [("Intro", 10.0), ("Act 2", 750.0)])

        # A name typed over the first row's.
        row = self.screen.find_still("the first reference's row", **{"class": "row", "name": "refTimesTV", "row": "0",
                                                                       "window": WORKSPACE})
        name_cell = dict(row, rect=row["columns"][2])
        self.front(WORKSPACE)
        self.screen.retype(name_cell, "Opening")
        wait_for_plist(self.state_path, lambda s: s["plugins"][1]["refTimes"][0]["name"] == "Opening", "the renamed reference")

    def test_a_saved_and_reopened_project_gives_the_same_references_and_outputs(self):
        commands = os.path.join(self.folder, "timecode-commands.jsonl")
        open(commands, "w").close()
        project = ProjectHooks(self.folder)
        app = self.start(more=dict(project.defaults(), testHookTimecodeCommandsPath=commands))
        menus = ProjectMenus(project, self.screen)
        self.add_plugin()
        with open(commands, "a") as f:
            f.write(json.dumps({"op": "addRefTimes", "refTimes": [{"name": "Intro", "time": 10.0}]}) + "\n")
        self.tab("Outputs")
        self.plus_below("senderTV")
        self.choose("senderTypePUB", "LTC", lambda p: p["senders"] and p["senders"][0]["type"] == 2, "an LTC output")
        before = self.plugin(lambda p: p["refTimes"], "the reference")
        path = os.path.join(self.folder, "timecode.mirx6")
        saved = menus.save_as(path)
        self.assertEqual(saved["path"], path, saved.get("alerts"))
        app.close()

        os.remove(self.state_path)
        project = ProjectHooks(self.folder)
        self.launch(args=[path], defaults=dict(self.screen.defaults(), testHookTimecodeStatePath=self.state_path,
                                               **project.defaults()))
        project.state(lambda s: s.get("path") == path, "the saved project opened")
        after = self.plugin(lambda p: p["name"] == PLUGIN and p["refTimes"], "the reopened plugin")
        self.assertEqual(after["refTimes"], before["refTimes"])
        self.assertEqual([s["type"] for s in after["senders"]], [2])
        self.assertEqual(after["sourceType"], before["sourceType"])

    def mtc_peer(self, name):
        self.assertTrue(os.path.exists(peer_path()), "build the mirx_peer_jackclock target")
        peer = MTCPeer(name)
        self.addCleanup(peer.close)
        return peer

    def test_peer_mtc_at_30_fps_is_followed_within_a_frame(self):
        peer = self.mtc_peer("e2e-mtc")
        self.start()
        self.add_plugin()
        self.choose("typePUB", "MTC", lambda p: p["sourceType"] == 1, "the MTC source")
        self.choose("midiPUB", lambda t: "clock out" in (t or ""))
        peer.send("mtc 30 3600")
        self.plugin(lambda p: p["time"] >= 3601.0, "the peer's MTC past 01:00:01:00", 30)
        self.assertAlmostEqual(self.plugin()["fps"], 30.0, delta=0.01)
        # The time keeps one distance from the clock the peer runs on, within a frame. That clock
        # is the JACK server's frames, which a dummy driver on a busy machine runs a few per cent
        # slower than the host's: the peer's timecode is read against the host clock before and
        # after, and the samples compared with the line between.
        samples = []

        def sampled():
            p = self.plugin()
            samples.append((p["hostTime"], p["time"]))
            time.sleep(0.1)
            return len(samples) >= 20
        first = peer.now()
        wait_for(sampled, 30, "twenty samples of the time")
        last = peer.now()
        rate = (last[1] - first[1]) / (last[0] - first[0])
        self.assertAlmostEqual(rate, 1.0, delta=0.1, msg="the peer's timecode against the host clock")
        offsets = [t - (first[1] + (h - first[0]) * rate) for h, t in samples]
        self.assertLessEqual(max(offsets) - min(offsets), 1.0 / 30 + 1.0 / 120, offsets)
        self.assertLess(abs(statistics.median(offsets)), 0.25, offsets)

    def test_mtc_output_reaches_the_peer_every_quarter_frame(self):
        peer = self.mtc_peer("e2e-mtc-in")
        self.start()
        self.add_plugin()
        self.tab("Outputs")
        self.plus_below("senderTV")
        self.plugin(lambda p: [s["type"] for s in p["senders"]] == [1], "one MTC output")
        self.choose("midiSMPTEPUB", "30")
        self.choose("midiDstPUB", lambda t: "clock in" in (t or ""))
        wait_for(lambda: len([b for b in peer.received_all() if b.startswith("f1")]) > 400, 40,
                 lambda: "quarter frames at the peer (got %r)" % peer.taken()[-3:])
        times = [ns for ns, b in peer.received_with_time() if b.startswith("f1")][-400:]
        gaps = [(b - a) / 1e6 for a, b in zip(times, times[1:])]
        # 30 frames a second, four quarter frames each: one every 1/120 s.
        self.assertAlmostEqual(statistics.median(gaps), 1000.0 / 120, delta=0.1)
        within = [g for g in gaps if abs(g - 1000.0 / 120) <= 1.0]
        self.assertGreaterEqual(len(within), 0.95 * len(gaps), sorted(gaps)[:5] + sorted(gaps)[-5:])

    def test_mtc_output_reaches_an_alsa_sequencer_port(self):
        if not os.path.exists("/dev/snd/seq"):
            self.skipTest("no ALSA sequencer on this machine (/dev/snd/seq is missing)")
        if not shutil.which("aseqdump"):
            self.skipTest("aseqdump (alsa-utils) is not installed")
        dump = subprocess.Popen(["aseqdump"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.addCleanup(dump.kill)
        port = dump.stdout.readline()   # "Waiting for data at port 128:0. ..."
        self.start()
        self.add_plugin()
        self.tab("Outputs")
        self.plus_below("senderTV")
        self.choose("midiDstPUB", lambda t: "aseqdump" in (t or "").lower())
        lines = []
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and len([l for l in lines if "MTC quarter frame" in l]) < 40:
            lines.append(dump.stdout.readline())
        self.assertGreaterEqual(len([l for l in lines if "MTC quarter frame" in l]), 40, (port, lines[-5:]))

    def test_a_cue_list_picks_the_timecode_as_its_time_base_and_follows_its_generator(self):
        from test_e2e_cue_list import LIST, CueHooks
        cues = CueHooks(self.folder)
        self.start(more=cues.defaults())
        self.add_plugin()
        self.plugin(lambda p: p["sourceType"] == 4 and isinstance(p["addresses"].get(TIMECODE), float),
                    "the generator publishing %s" % TIMECODE)
        # Paused at a typed start, the timecode stands still at 600 s.
        self.screen.click(self.panel_widget("the play/pause button", "playPauseButton"))
        self.plugin(lambda p: p["paused"], "the generator paused")
        self.type_timecode("00:10:00:00")
        wait_for(lambda: abs((self.value() or 0) - 600.0) < 0.1, 20, "the timecode at 600 s")

        self.screen.add_plugin(LIST, window=WORKSPACE)
        cues.first(lambda c: c["name"] == LIST, "the new Cue List")
        # The list's time-base picker, as a performer picks the timecode plugin in it.
        self.screen.choose("the time-base picker", PLUGIN, LIST, name="timeSyncPickerPUB")
        cues.first(lambda c: c["snapshot"].get("desiredSyncReceiverName") == PLUGIN, "the list on the timecode")
        # Playing again, the timecode runs on from 600 s and the list's time with it, looped over
        # the list's length (its time over its normalised time).
        self.screen.click(self.panel_widget("the play/pause button", "playPauseButton"))

        def following(c):
            tc, t = self.value(), c["time"]
            n = c["addresses"].get("/Cue List/Control/Normalized Time") or 0
            return bool(tc) and tc > 601.0 and n > 0 and abs(t - tc % (t / n)) < 1.0
        cues.first(following, "the cue list's time on the running timecode", 30)


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
