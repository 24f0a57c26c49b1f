"""End-to-end case of the fullscreen output mode on two real screens side by side (a private Xorg
with DUMMY0 at 0,0 and DUMMY1 at 1920,0): the performer opens Window > Output Setup…, picks the
Fullscreen tab and ticks Display 0 beside the default Display 1, so one window model spans both
screens and each screen shows its own half of a canvas whose halves differ (red | blue). Escape in
the settings window frees the main screen, which shows the workspace again while DUMMY1 keeps the output;
Ctrl+Z (Edit > Undo) in the settings window covers it again. Unplugging DUMMY1 takes its row out of
the screens table.
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_fullscreen_mode.py FullscreenMode.test_one_model_over_two_screens_shows_each_its_half
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import (AppCase, DummyScreens, ScreenWidgets, grab, mean_rgb, near, press_keys, run_cases,  # noqa: E402
                      wait_for)

RED, BLUE = (255, 0, 0), (0, 0, 255)
LEFT = (0, 0, 1920, 1080)       # DUMMY0, the main screen
RIGHT = (1920, 0, 1920, 1080)   # DUMMY1


def make_halves(path):
    """A still of the canvas's aspect, red on the left and blue on the right."""
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "color=c=red:s=320x180", "-f", "lavfi", "-i", "color=c=blue:s=320x180",
                    "-filter_complex", "hstack", "-frames:v", "1", path], check=True, timeout=30)
    return path


def overlaps(a, b):
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


class FullscreenMode(AppCase):

    def colour_of(self, rect):
        return mean_rgb(grab(rect))

    def wait_colour(self, rect, want, what, tolerance=24):
        seen = []

        def check():
            seen[:] = [self.colour_of(rect)]
            return near(seen[0], want, tolerance)
        try:
            wait_for(check, 20, what, interval=0.3)
        except AssertionError:
            raise AssertionError("%s: %s shows %s" % (what, rect, seen))

    def main_screen_patch(self, screen):
        """A patch of DUMMY0 that the settings window leaves free."""
        settings = screen.window("Output Setup")["rect"]
        for patch in ((40, 900, 160, 140), (1720, 900, 160, 140), (40, 40, 160, 140), (1720, 40, 160, 140)):
            if not overlaps(patch, settings):
                return patch
        self.fail("the settings window %s covers every corner of the main screen" % (settings,))

    def stored_models(self, app):
        models = app.read_defaults().get("ProjFullscreenModelSnaps", [])
        return [[(d.get("idx"), d.get("enbl")) for d in m.get("displays", [])] for m in models]

    def test_one_model_over_two_screens_shows_each_its_half(self):
        with DummyScreens() as d:
            folder = tempfile.mkdtemp(prefix="mirx-e2e-fullscreen-")
            self.addCleanup(lambda: shutil.rmtree(folder, ignore_errors=True))
            screen = ScreenWidgets(folder)
            still = make_halves(self.media_path("halves.png"))
            # The warning before the main screen is covered was answered "don't show again" before.
            app = self.launch(args=["--play", still],
                              defaults=dict(screen.defaults(), defaultCanvasWidth=640, defaultCanvasHeight=180,
                                            fullscreenAlertString=True))

            screen.menu("Window", "Output Setup…")
            screen.window("Output Setup")
            screen.click_widget("the Fullscreen tab", **{"class": "tab", "text": "Fullscreen"})
            # A fresh installation with two screens: one model on the second screen only.
            screen.find("the model's row", name="textField", text="Displays: 1")
            screen.find("screen 1's row", name="enableToggle", text="Display 1")
            patch = self.main_screen_patch(screen)
            main_before = self.colour_of(patch)
            self.assertFalse(near(main_before, RED, 24), "the main screen is red before it is used")

            screen.click_widget("the Display 0 checkbox", name="enableToggle", text="Display 0")
            screen.find("the model's row naming both screens", name="textField", text="Displays: 0, 1")
            self.wait_colour(RIGHT, BLUE, "DUMMY1 showing the canvas's right half")
            self.wait_colour(patch, RED, "DUMMY0 showing the canvas's left half")
            wait_for(lambda: self.stored_models(app) == [[(0, True), (1, True)]], 10, "the model stored")

            # Escape in the settings window frees the main screen only.
            settings = wait_for(lambda: next((w for w in app.windows() if w["name"] == "Output Setup"), None), 20,
                                "the settings window")
            press_keys(settings, "Escape")
            wait_for(lambda: not near(self.colour_of(patch), RED, 24), 20, "DUMMY0 to show the workspace again")
            # The model is left on DUMMY1 alone, with the whole canvas fitted into it.
            self.wait_colour((2400, 300, 480, 480), RED, "DUMMY1 showing the whole canvas, red on its left")
            self.wait_colour((2880, 300, 480, 480), BLUE, "DUMMY1 showing the whole canvas, blue on its right")
            wait_for(lambda: self.stored_models(app) == [[(0, False), (1, True)]], 10, "the main screen left out")

            # Edit > Undo, by its keys in the settings window, whose history it is.
            press_keys(settings, "ctrl+z")
            self.wait_colour(patch, RED, "DUMMY0 covered again by the undo")
            self.wait_colour(RIGHT, BLUE, "DUMMY1 showing the right half again")
            wait_for(lambda: self.stored_models(app) == [[(0, True), (1, True)]], 10, "the undo stored")

            # The projector's cable is pulled: its row leaves the table, the model keeps it.
            d.unplug()
            screen.gone(name="enableToggle", text="Display 1")
            screen.find("the model's row naming the screen left", name="textField", text="Displays: 0")
            self.assertEqual(self.stored_models(app), [[(0, True), (1, True)]])


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
