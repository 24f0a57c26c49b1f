"""End-to-end cases of what the shell joins at launch: calls that cross the folders through seams.
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_wiring.py OutputWindowKeys.test_a_key_on_the_output_window_moves_its_slider
"""
import os
import sys
import time

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import OUTPUT_WINDOW, AppCase, receiver, run_cases, wait_for, xdotool  # noqa: E402

RED = (255, 0, 0)
BLACK = (0, 0, 0)


class OutputWindowKeys(AppCase):
    def test_a_key_on_the_output_window_moves_its_slider(self):
        # The opacity slider follows the "a" key typed after a click on the output window: full
        # while it is held, none once it is let go. The output window never takes the keyboard, so
        # the keys reach the window that has it (the workspace window at launch), which hands the
        # keys its widgets leave to the key receivers.
        app = self.launch(args=["--play", self.still("red")], opacity_item={"rcvrs": [receiver("/Key/a")]})
        self.wait_for_picture(RED)
        output = wait_for(lambda: [win for win in app.windows()
                                   if (win["x"], win["y"], win["w"], win["h"]) == OUTPUT_WINDOW], 10, "the output window")[0]
        # A plain click, as a performer's: the window manager (where one runs) decides the focus.
        xdotool("mousemove", output["x"] + output["w"] // 2, output["y"] + output["h"] // 2)
        time.sleep(0.2)
        xdotool("click", "1")
        time.sleep(0.3)
        # A key let go that was never held down is no key at all to the X server.
        for action, want in (("keydown", RED), ("keyup", BLACK), ("keydown", RED), ("keyup", BLACK)):
            xdotool(action, "a")
            self.wait_for_picture(want)

if __name__ == "__main__":
    run_cases(sys.modules[__name__])
