"""End-to-end cases of workspace templates: the workspace written as a template into the user's
template folder (read back by python's plistlib), listed in the Templates menu, applied to a new
project and undone. Driven and read back through the test hook "testHookProject..."
(shell/TestHooks.h).
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_templates.py Templates.test_a_workspace_template_is_saved_listed_applied_and_undone
"""
import os
import plistlib
import stat
import sys

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import AppCase, run_cases  # noqa: E402
from test_e2e_projects import ProjectHooks, strings_in  # noqa: E402


class Templates(AppCase):

    def test_a_workspace_template_is_saved_listed_applied_and_undone(self):
        hooks = ProjectHooks(self.media_path("x").rsplit("/", 1)[0])
        app = self.launch(defaults=hooks.defaults())
        first = hooks.state(lambda s: len(s.get("layers", [])) == 1, "a new project")["layers"]
        hooks.run("createLayer")
        hooks.run("createLayer")
        s = hooks.run("renameLayer", **{"from": first[0], "to": "Backdrop"})
        three = s["layers"]
        self.assertEqual(len(three), 3)
        self.assertIn("Backdrop", three)

        folder = os.path.join(app.data, "Mirx", "Mirx6 templates")
        self.assertTrue(os.path.isdir(folder), "no user template folder at %s" % folder)
        self.assertEqual(stat.S_IMODE(os.stat(folder).st_mode), 0o755)
        path = os.path.join(folder, "Three Layers.plist")
        hooks.run("saveTemplate", path=path)
        with open(path, "rb") as f:
            template = plistlib.load(f)
        self.assertEqual(template["tvn"], 1)
        for key in ("layerSnapData", "pluginSnapData"):
            self.assertIsInstance(template[key], bytes)
        # The layer snapshot is a keyed archive: its strings hold the layer names.
        archived = plistlib.loads(template["layerSnapData"])
        self.assertIn("Backdrop", set(strings_in(archived)))
        hooks.state(lambda s: any(n.endswith("Three Layers") for n in s.get("workspaceTemplates", [])),
                    "the template in the Templates menu")

        s = hooks.run("new")
        s = hooks.state(lambda s: len(s["layers"]) == 1 and "Backdrop" not in s["layers"], "a new project")
        before = s["layers"]
        hooks.run("applyTemplate", path=path)
        s = hooks.state(lambda s: sorted(s["layers"]) == sorted(three), "the template's layers")
        self.assertTrue(s["undo"], "applying a template is one undo step")
        hooks.run("undo")
        hooks.state(lambda s: s["layers"] == before, "the undo of the template")


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
