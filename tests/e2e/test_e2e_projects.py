"""End-to-end cases of projects: a new project's content, Save As read back by python's plistlib,
files opened from the command line (Mirx's own and one plistlib changed), save-open-save giving the
same bytes, a preset triggered over OSC (one undo step; fades out and in), older files converted
beside themselves, files that are no project, failed saves, a kill -9 during saves, media gone
missing and the relinking window, the layer list's undo, the demo project and the desktop entry's MIME type.
Saves, opens, reverts, the layer list's edits and undo go through the menu bar, the file dialogs, the
Layers tab's rows, buttons and menu, and keys; the hooks "testHookProject..." (shell/TestHooks.h) set up
layers and presets, answer alerts and read the project back, and "testHookWidgetsPath" says where the
widgets are.
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_projects.py Projects.test_a_new_project_saved_as_reads_back_in_plistlib
"""
import json
import os
import plistlib
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import (AppCase, MirxApp, ScreenWidgets, free_udp_port, key, make_counter_movie,  # noqa: E402
                      osc_ports, press_keys, read_plist, receiver, run_cases, send_osc, wait_for, wait_for_plist)

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def strings_in(value):
    """Every string anywhere in a property-list value, keyed archives (binary property lists in
    data) included."""
    if isinstance(value, str):
        yield value
    elif isinstance(value, bytes) and value.startswith(b"bplist"):
        try:
            inner = plistlib.loads(value)
        except Exception:
            return
        yield from strings_in(inner)
    elif isinstance(value, dict):
        for k, v in value.items():
            yield k
            yield from strings_in(v)
    elif isinstance(value, list):
        for v in value:
            yield from strings_in(v)


def replace_string(value, old, new):
    """The value with every string equal to old (not keys) replaced by new."""
    if isinstance(value, str):
        return new if value == old else value
    if isinstance(value, dict):
        return {k: replace_string(v, old, new) for k, v in value.items()}
    if isinstance(value, list):
        return [replace_string(v, old, new) for v in value]
    return value


def with_archived_value(archive, key, value):
    """A keyed archive (binary property list) whose dictionaries that have key get value for it."""
    a = plistlib.loads(archive)
    objects = a["$objects"]
    if key not in objects:
        raise AssertionError("no %r in the archive" % key)
    k = plistlib.UID(objects.index(key))
    v = plistlib.UID(len(objects))
    objects.append(value)
    for o in objects:
        if isinstance(o, dict) and k in o.get("NS.keys", []):
            o["NS.objects"][o["NS.keys"].index(k)] = v
    return plistlib.dumps(a, fmt=plistlib.FMT_BINARY)


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def all_layer_names(tree):
    out = []
    for entry in tree:
        out.append(entry["name"])
        out.extend(all_layer_names(entry.get("lyrs", [])))
    return out


class ProjectHooks:
    """The hook's files for one launch: defaults() for MirxApp, run() appends a command and waits
    until the app ran it, state() waits for a state that passes a test."""

    def __init__(self, folder):
        self.state_path = os.path.join(folder, "project-state.plist")
        self.commands_path = os.path.join(folder, "project-commands.jsonl")
        self.sent = 0
        open(self.commands_path, "w").close()

    def defaults(self, **more):
        d = {"testHookProjectStatePath": self.state_path, "testHookProjectCommandsPath": self.commands_path}
        d.update(more)
        return d

    def run(self, op, timeout=30, **args):
        with open(self.commands_path, "a") as f:
            f.write(json.dumps(dict(op=op, **args)) + "\n")
        self.sent += 1
        want = self.sent
        return self.state(lambda s: s.get("commands", 0) >= want, "the %r command to run" % op, timeout)

    def state(self, test=lambda s: True, what="the project's state", timeout=30):
        return wait_for_plist(self.state_path, test, what, timeout)

    def now(self):
        return read_plist(self.state_path, {})


CLOSE_WARNING = "Warning!: This will close the current project"


def told(state):
    """The alerts told, less the question every File > Open… asks first."""
    return [a for a in state.get("alerts", []) if not a.startswith(CLOSE_WARNING)]


