"""End-to-end cases of the generator files whose runtime does not exist on Linux (Quartz Composer,
Vuo, TouchDesigner): played on the top layer, they are held, say that they cannot run, show
nothing and leave the app running; their stored settings come back unchanged through the project saved
by File > Save As and given at the next launch.
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_inert_generators.py InertGenerators.test_each_kind_is_held_and_says_it_cannot_run
"""
import os
import plistlib
import sys
import time

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import AppCase, run_cases, wait_for  # noqa: E402
from test_e2e_generators import project_menus, saved_file_player  # noqa: E402

BLACK = (0, 0, 0)

# (extension, file type, the notice's start); the contents would do something if run or parsed.
KINDS = (
    ("qtz", 2, "MediaPlayerQC: Quartz Composer compositions cannot run on this system"),
    ("vuo", 37, "MediaPlayerVuo: Vuo compositions cannot run on this system"),
    ("tox", 45, "MediaPlayerTD: TouchDesigner components cannot run on this system"),
)
CONTENTS = b"#!/bin/sh\ntouch \"$HOME/ran\"\n" + bytes(range(256))

# Quartz Composer content is disabled by default; enabled, its compositions reach the player.
QC_ENABLED = {"CIQCWarningKeyv2": 0}


def shows_notice(screen, notice):
    """Waits for the layer source panel's label that says the kind cannot run."""
    sentence = notice.split(": ", 1)[1]
    screen.find("the panel's notice %r" % sentence, **{"class": "QLabel", "text": lambda t: (t or "").startswith(sentence)})


class InertGenerators(AppCase):
    def composition(self, extension):
        path = self.media_path("comp." + extension)
        with open(path, "wb") as f:
            f.write(CONTENTS)
        os.chmod(path, 0o755)
        return path

    def test_each_kind_is_held_and_says_it_cannot_run(self):
        for extension, _, notice in KINDS:
            with self.subTest(kind=extension):
                path = self.composition(extension)
                app = self.launch(args=["--play", path], defaults=QC_ENABLED)
                wait_for(lambda: notice in app.log_text(), 30, "the notice %r in the log" % notice)
                # Nothing renders: the layer shows nothing, and the passes keep going.
                self.wait_for_picture(BLACK)
                time.sleep(2)
                self.assertTrue(app.running(), "Mirx6 keeps running with a %s on its top layer" % extension)
                self.assertNotIn("SHOULD BE OVERRIDDEN", app.log_text())
                self.assertFalse(os.path.exists(os.path.join(app.home, "ran")), "the file was never run")
                app.close()

    def test_stored_settings_come_back_unchanged_through_save_and_load(self):
        """Each kind's layer, its settings set up as a restore would, saved by File > Save As; the
        project given at the next launch holds the layer again, and saved again keeps the same
        file player."""
        for extension, _, notice in KINDS:
            with self.subTest(kind=extension):
                path = self.composition(extension)
                current = {"uiBuilder": {"speed": {"val": 0.25}}, "builtInUIItems": {"txtFile": {"fileString": "t"}},
                           "lclPrsts": {"presetType": "FPVu", "newer": [1, True]}, "zzLaterKey": [1, "two", b"\x00\xff"]}
                folder = os.path.dirname(self.media_path("x"))
                menus = project_menus(folder)
                app = self.launch(args=["--play", path],
                                  defaults=menus.hooks.defaults(testHookTopLayerFilePlayer={"currentSource": current},
                                                                **QC_ENABLED, **menus.screen.defaults()))
                wait_for(lambda: notice in app.log_text(), 30, "the notice %r in the log" % notice)
                shows_notice(menus.screen, notice)
                saved = os.path.join(folder, "inert-%s.mirx6" % extension)
                s = menus.save_as(saved)
                self.assertEqual(s["path"], saved, s.get("alerts"))
                player = saved_file_player(saved)
                self.assertEqual(player["path"], path)
                self.assertEqual(player["currentSource"], current, "the source's settings as stored")
                self.assertTrue(app.running())
                app.close()

                menus = project_menus(folder)
                again = self.launch(args=[saved], defaults=menus.hooks.defaults(**QC_ENABLED, **menus.screen.defaults()))
                menus.hooks.state(lambda s: s.get("path") == saved, "the saved project opened")
                wait_for(lambda: notice in again.log_text(), 30, "the notice %r in the log" % notice)
                # The layer's panel, opened with the project, is up before the menu is (a window
                # shown meanwhile closes an open menu).
                shows_notice(menus.screen, notice)
                self.wait_for_picture(BLACK)
                resaved = os.path.join(folder, "inert-%s-again.mirx6" % extension)
                menus.save_as(resaved)
                # Should the workspace have moved on from the opened preset, the save asks and its
                # first answer updates the preset from the running layer: what is compared then.
                s = menus.hooks.state(lambda s: s["path"] == resaved, "the project saved as %s" % resaved)
                self.assertEqual([a for a in s["alerts"] if not a.startswith("Save Project:")], [])
                self.assertEqual(plistlib.dumps(saved_file_player(resaved)), plistlib.dumps(player),
                                 "the saved file player is the same byte for byte")
                self.assertTrue(again.running())
                again.close()


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
