"""End-to-end case of the Movie Recorder: with a red still playing on the canvas, a recorder is
made from the Plugins tab's plus menu; a second media-bin page is added from the bin's pages pop-up
("Add Page") and chosen in the recorder's page pop-up by real clicks; its Still button files a
still of the canvas, and the still and later the movie become the chosen page's clips (read back by
the bin's state hook); "h.264" is chosen in the Movie Recorder Inspector's codec pop-up; with Quantize on,
Record waits for the trigger, which the clock's next downbeat fires; Quantize goes off and about four seconds later Stop
ends the recording. The dated movie in the recording folder (the
"PLCaptureDefaultDestination" default) is probed by ffprobe: H.264 at the canvas's size, about 30
frames a second with rising times, and a decoded frame shows the canvas's red. A second case records
sound: a JACK program plays a 1 kHz sine, the performer picks it in the recorder's audio pop-up and
"AAC" in the inspector's audio codec pop-up, records and stops; the movie's sound track is AAC and
decodes to the sine, about as long as the pictures. A layer showing a still, picked in the recorder's
source pop-up, records a frame each pass with its time code running, as a movie would.
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_movie_recorder.py MovieRecorder.test_record_and_stop_write_a_dated_movie_of_the_canvas
"""
import glob
import json
import os
import re
import subprocess
import sys
import tempfile
import shutil
import time

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import (CANVAS_SIZE, AppCase, JackAudioTone, PrivateJack, ScreenWidgets, mean_rgb, grab, near,  # noqa: E402
                      key, point_at, quietly, run_cases, wait_for, wait_for_plist)

WORKSPACE = "<Unsaved Project>"
NAME = re.compile(r"^\d\d\.\d\d\.\d\d-Main Output-\d\d\.\d\d\.\d\d(-\d\d)?\.mov$")
# The status line once a take is saved; a take that lost frames says how many of those it kept.
SAVED = re.compile(r"^(Ready to Record!|Warning, low disk space!)( \((\d+) of (\d+) frames lost\))?$")


def saved(text):
    return SAVED.match(text or "")


def probe(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_streams",
                          "-show_entries", "packet=pts_time", "-of", "json", path],
                         capture_output=True, text=True, timeout=60)
    return json.loads(out.stdout or "{}")


def middle_colour(path, w, h):
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-vf", "select=eq(n\\,10)", "-frames:v", "1",
                          "-f", "rawvideo", "-pix_fmt", "rgb24", "-"], capture_output=True, timeout=60).stdout
    return mean_rgb((w, h, raw)) if len(raw) == w * h * 3 else None


def streams(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-show_streams", "-of", "json", path],
                         capture_output=True, text=True, timeout=60)
    return {st["codec_type"]: st for st in json.loads(out.stdout or "{}").get("streams", [])}


def first_channel(path):
    """The sound track's first channel as floats."""
    import array
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-map", "0:a:0", "-af", "pan=mono|c0=c0",
                          "-f", "f32le", "-"], capture_output=True, timeout=60).stdout
    samples = array.array("f")
    samples.frombytes(raw[:len(raw) - len(raw) % 4])
    return samples


def menu_items(test, screen, name, window, what):
    """Opens a pop-up's menu by a real click and answers its items, top to bottom. A click that
    only ends what the last one started (a closing menu, a change of inspector) opens nothing: the
    pop-up is clicked again."""
    windows = []   # the windows up after each try: one that showed meanwhile closes a menu
    for _ in range(3):
        wait_for(lambda: not screen.find_all(**{"class": "menu item"}), 10, "no menu open")
        screen.click(screen.find_still(what, name=name, window=window))
        try:
            wait_for(lambda: screen.find_all(**{"class": "menu item"}), 3, "the menu of " + what)
        except AssertionError:
            windows.append([w["title"] for w in screen.now()["windows"]])
            continue
        time.sleep(0.3)   # the menu's items all laid out
        items = sorted(screen.find_all(**{"class": "menu item"}), key=lambda i: i["rect"][1])
        if items:
            return items
        windows.append([w["title"] for w in screen.now()["windows"]])
    test.fail("the menu of %s never stayed open (windows after each try: %r)" % (what, windows))


