"""End-to-end cases of stored window frames: the workspace window, launched, folded to its menu bar
by the performer from the Window menu (it holds the menu, so it never hides), quit and launched
again, keeps the frame in the defaults and comes back whole where it was; a saved project whose Media Bin window is stored collapsed with an
expanded size no window can have opens with that window on the screen and says once what it mended;
the workspace window, grown by the media bin's inspector past the screen's height, stays inside the
screen and scrolls, so the inspector's Learn button is reached by the mouse wheel and clicked.
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_window_frames.py WindowFrames.test_a_folded_workspace_window_keeps_its_frame_launch_after_launch
"""
import os
import plistlib
import re
import shutil
import sys
import tempfile
import time

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
os.environ["MIRX_E2E_WINDOW_MANAGER"] = "1"   # these cases are of a desktop with a window manager
from mirx_e2e import (AppCase, ScreenWidgets, key, make_counter_movie, point_at, read_plist, run_cases,  # noqa: E402
                      screen_size, wait_for, xdotool)
from test_e2e_projects import ProjectHooks  # noqa: E402

RECT = re.compile(r"\{\{(-?[\d.e+]+), (-?[\d.e+]+)\}, \{(-?[\d.e+]+), (-?[\d.e+]+)\}\}")


def rect(text):
    m = RECT.fullmatch(text or "")
    if not m:
        raise AssertionError("not a stored frame: %r" % text)
    return tuple(float(v) for v in m.groups())


