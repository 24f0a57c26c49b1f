"""End-to-end cases of the plugin list: the Plugins tab's plus menu as the plugins and template
folders change on disk, and editing the new project's plugins with undo by the tab's rows, plus and
sprocket menus, a double-clicked name and the Edit menu. The hooks read the list back
("testHookPluginList...", shell/TestHooks.h) and say where the widgets are ("testHookWidgetsPath").
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_plugins.py PluginsTab.test_plus_menu_follows_the_plugins_and_template_folders
"""
import os
import plistlib
import sys
import time

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import AppCase, ScreenWidgets, read_plist, run_cases, wait_for, wait_for_plist  # noqa: E402

WORKSPACE = "<Unsaved Project>"


class PluginsTab(AppCase):
    def launch_with_list(self, **defaults):
        self.user = os.path.dirname(self.media_path("x"))
        self.state_path = os.path.join(self.user, "plugin-list.plist")
        os.makedirs(os.path.join(self.user, "plugins"))   # watched from launch on
        self.screen = ScreenWidgets(self.user)
        defaults.update({"UserPath": self.user + "/", "testHookPluginListStatePath": self.state_path},
                        **self.screen.defaults())
        self.app = self.launch(defaults=defaults)
        self.state()   # the list is up
        return self.app

    def read_state(self):
        return read_plist(self.state_path)

    def state(self, test=lambda s: True, what="the plugin list's state"):
        return wait_for_plist(self.state_path, test, what)

    # ---- the Plugins tab's widgets

    def row(self, name):
        return self.screen.find("the plugin row %r" % name, **{"class": "row", "window": WORKSPACE, "text": name})

    def select(self, *names):
        self.screen.select(*[self.row(n) for n in names])

    def bar_menu(self, button, *items):
        self.screen.click_widget("the Plugins tab's %s button" % button, name=button, window=WORKSPACE)
        self.screen.menu_items(*items)

    def rename(self, name, to):
        self.screen.retype(self.row(name), to)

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

        # A template in a kind's folder turns its item into a submenu; it is made, then filled, as a copy writes it.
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

        self.screen.click_widget("the Plugins tab", **{"class": "tab", "text": "Plugins", "window": WORKSPACE})
        self.select("Clock")
        self.bar_menu("sprocket", "Duplicate")
        self.state(lambda s: clocks(s) == ["Clock", "Clock 2"] and s["undo"] == "Duplicate Plugin", "the duplicate")
        for refused in ("Beat/Bar", "MIDI"):   # "/", and a data-source category
            self.rename("Clock 2", refused)
            time.sleep(0.5)
            self.assertEqual(clocks(self.read_state()), ["Clock", "Clock 2"], "%r was taken" % refused)
        self.rename("Clock 2", "Beat")
        self.state(lambda s: clocks(s) == ["Beat", "Clock"], "the rename")
        self.assertEqual(self.screen.edit("Undo", WORKSPACE), "Rename Clock")
        self.state(lambda s: clocks(s) == ["Clock", "Clock 2"] and s["redo"] == "Rename Clock", "the rename undone")

        # Deleting both is one step: undo brings both back, redo removes them again.
        self.select("Clock", "Clock 2")
        self.bar_menu("sprocket", "Delete")
        self.state(lambda s: clocks(s) == [] and s["undo"] == "Delete Plugins", "the delete")
        self.assertEqual(self.screen.edit("Undo", WORKSPACE), "Delete Plugins")
        self.state(lambda s: clocks(s) == ["Clock", "Clock 2"], "the delete undone")
        self.assertEqual(self.screen.edit("Redo", WORKSPACE), "Delete Plugins")
        self.state(lambda s: clocks(s) == [], "the delete redone")
        self.screen.edit("Undo", WORKSPACE)
        self.state(lambda s: clocks(s) == ["Clock", "Clock 2"], "the delete undone again")

        # The plus menu makes a plugin of the kind, undone by name.
        self.bar_menu("plus", "Clock Plugin")
        self.state(lambda s: clocks(s) == ["Clock", "Clock 2", "Clock 3"] and s["undo"] == "Create Clock",
                   "the created Clock")
        self.assertEqual(self.screen.edit("Undo", WORKSPACE), "Create Clock")
        self.state(lambda s: clocks(s) == ["Clock", "Clock 2"], "the creation undone")

if __name__ == "__main__":
    run_cases(sys.modules[__name__])
