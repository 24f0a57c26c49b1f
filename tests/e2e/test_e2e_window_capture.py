"""End-to-end case of window capture. A small Tk window of one colour (class "Cyan", title "Box")
is another program's window; the top layer is set up to read a tap of its display name
("Cyan-Box"). The steps the case proves go through the widgets: in the workspace's Vid In tab the
performer picks the Windows kind, turns window capture on and ticks the window's box; the canvas
then shows the window's colour. The Displays kind lists screen 0.
Run: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_window_capture.py
"""
import os
import subprocess
import sys

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import AppCase, ScreenWidgets, end_process, ensure_display, grab, mean_rgb, near, run_cases, wait_for  # noqa: E402

NAME = "Cyan-Box"
TK_WINDOW = """
import tkinter
root = tkinter.Tk(className="Cyan")
root.title("Box")
root.geometry("120x80+1750+40")
root.configure(background="#00ffff")
root.mainloop()
"""


def pick_kind(screen, title):
    """The Vid In tab's kind pop-up opened, its item clicked."""
    screen.click(screen.find_still("the input kind pop-up", **{"class": "QComboBox", "name": "inputTypeButton"}))
    screen.click_widget("the pop-up's %r item" % title, **{"class": "row", "text": title, "window": ""})
    wait_for(lambda: screen.find("the kind pop-up", **{"class": "QComboBox", "name": "inputTypeButton"}).get("text") == title,
             10, "%r chosen" % title)


class WindowCapture(AppCase):
    def test_a_ticked_window_of_another_program_shows_on_a_layer(self):
        folder = os.path.dirname(self.media_path("x"))
        screen = ScreenWidgets(folder)
        env = dict(os.environ, DISPLAY=ensure_display())
        peer = subprocess.Popen([sys.executable, "-c", TK_WINDOW], env=env)
        self.addCleanup(end_process, peer)
        defaults = dict(screen.defaults(), testHookTopLayerFilePlayer={"path": NAME, "type": 32})
        self.launch(args=["--play", self.still("red")], defaults=defaults)
        # The layer reads a tap nobody publishes yet: black.
        wait_for(lambda: near(mean_rgb(grab()), (0, 0, 0), 20), 20, "a black canvas before the window is captured")

        screen.click(screen.find_still("the Vid In tab", **{"class": "tab", "text": "Vid In"}))
        pick_kind(screen, "Windows in other Applications")
        screen.tick(screen.find_still("window capture's box", name="windowCaptureToggle"))
        screen.find_still("the window's row", **{"class": "row", "name": "captureInputsTable", "text": NAME})
        screen.tick(screen.find_still("the window's enable box", name="enable " + NAME))
        wait_for(lambda: near(mean_rgb(grab()), (0, 255, 255), 30), 20,
                 lambda: "the window's cyan on the canvas (%r)" % (mean_rgb(grab()),))

        # The Displays kind lists screen 0 with its run box.
        pick_kind(screen, "Displays")
        screen.find_still("screen 0's row", **{"class": "row", "name": "captureInputsTable", "text": "Screen 0"})
        screen.find_still("screen 0's run box", name="enable Screen 0")


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
