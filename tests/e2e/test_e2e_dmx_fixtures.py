"""End-to-end case of the DMX Fixtures plugin in the launched Mirx6: the Plugins tab's plus menu
makes one; its row inspects it in the "DMX Fixtures Inspector", where the first channel's data
type is typed as 3 (a button) in the modes outline; the button shows in the plugin's panel and,
clicked, the next Art-Net send pass carries 255 on channel 1 and channel 5 (the second fixture)
of the first dedicated output. The bytes are read back through "testHookDMXOutputsStatePath"
(the app's own socket holds the Art-Net port on loopback, so no second listener can bind it).
A channel typed as 8 shows an audio spectrum element, whose input pop-up finds a JACK program's
hum by the search field at the top of its menu.
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_dmx_fixtures.py DMXFixtures.test_a_typed_button_channel_reaches_the_output
"""
import os
import re
import shutil
import sys
import tempfile
import time

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import (AppCase, JackAudioTone, PrivateJack, ScreenWidgets, key, quietly, read_plist, run_cases,  # noqa: E402
                      type_text, wait_for, xdotool)

WORKSPACE = "<Unsaved Project>"
KIND = "DMX Fixtures"
HUM = "e2e-hum"


class DMXFixtures(AppCase):
    def setUp(self):
        super().setUp()
        self.folder = tempfile.mkdtemp(prefix="mirx-e2e-dmxf-")
        self.addCleanup(lambda: shutil.rmtree(self.folder, ignore_errors=True))
    def raise_window(self, title):
        xdotool("search", "--name", "^%s$" % re.escape(title), "windowraise")
        time.sleep(0.5)

    def launch_with_first_channel(self, data_type, **defaults):
        """Launches, makes the plugin and types the first channel's data type in the inspector's
        modes outline, as a performer does."""
        screen = ScreenWidgets(self.folder)
        self.launch(defaults=dict(screen.defaults(), **defaults))
        screen.add_plugin(KIND, window=WORKSPACE)
        screen.find_still("the Plugins tab's row of the fixtures", timeout=30,
                          **{"class": "row", "text": KIND, "window": WORKSPACE})

        # Its row inspects it; the new row is selected already, so another row comes first.
        def outline_row():
            return quietly(lambda: screen.find("the first channel's row", 8, **{"class": "row", "text": "Element 1",
                                                                                 "window": WORKSPACE}))
        row = None
        for attempt in range(3):
            self.raise_window(WORKSPACE)
            screen.click_widget("the Clock's row", **{"class": "row", "text": "Clock", "window": WORKSPACE})
            screen.click_widget("the fixtures' row", **{"class": "row", "text": KIND, "window": WORKSPACE})
            row = outline_row()
            if row:
                break
        self.assertTrue(row, "the inspector's outline never showed the channels")
        row = screen.find_still("the first channel's row", **{"class": "row", "text": "Element 1", "window": WORKSPACE})

        # The data-type cell, typed as a performer does.
        x, y, w, h = row["columns"][1]
        self.raise_window(WORKSPACE)
        screen.click({"rect": [x, y, w, h]}, double=True)
        time.sleep(0.4)
        key("ctrl+a")
        type_text(str(data_type))
        key("Return")
        return screen

    def test_a_typed_button_channel_reaches_the_output(self):
        state_path = os.path.join(self.folder, "dmx.plist")
        screen = self.launch_with_first_channel(3, testHookDMXOutputsStatePath=state_path,
                                                dmxManager={"dedicatedOutputs": [{"subNet": 0, "universe": 0}]})

        # The plugin's own window holds its panel.
        in_panel = {"text": "Element 1", "window": KIND}
        button = screen.find_still("the channel's button in the panel", timeout=30, **in_panel)
        self.raise_window(button["window"])
        button = screen.find_still("the channel's button in the panel", **in_panel)

        def bytes_out():
            outs = read_plist(state_path, {}).get("outputs", [])
            return outs[0] if outs else []
        # A toggle: clicked again only when the first click never reached it.
        for attempt in range(3):
            screen.click(button)
            if quietly(lambda: wait_for(lambda: bytes_out()[:1] == [255], 8, "")):
                break
        wait_for(lambda: bytes_out()[:8] == [255, 0, 0, 0, 255, 0, 0, 0], 20,
                 lambda: "channels 1 and 5 at 255 (now %r)" % bytes_out()[:8])

    def test_an_audio_spectrum_channel_finds_its_input_by_the_menus_search(self):
        jack = PrivateJack("mirx-e2e-dmxf-%d" % os.getpid()).start()
        self.addCleanup(jack.close)
        hum = JackAudioTone(HUM, 1000)
        self.addCleanup(hum.close)
        screen = self.launch_with_first_channel(8)
        # The channel's element in the panel starts on the system input; the hum is filed under its
        # device type, and the search field at the top of the menu brings it up.
        in_panel = {"text": "<System Input>", "window": KIND}
        popup = screen.find_still("the element's input pop-up", timeout=30, **in_panel)

        def found():
            self.raise_window(KIND)
            screen.click(screen.find_still("the element's input pop-up", **in_panel))
            if not quietly(lambda: screen.find("the open input menu", 3, **{"class": "menu item"})):
                return False
            type_text("hum")
            item = quietly(lambda: screen.find("the hum found", 5, **{"class": "menu item", "text": HUM, "enabled": True}))
            if not item:
                key("Escape")
                return False
            screen.click(item)
            return True
        wait_for(found, 60, "the hum found by the input menu's search", interval=0.5)
        screen.find("the element on the hum", window=KIND, text=HUM, rect=lambda r: r == popup["rect"])


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
