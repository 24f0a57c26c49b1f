"""End-to-end cases of a show begun from the demo project and of one reopened with its media
moved: a Control Surface added from the Plugins tab's plus menu to the freshly made demo is asked
about at Ctrl+Shift+S and kept by the question's "Update Preset and Save", as it is in a later
launch that opens the demo made then, and is back in the Plugins tab when the saved file is opened
again; the clip a layer played when the show was saved plays again
on the output as soon as Smart Relink found its moved movie, with no clip triggered. The demo is
made as scripts/run makes it (a clean HOME, --demo-project with played movies); the plugin, the
keys, the question's buttons, the Save panel, the tabs and the missing-files alert are the
performer's clicks and keys (xdotool); the relink case's set-up (clips, the trigger before the
save, the save) goes through the media-bin and project hooks (shell/TestHooks.h).
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_demo_save.py DemoSave.test_a_surface_added_to_the_demo_is_asked_about_kept_and_reopened
"""
import json
import os
import plistlib
import shutil
import sys
import tempfile

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import (OUTPUT_WINDOW, AppCase, MirxApp, ScreenWidgets, make_counter_movie, press_keys,  # noqa: E402
                      run_cases, wait_for, wait_for_plist, xdotool)
from test_e2e_media_bin import make_colour_movie  # noqa: E402
from test_e2e_projects import ProjectHooks, strings_in  # noqa: E402
import test_e2e_relink  # noqa: E402

UNSAVED = "<Unsaved Project>"
SURFACE = "Control Surface"