class MovieRecorder(AppCase):
    def launch_a_recorder(self):
        """A red still playing and a recorder made from the plus menu, recording into a folder of
        the case's own: the screen's widgets and that folder."""
        folder = os.path.dirname(self.media_path("x"))
        rec = tempfile.mkdtemp(prefix="mirx-e2e-rec-")
        self.addCleanup(lambda: shutil.rmtree(rec, ignore_errors=True))
        screen = ScreenWidgets(folder)
        self.launch(args=["--play", self.still("red")],
                    defaults=dict(screen.defaults(), PLCaptureDefaultDestination=rec + "/"))
        self.wait_for_picture((255, 0, 0), timeout=40)
        screen.add_plugin("Movie Recorder", window=WORKSPACE)
        return screen, rec

    def test_record_and_stop_write_a_dated_movie_of_the_canvas(self):
        folder = os.path.dirname(self.media_path("x"))
        rec = tempfile.mkdtemp(prefix="mirx-e2e-rec-")
        self.addCleanup(lambda: shutil.rmtree(rec, ignore_errors=True))
        screen = ScreenWidgets(folder)
        state_path = os.path.join(folder, "bin.plist")
        commands_path = os.path.join(folder, "bin-commands.jsonl")
        open(commands_path, "w").close()
        self.launch(args=["--play", self.still("red")],
                    defaults=dict(screen.defaults(), PLCaptureDefaultDestination=rec + "/",
                                  testHookMediaBinStatePath=state_path, testHookMediaBinCommandsPath=commands_path))

        def bin_state(test, what):
            return wait_for_plist(state_path, test, what)
        self.wait_for_picture((255, 0, 0), timeout=40)

        screen.add_plugin("Movie Recorder", window=WORKSPACE)
        screen.click_widget("the recorder's row", **{"class": "row", "text": "Movie Recorder", "window": WORKSPACE})
        record = screen.find_still("the recorder's Record button", name="vidCapToggle", window="Movie Recorder")
        status = screen.find_still("the recorder's status line", name="statusView", window="Movie Recorder")
        # A drive under 25 GB shows its warning instead; under 15 GB nothing could be recorded.
        self.assertIn(status.get("text"), ("Ready to record!", "Warning, low disk space!"))

        # A second bin page, added from the bin's pages pop-up, is offered by the recorder's page
        # pop-up (the first page chosen at creation) and chosen there.
        bin_state(lambda s: s.get("pages"), "the bin's pages")
        items = menu_items(self, screen, "pagesPopUpButton", "Media Bin", "the bin's pages pop-up")
        screen.click(items[-1])   # "Add Page"
        pages = bin_state(lambda s: len(s["pages"]) == 2 and s.get("shownPage") == s["pages"][1],
                          "the added page, shown")["pages"]
        screen.find_still("the recorder's page pop-up", name="pagePUB", window="Movie Recorder", text=pages[0])
        items = menu_items(self, screen, "pagePUB", "Movie Recorder", "the recorder's page pop-up")
        self.assertEqual([i["text"] for i in items], pages)
        screen.click(items[1])
        wait_for(lambda: screen.find("the recorder's page pop-up", name="pagePUB", window="Movie Recorder").get("text") == pages[1],
                 10, "the second page chosen in the recorder")

        # A still of the tap in the preferences' still type, named like the movies.
        screen.click(screen.find_still("the recorder's Still button", name="imgCapButton", window="Movie Recorder"))
        codecs = {"jpg": "mjpeg", "png": "png", "tiff": "tiff"}
        stills = wait_for(lambda: [p for p in glob.glob(os.path.join(rec, "*")) if p.rsplit(".", 1)[-1] in codecs],
                          20, "the still in the recording folder")
        name = os.path.basename(stills[0])
        self.assertRegex(name, r"^\d\d\.\d\d\.\d\d-Main Output-\d\d\.\d\d\.\d\d(-\d\d)?\.(jpg|png|tiff)$")
        still = probe(stills[0])["streams"][0]
        self.assertEqual((still["codec_name"], still["width"], still["height"]),
                         (codecs[name.rsplit(".", 1)[-1]],) + CANVAS_SIZE)
        # It is the chosen page's clip (the added page is the bin's shown one).
        state = bin_state(lambda s: s.get("shownPage") == pages[1] and s.get("clips"), "the still on the second page")
        self.assertEqual([os.path.realpath(p) for p in state["clips"]], [os.path.realpath(stills[0])])

        # The inspector's codec pop-up picks what the next recording is written in. The click on the
        # page pop-up inspected the pop-up: the recorder is inspected again from its row.
        screen.click_widget("the clock's row", **{"class": "row", "text": "Clock", "window": WORKSPACE})
        screen.click_widget("the recorder's row", **{"class": "row", "text": "Movie Recorder", "window": WORKSPACE})
        screen.click(screen.scroll_to("the inspector's codec pop-up", WORKSPACE, **{"class": "QComboBox", "name": "codecPUB"}))
        screen.click_widget("the pop-up's h.264 item", **{"class": "row", "text": "h.264", "window": ""})
        wait_for(lambda: screen.find("the codec pop-up", **{"class": "QComboBox", "name": "codecPUB"}).get("text") == "h.264",
                 10, "h.264 chosen")

        def status_text():
            return screen.find("the status line", name="statusView", window="Movie Recorder").get("text")

        def press(name, what):
            screen.click(screen.find_still("the recorder's %s button" % what, name=name, window="Movie Recorder"))

        # Quantised: Record waits for the trigger, which follows the project's clock: its next
        # downbeat starts the recording (nothing here presses the trigger). The clock stands while
        # the wait is read, else a downbeat could end it before a busy machine's look at the
        # status line; it runs again once the wait is seen.
        def clock(running):
            with open(commands_path, "a") as f:
                f.write(json.dumps({"op": "clock", "running": running}) + "\n")

        clock(False)
        press("quantToggle", "Quantize")
        press("vidCapToggle", "Record")
        wait_for(lambda: status_text() == "Quant.- Waiting to Start...", 10, "the quantised start waiting")
        time.sleep(1)
        self.assertEqual(status_text(), "Quant.- Waiting to Start...", "no start while the clock stands")
        clock(True)
        # The status line runs the time code while recording.
        wait_for(lambda: re.match(r"00:00:0[1-9]\.\d\d", status_text() or ""), 20,
                 lambda: "the running time code (shown: %r)" % status_text())
        # Quantising off again: the Stop below takes effect on the next frame.
        press("quantToggle", "Quantize")
        time.sleep(3)
        press("vidCapToggle", "Stop")
        wait_for(lambda: saved(screen.find("the status line", name="statusView", window="Movie Recorder").get("text")),
                 30, "the saved recording")

        movies = [os.path.basename(p) for p in glob.glob(os.path.join(rec, "*.mov"))]
        self.assertEqual(len(movies), 1, movies)
        self.assertRegex(movies[0], NAME)
        path = os.path.join(rec, movies[0])
        info = probe(path)
        stream = info["streams"][0]
        self.assertEqual(stream["codec_name"], "h264")
        self.assertEqual((stream["width"], stream["height"]), CANVAS_SIZE)
        times = [float(p["pts_time"]) for p in info["packets"]]
        self.assertEqual(int(stream["nb_read_frames"]), len(times))
        self.assertTrue(all(b > a for a, b in zip(times, times[1:])), "rising presentation times")
        seconds = times[-1] - times[0]
        self.assertGreater(seconds, 3.0)
        rate = (len(times) - 1) / seconds
        self.assertTrue(20 <= rate <= 31, "about 30 frames a second (got %.1f over %.1f s)" % (rate, seconds))
        colour = middle_colour(path, *CANVAS_SIZE)
        self.assertIsNotNone(colour)
        self.assertTrue(near(colour, mean_rgb(grab()), 30), "the canvas's colour in the movie (%r)" % (colour,))
        self.assertTrue(near(colour, (255, 0, 0), 40), colour)
        # The finished movie follows the still onto the chosen page.
        state = bin_state(lambda s: len(s.get("clips", [])) == 2, "the movie on the second page")
        self.assertEqual([os.path.realpath(p) for p in state["clips"]], [os.path.realpath(stills[0]), os.path.realpath(path)])

    def test_a_still_layer_recorded_from_its_own_tap_gives_a_frame_each_pass(self):
        """A layer showing a still, picked in the recorder's source pop-up: its picture does not
        change, yet the take runs its time code and holds a frame each pass, as from a movie."""
        screen, rec = self.launch_a_recorder()
        items = menu_items(self, screen, "vidSrcPUB", "Movie Recorder", "the recorder's source pop-up")
        layer = [i for i in items if i["text"] and i["text"].startswith("Layer") and "Pre-FX" not in i["text"]]
        self.assertTrue(layer, "a layer's tap among %r" % [i["text"] for i in items])
        name = layer[0]["text"]
        screen.click(layer[0])
        screen.find("the source pop-up showing the layer", name="vidSrcPUB", window="Movie Recorder", text=name)

        def status_text():
            return screen.find("the status line", name="statusView", window="Movie Recorder").get("text")

        screen.click(screen.find_still("the recorder's Record button", name="vidCapToggle", window="Movie Recorder"))
        wait_for(lambda: re.match(r"00:00:0[2-9]\.\d\d", status_text() or ""), 20,
                 lambda: "the running time code (shown: %r)" % status_text())
        screen.click(screen.find_still("the recorder's Stop button", name="vidCapToggle", window="Movie Recorder"))
        wait_for(lambda: saved(status_text()), 30, "the saved recording")
        movies = glob.glob(os.path.join(rec, "*.mov"))
        self.assertEqual(len(movies), 1, movies)
        info = probe(movies[0])
        times = [float(p["pts_time"]) for p in info["packets"]]
        self.assertGreater(len(times), 30, "a frame each pass over two seconds (got %d)" % len(times))
        colour = middle_colour(movies[0], int(info["streams"][0]["width"]), int(info["streams"][0]["height"]))
        self.assertTrue(colour and near(colour, (255, 0, 0), 40), colour)

    def test_a_pop_up_s_menu_stays_open_while_the_inspector_its_click_opens_waits(self):
        """The first click on a pop-up opens its menu and inspects the pop-up: the Inspector
        window, closed until then, shows once the menu has closed, not while it is open (a window
        that shows closes every open menu)."""
        folder = os.path.dirname(self.media_path("x"))
        screen = ScreenWidgets(folder)
        self.launch(args=["--play", self.still("red")], defaults=screen.defaults())
        self.wait_for_picture((255, 0, 0), timeout=40)
        screen.add_plugin("Movie Recorder", window=WORKSPACE)
        pop_up = screen.find_still("the recorder's page pop-up", name="pagePUB", window="Movie Recorder")
        self.assertNotIn("Inspector", [w["title"] for w in screen.now()["windows"]])
        screen.click(pop_up)
        screen.find("the page pop-up's menu", **{"class": "menu item"})

        def menu_and_no_inspector():
            state = screen.now()
            return ([w for w in state["widgets"] if w.get("class") == "menu item"],
                    "Inspector" in [w["title"] for w in state["windows"]])
        deadline = time.monotonic() + 2
        while time.monotonic() < deadline:
            items, inspector = menu_and_no_inspector()
            self.assertTrue(items and not inspector, "the menu closed (the Inspector window shown: %s)" % inspector)
            time.sleep(0.2)
        key("Escape")
        screen.gone(**{"class": "menu item"})
        screen.window("Inspector")

    def test_the_input_picked_in_the_audio_pop_up_is_the_movie_s_sound(self):
        jack = PrivateJack("mirx-e2e-rec-audio-%d" % os.getpid()).start()
        self.addCleanup(jack.close)
        tone_name = "e2e-rec-tone"
        tone = JackAudioTone(tone_name, 1000, level=0.5)
        self.addCleanup(tone.close)
        screen, rec = self.launch_a_recorder()
        screen.click_widget("the recorder's row", **{"class": "row", "text": "Movie Recorder", "window": WORKSPACE})

        def pick_input():
            """Opens the audio pop-up by a click and goes down its submenus (devices are filed by
            type) to the tone's item; a menu that moved while it opened is opened again."""
            wait_for(lambda: not screen.find_all(**{"class": "menu item"}), 10, "no menu open")
            screen.click(screen.find_still("the recorder's audio pop-up", name="audSrcPUB", window="Movie Recorder"))
            if not quietly(lambda: screen.find("the audio menu", 3, **{"class": "menu item", "text": "Source Audio"})):
                return False
            item, tried = None, set()
            while not item:
                item = quietly(lambda: screen.find("the tone's item", 1,
                                                   **{"class": "menu item", "text": tone_name, "enabled": True}))
                if item:
                    break
                todo = [w for w in screen.find_all(**{"class": "menu item", "enabled": True})
                        if w["text"] and w["text"] not in tried and w["text"] != "Source Audio"]
                if not todo:
                    break
                tried.add(todo[-1]["text"])
                point_at(*screen.centre(todo[-1]))
            if not item:
                key("Escape")
                return False
            screen.click(item)
            return quietly(lambda: screen.find("the pop-up showing the tone", 3, name="audSrcPUB",
                                               window="Movie Recorder", text=tone_name))
        wait_for(pick_input, 60, "the tone picked in the recorder's audio pop-up", interval=0.5)

        # The inspector's audio codec pop-up: AAC. The click on the pop-up inspected the pop-up:
        # the recorder is inspected again from its row.
        screen.click_widget("the clock's row", **{"class": "row", "text": "Clock", "window": WORKSPACE})
        screen.click_widget("the recorder's row", **{"class": "row", "text": "Movie Recorder", "window": WORKSPACE})
        screen.click(screen.scroll_to("the inspector's audio codec pop-up", WORKSPACE,
                                      **{"class": "QComboBox", "name": "audioCodecPUB"}))
        screen.click_widget("the pop-up's AAC item", **{"class": "row", "text": "AAC", "window": ""})
        wait_for(lambda: screen.find("the audio codec pop-up", **{"class": "QComboBox", "name": "audioCodecPUB"}).get("text") == "AAC",
                 10, "AAC chosen")

        def status_text():
            return screen.find("the status line", name="statusView", window="Movie Recorder").get("text")

        screen.click(screen.find_still("the recorder's Record button", name="vidCapToggle", window="Movie Recorder"))
        wait_for(lambda: re.match(r"00:00:0[1-9]\.\d\d", status_text() or ""), 20,
                 lambda: "the running time code (shown: %r)" % status_text())
        time.sleep(3)
        screen.click(screen.find_still("the recorder's Stop button", name="vidCapToggle", window="Movie Recorder"))
        wait_for(lambda: saved(status_text()), 30, "the saved recording")

        movies = glob.glob(os.path.join(rec, "*.mov"))
        self.assertEqual(len(movies), 1, movies)
        st = streams(movies[0])
        self.assertIn("audio", st, "a sound track (streams: %r)" % list(st))
        sound, video = st["audio"], st["video"]
        self.assertEqual(sound["codec_name"], "aac")
        self.assertEqual(int(sound["sample_rate"]), 48000)
        self.assertEqual(int(sound["channels"]), 2)
        self.assertLess(abs(float(sound["duration"]) - float(video["duration"])), 0.1,
                        "sound %s s, pictures %s s" % (sound["duration"], video["duration"]))
        # The sine: its level, and its frequency from the zero crossings of the middle seconds.
        samples = first_channel(movies[0])
        middle = samples[48000:len(samples) - 24000]
        self.assertGreater(len(middle), 48000)
        rms = (sum(x * x for x in middle) / len(middle)) ** 0.5
        self.assertTrue(0.25 < rms < 0.45, "the sine's level (rms %.3f, a 0.5 sine is 0.354)" % rms)
        rising = sum(1 for a, b in zip(middle, middle[1:]) if a < 0 <= b)
        hz = rising / (len(middle) / 48000.0)
        self.assertTrue(950 < hz < 1050, "about 1 kHz (got %.0f Hz)" % hz)

    def test_a_take_on_a_machine_too_busy_to_keep_up_shows_the_frames_it_lost(self):
        """A recorder whose frame step cannot keep up with the canvas (the hook slows the step as a
        loaded machine does) loses frames at its ring. Each is counted: once the take is saved,
        the status line says how many of the take's frames were lost, and the movie holds exactly
        the frames the take did not lose or thin."""
        folder = os.path.dirname(self.media_path("x"))
        rec = tempfile.mkdtemp(prefix="mirx-e2e-rec-")
        self.addCleanup(lambda: shutil.rmtree(rec, ignore_errors=True))
        screen = ScreenWidgets(folder)
        state_path = os.path.join(folder, "recorder.plist")
        self.launch(args=["--play", self.still("red")],
                    defaults=dict(screen.defaults(), PLCaptureDefaultDestination=rec + "/",
                                  testHookRecorderStatePath=state_path, testHookRecorderFrameStepDelayMs=80))
        self.wait_for_picture((255, 0, 0), timeout=40)
        screen.add_plugin("Movie Recorder", window=WORKSPACE)
        screen.click_widget("the recorder's row", **{"class": "row", "text": "Movie Recorder", "window": WORKSPACE})

        def status_text():
            return screen.find("the status line", name="statusView", window="Movie Recorder").get("text")
        self.assertIn(status_text(), ("Ready to record!", "Warning, low disk space!"))

        screen.click(screen.find_still("the recorder's Record button", name="vidCapToggle", window="Movie Recorder"))
        take = wait_for_plist(state_path, lambda s: s["recorders"] and s["recorders"][0]["status"] in (4, 7)
                              and s["recorders"][0]["lost"] > 10, "the take losing frames at the ring", timeout=30)
        time.sleep(1)
        screen.click(screen.find_still("the recorder's Stop button", name="vidCapToggle", window="Movie Recorder"))
        wait_for(lambda: saved(status_text()), 60, lambda: "the saved recording (shown: %r)" % status_text())
        take = wait_for_plist(state_path, lambda s: s["recorders"][0]["status"] in (2, 9), "the take's final counts")
        counts = take["recorders"][0]
        shown = saved(status_text())
        self.assertIsNotNone(shown.group(2), "the loss on the status line (shown: %r, counts %r)" % (status_text(), counts))
        self.assertEqual((int(shown.group(3)), int(shown.group(4))),
                         (counts["lost"], counts["made"] - counts["thinned"]), counts)
        self.assertEqual(counts["made"], counts["thinned"] + counts["written"] + counts["lost"], counts)

        movies = glob.glob(os.path.join(rec, "*.mov"))
        self.assertEqual(len(movies), 1, movies)
        stream = probe(movies[0])["streams"][0]
        self.assertEqual(int(stream["nb_read_frames"]), counts["written"], counts)
        self.assertGreater(counts["written"], 0, counts)


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
