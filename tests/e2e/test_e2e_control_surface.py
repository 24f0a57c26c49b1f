"""End-to-end cases of the Control Surface plugin in the launched Mirx6: the Plugins tab's plus
menu makes control surfaces, the first named after the kind and the next ones numbered, each listed
in the Plugins tab; a surface's slider, moved by an OSC peer, reaches its expressions at the next
tick, and their result drives the top layer's opacity (read back from the screen and from an OSC
peer), while the slider is served on OSCQuery. The surface's layout is set up through the hook
"testHookPlugin"; the top layer's receiver and sender through "testHookTopLayerOpacityItem".
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_control_surface.py ControlSurfacePlugin.test_the_plus_menu_makes_numbered_surfaces
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import (AppCase, OSCDump, ScreenWidgets, free_udp_port, osc_ports, receiver,  # noqa: E402
                      mirx_oscquery_port, run_cases, send_osc, wait_for, xdotool)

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


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
