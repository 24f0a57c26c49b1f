"""End-to-end cases of the Control Surface plugin in the launched Mirx6: the Plugins tab's plus
menu makes control surfaces, the first named after the kind and the next ones numbered, each listed
in the Plugins tab; a surface's slider, moved by an OSC peer, reaches its expressions at the next
tick, and their result drives the top layer's opacity (read back from the screen and from an OSC
peer), while the slider is served on OSCQuery. The "Control Surface Options" inspector adds items
by its plus menu, renames them in its table (heard by an OSCQuery LISTEN client), exports and
imports the layout as a JSON file through the file dialogs, and its OSCQuery switch takes the
surface off the server; the grid's menu duplicates an item and Ctrl+Z takes the copy back. A
slider bank whose cell node went with a deleted item (a layout's slider named by the cell's path)
still publishes its other cells, each its own slider's value (written by an OSCQuery client). The
surface's layout is set up through the hook "testHookPlugin"; the top layer's receiver and sender
through "testHookTopLayerOpacityItem".
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_control_surface.py ControlSurfacePlugin.test_the_plus_menu_makes_numbered_surfaces
"""
import asyncio
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import (AppCase, OSCDump, ScreenWidgets, free_udp_port, key, mirx_oscquery_port, osc_ports, point_at,  # noqa: E402
                      quietly, receiver, run_cases, send_osc, wait_for, xdotool)

try:
    import websockets
except ImportError:   # an interpreter beside Debian's, which carries python3-websockets
    sys.path.append("/usr/lib/python3/dist-packages")
    import websockets

WORKSPACE = "<Unsaved Project>"
KIND = "Control Surface"


