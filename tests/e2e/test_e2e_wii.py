"""End-to-end case of the Wii Remote plugin. There is no Bluetooth here: the kit runs over its
scripted backend ("testHookWiiCommandsPath", shell/TestHooks.h), which brings up a remote and
presses its buttons. The steps the case proves go through the widgets: the plugin is made from the
Plugins tab's plus menu (it opens in a window of its own), its Detect button is clicked, the status
line shows the connected remote, and the A button, pressed and released, drives the top layer's
opacity slider through a receiver bound to "/WiiMote/WiiMote/Button/A", whose OSC sender carries
it to oscdump. The options inspector that the click opened lights the remote's LEDs: ticking its
LED 2 box beside the default LED 1 sends the bits 3 to the remote.
Run: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_wii.py
"""
import json
import os
import sys

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import (AppCase, OSCDump, ScreenWidgets, free_udp_port, osc_ports, receiver,  # noqa: E402
                      read_plist, run_cases, wait_for, xdotool)

WORKSPACE = "<Unsaved Project>"
PLUGIN = "WiiMote"
OSC = 2          # data sender kind
FLOAT_TYPE = 4   # the sender's message type: one float
A_BIT = 8        # the remote's A button


def osc_sender(address):
    return dict(dataSenderType=OSC, enabled=True, outputLabel="e2e out", msgAddress=address, senderType=FLOAT_TYPE,
                normalizeFlag=True)


class WiiRemote(AppCase):
    def command(self, **c):
        with open(self.commands, "a") as f:
            f.write(json.dumps(c) + "\n")

    def test_a_detected_remotes_button_reaches_an_osc_peer(self):
        folder = os.path.dirname(self.media_path("x"))
        self.commands = os.path.join(folder, "wii.jsonl")
        state = os.path.join(folder, "wii.plist")
        open(self.commands, "w").close()
        screen = ScreenWidgets(folder)
        with OSCDump() as dump:
            defaults = dict(screen.defaults(), testHookWiiCommandsPath=self.commands, testHookWiiStatePath=state,
                            **osc_ports(free_udp_port(), dump.port))
            self.launch(args=["--play", self.still("red")], defaults=defaults,
                        opacity_item={"rcvrs": [receiver("/%s/WiiMote/Button/A" % PLUGIN)],
                                      "sndrs": [osc_sender("/e2e/a")]})

            screen.add_plugin("Wiimote", window=WORKSPACE)
            detect = screen.find_still("the Detect button", name="detectButton", window=PLUGIN)
            screen.click(detect)
            screen.find("the searching status", name="statusText", text="Searching...", window=PLUGIN)
            self.command(op="plug", id="r1", address="00:1f:32:aa")
            screen.find("the connected remote's status", name="statusText",
                        text="Wiimote connected: 00:1f:32:aa", window=PLUGIN)

            def got(value):
                return any(m[1] == "f" and abs(float(m[2]) - value) < 0.01 for m in dump.messages("/e2e/a"))

            # The opacity starts at 1, so the press shows only after a release: 1, 0, then 1 again.
            for up, want in ((False, None), (True, 0.0), (False, 1.0)):
                self.command(op="button", id="r1", source=0, bit=A_BIT, up=up)
                if want is not None:
                    wait_for(lambda: got(want), 20, lambda: "%.1f at oscdump (seen %r)" % (want, dump.taken()[-3:]))

            def leds():
                return read_plist(state, {}).get("leds", {}).get("r1")

            wait_for(lambda: leds() == 1, 20, lambda: "the default LED 1 on the remote (seen %r)" % (leds(),))
            screen.tick(screen.find_still("the options inspector's LED 2 box", **{"class": "QCheckBox", "text": "LED 2"}))
            wait_for(lambda: leds() == 3, 20, lambda: "LEDs 1 and 2 on the remote (seen %r)" % (leds(),))

            # Clicked again with a remote: a manual disconnect. The first click opened the options
            # inspector, which may lie over the plugin's window.
            xdotool("search", "--name", "^%s$" % PLUGIN, "windowraise")
            screen.click(screen.find_still("the Detect button", name="detectButton", window=PLUGIN))
            screen.find("the disconnected status", name="statusText", text="Manually Disconnected", window=PLUGIN)


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
