"""End-to-end cases of the OSCQuery Client plugin against tests/peers/oscquery_peer.py, a real
OSCQuery server on loopback whose HOST_INFO names oscdump's port as its OSC input. A performer makes
the plugin from the Plugins tab's plus menu, picks the peer in the client inspector's server pop-up
and turns the peer's values into items with the add buttons of the inspector's remote tree; a drag
on an item's slider reaches oscdump as one message for its node; a value the peer streams moves the
item and nothing goes back; a node the peer removes takes its item along, and adding it again
brings the item back; a saved project opens with its items again.
The peer is given to Mirx by address through the hook "testHookOSCQClientCommandsPath" (zero-conf is
off in the suite), and item values no screen shows are read through "testHookOSCQClientStatePath"
(shell/TestHooksOSCQClient.cpp). The address cases give it as a performer does instead: host and
port typed into the client inspector's address row; bad entries are told in the row's status line.
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_oscquery_client.py OSCQueryClient.test_items_from_the_inspector_write_back_to_the_peer
"""
import json
import os
import re
import subprocess
import shutil
import socket
import sys
import tempfile
import time

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import AppCase, OSCDump, ScreenWidgets, key, mirx_oscquery_port, point_at, quietly, read_plist, run_cases, wait_for, xdotool  # noqa: E402
from test_e2e_projects import ProjectHooks, ProjectMenus  # noqa: E402

WORKSPACE = "<Unsaved Project>"
KIND = "OSCQuery Client"
PEER = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "peers", "oscquery_peer.py")
# The peer's values, the text of their rows in the inspector's tree ("<name> (<kind>)" for a node
# of one value; a node of several values has a row of its own for them, showing the kind) and
# the item's key.
ITEMS = [("popup", "popup (Pop-Up Button)", "/ints/popup_0"), ("cutoff", "cutoff (Slider)", "/floats/cutoff_0"),
         ("toggle", "toggle (Toggle)", "/ints/toggle_0"), ("color", "color (Color Input)", "/color_0"),
         ("grid", "Multi-Slider", "/floats/grid_0"), ("slider", "slider (Slider)", "/ints/slider_0")]


