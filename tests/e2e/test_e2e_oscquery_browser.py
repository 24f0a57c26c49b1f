"""End-to-end cases of the OSCQuery browser window against a real peer (tests/peers/oscquery_peer.py)
whose OSC goes to oscdump. The peer is given to Mirx by address, as zero-conf would announce it,
through the hook "testHookOSCQueryCommandsPath" (shell/TestHooksOSCQuery.cpp); what the cases prove
goes through the real Workspace menu, the window's widgets and oscdump.
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_oscquery_browser.py OSCQueryBrowser.test_edits_reach_the_peer
"""
import json
import os
import shutil
import sys
import tempfile
import time

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import (AppCase, OSCDump, OSCQueryPeer, ScreenWidgets, key, run_cases, type_text, wait_for,  # noqa: E402
                      xdotool)

WINDOW = "OSCQuery Browser"


class OSCQueryBrowser(AppCase):
    def setUp(self):
        super().setUp()
        folder = tempfile.mkdtemp(prefix="mirx-e2e-oqb-")
        self.addCleanup(lambda: shutil.rmtree(folder, ignore_errors=True))
        self.dump = OSCDump()
        self.addCleanup(self.dump.close)
        self.peer = OSCQueryPeer(self.dump.port, name="peer")
        self.addCleanup(self.peer.close)
        self.screen = ScreenWidgets(folder)
        self.commands = os.path.join(folder, "oscq-commands.jsonl")
        open(self.commands, "w").close()
        self.app = self.launch(args=["--play", self.still("red")],
                               defaults=dict(self.screen.defaults(), testHookOSCQueryCommandsPath=self.commands))
        with open(self.commands, "a") as f:
            f.write(json.dumps({"op": "addRemote", "host": "127.0.0.1", "port": self.peer.port}) + "\n")
        self.full_name = "127.0.0.1:%d-peer" % self.peer.port

    def open_browser(self):
        self.screen.menu("Workspace", "OSCQuery Browser")
        self.screen.window(WINDOW)
        # The registry lists the peer once its tree is fetched; the browser then follows it.
        self.screen.find("the peer in the server pop-up", window=WINDOW, name="serverPickerPUB", text=self.full_name)

    def row(self, address, timeout=20):
        match = {"window": WINDOW, "class": "row", "text": address}
        return wait_for(lambda: next(iter(self.screen.find_all(**match)), None), timeout,
                        lambda: "the row of %s; rows: %r" % (address, [r.get("text") for r in self.screen.find_all(
                            window=WINDOW, **{"class": "row"})]))

    def search(self, text):
        """Types the text over the search field's (an empty text empties it) and takes it."""
        # On a busy machine the keyboard can stay on the server pop-up after the click.
        self.screen.click_to_type(self.screen.find("the search field", window=WINDOW, name="searchField"))
        key("ctrl+a", "BackSpace")
        if text:
            type_text(text)
        key("Return")
        wait_for(lambda: self.screen.find(window=WINDOW, name="searchField").get("text", "") == text, 10,
                 lambda: "the search field to show %r (it shows %r; the keyboard's widget %r)" % (
                     text, self.screen.find(window=WINDOW, name="searchField").get("text"),
                     [(w.get("window"), w.get("class"), w.get("name")) for w in self.screen.find_all(focus=True)]))

    def in_row(self, address, what, **match):
        """The widget of the row's cell that matches (its centre inside the row), once it has held
        its place for three reads (a search reloads the outline as it is typed)."""
        def inside(entry, row):
            rx, ry, rw, rh = row["rect"]
            x, y = ScreenWidgets.centre(entry)
            return rx <= x < rx + rw and ry <= y < ry + rh

        def find():
            rows = self.screen.find_all(window=WINDOW, **{"class": "row", "text": address})
            return next((w for w in self.screen.find_all(window=WINDOW, **match) for r in rows if inside(w, r)), None)
        seen = []

        def still():
            seen.append(find())
            return len(seen) >= 3 and seen[-1] and seen[-1] == seen[-2] == seen[-3] and seen[-1]
        return wait_for(still, 20, lambda: "%s in the row of %s (rows: %r)" % (what, address, [
            r.get("text") for r in self.screen.find_all(window=WINDOW, **{"class": "row"})][:8]), interval=0.3)

    def sent(self, address, *values):
        want = [address] + list(values)
        return wait_for(lambda: want in self.dump.messages(address), 10,
                        lambda: "%r at oscdump (got %r)" % (want, self.dump.taken()[-5:]))

    def test_edits_reach_the_peer(self):
        self.open_browser()
        self.row("/floats/cutoff")
        # The peer's integers, found by the search field.
        self.search("ints")
        # A 0..1000 integer is typed into a text field, its bounds shown beside it, disabled.
        field = self.in_row("/ints/slider", "the value's text field", name="textField", text="500", enabled=True)
        self.in_row("/ints/slider", "the minimum", name="textField", text="0", enabled=False)
        self.in_row("/ints/slider", "the maximum", name="textField", text="1000", enabled=False)
        self.screen.type_into(field, "640")
        self.sent("/ints/slider", "i", "640")
        # A 0..1 integer is a toggle; a 5..5 one a momentary button that sends 1.
        self.screen.tick(self.in_row("/ints/toggle", "the toggle", name="toggle"))
        self.sent("/ints/toggle", "i", "1")
        self.screen.click(self.in_row("/ints/momentary", "the button", name="button"))
        self.sent("/ints/momentary", "i", "1")
        # A string is sent as typed.
        self.search("name")
        self.screen.type_into(self.in_row("/name", "the text field", name="textField"), "hello")
        self.sent("/name", "s", '"hello"')   # oscdump quotes strings

    def test_search_filters_and_the_menu_closes_the_window(self):
        self.open_browser()
        self.row("/color")
        self.search("cutoff")
        self.row("/floats/cutoff")
        self.screen.gone(window=WINDOW, **{"class": "row", "text": "/color"})
        self.search("")
        self.row("/color")
        # A node the peer adds later shows with the next reload, filtered like the rest.
        self.search("knob")
        self.screen.gone(window=WINDOW, **{"class": "row", "text": "/color"})
        self.peer.command("add /extra/knob f [0.5]")
        self.row("/extra/knob")
        self.screen.menu("Workspace", "OSCQuery Browser")
        wait_for(lambda: not [w for w in self.screen.now()["windows"] if w["title"] == WINDOW], 10, "the browser to close")

    def test_a_value_dragged_onto_the_opacity_slider_makes_it_send_there(self):
        # The top layer's composition tab, headed by its opacity slider.
        tabs = wait_for(lambda: [w for w in self.app.windows() if w["name"].startswith("Layer 1 ")], 10,
                        "the layer's tab window")[0]
        xdotool("mousemove", tabs["x"] + tabs["w"] * 3 // 4, tabs["y"] + tabs["h"] - 8, "click", "1")
        tabs = wait_for(lambda: [w for w in self.app.windows() if w["name"] == "Layer 1 Composition"], 10,
                        "the composition tab")[0]
        slider = tabs["x"] + 60, tabs["y"] + 30
        self.open_browser()
        self.search("cutoff")
        name = self.in_row("/floats/cutoff", "the value's name", name="nameField", text="/cutoff")
        x, y = ScreenWidgets.centre(name)
        xdotool("mousemove", x, y, "mousedown", "1")
        for step in range(1, 21):
            xdotool("mousemove", x + (slider[0] - x) * step // 20, y + (slider[1] - y) * step // 20)
            time.sleep(0.05)
        time.sleep(0.3)
        xdotool("mouseup", "1")
        time.sleep(0.5)
        self.assertEqual(self.dump.messages("/floats/cutoff"), [], "a drop sends nothing by itself")
        # The browser closed (nothing of it can send now), the slider dragged to its low end sends
        # its value to the peer's address.
        self.screen.menu("Workspace", "OSCQuery Browser")
        wait_for(lambda: not [w for w in self.screen.now()["windows"] if w["title"] == WINDOW], 10, "the browser to close")
        x, y = slider
        xdotool("mousemove", x, y, "mousedown", "1")
        for step in range(1, 6):
            xdotool("mousemove", x - 400 * step // 5, y)
        xdotool("mouseup", "1")
        wait_for(lambda: any(m[1:2] == ["f"] and abs(float(m[2])) < 0.01 for m in self.dump.messages("/floats/cutoff")),
                 10, lambda: "the slider's 0 at the peer's /floats/cutoff (got %r)" % self.dump.taken()[-5:])


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