class ProjectMenus:
    """The project's steps as a performer takes them: the workspace window's File and Edit menus,
    the file dialogs, the Layers tab. screen: the launch's ScreenWidgets."""

    def __init__(self, hooks, screen):
        self.hooks, self.screen = hooks, screen

    def window(self):
        """The workspace window's title: the project's."""
        return self.hooks.now().get("title") or "<Unsaved Project>"

    def save_as(self, path):
        """File > Save As…, the path typed into the Save panel; answers the state once the
        project has that path or an alert more was told."""
        before = len(self.hooks.now().get("alerts", []))
        self.screen.menu("File", "Save As…", window=self.window())
        self.screen.file_dialog("Save Project", path)
        return self.hooks.state(lambda s: s["path"] == path or len(s["alerts"]) > before, "the save as %s" % path)

    def save(self, written=True):
        """File > Save; answers the state once the file was written (written) or an alert more was
        told (not written)."""
        before = len(self.hooks.now().get("alerts", []))
        path = self.hooks.now().get("path")
        stamp = os.stat(path).st_mtime_ns
        self.screen.menu("File", "Save", window=self.window())
        if written:
            wait_for(lambda: os.stat(path).st_mtime_ns != stamp, 20, "File > Save to write %s" % path)
            return self.hooks.state()
        return self.hooks.state(lambda s: len(s["alerts"]) > before, "the failed save's alert")

    def open(self, path):
        """File > Open…, the path typed into the Open panel (the close question answered Yes)."""
        self.screen.menu("File", "Open…", window=self.window())
        self.screen.file_dialog("Open Project", path)

    def revert(self):
        self.screen.menu("File", "Revert to Saved", window=self.window())

    def undo(self, verb="Undo"):
        """Edit > Undo… (or Redo…); answers the step the item named."""
        return self.screen.edit(verb, self.window())

    def edit_items(self):
        """The Edit menu's Undo and Redo items as they read, the menu closed again."""
        self.screen.menu("Edit", window=self.window())
        items = wait_for(lambda: [w["text"] for w in self.screen.find_all(**{"class": "menu item"})
                                  if w["text"].startswith(("Undo", "Redo"))] or None, 10, "the Edit menu's items")
        key("Escape")
        self.screen.gone(**{"class": "menu item"})
        return items

    def layers_tab(self):
        title = self.window()
        self.screen.click_widget("the Layers tab", **{"class": "tab", "text": "Layers", "window": title})
        self.screen.find("the Layers tab shown", **{"class": "tab", "text": "Layers", "current": True})

    def rows(self):
        """The layer rows shown, by name (the canvas's row, "Canvas/…", left out: no layer name has a
        slash)."""
        return {w["text"]: w for w in self.screen.find_all(**{"class": "row", "window": self.window()})
                if "/" not in w["text"]}

    def row(self, name):
        return wait_for(lambda: self.rows().get(name), 10, lambda: "the layer row %r (rows: %s)" % (name, list(self.rows())))

    def select(self, *names):
        self.screen.select(*[self.row(n) for n in names])

    def layer_menu(self, item):
        """The Layers tab's sprocket menu's item."""
        self.screen.click_widget("the Layers tab's sprocket", name="sprocket", window=self.window())
        self.screen.menu_items(item)

    def plus(self):
        self.screen.click_widget("the Layers tab's plus button", name="plus", window=self.window())

    def rename(self, name, to):
        """A double click on the layer's name, the new name typed and taken with Return."""
        self.screen.retype(self.row(name), to)


