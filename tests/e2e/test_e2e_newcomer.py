"""What a new user meets: a clean HOME (no defaults file at all but the read-back hooks'), the demo
project as scripts/run starts it, and as Mirx6 starts it alone. The workspace window shows its six
tabs and, on a click of its Layers tab, the demo's layers; the media bin holds the clips; the output
moves; nothing is inspected before a click; the windows open inside the screen and apart; Window >
Workspace from the real menu leaves the menu bar up and a second choice brings the workspace back;
folded at the quit, the workspace comes back whole at the next launch.

A screenshot of the first launch is saved as newcomer.png in $MIRX_E2E_ARTIFACTS when it is set
(else in the case's temporary folder)."""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from mirx_e2e import (MirxApp, ensure_display, grab, make_counter_movie, press_keys, run_cases, screen_size,
                      wait_for, wait_for_plist, xdotool)

SIX_TABS = ["Files", "Vid In", "Assets", "Presets", "Layers", "Plugins"]


def centre(rect):
    x, y, w, h = rect
    return x + w // 2, y + h // 2


def overlap(a, b):
    ax, ay, aw, ah = a
    bx, by, bw, bh = b
    return ax < bx + bw and bx < ax + aw and ay < by + bh and by < ay + ah


def inside(rect, size):
    x, y, w, h = rect
    return x >= 0 and y >= 0 and x + w <= size[0] and y + h <= size[1]


def click(x, y):
    xdotool("mousemove", x, y)
    time.sleep(0.2)
    xdotool("click", "1")


def save_screenshot(folder, name):
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, name)
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "x11grab", "-i", ensure_display(),
                    "-frames:v", "1", path], check=True, timeout=30)
    return path


class DemoLaunch:
    """One fresh launch of the demo with the workspace and media-bin read-backs."""

    def __init__(self, args):
        self.folder = tempfile.mkdtemp(prefix="mirx-newcomer-")
        self.workspace_path = os.path.join(self.folder, "workspace.plist")
        self.bin_path = os.path.join(self.folder, "bin.plist")
        self.app = MirxApp(args=args, fresh=True, defaults={"testHookWorkspaceStatePath": self.workspace_path,
                                                            "testHookMediaBinStatePath": self.bin_path})

    def relaunch(self, args):
        """The same user again: the HOME, the defaults and the demo of this launch, a new process."""
        again = DemoLaunch.__new__(DemoLaunch)
        again.folder, again.workspace_path, again.bin_path = self.folder, self.workspace_path, self.bin_path
        for path in (self.workspace_path, self.bin_path):
            if os.path.exists(path):
                os.remove(path)
        old = self.app
        again.app = MirxApp(args=args, fresh=True, defaults=dict(old.read_defaults()))
        shutil.rmtree(again.app.root, ignore_errors=True)
        for name in ("root", "home", "config", "data", "cache"):
            setattr(again.app, name, getattr(old, name))
        again.app.log_path = os.path.join(old.root, "mirx-again.log")
        return again

    def launch_windows(self):
        """The program's windows on the screen, but the unnamed one that covers the whole screen."""
        size = screen_size()
        return [w for w in self.app.windows() if w["name"] or (w["w"], w["h"]) != size]

    def assert_nothing_inspected(self, test):
        """Nothing was clicked yet: no inspector panel and no Inspector window."""
        state = self.workspace(lambda s: "inspectorPanels" in s, "the inspector chains")
        test.assertEqual(state["inspectorPanels"], [], "inspected at launch")
        test.assertFalse(state["inspector"].get("visible"), state["inspector"])
        test.assertEqual(self.app.windows("Inspector"), [])

    def workspace(self, test, what, timeout=30):
        return wait_for_plist(self.workspace_path, test, what, timeout)

    def output_window(self):
        """The output window: the one showing the canvas, titled with the application's name."""
        def find():
            return next((w for w in self.app.windows() if w["name"] == "Mirx"), None)
        return wait_for(find, 30, lambda: "the output window (windows: %s)" % self.app.windows())

    def assert_output_moves(self, test):
        out = self.output_window()
        rect = (out["x"], out["y"], out["w"], out["h"])

        def moved():
            first = grab(rect)
            time.sleep(0.5)
            return grab(rect) != first
        wait_for(moved, 20, "the output to change between two grabs")

    def close(self, failed):
        self.app.close(failed)
        shutil.rmtree(self.folder, ignore_errors=True)