class ControlSurfacePlugin(AppCase):
    def test_the_plus_menu_makes_numbered_surfaces(self):
        folder = tempfile.mkdtemp(prefix="mirx-e2e-cs-")
        self.addCleanup(lambda: shutil.rmtree(folder, ignore_errors=True))
        screen = ScreenWidgets(folder)
        app = self.launch(defaults=screen.defaults())
        for name in ("Control Surface", "Control_Surface_2"):
            screen.add_plugin(KIND, window=WORKSPACE)
            screen.find_still("the Plugins tab's row of %s" % name, timeout=30,
                              **{"class": "row", "text": name, "window": WORKSPACE})
        self.assertTrue(app.running())


    def test_an_osc_change_runs_the_expressions_at_the_next_tick(self):
        folder = tempfile.mkdtemp(prefix="mirx-e2e-cs-")
        self.addCleanup(lambda: shutil.rmtree(folder, ignore_errors=True))
        # b reads a, listed before it: the order follows what each reads.
        layout = {
            "classArray": ["Slider"], "keyArray": ["s"],
            "uiBuilder": {"s": {"minRange": 0.0, "maxRange": 1.0, "rcvrs": [receiver("/OSC/e2e/s")]}},
            "exprSnapArray": [{"key": "b", "type": 0, "string": "1 - a"}, {"key": "a", "type": 0, "string": "s/2"}],
            "exprKeyArray": ["b", "a"],
        }
        surface = {"kind": "ControlSurface", "path": os.path.join(folder, "surface.plist"), "snapshot": {"state": layout}}
        in_port = free_udp_port()
        with OSCDump() as dump:
            self.app = self.launch(args=["--play", self.still("red")],
                                   defaults=dict(osc_ports(in_port, dump.port), testHookPlugin=surface, oscqEnabled=True),
                                   opacity_item={"rcvrs": [receiver("/Control Surface/b")],
                                                 "sndrs": [{"dataSenderType": 2, "enabled": True, "outputLabel": "e2e out",
                                                            "msgAddress": "/e2e/opacity"}]})

            # The surface's own window opens over the output window: moved clear of it.
            surface_window = wait_for(lambda: next(iter(w for w in self.app.windows() if "Control Surface" in w["name"]), None),
                                      20, lambda: "the surface's window (windows %r)" % self.app.windows())
            xdotool("windowmove", "--sync", surface_window["id"], 0, 40)

            def sent():
                send_osc(in_port, "/e2e/s", 0.5)
                return any(abs(float(m[2]) - 0.75) < 0.01 for m in dump.messages("/e2e/opacity") if len(m) > 2)
            # s = 0.5 -> a = 0.25 -> b = 0.75
            wait_for(sent, 20, lambda: "opacity 0.75 from b (sent %r)" % dump.messages("/e2e/opacity")[-3:], interval=0.5)
            self.wait_for_picture((191, 0, 0))

            port = self.oscquery_port()
            out = subprocess.run(["curl", "-s", "--max-time", "5", "http://127.0.0.1:%d/OSCQUERY/Control%%20Surface/s" % port],
                                 capture_output=True, timeout=10).stdout
            node = json.loads(out)
            self.assertEqual(node["FULL_PATH"], "/OSCQUERY/Control Surface/s")
            self.assertEqual(node["TYPE"], "f")
            self.assertEqual(node["RANGE"], [{"MIN": 0.0, "MAX": 1.0}])

    def oscquery_port(self):
        return mirx_oscquery_port(self.app)

    def test_an_oscquery_write_moves_the_slider_and_a_listener_hears_each_change(self):
        folder = tempfile.mkdtemp(prefix="mirx-e2e-cs-")
        self.addCleanup(lambda: shutil.rmtree(folder, ignore_errors=True))
        layout = {"classArray": ["Slider"], "keyArray": ["s"],
                  "uiBuilder": {"s": {"minRange": 0.0, "maxRange": 10.0, "publishNormOSCQ": False}}}
        node = "/OSCQUERY/Control Surface/s"
        opacity = {"rcvrs": [receiver("/Control Surface/s")],
                   "sndrs": [{"dataSenderType": 2, "enabled": True, "outputLabel": "e2e out", "msgAddress": "/e2e/opacity"}]}

        def launch(oscq, dump, in_port):
            surface = {"kind": "ControlSurface", "path": os.path.join(folder, "surface-%d.plist" % oscq),
                       "snapshot": {"state": layout, "oscq": oscq}}
            return self.launch(args=["--play", self.still("red")],
                               defaults=dict(osc_ports(in_port, dump.port), testHookPlugin=surface, oscqEnabled=True),
                               opacity_item=opacity)

        def opacities(dump):
            return [float(m[2]) for m in dump.messages("/e2e/opacity") if len(m) > 2]

        # A client's write in the slider's own range (5 of 0..10) publishes the slider's 0.5.
        in_port = free_udp_port()
        with OSCDump() as dump:
            self.app = launch(True, dump, in_port)
            listener = Listener(self.oscquery_port(), node)
            self.addCleanup(listener.close)
            # A client writes to the OSC port the server's HOST_INFO names.
            info = json.loads(subprocess.run(["curl", "-s", "--max-time", "5", "http://127.0.0.1:%d/?HOST_INFO" % self.oscquery_port()],
                                             capture_output=True, timeout=10).stdout)
            write_port = info.get("OSC_PORT", in_port)
            for value, published in ((5.0, 0.5), (2.0, 0.2)):
                def sent():
                    send_osc(write_port, node, value)
                    return any(abs(o - published) < 0.01 for o in opacities(dump))
                wait_for(sent, 20, lambda: "opacity %r from the write of %r (sent %r)" % (published, value, opacities(dump)[-3:]),
                         interval=0.5)
                # The listener hears the node's value as written, once it changed.
                wait_for(lambda: any(abs(v - value) < 1e-6 for v in listener.floats(node)), 20,
                         lambda: "the LISTEN client hearing %r (heard %r)" % (value, listener.floats(node)[-3:]))
            listener.close()
            self.app.stop()

        # With the surface's OSCQuery switch off the same write reaches nothing.
        in_port = free_udp_port()
        with OSCDump() as dump:
            self.app = launch(False, dump, in_port)
            port = self.oscquery_port()
            status = lambda: subprocess.run(["curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "5",
                                             "http://127.0.0.1:%d/OSCQUERY/Control%%20Surface/s" % port],
                                            capture_output=True, timeout=10).stdout
            wait_for(lambda: status() == b"404", 20, lambda: "no node for the unpublished slider (HTTP %r)" % status())
            for _ in range(6):
                send_osc(in_port, node, 5.0)
                time.sleep(0.5)
            self.assertFalse([o for o in opacities(dump) if abs(o - 0.5) < 0.01],
                             "a write to the unpublished node moved the slider: %r" % opacities(dump))


