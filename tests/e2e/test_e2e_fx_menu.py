"""End-to-end cases of the layer's effect pop-up in the launched Mirx6: an effect chosen from the
ISF submenu, then from the menu's search field (Down+Return, and a click), is added once each
time; the output shows it, as two Inverts cancel each other, and the chain's view scrolls to the
effect just added once the chain is taller than the tab. A receiver learning keys takes a key
pressed in the app's window that nothing listened to before, and the key then drives its item.
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_fx_menu.py EffectPopUp.test_each_way_through_the_menu_adds_the_effect_once
"""
import os
import sys
import time

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import AppCase, ScreenWidgets, run_cases, wait_for, xdotool  # noqa: E402

RED = (255, 0, 0)
CYAN = (0, 255, 255)   # red inverted
ROW = 22               # a menu entry's height in the default style
FIRST_ROW = 38         # the first entry under the search field and its separator, from the menu's top


class EffectPopUp(AppCase):
    def menus(self, app, before):
        """The menu windows opened since `before` (their ids), newest last."""
        return [w for w in app.windows() if w["name"] == "Mirx" and w["id"] not in before]

    def open_menu(self, app, tabs, before):
        # The pop-up heads the effects tab, left of Save and Assets.
        # (no --sync: the pointer may already be there, and --sync waits for a move)
        xdotool("mousemove", tabs["x"] + 80, tabs["y"] + 27, "sleep", "0.3", "click", "1")
        return wait_for(lambda: self.menus(app, before), 10, "the effect menu")[-1]

    def last_effect_shows(self, count):
        """The last of `count` effect panels lies inside the visible part of the tab's scroll view."""
        def shown():
            panels = self.screen.find_all(window="Layer 1 FX", **{"class": "ObjectChainObjectView"})
            scroll = self.screen.find_all(window="Layer 1 FX", name="qt_scrollarea_viewport")
            if len(panels) != count or not scroll:
                return None
            last = max(panels, key=lambda p: p["rect"][1])["rect"]
            view = scroll[0]["rect"]
            inside = last[1] >= view[1] and last[1] + min(last[3], view[3]) <= view[1] + view[3]
            return (last, view) if inside else None
        return wait_for(shown, 10, lambda: "the last of %d effects inside the scroll view: %r" % (
            count, self.screen.find_all(window="Layer 1 FX")))

    def test_each_way_through_the_menu_adds_the_effect_once(self):
        self.screen = ScreenWidgets(os.path.dirname(self.still("red")))
        app = self.launch(args=["--play", self.still("red")], defaults=self.screen.defaults())
        self.wait_for_picture(RED)
        tabs = wait_for(lambda: [w for w in app.windows() if w["name"].startswith("Layer 1 ")], 10,
                        "the layer's tab window")[0]
        # The effects tab is the second of the strip along the window's foot.
        xdotool("mousemove", "--sync", tabs["x"] + 124, tabs["y"] + tabs["h"] - 9, "click", "1")
        tabs = wait_for(lambda: [w for w in app.windows() if w["name"] == "Layer 1 FX"], 10, "the effects tab")[0]
        before = {w["id"] for w in app.windows()}

        # The categories come in name order: Color Adjustment, Color Effect, Feedback, Geometry
        # Adjustment, ISF. Hovering ISF opens its submenu, whose first entry is Invert.fs.
        menu = self.open_menu(app, tabs, before)
        shown = {w["id"] for w in app.windows()}
        xdotool("mousemove", "--sync", menu["x"] + 60, menu["y"] + FIRST_ROW + 4 * ROW)
        sub = wait_for(lambda: self.menus(app, shown), 10, "the ISF submenu")[-1]
        xdotool("mousemove", "--sync", sub["x"] + 40, sub["y"] + ROW // 2, "click", "1")
        self.wait_for_picture(CYAN)
        self.last_effect_shows(1)

        # Typed into the search field, then Down to the best match and Return: a second Invert.
        self.open_menu(app, tabs, before)
        xdotool("type", "--delay", "80", "invert")
        time.sleep(1.0)   # the field reports after a typing pause
        xdotool("key", "--delay", "200", "Down", "Return")
        self.wait_for_picture(RED)
        self.last_effect_shows(2)

        # And a click on the match: a third.
        menu = self.open_menu(app, tabs, before)
        xdotool("type", "--delay", "80", "invert")
        time.sleep(1.0)
        xdotool("mousemove", "--sync", menu["x"] + 60, menu["y"] + FIRST_ROW, "click", "1")
        self.wait_for_picture(CYAN)
        self.last_effect_shows(3)
        # Four more are taller than the tab: the view scrolls down to each new one.
        for count in range(4, 8):
            self.open_menu(app, tabs, before)
            xdotool("type", "--delay", "80", "invert")
            time.sleep(1.0)
            xdotool("key", "--delay", "200", "Down", "Return")
            _, view = self.last_effect_shows(count)
        self.wait_for_picture(CYAN)
        first = min(p["rect"][1] for p in self.screen.find_all(window="Layer 1 FX", **{"class": "ObjectChainObjectView"}))
        self.assertLess(first, view[1], "the chain fits the tab, so nothing shows scrolling")
        self.assertTrue(app.running())


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
