"""End-to-end cases of the live inputs' panels, driven through their own widgets in the workspace's
Vid In tab and read back from the screen, from the saved project, from the panel after a relaunch
and from the inputs' taps (the read-only hook "testHookCaptureStatePath": each tap's rate and
frame size).
- A window's panel: another program's window (a Tk window, red on its left edge, green elsewhere)
  is read by the top layer. The rate typed into the rate field paces its tap; the left padding
  typed into its field cuts the red edge off the canvas and narrows the tap; the top stepper's
  arrow takes rows off; the width typed into the limit's field caps the tap and the limit's box
  unticked lifts the cap. Saved, quit and launched again, the panel shows the same padding and
  limit and the tap has the same size.
- A display's panel: the other entry picked in its format pop-up paces the screen's tap at that
  entry's rate; the project saved with it and opened in a new launch shows it again and the tap
  runs at it.
- A camera's panel (the test camera backend, MIRX_CAPTURE_BACKEND=test): the resolution picked in
  its format pop-up is the tap's frame size; the smoothing box, the play-through volume (the
  slider moved by keys) and the mute box are what the saved project keeps; opened in a new launch,
  the panel shows them again and the camera runs at the picked size.
Run: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_live_input_panels.py
"""
import os
import plistlib
import re
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import (AppCase, MirxApp, ScreenWidgets, end_process, ensure_display, grab, key, mean_rgb, near,  # noqa: E402
                      point_at, quietly, read_plist, run_cases, screen_size, wait_for, xdotool)
from test_e2e_projects import ProjectHooks, ProjectMenus  # noqa: E402
from test_e2e_window_capture import pick_kind  # noqa: E402

WINDOW = "Edge-Panel"
RED, GREEN = (0xe0, 0x20, 0x20), (0x20, 0xe0, 0x40)
EDGE = 40   # the red edge's width, in pixels
CAMERA = "Test Camera"
CAMERA_ID = "test-camera-1"


def edged_window(geometry):
    """Another program's window (class "Edge", title "Panel"): green, with a red edge EDGE pixels
    wide on its left; the process (end it with end_process)."""
    script = "\n".join([
        "import tkinter",
        "root = tkinter.Tk(className='Edge')",
        "root.title('Panel')",
        "root.geometry(%r)" % geometry,
        "root.configure(background='#e02020', borderwidth=0, highlightthickness=0)",
        "tkinter.Frame(root, background='#20e040', borderwidth=0, highlightthickness=0)"
        ".place(x=%d, y=0, relwidth=1, width=-%d, relheight=1)" % (EDGE, EDGE),
        "root.mainloop()"])
    return subprocess.Popen([sys.executable, "-c", script], env=dict(os.environ, DISPLAY=ensure_display()))


def pick(screen, popup, title):
    """Opens the pop-up and clicks the row of its open list (a window of no title) whose title
    passes the test; answers that title once the pop-up shows it."""
    for _ in range(5):
        screen.click(popup)
        row = quietly(lambda: wait_for(lambda: next((r for r in screen.find_all(**{"class": "row", "window": ""})
                                                     if title(r.get("text") or "")), None), 5, "the pop-up's list"))
        if row:
            screen.click(row)
            screen.find("the pop-up showing the pick", name=popup["name"], text=row["text"])
            return row["text"]
        key("Escape")
    raise AssertionError("no pick in the list of %s" % popup["name"])


