"""End-to-end case of the layer list's thumbnails: the canvas's thumbnail in the Layers tab shows the
picture of now after the tab was left for another and a value changed meanwhile (the canvas draws no
thumbnails while no cell of the list is on screen, and none that would repeat the last). The value
is moved with the performer's own slider; the thumbnail's colour is read from the screen.
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_layer_thumbnails.py LayerThumbnails.test_the_canvas_thumbnail_shows_a_change_made_while_the_list_was_hidden
"""
import os
import sys

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import (AppCase, ScreenWidgets, drag_composition_opacity, grab, mean_rgb, near, run_cases,  # noqa: E402
                      wait_for, xdotool)

BLUE = (0, 0, 255)


class LayerThumbnails(AppCase):
    def settled(self, read, what):
        """read()'s colour once three reads in a row agree."""
        seen = []

        def still():
            seen.append(read())
            return len(seen) >= 3 and all(near(seen[-1], s, 3) for s in seen[-3:-1]) and seen[-1]
        return wait_for(still, 30, lambda: "%s to settle (seen %r)" % (what, seen[-3:]), interval=0.3)

    def canvas_cell(self):
        """The canvas's colour thumbnail: the top cell of the list's colour column."""
        cells = wait_for(lambda: self.screen.find_all(name="rgbThumbCell"), 20, "the Layers tab's thumbnail cells")
        return min(cells, key=lambda c: c["rect"][1])

    def tab(self, title):
        self.screen.click(self.screen.find_still("the %s tab" % title, **{"class": "tab", "text": title}))

    def test_the_canvas_thumbnail_shows_a_change_made_while_the_list_was_hidden(self):
        top, bottom = self.still("red"), self.still("blue")
        self.screen = ScreenWidgets(os.path.dirname(self.media_path("widgets")))
        app = self.launch(args=["--demo-project", "--play", top, "--play", bottom], defaults=self.screen.defaults())
        wait_for(lambda: [w for w in app.windows() if w["name"].startswith("Layer 2 ")], 60,
                 lambda: "the demo's second layer (windows: %s)" % [w["name"] for w in app.windows()])
        half = self.settled(lambda: mean_rgb(grab()), "the demo's picture")
        self.assertFalse(near(half, BLUE, 20), half)

        self.tab("Layers")
        shown = self.settled(lambda: mean_rgb(grab(self.canvas_cell()["rect"])), "the canvas's thumbnail")
        self.assertTrue(near(shown, half, 30), "the thumbnail %r of the picture %r" % (shown, half))

        # Another tab hides the list; the top layer's opacity goes to nothing meanwhile.
        self.tab("Files")
        self.screen.gone(name="rgbThumbCell")
        tabs = wait_for(lambda: [w for w in app.windows() if w["name"].startswith("Layer 2 ")], 10,
                        lambda: "the top layer's tab window (windows: %s)" % [w["name"] for w in app.windows()])[0]
        xdotool("windowraise", tabs["id"])
        xdotool("mousemove", tabs["x"] + tabs["w"] * 3 // 4, tabs["y"] + tabs["h"] - 8, "click", "1")
        drag_composition_opacity(app, "Layer 2 Composition", -400, half, 6)
        blue = self.settled(lambda: mean_rgb(grab()), "the picture without its top layer")
        self.assertTrue(near(blue, BLUE, 14), blue)

        # Back on the list, the thumbnail is the picture of now.
        self.tab("Layers")
        wait_for(lambda: near(mean_rgb(grab(self.canvas_cell()["rect"])), blue, 30), 10,
                 lambda: "the canvas's thumbnail to show %r (it shows %r)" % (
                     blue, mean_rgb(grab(self.canvas_cell()["rect"]))), interval=0.3)


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
