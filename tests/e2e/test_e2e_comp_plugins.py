"""End-to-end cases of the composition-hosting plugins (Quartz Composer, Vuo, TouchDesigner), whose
runtimes do not exist on Linux: a plugin of each kind restored from a stored snapshot (through the
test hook, shell/TestHooks.cpp) keeps every stored setting, writes it back as a save would, and a
second run restoring that writes the same bytes again; the app keeps rendering with them alive.
Run one case: MIRX6=build/Mirx6 python3 tests/e2e/test_e2e_comp_plugins.py CompPlugins.test_stored_settings_come_back_byte_for_byte
"""
import os
import plistlib
import sys
import time

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import AppCase, run_cases, wait_for  # noqa: E402

KINDS = (("PLQCPlugin", "qtz"), ("PLVuoPlugin", "vuo"), ("PLTDPlugin", "tox"))
STORED_KEYS = ("name", "kind", "fullPath", "uiBuilder", "wide", "high", "fps", "refresh")


class CompPlugins(AppCase):
    def written(self, app, path):
        def ready():
            try:
                with open(path, "rb") as f:
                    return f.read()
            except FileNotFoundError:
                return None
        return wait_for(ready, 30, lambda: "the plugin snapshot in %s (log: %s)" % (path, app.log_text()[-800:]))

    def test_stored_settings_come_back_byte_for_byte(self):
        for kind, extension in KINDS:
            with self.subTest(kind=kind):
                composition = self.media_path("Tunnel." + extension)
                with open(composition, "wb") as f:
                    f.write(b"#!/bin/sh\ntouch \"$HOME/ran\"\n")
                stored = {
                    "name": "Tunnel " + extension, "kind": kind, "RestContent": True,
                    "fullPath": composition,
                    "uiBuilder": {"Speed": {"val": 0.25, "grdFrm": "{{0, 0}, {8, 2}}"}, "later": [1, "two", b"\x00\xff"]},
                    "wide": 1280, "high": 720, "fps": 24.5,
                    "refresh": {"grdFrm": "{{0, 0}, {4, 1}}"},
                }
                first_out = self.media_path("first.plist")
                app = self.launch(defaults={"testHookPluginSnapshot": {"snapshot": stored, "outPath": first_out}})
                first = self.written(app, first_out)
                back = plistlib.loads(first)
                for key in STORED_KEYS:
                    self.assertEqual(back.get(key), stored[key], key)
                # Its render upkeep runs every frame with nothing to render.
                time.sleep(2)
                self.assertTrue(app.running())
                self.assertNotIn("SHOULD BE OVERRIDDEN", app.log_text())
                self.assertFalse(os.path.exists(os.path.join(app.home, "ran")), "the file was never run")
                app.close()

                second_out = self.media_path("second.plist")
                again = self.launch(defaults={"testHookPluginSnapshot": {"snapshot": back, "outPath": second_out}})
                second = self.written(again, second_out)
                self.assertEqual(second, first, "the saved plugin is the same byte for byte")
                again.close()


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