class Projects(AppCase):

    def folder(self):
        d = tempfile.mkdtemp(prefix="mirx-e2e-proj-")
        self.addCleanup(lambda: shutil.rmtree(d, ignore_errors=True))
        return d

    def start(self, hooks, args=(), **defaults):
        """Launches with the hooks' files and the widgets' read-back; self.menus takes the steps."""
        screen = ScreenWidgets(os.path.dirname(hooks.state_path))
        self.menus = ProjectMenus(hooks, screen)
        return self.launch(args=list(args), defaults=hooks.defaults(**screen.defaults(), **defaults))

    def new_project_state(self, hooks):
        return hooks.state(lambda s: len(s.get("layers", [])) == 1 and s.get("pages") == ["Page"]
                           and sorted(s.get("pluginKinds", [])) == ["ClockPlugin", "MediaBrowser"],
                           "a new project (one layer, a Clock, a Media Bin, page \"Page\")")

    def saved_project(self, folder, hooks, name="show.mirx6"):
        """The project of this launch saved as name by File > Save As…; answers its path."""
        path = os.path.join(folder, name)
        s = self.menus.save_as(path)
        self.assertEqual(s["path"], path, s.get("alerts"))
        return path

    # ---- (1) new, save as, plistlib; (8) the layer list's undo; (6) a failed save

    def test_a_new_project_saved_as_reads_back_in_plistlib(self):
        folder = self.folder()
        hooks = ProjectHooks(folder)
        self.start(hooks)
        s = self.new_project_state(hooks)
        self.assertEqual(s["path"], "")
        path = self.saved_project(folder, hooks)
        with open(path, "rb") as f:
            project = plistlib.load(f)
        for key in ("projVers", "_prsts", "_projPages", "pvn"):
            self.assertIn(key, project)
        self.assertEqual(project["pvn"], 2)
        self.assertIn("Page", set(strings_in(project["_projPages"])))
        s = hooks.state(lambda s: s["path"] == path, "the saved path")
        self.assertEqual(s["title"], "show")
        self.assertEqual(s["recent"][0], path)
        self.menus.screen.window("show")

        # Layers and plugins live in presets: the workspace saved without one is kept as the first,
        # so the file opens as it was saved.
        self.assertEqual(len(project["_prsts"]["prsts"]), 1)
        self.menus.layers_tab()
        self.menus.plus()
        hooks.state(lambda s: len(s["layers"]) == 2, "a second layer")
        self.menus.open(path)
        s = hooks.state(lambda s: len(s["layers"]) == 1 and s["alerts"], "the saved file opened again")
        s = self.new_project_state(hooks)
        self.assertEqual(s["path"], path)
        self.assertEqual(told(s), [])
        # Just opened, nothing changed: File > Save writes it and asks nothing.
        self.menus.save()
        time.sleep(0.5)
        self.assertEqual(told(hooks.now()), [])

        # A save that cannot be written: a folder that is a file. Path, title and recent list stay.
        blocker = os.path.join(folder, "not-a-folder")
        open(blocker, "w").close()
        alerts = len(s["alerts"])
        s = self.menus.save_as(os.path.join(blocker, "show.mirx6"))
        self.assertEqual(len(s["alerts"]), alerts + 1)
        self.assertIn("Couldn't Save Project", s["alerts"][-1])
        self.assertEqual((s["path"], s["title"], s["recent"][0]), (path, "show", path))
        self.assertEqual(os.path.getsize(blocker), 0)

    def test_a_save_into_a_read_only_folder_leaves_the_old_file_whole(self):
        folder = self.folder()
        hooks = ProjectHooks(folder)
        self.start(hooks)
        self.new_project_state(hooks)
        shut = os.path.join(folder, "shut")
        os.makedirs(shut)
        path = self.saved_project(shut, hooks)
        before = read_bytes(path)
        # The next save would write something else. (The first save kept the workspace as a preset.)
        hooks.run("createPreset")
        hooks.state(lambda s: len(s["presets"]) == 2, "the preset made")
        # Root writes into a 0555 folder; an immutable folder stops root too, where the file system
        # has the attribute.
        os.chmod(shut, 0o555)
        self.addCleanup(lambda: os.chmod(shut, 0o755))
        if os.geteuid() == 0:
            if not shutil.which("chattr") or subprocess.run(["chattr", "+i", shut], capture_output=True).returncode != 0:
                self.skipTest("running as root, and this file system has no immutable folders to stop root's writes")
            self.addCleanup(lambda: subprocess.run(["chattr", "-i", shut], capture_output=True))
        s = self.menus.save(written=False)
        self.assertIn("Couldn't Save Project", s["alerts"][-1])
        self.assertEqual(read_bytes(path), before)
        self.assertEqual(sorted(os.listdir(shut)), ["show.mirx6"])
        self.assertEqual((s["path"], s["recent"][0]), (path, path))

    def test_the_layer_lists_create_group_duplicate_rename_and_delete_are_each_undone(self):
        folder = self.folder()
        hooks = ProjectHooks(folder)
        self.start(hooks)
        first = self.new_project_state(hooks)["layers"]
        menus = self.menus
        menus.layers_tab()

        menus.plus()
        s = hooks.state(lambda s: len(s["layers"]) == 2, "a layer made by the plus button")
        made = [n for n in s["layers"] if n not in first]
        self.assertEqual(len(made), 1)
        menus.row(made[0])
        self.assertEqual(menus.undo(), "Create Layer")
        hooks.state(lambda s: s["layers"] == first, "Edit > Undo to take the layer back")
        self.assertEqual(menus.undo("Redo"), "Create Layer")
        s = hooks.state(lambda s: sorted(s["layers"]) == sorted(first + made), "Edit > Redo to bring it back")
        two = s["layers"]

        steps = [
            ("duplicate", lambda: (menus.select(made[0]), menus.layer_menu("Duplicate Layer")),
             lambda s: len(s["layers"]) == 3),
            ("rename", lambda: menus.rename(made[0], "Lead"),
             lambda s: "Lead" in s["layers"] and made[0] not in s["layers"]),
            ("group", lambda: (menus.select(*two), menus.layer_menu("Group Selected Layers")),
             lambda s: len(s["layers"]) == 1 and sorted(all_layer_names(s["layerTree"][0].get("lyrs", []))) == sorted(two)),
            ("delete", lambda: (menus.select(made[0]), menus.layer_menu("Delete Layer")),
             lambda s: s["layers"] == [n for n in two if n != made[0]]),
        ]
        for what, do, done in steps:
            with self.subTest(what):
                do()
                hooks.state(done, "the layer list's %s" % what)
                items = menus.edit_items()
                self.assertNotIn("Undo", items, "no undo step for %s" % what)
                name = menus.undo()
                s = hooks.state(lambda s: s["layers"] == two, "Edit > Undo of %s (%r)" % (what, name))
                self.assertEqual(s["redo"], name)
                wait_for(lambda: sorted(menus.rows()) == sorted(two), 10,
                         lambda: "the rows after the undo of %s: %s" % (what, sorted(menus.rows())))

    # ---- (2) files on the command line, save-open-save bytes, Ctrl+S

    def test_projects_given_on_the_command_line_open_and_save_the_same_bytes(self):
        folder = self.folder()
        hooks = ProjectHooks(folder)
        app = self.start(hooks)
        self.new_project_state(hooks)
        # A show of 16 layers, one renamed and two of them grouped.
        for _ in range(15):
            hooks.run("createLayer")
        names = hooks.now()["layers"]
        self.menus.layers_tab()
        self.menus.rename(names[0], "Lead")
        hooks.state(lambda s: s["layers"][0] == "Lead", "the first layer renamed")
        self.menus.select(*names[1:3])
        self.menus.layer_menu("Group Selected Layers")
        tree = hooks.state(lambda s: len(s["layers"]) == 15, "the grouped layers")["layerTree"]
        # The file keeps the workspace in its presets: the one made here is triggered on open.
        hooks.run("createPreset")
        hooks.state(lambda s: len(s["presets"]) == 1, "the preset made")
        path = self.saved_project(folder, hooks)
        layers = hooks.now()["layers"]
        plugins = hooks.now()["plugins"]
        saved = read_bytes(path)
        app.close()

        # Mirx's own file, given on the command line; Ctrl+S in a Mirx window writes it again.
        hooks = ProjectHooks(self.folder())
        app = self.start(hooks, args=[path])
        s = hooks.state(lambda s: s.get("path") == path and s.get("layers") == layers, "the file opened: %s" % path)
        self.assertEqual(s["layerTree"], tree)
        self.assertEqual(s["recent"], [path])
        self.assertEqual(s["title"], "show")
        self.assertEqual(s["pages"], ["Page"])
        self.assertEqual(s["plugins"], plugins)
        self.assertFalse(s["alerts"])
        inode = os.stat(path).st_ino
        # The workspace window carries the project's title.
        main = wait_for(lambda: next((w for w in app.windows() if w["name"] == "show"), None), 20,
                        lambda: "the window titled after the project (windows: %s)" % [w["name"] for w in app.windows()])
        press_keys(main, "ctrl+s")
        wait_for(lambda: os.stat(path).st_ino != inode, 20, "Ctrl+S to write the project")
        self.assertEqual(read_bytes(path), saved, "save, open, save changed the file")
        app.close()

        # A file python changed: the page renamed.
        project = plistlib.loads(saved)
        project["_projPages"] = replace_string(project["_projPages"], "Page", "Songs")
        edited = os.path.join(folder, "edited.mirx6")
        with open(edited, "wb") as f:
            plistlib.dump(project, f)
        hooks = ProjectHooks(self.folder())
        self.start(hooks, args=[edited])
        s = hooks.state(lambda s: s.get("path") == edited, "the edited file opened")
        self.assertEqual(s["pages"], ["Songs"])
        self.assertEqual(s["layers"], layers)
        # Its preset still names the old page, which the file no longer has: what the preset's
        # restore gave is no change, and File > Save asks nothing.
        self.menus.save()
        time.sleep(0.5)
        self.assertEqual(told(hooks.now()), [])
        self.assertEqual(plistlib.loads(read_bytes(edited))["pvn"], 2)
        self.assertIn("Songs", set(strings_in(plistlib.loads(read_bytes(edited))["_projPages"])))

    # ---- (3) a preset triggered over OSC

    def test_a_preset_triggered_over_osc_restores_its_layers_in_one_undo_step_and_fades(self):
        folder = self.folder()
        hooks = ProjectHooks(folder)
        in_port = free_udp_port()
        self.start(hooks, **osc_ports(in_port))
        self.new_project_state(hooks)
        hooks.run("createLayer")
        s = hooks.run("createPreset")
        s = hooks.state(lambda s: len(s.get("presets", [])) == 1, "the preset made")
        name = s["presets"][0]
        layers = s["layers"]
        path = self.saved_project(folder, hooks)

        # The preset's trigger receiver, written into its snapshot by python.
        project = plistlib.loads(read_bytes(path))
        project["_prsts"]["prsts"][0]["rcvr"] = receiver("/OSC/e2e/preset")
        wired = os.path.join(folder, "wired.mirx6")
        with open(wired, "wb") as f:
            plistlib.dump(project, f)

        self.menus.open(wired)
        # Opening triggers the preset too; a trigger while it is busy would be dropped.
        hooks.state(lambda s: s["path"] == wired and s["presets"] == [name] and s["layers"] == layers
                    and not s["restoringPreset"] and s["fadeFactor"] == 1.0, "the wired project opened")
        s = hooks.run("createLayer")
        self.assertEqual(len(s["layers"]), len(layers) + 1)
        self.assertEqual(s["undo"], "Create Layer")

        # A button on the OSC peer: pressed, then let go.
        send_osc(in_port, "/e2e/preset", 1.0)
        send_osc(in_port, "/e2e/preset", 0.0)
        s = hooks.state(lambda s: s["layers"] == layers and not s["restoringPreset"] and s["undo"] == "Trigger Preset",
                        "the OSC trigger to restore the preset's layers")
        self.assertEqual(s["lastPresetName"], name)
        self.assertEqual(s["fadeFactor"], 1.0)
        self.assertEqual(self.menus.undo(), "Trigger Preset")
        s = hooks.state(lambda s: len(s["layers"]) == len(layers) + 1, "one Edit > Undo to take the whole trigger back")
        self.assertEqual(self.menus.edit_items(), ["Undo Create Layer", "Redo Trigger Preset"])
        self.assertIn("This undo will trigger a workspace preset", s["alerts"][-1])

        # Fades of 1.5 s out and in, every layer fading (its "fdSnp" in the preset's keyed
        # archive, rewritten by python): the factor goes down while the preset restores, and a
        # trigger with a fade-out registers no undo step.
        preset = project["_prsts"]["prsts"][0]
        preset.update(fdOut=1.5, fdIn=1.5)
        preset["_layersSnapData"] = with_archived_value(preset["_layersSnapData"], "fdSnp", True)
        faded = os.path.join(folder, "faded.mirx6")
        with open(faded, "wb") as f:
            plistlib.dump(project, f)
        self.menus.open(faded)
        hooks.state(lambda s: s["path"] == faded and s["layers"] == layers and not s["restoringPreset"]
                    and s["fadeFactor"] == 1.0, "the faded project opened and its preset restored")
        s = hooks.run("createLayer")
        self.assertEqual(len(s["layers"]), len(layers) + 1)
        seen = []

        def faded_in(s):
            seen.append(s["fadeFactor"])
            return s["layers"] == layers and not s["restoringPreset"] and s["fadeFactor"] == 1.0
        send_osc(in_port, "/e2e/preset", 1.0)
        send_osc(in_port, "/e2e/preset", 0.0)
        s = hooks.state(faded_in, "the faded trigger to end")
        low = seen.index(min(seen))
        self.assertLess(seen[low], 0.5, "no fade seen: %s" % seen)
        self.assertTrue(all(a >= b for a, b in zip(seen[:low], seen[1:low + 1])), "fade-out: %s" % seen)
        self.assertTrue(all(a <= b for a, b in zip(seen[low:], seen[low + 1:])), "fade-in: %s" % seen)
        self.assertEqual(s["undo"], "Create Layer")

    # ---- (4) older files converted beside themselves; (5) files that are no project

    def test_older_files_are_converted_beside_themselves_and_bad_files_leave_the_workspace(self):
        folder = self.folder()
        hooks = ProjectHooks(folder)
        app = self.start(hooks)
        self.new_project_state(hooks)
        current = plistlib.loads(read_bytes(self.saved_project(folder, hooks)))
        app.close()

        old = os.path.join(folder, "old.mirx6")   # no "pvn": the oldest version-5 form
        no_pvn = dict(current)
        del no_pvn["pvn"]
        with open(old, "wb") as f:
            plistlib.dump(no_pvn, f)
        v5 = os.path.join(folder, "five.mirx5")   # version 5
        with open(v5, "wb") as f:
            plistlib.dump(dict(current, pvn=1), f)
        originals = {p: read_bytes(p) for p in (old, v5)}

        hooks = ProjectHooks(self.folder())
        self.start(hooks, args=[old])
        s = hooks.state(lambda s: s.get("path") not in (None, "") and s["pages"], "the old file opened")
        self.assertNotEqual(s["path"], old)
        self.assertEqual(os.path.dirname(s["path"]), folder)
        self.assertTrue(os.path.basename(s["path"]).startswith("old-updated."), s["path"])
        self.assertIn(plistlib.loads(read_bytes(s["path"])).get("pvn"), (1, 2))
        self.assertEqual(s["pages"], ["Page"])

        self.menus.open(v5)
        s = hooks.state(lambda s: s["path"] == os.path.join(folder, "five-updated.mirx6"), "the version 5 file opened")
        self.assertEqual(plistlib.loads(read_bytes(s["path"]))["pvn"], 2)
        self.assertEqual(s["pages"], ["Page"])
        for p, data in originals.items():
            self.assertEqual(read_bytes(p), data, "%s was written" % p)

        # A newer format: what is known opens, the user is told once, the file stays as it was.
        newer = os.path.join(folder, "newer.mirx6")
        with open(newer, "wb") as f:
            plistlib.dump(dict(current, pvn=3), f)
        data = read_bytes(newer)
        alerts = len(told(s))
        self.menus.open(newer)
        s = hooks.state(lambda s: len(told(s)) > alerts, "the newer file's alert")
        self.assertEqual((s["path"], s["title"]), ("", "<Unsaved Project>"), "opened unsaved: no save overwrites it")
        self.assertEqual(s["pages"], ["Page"])
        self.assertEqual(len(told(s)), alerts + 1, s["alerts"])
        self.assertIn("newer version of Mirx (format 3)", s["alerts"][-1])
        self.assertEqual(read_bytes(newer), data)
        self.assertFalse([f for f in os.listdir(folder) if f.startswith("newer") and f != "newer.mirx6"])

        # Files that are no project: the workspace stays, one alert each, the file unchanged.
        hooks.run("createLayer")
        before = hooks.now()
        truncated = os.path.join(folder, "cut.mirx6")
        whole = read_bytes(newer)
        with open(truncated, "wb") as f:
            f.write(whole[:len(whole) // 2])
        text = os.path.join(folder, "text.mirx6")
        with open(text, "w") as f:
            f.write("just some words, no property list\n")
        for bad in (truncated, text):
            with self.subTest(bad):
                data = read_bytes(bad)
                alerts = len(told(hooks.now()))
                self.menus.open(bad)
                s = hooks.state(lambda s: len(told(s)) > alerts, "the alert about %s" % bad)
                time.sleep(0.5)
                s = hooks.now()
                self.assertEqual(len(told(s)), alerts + 1, s["alerts"])
                self.assertIn("Couldn't Open Project", s["alerts"][-1])
                for key in ("path", "title", "layers", "pages", "plugins"):
                    self.assertEqual(s[key], before[key], key)
                self.assertEqual(read_bytes(bad), data)
                self.assertEqual(sorted(f for f in os.listdir(folder) if f.startswith(os.path.basename(bad)[:3])),
                                 [os.path.basename(bad)])

    # ---- (7) kill -9 during saves

    def test_a_kill_during_repeated_saves_leaves_a_whole_file(self):
        # Kills at a few moments into a run of back-to-back saves of a project whose preset holds
        # a dozen layers: each time the file is the old one or a new one, whole.
        for delay in (0.0, 0.013, 0.031):
            with self.subTest(delay=delay):
                folder = self.folder()
                hooks = ProjectHooks(folder)
                app = self.start(hooks)
                self.new_project_state(hooks)
                for _ in range(12):
                    hooks.run("createLayer")
                hooks.run("createPreset")
                hooks.state(lambda s: len(s["presets"]) == 1, "the preset made")
                path = self.saved_project(folder, hooks)
                first = plistlib.loads(read_bytes(path))
                self.assertEqual(len(set(strings_in(first["_prsts"])) & set(hooks.now()["layers"])), 13)
                hooks.run("saveRepeatedly", path=path, times=100000)
                hooks.state(lambda s: s.get("saves", 0) >= 5, "some repeated saves")
                time.sleep(delay)
                os.kill(app.pid, signal.SIGKILL)
                app.wait_exit(10)
                last = plistlib.loads(read_bytes(path))   # whole: it parses
                for key in ("_prsts", "_projPages", "pvn"):
                    self.assertEqual(last[key], first[key], key)
                app.close()

    # ---- media that is gone: the loading window, then the relinking window

    def test_a_project_whose_media_is_gone_opens_and_offers_relinking(self):
        folder = self.folder()
        hooks = ProjectHooks(folder)
        bin_state = os.path.join(folder, "bin.plist")
        bin_commands = os.path.join(folder, "bin-commands.jsonl")
        open(bin_commands, "w").close()
        bin_hooks = {"testHookMediaBinStatePath": bin_state, "testHookMediaBinCommandsPath": bin_commands}
        app = self.start(hooks, **bin_hooks)
        self.new_project_state(hooks)
        red, blue = self.still("red"), self.still("blue")
        with open(bin_commands, "a") as f:
            f.write(json.dumps({"op": "addFiles", "paths": [red, blue]}) + "\n")
        wait_for_plist(bin_state, lambda s: s.get("clips", [])[:2] == [red, blue], "the stills as the page's clips")
        hooks.run("createPreset")
        hooks.state(lambda s: len(s["presets"]) == 1, "the preset made")
        path = self.saved_project(folder, hooks)
        saved = read_bytes(path)
        app.close()

        os.remove(blue)
        open(bin_commands, "w").close()
        os.remove(bin_state)
        hooks = ProjectHooks(self.folder())
        self.start(hooks, args=[path], **bin_hooks)
        # Told once; its first button, "Smart Relink", looks and finds nothing.
        s = hooks.state(lambda s: s.get("path") == path and s["relinking"]["finishedRuns"] >= 1,
                        "the smart relink of the missing still")
        self.assertEqual(s["alerts"], ["Missing Files: 1 Files are missing"])
        self.assertEqual(s["relinking"]["missingCount"], 1)
        self.assertGreaterEqual(s["loading"]["timesOpened"], 1, "the pages load under the loading window")
        self.assertFalse(s["loading"]["visible"], "the loading window closes once the pages are in")
        self.assertEqual((s["layers"], s["plugins"]), (["Layer 1"], ["Clock", "Media Bin"]))
        clips = wait_for_plist(bin_state, lambda s: len(s.get("clips", [])) == 2, "the page's two clips")["clips"]
        self.assertEqual(clips[0], red)

        # Revert, answered "Manual Relink": the relinking window shows the missing still.
        hooks.run("answerAlerts", answers={"Missing Files": 1002})
        self.menus.revert()
        s = hooks.state(lambda s: s["relinking"]["windowVisible"] and len(s["alerts"]) == 2,
                        "the relinking window offering the missing still")
        self.assertEqual(s["relinking"]["missingCount"], 1)
        self.assertEqual(read_bytes(path), saved, "opening wrote the file")

    # ---- (9) the desktop entry's MIME type

    def test_the_demo_project_is_made_once_from_the_played_movies_and_opened_after(self):
        movies = [make_counter_movie(self.media_path(n), seconds=4) for n in ("a.mp4", "b.mp4")]
        play = [a for m in movies for a in ("--play", m)]
        hooks = ProjectHooks(self.folder())
        app = self.start(hooks, args=["--demo-project"] + play)
        demo = os.path.join(app.data, "mirx", "Demo.mirx6")
        wait_for(lambda: os.path.exists(demo), 30, "the demo project made at %s" % demo)
        s = hooks.state(lambda s: s.get("presets") == ["Demo"], "the demo's preset")
        layers = s["layers"]
        self.assertEqual(len(layers), 2, layers)
        with open(demo, "rb") as f:
            project = plistlib.load(f)
        self.assertEqual(project["pvn"], 2)
        found = set(strings_in(project))
        self.assertTrue(any(m in found for m in movies), "the movies are the page's clips")
        self.assertTrue(any(x.endswith("Invert.fs") for x in found), "the top layer's effect")
        made = read_bytes(demo)
        app.close()

        # Afterwards the demo opens as a new, unsaved project (saving it asks where).
        hooks = ProjectHooks(self.folder())
        app = MirxApp(args=["--demo-project"] + play, defaults=hooks.defaults())
        os.makedirs(os.path.join(app.data, "mirx"), exist_ok=True)
        with open(os.path.join(app.data, "mirx", "Demo.mirx6"), "wb") as f:
            f.write(made)
        self.addCleanup(lambda: app.close(failed=self._failed()))
        app.start()
        s = hooks.state(lambda s: s.get("lastPresetName") == "Demo" and s.get("layers") == layers,
                        "the demo's layers, restored by its preset")
        self.assertEqual((s["path"], s["title"]), ("", "<Unsaved Project>"))

    def test_the_installed_mime_type_names_project_files(self):
        if not shutil.which("xdg-mime"):
            self.skipTest("xdg-mime is not installed")
        data = self.folder()
        env = dict(os.environ, XDG_DATA_HOME=data, HOME=self.folder())
        installed = subprocess.run([os.path.join(REPO, "scripts", "install-desktop"), os.environ.get("MIRX6", "Mirx6")],
                                   env=env, capture_output=True, text=True, timeout=60)
        self.assertEqual(installed.returncode, 0, installed.stderr)
        self.assertTrue(os.path.exists(os.path.join(data, "mime", "packages", "mirx-project.xml")))
        self.assertTrue(os.path.exists(os.path.join(data, "applications", "mirx.desktop")))
        show = os.path.join(self.folder(), "x.mirx6")
        with open(show, "wb") as f:
            plistlib.dump({"pvn": 2}, f)
        # Without a desktop, xdg-mime asks `file`, which knows no installed types; GNOME's road
        # (gio) reads the XDG data folders.
        for desktop in ("", "GNOME"):
            got = subprocess.run(["xdg-mime", "query", "filetype", show], env=dict(env, XDG_CURRENT_DESKTOP=desktop),
                                 capture_output=True, text=True, timeout=30).stdout.strip()
            if got == "application/x-mirx6-project":
                break
        self.assertEqual(got, "application/x-mirx6-project")
        app = subprocess.run(["xdg-mime", "query", "default", "application/x-mirx6-project"],
                             env=dict(env, XDG_CURRENT_DESKTOP=desktop), capture_output=True, text=True, timeout=30)
        self.assertEqual(app.stdout.strip(), "mirx.desktop")


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
