"""End-to-end cases of the media bin's options inspector: trigger items learned from MIDI notes
played by a JACK client from outside. The bin is inspected by a click on its row in the Plugins tab,
and the Triggers tab's learning style and kind pop-ups and its Learn button are clicked
("testHookWidgetsPath" says where they are); the rows and the learning state are read back through
the test hook "testHookMediaBinInspStatePath" (shell/TestHooks.h).
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_media_bin_insp.py TriggerLearning.test_range_learning_over_notes_makes_one_row_per_note
"""
import os
import sys
import threading
import time

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import AppCase, JackMidiOut, ScreenWidgets, run_cases, wait_for, wait_for_plist  # noqa: E402
from test_e2e_clock import ClockPeer  # noqa: E402

WORKSPACE = "<Unsaved Project>"


def note(channel, number):
    return "/MIDI/ch. %d/note [%d]" % (channel, number)


class TriggerLearning(AppCase):
    def launch_with_bin(self):
        folder = os.path.dirname(self.media_path("x"))
        self.state_path = os.path.join(folder, "bin-insp.plist")
        self.screen = ScreenWidgets(folder)
        self.launch(defaults=dict(self.screen.defaults(), testHookMediaBinInspStatePath=self.state_path))
        self.state(lambda s: "rows" in s, "the new project's media bin")

    def inspect_and_learn(self, style):
        """The bin's row in the Plugins tab clicked (its options inspector shows its Triggers tab),
        the style and "MIDI Notes" picked in the tab's pop-ups, then Learn clicked."""
        self.screen.click_widget("the Plugins tab", **{"class": "tab", "text": "Plugins", "window": WORKSPACE})
        self.screen.click_widget("the Media Bin's row", **{"class": "row", "text": "Media Bin", "window": WORKSPACE})
        self.state(lambda s: s.get("inspected"), "the bin in its options inspector")
        learn = self.screen.find_still("the Triggers tab's Learn button", text="Learn", window=WORKSPACE)
        for shown, pick in (("Continuous", style), ("Any", "MIDI Notes")):
            # The pop-ups stand right of the Learn button, in that order.
            pop = self.screen.find("the %r pop-up" % shown, text=shown, window=WORKSPACE,
                                   rect=lambda r: r[1] == learn["rect"][1] and r[0] > learn["rect"][0])
            self.screen.click(pop)
            self.screen.menu_items(pick)
            self.screen.find("the %r pop-up showing %r" % (shown, pick), text=pick, window=WORKSPACE,
                             rect=lambda r: r[:2] == pop["rect"][:2])
        self.screen.click(learn)

    def state(self, test, what, timeout=20):
        return wait_for_plist(self.state_path, test, what, timeout)

    def play(self, out, channel, number):
        out.send(0x90 | (channel - 1), number, 100)
        out.send(0x80 | (channel - 1), number, 0)

    def test_range_learning_over_notes_makes_one_row_per_note(self):
        with JackMidiOut("e2e-pads") as out:
            self.launch_with_bin()
            wait_for(out.connected, 20, "Mirx6 to connect to %s" % out.port)
            self.inspect_and_learn("Range")
            self.state(lambda s: s.get("range"), "range learning")

            # The first corner, the same corner again and a knob (not a note): still one corner.
            self.play(out, 1, 60)
            self.play(out, 1, 60)
            out.control_change(0, 7, 64)
            self.play(out, 1, 72)
            state = self.state(lambda s: len(s.get("rows", [])) == 13 and not s.get("range"), "thirteen rows")
            self.assertEqual(state["rows"], [note(1, n) for n in range(60, 73)])
            self.assertTrue(all(state["enabled"]))
            self.assertFalse(state["learning"])

    def test_pads_played_while_other_programs_ports_come_and_go_each_make_their_row(self):
        """Other programs on the JACK server add and remove ports all through a show (a port every
        few milliseconds here, by a bare JACK client): every pad played meanwhile is learned."""
        churner = ClockPeer("e2e-churn")
        self.addCleanup(churner.close)
        stop = threading.Event()
        churned = []

        def churn():
            while not stop.is_set():
                churner.send("add c")
                churner.send("remove c")
                churned.append(1)
                time.sleep(0.002)
        worker = threading.Thread(target=churn, daemon=True)

        def end():
            stop.set()
            worker.join(20)
        with JackMidiOut("e2e-pads") as out:
            self.launch_with_bin()
            wait_for(out.connected, 20, "Mirx6 to connect to %s" % out.port)
            self.inspect_and_learn("Continuous")
            self.state(lambda s: s.get("continuous"), "continuous learning")
            worker.start()
            self.addCleanup(end)
            wait_for(lambda: len(churned) > 20, 10, "the other program's ports coming and going")
            for number in range(40, 52):
                # A cycle the server itself drops (an xrun of its dummy driver) loses its events:
                # a pad not learned within a few seconds is played again, twice at most.
                for attempt in range(3):
                    self.play(out, 1, number)
                    try:
                        self.state(lambda s, n=number: note(1, n) in s.get("rows", []), "a row for note %d" % number, 4)
                        break
                    except AssertionError:
                        if attempt == 2:
                            raise
            self.assertGreater(len(churned), 100)
            state = self.state(lambda s: len(s.get("rows", [])) == 12, "twelve rows")
            self.assertEqual(state["rows"], [note(1, n) for n in range(40, 52)])

    def test_continuous_learning_adds_each_pad_once(self):
        with JackMidiOut("e2e-pads") as out:
            self.launch_with_bin()
            wait_for(out.connected, 20, "Mirx6 to connect to %s" % out.port)
            self.inspect_and_learn("Continuous")
            self.state(lambda s: s.get("continuous"), "continuous learning")
            for number in (36, 36, 38, 36):
                self.play(out, 1, number)
                self.state(lambda s, n=number: note(1, n) in s.get("rows", []), "a row for note %d" % number)
            self.screen.click_widget("the Learn button", text="Learn", window=WORKSPACE)
            state = self.state(lambda s: not s.get("continuous"), "learning stopped")
            self.assertEqual(state["rows"], [note(1, 36), note(1, 38)])


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
