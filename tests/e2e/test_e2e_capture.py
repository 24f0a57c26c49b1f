"""End-to-end case of live camera inputs. No camera or v4l2loopback can exist here, so Mirx6 runs
with its test camera backend (MIRX_CAPTURE_BACKEND=test): one "Test Camera" playing FFmpeg's
testsrc2 at 30 fps. The step the case proves goes through the widgets: the camera is enabled by its
box in the workspace's Vid In tab; its tap ("testHookCaptureStatePath") then runs at about 30
frames a second, the top layer, set up to read a tap of the camera's name, shows the test pattern on
the canvas, and the file browser's "A/V Capture" place (the Live Inputs folder) lists the camera.
The camera's row dragged from that folder onto the media bin becomes a clip; its cell clicked gives
the layer the camera's live-input item, which starts the camera and shows its pattern. The camera's
sound, picked in the Vid In tab's sound pop-up ("No Sound", then an audio input), is what the saved
project keeps for it, as is the output its panel (shown in the inspector when its row is selected)
plays it through to. Its panel's Record button, clicked on and off, writes a movie of the camera
into the recording folder and files it into the media bin's page; its Still button does the same
with a picture. With another program's 1 kHz sine picked as the camera's sound, the movie holds
that sine; so it does with "Camera Audio" picked for a muxed test camera (MIRX_CAPTURE_TEST_MUXED=1),
whose own 1 kHz sine at peak 1/8 is an input of the audio engine, also when the camera is switched
on and Record pressed in the same moment, before the camera's first sound.
Run: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_capture.py
"""
import array
import glob
import json
import os
import plistlib
import subprocess
import sys
import time

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import (AppCase, JackAudioPeak, JackAudioSine, drag, drop_browser_row_on_bin, ScreenWidgets, grab, mean_rgb, near, point_at, quietly, read_plist, run_cases, screen_size,  # noqa: E402
                      wait_for, wait_for_plist, xdotool)
from test_e2e_projects import ProjectHooks, ProjectMenus  # noqa: E402

CAMERA = "Test Camera"
UNIQUE_ID = "test-camera-1"


def colours(picture):
    """How many coarse colours (4 levels a channel) the picture shows."""
    w, h, px = picture
    seen = set()
    for i in range(0, w * h * 3, 3 * 7):
        seen.add((px[i] >> 6, px[i + 1] >> 6, px[i + 2] >> 6))
    return len(seen)


def pick(screen, popup, menu, title):
    """Opens the pop-up and clicks the row of its menu (the list named menu) whose title passes the
    test; answers that title."""
    rows = None
    for _ in range(5):
        screen.click(popup)
        rows = quietly(lambda: wait_for(lambda: [r for r in screen.find_all(**{"class": "row", "name": menu}) if r.get("text")],
                                        5, "the menu %s" % menu))
        row = next((r for r in rows or [] if title(r["text"])), None)
        if row:
            screen.click(row)
            screen.find("the pop-up showing the pick", name=popup["name"], text=row["text"])
            return row["text"]
        xdotool("key", "Escape")
    raise AssertionError("no pick in the menu %s (shown: %r)" % (menu, rows))


