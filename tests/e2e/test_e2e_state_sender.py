"""End-to-end cases of the media-bin state sender in the launched app: clip states sent to the
pads of a MIDI controller on JACK (jack_midi_dump, named like a Launchpad, gets that controller's
velocities) and to the buttons of an OSC surface (oscdump on loopback). The state sender is set up
by a test hook (shell/TestHooks.cpp) from a plugin snapshot, as an opened project would make it.
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_state_sender.py StateSender.test_osc_surface_buttons_get_their_states
"""
import os
import re
import sys

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import AppCase, JackMidiDump, OSCDump, free_udp_port, osc_ports, run_cases, wait_for  # noqa: E402


class StateSender(AppCase):
    def test_midi_pads_get_their_controllers_velocities(self):
        with JackMidiDump("Launchpad e2e") as dump:
            hook = {
                "snapshot": {"dataSender": {"dataSenderType": 1, "enabled": True, "outputLabel2": dump.port}},
                "resetToDefault": True,
                "receivers": ["/MIDI/ch. 2/note [53]", "/MIDI/ch. 1/note [60]", "/OSC/not/midi"],
                "states": [4, 1, 3],
            }
            app = self.launch(defaults={"testHookStateSender": hook})
            # The Launchpad set: state 4 lights velocity 15 (note on, channel 2, note 53), state 1
            # velocity 100 (channel 1, note 60); the OSC receiver gets nothing.
            want = ("91 35 0f", "90 3c 64")
            seen = []

            def heard():
                seen.extend(dump.taken())
                return all(any(re.search(r":\s+%s\b" % w, line) for line in seen) for w in want)
            wait_for(heard, 30, lambda: "notes %r on %s (seen %r; log %s)" % (want, dump.port, seen[-4:],
                                                                                app.log_text()[-600:]), interval=0.3)
            self.assertFalse([line for line in seen if not any(w in line for w in want)], "nothing else is sent")
            self.assertTrue(app.running())

    def test_osc_surface_buttons_get_their_states(self):
        with OSCDump() as dump:
            hook = {
                "snapshot": {
                    "dataSender": {"dataSenderType": 2, "enabled": True, "outputLabel": "e2e out"},
                    "templates": [
                        {"clipState": 4, "number": 1.0, "senderType": 2, "keyPath": "", "stringValue": ""},
                        {"clipState": 4, "number": 0.5, "senderType": 4, "keyPath": "/color", "stringValue": ""},
                        {"clipState": 0, "number": 0.0, "senderType": 8, "keyPath": "/label", "stringValue": "empty"},
                    ],
                },
                "receivers": ["/OSC/surface/pad1", "/OSC/OSC/pad2"],
                "states": [4, 0],
            }
            app = self.launch(defaults=dict(osc_ports(free_udp_port(), dump.port), testHookStateSender=hook))

            def heard():
                return (dump.messages("/surface/pad1") and dump.messages("/surface/pad1/color")
                        and dump.messages("/OSC/pad2/label"))
            wait_for(heard, 30, lambda: "the states on oscdump (seen %r; log %s)" % (dump.taken()[-4:], app.log_text()[-600:]),
                     interval=0.3)
            self.assertEqual(dump.messages("/surface/pad1")[0], ["/surface/pad1", "i", "1"])
            self.assertEqual(dump.messages("/surface/pad1/color")[0][:2], ["/surface/pad1/color", "f"])
            self.assertAlmostEqual(float(dump.messages("/surface/pad1/color")[0][2]), 0.5)
            self.assertEqual(dump.messages("/OSC/pad2/label")[0], ["/OSC/pad2/label", "s", '"empty"'])
            self.assertTrue(app.running())


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
