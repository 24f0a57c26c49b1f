"""End-to-end cases of the themed text fields in the launched Mirx6: the layer's source tab shows
its rate field; clicking into it puts the focus ring over the tab window in the theme's selection
colour, Escape takes it away again.
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_fields.py LayerTabFields.test_the_rate_field_rings_while_focused
"""
import os
import sys

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import AppCase, ScreenWidgets, grab, run_cases, wait_for, xdotool  # noqa: E402

RED = (255, 0, 0)
SELECTION = (66, 98, 158)   # the default theme's table "selection", the rings' colour


def colours_near(picture, rgb, tolerance=30):
    w, h, px = picture
    return sum(1 for i in range(0, w * h * 3, 3) if all(abs(px[i + k] - rgb[k]) <= tolerance for k in range(3)))


class LayerTabFields(AppCase):
    def test_the_rate_field_rings_while_focused(self):
        screen = ScreenWidgets(os.path.dirname(self.media_path("x")))
        app = self.launch(args=["--play", self.still("red")], defaults=screen.defaults())
        self.wait_for_picture(RED)
        # The layer's tab window opens on its source tab; the rate field is in the row of fields
        # above the tab strip.
        field = screen.find_still("the layer's rate field", name="layerRateField")
        x, y, w, h = field["rect"]
        band = (x - 6, y - 6, w + 12, h + 12)
        self.assertEqual(colours_near(grab(band), SELECTION), 0, "a ring before any click")
        xdotool("mousemove", "--sync", x + w // 2, y + h // 2, "click", "1")
        # A ring all round a field 20-odd points high is well over a hundred pixels.
        wait_for(lambda: colours_near(grab(band), SELECTION) > 100, 10, "the ring in the selection colour")
        xdotool("key", "--delay", "50", "ctrl+a")
        xdotool("type", "--delay", "50", "12")
        xdotool("key", "Return")   # editing ends; the field keeps the focus and its ring
        wait_for(lambda: colours_near(grab(band), SELECTION) > 100, 10, "the ring after Return")
        xdotool("key", "Escape")
        wait_for(lambda: colours_near(grab(band), SELECTION) == 0, 10, "the ring gone after Escape")
        self.assertTrue(app.running())


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
