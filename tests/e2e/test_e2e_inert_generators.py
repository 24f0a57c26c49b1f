"""End-to-end cases of the generator files whose runtime does not exist on Linux (Quartz Composer,
Vuo, TouchDesigner): played on the top layer, they are held, say that they cannot run, show
nothing and leave the app running; their stored settings come back unchanged through a save (the
test hook writes the top layer's snapshot) and a load.
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_inert_generators.py InertGenerators.test_each_kind_is_held_and_says_it_cannot_run
"""
import os
import plistlib
import sys
import time

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import AppCase, run_cases, wait_for  # noqa: E402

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

    def written(self, path, composition):
        """The snapshot the hook wrote, once it is that of the composition's layer source."""
        try:
            with open(path, "rb") as f:
                data = f.read()
        except FileNotFoundError:
            return None
        snap = plistlib.loads(data)
        return data if snap.get("path") == composition and "currentSource" in snap else None

    def saved(self, app, path, composition):
        """The bytes the hook writes once they stop changing."""
        seen = []

        def steady():
            data = self.written(path, composition)
            if data is not None and seen and seen[-1] == data:
                return data
            if data is not None:
                seen.append(data)
            return None
        return wait_for(steady, 30, lambda: "a steady snapshot in %s (log: %s)" % (path, app.log_text()[-800:]),
                        interval=1.5)

    def test_stored_settings_come_back_unchanged_through_save_and_load(self):
        for extension, file_type, notice in KINDS:
            with self.subTest(kind=extension):
                path = self.composition(extension)
                current = {"uiBuilder": {"speed": {"val": 0.25}}, "builtInUIItems": {"txtFile": {"fileString": "t"}},
                           "lclPrsts": {"presetType": "FPVu", "newer": [1, True]}, "zzLaterKey": [1, "two", b"\x00\xff"]}
                first_out = self.media_path("first.plist")
                app = self.launch(args=["--play", path],
                                  defaults=dict(QC_ENABLED, testHookTopLayerFilePlayer={"currentSource": current},
                                                testHookTopLayerFilePlayerSnapshotPath=first_out))
                wait_for(lambda: notice in app.log_text(), 30, "the notice %r in the log" % notice)
                first = self.saved(app, first_out, path)
                self.assertEqual(plistlib.loads(first)["currentSource"], current, "the source's settings as stored")
                self.assertTrue(app.running())
                app.close()

                second_out = self.media_path("second.plist")
                again = self.launch(args=["--play", path],
                                    defaults=dict(QC_ENABLED, testHookTopLayerFilePlayer=plistlib.loads(first),
                                                  testHookTopLayerFilePlayerSnapshotPath=second_out))
                second = self.saved(again, second_out, path)
                self.assertEqual(plistlib.loads(second), plistlib.loads(first))
                self.assertEqual(second, first, "the saved layer is the same byte for byte")
                self.wait_for_picture(BLACK)
                self.assertTrue(again.running())
                again.close()

if __name__ == "__main__":
    run_cases(sys.modules[__name__])
