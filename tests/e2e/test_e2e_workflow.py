"""End-to-end case of a performer's whole evening, by mouse and keys: a new project, four movies
added through the media bin's file dialog, three layers made in the Layers tab, clips triggered by
a click on the bin's grid, by a learned key, a learned OSC message and a learned JACK MIDI note,
two presets with fades made in the Presets tab, saved by Ctrl+S, quit by Ctrl+Q and opened again:
what the file holds and what the screen shows come back equal.
Every step goes through the real widgets (xdotool); the hooks only read back where the widgets
are ("testHookWidgetsPath") and what the bin and the project hold ("testHookMediaBinStatePath",
"testHookProjectStatePath"; shell/TestHooks.h).
Run: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_workflow.py Workflow.test_a_show_made_by_hand_saves_quits_and_reopens_as_it_was
"""
import os
import plistlib
import sys
import time

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import (AppCase, JackMidiOut, ScreenWidgets, free_udp_port, grab, key, mean_rgb, near,  # noqa: E402
                      osc_ports, point_at, read_plist, run_cases, send_osc, type_text, wait_for, wait_for_plist,
                      xdotool)
from test_e2e_media_bin import COLOURS, make_colour_movie  # noqa: E402
from test_e2e_projects import ProjectHooks  # noqa: E402
from test_e2e_save_reopen import QUIT_TITLE  # noqa: E402

KEY = "k"            # the key learned for the first clip
OSC_ADDRESS = "/e2e/clip"
NOTE = 64            # the note learned for the third clip
FADES = [(0.5, 1.0), (2.0, 0.25)]   # (out, in) of the two presets