class WindowFrames(AppCase):

    def workspace_window(self, app):
        return wait_for(lambda: next((w for w in app.windows() if w["name"] == "<Unsaved Project>"), None), 20,
                        "the workspace window")

    def fold_from_the_window_menu(self, app, window):
        """Window > Workspace, by keys on the menu bar: Alt, the menu before the last (Window; Help
        is last), its first item; answers the window folded."""
        xdotool("mousemove", window["x"] + window["w"] // 2, window["y"] + window["h"] // 2)
        xdotool("windowfocus", "--sync", window["id"])
        xdotool("key", "alt")
        time.sleep(0.3)
        xdotool("key", "Left")
        time.sleep(0.3)
        xdotool("key", "Left")
        time.sleep(0.3)
        xdotool("key", "Down")
        time.sleep(0.5)
        xdotool("key", "Return")
        return wait_for(lambda: next((w for w in app.windows() if w["id"] == window["id"] and 0 < w["h"] < 100), None),
                        10, lambda: "the workspace window to fold (windows: %s)" % app.windows())

    def test_a_folded_workspace_window_keeps_its_frame_launch_after_launch(self):
        height = screen_size()[1]
        defaults = {}
        first = None
        for launch in range(3):
            app = self.launch(defaults=defaults)
            window = self.workspace_window(app)
            # Give its content the time to grow, as a performer would look at it.
            time.sleep(1.5)
            window = self.workspace_window(app)
            self.assertGreater(window["w"], 100, "launch %d: %r" % (launch, window))
            self.assertGreater(window["h"], 100, "launch %d: %r" % (launch, window))
            folded = self.fold_from_the_window_menu(app, window)
            self.assertEqual((folded["x"], folded["y"]), (window["x"], window["y"]), "launch %d: it folds in place" % launch)
            window = folded
            app.stop()
            defaults = app.read_defaults()
            stored = rect(defaults.get("workspaceInspectorWindow"))
            # What was stored is where the window was and the size it had, y up from the bottom.
            self.assertEqual(stored, (window["x"], height - window["y"] - window["h"], window["w"], window["h"]),
                             "launch %d: %r" % (launch, window))
            if first is None:
                first = stored
            self.assertEqual(stored, first, "launch %d" % launch)
            # The inspector, hidden throughout and never sized, stores no frame no window can have.
            if "inspectorWindow" in defaults:
                inspector = rect(defaults["inspectorWindow"])
                self.assertTrue(inspector[2] >= 1 and inspector[3] >= 1, "inspector frame %r" % (inspector,))

    def test_a_collapsed_window_with_a_damaged_expanded_size_opens_on_the_screen(self):
        folder = tempfile.mkdtemp(prefix="mirx-e2e-frames-")
        self.addCleanup(lambda: shutil.rmtree(folder, ignore_errors=True))
        # Set-up: a new project saved as it is, then its Media Bin window stored collapsed to its
        # title bar with a negative expanded size; a second preset keeps the window as it was.
        hooks = ProjectHooks(folder)
        app = self.launch(defaults=hooks.defaults())
        hooks.state(lambda s: "MediaBrowser" in s.get("pluginKinds", []), "a new project with its Media Bin")
        saved = os.path.join(folder, "show.mirx6")
        self.assertIs(hooks.run("saveAs", path=saved).get("lastResult"), True)
        app.stop()
        with open(saved, "rb") as f:
            project = plistlib.load(f)
        preset = project["_prsts"]["prsts"][0]
        project["_prsts"]["prsts"].append(dict(preset, name="Expanded"))
        preset["_pluginsSnapData"], stored = collapsed_window(preset["_pluginsSnapData"], "{-400, -200}")
        damaged = os.path.join(folder, "damaged.mirx6")
        with open(damaged, "wb") as f:
            plistlib.dump(project, f)

        # Opened from the command line: the window is mapped, inside the screen, at its stored place.
        screen = ScreenWidgets(folder)
        app = self.launch(args=[damaged], defaults=screen.defaults())
        window = wait_for(lambda: next((w for w in app.windows() if w["name"] == "Media Bin"), None), 20,
                          lambda: "the collapsed Media Bin window (windows: %r)" % app.windows())
        # Mapped first, then put at its stored place as the project's frames are restored.
        window = wait_for(lambda: next((w for w in app.windows() if w["name"] == "Media Bin"
                                        and (w["x"], w["w"]) == (stored[0], stored[2])), None), 10,
                          lambda: "the Media Bin window at its stored place %r (windows: %r)" % (stored, app.windows()))
        width, height = screen_size()
        self.assertTrue(0 <= window["x"] and window["x"] + window["w"] <= width and 0 <= window["y"]
                        and window["y"] + window["h"] <= height, "%r on a %dx%d screen" % (window, width, height))
        self.assertEqual((window["x"], window["w"]), (stored[0], stored[2]), window)
        self.assertLessEqual(window["h"], 20, "collapsed to its title bar: %r" % window)
        mended = [line for line in app.log_text().splitlines() if "no usable expanded size" in line]
        self.assertEqual(len(mended), 1, mended)
        self.assertIn("{-400, -200}", mended[0])

        # Expanded as a performer does it, by triggering the preset that has it expanded from the
        # Presets tab: the window takes its size again and shows the bin's tab, its grid inside it.
        screen.click_widget("the Presets tab", **{"class": "tab", "text": "Presets"})
        screen.click_widget("the Expanded preset's row", name="presetsOutline", text="Expanded")
        screen.click_widget("the Presets tab's Trigger button", name="triggerButton")
        window = wait_for(lambda: next((w for w in app.windows() if w["name"] == "Media Bin" and w["h"] > 100), None),
                          20, lambda: "the Media Bin window expanded (windows: %r)" % app.windows())
        self.assertEqual((window["x"], window["w"]), (stored[0], stored[2]), window)
        grid = screen.find("the bin's grid", name="MediaBrowserTriggerScrollView", window="Media Bin")
        x, y, w, h = grid["rect"]
        self.assertTrue(h > 100 and window["x"] <= x and x + w <= window["x"] + window["w"] and window["y"] <= y
                        and y + h <= window["y"] + window["h"], "grid %r in %r" % (grid, window))

    def test_the_workspace_window_stays_on_the_screen_and_scrolls_to_the_bin_inspectors_learn(self):
        folder = tempfile.mkdtemp(prefix="mirx-e2e-frames-")
        self.addCleanup(lambda: shutil.rmtree(folder, ignore_errors=True))
        screen = ScreenWidgets(folder)
        bin_path = os.path.join(folder, "bin.plist")
        # A movie for the bin's first page: the grid's cells answer clicks.
        movie = make_counter_movie(os.path.join(folder, "clip.mp4"), seconds=2)
        app = self.launch(args=[movie], defaults=dict(screen.defaults(), testHookMediaBinStatePath=bin_path))
        title = "<Unsaved Project>"
        width, height = screen_size()

        # Hardware learn on from the Workspace menu, a click on the bin's grid inspects the bin.
        cells = wait_for(lambda: (read_plist(bin_path, {}).get("cells") or [])[:1], 20, "the bin grid's cells")
        for step in ("on", "off"):
            if step == "off":
                point_at(*cells[0])
                xdotool("click", "1")
            screen.menu("Workspace", "Hardware Learn Toggle")
        screen.find("the bin inspector's Learn button", text="Learn", window=title)
        frames = []

        def settled():
            frames[:] = frames[-1:] + [screen.window(title)["rect"]]
            return len(frames) == 2 and frames[0] == frames[1]
        wait_for(settled, 20, "the workspace window to settle", interval=1)
        window = next(w for w in app.windows() if w["name"] == title)
        self.assertTrue(0 <= window["y"] and window["y"] + window["h"] <= height and window["x"] + window["w"] <= width,
                        "%r on a %dx%d screen" % (window, width, height))

        # The wheel over the window scrolls its panels up to the Learn button.
        learn = screen.scroll_to("the bin inspector's Learn button", title, text="Learn")

        # Clicked on the screen, it teaches the bin's first row the next key pressed over the bin.
        screen.click(learn)
        bin_window = screen.window("Media Bin")

        def learned():
            point_at(*screen.centre(bin_window))
            key("k")
            rows = read_plist(bin_path, {}).get("rows") or [None]
            return rows[0] and rows[0].startswith("/Key")
        wait_for(learned, 20, "the key learned for the bin's first row", interval=0.5)


def collapsed_window(archive, expanded):
    """The plugins' keyed archive with the first stored window made collapsed (15 points tall) with
    the expanded size text `expanded`; answers it and the window's stored top-left frame."""
    a = plistlib.loads(archive)
    objects = a["$objects"]
    keys = {name: plistlib.UID(objects.index(name)) for name in ("wind", "tlFrm") if name in objects}
    if "wind" not in keys:
        raise AssertionError("no stored window in the archive")
    holder = next(o for o in objects if isinstance(o, dict) and keys["wind"] in o.get("NS.keys", []))
    wind = objects[holder["NS.objects"][holder["NS.keys"].index(keys["wind"])].data]
    frame_at = wind["NS.objects"][wind["NS.keys"].index(keys["tlFrm"])].data
    x, y, w, _ = rect(objects[frame_at])
    objects[frame_at] = "{{%g, %g}, {%g, 15}}" % (x, y, w)

    def add(value):
        objects.append(value)
        return plistlib.UID(len(objects) - 1)

    wind["NS.keys"] += [add("clps"), add("exSz")]
    wind["NS.objects"] += [add(True), add(expanded)]
    return plistlib.dumps(a, fmt=plistlib.FMT_BINARY), (x, y, w, 15)


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