class Listener:
    """A websocket client of Mirx's OSCQuery server, on a thread of its own, keeping the text
    frames (the path notices) it hears."""

    def __init__(self, port, path="/OSCQUERY/Control Surface"):
        self.path = path
        self.frames = []
        self.packets = []   # the binary frames: OSC packets of the values listened to
        self.ready = threading.Event()
        self.stop = threading.Event()
        self.thread = threading.Thread(target=lambda: asyncio.run(self._run(port)), daemon=True)
        self.thread.start()
        if not self.ready.wait(20):
            raise AssertionError("the LISTEN client did not connect")

    async def _run(self, port):
        async with websockets.connect("ws://127.0.0.1:%d/" % port, max_size=1 << 20) as ws:
            await ws.send(json.dumps({"COMMAND": "LISTEN", "DATA": self.path}))
            self.ready.set()
            while not self.stop.is_set():
                try:
                    frame = await asyncio.wait_for(ws.recv(), 0.3)
                except asyncio.TimeoutError:
                    continue
                if isinstance(frame, str):
                    self.frames.append(frame)
                else:
                    self.packets.append(bytes(frame))

    def floats(self, address):
        """The single-float values of the OSC packets heard for the address."""
        head = address.encode() + b"\0"
        head += b"\0" * (-len(head) % 4)
        return [struct.unpack(">f", p[len(head) + 4:len(head) + 8])[0] for p in self.packets
                if p.startswith(head + b",f\0\0") and len(p) >= len(head) + 8]

    def heard(self, command, path):
        return [f for f in self.frames if command in f and path in f]

    def close(self):
        self.stop.set()
        self.thread.join(5)


