"""End-to-end case of a cue list's targets taking values dragged out of the OSCQuery browser. The
peer (tests/peers/oscquery_peer.py, its OSC going to oscdump) is given to Mirx by address through
the hook "testHookOSCQueryCommandsPath"; the cue list's state is read through
"testHookCueListStatePath". The drag goes from the browser's row to the row of the list's target in
its "Data Sources" table with xdotool; what proves it is what oscdump then receives.
Run: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_cue_oscquery.py CueOSCQuery.test_a_value_dropped_on_a_target_gets_its_cues
"""
import json
import os
import sys
import time

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import AppCase, OSCDump, OSCQueryPeer, ScreenWidgets, run_cases, wait_for, xdotool  # noqa: E402
import test_e2e_cue_list as cue_list  # noqa: E402
import test_e2e_oscquery_browser as browser_cases  # noqa: E402

LIST, WINDOW = cue_list.LIST, browser_cases.WINDOW


class CueOSCQuery(AppCase):
    def setUp(self):
        super().setUp()
        folder = os.path.dirname(self.media_path("x"))
        self.dump = OSCDump()
        self.addCleanup(self.dump.close)
        self.peer = OSCQueryPeer(self.dump.port, name="peer")
        self.addCleanup(self.peer.close)
        self.screen = ScreenWidgets(folder)
        self.cues = cue_list.CueHooks(folder)
        self.commands = os.path.join(folder, "oscq-commands.jsonl")
        open(self.commands, "w").close()
        self.app = self.launch(args=["--play", self.still("white")],
                               defaults=dict(self.screen.defaults(), testHookOSCQueryCommandsPath=self.commands,
                                             **self.cues.defaults()))
        with open(self.commands, "a") as f:
            f.write(json.dumps({"op": "addRemote", "host": "127.0.0.1", "port": self.peer.port}) + "\n")
        self.full_name = "127.0.0.1:%d-peer" % self.peer.port

    def drag(self, source, target):
        x, y = ScreenWidgets.centre(source)
        tx, ty = ScreenWidgets.centre(target)
        xdotool("mousemove", x, y, "mousedown", "1")
        for step in range(1, 21):
            xdotool("mousemove", x + (tx - x) * step // 20, y + (ty - y) * step // 20)
            time.sleep(0.05)
        time.sleep(0.3)
        xdotool("mouseup", "1")

    def test_a_value_dropped_on_a_target_gets_its_cues(self):
        cue_list.CueList.add_cue_list(self)
        cue_list.CueList.pause(self)
        # The list's "Data Sources" table, its starter target's row.
        xdotool("search", "--name", "^%s$" % LIST, "windowraise")
        self.screen.click_widget("the Data Sources tab", **{"class": "tab", "text": "Data Sources"})
        row = self.screen.find_still("the row of Float 1", **{"class": "row", "name": "dataSourcesTableView", "text": "Float 1"})
        # The browser, placed clear of the row, shows the peer's /floats/cutoff (a float on 0..1).
        browser_cases.OSCQueryBrowser.open_browser(self)
        browser = wait_for(lambda: next(iter(w for w in self.screen.now()["windows"] if w["title"] == WINDOW), None), 10,
                           "the browser window")
        x = 0 if ScreenWidgets.centre(row)[0] > 960 else 1920 - browser["rect"][2]
        for window in xdotool("search", "--name", "^%s$" % WINDOW).split():
            xdotool("windowmove", window, x, 40)
        time.sleep(0.5)
        browser_cases.OSCQueryBrowser.search(self, "cutoff")
        name = browser_cases.OSCQueryBrowser.in_row(self, "/floats/cutoff", "the value's name", name="nameField", text="/cutoff")
        row = self.screen.find_still("the row of Float 1", **{"class": "row", "name": "dataSourcesTableView", "text": "Float 1"})
        self.drag(name, row)
        # The target took the remote value's name; the paused list's value goes to the remote address.
        self.screen.find("the target renamed after the remote value",
                         **{"class": "row", "name": "dataSourcesTableView", "text": "cutoff"})
        wait_for(lambda: self.dump.messages("/floats/cutoff"), 20,
                 lambda: "the paused list's value at /floats/cutoff (got %r)" % self.dump.taken()[-5:])
        first = float(self.dump.messages("/floats/cutoff")[-1][2])
        # Played on from where it stood, the list's rising fade follows at the peer's address.
        xdotool("search", "--name", "^%s$" % LIST, "windowraise")
        time.sleep(0.3)
        self.screen.click(self.screen.find_still("the list's pause button", name="pauseButton", window=LIST))
        wait_for(lambda: any(m[1:2] == ["f"] and float(m[2]) > first + 0.01 for m in self.dump.messages("/floats/cutoff")), 20,
                 lambda: "the cue list's values at the peer's /floats/cutoff (got %r; time %r, paused %r)" % (
                     self.dump.taken()[-5:], self.cues.first()["time"], self.cues.first()["paused"]))

if __name__ == "__main__":
    run_cases(sys.modules[__name__])