class NewcomerAsScriptsRunStartsIt(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.movies = tempfile.mkdtemp(prefix="mirx-newcomer-movies-")
        m1 = make_counter_movie(os.path.join(cls.movies, "Counter H.264.mp4"), seconds=10)
        m2 = make_counter_movie(os.path.join(cls.movies, "Counter Two.mp4"), seconds=10)
        cls.names = ["Counter H.264.mp4", "Counter Two.mp4"]
        cls.launch = DemoLaunch(["--demo-project", "--play", m1, "--play", m2])
        cls.launch.app.start(ready_timeout=60)
        cls.failed = False

    @classmethod
    def tearDownClass(cls):
        cls.launch.close(cls.failed)
        shutil.rmtree(cls.movies, ignore_errors=True)

    def run(self, result=None):
        failures = len(result.failures) + len(result.errors) if result else 0
        out = super().run(result)
        if result and len(result.failures) + len(result.errors) > failures:
            type(self).failed = True
        return out

    def test_1_workspace_tabs_layers_clips_output_and_window_places(self):
        launch = self.launch
        state = launch.workspace(lambda s: s.get("tabs") == SIX_TABS and s["workspace"].get("visible"),
                                 "the workspace window showing its six tabs")
        # The media bin holds the two movies as clips.
        wait_for_plist(launch.bin_path, lambda s: sorted(os.path.basename(c) for c in s.get("clips", [])) == self.names,
                       "the media bin's clips", 30)
        launch.assert_output_moves(self)
        # Nothing was clicked yet: nothing is inspected, no Inspector window opened by itself.
        launch.assert_nothing_inspected(self)
        # The windows that opened at launch: inside the screen, no two over each other.
        size = screen_size()
        shown = launch.launch_windows()
        self.assertGreaterEqual(len(shown), 4, shown)   # workspace, output, bin, layer source
        for i, a in enumerate(shown):
            self.assertTrue(inside((a["x"], a["y"], a["w"], a["h"]), size), a)
            for b in shown[i + 1:]:
                self.assertFalse(overlap((a["x"], a["y"], a["w"], a["h"]), (b["x"], b["y"], b["w"], b["h"])),
                                 "%s over %s" % (a, b))
        # The Layers tab, clicked on the screen, lists the demo's two layers.
        click(*centre(state["tabRects"][SIX_TABS.index("Layers")]))
        state = launch.workspace(lambda s: s.get("selectedTab") == SIX_TABS.index("Layers") and len(s.get("rows", [])) >= 2,
                                 "the Layers tab listing the demo's layers")
        folder = os.environ.get("MIRX_E2E_ARTIFACTS") or launch.folder
        save_screenshot(folder, "newcomer.png")
        # Each row readable: the texts drawn in it (by the list or its cells) lie in the row and
        # none is written over another.
        texts = []
        for row in state["rowTexts"]:
            self.assertTrue(row["texts"], "a row shows no text: %s" % row)
            for t in row["texts"]:
                x, y, w, h = t["rect"]
                rx, ry, rw, rh = row["rect"]
                self.assertTrue(ry <= y and y + h <= ry + rh, "%r drawn outside its row %s" % (t, row["rect"]))
                texts.append(t)
        for i, a in enumerate(texts):
            for b in texts[i + 1:]:
                self.assertFalse(overlap(a["rect"], b["rect"]), "%r written over %r" % (a, b))

        # The menu bar whole.
        ws = state["workspace"]
        self.assertTrue(inside(ws["frame"], size), ws)
        self.assertGreaterEqual(ws["menuBarWidth"], ws["menuBarNeeds"], "the workspace menu bar is cut")
        for w in state["windows"]:
            self.assertTrue(inside(w["frame"], size), w)
        # The inspector window opens beside the workspace window, not over its menu bar.
        inspector = state["inspector"]
        if inspector.get("visible"):
            self.assertFalse(overlap(ws["frame"], inspector["frame"]), "%s over %s" % (inspector, ws))

    def test_2_window_workspace_from_the_menu_keeps_the_menu_reachable(self):
        launch = self.launch
        state = launch.workspace(lambda s: "Window" in s["workspace"].get("menus", {}), "the Window menu")
        # The state is written as the menu is made; the window manager may map the window after.
        window_id = wait_for(lambda: next((w["id"] for w in launch.app.windows() if w["name"] == state["workspace"]["title"]), None),
                             10, lambda: "the workspace window (windows: %r)" % launch.app.windows())

        def choose_workspace(state):
            click(*centre(state["workspace"]["menus"]["Window"]))
            time.sleep(0.5)
            xdotool("key", "--delay", "100", "Down", "Return")

        choose_workspace(state)
        state = launch.workspace(lambda s: not s.get("workspaceChainShown"), "the workspace folded away", 10)
        # The menu bar window is still on the screen, its Window menu where it was.
        self.assertTrue(any(w["id"] == window_id for w in launch.app.windows()), "the menu bar window is gone")
        self.assertTrue(state["workspace"]["visible"])
        self.assertIn("Window", state["workspace"]["menus"])
        choose_workspace(state)
        launch.workspace(lambda s: s.get("workspaceChainShown") and s.get("tabs") == SIX_TABS,
                         "the workspace back with its tabs", 10)

    def test_3_a_folded_workspace_comes_back_whole_at_the_next_launch(self):
        launch = self.launch
        state = launch.workspace(lambda s: s.get("workspaceChainShown") and "Window" in s["workspace"].get("menus", {}),
                                 "the workspace with its Window menu")
        whole = state["workspace"]["frame"]
        click(*centre(state["workspace"]["menus"]["Window"]))
        time.sleep(0.5)
        xdotool("key", "--delay", "100", "Down", "Return")
        launch.workspace(lambda s: not s.get("workspaceChainShown"), "the workspace folded away", 10)
        # Quit by the keys and the confirmation's other button.
        window = next(w for w in launch.app.windows() if w["name"] == state["workspace"]["title"])
        known = {w["id"] for w in launch.app.windows()}
        press_keys(window, "ctrl+q")
        ask = wait_for(lambda: [w for w in launch.app.windows("Mirx") if w["id"] not in known], 10,
                       "the quit confirmation")[0]
        press_keys(ask, "Tab", "space")
        launch.app.wait_exit(30)

        again = launch.relaunch(["--demo-project"])
        failed = True
        try:
            again.app.start(ready_timeout=60)
            state = again.workspace(lambda s: s.get("tabs") == SIX_TABS and s["workspace"].get("visible"),
                                    "the workspace window whole again, with its six tabs")
            self.assertTrue(state["workspaceChainShown"])
            frame = state["workspace"]["frame"]
            self.assertEqual(frame[:2], whole[:2], "the workspace window moved")
            self.assertGreaterEqual(frame[3], whole[3] - 2, "the workspace window came back short: %s" % frame)
            # The demo's own reopening inspects nothing either.
            again.assert_nothing_inspected(self)
            failed = False
        finally:
            again.app.close(failed)


class NewcomerDemoWithoutMovies(unittest.TestCase):
    def test_mirx_alone_makes_the_demo_whole(self):
        launch = DemoLaunch(["--demo-project"])
        failed = True
        try:
            launch.app.start(ready_timeout=60)
            wait_for_plist(launch.bin_path, lambda s: len(s.get("clips", [])) == 2 and s.get("topLayerFile"),
                           "the media bin's two clips and a playing top layer", 90)
            launch.assert_output_moves(self)
            movies = os.path.join(launch.app.cache, "Mirx", "Demo Movies")
            self.assertEqual(sorted(os.listdir(movies)), ["Counter H.264.mp4", "Counter Hap.mov"])
            failed = False
        finally:
            launch.close(failed)


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