def left_edge_rgb():
    """The mean colour of the picture's left edge on the canvas: the first pixels that are not
    black (the layer keeps the picture's shape, so bars may lie left of it) of the middle rows."""
    w, h, px = grab()
    rows = range(h * 3 // 8, h * 5 // 8)
    y = h // 2
    x0 = next((x for x in range(w) if sum(px[(y * w + x) * 3:(y * w + x) * 3 + 3]) > 60), w)
    x1 = min(w, x0 + 2 + w // 32)
    picture = (x1 - x0 - 2, len(rows), b"".join(px[(r * w + x0 + 2) * 3:(r * w + x1) * 3] for r in rows))
    return mean_rgb(picture, inset=0) if x1 - x0 > 2 else (0, 0, 0)


class LiveInputPanels(AppCase):

    def setUp(self):
        super().setUp()
        self.folder = os.path.dirname(self.media_path("x"))
        self.state = os.path.join(self.folder, "inputs.plist")
        self.screen = ScreenWidgets(self.folder)
        self.hooks = ProjectHooks(self.folder)
        self.menus = ProjectMenus(self.hooks, self.screen)

    def defaults(self, **more):
        return dict(self.screen.defaults(), **self.hooks.defaults(testHookCaptureStatePath=self.state, **more))

    def relaunch(self, old, args):
        """Quits the app and launches it again as the same user (its home, its defaults), with
        the hooks' files of the first launch gone."""
        old.stop()
        for path in (self.state, self.screen.path, self.hooks.state_path):
            if os.path.exists(path):
                os.remove(path)
        open(self.hooks.commands_path, "w").close()
        self.hooks.sent = 0
        app = MirxApp(args=args, defaults=self.defaults())
        shutil.rmtree(app.root, ignore_errors=True)
        for name in ("root", "home", "config", "data", "cache"):
            setattr(app, name, getattr(old, name))
        app.log_path = os.path.join(old.root, "mirx-again.log")
        self.addCleanup(lambda: app.close(failed=self._failed()))
        return app.start()

    def tap(self, kind, name):
        """The input's entry in the hook's state ("inputs", "windows" or "displays"), or None."""
        return next((i for i in read_plist(self.state, {}).get(kind, []) if i["name"] == name), None)

    def wait_tap(self, kind, name, test, what):
        return wait_for(lambda: (lambda t: t if t and test(t) else None)(self.tap(kind, name)), 20,
                        lambda: "%s (%r)" % (what, self.tap(kind, name)))

    def in_sight(self, what, anchor, **match):
        """The panel's widget, once whole above the screen's bottom: the workspace chain may reach
        below it, so the wheel is turned over the window of the anchor (a widget of the panel)
        meanwhile."""
        bottom = screen_size()[1]

        def shown():
            entry = self.screen.find_still(what, **match)
            if entry["rect"][1] + entry["rect"][3] <= bottom:
                return entry
            point_at(*self.screen.wheel_point(self.screen.find("the panel", name=anchor)["window"]))
            xdotool("click", "--repeat", "3", "5")
            return None
        return wait_for(shown, 30, "%s scrolled into sight" % what)

    def saved(self, path):
        with open(path, "rb") as f:
            return plistlib.load(f)["_vidins"]

    # ------------------------------------------------------------------------------------ windows

    def window_panel(self):
        """The Windows kind with capture on, the window enabled and its row selected."""
        screen = self.screen
        screen.click(screen.find_still("the Vid In tab", **{"class": "tab", "text": "Vid In"}))
        pick_kind(screen, "Windows in other Applications")
        toggle = screen.find_still("window capture's box", name="windowCaptureToggle")
        if not toggle.get("checked"):
            screen.tick(toggle)
        enable = screen.find_still("the window's enable box", name="enable " + WINDOW)
        if not enable.get("checked"):
            screen.tick(enable)
        screen.click(screen.find_still("the window's row", **{"class": "row", "name": "captureInputsTable", "text": WINDOW}))
        screen.find_still("the panel's size line", name="winInputSizeLabel")

    def window_field(self, name):
        return self.in_sight("the panel's %s" % name, "winInputSizeLabel", name=name)

    def test_the_window_panels_rate_padding_and_limit_shape_its_tap_and_stay_after_a_relaunch(self):
        peer = edged_window("200x120+1700+40")
        self.addCleanup(end_process, peer)
        # The top layer, a file player, set up to read the window's tap.
        app = self.launch(args=["--play", self.still("blue")],
                          defaults=self.defaults(testHookTopLayerFilePlayer={"path": WINDOW, "type": 32}))
        self.hooks.state(lambda s: len(s.get("layers", [])) == 1, "a new project")
        self.window_panel()
        self.wait_tap("windows", WINDOW, lambda t: t["tapSize"] == [200, 120] and 25 <= t["tapFPS"] <= 35,
                            "the whole window on its tap at about 30 frames a second")
        wait_for(lambda: near(left_edge_rgb(), RED, 40), 20, lambda: "the red edge on the canvas (%r)" % (left_edge_rgb(),))

        # The rate field paces the tap.
        self.screen.type_into(self.window_field("winInputFPSField"), "10")
        self.wait_tap("windows", WINDOW, lambda t: 8 <= t["tapFPS"] <= 12, "about 10 tap frames a second")

        # The left padding cuts the edge off: the canvas's left is green, the tap narrower.
        self.screen.type_into(self.window_field("winInputLPadField"), str(EDGE))
        self.wait_tap("windows", WINDOW, lambda t: t["tapSize"] == [200 - EDGE, 120], "the tap without the edge")
        wait_for(lambda: near(left_edge_rgb(), GREEN, 40), 20, lambda: "green at the canvas's left (%r)" % (left_edge_rgb(),))
        self.screen.find_still("the size line", name="winInputSizeLabel", text="size: %d x 120" % (200 - EDGE))

        # The top stepper's up arrow, twice: two rows less.
        stepper = self.window_field("winInputTPadStepper")
        x, y, w, h = stepper["rect"]
        for _ in range(2):
            point_at(x + w - 6, y + h // 4)
            xdotool("click", "1")
            wait_for(lambda: self.screen.find("the top field", name="winInputTPadField")["text"] != "0", 10, "the stepper used")
        self.screen.find_still("the top field", name="winInputTPadField", text="2")
        self.wait_tap("windows", WINDOW, lambda t: t["tapSize"] == [200 - EDGE, 118], "two rows off the tap")

        # The limit's width caps the tap; the box unticked lifts the cap.
        self.screen.type_into(self.window_field("winInputLimitW"), "100")
        self.wait_tap("windows", WINDOW, lambda t: t["tapSize"] == [100, 118], "the tap capped at the limit's width")
        box = self.window_field("winInputLimitBox")
        self.assertTrue(box["checked"], box)
        self.screen.tick(box)
        self.wait_tap("windows", WINDOW, lambda t: t["tapSize"] == [200 - EDGE, 118], "the cap lifted")
        self.screen.find_still("the size line", name="winInputSizeLabel", text="size: %d x 118" % (200 - EDGE))

        path = os.path.join(self.folder, "window.mirx6")
        self.menus.save_as(path)
        self.assertTrue(self.saved(path)["winsRunning"])

        # The same user, the project opened again: the panel and the tap as they were left.
        self.relaunch(app, [path])
        self.window_panel()
        shown = {name: self.window_field(name) for name in ("winInputLPadField", "winInputTPadField", "winInputRPadField",
                                                            "winInputLimitW", "winInputLimitBox")}
        self.assertEqual([shown[n]["text"] for n in ("winInputLPadField", "winInputTPadField", "winInputRPadField",
                                                     "winInputLimitW")], [str(EDGE), "2", "0", "100"])
        self.assertFalse(shown["winInputLimitBox"]["checked"])
        self.screen.find_still("the size line", name="winInputSizeLabel", text="size: %d x 118" % (200 - EDGE))
        self.wait_tap("windows", WINDOW, lambda t: t["tapSize"] == [200 - EDGE, 118], "the padded tap after the relaunch")

    # ----------------------------------------------------------------------------------- displays

    def display_panel(self):
        """The Displays kind with screen 0 running and its row selected; answers the pop-up."""
        screen = self.screen
        screen.click(screen.find_still("the Vid In tab", **{"class": "tab", "text": "Vid In"}))
        pick_kind(screen, "Displays")
        run = screen.find_still("screen 0's run box", name="enable Screen 0")
        if not run.get("checked"):
            screen.tick(run)
        screen.click(screen.find_still("screen 0's row", **{"class": "row", "name": "captureInputsTable", "text": "Screen 0"}))
        return self.in_sight("the format pop-up", "displayInputFormatPUB", name="displayInputFormatPUB")

    def test_the_display_format_picked_in_its_panel_paces_its_tap_and_comes_back_with_the_project(self):
        app = self.launch(defaults=self.defaults())
        self.hooks.state(lambda s: len(s.get("layers", [])) == 1, "a new project")
        popup = self.display_panel()
        # Two entries of the screen's size, the first at twice the second's rate; a new input
        # takes the second.
        size = "%d x %d" % screen_size()
        first = re.compile(r"^%s \((\d+)\.\d\d fps\)$" % size)
        m = first.match(popup["text"])
        self.assertTrue(m, popup)
        slow = float(m.group(1))
        self.wait_tap("displays", "Screen 0", lambda t: abs(t["tapFPS"] - slow) <= 3 and t["tapSize"] == list(screen_size()),
                      "the screen on its tap at %g frames a second" % slow)

        chosen = pick(self.screen, popup, lambda t: bool(first.match(t)) and t != popup["text"])
        fast = float(first.match(chosen).group(1))
        self.assertEqual(fast, 2 * slow, chosen)
        # At least well above the slow rate: a busy machine may grab a whole screen a little
        # slower than the fast one.
        self.wait_tap("displays", "Screen 0", lambda t: t["tapFPS"] >= slow * 1.5, "the tap at about %g frames a second" % fast)

        path = os.path.join(self.folder, "display.mirx6")
        self.menus.save_as(path)
        self.assertEqual(self.saved(path)["Display 0"], {"formatPUB": chosen})

        self.relaunch(app, [path])
        popup = self.display_panel()
        self.assertEqual(popup["text"], chosen)
        self.wait_tap("displays", "Screen 0", lambda t: t["tapFPS"] >= slow * 1.5, "the tap at the opened project's rate")

    # ------------------------------------------------------------------------------------ cameras

    def camera_panel(self):
        """The camera running (its box ticked) and its row selected in the Vid In tab (the capture
        kind, the first); answers the format pop-up."""
        screen = self.screen
        screen.click(screen.find_still("the Vid In tab", **{"class": "tab", "text": "Vid In"}))
        enable = screen.find_still("the camera's enable box", name="enable " + CAMERA)
        if not enable.get("checked"):
            screen.tick(enable)
        screen.click(screen.find_still("the camera's row", **{"class": "row", "name": "captureInputsTable", "text": CAMERA}))
        return self.in_sight("the format pop-up", "captureInputFormatLabel", name="captureInputFormatPUB")

    def camera_widget(self, name):
        return self.in_sight("the panel's %s" % name, "captureInputFormatLabel", name=name)

    def test_the_camera_panels_format_smoothing_volume_and_mute_reach_its_tap_the_project_and_a_new_launch(self):
        os.environ["MIRX_CAPTURE_BACKEND"] = "test"
        self.addCleanup(lambda: os.environ.pop("MIRX_CAPTURE_BACKEND", None))
        app = self.launch(defaults=self.defaults())
        self.hooks.state(lambda s: len(s.get("layers", [])) == 1, "a new project")
        self.wait_tap("inputs", CAMERA, lambda t: t["status"] == "Ready...", "the test camera listed and ready")
        popup = self.camera_panel()
        self.wait_tap("inputs", CAMERA, lambda t: t["status"] == "Running!" and t["tapSize"] == [1280, 720],
                      "the camera running at its first size")

        picked = pick(self.screen, popup, lambda t: t == "320 x 240")
        self.assertEqual(picked, "320 x 240")
        self.wait_tap("inputs", CAMERA, lambda t: t["status"] == "Running!" and t["tapSize"] == [320, 240],
                      "the camera's tap at the picked size")

        smooth = self.camera_widget("captureInputSmoothFPSToggle")
        self.assertFalse(smooth["checked"])
        self.screen.tick(smooth)
        wait_for(lambda: self.screen.find("the box", name="captureInputSmoothFPSToggle").get("checked"), 10, "smoothing ticked")
        self.wait_tap("inputs", CAMERA, lambda t: t["tapFPS"] >= 20 and t["tapSize"] == [320, 240], "the smoothed tap running")

        # The volume by the slider's keys: its end, then three pages down.
        slider = self.camera_widget("captureInputAudioOutputVolumeSlider")
        self.assertEqual(slider["value"], 100)
        self.screen.click(slider)
        key("End", "Page_Down", "Page_Down", "Page_Down")
        wait_for(lambda: self.screen.find("the slider", name="captureInputAudioOutputVolumeSlider")["value"] == 70, 10,
                 "the slider at 70")
        mute = self.camera_widget("captureInputAudioOutputMuteButton")
        self.screen.tick(mute)
        wait_for(lambda: self.screen.find("the box", name="captureInputAudioOutputMuteButton").get("checked"), 10, "mute ticked")

        path = os.path.join(self.folder, "camera.mirx6")
        self.menus.save_as(path)
        camera = self.saved(path)[CAMERA_ID]
        controller = camera["controller"]
        self.assertEqual((camera["running"], camera["smooth"]), (True, True))
        self.assertEqual(controller["format"][1:3], [320, 240])
        self.assertAlmostEqual(controller["audioOutputVolumeSlider"], 0.7)
        self.assertTrue(controller["audioOutputMuteButton"])

        # Smoothing off again, saved again.
        self.screen.tick(self.camera_widget("captureInputSmoothFPSToggle"))
        wait_for(lambda: not self.screen.find("the box", name="captureInputSmoothFPSToggle").get("checked"), 10,
                 "smoothing unticked")
        self.menus.save()
        self.assertFalse(self.saved(path)[CAMERA_ID]["smooth"])

        self.relaunch(app, [path])
        self.wait_tap("inputs", CAMERA, lambda t: t["status"] == "Running!" and t["tapSize"] == [320, 240],
                      "the camera running at the saved size")
        popup = self.camera_panel()
        self.assertEqual(popup["text"], "320 x 240")
        shown = {n: self.camera_widget(n) for n in ("captureInputSmoothFPSToggle", "captureInputAudioOutputVolumeSlider",
                                                    "captureInputAudioOutputMuteButton")}
        self.assertEqual((shown["captureInputSmoothFPSToggle"]["checked"], shown["captureInputAudioOutputVolumeSlider"]["value"],
                          shown["captureInputAudioOutputMuteButton"]["checked"]), (False, 70, True))


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
