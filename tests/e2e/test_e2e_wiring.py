"""End-to-end cases of what the shell joins at launch: calls that cross the folders through seams.
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_wiring.py OutputWindowKeys.test_a_key_on_the_output_window_moves_its_slider
"""
import os
import sys

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import OUTPUT_WINDOW, AppCase, receiver, run_cases, wait_for, xdotool  # noqa: E402

RED = (255, 0, 0)
BLACK = (0, 0, 0)


class OutputWindowKeys(AppCase):
    def test_a_key_on_the_output_window_moves_its_slider(self):
        # The opacity slider follows the "a" key typed on the output window: full while it is held,
        # none once it is let go.
        app = self.launch(args=["--play", self.still("red")], opacity_item={"rcvrs": [receiver("/Key/a")]})
        self.wait_for_picture(RED)
        output = wait_for(lambda: [win for win in app.windows()
                                   if (win["x"], win["y"], win["w"], win["h"]) == OUTPUT_WINDOW], 10, "the output window")[0]
        for action, want in (("keyup", BLACK), ("keydown", RED), ("keyup", BLACK)):
            xdotool(action, "--window", output["id"], "a")
            self.wait_for_picture(want)


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
