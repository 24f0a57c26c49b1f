"""End-to-end cases of where the windows open on a desktop with a window manager, measured by their
frames (title bar and borders included): the demo relaunched again and again with the same HOME
opens every window where it was, inside the screen and off the output window; an Inspector whose
stored frame lies off every screen opens whole on the screen when a shift-click inspects a slider;
one never placed opens beside the other windows, over none of them; the Presets tab shown again
opens none, a click on a preset does; a plugin made from the plus menu opens off the workspace
window and in front of the windows it meets. The lock window steps aside
while another program's window is brought to the front, and comes back with Mirx. The alert that
Art-Net's port is taken comes up in front of every other window, whole on the screen.
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_window_places.py WindowPlaces.test_the_demos_windows_come_back_where_they_were_launch_after_launch
"""
import os
import socket
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
os.environ["MIRX_E2E_WINDOW_MANAGER"] = "1"   # these cases are of a desktop with a window manager
from mirx_e2e import (ARTNET_PORT, AppCase, ScreenWidgets, end_process, inspect_top_layer_opacity,  # noqa: E402
                      make_still, run_cases, screen_size, stacking, tk_window, wait_for, xdotool)
from test_e2e_newcomer import DemoLaunch, inside, overlap  # noqa: E402

OUTPUT = "Mirx"   # the output window's title


def settled_frames(launch, timeout=30):
    """The launch's named windows by name (their frames, sorted where names repeat), once the
    workspace and the output window are up and nothing has moved for three reads."""
    seen = []

    def still():
        frames = {}
        for w in launch.launch_windows():
            if w["name"]:
                frames.setdefault(w["name"], []).append(w["frame"])
        seen[:] = seen[-2:] + [{k: sorted(v) for k, v in frames.items()}]
        return (OUTPUT in seen[-1] and any(n != OUTPUT for n in seen[-1]) and len(seen) == 3
                and seen[0] == seen[1] == seen[2] and seen[-1])
    return wait_for(still, timeout, lambda: "the windows to hold still (last: %r)" % seen[-1:], interval=0.7)


def differences(first, now, slack=1):
    """What differs between two launches' frames by more than slack pixels."""
    out = []
    for name in sorted(set(first) | set(now)):
        a, b = first.get(name, []), now.get(name, [])
        if len(a) != len(b) or any(abs(p - q) > slack for ra, rb in zip(a, b) for p, q in zip(ra, rb)):
            out.append("%s: %r then %r" % (name, a, b))
    return out


class WindowPlaces(unittest.TestCase):

    def test_the_demos_windows_come_back_where_they_were_launch_after_launch(self):
        size = screen_size()
        launch = DemoLaunch(["--demo-project"])
        failed = [True]
        self.addCleanup(lambda: launch.close(failed[0]))
        first = None
        for n in range(10):
            if n:
                launch = launch.relaunch(["--demo-project"])
            launch.app.start()
            frames = settled_frames(launch)
            # Give the launch's late moves (the inspector's content growing, the output placed) time.
            time.sleep(1)
            frames = settled_frames(launch)
            output = frames[OUTPUT][0]
            for name, rects in frames.items():
                for r in rects:
                    self.assertTrue(inside(r, size), "launch %d: %s at %r off the %dx%d screen" % (n, name, r, *size))
                    if name != OUTPUT:
                        self.assertFalse(overlap(r, output), "launch %d: %s at %r over the output window at %r"
                                         % (n, name, r, output))
            if first is None:
                first = frames
            self.assertEqual(differences(first, frames), [], "launch %d against the first" % n)
            launch.app.stop()
        failed[0] = False


class InspectorPlaces(AppCase):

    def test_an_inspector_stored_off_every_screen_opens_whole_on_the_screen(self):
        size = screen_size()
        folder = tempfile.mkdtemp(prefix="mirx-e2e-places-")
        state = os.path.join(folder, "item-insp.plist")
        # Stored while a second screen stood below and right of this one (y up from the bottom).
        app = self.launch(args=["--play", make_still(os.path.join(folder, "red.png"))],
                          defaults={"testHookItemInspStatePath": state, "inspectorWindow": "{{4000, -3000}, {491, 400}}"})
        inspect_top_layer_opacity(app, state)
        window = wait_for(lambda: next((w for w in app.windows("Inspector") if w["h"] > 50), None), 20,
                          lambda: "the Inspector window to show (windows: %r)" % app.windows())
        time.sleep(1)
        window = app.windows("Inspector")[0]
        self.assertTrue(inside(window["frame"], size), "%r off the %dx%d screen" % (window, *size))
        self.assertGreater(window["h"], 100, window)

    def test_an_inspector_never_placed_opens_beside_the_other_windows(self):
        size = screen_size()
        folder = tempfile.mkdtemp(prefix="mirx-e2e-places-")
        state = os.path.join(folder, "item-insp.plist")
        app = self.launch(args=["--play", make_still(os.path.join(folder, "red.png"))],
                          defaults={"testHookItemInspStatePath": state})
        inspect_top_layer_opacity(app, state)
        wait_for(lambda: app.windows("Inspector"), 20, lambda: "the Inspector window (windows: %r)" % app.windows())
        time.sleep(1)
        windows = app.windows()
        inspector = next(w for w in windows if w["name"] == "Inspector")
        self.assertTrue(inside(inspector["frame"], size), "%r off the %dx%d screen" % (inspector, *size))
        over = [w for w in windows if w["name"] != "Inspector" and overlap(w["frame"], inspector["frame"])]
        self.assertEqual(over, [], "the Inspector at %r" % (inspector["frame"],))

    def test_the_presets_tab_shown_again_opens_no_inspector_and_a_click_on_a_preset_does(self):
        folder = os.path.dirname(self.media_path("x"))
        screen = ScreenWidgets(folder)
        app = self.launch(defaults=screen.defaults())
        workspace = "<Unsaved Project>"

        def tab(title):
            screen.click(screen.scroll_to("the %r tab" % title, workspace, **{"class": "tab", "text": title}))
            screen.find("the %r tab shown" % title, **{"class": "tab", "text": title, "current": True})

        def no_inspector(when):
            time.sleep(1.5)   # a few of the inspectors' refresh ticks
            self.assertEqual(app.windows("Inspector"), [], "an Inspector window %s" % when)

        tab("Presets")
        screen.click(screen.scroll_to("the Presets tab's New button", workspace, name="newButton"))
        row = screen.find("the new preset's row", **{"class": "row", "name": "presetsOutline"})
        no_inspector("after New")
        # Away and back: the preset the list selected is still only selected.
        tab("Layers")
        tab("Presets")
        no_inspector("after the Presets tab was shown again")
        # The performer chooses it: its trigger receiver shows in the Inspector.
        screen.click(screen.scroll_to("the new preset's row", workspace, **{"class": "row", "name": "presetsOutline",
                                                                           "text": row["text"]}))
        wait_for(lambda: app.windows("Inspector"), 20, lambda: "the Inspector window (windows: %r)" % app.windows())


