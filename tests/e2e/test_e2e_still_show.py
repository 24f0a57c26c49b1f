"""End-to-end cases of a show whose pictures stand still: the demo project made from two stills (the
top one inverted at half opacity) shows them, and a value moved by the performer's own widget reaches
the output window on the next frames though nothing else changes.
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_still_show.py StillShow.test_the_opacity_slider_moves_a_still_demo
"""
import os
import sys

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import AppCase, drag_composition_opacity, grab, mean_rgb, near, run_cases, wait_for, xdotool  # noqa: E402

BLUE = (0, 0, 255)


class StillShow(AppCase):
    def settled_picture(self, what):
        """The output window's mean colour once three grabs in a row agree."""
        seen = []

        def still():
            seen.append(mean_rgb(grab()))
            return len(seen) >= 3 and all(near(seen[-1], s, 3) for s in seen[-3:-1]) and seen[-1]
        return wait_for(still, 30, lambda: "%s to settle (seen %r)" % (what, seen[-3:]), interval=0.3)

    def test_the_opacity_slider_moves_a_still_demo(self):
        top, bottom = self.still("red"), self.still("blue")
        # The suite's settings: the output window where the cases read it.
        app = self.launch(args=["--demo-project", "--play", top, "--play", bottom])
        wait_for(lambda: [w for w in app.windows() if w["name"].startswith("Layer 2 ")], 60,
                 lambda: "the demo's second layer (windows: %s)" % [w["name"] for w in app.windows()])
        # Red inverted at half opacity over blue: neither of the two alone.
        half = self.settled_picture("the demo's picture")
        self.assertFalse(near(half, BLUE, 20), half)
        self.assertFalse(near(half, (255, 0, 0), 20), half)

        # The top layer (the demo's second, playing the first still) has its tabs open; the third
        # is the composition, headed by the opacity slider.
        tabs = wait_for(lambda: [w for w in app.windows() if w["name"].startswith("Layer 2 ")], 10,
                        lambda: "the top layer's tab window (windows: %s)" % [w["name"] for w in app.windows()])[0]
        xdotool("windowraise", tabs["id"])
        xdotool("mousemove", tabs["x"] + tabs["w"] * 3 // 4, tabs["y"] + tabs["h"] - 8, "click", "1")
        before = half
        for far, check in ((-400, lambda rgb: near(rgb, BLUE, 14)),
                           (400, lambda rgb: not near(rgb, half, 20) and not near(rgb, BLUE, 20))):
            # The first step shows on the still picture while the button is still down.
            drag_composition_opacity(app, "Layer 2 Composition", far, before, 6)
            before = self.settled_picture("the picture after a drag of %d" % far)
            self.assertTrue(check(before), "after a drag of %d: %r (half opacity %r)" % (far, before, half))


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
