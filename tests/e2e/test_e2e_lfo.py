"""End-to-end case of the LFO plugin: one is made from the Plugins tab's plus menu (it opens in a
window of its own), its "Sine" output
drives the top layer's opacity slider through a receiver bound to "/LFO/Sine", whose OSC sender
carries each value to oscdump; renaming the LFO in its row moves its outputs to "/Wobble/...";
with the LFO paused, a node drawn into its curve editor with the mouse (Alt-click) changes what
its "Waveform" output publishes at the next tick. A second case opens the LFO's settings in the
workspace inspector from its row and adds an output with the inspector's add button; the new
"/LFO/Waveform 2" reaches oscdump the same way. A third stores a local preset with the "+" of the
LFO's preset row, adds an output from its Add menu and clicks the preset, which takes it away;
then the Output menu duplicates the output viewed in the tracks menu. The hook "testHookLFOStatePath" reads the values
at the LFO's addresses, its outputs, its local presets and where its editor's plot area lies (shell/TestHooks.h).
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_lfo.py LFOPlugin.test_an_lfo_from_the_plus_menu_publishes_renames_and_takes_a_drawn_node
"""
import os
import sys
import time

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import (AppCase, OSCDump, ScreenWidgets, free_udp_port, osc_ports, point_at, receiver,  # noqa: E402
                      run_cases, wait_for, wait_for_plist, xdotool)

WORKSPACE = "<Unsaved Project>"
OSC = 2          # data sender kind
FLOAT_TYPE = 4   # the sender's message type: one float


def osc_sender(address):
    return dict(dataSenderType=OSC, enabled=True, outputLabel="e2e out", msgAddress=address, senderType=FLOAT_TYPE,
                normalizeFlag=True)


def line_value(nodes, t):
    """A curve's value at t over nodes [x, y, kind, uses its control point] in curve order, every
    node a straight line to the next (the first node's value before it, the last's after it)."""
    assert all(n[2] == 0 and not n[3] for n in nodes), "a node not a straight line: %r" % (nodes,)
    if t < nodes[0][0]:
        return nodes[0][1]
    at = max(k for k, n in enumerate(nodes) if n[0] <= t)
    if at + 1 == len(nodes) or nodes[at + 1][0] == nodes[at][0]:
        return nodes[at][1]
    (x0, y0), (x1, y1) = nodes[at][:2], nodes[at + 1][:2]
    return y0 + (y1 - y0) * (t - x0) / (x1 - x0)


