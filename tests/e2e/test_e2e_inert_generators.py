"""End-to-end cases of the generator files whose runtime does not exist on Linux (Quartz Composer,
Vuo, TouchDesigner): played on the top layer, they are held, say that they cannot run, show
nothing and leave the app running; their stored settings go back into the layer without trouble.
The harness has no way to save a project, so the byte-for-byte round trip is the unit tests'.
Run one case: MIRX6=build/Mirx6 python3 tests/e2e/test_e2e_inert_generators.py InertGenerators.test_each_kind_is_held_and_says_it_cannot_run
"""
import os
import sys
import time

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import AppCase, mean_rgb, grab, near, run_cases, wait_for  # noqa: E402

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

    def test_stored_settings_go_back_into_the_layer(self):
        for extension, file_type, notice in KINDS:
            with self.subTest(kind=extension):
                path = self.composition(extension)
                stored = {"path": path, "type": file_type,
                          "currentSource": {"uiBuilder": {"speed": {"val": 0.25}}, "builtInUIItems": {"txtFile": {}},
                                            "lclPrsts": {"presetType": "FPVu"}, "zzLaterKey": [1, "two", True]}}
                defaults = dict(QC_ENABLED, testHookTopLayerFilePlayer=stored)
                app = self.launch(args=["--play", path], defaults=defaults)
                wait_for(lambda: "test hook: top layer file player loaded" in app.log_text(), 30, "the hook's line")
                wait_for(lambda: notice in app.log_text(), 30, "the notice %r in the log" % notice)
                self.wait_for_picture(BLACK)
                time.sleep(1)
                self.assertTrue(app.running())
                app.close()


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
