"""End-to-end case of the remote item inspectors: a performer who has turned the peer's 3x4 float
grid into a multi-slider item clicks the item's title in the client's panel, the floating inspector
shows "OSCQuery Multi-Slider", and its normalise check box, a change the item makes itself known
for, has the client write the grid's twelve values to the peer's OSC input (oscdump) once.
The client, the peer and the hooks are those of test_e2e_oscquery_client.py.
Run: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_oscquery_items.py
"""
import os
import sys
import time

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import point_at, run_cases, wait_for, xdotool  # noqa: E402
import test_e2e_oscquery_client as client  # noqa: E402


class OSCQueryItemInspectors(client.OSCQueryClientCase):
    def test_the_multi_slider_inspector_acts_on_its_item(self):
        server = self.start()
        self.add_client_and_pick(server)
        self.add_item("grid", "Multi-Slider", "/floats/grid_0")
        self.items(1)
        xdotool("search", "--name", "^%s$" % client.KIND, "windowraise")
        time.sleep(0.5)
        # The grid's slider controls are named "multiSlider<n>".
        sliders = wait_for(lambda: [w for w in self.screen.find_all(window=client.KIND,
                                                                  name=lambda n: (n or "").startswith("multiSlider"))
                                    if w.get("rect")] or None, 20, "the grid's sliders")
        self.assertEqual(len(sliders), 12)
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


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
