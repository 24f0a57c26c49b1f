"""End-to-end case of window capture. A small Tk window of one colour (class "Cyan", title "Box")
is another program's window; the top layer is set up to read a tap of its display name
("Cyan-Box"). The steps the case proves go through the widgets: in the workspace's Vid In tab the
performer picks the Windows kind, turns window capture on and ticks the window's box; the canvas
then shows the window's colour. The Displays kind lists screen 0. The file browser's "Window
Capture" place lists the window under its application's folder and "Screen Capture" lists screen
0; with the box unticked again, the window's row dragged onto the media bin and its cell clicked
enables the window once more, and the canvas shows its colour again. Retitled, the window is
listed under its new name only; closed, it leaves the browser.
Run: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_window_capture.py
"""
import os
import sys
import time

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import (AppCase, drag, ScreenWidgets, end_process, grab, mean_rgb, near, point_at, run_cases, tk_window,  # noqa: E402
                      wait_for, wait_for_plist, xdotool)

NAME = "Cyan-Box"
ITEM = "/kWindowsInputs/Cyan/" + NAME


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
        peer = tk_window("Cyan", "Box", "120x80+1750+40", "#00ffff")
        self.addCleanup(end_process, peer)
        bin_state = os.path.join(folder, "bin.plist")
        commands = os.path.join(folder, "bin-commands.jsonl")
        open(commands, "w").close()
        defaults = dict(screen.defaults(), testHookTopLayerFilePlayer={"path": NAME, "type": 32},
                        testHookMediaBinStatePath=bin_state, testHookMediaBinCommandsPath=commands)
        app = self.launch(args=["--play", self.still("red")], defaults=defaults)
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

        # Unticked, the window is captured no more: black again.
        pick_kind(screen, "Windows in other Applications")
        screen.tick(screen.find_still("the window's enable box", name="enable " + NAME))
        wait_for(lambda: near(mean_rgb(grab()), (0, 0, 0), 20), 20, lambda: "a black canvas (%r)" % (mean_rgb(grab()),))

        # The file browser lists screen 0 and, in the application's folder, the window.
        clips = wait_for_plist(bin_state, lambda s: s.get("name"), "the media bin")["clips"]
        for window in app.windows("Media Bin"):
            xdotool("windowraise", window["id"])
        screen.click(screen.find_still("the Media Bin's Files button",
                                       **{"window": "Media Bin", "class": "QPushButton", "text": "Files"}))
        screen.click(screen.find_still("the sidebar's Screen Capture row",
                                       **{"window": "File Browser", "class": "row", "name": "sidebar", "text": "Screen Capture"}))
        screen.find_still("screen 0's item", **{"window": "File Browser", "class": "row", "text": "Screen 0"})
        screen.click(screen.find_still("the sidebar's Window Capture row",
                                       **{"window": "File Browser", "class": "row", "name": "sidebar", "text": "Window Capture"}))
        screen.click(screen.find_still("the application's folder", **{"window": "File Browser", "class": "row", "text": "Cyan"}),
                     double=True)
        # The browser opens over the bin: moved below it, both are in sight.
        bin_bottom = max(w["y"] + w["h"] for w in app.windows("Media Bin"))
        for window in app.windows("File Browser"):
            xdotool("windowmove", window["id"], 0, bin_bottom + 30)
        wait_for(lambda: all(w["y"] > bin_bottom for w in app.windows("File Browser")), 10, "the file browser below the bin")
        row = screen.find_still("the window's item", **{"window": "File Browser", "class": "row", "text": NAME})
        grid = screen.find_still("the bin's grid", window="Media Bin", name="MediaBrowserTriggerScrollView")
        x, y, w, h = grid["rect"]
        self.assertTrue(near(mean_rgb(grab()), (0, 0, 0), 20), ("listed", mean_rgb(grab())))
        drag(screen.centre(row), (x + 30, y + 20))   # on the first cell
        cells = wait_for_plist(bin_state, lambda s: ITEM in s.get("clips", []) and len(s.get("cells", [])) == len(s["clips"]),
                               "the window as a clip of the bin")
        at = cells["clips"].index(ITEM)
        self.assertEqual(len(cells["clips"]), len(clips) + 1)
        # Listed and filed, the window is still not captured: its clip's click is what enables it.
        self.assertTrue(near(mean_rgb(grab()), (0, 0, 0), 20), mean_rgb(grab()))
        xdotool("mousemove", "--sync", cells["cells"][at][0], cells["cells"][at][1], "click", "1")
        wait_for(lambda: near(mean_rgb(grab()), (0, 255, 255), 30), 20,
                 lambda: "the window's cyan again, from its clip (%r)" % (mean_rgb(grab()),))

        # Retitled, the window is listed under its new name only; closed, its item and its
        # application's folder leave the browser.
        xdotool("search", "--name", "^Box$", "set_window", "--name", "Box 2")
        screen.find_still("the retitled window's item", **{"window": "File Browser", "class": "row", "text": NAME + " 2"})
        screen.gone(**{"window": "File Browser", "class": "row", "text": NAME})
        end_process(peer)
        screen.gone(**{"window": "File Browser", "class": "row", "text": NAME + " 2"})


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