class NewWindows(AppCase):

    def test_a_plugin_made_from_the_plus_menu_opens_off_the_workspace_window_and_in_front(self):
        folder = os.path.dirname(self.media_path("x"))
        screen = ScreenWidgets(folder)
        app = self.launch(defaults=screen.defaults())
        workspace = "<Unsaved Project>"
        # The menu's item lies over the workspace window, which floats over the other windows.
        screen.add_plugin("Cue List", window=workspace)
        wait_for(lambda: app.windows("Cue List"), 20, lambda: "the Cue List window (windows: %r)" % app.windows())
        settled_frames_of(app)
        windows = app.windows()
        made = next(w for w in windows if w["name"] == "Cue List")
        space = next(w for w in windows if w["name"] == workspace)
        self.assertFalse(overlap(made["frame"], space["frame"]), "the Cue List at %r over the workspace window at %r"
                         % (made["frame"], space["frame"]))
        order = stacking()
        above = [w for w in windows if w["id"] in order and order.index(w["id"]) > order.index(made["id"])
                 and overlap(w["frame"], made["frame"])]
        self.assertEqual(above, [], "over the new Cue List at %r" % (made["frame"],))


class LockOnADesktop(AppCase):

    def test_the_lock_steps_aside_for_another_program_and_comes_back_with_mirx(self):
        folder = os.path.dirname(self.media_path("x"))
        screen = ScreenWidgets(folder)
        app = self.launch(defaults=dict(screen.defaults(), lockMode=True))
        workspace = "<Unsaved Project>"
        screen.find_still("the Window menu", **{"class": "menubar item", "text": "Window", "window": workspace})
        screen.menu("Window", "Lock Main Screen", window=workspace)
        wait_for(lambda: app.windows("Mirx Lock"), 10, lambda: "the lock window (windows: %r)" % app.windows())

        # Another program's window, brought to the front as its taskbar button would.
        other = tk_window("other", "Other Program", "300x200+60+60", "green")
        self.addCleanup(lambda: end_process(other))
        wid = wait_for(lambda: xdotool("search", "--onlyvisible", "--name", "^Other Program$").split(), 20,
                       "the other program's window")[0]
        xdotool("windowactivate", "--sync", wid)
        wait_for(lambda: not app.windows("Mirx Lock"), 10,
                 lambda: "the lock to step aside (windows: %r, focus %s)" % (app.windows(), xdotool("getwindowfocus")))

        # Mirx in front again: the lock is back over it (and takes the keyboard, so no --sync).
        xdotool("windowactivate", app.windows(workspace)[0]["id"])
        wait_for(lambda: app.windows("Mirx Lock"), 10, lambda: "the lock back (windows: %r)" % app.windows())
        # Quit while locked: it ends cleanly (a crash would fail the stop).
        app.stop()


class AlertsInView(AppCase):

    def test_the_art_net_alert_comes_up_in_front_of_the_other_windows(self):
        size = screen_size()
        holder = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.addCleanup(holder.close)
        holder.bind(("127.0.0.1", ARTNET_PORT))
        app = self.launch(args=["--play", make_still(self.media_path("red.png"))])
        alert = "ArtNet Setup Failed"
        wait_for(lambda: app.windows(alert), 20, lambda: "the alert (windows: %r)" % app.windows())
        # The launch goes on opening windows: the alert stays in front of them.
        settled_frames_of(app)
        windows = app.windows()
        box = next(w for w in windows if w["name"] == alert)
        self.assertTrue(inside(box["frame"], size), "%r off the %dx%d screen" % (box, *size))
        order = stacking()
        above = [w for w in windows if w["id"] in order and order.index(w["id"]) > order.index(box["id"])
                 and overlap(w["frame"], box["frame"])]
        self.assertEqual(above, [], "over the alert at %r" % (box["frame"],))


def settled_frames_of(app, timeout=30):
    """The app's windows once none has moved, come or gone for three reads."""
    seen = []

    def still():
        seen[:] = seen[-2:] + [sorted((w["name"], w["frame"]) for w in app.windows())]
        return len(seen) == 3 and seen[0] == seen[1] == seen[2]
    wait_for(still, timeout, lambda: "the windows to hold still (last: %r)" % seen[-1:], interval=0.7)


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
