"""End-to-end cases of the file browser window in the launched Mirx6: the media bin's Files button
opens and closes it, it shows a generated folder in its columns and folder table, follows the sidebar,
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
from mirx_e2e import AppCase, ScreenWidgets, key, read_plist, run_cases, wait_for, xdotool  # noqa: E402

ODD = 'odd "*\\[ take.png'        # quote, asterisk, backslash and bracket in one name
# Found too if the asterisk were a wildcard or the backslash an escape.
NEAR = 'odd "star[ take.png'
NAMES = ["Alpha.png", ODD, NEAR]


def write_png(path, rgb=(200, 40, 40), size=8):
    row = b"\x00" + bytes(rgb) * size
    raw = zlib.compress(row * size)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", raw) + chunk(b"IEND", b""))


class FileBrowserCase(AppCase):
    """The app with the file browser's state and set-up commands, and a folder of three pictures."""

    def setUp(self):
        super().setUp()
        self.work = tempfile.mkdtemp(prefix="mirx-e2e-fb-")
        self.addCleanup(lambda: shutil.rmtree(self.work, ignore_errors=True))
        self.state_path = os.path.join(self.work, "state.plist")
        self.commands_path = os.path.join(self.work, "commands.jsonl")
        open(self.commands_path, "w").close()
        self.screen = ScreenWidgets(self.work)
        self.app = self.launch(defaults=dict(self.screen.defaults(), testHookFileBrowserStatePath=self.state_path,
                                             testHookFileBrowserCommandsPath=self.commands_path))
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

    def click_files_button(self):
        """The media bin's Files button, which opens and closes the window. With no window manager
        the browser may cover the bin, so the bin is raised first, as a performer brings it forward."""
        for window in self.app.windows("Media Bin"):
            xdotool("windowraise", window["id"])
        self.screen.click(self.screen.find_still("the Media Bin's Files button",
                                                 **{"window": "Media Bin", "class": "QPushButton", "text": "Files"}))

    def open_window(self):
        self.click_files_button()
        return self.wait_state(lambda s: s.get("visible") is True, "the window to show")


class FileBrowserWindow(FileBrowserCase):
    def history_button(self, index):
        """Back (0) or forward (1): the two arrow buttons at the window's top left."""
        buttons = wait_for(lambda: sorted(self.screen.find_all(**{"window": "File Browser", "class": "QToolButton",
                                                                   "text": ""}), key=lambda w: w["rect"][0]) or None,
                           10, "the window's back and forward buttons")
        self.screen.click(buttons[index])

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

        self.screen.click_widget("the sidebar's Syphon row",
                                 **{"window": "File Browser", "class": "row", "name": "sidebar", "text": "Syphon"})
        self.wait_state(lambda s: s.get("sidebar") == "Syphon" and s.get("currentPath") == "/Syphon",
                        "the sidebar place shown and selected")
        self.history_button(0)
        self.wait_state(lambda s: s.get("currentPath") == self.folder and "sidebar" not in s,
                        "back to the folder, no place selected")
        self.history_button(1)
        self.wait_state(lambda s: s.get("currentPath") == "/Syphon", "forward to the place again")

        self.click_files_button()
        self.wait_state(lambda s: s.get("visible") is False, "the second click to close the window")
        self.assertTrue(self.app.running())

    def search_for(self, text):
        """Types into the window's search field as a performer does: all of it replaced, then Return
        (an emptied field ends the search as it empties)."""
        self.screen.click_widget("the search field", window="File Browser", name="searchField")
        key("ctrl+a")
        if text:
            xdotool("type", "--delay", "20", text)
            key("Return")
        else:
            key("BackSpace")

    def test_search_matches_special_characters_literally(self):
        self.open_window()
        self.command(op="go", path=self.folder)
        self.wait_state(lambda s: s.get("currentPath") == self.folder, "the folder")
        self.screen.click_widget("the search scope pop-up", window="File Browser", name="scopePopUp")
        self.screen.click_widget("the scope's Home Folder item", **{"class": "row", "text": "Home Folder"})
        self.search_for('"*\\[')
        state = self.wait_state(lambda s: s.get("rows") == [ODD], "only the file whose name holds the characters", 60)
        self.assertEqual(state["currentPath"], state["searchPath"], "the results are the search's own node")
        self.assertEqual(state["searchText"], '"*\\[', "showing the results keeps the text")

        self.search_for("ALPHA")
        self.wait_state(lambda s: s.get("rows") == ["Alpha.png"], "a name that differs in capitals", 60)
        self.search_for("")
        self.wait_state(lambda s: s.get("rows") == [ODD], "clearing the field shows the search before")
        self.history_button(0)
        self.wait_state(lambda s: s.get("currentPath") == self.folder and s.get("searchText") == "",
                        "the folder again, the field emptied")
        self.assertTrue(self.app.running())

if __name__ == "__main__":
    run_cases(sys.modules[__name__])
