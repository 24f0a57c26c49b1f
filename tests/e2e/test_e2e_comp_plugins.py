"""End-to-end cases of the composition-hosting plugins (Quartz Composer, Vuo, TouchDesigner), whose
runtimes do not exist on Linux: a project file (written by plistlib) whose plugin list holds a plugin
of each kind opens by File > Open and, saved by File > Save As, keeps each plugin's every stored
setting byte for byte; the app keeps rendering with them alive and never runs their files.
A composition in the user plugins folder becomes a plugin named after its file through the Plugins
tab's plus menu (clicked; "testHookWidgetsPath" says where it is), and a stored plugin finds its file
there again when its project opens.
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_comp_plugins.py CompPlugins.test_stored_settings_come_back_byte_for_byte
"""
import os
import plistlib
import sys
import time

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import AppCase, ScreenWidgets, archive, run_cases, unarchive, wait_for_plist  # noqa: E402
from test_e2e_projects import ProjectHooks, ProjectMenus  # noqa: E402

KINDS = (("PLQCPlugin", "qtz"), ("PLVuoPlugin", "vuo"), ("PLTDPlugin", "tox"))


def first_preset_plugins(path):
    """The plugin snapshots the first preset of the project file at path keeps."""
    with open(path, "rb") as f:
        preset = plistlib.load(f)["_prsts"]["prsts"][0]
    return unarchive(preset["_pluginsSnapData"])["snapArray"]


def with_plugins(base, plugins, path):
    """Writes to path the project file at base with the plugins added to its first preset's list."""
    with open(base, "rb") as f:
        project = plistlib.load(f)
    preset = project["_prsts"]["prsts"][0]
    listed = unarchive(preset["_pluginsSnapData"])
    listed["snapArray"] = listed["snapArray"] + list(plugins)
    preset["_pluginsSnapData"] = archive(listed)
    with open(path, "wb") as f:
        plistlib.dump(project, f)
    return path


class CompPlugins(AppCase):
    def open_with(self, folder, plugins, **defaults):
        """A launch whose new project, saved (set-up) and given the plugins by plistlib, is opened
        by File > Open; answers the app and the launch's menus."""
        menus = ProjectMenus(ProjectHooks(folder), ScreenWidgets(folder))
        app = self.launch(defaults=menus.hooks.defaults(**menus.screen.defaults(), **defaults))
        menus.hooks.state(lambda s: s.get("pluginKinds"), "the new project")
        base = os.path.join(folder, "base.mirx6")
        self.assertIs(menus.hooks.run("saveAs", path=base).get("lastResult"), True)
        stored = with_plugins(base, plugins, os.path.join(folder, "stored.mirx6"))
        menus.open(stored)
        names = [p["name"] for p in plugins]
        menus.hooks.state(lambda s: s.get("path") == stored and all(n in s.get("plugins", []) for n in names),
                          "the stored project open with its plugins")
        return app, menus

    def saved_as(self, menus, name):
        """File > Save As… to name beside the stored project; answers its plugins by name."""
        path = os.path.join(os.path.dirname(menus.hooks.state_path), name)
        before = len(menus.hooks.now().get("alerts", []))
        menus.save_as(path)
        # Where the workspace moved on from the opened preset (the Media Bin's window placed, a file
        # found again), the save asks; its first answer updates the preset from the running plugins.
        s = menus.hooks.state(lambda s: s["path"] == path, "the project saved as %s" % path)
        self.assertEqual([a for a in s["alerts"][before:] if not a.startswith("Save Project:")], [])
        return {p.get("name"): p for p in first_preset_plugins(path)}

    def test_stored_settings_come_back_byte_for_byte(self):
        folder = os.path.dirname(self.media_path("x"))
        stored = []
        for kind, extension in KINDS:
            composition = os.path.join(folder, "Tunnel." + extension)
            with open(composition, "wb") as f:
                f.write(b"#!/bin/sh\ntouch \"$HOME/ran\"\n")
            stored.append({
                "name": "Tunnel " + extension, "kind": kind, "RestContent": True,
                "fullPath": composition,
                "uiBuilder": {"Speed": {"val": 0.25, "grdFrm": "{{0, 0}, {8, 2}}"}, "later": [1, "two", b"\x00\xff"]},
                "wide": 1280, "high": 720, "fps": 24.5,
                "refresh": {"grdFrm": "{{0, 0}, {4, 1}}"},
            })
        app, menus = self.open_with(folder, stored)
        # Their render upkeep runs every frame with nothing to render.
        time.sleep(2)
        self.assertTrue(app.running())
        self.assertNotIn("SHOULD BE OVERRIDDEN", app.log_text())
        self.assertFalse(os.path.exists(os.path.join(app.home, "ran")), "the file was never run")
        saved = self.saved_as(menus, "saved.mirx6")
        for plugin in stored:
            with self.subTest(kind=plugin["kind"]):
                self.assertIn(plugin["name"], saved)
                self.assertEqual(plistlib.dumps(saved[plugin["name"]]), plistlib.dumps(plugin))

    def test_a_plugins_folder_composition_is_made_from_the_plus_menu_and_found_on_restore(self):
        user = os.path.dirname(self.media_path("x"))
        os.makedirs(os.path.join(user, "plugins"))
        composition = os.path.join(user, "plugins", "Tunnel.qtz")
        with open(composition, "wb") as f:
            f.write(b"not run")
        state_path = os.path.join(user, "plugin-list.plist")
        stored = {"name": "Stored", "kind": "PLQCPlugin", "RestContent": True, "fullPath": "/elsewhere/Tunnel.qtz",
                  "wide": 64, "high": 48}
        app, menus = self.open_with(user, [stored], UserPath=user + "/", testHookPluginListStatePath=state_path)

        # Restored by name from the plugins folder: the found file's path is what is saved.
        restored = self.saved_as(menus, "saved.mirx6")["Stored"]
        self.assertEqual(restored["fullPath"], composition)
        self.assertEqual((restored["name"], restored["wide"], restored["high"]), ("Stored", 64, 48))

        def state(test, what):
            return wait_for_plist(state_path, test, what)

        state(lambda s: "QC-based plugins/Tunnel" in s["plusMenu"], "Tunnel in the QC submenu")
        screen, workspace = menus.screen, menus.window()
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
