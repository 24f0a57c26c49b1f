"""End-to-end case of a window input's panel. A small Tk window of one colour (class "Lime", title
"Panel") is another program's window. In the workspace's Vid In tab the performer picks the Windows
kind, turns window capture on, ticks the window's box and selects its row: the inspector shows the
window's panel (its size line) and, below it, a preview of the window's tap in the window's colour,
read back from the screen (scrolled into sight when the workspace chain is taller than the screen).
Run: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_window_input_insp.py
"""
import os
import sys

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import (AppCase, ScreenWidgets, end_process, grab, mean_rgb, near, point_at, run_cases, screen_size,  # noqa: E402
                      tk_window, wait_for, xdotool)

NAME = "Lime-Panel"
COLOUR = (0x40, 0xe0, 0x20)


class WindowInputPanel(AppCase):
    def test_a_selected_window_row_shows_its_panel_with_a_preview_of_its_colour(self):
        folder = os.path.dirname(self.media_path("x"))
        screen = ScreenWidgets(folder)
        peer = tk_window("Lime", "Panel", "120x80+1750+40", "#40e020")
        self.addCleanup(end_process, peer)
        self.launch(defaults=screen.defaults())

        screen.click(screen.find_still("the Vid In tab", **{"class": "tab", "text": "Vid In"}))
        screen.click(screen.find_still("the input kind pop-up", **{"class": "QComboBox", "name": "inputTypeButton"}))
        screen.click_widget("the Windows item", **{"class": "row", "text": "Windows in other Applications", "window": ""})
        screen.tick(screen.find_still("window capture's box", name="windowCaptureToggle"))
        screen.tick(screen.find_still("the window's enable box", name="enable " + NAME))
        screen.click(screen.find_still("the window's row", **{"class": "row", "name": "captureInputsTable", "text": NAME}))

        # The panel, with the size its padding and limit leave, then the preview of the tap.
        size_line = screen.find_still("the panel's size line", name="winInputSizeLabel", text="size: 120 x 80")
        # The workspace chain may reach below the screen: its window is scrolled until the preview
        # is in sight.
        bottom = screen_size()[1]

        def preview_in_sight():
            entry = screen.find("the preview", name="assetPreviewImage")
            if entry["rect"][1] + entry["rect"][3] <= bottom:
                return entry
            point_at(*screen.wheel_point(screen.find("the panel's size line", name="winInputSizeLabel")["window"]))
            xdotool("click", "--repeat", "3", "5")
            return None
        wait_for(preview_in_sight, 20, "the preview scrolled into sight")
        preview = screen.find_still("the preview", name="assetPreviewImage")
        self.assertLessEqual(preview["rect"][1] + preview["rect"][3], bottom, (preview, size_line))
        wait_for(lambda: near(mean_rgb(grab(preview["rect"])), COLOUR, 30), 20,
                 lambda: "the window's colour in the preview (%r)" % (mean_rgb(grab(preview["rect"])),))


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
