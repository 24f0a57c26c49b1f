"""End-to-end cases of the file browser window in the launched Mirx6: the media bin's command opens
and closes it, it shows a generated folder in its columns and folder table, follows the sidebar,
and finds files by name through the metadata index, special characters matching themselves.
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_file_browser.py FileBrowserWindow.test_search_matches_special_characters_literally
"""
import json
import os
import shutil
import struct
import sys
import tempfile
import zlib

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import AppCase, read_plist, run_cases, wait_for  # noqa: E402

ODD = 'odd "*\\[ take.png'        # quote, asterisk, backslash and bracket in one name
# Found too if the asterisk were a wildcard or the backslash an escape.
NEAR = 'odd "star[ take.png'
NAMES = ["Alpha.png", ODD, NEAR]
HOME_SCOPE = 2


def write_png(path, rgb=(200, 40, 40), size=8):
    row = b"\x00" + bytes(rgb) * size
    raw = zlib.compress(row * size)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", raw) + chunk(b"IEND", b""))


class FileBrowserWindow(AppCase):
    def setUp(self):
        super().setUp()
        self.work = tempfile.mkdtemp(prefix="mirx-e2e-fb-")
        self.addCleanup(lambda: shutil.rmtree(self.work, ignore_errors=True))
        self.state_path = os.path.join(self.work, "state.plist")
        self.commands_path = os.path.join(self.work, "commands.jsonl")
        open(self.commands_path, "w").close()
        self.app = self.launch(defaults={"testHookFileBrowserStatePath": self.state_path,
                                         "testHookFileBrowserCommandsPath": self.commands_path})
        self.folder = os.path.join(self.app.home, "Media", "Show")
        os.makedirs(self.folder)
        for i, name in enumerate(NAMES):
            write_png(os.path.join(self.folder, name), rgb=(40 * i, 90, 200))

    def command(self, **fields):
        with open(self.commands_path, "a") as f:
            f.write(json.dumps(fields) + "\n")

    def state(self):
        return read_plist(self.state_path, missing={}) or {}

    def wait_state(self, test, what, timeout=30):
        wait_for(lambda: test(self.state()), timeout, lambda: "%s; state %r" % (what, self.state()))
        return self.state()

    def open_window(self):
        self.command(op="toggle")
        return self.wait_state(lambda s: s.get("visible") is True, "the window to show")

    def test_window_toggles_and_shows_a_folder_in_columns_and_table(self):
        state = self.open_window()
        self.assertIn("currentPath", state, "the window starts on the favourites")
        self.command(op="go", path=self.folder)
        state = self.wait_state(lambda s: s.get("currentPath") == self.folder and len(s.get("rows", [])) == 3,
                                "the generated folder's three files")
        self.assertEqual(sorted(state["rows"]), sorted(NAMES))
        self.wait_state(lambda s: sorted(s.get("folderTable", [])) == sorted(NAMES) and s.get("itemCount") == "3 items",
                        "the folder table and its count")
        self.assertEqual(state["baseName"], "Show")
        self.assertIn("Show", state["popUp"], "the path pop-up lists the folder")
        self.assertGreaterEqual(state["history"], 2)

        self.command(op="go", path="/Syphon")
        self.wait_state(lambda s: s.get("sidebar") == "Syphon" and s.get("currentPath") == "/Syphon",
                        "the sidebar place shown and selected")
        self.command(op="back")
        self.wait_state(lambda s: s.get("currentPath") == self.folder and "sidebar" not in s,
                        "back to the folder, no place selected")
        self.command(op="forward")
        self.wait_state(lambda s: s.get("currentPath") == "/Syphon", "forward to the place again")

        self.command(op="toggle")
        self.wait_state(lambda s: s.get("visible") is False, "the second command to close the window")
        self.assertTrue(self.app.running())

    def test_search_matches_special_characters_literally(self):
        self.open_window()
        self.command(op="go", path=self.folder)
        self.wait_state(lambda s: s.get("currentPath") == self.folder, "the folder")
        self.command(op="search", text='"*\\[', scope=HOME_SCOPE)
        state = self.wait_state(lambda s: s.get("rows") == [ODD], "only the file whose name holds the characters", 60)
        self.assertEqual(state["currentPath"], state["searchPath"], "the results are the search's own node")
        self.assertEqual(state["searchText"], '"*\\[', "showing the results keeps the text")

        self.command(op="search", text="ALPHA", scope=HOME_SCOPE)
        self.wait_state(lambda s: s.get("rows") == ["Alpha.png"], "a name that differs in capitals", 60)
        self.command(op="search", text="")
        self.wait_state(lambda s: s.get("rows") == [ODD], "clearing the field shows the search before")
        self.command(op="back")
        self.wait_state(lambda s: s.get("currentPath") == self.folder and s.get("searchText") == "",
                        "the folder again, the field emptied")
        self.assertTrue(self.app.running())


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
