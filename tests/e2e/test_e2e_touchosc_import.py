"""End-to-end case of the TouchOSC import in the launched Mirx6: the "Control Surface Options"
inspector's Import TouchOSC button opens the file dialog, the chosen .touchosc file (written here
with zipfile and base64, two pages) offers its pages in the import sheet, and page "Mix" imported
with echo rebuilds the surface: a phone's /Mix/fader1 (oscsend) moves the imported fader, whose
receiver echoes the value back on "/Mix/fader1" to the output (oscdump). The page's 4x2 radio grid
"pads" becomes a grid item: a cell clicked with xdotool echoes its state to the phone, the phone's
press of another cell puts the first out, a range learned from two corners pressed on the phone
binds every button (read back in the receiver pane, then through OSCQuery), a sender made in the
pane's Send tab sends the grid's value (oscdump), its Nav tab's index receiver learns a phone
control whose number picks a button, and the grid's pane (opened by the click)
resizes it.
Run: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_touchosc_import.py
"""
import base64
import json
import os
import re
import subprocess
import sys
import time
import unittest
import zipfile

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import (AppCase, JackMidiDump, OSCDump, ScreenWidgets, free_udp_port, key, mirx_oscquery_port, osc_ports,  # noqa: E402
                      receiver, run_cases, send_osc, type_text, wait_for, xdotool)
from test_e2e_control_surface import KIND, ControlSurfaceInspector  # noqa: E402


def b64(text):
    return base64.b64encode(text.encode()).decode()


def control(name, kind, x, y, w, h, **extra):
    attrs = " ".join('%s="%s"' % kv for kv in extra.items())
    return '<control name="%s" type="%s" x="%d" y="%d" w="%d" h="%d" %s/>' % (b64(name), kind, x, y, w, h, attrs)


def write_touchosc(path):
    mix = (control("fader1", "faderv", 20, 20, 40, 200, scalef="0.0", scalet="1.0")
           + control("label1", "labelh", 0, 0, 80, 40, text=b64("Volume"))
           + control("pads", "multitoggle", 100, 20, 80, 40, number_x="4", number_y="2", ex_mode="true"))
    other = control("fader1", "faderh", 0, 0, 200, 40, scalef="0", scalet="10")
    xml = ('<?xml version="1.0" encoding="UTF-8"?><layout version="16" mode="0" orientation="vertical">'
           '<tabpage name="%s">%s</tabpage><tabpage name="%s">%s</tabpage></layout>' % (b64("Mix"), mix, b64("Other"), other))
    with zipfile.ZipFile(path, "w") as z:
        z.writestr("index.xml", xml)


