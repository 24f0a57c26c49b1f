"""End-to-end cases of what the launched Mirx6's file browser lists: a folder of 100,000 files shows
its first screenful at once and then every one of its files, past the 50,000 a listing was once held
to; a GIF too large to decode shows why under its preview, and on a bin page it is not loaded again
and again.
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_browser_listing.py LongFolder.test_a_folder_of_a_hundred_thousand_files_lists_them_all
"""
import json
import os
import sys
import time

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_e2e_file_browser as browser  # noqa: E402
from mirx_e2e import AppCase, wait_for, wait_for_plist, xdotool  # noqa: E402
from test_e2e_projects import ProjectHooks  # noqa: E402

FILES = 100000

# One 1 x 1 frame on a 30000 x 30000 screen (0x7530 each way).
HUGE_GIF = (b"GIF89a\x30\x75\x30\x75\x80\x00\x00\x00\x00\x00\xff\xff\xff"
            b"\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b")


class LongFolder(browser.FileBrowserCase):
    def test_a_folder_of_a_hundred_thousand_files_lists_them_all(self):
        folder = os.path.join(self.app.home, "Media", "Long")
        os.makedirs(folder)
        # Compositions, a kind known by its extension, so that typing them reads no file.
        for i in range(FILES):
            open(os.path.join(folder, "clip %06d.qtz" % i), "wb").close()
        self.open_window()
        asked = time.monotonic()
        self.command(op="go", path=folder)
        first = self.wait_state(lambda s: s.get("currentPath") == folder and s.get("folderTable"),
                                "the folder's first entries", timeout=60)
        head = time.monotonic() - asked
        self.assertEqual(first["folderTable"][:3], ["clip 000000.qtz", "clip 000001.qtz", "clip 000002.qtz"])
        # The first screenful shows while the rest is still being listed.
        self.assertLess(len(first["folderTable"]), FILES, "the table waited for the whole listing")
        whole = self.wait_state(lambda s: len(s.get("folderTable", [])) == FILES, "every file listed", timeout=80)
        self.assertEqual(whole["folderTable"][-1], "clip %06d.qtz" % (FILES - 1))
        self.wait_state(lambda s: s.get("itemCount") == "%d items" % FILES, "the count under the table")
        print("first entries after %.1f s, all %d after %.1f s" % (head, FILES, time.monotonic() - asked))
        self.assertTrue(self.app.running())


class RefusedGIF(browser.FileBrowserCase):
    def test_a_gif_too_large_to_decode_shows_why_in_the_preview(self):
        folder = os.path.join(self.app.home, "Media", "Refused")
        os.makedirs(folder)
        with open(os.path.join(folder, "huge.gif"), "wb") as f:
            f.write(HUGE_GIF)
        self.open_window()
        self.command(op="go", path=folder)
        self.wait_state(lambda s: s.get("currentPath") == folder and "huge.gif" in s.get("rows", []), "the GIF listed")
        # With no window manager a window opened later (the output) may cover the browser's rows:
        # the browser is brought forward first, as a performer would.
        xdotool("search", "--name", "^File Browser$", "windowraise")
        time.sleep(0.5)
        self.screen.click_widget("the GIF's row", **{"window": "File Browser", "class": "row", "text": "huge.gif"})
        self.wait_state(lambda s: s.get("preview") == os.path.join(folder, "huge.gif"), "the GIF in the preview")
        self.screen.find("the reason under the preview",
                         **{"window": "File Browser", "class": "QLabel", "text": "GIF too large (30000 x 30000)"})
        self.assertTrue(self.app.running())


class RefusedGIFOnAPage(AppCase):
    def test_a_gif_too_large_to_decode_on_a_bin_page_is_refused_a_few_times_not_again_and_again(self):
        # The bin's clip asks for its GIF again when told of the refusal: it is told once.
        gif = self.media_path("huge.gif")
        with open(gif, "wb") as f:
            f.write(HUGE_GIF)
        here = os.path.dirname(gif)
        bin_state = os.path.join(here, "bin.plist")
        bin_commands = os.path.join(here, "bin-commands.jsonl")
        open(bin_commands, "w").close()
        app = self.launch(defaults=ProjectHooks(here).defaults(testHookMediaBinStatePath=bin_state,
                                                               testHookMediaBinCommandsPath=bin_commands))
        wait_for_plist(bin_state, lambda s: s.get("name"), "the new project's media bin")
        with open(bin_commands, "a") as f:
            f.write(json.dumps({"op": "addFiles", "paths": [gif]}) + "\n")
        wait_for_plist(bin_state, lambda s: s.get("clips", [])[:1] == [gif], "the GIF as the page's clip")
        refusal = "GIF too large (30000 x 30000), -[PLGIFFile"
        wait_for(lambda: refusal in app.log_text(), 20, "the refusal in the log")
        time.sleep(5)
        self.assertLess(app.log_text().count(refusal), 20, "loads of the refused GIF in 5 s")
        self.assertTrue(app.running())


if __name__ == "__main__":
    browser.run_cases(sys.modules[__name__])
