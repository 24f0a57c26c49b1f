"""End-to-end cases of the workspace window's stored frame: launched, hidden by the performer from
the Window menu, quit and launched again, the frame in the defaults stays what it was and the
window comes back where it was, at its real size.
Run one case: MIRX6=build/Mirx6 python3 tests/e2e/test_e2e_window_frames.py WindowFrames.test_a_hidden_workspace_window_keeps_its_frame_launch_after_launch
"""
import os
import re
import sys
import time

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import AppCase, run_cases, screen_size, wait_for, xdotool  # noqa: E402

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

    def hide_from_the_window_menu(self, app, window):
        """Window > Workspace, by keys on the menu bar: Alt, the last menu (Window), its first item."""
        xdotool("mousemove", window["x"] + window["w"] // 2, window["y"] + window["h"] // 2)
        xdotool("windowfocus", "--sync", window["id"])
        xdotool("key", "alt")
        time.sleep(0.3)
        xdotool("key", "Left")
        time.sleep(0.3)
        xdotool("key", "Down")
        time.sleep(0.5)
        xdotool("key", "Return")
        wait_for(lambda: not any(w["id"] == window["id"] for w in app.windows()), 10,
                 "the workspace window to hide")

    def test_a_hidden_workspace_window_keeps_its_frame_launch_after_launch(self):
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
            self.hide_from_the_window_menu(app, window)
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


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
