"""End-to-end case of the Two Channel Mixer: on the demo project (two layers) a mixer is made from
the Plugins tab's plus menu, its left and right layers are picked in its own pop-ups, and its Cut
and Fade buttons move the two layers' opacities and, while "Fade Audio" is ticked in its options,
the movies' volumes, read back through the hook
"testHookMixerStatePath" (shell/TestHooksMixer.cpp); what the mixer publishes at "/TCM/crossfader"
reaches an OSC peer through a slider that follows that address and sends it on.
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_two_channel_mixer.py TwoChannelMixer.test_cut_and_fade_move_the_picked_layers_and_publish_the_crossfader
"""
import os
import sys
import time

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import (AppCase, OSCDump, ScreenWidgets, free_udp_port, key, osc_ports, quietly, read_plist,  # noqa: E402
                      receiver, run_cases, wait_for, wait_for_plist)

WORKSPACE = "<Unsaved Project>"


class TwoChannelMixer(AppCase):
    def state(self, test, what, timeout=20):
        return wait_for_plist(self.state_path, test, what, timeout)

    def opacities(self):
        return (read_plist(self.state_path) or {}).get("layers", {})

    def pick(self, pop_up, layer):
        """Chooses the layer's output in the mixer's pop-up. The first click also opens the
        inspector, which may shut the menu under the pointer: the choice is made again until it takes."""
        side = "left" if pop_up == "leftLayerButton" else "right"

        def picked():
            quietly(lambda: self.screen.choose("the mixer's %s" % pop_up, layer, "TCM", tries=1, name=pop_up))
            return quietly(lambda: self.state(lambda s: s["mixers"] and s["mixers"][0][side] == layer,
                                              "%s on the %s" % (layer, side), 5))
        wait_for(picked, 90, "%r picked in the %s" % (layer, pop_up), interval=0.5)

    def press(self, button):
        self.screen.click(self.screen.find_still("the mixer's %s button" % button, name=button, window="TCM"))

    def test_cut_and_fade_move_the_picked_layers_and_publish_the_crossfader(self):
        folder = os.path.dirname(self.media_path("x"))
        self.state_path = os.path.join(folder, "mixer.plist")
        self.screen = ScreenWidgets(folder)
        in_port = free_udp_port()
        with OSCDump() as dump:
            # An item of no panel follows what the mixer publishes and sends it to the peer.
            listener = {"rcvrs": [receiver("/TCM/crossfader")],
                        "sndrs": [{"dataSenderType": 2, "enabled": True, "outputLabel": "e2e out",
                                   "msgAddress": "/e2e/crossfader"}]}
            self.launch(args=["--demo-project"],
                        defaults=dict(self.screen.defaults(), testHookMixerStatePath=self.state_path,
                                      testHookMixerListener=listener, **osc_ports(in_port, dump.port)))
            layers = sorted(self.state(lambda s: len(s.get("layers", {})) == 2, "the demo's two layers", 60)["layers"])
            left, right = layers

            # The Plugins tab's plus menu makes the mixer; its row shows its panel.
            self.screen.add_plugin("Two Channel Mixer", window=WORKSPACE)
            self.state(lambda s: [m["name"] for m in s["mixers"]] == ["TCM"], "the new mixer")
            self.screen.click_widget("the mixer's row", **{"class": "row", "text": "TCM", "window": WORKSPACE})

            self.pick("leftLayerButton", left)
            self.pick("rightLayerButton", right)

            # Cut: the right layer alone, then the left alone.
            self.press("cutButton")
            self.state(lambda s: s["mixers"][0]["crossfader"] == 1.0 and s["layers"][left] == 0.0
                       and s["layers"][right] == 1.0, "the cut to the right layer")
            wait_for(lambda: any(len(m) > 2 and float(m[2]) == 1.0 for m in dump.messages("/e2e/crossfader")), 20,
                     lambda: "the crossfader's 1.0 at the peer (got %r)" % dump.messages("/e2e/crossfader")[-3:])
            self.press("cutButton")
            self.state(lambda s: s["mixers"][0]["crossfader"] == 0.0 and s["layers"][left] == 1.0
                       and s["layers"][right] == 0.0, "the cut back to the left layer")

            # "Fade Audio" is on at first: the cuts set the movies' volumes too. Turned off in the
            # mixer's options, a cut leaves them.
            self.state(lambda s: s["volumes"].get(left) == 1.0 and s["volumes"].get(right) == 0.0, "the left movie alone audible")
            self.screen.click_widget("the mixer's row", **{"class": "row", "text": "TCM", "window": WORKSPACE})
            self.screen.tick(self.screen.scroll_to("the options' Fade Audio box", WORKSPACE,
                                                   **{"class": "QCheckBox", "text": "Fade Audio"}))
            self.press("cutButton")
            self.state(lambda s: s["layers"][right] == 1.0, "the cut to the right layer")
            time.sleep(0.5)
            self.state(lambda s: s["volumes"][left] == 1.0 and s["volumes"][right] == 0.0, "the volumes left as they were")
            self.press("cutButton")
            self.state(lambda s: s["mixers"][0]["crossfader"] == 0.0 and s["layers"][left] == 1.0, "the left layer again")

            # Fade: over the fade time (1 s) the layers pass each other on the way to the right.
            seen = []

            def faded():
                s = read_plist(self.state_path) or {}
                if s.get("mixers"):
                    seen.append(s["mixers"][0]["crossfader"])
                return s.get("mixers") and s["mixers"][0]["crossfader"] == 1.0 and s["layers"][right] == 1.0 \
                    and s["layers"][left] == 0.0
            self.press("fadeButton")
            wait_for(faded, 20, lambda: "the fade to the right layer (crossfader seen %r)" % seen[-5:], interval=0.05)
            self.assertTrue(any(0.0 < x < 1.0 for x in seen), "no step between the sides: %r" % seen)
            published = [float(m[2]) for m in dump.messages("/e2e/crossfader") if len(m) > 2]
            wait_for(lambda: any(0.0 < float(m[2]) < 1.0 for m in dump.messages("/e2e/crossfader") if len(m) > 2), 10,
                     lambda: "the fade's steps at the peer (got %r)" % published[-5:])


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
