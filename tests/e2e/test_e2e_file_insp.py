"""End-to-end case of the file inspector in the launched Mirx6: a clip of the media bin is inspected
through the Files tab, an attribute is stored through the attribute outline and applied, and the
clip's attributes hold it.
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_file_insp.py FileInspector.test_attribute_stored_through_the_outline
"""
import json
import os
import shutil
import sys
import tempfile

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import AppCase, read_plist, run_cases, wait_for  # noqa: E402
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
        self.app = self.launch(defaults={"testHookMediaBinStatePath": self.paths["bin.plist"],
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
        self.command("insp.jsonl", op="attribute", key="compOpacity", value=0.25)
        self.command("insp.jsonl", op="apply")
        state = self.wait_state("insp.plist", lambda s: "compOpacity" in s.get("attributes", {}),
                                "the opacity stored in the clip")
        self.assertAlmostEqual(state["attributes"]["compOpacity"], 0.25, places=3)

        self.assertTrue(self.app.running())


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
