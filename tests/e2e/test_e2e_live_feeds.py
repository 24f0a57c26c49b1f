"""End-to-end cases of the live feeds that layers and plugins publish inside the program. Two layers
play stills, the top one blue over a red one; the top layer's source pop-up lists the other layers'
outputs under "Layers", and the red layer's output chosen there turns the canvas red. The file
browser's Layers place lists the same feeds and follows a layer renamed in the Layers tab, while the
layer playing it keeps showing it. A plugin with a published image (Scopes) is listed under
"Plugins" in the pop-up and in the browser's Plugins place.
Run: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_live_feeds.py
"""
import os
import re
import sys
import time

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import AppCase, grab, key, mean_rgb, quietly, run_cases, ScreenWidgets, wait_for, xdotool  # noqa: E402

WORKSPACE = "<Unsaved Project>"
RED = (255, 0, 0)


class LiveFeeds(AppCase):

    def setUp(self):
        super().setUp()
        blue, red = self.still("blue"), self.still("red")
        self.screen = ScreenWidgets(os.path.dirname(blue))
        self.app = self.launch(args=["--play", blue, "--play", red], defaults=self.screen.defaults())
        # The blue layer's picture is mixed over the red one's.
        self.wait_for_canvas(lambda rgb: rgb[2] > 100, "the blue layer on the canvas")
        self.src = self.screen.window("Layer 2 Src: blue")["title"]

    def wait_for_canvas(self, test, what):
        seen = []

        def check():
            seen[:] = [mean_rgb(grab())]
            return test(seen[0])
        wait_for(check, 20, lambda: "%s (the output window shows %r)" % (what, seen), interval=0.2)

    def raise_window(self, title):
        xdotool("search", "--name", "^%s$" % re.escape(title), "windowraise")
        time.sleep(0.3)

    def open_folder(self, folder):
        """Opens the top layer's source pop-up and its folder's submenu. The pop-up opens again
        while a window mapping meanwhile shut its menu."""
        for _ in range(5):
            self.raise_window(self.src)
            self.screen.click(self.screen.find_still("the layer's source pop-up", window=self.src,
                                                     name="sourcesPopUpButton"))
            item = quietly(lambda: self.screen.find_still("the %r item" % folder, 8, **{
                "class": "menu item", "text": folder, "enabled": True}))
            if item:
                return self.screen.click(item)
            key("Escape")
        raise AssertionError("the source pop-up's %r item never showed" % folder)

    def pick(self, folder, feed):
        self.open_folder(folder)
        return self.screen.menu_items(feed)

    def browser_place(self, place):
        """The file browser opened from the Media Bin's Files button, showing the sidebar's place."""
        for window in self.app.windows("Media Bin"):
            xdotool("windowraise", window["id"])
        self.screen.click(self.screen.find_still("the Media Bin's Files button",
                                                 **{"window": "Media Bin", "class": "QPushButton", "text": "Files"}))
        self.raise_window("File Browser")
        self.screen.click(self.screen.find_still("the sidebar's %s row" % place, **{
            "window": "File Browser", "class": "row", "name": "sidebar", "text": place}))

    def browser_rows(self):
        return {w["text"] for w in self.screen.find_all(**{"window": "File Browser", "class": "row"})
                if w.get("name") != "sidebar"}

    def test_a_layers_output_chosen_in_the_source_pop_up_plays_on_the_layer_and_follows_a_rename(self):
        self.pick("Layers", "Layer 1")
        self.wait_for_picture(RED)
        self.screen.find("the layer's source pop-up showing the feed", window=self.src, name="sourcesPopUpButton",
                         text="Layer 1")

        self.browser_place("Layers")
        wait_for(lambda: {"Main Output", "Layer 1", "Layer 1 (Pre-FX)", "Layer 2"} <= self.browser_rows(), 20,
                 lambda: "the layers' feeds in the browser's Layers place (rows: %r)" % sorted(self.browser_rows()))

        # The red layer renamed in the Layers tab: the place lists the new name only, and the top
        # layer still shows the red layer.
        self.raise_window(WORKSPACE)
        self.screen.click_widget("the Layers tab", **{"class": "tab", "text": "Layers", "window": WORKSPACE})
        row = self.screen.find_still("the red layer's row", **{"class": "row", "text": "Layer 1", "window": WORKSPACE})
        self.screen.retype(row, "Backdrop")
        self.raise_window("File Browser")
        wait_for(lambda: {"Backdrop", "Backdrop (Pre-FX)"} <= self.browser_rows() and "Layer 1" not in self.browser_rows(), 20,
                 lambda: "the renamed layer's feed in the browser (rows: %r)" % sorted(self.browser_rows()))
        self.screen.find("the layer's source pop-up showing the renamed feed", window=self.src,
                         name="sourcesPopUpButton", text="Backdrop")
        self.screen.find("the receiver's label naming the renamed feed", window=self.src, text="Backdrop",
                         **{"class": "QLabel"})
        self.wait_for_picture(RED)

    def test_a_plugins_published_image_is_listed_under_plugins(self):
        self.screen.add_plugin("Scopes", window=WORKSPACE)
        self.screen.find_still("the plugin's row", **{"class": "row", "text": lambda t: (t or "").startswith("Scopes"),
                                                       "window": WORKSPACE})
        self.browser_place("Plugins")
        wait_for(lambda: any(t.startswith("Scopes") for t in self.browser_rows()), 20,
                 lambda: "the plugin's image in the browser's Plugins place (rows: %r)" % sorted(self.browser_rows()))
        self.open_folder("Plugins")
        self.screen.find("the plugin's image in the Plugins submenu",
                         **{"class": "menu item", "text": lambda t: (t or "").startswith("Scopes"), "enabled": True})
        key("Escape")
        key("Escape")


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