class TouchOSCImport(ControlSurfaceInspector):
    extra = {}

    def launch(self, **kw):
        kw.setdefault("defaults", {}).update(self.extra)
        # A still plays on the top layer, whose opacity follows the surface's fader1 and reports
        # itself to the output.
        kw.setdefault("args", ["--play", self.still("red")])
        kw.setdefault("opacity_item", {"rcvrs": [receiver("/Control Surface/fader1")],
                                       "sndrs": [{"dataSenderType": 2, "enabled": True, "outputLabel": "e2e out",
                                                  "msgAddress": "/e2e/opacity"}]})
        return super().launch(**kw)

    def test_page_mix_imported_with_echo_follows_the_phone_and_echoes_back(self):
        in_port = free_udp_port()
        with OSCDump() as dump:
            self.extra = osc_ports(in_port, dump.port)
            self.start()
            layout = os.path.join(self.folder, "phone.touchosc")
            write_touchosc(layout)

            self.json_button("importTouchOSCButton", "Import TouchOSC Layout", layout)
            self.screen.window("TouchOSC Import", 20)
            page = self.screen.find_still("the page pop-up", name="toscPagePUB", window="TouchOSC Import")
            self.assertEqual(page["text"], "Mix")
            echo_port = self.screen.find_still("the echo pop-up", name="toscEchoPUB", window="TouchOSC Import")
            self.assertEqual(echo_port["text"], "e2e out")
            self.screen.tick(self.screen.find_still("the echo box", name="toscEnableEchoButton", window="TouchOSC Import"))
            time.sleep(0.5)
            self.screen.click_widget("the Import button", name="toscImportButton", window="TouchOSC Import")
            self.screen.gone(20, window="TouchOSC Import")
            # The label gives no item; the faders of the other page are not imported.
            wait_for(lambda: "fader1" in self.rows(), 20, lambda: "the imported page's rows (now %r)" % self.rows())

            # The phone's fader moves the imported one, whose receiver echoes the value back to the
            # phone's output on the phone's own address.
            def echoed():
                send_osc(in_port, "/Mix/fader1", 0.25)
                return any(abs(float(m[2]) - 0.25) < 0.01 for m in dump.messages("/Mix/fader1") if len(m) > 2)
            wait_for(echoed, 20, lambda: "the echo on /Mix/fader1 (heard %r)" % dump.taken()[-5:], interval=0.5)
            wait_for(lambda: any(abs(float(m[2]) - 0.25) < 0.01 for m in dump.messages("/e2e/opacity") if len(m) > 2), 20,
                     lambda: "the top layer's opacity 0.25 (sent %r)" % dump.messages("/e2e/opacity")[-3:])

            # The radio grid is an item of its own, its first cell clicked on the surface's window.
            self.assertIn("pads", self.rows())
            cell = self.screen.find_still("the grid's first cell", name="multiButton0", window=KIND)
            self.screen.click(cell)
            wait_for(lambda: 1.0 in self.cell_values(dump, "/Mix/pads/1/1"), 20,
                     lambda: "the cell's echo on /Mix/pads/1/1 (heard %r)" % dump.taken()[-5:])
            # The phone's second cell lights that one; the first goes out and is echoed so.
            send_osc(in_port, "/Mix/pads/2/1", 1.0)
            wait_for(lambda: self.cell_values(dump, "/Mix/pads/1/1")[-1:] == [0.0], 20,
                     lambda: "the first cell put out (heard %r)" % dump.taken()[-5:])

            # The click opened the grid's receiver pane too: two corners pressed on the phone while
            # it learns a range give every button its control, columns fastest.
            self.screen.click(self.in_inspector("the detect style pop-up", name="detectStylePUB"))
            self.screen.click_widget("the pop-up's Range item", **{"class": "row", "text": "Range", "window": ""})
            self.screen.find_still("the Range style", name="detectStylePUB", text="Range")
            self.screen.click_widget("the detect button", name="detectButton")
            self.screen.find_still("the first-corner prompt", name="rangePrompt", text="Detect: Press Top-Left")
            send_osc(in_port, "/b/1/1", 1.0)
            self.screen.find_still("the second-corner prompt", name="rangePrompt", text="Detect: Press Bottom-Right")
            send_osc(in_port, "/b/4/2", 1.0)
            learned = ["/OSC/b/%d/%d" % (c, r) for r in (1, 2) for c in (1, 2, 3, 4)]
            # The rows the pane shows (the last may lie below its fold).
            wait_for(lambda: len(self.receiver_rows()) >= 6 and learned[:len(self.receiver_rows())] == self.receiver_rows(),
                     20, lambda: "the learned sources %r (rows %r)" % (learned, self.receiver_rows()))
            # Learned controls drive the radio grid: OSCQuery shows each one's button alone on.
            for address, at in (("/b/3/2", 6), ("/b/4/2", 7)):
                send_osc(in_port, address, 1.0)
                want = [1 if i == at else 0 for i in range(8)]
                wait_for(lambda: self.grid_value() == want, 20,
                         lambda: "button %d alone on (OSCQuery value %r)" % (at, self.grid_value()))

            # The pane's Send tab gives the grid a sender of its own: made with the plus button, turned
            # to OSC on its row's kind pop-up (on "e2e out", the only port) and addressed in the OSC
            # sender pane; the phone's next press sends the grid's value (button 6 of 0..7).
            self.screen.click_widget("the grid pane's Send tab", **{"class": "tab", "text": "Send"})
            self.screen.click(self.in_inspector("the Send tab's plus button", name="senderAddButton"))
            # A click on the selected row opens its kind pop-up (the first click may only select it).
            def kind_popup():
                found = self.screen.find_all(**{"class": "QComboBox", "text": "None"})
                if not found:
                    self.screen.click(self.in_inspector("the sender's row", **{"class": "row", "name": "senderTable"}))
                return next(iter(found), None)
            self.screen.click(wait_for(kind_popup, 20, "the sender row's kind pop-up", interval=1.0))
            self.screen.click_widget("the pop-up's OSC item", **{"class": "row", "text": "OSC", "window": ""})
            self.screen.find_still("the row showing OSC", **{"class": "row", "name": "senderTable", "text": "OSC"})
            # The sender's pane opens below the table, maybe under the Inspector window's lower edge.
            self.screen.type_into(self.in_inspector("the OSC sender's address field", name="msgAddressField"), "/e2e/grid")

            def grid_sent():
                send_osc(in_port, "/b/3/2", 1.0)
                return [float(m[2]) for m in dump.messages("/e2e/grid") if len(m) > 2]
            values = wait_for(grid_sent, 20, lambda: "the grid's value at /e2e/grid (heard %r)" % dump.taken()[-5:], interval=0.5)
            self.assertTrue(any(abs(v - 6 / 7.0) < 0.01 for v in values), values)

            # The Nav tab: "Choose by index" learns the phone's next control; its number picks a button.
            tab = self.screen.click_widget("the grid pane's Nav tab", **{"class": "tab", "text": "Nav"})
            below = lambda r: r[1] > tab["rect"][1]   # noqa: E731
            self.screen.click(self.in_inspector("the index row", **{"class": "row", "text": "Choose by index", "name": "navTable"}))
            self.screen.click_widget("the learn kind pop-up", text="All", window=tab["window"], rect=below)
            self.screen.menu_items("OSC")
            self.screen.find("the learn kind pop-up showing OSC", text="OSC", window=tab["window"], rect=below)
            self.screen.click_widget("the Learn button", text="Learn", window=tab["window"], rect=below)
            want = [1 if i == 2 else 0 for i in range(8)]
            wait_for(lambda: send_osc(in_port, "/pick", 2.0) or self.grid_value() == want, 30,
                     lambda: "button 2 picked by index (OSCQuery value %r)" % self.grid_value(), interval=0.5)

            # The click opened the grid's pane: five columns give ten cells on the surface.
            field = self.in_inspector("the grid pane's columns field", name="colsField")
            self.screen.click(field)
            key("ctrl+a")
            type_text("5")
            key("Return")
            self.screen.find_still("the tenth cell", name="multiButton9", window=KIND)
            self.assertEqual(self.screen.find_still("the columns field", name="colsField")["text"], "5")
            self.assertTrue(self.app.running())

    def in_inspector(self, what, **match):
        """The Inspector's widget, once still, scrolled into the window: the grid's pane is taller
        than the window, whose lower edge may hide what the case clicks next."""
        self.screen.find_still(what, window="Inspector", **match)
        return self.screen.scroll_to(what, "Inspector", **match)

    def receiver_rows(self):
        rows = sorted(self.screen.find_all(**{"class": "row", "name": "receiverTable"}), key=lambda r: int(r["row"]))
        return [r["text"] for r in rows]

    def grid_value(self):
        out = subprocess.run(["curl", "-s", "--max-time", "5", "http://127.0.0.1:%d/OSCQUERY/Control%%20Surface/pads"
                              % mirx_oscquery_port(self.app)], capture_output=True, timeout=10).stdout
        try:
            return json.loads(out).get("VALUE")
        except ValueError:
            return None

    @staticmethod
    def cell_values(dump, address):
        """The states heard on a cell's address: an OSC bool, an int or a float each."""
        out = []
        for m in dump.messages(address):
            if len(m) > 1 and m[1] in ("T", "F"):
                out.append(1.0 if m[1] == "T" else 0.0)
            elif len(m) > 2:
                out.append(1.0 if float(m[2]) > 0 else 0.0)
        return out


