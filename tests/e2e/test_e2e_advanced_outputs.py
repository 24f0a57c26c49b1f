"""End-to-end case of the advanced output mode on two real screens: the performer opens Window >
Output Setup…, picks the Advanced tab, imports a layout file written by Python's csv module through
the real file dialog and sees the output windows land where the file says on the second screen;
exports the layout through the dialog and reads it back with the csv module; then types a new x
into the frame pop-over of the first window and sees the live window move while the pop-over is
open.
Run one case: /work/tools/e2e.sh test_e2e_advanced_outputs.py AdvancedOutputs.test_a_csv_layout_places_windows_on_both_screens_and_exports_back
"""
import csv
import os
import shutil
import sys
import tempfile

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import AppCase, DummyScreens, ScreenWidgets, key, run_cases, wait_for  # noqa: E402


class AdvancedOutputs(AppCase):

    def output_windows(self, app, size):
        return sorted((w["x"], w["y"]) for w in app.windows() if (w["w"], w["h"]) == size)

    def test_a_csv_layout_places_windows_on_both_screens_and_exports_back(self):
        with DummyScreens() as _screens:
            folder = tempfile.mkdtemp(prefix="mirx-advanced-")
            self.addCleanup(shutil.rmtree, folder, True)
            widgets = ScreenWidgets(folder)
            layout = os.path.join(folder, "layout.csv")
            with open(layout, "w", newline="") as f:
                out = csv.writer(f)
                # Screen 1 measured from its top-left: the top-left quarter of DUMMY1.
                out.writerow(["Main Output", 0, 0, 960, 540, 1, "TL", 0, 0, 960, 540, "STRETCH", "NOCROP", 0, 0])
                # Screen 1 from its bottom-left, flipped: the bottom-right quarter of DUMMY1.
                out.writerow(["Main Output", 960, 0, 960, 540, 1, "BL", 960, 0, 960, 540, "FILL", "NOCROP", 1, 0])
            app = self.launch(defaults=widgets.defaults())

            widgets.menu("Window", "Output Setup…")
            widgets.window("Output Setup")
            widgets.click(widgets.find_still("the Advanced tab", window="Output Setup", text="Advanced",
                                             **{"class": "tab"}))
            widgets.click(widgets.find_still("Import CSV…", window="Output Setup", name="importCSVButton"))
            widgets.file_dialog("Import CSV Output Layout", layout)

            # Qt's global geometry, y down: DUMMY1 spans x 1920..3840.
            wait_for(lambda: self.output_windows(app, (960, 540)) == [(1920, 0), (2880, 540)], 20,
                     lambda: "two output windows on DUMMY1; windows: %s" % app.windows())

            exported = os.path.join(folder, "exported.csv")
            widgets.click(widgets.find_still("Export CSV…", window="Output Setup", name="exportCSVButton"))
            widgets.file_dialog("Export CSV to file:", exported)
            wait_for(lambda: os.path.exists(exported), 10, "the exported file")
            with open(exported, newline="", encoding="utf-8") as f:
                rows = list(csv.reader(f))
            self.assertEqual(rows, [
                ["Main Output", "0", "0", "960", "540", "0", "BL", "1920", "540", "960", "540", "STRETCH", "NOCROP",
                 "0", "0"],
                ["Main Output", "960", "0", "960", "540", "0", "BL", "2880", "0", "960", "540", "FILL", "NOCROP",
                 "1", "0"]])

            # The first row's frame, through the pop-over: typing a new x moves the live window.
            adjusts = sorted(widgets.find_all(window="Output Setup", name="PCAWindowFrameAdjust"),
                             key=lambda e: e["rect"][1])
            self.assertEqual(len(adjusts), 2, adjusts)
            widgets.click(adjusts[0])
            x_field = widgets.find_still("the pop-over's x field", name="xField")
            widgets.type_into(x_field, "2100")
            wait_for(lambda: self.output_windows(app, (960, 540)) == [(2100, 0), (2880, 540)], 20,
                     lambda: "the first window moved to x 2100; windows: %s" % app.windows())
            key("Escape")
            widgets.gone(name="xField")
            field = sorted(widgets.find_all(window="Output Setup", name="PCAWindowFrameField"),
                           key=lambda e: e["rect"][1])[0]
            self.assertEqual(field["text"], "(2100, 540) : 960 x 540")


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
