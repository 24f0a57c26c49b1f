"""End-to-end case of the canvas's layout editor: on the demo project the performer opens the
canvas's group tab (a click on the canvas's row in the workspace's Layers tab), turns its Show
Handles switch on, drags a layer's corner handle in the editor view with the real pointer
(xdotool), and sees the corner move on the output with its handle drawn there; hovering another
handle names it. The layers' corners and the editor's hover text and handle points are read back
through the hook "testHookGroupLayoutStatePath" (shell/TestHooksGroupLayout.cpp); the output's
pixels through a grab of its window.
Run: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_group_layout.py GroupLayout.test_a_corner_dragged_in_the_editor_moves_on_the_output
"""
import os
import sys
import time

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import (AppCase, ScreenWidgets, grab, point_at, read_plist, run_cases, wait_for,  # noqa: E402
                      xdotool)

CANVAS = (320, 180)          # the demo's canvas size
SELECTED = (255, 153, 0)     # "outputInspVertexColor": a selected corner's handle on the output


def centre(rect):
    x, y, w, h = rect
    return x + w // 2, y + h // 2


def pixel(picture, x, y):
    w, _, px = picture
    i = (y * w + x) * 3
    return tuple(px[i:i + 3])


class GroupLayout(AppCase):
    def state(self, test=lambda s: True, what="the layout editor's state", timeout=20):
        return wait_for(lambda: (lambda s: s if s and test(s) else None)(read_plist(self.hook)), timeout, what)

    def output_pixel(self, app, corner):
        """The output window's pixel over a canvas point (y up)."""
        win = wait_for(lambda: next(iter(app.windows("Mirx")), None), 10, "the output window")
        x = int(corner[0] * win["w"] / CANVAS[0])
        y = int((CANVAS[1] - corner[1]) * win["h"] / CANVAS[1])
        x, y = min(max(x, 0), win["w"] - 1), min(max(y, 0), win["h"] - 1)
        return pixel(grab((win["x"], win["y"], win["w"], win["h"])), x, y)

    def test_a_corner_dragged_in_the_editor_moves_on_the_output(self):
        screen = ScreenWidgets(os.path.dirname(self.media_path("widgets")))
        self.hook = self.media_path("group layout.plist")
        workspace = self.media_path("workspace.plist")
        app = self.launch(args=["--demo-project"],
                          defaults=dict(screen.defaults(), testHookGroupLayoutStatePath=self.hook,
                                        testHookWorkspaceStatePath=workspace))

        # The canvas's row in the Layers tab opens the canvas's group tab in the workspace.
        ws = wait_for(lambda: read_plist(workspace), 40, "the workspace's state")
        point_at(*centre(ws["tabRects"][ws["tabs"].index("Layers")]))
        xdotool("click", "1")
        row = wait_for(lambda: next((r for r in (read_plist(workspace) or {}).get("rowTexts", [])
                                     if any(t["text"] == "Canvas/Main Output" for t in r["texts"])), None),
                       20, "the canvas's row in the Layers tab")
        point_at(*centre(row["rect"]))
        xdotool("click", "1")
        editor = screen.find_still("the layout editor", name="LayerGroupSpriteView")
        ex, ey, ew, eh = editor["rect"]

        # The editor shows a handle on every corner of the demo's layers.
        first = self.state(lambda s: s["layers"] and s["editor"].get("handles", {}).get(s["layers"][0]["name"]),
                           "the top layer's handles in the editor")
        name = first["layers"][0]["name"]
        before = first["layers"][0]["corners"]
        handles = first["editor"]["handles"][name]
        bl = [int(round(v)) for v in handles[0]]
        self.assertTrue(ex <= bl[0] < ex + ew and ey <= bl[1] < ey + eh, "the handle %s inside the editor %s" % (bl, editor))

        # Show Handles on: the output shows the handles.
        toggle = next(w for w in screen.find_all(window=editor["window"], text="OFF")
                      if abs(w["rect"][1] - screen.find(text="Show Handles")["rect"][1]) < 10)
        screen.click(toggle)
        self.state(lambda s: s.get("showHandles"), "Show Handles on")

        # A drag of the bottom-left handle, 24 points right and 16 up, away from every edge and corner.
        xdotool("mousemove", bl[0], bl[1])
        time.sleep(0.2)
        xdotool("mousedown", "1")
        for step in range(1, 7):
            xdotool("mousemove", bl[0] + 4 * step, bl[1] - int(round(16 * step / 6)))
            time.sleep(0.05)
        xdotool("mouseup", "1")
        # The corner moved by the drag in canvas pixels (the editor shows the picture with half its
        # size around it, fitted: a point is 2 * width / editor width pixels or so).
        scale = max(2.0 * CANVAS[0] / ew, 2.0 * CANVAS[1] / eh)
        want = (before[0][0] + 24 * scale, before[0][1] + 16 * scale)

        def landed(s):
            x, y = s["layers"][0]["corners"][0]
            return abs(x - want[0]) <= 2 * scale and abs(y - want[1]) <= 2 * scale
        try:
            moved = self.state(landed, "the corner to land under the pointer")
        except AssertionError:
            raise AssertionError("the corner went from %s to %s, not to %s" % (
                before[0], read_plist(self.hook)["layers"][0]["corners"][0], want)) from None
        after = moved["layers"][0]["corners"][0]
        self.assertEqual(moved["layers"][0]["selected"], [True, False, False, False])
        # The opposite corner stayed (a layer placed by its rectangle keeps a rectangle: the two
        # neighbours follow the moved corner on one axis each).
        self.assertEqual(moved["layers"][0]["corners"][2], before[2])

        # On the output, the moved corner carries its handle in the selected colour ...
        inside = (after[0] + 1, after[1] + 1)
        wait_for(lambda: all(abs(a - b) <= 40 for a, b in zip(self.output_pixel(app, inside), SELECTED)), 20,
                 lambda: "the selected handle on the output at %s (seen %s)" % (inside, self.output_pixel(app, inside)))

        # ... and hovering another handle in the editor names it.
        tr = [int(round(v)) for v in handles[2]]
        xdotool("mousemove", tr[0] + 1, tr[1])
        time.sleep(0.1)
        xdotool("mousemove", tr[0], tr[1])
        self.state(lambda s: s["editor"].get("hover") == name + " TR", "the hover label \"%s TR\"" % name)

        # Show Handles off: the output shows the picture there again.
        screen.click(toggle)
        self.state(lambda s: not s.get("showHandles"), "Show Handles off")
        wait_for(lambda: not all(abs(a - b) <= 40 for a, b in zip(self.output_pixel(app, inside), SELECTED)), 20,
                 "the handle gone from the output")


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
