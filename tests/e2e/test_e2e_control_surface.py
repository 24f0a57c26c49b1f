"""End-to-end cases of the Control Surface plugin in the launched Mirx6: the Plugins tab's plus
menu makes control surfaces, the first named after the kind and the next ones numbered, each listed
in the Plugins tab.
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_control_surface.py ControlSurfacePlugin.test_the_plus_menu_makes_numbered_surfaces
"""
import os
import shutil
import sys
import tempfile

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import AppCase, ScreenWidgets, run_cases  # noqa: E402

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


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