class GridEchoVelocity(AppCase):
    """A 2x1 radio grid whose first cell listens to a MIDI note and echoes it to jack_midi_dump:
    the velocities typed into the grid pane's Echo tab are the ones the note comes back with. A
    slider beside it, inspected by a click, leaves the inspector when a cell is pressed."""

    def test_velocities_typed_in_the_echo_tab_reach_the_hardware(self):
        import shutil
        import tempfile
        folder = tempfile.mkdtemp(prefix="mirx-e2e-mbg-")
        self.addCleanup(lambda: shutil.rmtree(folder, ignore_errors=True))
        screen = ScreenWidgets(folder)
        grid = {"mbg": {"btnCount": "{2, 1}", "toggle": True, "mutex": True, "title": True,
                        "btns": [{"rcvrs": [receiver("/MIDI/ch. 1/note [60]", echo_to="e2e-dump:input")]}, {}]}}
        grid["grdFrm"] = "{{0, 0}, {4, 2}}"
        layout = {"classArray": ["MultiButtonElement", "Slider"], "keyArray": ["pads", "s"],
                  "uiBuilder": {"pads": grid, "s": {"minRange": 0.0, "maxRange": 1.0, "grdFrm": "{{6, 0}, {1, 4}}"}}}
        surface = {"kind": "ControlSurface", "path": os.path.join(folder, "surface.plist"), "snapshot": {"state": layout}}
        with JackMidiDump("e2e-dump") as dump:
            app = self.launch(defaults=dict(screen.defaults(), testHookPlugin=surface))
            window = wait_for(lambda: next(iter(w for w in app.windows() if KIND in w["name"]), None), 20,
                              lambda: "the surface's window (windows %r)" % app.windows())
            # At the left, beside the workspace window, which floats over the windows it meets.
            space = wait_for(lambda: app.windows("<Unsaved Project>"), 20, "the workspace window")[0]["frame"]
            xdotool("windowmove", "--sync", window["id"], space[0] + space[2] + 10, 40)

            def velocities():
                return [int(v) for v in re.findall(r"pitch +60, velocity +(\d+)", "\n".join(dump.taken()))]
            cell = screen.find_still("the grid's first cell", name="multiButton0", window=KIND)
            view = screen.find_still("the surface's grid", name="controlSurfaceView", window=KIND)
            vx, vy, vw, vh = view["rect"]
            gx, gy, gw, gh = cell["rect"][0] - 4, cell["rect"][1] - 4, 2 * cell["rect"][2] + 8, cell["rect"][3] + 8

            def beside(rect):   # inside the surface's view, clear of the grid
                x, y, w, h = rect
                clear = x >= gx + gw or x + w <= gx or y >= gy + gh or y + h <= gy
                return clear and vx <= x and vy <= y and x + w <= vx + vw and y + h <= vy + vh and (w, h) != (vw, vh)
            screen.click(screen.find_still("the surface's slider", **{"class": "QWidget", "name": "", "window": KIND,
                                                                       "rect": beside}))
            screen.find_still("the slider's pane", name="CSSliderInspector")
            screen.click(cell)   # on, with the default velocity; the click opens the grid's pane alone
            wait_for(lambda: not screen.find_all(name="CSSliderInspector"), 20,
                     "the slider's pane gone once a cell is pressed")
            wait_for(lambda: 127 in velocities(), 20, lambda: "the note echoed at 127 (heard %r)" % dump.taken()[-5:])

            # Other panes of the inspector window may have Echo tabs too: the grid's is the one on the
            # row of its Triggers tab, its fields the nearest below that row.
            triggers = screen.find_still("the grid pane's Triggers tab", **{"class": "tab", "text": "Triggers"})
            pane, row_y = triggers["window"], triggers["rect"][1]
            screen.click_widget("the grid pane's Echo tab", **{"class": "tab", "text": "Echo", "window": pane,
                                                               "rect": lambda r: abs(r[1] - row_y) < 6})
            time.sleep(0.5)

            def grid_field(name):
                fields = [f for f in screen.find_all(name=name, window=pane) if f["rect"][1] > row_y]
                self.assertTrue(fields, "the grid pane's %s" % name)
                return min(fields, key=lambda f: f["rect"][1] - row_y)
            # A sum is worked out; the cell put out and lit again comes back with the typed velocity.
            screen.click(grid_field("echoNoteOnVelField"))
            key("ctrl+a")
            type_text("90+10")
            key("Return")
            time.sleep(0.5)
            screen.click(screen.find_still("the grid's first cell", name="multiButton0", window=KIND))
            wait_for(lambda: velocities()[-1:] == [0], 20, lambda: "the note put out at 0 (heard %r)" % dump.taken()[-5:])
            screen.click(screen.find_still("the grid's first cell", name="multiButton0", window=KIND))
            wait_for(lambda: velocities()[-1:] == [100], 20, lambda: "the note lit at 100 (heard %r)" % dump.taken()[-5:])
            self.assertTrue(app.running())


def load_tests(loader, tests, pattern):
    """Only this file's cases: the inspector class it builds on has cases of its own."""
    own = [TouchOSCImport(n) for n in loader.getTestCaseNames(TouchOSCImport) if n in TouchOSCImport.__dict__]
    own += [GridEchoVelocity(n) for n in loader.getTestCaseNames(GridEchoVelocity)]
    return unittest.TestSuite([unittest.TestSuite(own)])


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
