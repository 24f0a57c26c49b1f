"""End-to-end case of the file inspector in the launched Mirx6: a clip of the media bin is inspected
through the Files tab; its Composition tab's Opacity box is ticked, the opacity slider that comes
below it clicked a quarter along and Apply clicked ("testHookWidgetsPath" says where they are), and
the clip's attributes hold the quarter ("testHookFileInspectorStatePath").
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_file_insp.py FileInspector.test_attribute_stored_through_the_outline
"""
import json
import os
import shutil
import sys
import tempfile

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import AppCase, ScreenWidgets, point_at, quietly, read_plist, run_cases, wait_for, xdotool  # noqa: E402
from test_e2e_file_browser import write_png  # noqa: E402


class FileInspector(AppCase):
    def setUp(self):
        super().setUp()
        self.work = tempfile.mkdtemp(prefix="mirx-e2e-fi-")
        self.addCleanup(lambda: shutil.rmtree(self.work, ignore_errors=True))
        self.paths = {name: os.path.join(self.work, name) for name in
                      ("bin.plist", "bin.jsonl", "insp.plist", "insp.jsonl")}
        for name in ("bin.jsonl", "insp.jsonl"):
            open(self.paths[name], "w").close()
        self.still = os.path.join(self.work, "still.png")
        write_png(self.still)
        self.screen = ScreenWidgets(self.work)
        self.app = self.launch(defaults={**self.screen.defaults(),
                                         "testHookMediaBinStatePath": self.paths["bin.plist"],
                                         "testHookMediaBinCommandsPath": self.paths["bin.jsonl"],
                                         "testHookFileInspectorStatePath": self.paths["insp.plist"],
                                         "testHookFileInspectorCommandsPath": self.paths["insp.jsonl"]})

    def command(self, which, **fields):
        with open(self.paths[which], "a") as f:
            f.write(json.dumps(fields) + "\n")

    def wait_state(self, which, test, what, timeout=30):
        state = lambda: read_plist(self.paths[which], missing={}) or {}  # noqa: E731
        wait_for(lambda: test(state()), timeout, lambda: "%s; state %r" % (what, state()))
        return state()

    def test_attribute_stored_through_the_outline(self):
        pages = self.wait_state("bin.plist", lambda s: s.get("pages"), "the project's pages")["pages"]
        self.command("bin.jsonl", op="showPage", name=pages[0])
        self.wait_state("bin.plist", lambda s: "shownPage" in s, "the bin showing its page")
        self.command("bin.jsonl", op="addFiles", paths=[self.still])
        self.wait_state("bin.plist", lambda s: s.get("clips") == [self.still], "the still in the bin")

        self.command("insp.jsonl", op="inspectClip", index=0)
        self.wait_state("insp.plist", lambda s: s.get("inspected") == 1 and s.get("describes") is True,
                        "the clip inspected and described")
        screen, workspace = self.screen, "<Unsaved Project>"
        def composition_tab():
            screen.scroll_to("the file inspector's Composition tab", workspace, **{"class": "tab", "text": "Composition"})
            screen.click(screen.find_still("the Composition tab", **{"class": "tab", "text": "Composition"}))
            return screen.find_still("the Opacity row", 3, **{"class": "QLabel", "text": "Opacity", "window": workspace})
        label = wait_for(lambda: quietly(composition_tab), 30, "the Composition tab's Opacity row", interval=0.5)
        x, y, w, h = label["rect"]
        point_at(x - 9, y + h // 2)   # its box stands left of its name
        xdotool("click", "1")
        # The opacity slider comes below the row's "Store All Settings" box, above the next row.
        screen.find("the Opacity row opened", **{"class": "QCheckBox", "text": "Store All Settings"})
        screen.scroll_to("the Blend Mode row", workspace, **{"class": "QLabel", "text": "Blend Mode"})
        store = screen.find_still("the Opacity row's box", **{"class": "QCheckBox", "text": "Store All Settings"})
        slider = screen.find("the opacity slider", name="UIItemSurface", window=workspace,
                             rect=lambda r: r[1] > store["rect"][1] + 10 and r[1] < store["rect"][1] + 40)
        x, y, w, h = slider["rect"]
        point_at(x + w // 4, y + h // 2)
        xdotool("click", "1")
        screen.click_widget("the Apply button", name="applyButton", window=workspace)
        state = self.wait_state("insp.plist", lambda s: abs(s.get("attributes", {}).get("compOpacity", 1.0) - 0.25) < 0.01,
                                "a quarter's opacity stored in the clip")
        self.assertAlmostEqual(state["attributes"]["compOpacity"], 0.25, delta=0.01)

        self.assertTrue(self.app.running())


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
