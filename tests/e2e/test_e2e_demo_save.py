"""End-to-end cases of a show begun from the demo project: a Control Surface added from the Plugins
tab's plus menu to the freshly made demo (an Undo pressed first finds nothing of the making to take
back) is asked about at Ctrl+Shift+S, kept by the question's "Update Preset and Save" and back in
the Plugins tab when the saved file is opened again; in a later launch that opens the demo made
then, the question's "Save Without Them" leaves it out of the file and the quit question still
tells of unsaved changes. The demo is made as scripts/run makes it (a clean HOME, --demo-project
with played movies); the plugin, the keys, the questions' buttons, the Save panel and the tabs are
the performer's clicks and keys (xdotool), found through the read-only hook "testHookWidgetsPath".
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_demo_save.py DemoSave.test_a_surface_added_to_the_demo_is_asked_about_kept_and_reopened
"""
import os
import plistlib
import shutil
import sys
import tempfile

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import AppCase, MirxApp, ScreenWidgets, make_counter_movie, press_keys, run_cases, wait_for  # noqa: E402
from test_e2e_projects import strings_in  # noqa: E402

UNSAVED = "<Unsaved Project>"
SURFACE = "Control Surface"
UNSAVED_QUIT = "Are you sure you want to quit? Unsaved changes will be lost!"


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

    def add_surface_and_save(self, app, screen, path, keep=True):
        """The performer adds a surface to the demo's workspace and saves with Ctrl+Shift+S; the
        demo's preset lacks the surface, so the save asks: "Update Preset and Save" (keep) puts it
        into the saved preset, "Save Without Them" leaves it out and the quit question then still
        tells of unsaved changes."""
        screen.add_plugin(SURFACE, window=UNSAVED)
        screen.find_still("the Plugins tab's row of the surface", timeout=30,
                          **{"class": "row", "text": SURFACE, "window": UNSAVED})
        press_keys(self.workspace_window(app, UNSAVED), "ctrl+shift+s")
        answer = "Update Preset and Save" if keep else "Save Without Them"
        screen.click(screen.find_still("the save's question about the changed workspace", timeout=20,
                                       **{"class": "QPushButton", "text": answer}))
        screen.file_dialog("Save Project", path)
        wait_for(lambda: os.path.exists(path), 20, "the show written to %s" % path)
        saved = plistlib.loads(open(path, "rb").read())
        self.assertEqual(SURFACE in set(strings_in(saved["_prsts"])), keep, "the surface in the saved preset")
        if not keep:
            title = os.path.splitext(os.path.basename(path))[0]
            press_keys(self.workspace_window(app, title), "ctrl+q")
            screen.find_still("the quit question", timeout=20, **{"class": "QLabel", "text": UNSAVED_QUIT})
            screen.click(screen.find_still("the quit question's Nope", **{"class": "QPushButton", "text": "Nope"}))
            screen.gone(**{"class": "QLabel", "text": UNSAVED_QUIT})
            self.assertTrue(app.running())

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
        # Making the demo is no step of the performer's: an Undo right after it leaves it as made.
        press_keys(self.workspace_window(app, UNSAVED), "ctrl+z")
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
        self.add_surface_and_save(later, screen, os.path.join(folder, "later.mirx6"), keep=False)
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


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
