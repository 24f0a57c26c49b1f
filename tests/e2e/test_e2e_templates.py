"""End-to-end cases of workspace templates: the workspace written as a template into the user's
template folder (read back by python's plistlib), listed in the Templates menu, applied to a new
project and undone, each step by the Layers tab, the menu bar and the Save panel. The hooks only
answer alerts and read the project back ("testHookProject...", shell/TestHooks.h) and say where the
widgets are ("testHookWidgetsPath").
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_templates.py Templates.test_a_workspace_template_is_saved_listed_applied_and_undone
"""
import os
import plistlib
import stat
import sys

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import AppCase, ScreenWidgets, run_cases, wait_for  # noqa: E402
from test_e2e_projects import ProjectHooks, ProjectMenus, strings_in  # noqa: E402


class Templates(AppCase):

    def test_a_workspace_template_is_saved_listed_applied_and_undone(self):
        folder = self.media_path("x").rsplit("/", 1)[0]
        hooks, screen = ProjectHooks(folder), ScreenWidgets(folder)
        menus = ProjectMenus(hooks, screen)
        app = self.launch(defaults=hooks.defaults(**screen.defaults()))
        first = hooks.state(lambda s: len(s.get("layers", [])) == 1, "a new project")["layers"]
        menus.layers_tab()
        for n in (2, 3):
            menus.plus()
            hooks.state(lambda s, n=n: len(s["layers"]) == n, "layer %d by the plus button" % n)
        menus.rename(first[0], "Backdrop")
        three = hooks.state(lambda s: "Backdrop" in s["layers"], "the first layer renamed")["layers"]
        self.assertEqual(len(three), 3)
        self.assertIn("Backdrop", three)

        folder = os.path.join(app.data, "Mirx", "Mirx6 templates")
        self.assertTrue(os.path.isdir(folder), "no user template folder at %s" % folder)
        self.assertEqual(stat.S_IMODE(os.stat(folder).st_mode), 0o755)
        path = os.path.join(folder, "Three Layers.plist")
        screen.menu("Templates", "Save Workspace as Template…", window=menus.window())
        screen.file_dialog("Save Workspace Template", path)
        wait_for(lambda: os.path.exists(path), 20, "the template written to %s" % path)
        with open(path, "rb") as f:
            template = plistlib.load(f)
        self.assertEqual(template["tvn"], 1)
        for key in ("layerSnapData", "pluginSnapData"):
            self.assertIsInstance(template[key], bytes)
        # The layer snapshot is a keyed archive: its strings hold the layer names.
        archived = plistlib.loads(template["layerSnapData"])
        self.assertIn("Backdrop", set(strings_in(archived)))
        listed = hooks.state(lambda s: any(n.endswith("Three Layers") for n in s.get("workspaceTemplates", [])),
                             "the template in the Templates menu")["workspaceTemplates"]
        listed = next(n for n in listed if n.endswith("Three Layers"))

        screen.menu("File", "New Project", window=menus.window())
        s = hooks.state(lambda s: len(s["layers"]) == 1 and "Backdrop" not in s["layers"], "a new project")
        before = s["layers"]
        screen.menu("Templates", *listed.split("/"), window=menus.window())
        s = hooks.state(lambda s: sorted(s["layers"]) == sorted(three), "the template's layers")
        self.assertTrue(s["undo"], "applying a template is one undo step")
        self.assertEqual(menus.undo(), s["undo"])
        hooks.state(lambda s: s["layers"] == before, "Edit > Undo of the template")


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
