"""End-to-end cases of the control-surface panes in the launched Mirx6: a click on a surface's
slider opens "Ctl. Surf. Slider", whose fields, typed into with the real keyboard, change the
slider's range, its OSCQuery normalisation and its label (read back from Mirx's OSCQuery server
with curl); an expression typed into "Ctl. Surf. Expression" is compiled, evaluated at the next
tick and published (its value read from the pane's read-out on the screen and from OSCQuery), and
its typing, once paused, is one "Edit Expression" step of the Edit menu's Undo and Redo. The
colour item's wheel, clicked, opens "Ctl. Surf. Color Wheel"; the position item's pad, dragged,
opens "Ctl. Surf. Position" and moves the point, and Shift-clicking the item's title takes it out.
The surface's layout comes from the hook "testHookPlugin"; the expression pane is opened by a
click on the expression's row in the surface inspector's Expressions table.
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_control_surface_items.py ControlSurfaceItems.test_the_slider_pane_types_range_and_label
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import (AppCase, ScreenWidgets, key, mirx_oscquery_port, point_at, quietly, run_cases,  # noqa: E402
                      type_text, wait_for, xdotool)

SURFACE = "Control Surface"
WORKSPACE = "<Unsaved Project>"


class ControlSurfaceItems(AppCase):
    def launch_surface(self, layout, **defaults):
        folder = tempfile.mkdtemp(prefix="mirx-e2e-csi-")
        self.addCleanup(lambda: shutil.rmtree(folder, ignore_errors=True))
        self.screen = ScreenWidgets(folder)
        surface = {"kind": "ControlSurface", "path": os.path.join(folder, "surface.plist"), "snapshot": {"state": layout}}
        self.app = self.launch(defaults=dict(self.screen.defaults(), testHookPlugin=surface, oscqEnabled=True, **defaults))
        window = wait_for(lambda: next(iter(w for w in self.app.windows() if SURFACE in w["name"]), None),
                          20, lambda: "the surface's window (windows %r)" % self.app.windows())
        xdotool("windowmove", "--sync", window["id"], 0, 40)
        return window

    def oscquery_node(self, key):
        port = self.oscquery_port()
        out = subprocess.run(["curl", "-s", "--max-time", "5",
                              "http://127.0.0.1:%d/OSCQUERY/Control%%20Surface/%s" % (port, key)],
                             capture_output=True, timeout=10).stdout
        try:
            return json.loads(out)
        except ValueError:
            return {}

    def oscquery_port(self):
        if not getattr(self, "_oscq_port", None):
            self._oscq_port = mirx_oscquery_port(self.app)
        return self._oscq_port

    def type_into(self, name, text):
        """Clicks the field, selects what it holds and types the text, then Return."""
        self.screen.click(self.screen.find_still("the field %s" % name, name=name))
        key("ctrl+a")
        type_text(text)
        key("Return")

    def open_expression_row(self, key_):
        """Inspects the surface from its Plugins row, then clicks the expression's row in the
        surface inspector's Expressions table."""
        for attempt in range(3):
            xdotool("search", "--name", "^%s$" % re.escape(WORKSPACE), "windowraise")
            time.sleep(0.5)
            self.screen.click_widget("the Plugins tab", **{"class": "tab", "text": "Plugins", "window": WORKSPACE})
            self.screen.click_widget("the Clock's row", **{"class": "row", "text": "Clock", "window": WORKSPACE})
            self.screen.click_widget("the surface's row", **{"class": "row", "text": SURFACE, "window": WORKSPACE})
            if quietly(lambda: self.screen.find("the Expressions tab", 8, **{"class": "tab", "text": "Expressions",
                                                                             "window": WORKSPACE})):
                break
        self.screen.click_widget("the Expressions tab", **{"class": "tab", "text": "Expressions", "window": WORKSPACE})
        self.screen.click_widget("the expression's row", **{"class": "row", "name": "exprTV", "text": key_,
                                                            "window": WORKSPACE})

    def test_the_slider_pane_types_range_and_label(self):
        layout = {"classArray": ["Slider"], "keyArray": ["s"],
                  "uiBuilder": {"s": {"minRange": 0.0, "maxRange": 1.0}}}
        self.launch_surface(layout)
        # The grid's only item: the unnamed control inside the surface's view.
        view = self.screen.find_still("the surface's grid", name="controlSurfaceView", window=SURFACE)
        vx, vy, vw, vh = view["rect"]

        def inside(rect):
            x, y, w, h = rect
            return vx <= x and vy <= y and x + w <= vx + vw and y + h <= vy + vh and (w, h) != (vw, vh)
        slider = self.screen.find_still("the surface's slider", **{"class": "QWidget", "name": "", "window": SURFACE,
                                                                    "rect": inside})
        self.screen.click(slider)
        self.screen.find_still("the slider pane's maximum field", name="maxRangeField")

        self.type_into("maxRangeField", "10")
        self.type_into("minRangeField", "10")    # meets the maximum: refused
        self.screen.tick(self.screen.find_still("the OSCQuery normalisation box", name="normalizeOSCQToggle"))
        wait_for(lambda: self.oscquery_node("s").get("RANGE") == [{"MIN": 0.0, "MAX": 10.0}], 20,
                 lambda: "the range 0..10 on OSCQuery (node %r)" % self.oscquery_node("s"))

        self.screen.tick(self.screen.find_still("the label box", name="labelToggle"))
        self.type_into("labelField", "Master")
        wait_for(lambda: self.oscquery_node("s").get("DESCRIPTION") == "Slider Master", 20,
                 lambda: "the label in the node's description (node %r)" % self.oscquery_node("s"))
        self.assertTrue(self.app.running())

    def test_an_expression_typed_in_its_pane_is_published(self):
        layout = {"classArray": ["Slider"], "keyArray": ["s"],
                  "uiBuilder": {"s": {"minRange": 0.0, "maxRange": 1.0}},
                  "exprSnapArray": [{"key": "level", "type": 0, "string": "0.75"}], "exprKeyArray": ["level"]}
        self.launch_surface(layout)
        self.open_expression_row("level")
        editor = self.screen.find_still("the expression editor", name="exprTextView")
        wait_for(lambda: self.oscquery_node("level").get("VALUE") == [0.75], 20,
                 lambda: "the first value 0.75 (node %r)" % self.oscquery_node("level"))

        self.screen.click(editor)
        key("ctrl+a")
        type_text("2.5 * 2")
        wait_for(lambda: self.oscquery_node("level").get("VALUE") == [5.0], 20,
                 lambda: "the typed expression's value 5 (node %r)" % self.oscquery_node("level"))
        self.screen.find("the read-out 5.0000", name="valueLabel", text="5.0000")

        # After the typing pauses (3 s) the edits are steps of the Edit menu: the replacement of the
        # whole text by "2", then the typing after it, which coalesced into one.
        time.sleep(3.5)
        for verb, want in (("Undo", 2.0), ("Undo", 0.75), ("Redo", 2.0), ("Redo", 5.0)):
            self.assertEqual(self.screen.edit(verb, WORKSPACE), "Edit Expression")
            wait_for(lambda: self.oscquery_node("level").get("VALUE") == [want], 20,
                     lambda: "%s to %r (node %r)" % (verb, want, self.oscquery_node("level")))
        self.screen.click(self.screen.find_still("the expression editor", name="exprTextView"))
        key("ctrl+End")

        # A name that nothing of the surface holds: not published, no read-out; the value stays.
        key("ctrl+a")
        type_text("nothing + 1")
        self.screen.find("the empty read-out", name="valueLabel", text="")
        self.assertEqual(self.oscquery_node("level").get("VALUE"), [5.0])
        # The slider's variable (0..1) is one it may read: published, and shown in the read-out.
        key("ctrl+a")
        type_text("s + 3")
        value = wait_for(lambda: next(iter(v for v in self.oscquery_node("level").get("VALUE", []) if 3.0 <= v <= 4.0), None),
                         20, lambda: "s + 3 between 3 and 4 (node %r)" % self.oscquery_node("level"))
        self.screen.find("the read-out of s + 3", name="valueLabel", text="%.4f" % value)

    def test_a_click_or_drag_on_the_position_and_colour_items_shows_them(self):
        self.launch_surface({"classArray": ["ColorElementHSV", "PositionElement"], "keyArray": ["col", "pos"]})
        self.screen.click(self.screen.find_still("the colour item's wheel", name="colorWheel", window=SURFACE))
        self.screen.find("the colour pane's RGB box", name="publishRGBButton")

        # The pad dragged from its middle towards its lower left corner.
        pad = self.screen.find_still("the position item's pad", name="positionPad", window=SURFACE)
        x, y, w, h = pad["rect"]
        point_at(x + w // 2, y + h // 2)
        xdotool("mousedown", "1")
        for step in range(1, 6):
            xdotool("mousemove", x + w // 2 - w * step // 15, y + h // 2 + h * step // 15)
            time.sleep(0.05)
        xdotool("mouseup", "1")
        self.screen.find("the position pane's width field", name="widthField")
        wait_for(lambda: all(v < 0.3 for v in self.oscquery_node("pos").get("VALUE", [1, 1])), 20,
                 lambda: "the dragged point below (0.3, 0.3) (node %r)" % self.oscquery_node("pos"))

        # Shift on the item's title strip takes it out of its pane; a plain click shows it again.
        item = self.screen.find_still("the position item", name="positionItem", window=SURFACE)
        ix, iy, iw, ih = item["rect"]
        point_at(ix + iw // 2, iy + 4)
        xdotool("keydown", "shift")
        xdotool("click", "1")
        xdotool("keyup", "shift")
        self.screen.gone(name="widthField")
        point_at(ix + iw // 2, iy + 4)
        xdotool("click", "1")
        self.screen.find("the position pane again", name="widthField")
        self.assertTrue(self.app.running())


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
