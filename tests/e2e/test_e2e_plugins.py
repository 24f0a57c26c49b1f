"""End-to-end cases of the plugin list: the Plugins tab's plus menu as the plugins and template
folders change on disk, and editing the new project's plugins with undo through the tab's own table
and menus (driven and read back through the test hook "testHookPluginList...", shell/TestHooks.h).
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_plugins.py PluginsTab.test_plus_menu_follows_the_plugins_and_template_folders
"""
import json
import os
import plistlib
import sys

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import AppCase, read_plist, run_cases, wait_for, wait_for_plist  # noqa: E402


class PluginsTab(AppCase):
    def launch_with_list(self, **defaults):
        self.user = os.path.dirname(self.media_path("x"))
        self.state_path = os.path.join(self.user, "plugin-list.plist")
        self.commands_path = os.path.join(self.user, "plugin-commands.jsonl")
        open(self.commands_path, "w").close()
        os.makedirs(os.path.join(self.user, "plugins"))   # watched from launch on
        defaults.update({"UserPath": self.user + "/", "testHookPluginListStatePath": self.state_path,
                         "testHookPluginListCommandsPath": self.commands_path})
        self.app = self.launch(defaults=defaults)
        self.state()   # the list is up
        return self.app

    def read_state(self):
        return read_plist(self.state_path)

    def state(self, test=lambda s: True, what="the plugin list's state"):
        return wait_for_plist(self.state_path, test, what)

    def command(self, **command):
        with open(self.commands_path, "a") as f:
            f.write(json.dumps(command) + "\n")

    def test_plus_menu_follows_the_plugins_and_template_folders(self):
        self.launch_with_list()
        menu = self.state(lambda s: "LFO" in s["plusMenu"], "the kinds in the plus menu")["plusMenu"]
        top = [t for t in menu if "/" not in t]
        kinds = top[:top.index("QC-based plugins")]
        self.assertEqual(kinds, sorted(kinds, key=str.lower))
        for kind in ("Clock Plugin", "LFO", "Media Bin", "Sticky", "Comm Display"):
            self.assertIn(kind, kinds)
        self.assertEqual(top[-3:], ["QC-based plugins", "Vuo-based plugins", "TouchDesigner-based plugins"])

        # A composition dropped into the user plugins folder shows in its kind's submenu.
        plugins = os.path.join(self.user, "plugins")
        with open(os.path.join(plugins, "Spin.qtz"), "wb") as f:
            f.write(b"bplist00")
        with open(os.path.join(plugins, "Flow.vuo"), "w") as f:
            f.write("digraph G {}\n")
        self.state(lambda s: "QC-based plugins/Spin" in s["plusMenu"] and "Vuo-based plugins/Flow.vuo" in s["plusMenu"],
                   "the dropped compositions in the plus menu")

        # A template in a kind's folder turns its item into a submenu.
        templates = os.path.join(self.app.data, "Mirx", "Plugin Templates")
        wait_for(lambda: os.path.isdir(os.path.join(templates, "LFO")), 20, "the LFO template folder")
        with open(os.path.join(templates, "LFO", "Slow.plist"), "wb") as f:
            plistlib.dump({"kind": "LFOPlugin", "name": "LFO"}, f)
        menu = self.state(lambda s: "LFO/Slow" in s["plusMenu"], "the template in the plus menu")["plusMenu"]
        self.assertEqual(menu[menu.index("LFO") + 1], "LFO/Create New LFO Plugin")

    def test_the_new_projects_clock_is_edited_with_undo_through_the_tab(self):
        self.launch_with_list()
        state = self.state(lambda s: "Clock" in s["names"] and "Media Bin" in s["names"],
                           "the new project's Clock and Media Bin (their kinds register at launch)")
        self.assertEqual(sorted(zip(state["names"], state["kinds"])), [("Clock", "ClockPlugin"), ("Media Bin", "MediaBrowser")])

        # The new project's Media Bin stays put through the edits of the clocks.
        def clocks(s):
            return sorted(n for n in s["names"] if n != "Media Bin") if "Media Bin" in s["names"] else None

        self.command(op="select", names=["Clock"])
        self.command(op="menu", path=["Duplicate"])
        self.state(lambda s: clocks(s) == ["Clock", "Clock 2"] and s["undo"] == "Duplicate Plugin", "the duplicate")
        self.command(op="rename", name="Clock 2", to="Beat/Bar")   # refused: "/"
        self.command(op="rename", name="Clock 2", to="MIDI")       # refused: a data-source category
        self.command(op="rename", name="Clock 2", to="Beat")
        self.state(lambda s: clocks(s) == ["Beat", "Clock"], "the rename")
        self.command(op="undo")
        self.state(lambda s: clocks(s) == ["Clock", "Clock 2"] and s["redo"] == "Rename Clock", "the rename undone")

        # Deleting both is one step: undo brings both back, redo removes them again.
        self.command(op="select", names=["Clock", "Clock 2"])
        self.command(op="menu", path=["Delete"])
        self.state(lambda s: clocks(s) == [] and s["undo"] == "Delete Plugins", "the delete")
        self.command(op="undo")
        self.state(lambda s: clocks(s) == ["Clock", "Clock 2"], "the delete undone")
        self.command(op="redo")
        self.state(lambda s: clocks(s) == [], "the delete redone")
        self.command(op="undo")
        self.state(lambda s: clocks(s) == ["Clock", "Clock 2"], "the delete undone again")

        # The plus menu makes a plugin of the kind, undone by name.
        self.command(op="plus", path=["Clock Plugin"])
        self.state(lambda s: clocks(s) == ["Clock", "Clock 2", "Clock 3"] and s["undo"] == "Create Clock",
                   "the created Clock")
        self.command(op="undo")
        self.state(lambda s: clocks(s) == ["Clock", "Clock 2"], "the creation undone")

if __name__ == "__main__":
    run_cases(sys.modules[__name__])