class ControlSurfaceInspector(AppCase):
    """The "Control Surface Options" inspector, driven through its own widgets."""

    def start(self):
        self.folder = tempfile.mkdtemp(prefix="mirx-e2e-csi-")
        self.addCleanup(lambda: shutil.rmtree(self.folder, ignore_errors=True))
        self.screen = ScreenWidgets(self.folder)
        self.app = self.launch(defaults=dict(self.screen.defaults(), oscqEnabled=True))
        self.screen.add_plugin(KIND, window=WORKSPACE)
        self.inspect()

    def inspect(self):
        self.screen.find_still("the Plugins tab's row of the surface", timeout=30,
                               **{"class": "row", "text": KIND, "window": WORKSPACE})
        # Its row in the Plugins tab inspects it; the new row is selected already, so another row
        # comes first. The surface's own window opens over the workspace, which comes to the front.
        # A click that only gave the window the keyboard selects nothing: the rows are clicked again.
        for attempt in range(3):
            self.raise_workspace()
            self.screen.click_widget("the Clock's row", **{"class": "row", "text": "Clock", "window": WORKSPACE})
            self.screen.click_widget("the surface's row", **{"class": "row", "text": KIND, "window": WORKSPACE})
            if attempt == 2 or quietly(lambda: self.screen.find("the OSCQuery switch", 8, name="oscQueryToggle", window=WORKSPACE)):
                break
        self.toggle()

    def toggle(self):
        return self.screen.find_still("the OSCQuery switch", name="oscQueryToggle", window=WORKSPACE)

    def raise_workspace(self):
        xdotool("search", "--name", "^%s$" % re.escape(WORKSPACE), "windowraise")
        time.sleep(0.5)

    def rows(self):
        return [r["text"] for r in sorted(self.screen.find_all(**{"class": "row", "name": "itemTV", "window": WORKSPACE}),
                                          key=lambda r: int(r["row"]))]

    def wait_rows(self, keys, what):
        return wait_for(lambda: self.rows() == keys, 20, lambda: "%s: the item rows %r (now %r)" % (what, keys, self.rows()))

    def bar_button(self, name):
        """The plus or minus button of the bar under the item table: the nearest above the OSCQuery
        switch, which sits under the tabs (the hidden tab's bar is not shown)."""
        tx, ty, tw, th = self.toggle()["rect"]
        above = [b for b in self.screen.find_all(name=name, window=WORKSPACE)
                 if b["rect"][1] < ty and b["rect"][1] > ty - 80 and tx - 10 <= b["rect"][0] <= tx + tw]
        if above:
            return max(above, key=lambda b: b["rect"][1])
        raise AssertionError("no %s button under the item table (bars: %r)" % (
            name, [b["rect"] for b in self.screen.find_all(name=name, window=WORKSPACE)]))

    def add_item(self, title):
        for attempt in range(3):
            self.raise_workspace()
            self.screen.click(self.bar_button("plus"))
            if quietly(lambda: self.screen.find("the add-item menu", 5, **{"class": "menu item", "text": title, "enabled": True})):
                return self.screen.menu_items(title)
            key("Escape")
        raise AssertionError("the add-item menu never showed %r" % title)

    def json_button(self, name, dialog, path):
        for attempt in range(3):
            self.raise_workspace()
            self.screen.click_widget("the %s button" % name, name=name, window=WORKSPACE)
            if quietly(lambda: self.screen.window(dialog, 8)):
                return self.screen.file_dialog(dialog, path)
        raise AssertionError("the %r dialog never opened" % dialog)

    def test_added_and_renamed_items_are_heard_and_the_json_file_brings_the_layout_back(self):
        self.start()
        listener = Listener(mirx_oscquery_port(self.app))
        self.addCleanup(listener.close)

        # Added by the plus menu: a row, and the armed item's node announced.
        self.add_item("Slider")
        self.wait_rows(["Slider"], "the new slider")
        wait_for(lambda: listener.heard("PATH_ADDED", "/OSCQUERY/Control Surface/Slider"), 20,
                 lambda: "PATH_ADDED of the slider (heard %r)" % listener.frames)

        # Renamed in its cell: the typed text cleaned to a key, the rename heard.
        row = self.screen.find_still("the slider's row", **{"class": "row", "name": "itemTV", "text": "Slider"})
        self.screen.retype(row, "3 kick/drum")
        self.wait_rows(["_kickdrum"], "the renamed slider")
        wait_for(lambda: listener.heard("PATH_RENAMED", "/OSCQUERY/Control Surface/_kickdrum"), 20,
                 lambda: "PATH_RENAMED of the slider (heard %r)" % listener.frames)

        self.add_item("Button")
        self.wait_rows(["_kickdrum", "Button"], "the new button")

        exported = os.path.join(self.folder, "layout.json")
        self.json_button("exportJSONButton", "Export to file:", exported)
        layout = wait_for(lambda: quietly(lambda: json.load(open(exported))) if os.path.exists(exported) else None, 20,
                          "the exported layout file")
        self.assertEqual(layout["keyArray"], ["_kickdrum", "Button"])
        self.assertEqual(layout["classArray"], ["Slider", "Button"])
        self.assertEqual(layout["exprKeyArray"], [])

        # Both deleted by the minus button, then the file imported: the same layout back.
        for keys in (["Button"], []):
            self.raise_workspace()
            self.screen.click(self.screen.find_still("the first row", **{"class": "row", "name": "itemTV", "row": "0"}))
            self.screen.click(self.bar_button("minus"))
            self.wait_rows(keys, "a deleted row")
        self.json_button("importJSONButton", "Import JSON Layout", exported)
        self.wait_rows(["_kickdrum", "Button"], "the imported layout")
        again = os.path.join(self.folder, "again.json")
        self.json_button("exportJSONButton", "Export to file:", again)
        back = wait_for(lambda: quietly(lambda: json.load(open(again))) if os.path.exists(again) else None, 20,
                        "the layout exported again")
        self.assertEqual(back, layout)

        # The OSCQuery switch off: the surface's nodes leave the server, and its clients hear it.
        port = mirx_oscquery_port(self.app)
        url = "http://127.0.0.1:%d/OSCQUERY/Control%%20Surface/_kickdrum" % port

        def status():
            return subprocess.run(["curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "5", url],
                                  capture_output=True, text=True, timeout=10).stdout
        wait_for(lambda: status() == "200", 20, "the imported slider served on OSCQuery")
        self.raise_workspace()
        self.screen.tick(self.toggle())
        wait_for(lambda: listener.heard("PATH_REMOVED", "/OSCQUERY/Control Surface"), 20,
                 lambda: "PATH_REMOVED of the surface (heard %r)" % listener.frames[-3:])
        wait_for(lambda: status() == "404", 20, lambda: "the slider gone from OSCQuery (status %s)" % status())
        self.assertEqual(self.rows(), ["_kickdrum", "Button"])

    def test_a_bank_whose_cell_lost_its_node_still_publishes_the_other_cells(self):
        # A layout file may name an item by a path: this slider's node is the bank's cell 1_0, and
        # deleting the slider takes the node out of the address space.
        self.folder = tempfile.mkdtemp(prefix="mirx-e2e-csi-")
        self.addCleanup(lambda: shutil.rmtree(self.folder, ignore_errors=True))
        self.screen = ScreenWidgets(self.folder)
        layout = {"classArray": ["MultiSliderElement", "Slider"], "keyArray": ["bank", "bank/1_0"]}
        surface = {"kind": "ControlSurface", "path": os.path.join(self.folder, "surface.plist"), "snapshot": {"state": layout}}
        in_port = free_udp_port()
        with OSCDump() as dump:
            # The top layer's opacity follows the bank's third slider, the cell 0_1.
            self.app = self.launch(args=["--play", self.still("red")],
                                   defaults=dict(self.screen.defaults(), testHookPlugin=surface, oscqEnabled=True,
                                                 **osc_ports(in_port, dump.port)),
                                   opacity_item={"rcvrs": [receiver("/Control Surface/bank/0_1")],
                                                 "sndrs": [{"dataSenderType": 2, "enabled": True, "outputLabel": "e2e out",
                                                            "msgAddress": "/e2e/opacity"}]})
            window = wait_for(lambda: next(iter(w for w in self.app.windows() if KIND in w["name"]), None),
                              20, lambda: "the surface's window (windows %r)" % self.app.windows())
            xdotool("windowmove", "--sync", window["id"], 0, 40)
            info = json.loads(subprocess.run(["curl", "-s", "--max-time", "5",
                                              "http://127.0.0.1:%d/?HOST_INFO" % mirx_oscquery_port(self.app)],
                                             capture_output=True, timeout=10).stdout)
            write_port = info.get("OSC_PORT", in_port)

            def published(values, want):
                def sent():
                    send_osc(write_port, "/OSCQUERY/Control Surface/bank", *values)
                    return any(abs(float(m[2]) - want) < 0.01 for m in dump.messages("/e2e/opacity") if len(m) > 2)
                wait_for(sent, 20, lambda: "opacity %r from the bank (sent %r)" % (want, dump.messages("/e2e/opacity")[-3:]),
                         interval=0.5)
            published((0.1, 0.2, 0.3, 0.4), 0.3)

            self.raise_workspace()
            self.screen.click_widget("the Plugins tab", **{"class": "tab", "text": "Plugins", "window": WORKSPACE})
            self.inspect()
            self.wait_rows(["bank", "bank/1_0"], "the layout's items")
            self.raise_workspace()
            self.screen.click(self.screen.find_still("the slider's row", **{"class": "row", "name": "itemTV", "row": "1"}))
            self.screen.click(self.bar_button("minus"))
            self.wait_rows(["bank"], "the slider deleted")
            published((0.5, 0.6, 0.7, 0.8), 0.7)
            self.assertTrue(self.app.running())

    def test_the_grid_menu_duplicates_an_item_and_ctrl_z_takes_it_back(self):
        self.start()
        self.add_item("Slider")
        self.wait_rows(["Slider"], "the new slider")
        # The builder inspector beside this one: grid mode, then grid editing.
        for title in ("Grid Mode", "Edit Grid"):
            self.raise_workspace()
            box = self.screen.find_still("the %r box" % title, text=title, window=WORKSPACE)
            self.screen.tick(box)
            wait_for(lambda: self.screen.find_all(text=title, window=WORKSPACE, enabled=True), 10, "%r taken" % title)
            time.sleep(0.5)

        # The slider on the surface's own window: picked, then its grid menu.
        surface = wait_for(lambda: next((w for w in self.screen.now()["windows"] if w["title"].startswith(KIND)), None), 20,
                           "the surface's window")
        xdotool("search", "--name", "^%s$" % re.escape(surface["title"]), "windowraise")
        time.sleep(0.5)

        def slider():
            # The item's own surface, inside the panel's view.
            found = self.screen.find_all(window=surface["title"])
            panel = next((w for w in found if w.get("name") == "controlSurfaceView"), None)
            if not panel:
                return None
            px, py, pw, ph = panel["rect"]
            inside = [w for w in found if w.get("name") == "UIItemSurface" and px <= w["rect"][0] and py <= w["rect"][1]
                      and w["rect"][0] + w["rect"][2] <= px + pw and w["rect"][1] + w["rect"][3] <= py + ph
                      and w["rect"][2] * w["rect"][3] < pw * ph]
            return inside[0] if inside else None
        item = wait_for(slider, 20, lambda: "the slider on the surface (widgets %r)" % [
            (w.get("class"), w.get("name"), w.get("rect")) for w in self.screen.find_all(window=surface["title"])])
        for attempt in range(3):
            self.screen.click(item)
            time.sleep(0.5)
            self.screen.click(item, button=3)
            if quietly(lambda: self.screen.find("the grid menu", 5, **{"class": "menu item", "text": "Duplicate Selected Items",
                                                                       "enabled": True})):
                break
            key("Escape")
        self.screen.menu_items("Duplicate Selected Items")
        self.wait_rows(["Slider", "Slider_2"], "the duplicate")

        # Ctrl+Z in the workspace undoes the duplicate.
        self.raise_workspace()
        point_at(*self.screen.centre(self.screen.find_still("the slider's row", **{"class": "row", "name": "itemTV"})))
        key("ctrl+z")
        self.wait_rows(["Slider"], "the duplicate undone")


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
