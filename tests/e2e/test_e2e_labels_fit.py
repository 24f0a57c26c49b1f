"""End-to-end cases of labels a newcomer reads whole: the demo's bin, sized automatically, shows
every word of its clip names whole; with the bin set to 7 columns in its options
inspector, clip names break between words (a word too long for its cell is elided, never split
into "Counte" and "r H.264") and the bin's search field shows its placeholder whole; the layer
window's tabs show their titles whole, whichever tab is chosen (by a click on the strip), also
once the layer is renamed longer in the Layers tab; the Inspector that a click on a layer's blend pop-up opens lists the modes' names whole; the Assets
tab shows its buttons' titles and its effects' names whole; a theme file that Import… in the
Themes pane refuses is told on the screen, naming the file and why; and a recorder whose folder
cannot be written says so in its status line after Record's alert.
What a view draws of its texts is read back through "testHookShownTextsPath", the widgets through
"testHookWidgetsPath" (shell/TestHooks.h); every step is a real click or key (xdotool).
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_labels_fit.py LabelsFit.test_the_bin_at_seven_columns_breaks_clip_names_between_words
"""
import os
import sys

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import (AppCase, ScreenWidgets, key, make_counter_movie, quietly, read_plist, run_cases,  # noqa: E402
                      wait_for, xdotool)

WORKSPACE = "<Unsaved Project>"
PREFS = "Preferences"
RECORDER = "Movie Recorder"
CLIPS = ("Counter H.264", "Counter Hap")   # as scripts/demo-movies names the demo's movies
ELLIPSIS = "\u2026"


def broken_words(name, shown):
    """The lines of a shown clip title that split a word of the name: each line must hold whole
    words of the name, or be one word elided (its head and tail kept around the ellipsis)."""
    words = name.split()
    bad = []
    for line in shown.split("\n"):
        tokens = line.split()
        if all(t in words for t in tokens):
            continue
        if len(tokens) == 1 and ELLIPSIS in line:
            head, tail = line.split(ELLIPSIS, 1)
            if any(w.startswith(head) and w.endswith(tail) for w in words):
                continue
        bad.append(line)
    return bad


def raise_window(title):
    xdotool("search", "--name", "^%s$" % title, "windowraise")