class LFOPlugin(AppCase):
    def state(self, test=lambda s: True, what="the LFO's state", timeout=20):
        return wait_for_plist(self.state_path, test, what, timeout)

    def floats(self, dump):
        return dump.messages("/e2e/sine")

    def test_an_lfo_from_the_plus_menu_publishes_renames_and_takes_a_drawn_node(self):
        folder = os.path.dirname(self.media_path("x"))
        self.state_path = os.path.join(folder, "lfo.plist")
        screen = ScreenWidgets(folder)
        with OSCDump() as dump:
            defaults = dict(screen.defaults(), testHookLFOStatePath=self.state_path, **osc_ports(free_udp_port(), dump.port))
            self.launch(args=["--play", self.still("red")], defaults=defaults,
                        opacity_item={"rcvrs": [receiver("/LFO/Sine")], "sndrs": [osc_sender("/e2e/sine")]})

            # The plus menu of the Plugins tab makes the LFO.
            screen.add_plugin("LFO", window=WORKSPACE)
            state = self.state(lambda s: s.get("name") == "LFO", "the new LFO")
            for leaf in ("Waveform", "Sine", "Cosine", "Ramp"):
                self.assertIn("/LFO/" + leaf, state["addresses"])

            # Every tick's value of /LFO/Sine reaches the peer as one float, and it moves.
            wait_for(lambda: len(self.floats(dump)) >= 40, 20, lambda: "floats of /LFO/Sine at oscdump (seen %r)" % dump.taken()[-3:])
            start = len(self.floats(dump))
            time.sleep(2.0)
            got = self.floats(dump)[start:]
            self.assertGreaterEqual(len(got), 20, "about one value per tick")
            for m in got:
                self.assertEqual(m[1], "f", m)
                self.assertEqual(len(m), 3, "one float per message: %r" % (m,))
            values = [float(m[2]) for m in got]
            self.assertGreater(max(values) - min(values), 0.1, values)

            # Renamed in its row, the LFO publishes under its new name.
            row = screen.find("the LFO's row", **{"class": "row", "window": WORKSPACE, "text": "LFO"})
            screen.retype(row, "Wobble")
            state = self.state(lambda s: s.get("name") == "Wobble", "the renamed LFO")
            self.assertTrue(all(a.startswith("/Wobble/") for a in state["addresses"]), state["addresses"])
            first = self.state(lambda s: isinstance(s["addresses"].get("/Wobble/Sine"), float), "a value at /Wobble/Sine")
            self.state(lambda s: s["addresses"].get("/Wobble/Sine") != first["addresses"]["/Wobble/Sine"],
                       "/Wobble/Sine to move on")

            # In its window: pause it, show the Waveform track, Alt-click a node into its editor.
            pause = screen.find_still("the LFO's pause button", name="pauseButton", window="Wobble")
            screen.click(pause)
            time.sleep(0.5)
            tracks = screen.find("the tracks menu", name="tracksMenu", window="Wobble")
            screen.click(tracks)
            screen.menu_items("Waveform")
            self.state(lambda s: "plot" in s, "the editor on the screen")
            # The value at the paused time runs along the line from the curve's node on the other
            # side of the time line to the drawn one, weighted by their distances from it: the node
            # is drawn between the time line and the nearer node, so that it pairs with the farther
            # one and sets most of the value wherever the LFO stopped (just after the node at 0.5,
            # drawn beyond the line it set under half). Stopped within a few pixels of a node (or
            # the plot's edge), there is no room there: it runs on and is paused again.
            for _ in range(6):
                before = self.state(lambda s: "plot" in s)["addresses"]["/Wobble/Waveform"]
                time.sleep(0.5)
                held = self.state(lambda s: True)
                self.assertAlmostEqual(held["addresses"]["/Wobble/Waveform"], before, places=5, msg="paused")
                x, y, w, h = held["plot"]
                paused, nodes = held["time"], held["nodes"]["Waveform"]
                left = paused - max([n[0] for n in nodes if n[0] <= paused], default=0.0)
                right = min([n[0] for n in nodes if n[0] > paused], default=1.0) - paused
                if min(left, right) * w >= 12:
                    break
                screen.click(pause)
                time.sleep(0.3)
                screen.click(pause)
                time.sleep(0.5)
            else:
                self.fail("the LFO paused within 12 pixels of a node each time (%r at %r)" % (paused, nodes))
            want = 0.25 if before > 0.5 else 0.75
            side = 1 if left >= right else -1
            # The curve inspector opened beside it may cover the editor: the LFO's window comes to the front.
            xdotool("search", "--name", "^Wobble$", "windowraise")
            time.sleep(0.5)
            # Just beside the time line, which is a sprite of its own.
            point_at(int(x + paused * w) + 8 * side, int(y + (1 - want) * h))
            xdotool("keydown", "Alt_L")
            time.sleep(0.2)
            xdotool("mousedown", "1")
            time.sleep(0.1)
            xdotool("mouseup", "1")
            time.sleep(0.1)
            xdotool("keyup", "Alt_L")
            # The value and the nodes it comes from, read together.
            after = self.state(lambda s: len(s["nodes"]["Waveform"]) == len(nodes) + 1
                               and abs(s["addresses"]["/Wobble/Waveform"] - line_value(s["nodes"]["Waveform"], s["time"])) < 1e-3,
                               "the drawn node in /Wobble/Waveform's value")
            drawn = [n for n in after["nodes"]["Waveform"] if n not in nodes]
            self.assertEqual(len(drawn), 1, (nodes, after["nodes"]))
            self.assertAlmostEqual(after["time"], paused, places=5, msg="still paused")
            # Where the click was, to within two pixels.
            self.assertLessEqual(abs(drawn[0][0] - (paused + 8 * side / w)), 2 / w, (paused, side, drawn))
            self.assertLessEqual(abs(drawn[0][1] - want), 2 / h, (want, drawn))
            value = after["addresses"]["/Wobble/Waveform"]
            self.assertGreater(abs(value - before), 0.15, (before, value))
            self.assertLess(abs(value - want), 0.2, (before, want, value, after["nodes"]))

    def test_an_output_added_in_the_lfo_inspector_publishes_on_its_address(self):
        folder = os.path.dirname(self.media_path("x"))
        self.state_path = os.path.join(folder, "lfo.plist")
        screen = ScreenWidgets(folder)
        with OSCDump() as dump:
            defaults = dict(screen.defaults(), testHookLFOStatePath=self.state_path, **osc_ports(free_udp_port(), dump.port))
            self.launch(args=["--play", self.still("red")], defaults=defaults,
                        opacity_item={"rcvrs": [receiver("/LFO/Waveform 2")], "sndrs": [osc_sender("/e2e/added")]})
            screen.add_plugin("LFO", window=WORKSPACE)
            state = self.state(lambda s: s.get("name") == "LFO", "the new LFO")
            self.assertNotIn("/LFO/Waveform 2", state["addresses"])
            time.sleep(1.0)

            # Its row in the Plugins tab shows its settings in the workspace inspector.
            screen.click_widget("the LFO's row", **{"class": "row", "text": "LFO", "window": WORKSPACE})
            screen.scroll_to("the LFO inspector's add button", WORKSPACE, name="addButton")
            screen.find("the LFO inspector's outputs table", name="waveformTableView", window=WORKSPACE)
            screen.click(screen.find_still("the add button", name="addButton", window=WORKSPACE))
            self.state(lambda s: "/LFO/Waveform 2" in s["addresses"], "the added output's address")
            screen.find("the added output's row", **{"class": "row", "text": "Waveform 2", "window": WORKSPACE})
            wait_for(lambda: len(dump.messages("/e2e/added")) >= 20, 20,
                     lambda: "floats of /LFO/Waveform 2 at oscdump (seen %r)" % dump.taken()[-3:])
            start = len(dump.messages("/e2e/added"))
            time.sleep(2.0)
            got = dump.messages("/e2e/added")[start:]
            for m in got:
                self.assertEqual(m[1], "f", m)
            # What the peer gets follows the new output's value.
            def close():
                value = self.state()["addresses"].get("/LFO/Waveform 2")
                last = dump.messages("/e2e/added")[-1]
                return isinstance(value, float) and abs(float(last[2]) - value) < 0.1
            wait_for(close, 10, "the peer's value to follow /LFO/Waveform 2")

    def test_a_local_preset_of_the_lfo_recalls_its_outputs(self):
        folder = os.path.dirname(self.media_path("x"))
        self.state_path = os.path.join(folder, "lfo.plist")
        screen = ScreenWidgets(folder)
        self.launch(args=["--play", self.still("red")], defaults=dict(screen.defaults(), testHookLFOStatePath=self.state_path))
        screen.add_plugin("LFO", window=WORKSPACE)
        four = ["Waveform", "Sine", "Cosine", "Ramp"]
        self.state(lambda s: s.get("outputs") == four and s.get("presets") == 0, "the new LFO without presets")

        # "+" of the panel's preset row stores the four outputs.
        screen.click(screen.find_still("the local presets' plus button", name="localPresetPlusButton", window="LFO"))
        self.state(lambda s: s.get("presets") == 1, "a stored local preset")
        # A fifth output from the Add menu...
        screen.choose("the Add menu", "Square", "LFO", name="addWaveformMenu")
        self.state(lambda s: s.get("outputs") == four + ["Square"], "the added output")
        # ...goes again when the preset's button, the row's first, is clicked.
        row = screen.find_still("the local-preset row", name="localPresetControl", window="LFO")
        x, y, w, h = row["rect"]
        point_at(x + 8, y + h // 2)
        xdotool("click", "1")
        self.state(lambda s: s.get("outputs") == four, "the preset's four outputs")

        # With "Sine" viewed in the tracks menu, the Output menu duplicates it.
        screen.choose("the tracks menu", "Sine", "LFO", name="tracksMenu")
        screen.choose("the Output menu", "Duplicate Output", "LFO", name="outputMenu")
        self.state(lambda s: s.get("outputs") == four + ["Sine 2"], "the duplicated output")


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