class Peer:
    """The peer server: "PORT <n>" on its first line, then what its clients did."""

    def __init__(self, osc_port, port=0):
        # Debian's python carries python3-websockets.
        self.proc = subprocess.Popen(["/usr/bin/python3", PEER, "--osc-port", str(osc_port), "--port", str(port)],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        first = self.proc.stdout.readline().split()
        assert first[:1] == ["PORT"], first
        self.port = int(first[1])

    def send(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(5)
        self.proc.stdin.close()
        self.proc.stdout.close()


class ClientHooks:
    def __init__(self, folder):
        self.state_path = os.path.join(folder, "oscqclient.plist")
        self.commands_path = os.path.join(folder, "oscqclient-commands.jsonl")
        open(self.commands_path, "w").close()

    def defaults(self):
        return {"testHookOSCQClientStatePath": self.state_path, "testHookOSCQClientCommandsPath": self.commands_path}

    def run(self, **command):
        with open(self.commands_path, "a") as f:
            f.write(json.dumps(command) + "\n")

    def state(self):
        return read_plist(self.state_path) or {}

    def client(self, test=lambda c: True, what="the client", timeout=30):
        def ok():
            clients = self.state().get("clients", [])
            return clients[0] if clients and test(clients[0]) else None
        return wait_for(ok, timeout, lambda: "%s (clients now: %r)" % (what, self.state().get("clients")))


class OSCQueryClientCase(AppCase):
    """What the client cases share: the launch with the peer, the plugin, its items."""
    def start(self, args=(), more=None):
        """Launches Mirx with the peer given by address; the peer and oscdump outlive a relaunch."""
        self.launch_alone(args, more)
        self.hooks.run(op="addServer", host="127.0.0.1", port=self.peer.port)
        return wait_for(lambda: (self.hooks.state().get("servers") or None), 30, "the peer listed as a remote server")[0]

    def launch_alone(self, args=(), more=None):
        """Launches Mirx beside the peer, which nothing names to it yet."""
        if not hasattr(self, "folder"):
            self.folder = tempfile.mkdtemp(prefix="mirx-e2e-oscqc-")
            self.addCleanup(shutil.rmtree, self.folder, True)
        if not hasattr(self, "peer"):
            self.dump = OSCDump()
            self.addCleanup(self.dump.close)
            self.peer = Peer(self.dump.port)
            self.addCleanup(self.peer.stop)
        self.screen = ScreenWidgets(self.folder)
        self.hooks = ClientHooks(self.folder)
        defaults = dict(self.screen.defaults(), **self.hooks.defaults())
        defaults.update(more or {})
        self.app = self.launch(args=list(args), defaults=defaults)

    def add_client_and_pick(self, server):
        """The plus menu makes the client; its inspector's pop-up picks the peer."""
        self.screen.add_plugin(KIND, window=WORKSPACE)
        self.hooks.client(what="the new client")
        self.inspect_client()
        self.screen.choose("the server pop-up", server, window=WORKSPACE, name="serverPUB")
        return self.hooks.client(lambda c: c["server"] == server, "the client on the peer")

    def inspect_client(self, window=WORKSPACE):
        """Its row in the Plugins tab inspects it: the client inspector joins the workspace inspector.
        The new plugin's row is selected already, so another row is chosen first. (The client's
        own window opens over the workspace: the workspace comes to the front first.)"""
        xdotool("search", "--name", "^%s$" % re.escape(window), "windowraise")
        time.sleep(0.5)
        self.screen.click_widget("the Plugins tab", **{"class": "tab", "text": "Plugins", "window": window})
        self.screen.click_widget("the Clock's row", **{"class": "row", "text": "Clock", "window": window})
        self.screen.click_widget("the client's row", **{"class": "row", "text": KIND, "window": window})

    def add_item(self, name, row, key_):
        """Clicks the add button on the remote tree's row showing `row` and waits for the item. The
        tree is longer than the inspector: its search field brings the value's rows to the top. The
        filtered tree is laid out at the inspector's next refresh, so a click that came too early
        (the item did not appear) is made again."""
        field = self.screen.find_still("the tree's search field", name="searchField", window=WORKSPACE)
        for _ in range(2):   # the first click after the inspector showed may only give the window the keyboard
            self.screen.click(field)
            time.sleep(0.3)
        key("ctrl+a")
        xdotool("type", "--delay", "30", name)
        key("Return")
        for attempt in range(3):
            time.sleep(1)
            label = self.row_in_view(name, row)
            lx, ly, lw, lh = label["rect"]
            centre = ly + lh // 2

            def button():
                for b in self.screen.find_all(name="addButton"):
                    x, y, w, h = b["rect"]
                    if y <= centre <= y + h:
                        return b
                return None
            self.screen.click(wait_for(button, 10, "the add button of %s" % name))
            try:
                return self.hooks.client(lambda c: key_ in [i["key"] for i in c["items"]], "the item %s" % key_, 5)
            except AssertionError:
                if attempt == 2:
                    raise

    def row_in_view(self, name, row):
        """The remote tree's row showing `row`; the wheel over the tree brings it up when the
        filtered tree is still longer than the inspector shows."""
        shown = lambda: self.screen.find_all(name="uiItemKindField", text=row)   # noqa: E731
        quietly(lambda: wait_for(shown, 3, "the row"))
        for _ in range(12):
            if shown():
                break
            # The tree lists its shown rows: the wheel turns over the lowest.
            self.screen.find("the remote tree's rows", name="addressSpaceOV")
            x, y, w, h = max((r["rect"] for r in self.screen.find_all(name="addressSpaceOV")), key=lambda r: r[1])
            point_at(x + w // 2, y + h // 2)
            xdotool("click", "5")
            time.sleep(0.3)
        return self.screen.find_still("the row of %s" % name, name="uiItemKindField", text=row)

    def items(self, count):
        return self.hooks.client(lambda c: len(c["items"]) >= count, "%d items" % count)["items"]

    def click_toggle(self):
        xdotool("search", "--name", "^%s$" % KIND, "windowraise")
        time.sleep(0.5)
        self.screen.click(self.screen.find_still("the toggle item", window=KIND, text="toggle"))


class OSCQueryClient(OSCQueryClientCase):
    def test_items_from_the_inspector_write_back_to_the_peer(self):
        server = self.start()
        self.add_client_and_pick(server)
        for name, row, key_ in ITEMS:
            self.add_item(name, row, key_)
        items = self.items(len(ITEMS))
        self.assertEqual([i["key"] for i in items], [k for _, _, k in ITEMS])
        self.assertEqual([i["type"] for i in items], ["Pop-Up Button", "Slider", "Button", "Color", "Multi-Slider", "Slider"])

        # The toggle item on the panel, clicked: the peer hears /ints/toggle once, with 1, and
        # nothing for the nodes left alone.
        self.click_toggle()
        got = wait_for(lambda: self.dump.messages("/ints/toggle") or None, 20, "the toggle's value at oscdump")
        time.sleep(1)   # later passes write nothing more
        self.assertEqual(self.dump.messages("/ints/toggle"), [["/ints/toggle", "i", "1"]])
        self.assertEqual(self.dump.messages("/floats/cutoff"), [], "only the used node is written")

    def test_a_restarted_peer_brings_the_items_back(self):
        server = self.start()
        self.add_client_and_pick(server)
        self.add_item("toggle", "toggle (Toggle)", "/ints/toggle_0")
        self.click_toggle()
        wait_for(lambda: self.dump.messages("/ints/toggle") or None, 20, "the toggle's value at oscdump")

        # The peer is killed and started again on the same port, given by address as before.
        port = self.peer.port
        self.peer.stop()
        wait_for(lambda: not self.hooks.state().get("servers") or None, 20, "the stopped peer no longer listed")
        self.peer = Peer(self.dump.port, port)
        self.addCleanup(self.peer.stop)
        self.assertEqual(self.peer.port, port)
        wait_for(lambda: self.hooks.state().get("servers") == [server] or None, 60, "the restarted peer listed again")
        self.hooks.client(lambda c: [i["key"] for i in c["items"]] == ["/ints/toggle_0"], "the toggle back", 30)

        # The item on the panel writes to the new peer again.
        before = len(self.dump.messages("/ints/toggle"))
        self.click_toggle()
        wait_for(lambda: len(self.dump.messages("/ints/toggle")) > before or None, 20, "the toggle's value after the restart")

    def test_a_subtree_the_peer_removes_and_adds_again_brings_its_item_back(self):
        server = self.start()
        self.add_client_and_pick(server)
        self.add_item("cutoff", "cutoff (Slider)", "/floats/cutoff_0")
        self.add_item("toggle", "toggle (Toggle)", "/ints/toggle_0")
        self.items(2)
        keys = lambda c: [i["key"] for i in c["items"]]   # noqa: E731
        self.peer.send("remove /floats/cutoff")
        self.hooks.client(lambda c: keys(c) == ["/ints/toggle_0"], "the removed node's item gone", 20)
        self.peer.send("add /floats/cutoff f [0.5]")
        self.hooks.client(lambda c: keys(c) == ["/floats/cutoff_0", "/ints/toggle_0"], "the item back in its place", 20)

    def test_peer_values_move_items_without_echo_and_a_reopened_project_keeps_them(self):
        self.folder = tempfile.mkdtemp(prefix="mirx-e2e-oscqc-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        project = ProjectHooks(self.folder)
        server = self.start(more=project.defaults())
        menus = ProjectMenus(project, self.screen)
        self.add_client_and_pick(server)
        self.add_item("cutoff", "cutoff (Slider)", "/floats/cutoff_0")
        self.add_item("popup", "popup (Pop-Up Button)", "/ints/popup_0")
        self.items(2)

        self.peer.send("osc /floats/cutoff [0.75]")
        wait_for(lambda: abs(self.items(2)[0].get("value", -1) - 0.75) < 0.001 or None, 20, "the slider at 0.75")
        time.sleep(1.5)   # several write-back passes
        self.assertEqual(self.dump.messages("/floats/cutoff"), [], "a remote value is never sent back")

        path = os.path.join(self.folder, "oscq.mirx6")
        saved = menus.save_as(path)
        self.assertEqual(saved["path"], path, saved.get("alerts"))
        self.app.close()

        project = ProjectHooks(self.folder)
        self.start(args=[path], more=project.defaults())
        project.state(lambda s: s.get("path") == path, "the saved project opened")
        items = self.hooks.client(lambda c: len(c["items"]) == 2, "the reopened client's items")["items"]
        self.assertEqual([i["key"] for i in items], ["/floats/cutoff_0", "/ints/popup_0"])
        self.assertAlmostEqual(items[0]["value"], 0.75, delta=0.001)


class OSCQueryClientByAddress(OSCQueryClientCase):
    """No hook names the peer: the performer types its host and port into the inspector."""

    def give_address(self, host, port, press_return=False):
        """Types host and port into the address row and takes them with Connect (or Return)."""
        for name, text in (("serverHostField", host), ("serverPortField", str(port))):
            field = self.screen.find_still(name, name=name, window=WORKSPACE)
            for _ in range(2):   # the first click may only give the window the keyboard
                self.screen.click(field)
                time.sleep(0.2)
            key("ctrl+a")
            key("BackSpace")
            if text:
                xdotool("type", "--delay", "30", text)
        if press_return:
            key("Return")
        else:
            self.screen.click_widget("Connect", name="connectButton", window=WORKSPACE)

    def status(self, test, what):
        return self.screen.find(what, name="addressStatusField", text=test)["text"]

    def test_a_typed_address_connects_and_a_reopened_project_connects_again(self):
        self.folder = tempfile.mkdtemp(prefix="mirx-e2e-oscqc-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        project = ProjectHooks(self.folder)
        self.launch_alone(more=project.defaults())
        menus = ProjectMenus(project, self.screen)
        self.screen.add_plugin(KIND, window=WORKSPACE)
        self.hooks.client(what="the new client")
        self.inspect_client()
        self.screen.find("the empty server pop-up", name="serverPUB", text="No servers found!", window=WORKSPACE)

        self.give_address("127.0.0.1", self.peer.port)
        named = "127.0.0.1:%d-" % self.peer.port
        server = self.hooks.client(lambda c: (c.get("server") or "").startswith(named), "the client on the typed peer")["server"]
        self.assertIn(server, self.hooks.state().get("servers", []))
        self.status(lambda t: t == "Connected to %s" % server, "the connected status")
        self.screen.find("the peer in the server pop-up", name="serverPUB", text=server, window=WORKSPACE)
        # The peer's values are in the remote tree; one becomes an item that writes to the peer.
        self.add_item("toggle", "toggle (Toggle)", "/ints/toggle_0")

        path = os.path.join(self.folder, "by-address.mirx6")
        saved = menus.save_as(path)
        self.assertEqual(saved["path"], path, saved.get("alerts"))
        self.app.close()

        # Reopened with nothing naming the peer but the project: it is reached again.
        project = ProjectHooks(self.folder)
        self.launch_alone(args=[path], more=project.defaults())
        project.state(lambda s: s.get("path") == path, "the saved project opened")
        self.hooks.client(lambda c: c.get("server") == server and [i["key"] for i in c["items"]] == ["/ints/toggle_0"],
                          "the reopened client on the peer with its item", 30)
        window = ProjectMenus(project, self.screen).window()
        self.inspect_client(window)
        self.screen.find_still("the remembered host", name="serverHostField", text="127.0.0.1", window=window)
        self.screen.find("the remembered port", name="serverPortField", text=str(self.peer.port), window=window)
        self.click_toggle()
        wait_for(lambda: self.dump.messages("/ints/toggle") or None, 20, "the reopened item's value at the peer")

    def test_bad_entries_and_a_silent_port_are_told_and_reach_nothing(self):
        self.launch_alone()
        self.screen.add_plugin(KIND, window=WORKSPACE)
        self.hooks.client(what="the new client")
        self.inspect_client()
        with socket.socket() as s:   # a port nothing listens on
            s.bind(("127.0.0.1", 0))
            silent = s.getsockname()[1]
        cases = [("", "5678", "Enter the OSCQuery server's host, e.g. 127.0.0.1."),
                 ("127.0.0.1", "70000", "The port must be a whole number from 1 to 65535."),
                 ("127.0.0.1", "0", "The port must be a whole number from 1 to 65535."),
                 ("127.0.0.1", "", "The port must be a whole number from 1 to 65535."),
                 ("192.0.2.7", "5678", "Only this computer can be reached on a loopback-only network (MIRX_NETWORK=loopback): use 127.0.0.1.")]
        for n, (host, port, told) in enumerate(cases):
            self.give_address(host, port, press_return=n % 2 == 1)
            self.status(lambda t: t == told, "the status for %r:%r" % (host, port))
        own = mirx_oscquery_port(self.app)
        self.give_address("127.0.0.1", own)
        self.status(lambda t: t == "127.0.0.1:%d is this program's own OSCQuery server." % own, "its own server told")
        self.give_address("127.0.0.1", silent)
        self.status(lambda t: t == "Connecting to 127.0.0.1:%d…" % silent or t.startswith("No OSCQuery server answers"),
                    "connecting to the silent port")
        self.status(lambda t: t == "No OSCQuery server answers at 127.0.0.1:%d (still trying)." % silent, "no answer told")
        state = self.hooks.state()
        self.assertEqual(state.get("servers") or [], [], "nothing listed")
        self.assertFalse(state["clients"][0].get("server"), "the client follows no server")


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
