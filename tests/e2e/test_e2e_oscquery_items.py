"""End-to-end case of the remote item inspectors: a performer who has turned the peer's 3x4 float
grid into a multi-slider item clicks the item's title in the client's panel, the floating inspector
shows "OSCQuery Multi-Slider", and its normalise check box, a change the item makes itself known
for, has the client write the grid's twelve values to the peer's OSC input (oscdump) once. A
receiver learned on one of the grid's sliders (shift-click, Receiving tab, plus, kind, Learn) from
oscsend moves it, and each value sent gives oscdump one message for the grid's node, with all twelve.
The remote pop-up's "Move Down" navigation receiver, learned the same way in its Navigation tab,
steps the pop-up and each step reaches oscdump as the next value.
The client, the peer and the hooks are those of test_e2e_oscquery_client.py.
Run: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_oscquery_items.py
"""
import os
import subprocess
import sys
import time

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import free_udp_port, osc_ports, point_at, quietly, run_cases, wait_for, xdotool  # noqa: E402
import test_e2e_oscquery_client as client  # noqa: E402


class OSCQueryItemInspectors(client.OSCQueryClientCase):
    def grid_sliders(self):
        """The grid item's twelve slider controls on the client's panel, named "multiSlider<n>"."""
        self.add_item("grid", "Multi-Slider", "/floats/grid_0")
        self.items(1)
        xdotool("search", "--name", "^%s$" % client.KIND, "windowraise")
        time.sleep(0.5)
        sliders = wait_for(lambda: [w for w in self.screen.find_all(window=client.KIND,
                                                                  name=lambda n: (n or "").startswith("multiSlider"))
                                    if w.get("rect")] or None, 20, "the grid's sliders")
        self.assertEqual(len(sliders), 12)
        return sliders

    def test_the_multi_slider_inspector_acts_on_its_item(self):
        server = self.start()
        self.add_client_and_pick(server)
        sliders = self.grid_sliders()
        top = min(s["rect"][1] for s in sliders)
        left = min(s["rect"][0] for s in sliders)
        # The item's title strip lies just above its grid.
        point_at(left + 4, top - 6)
        xdotool("click", 1)
        toggle = self.screen.find_still("the multi-slider inspector's normalise box", name="normalizeToggle")
        time.sleep(1.0)   # passes that write nothing
        before = len(self.dump.messages("/floats/grid"))
        self.screen.click(toggle)
        got = wait_for(lambda: self.dump.messages("/floats/grid")[before:] or None, 20, "the grid at oscdump")
        self.assertEqual(len(got[-1][1]), 12, got[-1])
        self.assertEqual(set(got[-1][1]), {"f"}, got[-1])

    def test_an_osc_receiver_on_a_grid_slider_writes_one_message_a_move(self):
        in_port = free_udp_port()
        server = self.start(more=osc_ports(in_port))
        self.add_client_and_pick(server)
        first = next(s for s in self.grid_sliders() if s["name"] == "multiSlider0")

        def send(v):
            subprocess.run(["oscsend", "127.0.0.1", str(in_port), "/e2e/fader", "f", "%f" % v], check=True, timeout=5)

        def grids():
            return self.dump.messages("/floats/grid")

        # The slider's own inspector: a shift-click on it, then its Receiving tab.
        x, y, w, h = first["rect"]
        point_at(x + w // 2, y + h // 2)
        xdotool("keydown", "shift", "click", "1", "keyup", "shift")
        self.learn("Receiving")

        # Learned from the first message; the next ones move the slider, and the grid's node goes out.
        def moved():
            send(0.25)
            got = grids()
            return got and abs(float(got[-1][2]) - 0.25) < 1e-4
        wait_for(moved, 30, lambda: "the learned receiver to move the grid (oscdump: %r)" % grids()[-3:], interval=0.5)
        time.sleep(1.0)   # passes that write nothing more
        before = len(grids())
        for v in (0.5, 0.75):
            send(v)
            want = before + 1
            wait_for(lambda: len(grids()) >= want or None, 20, "the grid after %s" % v)
            time.sleep(1.0)
            got = grids()
            self.assertEqual(len(got), want, "one message for the node per move: %r" % got[before:])
            self.assertEqual(got[-1][1], "f" * 12, got[-1])
            self.assertAlmostEqual(float(got[-1][2]), v, delta=1e-4)
            self.assertEqual([float(f) for f in got[-1][3:]], [0.0] * 11, "the other sliders keep their values")
            before = want
        self.assertEqual([l for l in self.dump.taken() if l.split(" ")[1:2] != ["/floats/grid"]], [],
                         "nothing for the nodes left alone")

    def learn(self, what, row=None):
        """In the inspector that a shift-click opened, tab `what`: a new receiver (or `row` of the
        navigation table), the learn kind pop-up set to OSC, then Learn. The next OSC message in
        is its source."""
        tab = self.screen.find("the %s tab" % what, **{"class": "tab", "text": what})
        xdotool("search", "--name", "^%s$" % tab["window"], "windowraise")
        time.sleep(0.3)
        tab = self.screen.click_widget("the %s tab" % what, **{"class": "tab", "text": what})
        below = lambda r: r[1] > tab["rect"][1]   # noqa: E731
        if row:
            self.screen.click(self.screen.find_still("the %s row" % row, **{"class": "row", "text": row, "name": "navTable"}))
        else:
            self.screen.click(self.screen.find_still("the receivers tab's plus button", text="+", window=tab["window"], rect=below))
        self.screen.click_widget("the learn kind pop-up", text="All", window=tab["window"], rect=below)
        self.screen.menu_items("OSC")
        self.screen.find("the learn kind pop-up showing OSC", text="OSC", window=tab["window"], rect=below)
        self.screen.click_widget("the Learn button", text="Learn", window=tab["window"], rect=below)

    def test_a_learned_navigation_receiver_steps_the_remote_pop_up(self):
        in_port = free_udp_port()
        server = self.start(more=osc_ports(in_port))
        self.add_client_and_pick(server)
        self.add_item("popup", "popup (Pop-Up Button)", "/ints/popup_0")
        self.items(1)
        xdotool("search", "--name", "^%s$" % client.KIND, "windowraise")
        time.sleep(0.5)
        popup = self.screen.find_still("the pop-up item showing 3", window=client.KIND, text="3")
        x, y, w, h = popup["rect"]
        point_at(x + w // 2, y + h // 2)
        xdotool("keydown", "shift", "click", "1", "keyup", "shift")

        def press():
            for v in ("1", "0"):
                subprocess.run(["oscsend", "127.0.0.1", str(in_port), "/e2e/next", "i", v], check=True, timeout=5)

        def popups():
            return self.dump.messages("/ints/popup")
        self.learn("Navigation", row="Move Down")
        wait_for(lambda: press() or popups() or None, 30, "the learned receiver to step the pop-up", interval=0.5)
        time.sleep(1.0)
        got = popups()
        self.assertEqual([m[1] for m in got], ["i"] * len(got), got)
        last = int(got[-1][2])
        self.assertGreater(last, 3)
        for step in (1, 2):
            before = len(popups())
            press()
            wait_for(lambda: len(popups()) > before or None, 20, "step %d at oscdump" % step)
            time.sleep(1.0)
            got = popups()
            self.assertEqual(len(got), before + 1, "one message a step: %r" % got[before:])
            self.assertEqual(got[-1], ["/ints/popup", "i", str(last + step)])


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
