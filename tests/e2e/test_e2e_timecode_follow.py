"""End-to-end cases of a layer's movie following a Timecode plugin. The movie is made by ffmpeg at
test time: 10 s whose grey level steps every second, so the output window's grey tells the movie
time. A performer adds the Timecode plugin from the Plugins tab, points its Data Source at the OSC
node "/OSC/tc" (fed by oscsend) or its LTC input at the LTC peer (tests/peers/mirx_peer_ltc), then
turns Quantize on in the layer's source tab and picks the plugin in its clock picker. The absolute
case types the movie's start timecode into the file inspector's "Start Timecode" row and applies it
(the bin and the inspector are set up through "testHookMediaBinCommandsPath" and
"testHookFileInspectorCommandsPath"). The plugin's published timecode is read back through
"testHookTimecodeStatePath"; every step a case proves goes through the real widgets.
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_timecode_follow.py TimecodeFollow.test_osc_timecode_places_the_movie_absolutely_and_loops
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_e2e_file_insp as fi  # noqa: E402
import test_e2e_timecode as tc  # noqa: E402
from mirx_e2e import (AppCase, ScreenWidgets, free_udp_port, grab, mean_rgb, osc_ports, point_at,  # noqa: E402
                      read_plist, run_cases, screen_size, wait_for, xdotool)

SECONDS = 10
STEP = 20   # second s of the movie is grey level STEP * (s + 1)
WORKSPACE = tc.WORKSPACE


def make_grey_step_movie(path):
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "color=c=black:s=64x36:rate=25:duration=%d" % SECONDS, "-vf",
                    "format=rgb24,geq=r='%d*(floor(T)+1)':g='%d*(floor(T)+1)':b='%d*(floor(T)+1)'" % ((STEP,) * 3),
                    "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv444p", "-g", "5", path],
                   check=True, timeout=60)
    return path


def shown_second():
    """The movie second the output window shows, from its grey level."""
    grey = sum(mean_rgb(grab())) / 3
    return round(grey / STEP) - 1


def oscsend(port, address, value):
    subprocess.run(["oscsend", "127.0.0.1", str(port), address, "f", repr(float(value))], check=True, timeout=10)


class TimecodeFollow(AppCase):
    # The Timecode cases' ways to add and set up the plugin.
    add_plugin = tc.Timecode.add_plugin
    plugin = tc.Timecode.plugin
    value = tc.Timecode.value
    front = staticmethod(tc.Timecode.front)
    choose = tc.Timecode.choose
    choose_device = tc.Timecode.choose_device
    peer = tc.Timecode.peer
    # The file inspector cases' set-up hooks, on self.paths.
    command = fi.FileInspector.command
    hook_state = fi.FileInspector.wait_state

    def setUp(self):
        super().setUp()
        self.folder = tempfile.mkdtemp(prefix="mirx-e2e-tcf-")
        self.addCleanup(lambda: shutil.rmtree(self.folder, ignore_errors=True))
        self.state_path = os.path.join(self.folder, "timecode.plist")
        self.screen = ScreenWidgets(self.folder)
        self.movie = make_grey_step_movie(os.path.join(self.folder, "grey.mp4"))
        self.port = free_udp_port()

    def start(self, **more):
        self.paths = {name: os.path.join(self.folder, name) for name in ("bin.plist", "bin.jsonl", "insp.plist", "insp.jsonl")}
        for name in ("bin.jsonl", "insp.jsonl"):
            open(self.paths[name], "w").close()
        defaults = dict(self.screen.defaults(), testHookTimecodeStatePath=self.state_path, **osc_ports(self.port),
                        testHookMediaBinStatePath=self.paths["bin.plist"], testHookMediaBinCommandsPath=self.paths["bin.jsonl"],
                        testHookFileInspectorStatePath=self.paths["insp.plist"],
                        testHookFileInspectorCommandsPath=self.paths["insp.jsonl"])
        defaults.update(more)
        self.app = self.launch(args=["--play", self.movie], defaults=defaults)
        wait_for(lambda: shown_second() >= 0, 30, "the movie on the output window")
        self.src = self.screen.window("Layer 1 Src: grey")["title"]

    def start_timecode_typed(self, text, seconds):
        """The movie in the bin (once) and inspected (set-up); the performer ticks the Source tab's "Start
        Timecode" row, types the timecode into its field and applies it; the bin's clip then plays
        on the layer (set-up)."""
        if not (read_plist(self.paths["bin.plist"], missing={}) or {}).get("clips"):
            pages = self.hook_state("bin.plist", lambda s: s.get("pages"), "the project's pages")["pages"]
            self.command("bin.jsonl", op="showPage", name=pages[0])
            self.hook_state("bin.plist", lambda s: "shownPage" in s, "the bin showing its page")
            self.command("bin.jsonl", op="addFiles", paths=[self.movie])
            self.hook_state("bin.plist", lambda s: s.get("clips") == [self.movie], "the movie in the bin")
        self.command("insp.jsonl", op="inspectClip", index=0)
        self.hook_state("insp.plist", lambda s: s.get("inspected") == 1 and s.get("describes") is True,
                        "the movie inspected and described")
        screen = self.screen
        self.front(WORKSPACE)

        screen.scroll_to("the file inspector's Source tab", WORKSPACE, **{"class": "tab", "text": "Source"})
        screen.click(screen.find_still("the Source tab", **{"class": "tab", "text": "Source", "window": WORKSPACE}))
        row = {"class": "QLabel", "text": "Start Timecode", "window": WORKSPACE}
        tab = {"class": "tab", "text": "Source", "window": WORKSPACE}
        # The pane right below the Source tab holds its rows.
        rows = {"name": "qt_tabwidget_stackedwidget", "window": WORKSPACE,
                "rect": lambda r: any(r[1] == t["rect"][1] + t["rect"][3] and abs(r[0] - t["rect"][0]) < 10
                                      for t in screen.find_all(**tab))}

        def shown(what, match):
            # The Source tab's rows scroll inside the tab, the tab inside the window.
            entry, pane = screen.find(what, **match), screen.find("the Source tab's rows", **rows)
            px, py, pw, ph = pane["rect"]
            if entry["rect"][1] >= py and entry["rect"][1] + entry["rect"][3] <= min(py + ph, screen_size()[1]):
                return entry
            xdotool("mousemove", *screen.wheel_point(WORKSPACE))
            xdotool("click", "5")
            xdotool("mousemove", px + pw // 2, min(py + ph // 2, screen_size()[1] - 10))
            xdotool("click", "5")
            return None

        def into_view(what, match):
            wait_for(lambda: shown(what, match), 30, lambda: "%s scrolled into the tab (at %r, the tab at %r)" % (
                what, screen.find(what, **match)["rect"], screen.find("the Source tab's rows", **rows)["rect"]),
                interval=0.3)
            return screen.find_still(what, **match)
        x, y, w, h = into_view("the Start Timecode row", row)["rect"]
        if not screen.find_all(name="timecodeField", window=WORKSPACE):
            point_at(x - 9, y + h // 2)   # its box stands left of its name
            xdotool("click", "1")
        field = into_view("the start timecode field", {"name": "timecodeField", "window": WORKSPACE})
        screen.type_into(field, text)
        wait_for(lambda: screen.find("the start timecode field", name="timecodeField", window=WORKSPACE).get("text") == text,
                 10, lambda: "the field showing %s (it shows %r)" % (
                     text, screen.find("the start timecode field", name="timecodeField", window=WORKSPACE).get("text")))
        screen.click_widget("the Apply button", name="applyButton", window=WORKSPACE)
        self.hook_state("insp.plist", lambda s: abs(s.get("attributes", {}).get("tcStart", -1) - seconds) < 1e-6,
                        "tcStart %g stored in the clip" % seconds)
        self.command("bin.jsonl", op="trigger", index=0)

    def osc_source(self):
        """The plugin's source: the Data Source page's receiver, opened by its Inspect button and taught "/OSC/tc" by
        its Learn button (input nodes are kept out of the address chooser)."""
        self.choose("typePUB", "Data Source", lambda p: p["sourceType"] == 3, "the Data Source source")
        self.front(WORKSPACE)
        self.screen.click(self.screen.find("the Inspect button", name="inspectReceiverButton", window=WORKSPACE))
        learn = self.screen.scroll_to("the receiver inspector's Learn button", "Inspector", text="Learn")
        self.screen.click(learn)

        def learned():
            oscsend(self.port, "/tc", 0.5)
            return abs((self.plugin().get("time") or 0) - 0.5) < 1e-3
        wait_for(learned, 30, lambda: "the data source learning /OSC/tc (plugin %r; the Inspector window shows %r)" % (
            self.plugin(), sorted({(w.get("class"), w.get("text")) for w in self.screen.find_all(window="Inspector")})),
            interval=0.5)

    def follow_plugin(self):
        """In the layer's source tab: Quantize on, the Timecode plugin in the clock picker."""
        self.front(self.src)
        sync = self.screen.find("the Sync button", window=self.src, text="Sync")
        x, y, w = sync["rect"][:3]
        picker = wait_for(lambda: min((p for p in self.screen.find_all(window=self.src)
                                       if p["rect"][1] == y and p["rect"][0] >= x + w), key=lambda p: p["rect"][0],
                                      default=None), 10, "the clock picker right of Sync")
        if picker.get("text") != tc.PLUGIN:
            where = picker["rect"]
            self.screen.choose("the clock picker", tc.PLUGIN, self.src, rect=lambda r: r == where)
        wait_for(lambda: [p for p in self.screen.find_all(window=self.src, text=tc.PLUGIN) if p["rect"][1] == y], 10,
                 lambda: "the picker on the Timecode plugin (the row shows %r)" % [
                     (p.get("text"), p["rect"]) for p in self.screen.find_all(window=self.src) if p["rect"][1] == y])
        self.screen.click(self.screen.find("the Quantize button", window=self.src, text="Quantize"))

    def shows(self, second, what, timeout=15):
        seen = []

        def now():
            seen.append(shown_second())
            return seen[-1] == second
        wait_for(now, timeout, lambda: "%s: second %d on the output (seen %r)" % (what, second, seen[-8:]), interval=0.2)

    def osc_timecode(self, value):
        oscsend(self.port, "/tc", value)
        wait_for(lambda: abs((self.value() or -1) - value) < 1e-6, 10, "the plugin's timecode at %g" % value)

    def test_osc_timecode_places_the_movie_absolutely_and_loops(self):
        self.start()
        self.add_plugin()
        self.osc_source()
        self.start_timecode_typed("01:00:00:00", 3600.0)
        self.osc_timecode(3601.0)
        self.follow_plugin()
        self.osc_timecode(3605.0)
        self.shows(5, "timecode 3605 s")
        # Past the out point "Loop" wraps: 3613 s is 3 s into the span.
        self.osc_timecode(3613.0)
        self.shows(3, "timecode 3613 s, looped")
        # The timecode standing still, the picture holds.
        time.sleep(1.5)
        self.shows(3, "the picture held", timeout=2)
        # A start two seconds later moves the picture back by two (a multiple of the span could
        # not tell a start from none).
        self.start_timecode_typed("01:00:02:00", 3602.0)
        self.osc_timecode(3607.0)
        self.shows(5, "timecode 3607 s from a start of 3602 s")
        self.assertTrue(self.app.running())

    def test_relative_follow_moves_by_the_timecodes_change_from_a_seek(self):
        self.start(MirxMovieTimecodeFollowMode=1)
        self.add_plugin()
        self.osc_source()
        self.osc_timecode(3600.0)
        self.follow_plugin()
        self.shows(0, "the first value placed on the in point")
        # The performer seeks to 2 s on the time slider (a click at a fifth of its track).
        self.front(self.src)
        set_in = self.screen.find("the in button", window=self.src, text="[")
        x, y = set_in["rect"][:2]
        slider = wait_for(lambda: max((w for w in self.screen.find_all(window=self.src, text="", name="")
                                       if w["rect"][1] == y and w["rect"][0] < x and w["rect"][2] > 60),
                                      key=lambda w: w["rect"][0], default=None), 10, "the time slider")
        sx, sy, sw, sh = slider["rect"]
        self.screen.click({"rect": [sx + 1 + round(2.5 / SECONDS * (sw - 2)), sy, 1, sh]})
        self.shows(2, "the seek to 2 s")
        self.osc_timecode(3601.0)
        self.shows(3, "+1 s of timecode from 2 s")

    def test_ltc_keeps_the_picture_on_the_peers_second_and_holds_when_it_stops(self):
        peer = self.peer("play", "e2e-ltc-follow", "--fps", 25, "--start", "01:00:00:00")
        self.start()
        self.add_plugin()
        self.choose("typePUB", "LTC", lambda p: p["sourceType"] == 2, "the LTC source")
        self.choose_device("audioPUB", peer.name, lambda p: True, "the peer as LTC input")
        self.choose("audioChannelPUB", "1")
        self.plugin(lambda p: (self.value() or 0) >= 3600, "the peer's LTC at %s" % tc.TIMECODE, 30)
        self.follow_plugin()
        # tcStart 0, "Loop" over 10 s: the movie shows the timecode's second modulo 10.
        misses, samples, end = [], 0, time.monotonic() + 30
        while time.monotonic() < end:
            before = self.value()
            shown = shown_second()
            after = self.value()
            if before is None or after is None:
                continue
            samples += 1
            # The grab is of some moment between the two readings, which a busy machine sets
            # seconds apart: any second the peer passed through meanwhile is right.
            wanted = {s % SECONDS for s in range(int(min(before, after)), int(max(before, after)) + 1)}
            if shown not in wanted:
                misses.append((before, shown, after))
        self.assertGreater(samples, 20)
        self.assertLessEqual(len(misses), samples // 10, "pictures off the peer's second: %r" % misses[:10])
        peer.close()
        time.sleep(1.0)
        held = shown_second()
        time.sleep(2.0)
        self.assertEqual(shown_second(), held, "the picture holds once the peer stops")
        self.assertTrue(self.app.running())


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
