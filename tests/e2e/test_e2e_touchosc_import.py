"""End-to-end case of the TouchOSC import in the launched Mirx6: the "Control Surface Options"
inspector's Import TouchOSC button opens the file dialog, the chosen .touchosc file (written here
with zipfile and base64, two pages) offers its pages in the import sheet, and page "Mix" imported
with echo rebuilds the surface: a phone's /Mix/fader1 (oscsend) moves the imported fader, whose
receiver echoes the value back on "/Mix/fader1" to the output (oscdump).
Run: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_touchosc_import.py
"""
import base64
import os
import sys
import time
import unittest
import zipfile

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import OSCDump, free_udp_port, osc_ports, run_cases, send_osc, wait_for  # noqa: E402
from test_e2e_control_surface import ControlSurfaceInspector  # noqa: E402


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
            self.assertTrue(self.app.running())


def load_tests(loader, tests, pattern):
    """Only this file's case: the inspector class it builds on has cases of its own."""
    own = [TouchOSCImport(n) for n in loader.getTestCaseNames(TouchOSCImport) if n in TouchOSCImport.__dict__]
    return unittest.TestSuite([unittest.TestSuite(own)])


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
