"""End-to-end cases of the composition-hosting plugins (Quartz Composer, Vuo, TouchDesigner), whose
runtimes do not exist on Linux: a plugin of each kind restored from a stored snapshot (through the
test hook, shell/TestHooks.cpp) keeps every stored setting, writes it back as a save would, and a
second run restoring that writes the same bytes again; the app keeps rendering with them alive.
A composition in the user plugins folder becomes a plugin named after its file through the Plugins
tab's plus menu (clicked; "testHookWidgetsPath" says where it is), and a stored plugin finds its file
there again.
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_comp_plugins.py CompPlugins.test_stored_settings_come_back_byte_for_byte
"""
import os
import plistlib
import sys
import time

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import AppCase, ScreenWidgets, run_cases, wait_for, wait_for_plist  # noqa: E402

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


    def test_a_plugins_folder_composition_is_made_from_the_plus_menu_and_found_on_restore(self):
        user = os.path.dirname(self.media_path("x"))
        os.makedirs(os.path.join(user, "plugins"))
        composition = os.path.join(user, "plugins", "Tunnel.qtz")
        with open(composition, "wb") as f:
            f.write(b"not run")
        state_path = os.path.join(user, "plugin-list.plist")
        screen = ScreenWidgets(user)
        snapshot_out = os.path.join(user, "restored.plist")
        stored = {"name": "Stored", "kind": "PLQCPlugin", "RestContent": True, "fullPath": "/elsewhere/Tunnel.qtz",
                  "wide": 64, "high": 48}
        app = self.launch(defaults={"UserPath": user + "/", "testHookPluginListStatePath": state_path,
                                    "testHookPluginSnapshot": {"snapshot": stored, "outPath": snapshot_out},
                                    **screen.defaults()})

        # Restored by name from the plugins folder: the found file's path is what is saved.
        restored = plistlib.loads(self.written(app, snapshot_out))
        self.assertEqual(restored["fullPath"], composition)
        self.assertEqual((restored["name"], restored["wide"], restored["high"]), ("Stored", 64, 48))

        def state(test, what):
            return wait_for_plist(state_path, test, what)

        state(lambda s: "QC-based plugins/Tunnel" in s["plusMenu"], "Tunnel in the QC submenu")
        workspace = "<Unsaved Project>"
        screen.click_widget("the Plugins tab", **{"class": "tab", "text": "Plugins", "window": workspace})
        for n in (1, 2):
            screen.click_widget("the Plugins tab's plus button", name="plus", window=workspace)
            screen.menu_items("QC-based plugins", "Tunnel")
            state(lambda s, n=n: sum(x.startswith("Tunnel") for x in s["names"]) == n,
                  "plugin %d made from Tunnel.qtz" % n)
        listed = state(lambda s: "Tunnel.qtz 2" in s["names"], "two plugins made from Tunnel.qtz")
        made = [(n, k) for n, k in zip(listed["names"], listed["kinds"]) if n.startswith("Tunnel")]
        self.assertEqual(sorted(made), [("Tunnel.qtz", "PLQCPlugin"), ("Tunnel.qtz 2", "PLQCPlugin")])
        self.assertTrue(app.running())


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