class LabelsFit(AppCase):
    def launch_demo(self, **defaults):
        folder = os.path.dirname(self.media_path("x"))
        self.screen = ScreenWidgets(folder)
        self.texts_path = os.path.join(folder, "texts.plist")
        movies = []
        for name in CLIPS:
            movies += ["--play", make_counter_movie(self.media_path(name + (".mp4" if "264" in name else ".mov")), 10)]
        return self.launch(args=["--demo-project"] + movies,
                           defaults=dict(self.screen.defaults(), testHookShownTextsPath=self.texts_path, **defaults))

    def texts(self):
        got = read_plist(self.texts_path)
        return got["texts"] if got else []

    def test_the_bin_at_seven_columns_breaks_clip_names_between_words(self):
        self.launch_demo()
        screen = self.screen
        wait_for(lambda: sum(t["text"] in CLIPS for t in self.texts()) == 2, 30, "the bin's two clip names")
        # The bin's options inspector: its row in the Plugins tab, then its Options tab.
        screen.click_widget("the Plugins tab", **{"class": "tab", "text": "Plugins", "window": WORKSPACE})
        screen.click_widget("the Media Bin's row", **{"class": "row", "text": "Media Bin", "window": WORKSPACE})
        screen.click(screen.find_still("the inspector's Options tab", text="Options", window=WORKSPACE))
        box = screen.find_still("the Size automatically box", text="Size automatically", window=WORKSPACE)
        if box.get("checked"):
            screen.tick(box)
        screen.type_into(screen.find_still("the Columns field", name="columnsField", window=WORKSPACE), "7")
        raise_window("Media Bin")

        def clips():
            return [t for t in self.texts() if t["window"] == "Media Bin" and t["text"] in CLIPS]

        # At 7 columns a cell is narrower than "Counter H.264": the name takes two lines.
        shown = wait_for(lambda: (lambda c: len(c) == 2 and all("\n" in t["shown"] for t in c) and c)(clips()), 20,
                         lambda: "the clip names on two lines at 7 columns (shown: %r)" % [t["shown"] for t in clips()])
        problems = ["%r shown as %r" % (t["text"], t["shown"]) for t in shown if broken_words(t["text"], t["shown"])]
        self.assertEqual(problems, [], "clip names split inside a word")

        search = [t for t in self.texts() if t["window"] == "Media Bin" and t["name"] == "searchField"]
        self.assertTrue(search, "the bin's search field among the shown texts")
        self.assertTrue(search[0]["fits"], "the search field's placeholder shown as %r in %d px" % (search[0]["shown"], search[0]["w"]))

    def test_the_demos_bin_sized_automatically_shows_every_word_of_its_clip_names_whole(self):
        # As the demo opens: its bin picks the number of columns, and picks cells that hold the
        # names' words.
        self.launch_demo()

        def clips():
            return [t for t in self.texts() if t["window"] == "Media Bin" and t["text"] in CLIPS]
        shown = wait_for(lambda: (lambda c: len(c) == 2 and c)(clips()), 30, "the bin's two clip names")
        cut = ["%r shown as %r" % (t["text"], t["shown"]) for t in shown
               if ELLIPSIS in t["shown"] or any(set(line.split()) - set(t["text"].split()) for line in t["shown"].split("\n"))]
        self.assertEqual(cut, [], "clip names cut in the demo's bin")

    def test_the_layer_windows_tabs_show_their_titles_whole(self):
        app = self.launch_demo()

        def tabs():
            return [t for t in self.texts() if t["name"] == "tabStrip" and t["window"] not in ("Media Bin", WORKSPACE)]

        def cut(shown):
            return ["%r shown as %r" % (t["text"], t["shown"]) for t in shown if not t["fits"]]

        first = wait_for(lambda: (lambda t: len(t) >= 2 and t)(tabs()), 30, "the layer window's tabs")
        self.assertEqual(cut(first), [], "tabs with the first one chosen")
        # The last tab (composition), chosen by a click near its title's end in the strip.
        window, last = first[0]["window"], first[-1]
        win = wait_for(lambda: next(iter(app.windows(window)), None), 10,
                       lambda: "the layer window %r on the X server (windows: %s)" % (window, app.windows()))
        raise_window(window)
        xdotool("mousemove", "--sync", win["x"] + last["x"] + last["w"] - 4, win["y"] + last["y"] + last["h"] // 2,
                "click", "1")
        wait_for(lambda: any(t["text"] == "Size & Position" for t in self.texts()), 10, "the composition panel")
        self.assertEqual(cut(tabs()), [], "tabs with the last one chosen")

        # Renamed in the Layers tab, the layer's longer name goes into every title: the window
        # widens for them.
        screen = self.screen
        layer = first[0]["text"].rsplit(" ", 1)[0]
        screen.click(screen.find_still("the Layers tab", **{"class": "tab", "text": "Layers", "window": WORKSPACE}))
        screen.retype(screen.find_still("the layer's row", **{"class": "row", "text": layer, "window": WORKSPACE}),
                      "Background Loop")
        renamed = wait_for(lambda: (lambda t: len(t) >= 3 and all(x["text"].startswith("Background Loop ") for x in t) and t)(
            [t for t in tabs() if t["window"].startswith("Background Loop ")]), 10,
            lambda: "the renamed layer's tabs (shown: %r)" % [(t["window"], t["text"]) for t in tabs()])
        self.assertEqual(cut(renamed), [], "tabs of the renamed layer")

    def test_the_blend_pop_ups_inspector_shows_the_mode_names_whole(self):
        app = self.launch_demo()
        screen = self.screen
        tabs = wait_for(lambda: (lambda t: len(t) >= 3 and t)(
            [t for t in self.texts() if t["name"] == "tabStrip" and t["window"].startswith("Layer ")]), 30,
            "the layer window's tabs")
        window, last = tabs[0]["window"], tabs[-1]
        win = wait_for(lambda: next(iter(app.windows(window)), None), 10,
                       lambda: "the layer window %r on the X server (windows: %s)" % (window, app.windows()))
        raise_window(window)
        xdotool("mousemove", "--sync", win["x"] + last["x"] + last["w"] // 2, win["y"] + last["y"] + last["h"] // 2,
                "click", "1")
        composition = wait_for(lambda: next((w["title"] for w in screen.now()["windows"]
                                             if w["title"].startswith("Layer ") and w["title"].endswith(" Composition")), None),
                               10, "the layer window on its composition tab")
        screen.click(screen.find_still("the Blend Mode tab", **{"class": "tab", "text": "Blend Mode", "window": composition}))
        # A click on the pop-up opens its menu and inspects it: the Inspector lists the menu's items.
        screen.click(screen.find_still("the blend pop-up", window=composition, text="Addition.metal"))
        if quietly(lambda: screen.find("the pop-up's menu", 5, **{"class": "menu item"})):
            key("Escape")

        def names():
            return [t for t in self.texts() if t["window"] == "Inspector" and t["name"] == "itemTable"
                    and t["text"].endswith(".metal")]
        rows = wait_for(lambda: (lambda n: len(n) >= 5 and n)(names()), 20,
                        lambda: "the pop-up's items in the Inspector (shown: %r)" % sorted(
                            {(t["window"], t["name"]) for t in self.texts()}))
        cut = ["%r shown as %r in %d px" % (t["text"], t["shown"], t["w"]) for t in rows if not t["fits"]]
        self.assertEqual(cut, [], "the blend modes' names cut in the Inspector's item list")

    def test_the_assets_tab_shows_its_buttons_and_names_whole(self):
        folder = os.path.dirname(self.media_path("x"))
        screen = self.screen = ScreenWidgets(folder)
        self.texts_path = os.path.join(folder, "texts.plist")
        self.launch(defaults=dict(screen.defaults(), testHookShownTextsPath=self.texts_path))
        screen.click(screen.find_still("the Assets tab", **{"class": "tab", "text": "Assets", "window": WORKSPACE}))
        buttons = ("newFavorite", "deleteFavorite", "removeFromFavorite", "duplicateAsset", "deleteAsset", "cleanMissing",
                   "enableAll", "disableAll", "newChain", "turnAllFXOn", "turnAllFXOff")
        lists = ("assetCategories", "assetList")

        def page():
            return [t for t in self.texts() if t["window"] == WORKSPACE and t["name"] in buttons + lists]
        # Every button, and the effects' names (the first page's, "Perspective Transform" among them).
        shown = wait_for(lambda: (lambda p: sum(t["name"] in buttons for t in p) == len(buttons)
                                  and any(t["name"] == "assetList" and t["text"] == "Perspective Transform" for t in p)
                                  and p)(page()), 20,
                         lambda: "the asset page's buttons and names (shown: %r)" % [t["text"] for t in page()])
        cut = ["%s %r shown as %r in %d px" % (t["name"], t["text"], t["shown"], t["w"]) for t in shown if not t["fits"]]
        self.assertEqual(cut, [], "the asset page's texts cut")
        overlapping = ["%r over %s" % (t["text"], t["overlaps"]) for t in shown if t["overlaps"]]
        self.assertEqual(overlapping, [])

    def test_a_refused_theme_file_is_told_on_the_screen(self):
        broken = self.media_path("Broken.mirxcolors")
        with open(broken, "w") as f:
            f.write("{ half a file")
        folder = os.path.dirname(self.media_path("x"))
        screen = self.screen = ScreenWidgets(folder)
        self.launch(defaults=screen.defaults())
        screen.menu("Edit", "Preferences…", window=WORKSPACE)
        screen.window(PREFS)
        screen.click(screen.find_still("the Themes row", window=PREFS, **{"class": "row", "text": "Themes"}))
        screen.click(screen.find_still("the Import button", window=PREFS, text="Import…"))
        screen.file_dialog("Import Theme", broken)
        told = wait_for(lambda: next((w for w in screen.find_all(**{"class": "QLabel"})
                                      if "Broken.mirxcolors" in (w.get("text") or "") and w["window"] != PREFS), None),
                        20, "a message naming the refused file")
        self.assertIn("not a theme", told["text"].lower(), "the message says why")
        raise_window(told["window"])
        screen.click(screen.find_still("the message's OK", window=told["window"], **{"class": "QPushButton", "text": "OK"}))
        screen.gone(window=told["window"])

    def test_a_recorder_whose_folder_cannot_be_written_says_so_after_records_alert(self):
        # A file where the folder should be: no user, root neither, can write into it.
        blocked = self.media_path("Recordings")
        open(blocked, "w").close()
        folder = os.path.dirname(self.media_path("x"))
        screen = self.screen = ScreenWidgets(folder)
        self.launch(defaults=dict(screen.defaults(), PLCaptureDefaultDestination=blocked + "/"))
        screen.add_plugin("Movie Recorder", window=WORKSPACE)
        screen.click_widget("the recorder's row", **{"class": "row", "text": RECORDER, "window": WORKSPACE})
        raise_window(RECORDER)
        screen.click(screen.find_still("the recorder's Record button", name="vidCapToggle", window=RECORDER))
        # The alert, where the box shows, answered as a performer would.
        alert = "Recording could not be started"
        if quietly(lambda: screen.window(alert, 10)):
            raise_window(alert)
            screen.click(screen.find_still("the alert's OK", window=alert, **{"class": "QPushButton", "text": "OK"}))
            screen.gone(window=alert)

        def status():
            return screen.find("the recorder's status line", name="statusView", window=RECORDER).get("text") or ""
        wait_for(lambda: "folder" in status().lower(), 10,
                 lambda: "the status line to name the folder (shown: %r)" % status())
        self.assertIn("can't write", status().lower())


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
