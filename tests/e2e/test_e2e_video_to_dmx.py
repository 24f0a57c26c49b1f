"""End-to-end case of the Video To DMX plugin in the launched Mirx6. A red still (ffmpeg lavfi)
plays; the plugin is made from the Plugins tab's plus menu (in a window of its own) and "Main
Output" is picked in its source pop-up. With the defaults (8 x 6, RGB, port 0, channel 1) the
first dedicated output then carries red on every pixel of channels 1-144. The bytes are read
back through "testHookDMXOutputsStatePath" (the app's own socket holds the Art-Net port).
Run: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_video_to_dmx.py
"""
import os
import subprocess
import sys

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import AppCase, ScreenWidgets, read_plist, run_cases, wait_for  # noqa: E402

WORKSPACE = "<Unsaved Project>"
KIND = "Video To DMX"


class VideoToDMX(AppCase):
    def red_still(self):
        path = self.media_path("red.png")
        subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "color=c=red:s=640x360", "-frames:v", "1", path], check=True, timeout=30)
        return path

    def test_a_red_still_reaches_every_pixel_of_the_output(self):
        still = self.red_still()
        folder = os.path.dirname(still)
        screen = ScreenWidgets(folder)
        state_path = os.path.join(folder, "dmx.plist")
        self.launch(args=["--play", still],
                    defaults=dict(screen.defaults(), testHookDMXOutputsStatePath=state_path,
                                  dmxManager={"dedicatedOutputs": [{"subNet": 0, "universe": 0}]}))

        screen.add_plugin(KIND, window=WORKSPACE)
        screen.find("the plugin's source pop-up", name="tapPopUpButton", window=KIND)
        screen.choose("the source pop-up", "Main Output", KIND, name="tapPopUpButton")
        screen.find("the chosen source", name="tapPopUpButton", text="Main Output", window=KIND)

        def bytes_out():
            outs = read_plist(state_path, {}).get("outputs", [])
            return outs[0] if outs else []
        # The composited red of a decoded still is a step or two below 255 (the unit and GL tests
        # check exact bytes); every one of the 48 triples must be red, channel 145 untouched.
        def all_red():
            out = bytes_out()
            if len(out) < 145 or out[144] != 0:
                return False
            return all(out[i] >= 250 and out[i + 1] <= 5 and out[i + 2] <= 5 for i in range(0, 144, 3))
        wait_for(all_red, 30, lambda: "channels 1-144 red, 145 untouched (now %r)" % bytes_out()[:12])


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