class Workflow(AppCase):

    def launch_show(self, folder, args=(), kept=None):
        """Starts Mirx6 with the hooks' files in folder; kept: the user defaults a former launch
        left, as the same performer's machine keeps them from one launch to the next."""
        self.bin_path = os.path.join(folder, "bin.plist")
        self.hooks = ProjectHooks(folder)
        self.project_path = self.hooks.state_path
        for p in (self.bin_path, self.project_path):
            if os.path.exists(p):
                os.remove(p)
        self.screen = ScreenWidgets(folder)
        if os.path.exists(self.screen.path):
            os.remove(self.screen.path)
        defaults = dict(kept or {}, **osc_ports(self.osc_port), testHookMediaBinStatePath=self.bin_path,
                        **self.hooks.defaults(), **self.screen.defaults())
        self.app = self.launch(args=list(args), defaults=defaults)
        return self.app

    def bin(self, test=lambda s: True, what="the media bin's state", timeout=20):
        return wait_for_plist(self.bin_path, test, what, timeout)

    def project(self, test=lambda s: True, what="the project's state", timeout=30):
        return wait_for_plist(self.project_path, test, what, timeout)

    def picture(self, want, what):
        last = []

        def check():
            last[:] = [mean_rgb(grab())]
            return near(last[0], want, 30)
        wait_for(check, 20, lambda: "the output to show %s (%s); last seen %s" % (what, want, last), interval=0.2)

    # ---- the steps, each through the widget a performer uses

    def menu_item(self, text, what=None):
        """Clicks the item of the open menu."""
        return self.screen.click_widget(what or text, **{"class": "menu item", "text": text, "enabled": True})

    def tab(self, title):
        """Clicks the workspace window's tab."""
        self.screen.click(self.screen.scroll_to("the %r tab" % title, self.workspace_title, **{"class": "tab", "text": title}))
        self.screen.find("the %r tab shown" % title, **{"class": "tab", "text": title, "current": True})

    def add_movies_by_the_bins_dialog(self, paths):
        # Right-clicked on the first cell: the movies go in from there. Just after launch the bin's
        # window still takes its place and its pane its widths (on a busy machine the grid is first
        # seen some 50 px off, a cell over): the cell is aimed at once the grid holds still.
        grid = self.screen.find_still("the bin's grid", name="MediaBrowserTriggerScrollView", window="Media Bin")
        x, y = grid["rect"][:2]
        point_at(x + 20, y + 20)
        xdotool("click", "3")
        self.menu_item("Load Files from Disk...")
        field = self.screen.find("the dialog's file name field", window="Import Files", name="fileNameEdit")
        # The dialog offers a name of its own ("Movies"): typed over.
        self.screen.click(field)
        key("ctrl+a")
        type_text(os.path.dirname(paths[0]) + "/")
        key("Return")
        time.sleep(0.5)
        self.screen.click(field)
        key("ctrl+a")
        type_text(" ".join('"%s"' % os.path.basename(p) for p in paths))
        key("Return")
        wait_for(lambda: not [w for w in self.screen.now()["windows"] if w["title"] == "Import Files"], 20,
                 "the dialog to close")
        self.loaded()

    def loaded(self):
        """The files' progress window closed: the performer waits for it, as it shows the files loading."""
        wait_for(lambda: not [w for w in self.screen.now()["windows"] if w["title"] == "Loading Files"], 30,
                 "the Loading Files window to close")

    def make_layers(self, count):
        self.tab("Layers")
        for _ in range(count - len(self.project()["layers"])):
            before = len(self.project()["layers"])
            self.screen.click(self.screen.scroll_to("the Layers tab's plus button", self.workspace_title, name="plus"))
            self.project(lambda s: len(s["layers"]) == before + 1, "a layer more")

    def learn_next(self, row, do, src_test, what):
        """Learns one trigger for the bin's row through its inspector's Learn button."""
        # The receiver inspector in the Inspector window has a Learn button of its own.
        learn = self.screen.scroll_to("the bin inspector's Learn button", self.workspace_title, text="Learn")
        if row > 0:
            # Learn teaches the selected row; "+" beside it adds a row and selects it.
            plus = self.screen.find("the bin inspector's + button", text="+", window=self.workspace_title,
                                    rect=lambda r: r[1] == learn["rect"][1])
            self.screen.click(plus)
            self.bin(lambda s: len(s.get("rows", [])) == row + 1, "row %d added" % (row + 1))
            self.screen.click_widget("the triggers table's row %d" % (row + 1), **{
                "class": "row", "window": self.workspace_title, "text": str(row + 1),
                "rect": lambda r: learn["rect"][1] - 300 < r[1] < learn["rect"][1]})
            # The selected row shows in the receiver inspector, whose Learn teaches it.
            learn = self.screen.scroll_to("the receiver inspector's Learn button", "Inspector", text="Learn")
        self.screen.click(learn)
        wait_for(lambda: do() or src_test((self.bin().get("rows") or [None] * (row + 1))[row:row + 1]), 20,
                 what, interval=0.5)

    def save_by_ctrl_s(self, path):
        main = self.screen.window(self.workspace_title)
        point_at(main["rect"][0] + 20, main["rect"][1] + 40)
        key("ctrl+s")
        field = self.screen.find("the save dialog's file name field", window="Save Project", name="fileNameEdit")
        self.screen.click(field)
        key("ctrl+a")
        type_text(path)
        key("Return")
        wait_for(lambda: os.path.exists(path), 20, "Ctrl+S to write %s" % path)

    # ---- the case

    def test_a_show_made_by_hand_saves_quits_and_reopens_as_it_was(self):
        folder = os.path.dirname(self.media_path("x"))
        movies = os.path.join(folder, "movies")
        os.makedirs(movies)
        paths = [make_colour_movie(os.path.join(movies, "%d-%s.mov" % (i, name)), name)
                 for i, (name, _) in enumerate(COLOURS[:4])]
        show = os.path.join(folder, "show.mirx6")
        self.osc_port = free_udp_port()
        with JackMidiOut("e2e-workflow-keys") as midi:
            self.launch_show(folder)
            self.workspace_title = "<Unsaved Project>"
            self.project(lambda s: len(s.get("layers", [])) == 1, "the new project's layer")
            self.screen.window("Media Bin")

            # Four movies through the bin's own file dialog.
            self.add_movies_by_the_bins_dialog(paths)
            self.bin(lambda s: s.get("clips", [])[:4] == paths, "the four movies as the page's clips")

            # Three layers from the Layers tab's plus button.
            self.make_layers(3)

            # A click on the grid's fourth cell plays it on the bin's layer.
            cells = self.bin(lambda s: len(s.get("cells", [])) >= 4, "the grid's cells")["cells"]
            point_at(*cells[3])
            xdotool("click", "1")
            self.picture(COLOURS[3][1], "the clicked clip")

            # Triggers learned in the bin's inspector: a key, an OSC message, a MIDI note.
            grid = self.screen.find("the bin's grid", name="MediaBrowserTriggerScrollView", window="Media Bin")
            self.open_bin_inspector(grid)
            wait_for(midi.connected, 20, "Mirx6 to connect to %s" % midi.port)
            bin_window = self.screen.window("Media Bin")

            def press_key():
                point_at(*self.screen.centre(bin_window))
                key(KEY)
            self.learn_next(0, press_key, lambda r: r and r[0] and r[0].startswith("/Key"), "the key learned for clip 1")
            self.learn_next(1, lambda: send_osc(self.osc_port, OSC_ADDRESS, 1.0),
                            lambda r: r == ["/OSC" + OSC_ADDRESS], "the OSC message learned for clip 2")
            self.learn_next(2, lambda: midi.send(0x90, NOTE, 100) or midi.send(0x80, NOTE, 0),
                            lambda r: r and r[0] and r[0].endswith("note [%d]" % NOTE), "the note learned for clip 3")
            rows = self.bin()["rows"][:3]
            self.end_inspection()

            press_key()
            self.picture(COLOURS[0][1], "the clip of the learned key")
            send_osc(self.osc_port, OSC_ADDRESS, 1.0)
            send_osc(self.osc_port, OSC_ADDRESS, 0.0)
            self.picture(COLOURS[1][1], "the clip of the learned OSC message")
            midi.send(0x90, NOTE, 100)
            midi.send(0x80, NOTE, 0)
            self.picture(COLOURS[2][1], "the clip of the learned note")

            # Two presets from the Presets tab, each with its fades typed into the preset inspector.
            self.tab("Presets")
            for n, (fade_out, fade_in) in enumerate(FADES):
                self.screen.click(self.screen.scroll_to("the Presets tab's New button", self.workspace_title, name="newButton"))
                s = self.project(lambda s: len(s.get("presets", [])) == n + 1, "preset %d made" % (n + 1))
                row = self.screen.scroll_to("preset %d's row" % (n + 1), self.workspace_title, name="presetsOutline",
                                            text=s["presets"][n])
                self.screen.click(row)
                for name, value in (("fadeOutDurationField", fade_out), ("fadeInDurationField", fade_in)):
                    field = self.screen.scroll_to(name, self.workspace_title, name=name)
                    self.screen.click(field, double=True)
                    key("ctrl+a")
                    type_text(str(value))
                    key("Return")
                if n == 0:   # the second preset shows another clip
                    send_osc(self.osc_port, OSC_ADDRESS, 1.0)
                    send_osc(self.osc_port, OSC_ADDRESS, 0.0)
                    self.picture(COLOURS[1][1], "the OSC clip for the second preset")
            presets = self.project(lambda s: len(s.get("presets", [])) == 2, "two presets")["presets"]

            # Ctrl+S asks where, then writes; Ctrl+Q quits without a word of unsaved changes.
            self.save_by_ctrl_s(show)
            self.workspace_title = "show"
            # An open inspects nothing: the screen before is taken likewise.
            self.end_inspection()
            before_screen = self.what_the_screen_shows()
            before_bin = self.bin()
            before_project = self.project(lambda s: s.get("path") == show, "the saved path")
            alerts = len(before_project.get("alerts", []))
            # The quit question's "Yep", as the performer would click it.
            self.hooks.run("answerAlerts", answers={QUIT_TITLE: 1002})
            key("ctrl+q")
            self.app.wait_exit(30)
            told = read_plist(self.project_path, {}).get("alerts", [])[alerts:]
            self.assertFalse([a for a in told if "Unsaved" in a], "quit right after a save warned: %s" % told)
            saved = plistlib.load(open(show, "rb"))
            kept = self.app.read_defaults()
            self.app.close()

            # Opened again: the file, the bin, the layers, the presets and their fades as they were.
            self.launch_show(folder, args=[show], kept=kept)
            self.workspace_title = "show"
            after_project = self.project(lambda s: s.get("path") == show and s.get("presets") == presets,
                                         "the show opened with its presets")
            for key_name in ("layers", "layerTree", "presets", "plugins", "pages", "lastPresetName"):
                self.assertEqual(after_project.get(key_name), before_project.get(key_name), key_name)
            after_bin = self.bin(lambda s: s.get("clips", [])[:4] == paths and s.get("rows", [])[:3] == rows,
                                 "the bin's clips and learned rows back")
            for key_name in ("name", "pages", "shownPage", "clips", "layer", "rows"):
                self.assertEqual(after_bin.get(key_name), before_bin.get(key_name), key_name)
            # The reopened show's windows take their titles and frames a moment after its state is
            # back (on a busy machine two seconds later, the workspace still "<Unsaved Project>"):
            # the screen is read once its windows stand as they did.
            seen = []
            wait_for(lambda: seen.append(self.windows_shown()) or seen[-1] == before_screen["windows"], 20,
                     lambda: "the windows as before the quit, %s (last seen %s)" % (before_screen["windows"], seen[-1:]))
            self.assertEqual(self.what_the_screen_shows(), before_screen)
            for p, (fade_out, fade_in) in zip(saved["_prsts"]["prsts"][-2:], FADES):
                self.assertEqual((p.get("fdOut"), p.get("fdIn")), (fade_out, fade_in), p.get("name"))

            # The learned triggers work again.
            press_key()
            self.picture(COLOURS[0][1], "the learned key's clip after reopening")
            midi.send(0x90, NOTE, 100)
            midi.send(0x80, NOTE, 0)
            self.picture(COLOURS[2][1], "the learned note's clip after reopening")

    def open_bin_inspector(self, grid):
        """Hardware learn on from the Workspace menu, a click on the bin's grid inspects the bin."""
        self.screen.menu("Workspace", "Hardware Learn Toggle")
        self.screen.click(grid)
        self.screen.menu("Workspace", "Hardware Learn Toggle")
        self.screen.find("the bin inspector's Learn button", text="Learn", window=self.workspace_title)

    def end_inspection(self):
        """Nothing inspected: in the Plugins tab the bin's row clicked, then the list's empty space
        below the rows, which leaves no plugin, layer or preset inspected."""
        self.tab("Plugins")
        row = self.screen.scroll_to("the Plugins tab's Media Bin row", self.workspace_title,
                                    **{"class": "row", "text": "Media Bin"})
        self.screen.click(row)
        x, y, w, h = row["rect"]
        point_at(x + w // 2, y + 6 * h)
        xdotool("click", "1")
        self.screen.gone(**{"window": self.workspace_title, "text": "Learn"})

    def windows_shown(self):
        """The titles and frames of the windows on the screen."""
        # The inspector window that emptied stays open at no size: nothing of it shows.
        return sorted((w["title"], tuple(w["rect"])) for w in self.screen.now()["windows"] if w["rect"][2] and w["rect"][3])

    def what_the_screen_shows(self):
        """The windows' titles and frames, the Layers and Presets tabs' rows and the output's colour."""
        # An open shows its files' progress until the last has loaded; on a busy machine that
        # is after the project's state is back.
        self.loaded()
        windows = self.windows_shown()
        self.tab("Layers")
        # The Layers list: the rows above its own plus button, not those of the panels below it.
        plus = self.screen.find("the Layers tab's plus button", name="plus", window=self.workspace_title)
        layers = [w["text"] for w in self.screen.find_all(**{"class": "row", "window": self.workspace_title,
                                                             "rect": lambda r: r[1] < plus["rect"][1]})]
        self.tab("Presets")
        presets = [w["text"] for w in self.screen.find_all(**{"class": "row", "name": "presetsOutline"})]
        colour = tuple(round(c / 32) for c in mean_rgb(grab()))
        return dict(windows=windows, layers=layers, presets=presets, colour=colour)


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