class DemoSave(AppCase):

    def folder(self):
        d = tempfile.mkdtemp(prefix="mirx-e2e-demo-save-")
        self.addCleanup(lambda: shutil.rmtree(d, ignore_errors=True))
        return d

    def workspace_window(self, app, title):
        return wait_for(lambda: app.windows(title)[:1], 30,
                        lambda: "the workspace window %r (windows: %s)" % (title, [w["name"] for w in app.windows()]))[0]

    def show_tab(self, screen, tab, window):
        screen.click(screen.find_still("the %s tab" % tab, **{"class": "tab", "text": tab, "window": window}))
        screen.find("the %s tab shown" % tab, **{"class": "tab", "text": tab, "window": window, "current": True})

    def add_surface_and_save(self, app, screen, path):
        """The performer adds a surface to the demo's workspace and saves with Ctrl+Shift+S; the
        demo's preset lacks the surface, so the save asks, and the question's first button keeps
        it. Answers the saved file."""
        screen.add_plugin(SURFACE, window=UNSAVED)
        screen.find_still("the Plugins tab's row of the surface", timeout=30,
                          **{"class": "row", "text": SURFACE, "window": UNSAVED})
        press_keys(self.workspace_window(app, UNSAVED), "ctrl+shift+s")
        screen.click(screen.find_still("the save's question about the changed workspace", timeout=20,
                                       **{"class": "QPushButton", "text": "Update Preset and Save"}))
        screen.file_dialog("Save Project", path)
        wait_for(lambda: os.path.exists(path), 20, "the show written to %s" % path)
        saved = plistlib.loads(open(path, "rb").read())
        self.assertIn(SURFACE, set(strings_in(saved["_prsts"])), "the surface in the saved preset")
        return saved

    def test_a_surface_added_to_the_demo_is_asked_about_kept_and_reopened(self):
        folder = self.folder()
        movies = [make_counter_movie(os.path.join(folder, n), seconds=6) for n in ("Counter A.mp4", "Counter B.mp4")]
        screens = [ScreenWidgets(tempfile.mkdtemp(dir=folder)) for _ in range(3)]   # one per launch
        screen = screens[0]
        # The launch that makes the demo from the played movies.
        app = MirxApp(args=["--demo-project"] + [a for m in movies for a in ("--play", m)], fresh=True,
                      defaults=screen.defaults())
        self.addCleanup(lambda: app.close(failed=self._failed()))
        app.start(ready_timeout=60)
        demo = os.path.join(app.data, "mirx", "Demo.mirx6")
        wait_for(lambda: os.path.exists(demo), 60, "the demo project made at %s" % demo)
        made = open(demo, "rb").read()
        path = os.path.join(folder, "show.mirx6")
        self.add_surface_and_save(app, screen, path)
        app.close()

        # A later launch opens the demo made then, with the preset name another show left stored.
        screen = screens[1]
        later = MirxApp(args=["--demo-project"], fresh=True, defaults=dict(screen.defaults(), lastPresetName="Preset 1"))
        self.addCleanup(lambda: later.close(failed=self._failed()))
        os.makedirs(os.path.join(later.data, "mirx"))
        with open(os.path.join(later.data, "mirx", "Demo.mirx6"), "wb") as f:
            f.write(made)
        later.start(ready_timeout=60)
        # The demo is open once its second layer's window is up (a new project has one layer).
        wait_for(lambda: [w for w in later.windows() if w["name"].startswith("Layer 2 ")], 60,
                 lambda: "the demo's second layer (windows: %s)" % [w["name"] for w in later.windows()])
        self.add_surface_and_save(later, screen, os.path.join(folder, "later.mirx6"))
        later.close()

        # The first show opened again: the surface is back in the Plugins tab.
        screen = screens[2]
        again = MirxApp(args=[path], defaults=screen.defaults())
        self.addCleanup(lambda: again.close(failed=self._failed()))
        again.start(ready_timeout=60)
        self.workspace_window(again, "show")
        self.show_tab(screen, "Plugins", "show")
        screen.find_still("the surface's row after the reopen", timeout=30,
                          **{"class": "row", "text": SURFACE, "window": "show"})

    def test_the_layer_playing_at_the_save_plays_again_once_relinked(self):
        folder = self.folder()
        footage = os.path.join(folder, "Footage")
        os.makedirs(footage)
        movies = [make_colour_movie(os.path.join(footage, n), c) for n, c in (("red.mov", "red"), ("blue.mov", "blue"))]
        hooks = ProjectHooks(folder)
        bin_state, bin_commands = os.path.join(folder, "bin.plist"), os.path.join(folder, "bin-commands.jsonl")
        open(bin_commands, "w").close()
        bin_defaults = {"testHookMediaBinStatePath": bin_state, "testHookMediaBinCommandsPath": bin_commands}

        def bin_command(**command):
            with open(bin_commands, "a") as f:
                f.write(json.dumps(command) + "\n")

        # Set-up: the blue movie plays on the layer when the show is saved.
        app = self.launch(defaults=hooks.defaults(**bin_defaults))
        wait_for_plist(bin_state, lambda s: s.get("name"), "the new project's media bin")
        bin_command(op="addFiles", paths=movies)
        wait_for_plist(bin_state, lambda s: s.get("clips", [])[:2] == movies, "the movies as the page's clips")
        bin_command(op="trigger", index=1)
        wait_for_plist(bin_state, lambda s: s.get("topLayerFile", {}).get("media") == movies[1], "the blue movie playing")
        self.wait_for_picture((0, 0, 255), tolerance=40)
        path = os.path.join(folder, "show.mirx6")
        self.assertIs(hooks.run("saveAs", path=path).get("lastResult"), True)
        app.close()

        # The footage moves into the next launch's home; the show is opened from the command line.
        os.remove(bin_state)
        open(bin_commands, "w").close()
        again = MirxApp(args=[path], defaults=bin_defaults)
        self.addCleanup(lambda: again.close(failed=self._failed()))
        moved = os.path.join(again.home, "Archive", "Footage")
        os.makedirs(os.path.dirname(moved))
        shutil.move(footage, moved)
        want = [os.path.join(moved, os.path.basename(m)) for m in movies]
        again.start()
        alert = wait_for(lambda: [w for w in again.windows("Mirx") if (w["x"], w["y"], w["w"], w["h"]) != OUTPUT_WINDOW],
                         40, lambda: "the missing-files alert (windows: %r)" % again.windows())[0]
        test_e2e_relink.Relink.click_default_button(self, alert)
        wait_for_plist(bin_state, lambda s: s.get("clips", [])[:2] == want, "the clips relinked to the moved movies",
                       timeout=40)
        # No clip is triggered: the layer that played the blue movie shows it again.
        self.wait_for_picture((0, 0, 255), tolerance=40, timeout=30)


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
