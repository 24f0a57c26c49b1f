"""End-to-end case of a DMX universe feeding a generator in the launched Mirx6. An ISF shader whose
image input is named "universe_DMX" plays on a layer; its panel in the layer's source tab shows the
universe pop-up, where the performer picks the first dedicated input. A Python peer then sends
ArtDmx to the app's Art-Net port on 127.0.0.1, and the output window shows channels 1-3 as red,
green and blue; a new packet changes the colour.
In the same launch a DMX Fixtures plugin is made from the Plugins tab; its first channel is typed
as an RGB colour (data type 5) in the fixtures inspector's outline, which then lists two of the
four channels (three plus one fill the fixture); selecting the channel's row shows it in the "DMX
Channel Description" inspector, whose colour-mode pop-up set to "Grey" makes it one channel wide,
so the outline lists all four again.
Run: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_dmx_in.py
"""
import os
import re
import sys
import time

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import (AppCase, ScreenWidgets, grab, key, mean_rgb, near, point_at, quietly,  # noqa: E402
                      run_cases, send_artdmx, type_text, wait_for, xdotool)

SHADER = """/*{
  "ISFVSN": "2",
  "INPUTS": [
    {"NAME": "universe_DMX", "TYPE": "image"}
  ]
}*/
void main() {
    gl_FragColor = vec4(IMG_PIXEL(universe_DMX, vec2(0.5, 0.5)).r, IMG_PIXEL(universe_DMX, vec2(1.5, 0.5)).r,
                        IMG_PIXEL(universe_DMX, vec2(2.5, 0.5)).r, 1.0);
}
"""

CHOICE = "Input Port 1 - Universe: 0:0"
WORKSPACE = "<Unsaved Project>"
FIXTURES = "DMX Fixtures"


def raise_window(title):
    xdotool("search", "--name", "^%s$" % re.escape(title), "windowraise")
    time.sleep(0.5)


class DMXIn(AppCase):
    def test_a_chosen_universe_drives_the_generator_and_a_channel_takes_its_colour_mode(self):
        shader = self.media_path("dmxin.fs")
        with open(shader, "w") as f:
            f.write(SHADER)
        screen = ScreenWidgets(os.path.dirname(shader))
        self.launch(args=["--play", shader],
                    defaults=dict(screen.defaults(), dmxManager={"dedicatedInputs": [{"subNet": 0, "universe": 0}]}))
        # "Off": the universe reads black, whatever arrives.
        send_artdmx(0, [255, 255, 255, 0], 1)
        self.wait_for_picture((0, 0, 0))

        tab = screen.window("Layer 1 Src: dmxin")["title"]
        screen.choose("the universe pop-up", CHOICE, tab, text="Off")
        screen.find("the chosen universe", window=tab, text=CHOICE)

        sequence = [1]
        for channels, want in (([0, 128, 255, 0], (0, 128, 255)), ([255, 0, 0, 0], (255, 0, 0))):
            seen = []

            def shown():
                sequence[0] = sequence[0] % 255 + 1
                send_artdmx(0, channels, sequence[0])
                seen[:] = [mean_rgb(grab())]
                return near(seen[0], want, 12)
            wait_for(shown, 20, lambda: "channels %r on the output (seen %r)" % (channels[:3], seen), interval=0.3)

        self.channel_takes_its_colour_mode(screen)

    def channel_takes_its_colour_mode(self, screen):
        screen.add_plugin(FIXTURES, window=WORKSPACE)
        screen.find_still("the fixtures' row", timeout=30, **{"class": "row", "text": FIXTURES, "window": WORKSPACE})

        def channel_row(n, timeout=8):
            return quietly(lambda: screen.find("channel %d's row" % n, timeout,
                                               **{"class": "row", "text": "Element %d" % n, "window": WORKSPACE}))
        # The new row is selected already: another row first, so the click inspects it.
        for attempt in range(3):
            raise_window(WORKSPACE)
            screen.click_widget("the Clock's row", **{"class": "row", "text": "Clock", "window": WORKSPACE})
            screen.click_widget("the fixtures' row", **{"class": "row", "text": FIXTURES, "window": WORKSPACE})
            if channel_row(1):
                break
        row = screen.find_still("channel 1's row", **{"class": "row", "text": "Element 1", "window": WORKSPACE})

        # Typed as an RGB colour: three channels, so channels 3 and 4 leave the fixture.
        x, y, w, h = row["columns"][1]
        raise_window(WORKSPACE)
        screen.click({"rect": [x, y, w, h]}, double=True)
        time.sleep(0.4)
        key("ctrl+a")
        type_text("5")
        key("Return")
        screen.gone(**{"class": "row", "text": "Element 3", "window": WORKSPACE})

        # The channel's row shows it in its inspector; "Grey" makes it one channel wide.
        row = screen.find_still("channel 1's row", **{"class": "row", "text": "Element 1", "window": WORKSPACE})
        x, y, w, h = row["columns"][0]
        raise_window(WORKSPACE)
        screen.click({"rect": [x, y, w, h]})
        screen.find("the channel's key", timeout=20, name="channelKeyLabel", text="Element 1", window=WORKSPACE)
        popup = screen.scroll_to("the colour-mode pop-up", WORKSPACE, name="colorModePopUp")
        self.assertEqual(popup.get("text"), "RGB", "an RGB colour shows RGB")
        # A turn of the wheel over the pop-up steps its choice, "Grey" being the entry above "RGB".
        for attempt in range(3):
            raise_window(WORKSPACE)
            point_at(*screen.centre(screen.find_still("the colour-mode pop-up", name="colorModePopUp", window=WORKSPACE)))
            xdotool("click", "4")
            if quietly(lambda: screen.find("the Grey choice", 5, name="colorModePopUp", text="Grey", window=WORKSPACE)):
                break
        screen.find("the Grey choice", name="colorModePopUp", text="Grey", window=WORKSPACE)
        self.assertTrue(channel_row(4, 20), "a grey channel is one wide: the outline lists all four channels")


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