class CaptureInputs(AppCase):
    def test_an_enabled_test_camera_feeds_its_tap_at_its_rate_and_shows_on_a_layer(self):
        folder = os.path.dirname(self.media_path("x"))
        state = os.path.join(folder, "capture.plist")
        screen = ScreenWidgets(folder)
        os.environ["MIRX_CAPTURE_BACKEND"] = "test"
        self.addCleanup(lambda: os.environ.pop("MIRX_CAPTURE_BACKEND", None))
        defaults = dict(screen.defaults(), testHookCaptureStatePath=state,
                        testHookTopLayerFilePlayer={"path": CAMERA, "type": 32})
        app = self.launch(args=["--play", self.still("red")], defaults=defaults)

        def inputs():
            return read_plist(state, {}).get("inputs", [])

        wait_for(lambda: [i["status"] for i in inputs()] == ["Ready..."], 20,
                 lambda: "the test camera listed and ready (%r)" % inputs())
        # The layer reads a tap nobody publishes yet: black.
        wait_for(lambda: near(mean_rgb(grab()), (0, 0, 0), 20), 20, "a black canvas before the camera runs")

        tab = screen.find_still("the Vid In tab", **{"class": "tab", "text": "Vid In"})
        screen.click(tab)
        screen.find_still("the camera's row", **{"class": "row", "name": "captureInputsTable", "text": CAMERA})
        screen.tick(screen.find_still("the camera's enable box", name="enable " + CAMERA))
        wait_for(lambda: inputs() and inputs()[0]["status"] == "Running!" and inputs()[0]["tap"] == CAMERA, 20,
                 lambda: "the camera running on its tap (%r)" % inputs())
        wait_for(lambda: 26 <= inputs()[0]["tapFPS"] <= 34, 20, lambda: "about 30 tap frames a second (%r)" % inputs())

        # The layer reading the tap shows the pattern: many colours where black was.
        wait_for(lambda: colours(grab()) >= 8, 20, "the test pattern on the canvas")

        # Unticked, the camera stops and its tap goes.
        screen.tick(screen.find_still("the camera's enable box", name="enable " + CAMERA))
        wait_for(lambda: inputs()[0]["status"] == "Ready..." and inputs()[0]["tap"] == "", 20,
                 lambda: "the camera stopped (%r)" % inputs())

        # The media library's Live Inputs folder (the file browser's "A/V Capture" place) lists it.
        for window in app.windows("Media Bin"):
            xdotool("windowraise", window["id"])
        screen.click(screen.find_still("the Media Bin's Files button",
                                       **{"window": "Media Bin", "class": "QPushButton", "text": "Files"}))
        screen.click(screen.find_still("the sidebar's A/V Capture row",
                                       **{"window": "File Browser", "class": "row", "name": "sidebar", "text": "A/V Capture"}))
        screen.find_still("the camera in the Live Inputs folder", **{"window": "File Browser", "class": "row", "text": CAMERA})


    def test_the_camera_dragged_from_live_inputs_to_the_bin_and_clicked_starts_and_shows_on_the_layer(self):
        folder = os.path.dirname(self.media_path("x"))
        state = os.path.join(folder, "capture.plist")
        bin_state = os.path.join(folder, "bin.plist")
        commands = os.path.join(folder, "bin-commands.jsonl")
        open(commands, "w").close()
        screen = ScreenWidgets(folder)
        os.environ["MIRX_CAPTURE_BACKEND"] = "test"
        self.addCleanup(lambda: os.environ.pop("MIRX_CAPTURE_BACKEND", None))
        app = self.launch(args=["--play", self.still("red")],
                          defaults=dict(screen.defaults(), testHookCaptureStatePath=state,
                                        testHookMediaBinStatePath=bin_state, testHookMediaBinCommandsPath=commands))
        wait_for(lambda: [i["status"] for i in read_plist(state, {}).get("inputs", [])] == ["Ready..."], 20,
                 lambda: "the test camera listed and ready (%r)" % read_plist(state, {}))
        # The camera's row in the file browser's A/V Capture place (the Live Inputs folder), dragged
        # onto the bin's grid, then its cell clicked.
        clips, cells = drop_browser_row_on_bin(app, screen, bin_state, "A/V Capture", CAMERA, UNIQUE_ID,
                                               "the camera in the Live Inputs folder")
        self.assertEqual(len(cells["clips"]), len(clips) + 1)
        wait_for(lambda: [(i["status"], i["tap"]) for i in read_plist(state, {}).get("inputs", [])] == [("Running!", CAMERA)],
                 20, lambda: "the camera started by its layer (%r)" % read_plist(state, {}))
        wait_for(lambda: colours(grab()) >= 8, 20, "the test pattern on the canvas")

    def _the_camera_row_selected(self):
        """Launches with the test camera and a new project, selects the camera's row in the Vid In
        tab; answers the case's folder, the screen and the project menus."""
        folder = os.path.dirname(self.media_path("x"))
        state = os.path.join(folder, "capture.plist")
        screen = ScreenWidgets(folder)
        hooks = ProjectHooks(folder)
        menus = ProjectMenus(hooks, screen)
        os.environ["MIRX_CAPTURE_BACKEND"] = "test"
        self.addCleanup(lambda: os.environ.pop("MIRX_CAPTURE_BACKEND", None))
        self.launch(defaults=dict(screen.defaults(), **hooks.defaults(testHookCaptureStatePath=state)))
        wait_for(lambda: [i["status"] for i in read_plist(state, {}).get("inputs", [])] == ["Ready..."], 20,
                 lambda: "the test camera listed and ready (%r)" % read_plist(state, {}))
        hooks.state(lambda s: len(s.get("layers", [])) == 1, "a new project")

        screen.click(screen.find_still("the Vid In tab", **{"class": "tab", "text": "Vid In"}))
        screen.click(screen.find_still("the camera's row", **{"class": "row", "name": "captureInputsTable", "text": CAMERA}))
        return folder, screen, menus

    def test_the_sound_picked_in_the_vid_in_tab_is_saved_with_the_camera(self):
        folder, screen, menus = self._the_camera_row_selected()
        sound = screen.find_still("the camera's sound pop-up", name="captureSoundButton", text="Camera Audio", enabled=True)

        def saved_sound(path):
            with open(path, "rb") as f:
                project = plistlib.load(f)
            return project["_vidins"][UNIQUE_ID]["controller"]["audioSource"]

        pick(screen, sound, "captureSoundMenu", lambda t: t == "No Sound")
        path = os.path.join(folder, "sound.mirx6")
        menus.save_as(path)
        self.assertEqual(saved_sound(path), {"mode": 0})

        chosen = pick(screen, sound, "captureSoundMenu", lambda t: t not in ("No Sound", "Camera Audio"))
        menus.save()
        got = saved_sound(path)
        self.assertEqual((got["mode"], got["name"]), (2, chosen))
        self.assertTrue(got["uid"])

    def test_the_play_through_output_picked_in_the_cameras_panel_is_saved_with_the_camera(self):
        folder, screen, menus = self._the_camera_row_selected()
        chosen = pick(screen, self._play_through_in_sight(screen), "captureInputAudioOutputsMenu",
                      lambda t: t != "No Play-Thru")

        path = os.path.join(folder, "thru.mirx6")
        menus.save_as(path)
        with open(path, "rb") as f:
            controller = plistlib.load(f)["_vidins"][UNIQUE_ID]["controller"]
        self.assertEqual(controller["audioOutputsPopUpButton"]["title"], chosen)
        self.assertTrue(controller["audioOutputsPopUpButton"]["uid"])
        self.assertEqual((controller["audioOutputVolumeSlider"], controller["audioOutputMuteButton"]), (1.0, False))

    @staticmethod
    def _play_through_in_sight(screen):
        """The panel's play-through pop-up, scrolled into sight: the workspace chain may reach below
        the screen."""
        bottom = screen_size()[1]

        def thru_in_sight():
            entry = screen.find_still("the panel's play-through pop-up", name="captureInputAudioOutputsPopUpButton",
                                      text="No Play-Thru", enabled=True)
            if entry["rect"][1] + entry["rect"][3] <= bottom:
                return entry
            label = screen.find("the panel's format label", name="captureInputFormatLabel")
            # Over the label, or, while it is below the screen, over the window's lowest row (not
            # the window manager's border under it).
            x, y = screen.centre(label)
            wx, wy, ww, wh = screen.window(label["window"])["rect"]
            point_at(x, min(y, wy + wh - 10, bottom - 10))
            xdotool("click", "--repeat", "3", "5")
            return None
        return wait_for(thru_in_sight, 30, "the play-through pop-up scrolled into sight")

    def _recording_camera(self, enable=True):
        """Launches with the test camera and a recording folder, enables the camera in the Vid In
        tab (unless told not to) and selects its row; answers the folder of recordings, the screen,
        the inputs' state, the bin's state and a finder of the panel's buttons that scrolls them
        into sight."""
        folder = os.path.dirname(self.media_path("x"))
        state = os.path.join(folder, "capture.plist")
        bin_state = os.path.join(folder, "bin.plist")
        recordings = os.path.join(folder, "recordings")
        os.makedirs(recordings, exist_ok=True)
        screen = ScreenWidgets(folder)
        os.environ["MIRX_CAPTURE_BACKEND"] = "test"
        self.addCleanup(lambda: os.environ.pop("MIRX_CAPTURE_BACKEND", None))
        self.launch(defaults=dict(screen.defaults(), testHookCaptureStatePath=state, testHookMediaBinStatePath=bin_state,
                                  PLCaptureDefaultDestination=recordings))

        def inputs():
            return read_plist(state, {}).get("inputs", [])

        wait_for(lambda: [i["status"] for i in inputs()] == ["Ready..."], 20,
                 lambda: "the test camera listed and ready (%r)" % inputs())
        screen.click(screen.find_still("the Vid In tab", **{"class": "tab", "text": "Vid In"}))
        if enable:
            screen.tick(screen.find_still("the camera's enable box", name="enable " + CAMERA))
            wait_for(lambda: inputs() and inputs()[0]["status"] == "Running!", 20, lambda: "the camera running (%r)" % inputs())
        screen.click(screen.find_still("the camera's row", **{"class": "row", "name": "captureInputsTable", "text": CAMERA}))
        # The workspace chain may reach below the screen: scrolled over the panel until the
        # buttons are in sight.
        bottom = screen_size()[1]

        def in_sight(name, text):
            entry = screen.find_still("the panel's %s button" % text, name=name, enabled=True)
            if entry["rect"][1] + entry["rect"][3] <= bottom:
                return entry
            label = screen.find("the panel's format label", name="captureInputFormatLabel")
            # Over the label, or, while it is below the screen, over the window's lowest row (not
            # the window manager's border under it).
            x, y = screen.centre(label)
            wx, wy, ww, wh = screen.window(label["window"])["rect"]
            point_at(x, min(y, wy + wh - 10, bottom - 10))
            xdotool("click", "--repeat", "3", "5")
            return None
        return recordings, screen, inputs, bin_state, in_sight

    def _record_for_two_seconds(self, screen, inputs, in_sight, recordings, press=None):
        """Clicks the panel's Record on (or has press do it), waits two seconds, clicks it off;
        answers the movie."""
        if press:
            press()
        else:
            screen.click(wait_for(lambda: in_sight("captureInputRecordButton", "Record"), 30, "the Record button in sight"))
        wait_for(lambda: inputs()[0].get("recording"), 10, lambda: "the camera recording (%r)" % inputs())
        time.sleep(2)
        screen.click(wait_for(lambda: in_sight("captureInputRecordButton", "Record"), 30, "the Record button in sight"))
        wait_for(lambda: not inputs()[0].get("recording"), 30, lambda: "the recording finished (%r)" % inputs())
        movies = wait_for(lambda: glob.glob(os.path.join(recordings, CAMERA + " - *.mov")), 10, "the movie in the folder")
        self.assertEqual(len(movies), 1, movies)
        return movies[0]

    def test_the_panels_record_and_still_buttons_file_a_movie_and_a_still_into_the_bin(self):
        recordings, screen, inputs, bin_state, in_sight = self._recording_camera()

        def in_bin(path):
            return path in read_plist(bin_state, {}).get("clips", [])

        movie = self._record_for_two_seconds(screen, inputs, in_sight, recordings)
        probe = json.loads(subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                           "-show_streams", "-of", "json", movie],
                                          capture_output=True, text=True, timeout=60).stdout)["streams"][0]
        self.assertEqual(probe["codec_name"], "mjpeg")
        # About two seconds of a 30 fps camera.
        self.assertGreaterEqual(int(probe["nb_read_frames"]), 30, probe)
        wait_for(lambda: in_bin(movie), 20, lambda: "the movie in the bin's page (%r)" % read_plist(bin_state, {}))
        self.assertTrue(inputs()[0]["status"] == "Running!", "the camera keeps running after its recording")

        screen.click(wait_for(lambda: in_sight("captureInputStillImageButton", "Still"), 30, "the Still button in sight"))
        stills = wait_for(lambda: glob.glob(os.path.join(recordings, CAMERA + " - *.png")), 10, "the still in the folder")
        self.assertEqual(len(stills), 1, stills)
        wait_for(lambda: in_bin(stills[0]), 20, lambda: "the still in the bin's page (%r)" % read_plist(bin_state, {}))

    def test_camera_audio_of_a_muxed_camera_records_the_cameras_own_sound(self):
        os.environ["MIRX_CAPTURE_TEST_MUXED"] = "1"
        self.addCleanup(lambda: os.environ.pop("MIRX_CAPTURE_TEST_MUXED", None))
        recordings, screen, inputs, _, in_sight = self._recording_camera()
        sound = screen.find_still("the camera's sound pop-up", name="captureSoundButton", enabled=True)
        # Away from the camera's own sound and back, in the pop-up.
        pick(screen, sound, "captureSoundMenu", lambda t: t == "No Sound")
        pick(screen, sound, "captureSoundMenu", lambda t: t == "Camera Audio")
        self._assert_the_cameras_sine(self._record_for_two_seconds(screen, inputs, in_sight, recordings))

    def test_camera_audio_of_a_muxed_camera_records_its_sound_when_record_comes_with_its_start(self):
        # The camera is switched on and Record pressed at once, before the camera's first sound:
        # the recording's sound track is set up from what the camera's stream told at its opening.
        os.environ["MIRX_CAPTURE_TEST_MUXED"] = "1"
        self.addCleanup(lambda: os.environ.pop("MIRX_CAPTURE_TEST_MUXED", None))
        recordings, screen, inputs, _, in_sight = self._recording_camera(enable=False)
        screen.find_still("the camera's sound pop-up", name="captureSoundButton", text="Camera Audio", enabled=True)
        self.assertEqual(inputs()[0]["status"], "Ready...", "the camera not running yet")
        bottom = screen_size()[1]
        # The enable box and Record lie further apart than the screen is high: the wheel turns the
        # workspace's chain between the two clicks, at its right edge, where no control takes it.
        x, y, w, h = screen.find("the workspace's chain", name="inspectorChainScrollArea")["rect"]
        wheel = (x + w - 20, y + h // 2)

        def record_in_sight():
            entry = screen.find_still("the panel's Record button", name="captureInputRecordButton", enabled=True)
            return entry if entry["rect"][1] + entry["rect"][3] <= bottom else None
        point_at(*wheel)
        notches = 0
        while not record_in_sight() and notches < 40:
            xdotool("click", 5)
            notches += 1
        record = record_in_sight()
        self.assertTrue(record, "Record in sight after %d turns of the wheel" % notches)
        xdotool("click", "--repeat", notches + 2, "--delay", 10, 4)   # back to the top
        box = screen.find_still("the camera's enable box", name="enable " + CAMERA)
        self.assertGreaterEqual(box["rect"][1], 0, "the enable box in sight")

        def switch_on_and_record():
            bx, by, bw, bh = box["rect"]
            point_at(bx + min(bw, bh) // 2, by + bh // 2)
            # One run of the pointer: Record is clicked right behind the box.
            xdotool("click", 1, "mousemove", *wheel, "click", "--repeat", notches, "--delay", 1, 5,
                    "mousemove", *screen.centre(record), "click", 1)
        self._assert_the_cameras_sine(self._record_for_two_seconds(screen, inputs, in_sight, recordings,
                                                                   press=switch_on_and_record))

    def _assert_the_cameras_sine(self, movie):
        """The movie's sound is the muxed test camera's own: 48 kHz stereo, its 1 kHz sine at peak 1/8."""
        streams = json.loads(subprocess.run(["ffprobe", "-v", "error", "-show_streams", "-of", "json", movie],
                                            capture_output=True, text=True, timeout=60).stdout)["streams"]
        audio = [s for s in streams if s["codec_type"] == "audio"]
        self.assertEqual(len(audio), 1, streams)
        self.assertEqual((int(audio[0]["sample_rate"]), audio[0]["channels"]), (48000, 2), audio[0])
        raw = subprocess.run(["ffmpeg", "-v", "error", "-i", movie, "-map", "0:a:0", "-f", "f32le", "-"],
                             capture_output=True, timeout=60).stdout
        samples = array.array("f", raw[:len(raw) // 8 * 8])[::2]   # the left channel
        self.assertGreater(len(samples), 24000, "half a second of sound at least")
        # The middle (up to a second): the camera's sine, not silence.
        half = min(24000, len(samples) // 4)
        middle = samples[len(samples) // 2 - half:len(samples) // 2 + half]
        rms = (sum(v * v for v in middle) / len(middle)) ** 0.5
        crossings = sum(1 for a, b in zip(middle, middle[1:]) if a < 0 <= b)
        cycles = 1000 * len(middle) / 48000
        self.assertLess(abs(rms - 0.125 / 2 ** 0.5), 0.0125, "the sine's level (rms %.4f)" % rms)
        self.assertLess(abs(crossings - cycles), 2 + cycles / 50,
                        "a 1 kHz sine (%d cycles in %d samples)" % (crossings, len(middle)))

    def test_camera_audio_of_a_muxed_camera_plays_through_the_panel_to_the_output_picked(self):
        os.environ["MIRX_CAPTURE_TEST_MUXED"] = "1"
        self.addCleanup(lambda: os.environ.pop("MIRX_CAPTURE_TEST_MUXED", None))
        ear = JackAudioPeak("e2e-thru-ear")
        self.addCleanup(ear.close)
        _, screen, _, _, _ = self._recording_camera()
        sound = screen.find_still("the camera's sound pop-up", name="captureSoundButton", enabled=True)
        pick(screen, sound, "captureSoundMenu", lambda t: t == "No Sound")
        pick(screen, sound, "captureSoundMenu", lambda t: t == "Camera Audio")
        pick(screen, self._play_through_in_sight(screen), "captureInputAudioOutputsMenu", lambda t: t == ear.name)
        # The camera's own 1 kHz sine at peak 1/8, at the panel's volume of 1.
        wait_for(lambda: ear.hears(0.125, 0.02) and abs(ear.frequency() - 1000) < 30, 20,
                 lambda: "the camera's sine through the output (peak %.3f at %.0f Hz)" % (ear.peak(), ear.frequency()))

    def test_a_recording_holds_the_sound_picked_for_the_camera(self):
        # Another program plays a 1 kHz sine at peak 0.5 into the JACK graph before the launch,
        # so the engine lists it as an input.
        sine = JackAudioSine("e2e-cam-sine", level=0.5, period=48)
        self.addCleanup(sine.close)
        recordings, screen, inputs, _, in_sight = self._recording_camera()
        sound = screen.find_still("the camera's sound pop-up", name="captureSoundButton", enabled=True)
        pick(screen, sound, "captureSoundMenu", lambda t: "e2e-cam-sine" in t)
        movie = self._record_for_two_seconds(screen, inputs, in_sight, recordings)

        streams = json.loads(subprocess.run(["ffprobe", "-v", "error", "-show_streams", "-of", "json", movie],
                                            capture_output=True, text=True, timeout=60).stdout)["streams"]
        audio = [s for s in streams if s["codec_type"] == "audio"]
        video = [s for s in streams if s["codec_type"] == "video"]
        self.assertEqual((len(audio), len(video)), (1, 1), streams)
        self.assertEqual((int(audio[0]["sample_rate"]), audio[0]["channels"]), (48000, 2), audio[0])
        raw = subprocess.run(["ffmpeg", "-v", "error", "-i", movie, "-map", "0:a:0", "-f", "f32le", "-"],
                             capture_output=True, timeout=60).stdout
        samples = array.array("f", raw[:len(raw) // 8 * 8])[::2]   # the left channel
        # The sound runs from the first frame and ends with the last picture. (The test camera
        # stamps its frames by their count, so a loaded machine that makes fewer than 30 a second
        # gives a picture track shorter than the two seconds waited, and the sound with it.)
        self.assertLess(abs(float(audio[0]["duration"]) - float(video[0]["duration"])), 0.1, (audio[0], video[0]))
        self.assertGreater(float(audio[0]["duration"]), 0.5, audio[0])
        # The middle (up to a second): its level and pitch are the sine's.
        half = min(24000, len(samples) // 4)
        middle = samples[len(samples) // 2 - half:len(samples) // 2 + half]
        rms = (sum(v * v for v in middle) / len(middle)) ** 0.5
        crossings = sum(1 for a, b in zip(middle, middle[1:]) if a < 0 <= b)
        cycles = 1000 * len(middle) / 48000
        self.assertLess(abs(rms - 0.5 / 2 ** 0.5), 0.05, "the sine's level (rms %.3f)" % rms)
        self.assertLess(abs(crossings - cycles), 2 + cycles / 50,
                        "a 1 kHz sine (%d cycles in %d samples)" % (crossings, len(middle)))


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
