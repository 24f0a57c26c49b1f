"""End-to-end case of the HID input plugin. This machine has no /dev/uinput, so no virtual game pad
can be made: the HID layer runs over its scripted backend ("testHookHIDCommandsPath", shell/TestHooks.h),
which plugs a game pad and moves its X axis (0..255). The step the case proves goes through the
widgets: the plugin is made from the Plugins tab's plus menu (it opens in a window of its own), the
pad is picked in its device pop-up, and the moved axis, normalised, drives the top layer's opacity
slider through a receiver bound to "/HID Input/X", whose OSC sender carries it to oscdump.
Run: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_hid.py
"""
import json
import os
import sys

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import (AppCase, OSCDump, ScreenWidgets, free_udp_port, osc_ports, receiver,  # noqa: E402
                      run_cases, wait_for)

WORKSPACE = "<Unsaved Project>"
OSC = 2          # data sender kind
FLOAT_TYPE = 4   # the sender's message type: one float
X_COOKIE = 3 << 16


def osc_sender(address):
    return dict(dataSenderType=OSC, enabled=True, outputLabel="e2e out", msgAddress=address, senderType=FLOAT_TYPE,
                normalizeFlag=True)


class HIDInput(AppCase):
    def command(self, **c):
        with open(self.commands, "a") as f:
            f.write(json.dumps(c) + "\n")

    def test_a_picked_game_pad_axis_reaches_an_osc_peer_normalised(self):
        folder = os.path.dirname(self.media_path("x"))
        self.commands = os.path.join(folder, "hid.jsonl")
        open(self.commands, "w").close()
        screen = ScreenWidgets(folder)
        with OSCDump() as dump:
            defaults = dict(screen.defaults(), testHookHIDCommandsPath=self.commands,
                            **osc_ports(free_udp_port(), dump.port))
            self.launch(args=["--play", self.still("red")], defaults=defaults,
                        opacity_item={"rcvrs": [receiver("/HID Input/X")], "sndrs": [osc_sender("/e2e/x")]})
            self.command(op="plug", id="pad1", product="Pad", location=7)

            screen.add_plugin("HID Input", window=WORKSPACE)
            screen.find("the HID plugin's device pop-up", name="deviceButton", window="HID Input")
            screen.choose("the device pop-up", "Pad - Game Pad", "HID Input", name="deviceButton")
            screen.find("the linked device's status", name="statusText", text="Pad (7)", window="HID Input")

            def got(value):
                return any(m[1] == "f" and abs(float(m[2]) - value) < 0.01 for m in dump.messages("/e2e/x"))

            # 51 of 0..255 is 0.2; 204 is 0.8.
            for raw, want in ((51, 0.2), (204, 0.8)):
                self.command(op="move", id="pad1", cookie=X_COOKIE, value=raw)
                wait_for(lambda: got(want), 20, lambda: "%.1f at oscdump (seen %r)" % (want, dump.taken()[-3:]))


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
