"""End-to-end cases of the output settings window: opened from the Window menu's "Output Setup…",
its Fullscreen tab raises the window over the outputs, keeps it on top and stores the tab as the
last fullscreen-type mode; the Window tab's "Fill" sizes the canvas into the output window by
filling it and is kept for the next launch; Ctrl+Shift+F switches between the window mode and the
last fullscreen-type mode; pulling a second screen's cable and plugging it in again leaves the app
running and the screens' display list following them.
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_output_modes.py OutputSettingsWindow.test_the_fullscreen_tab_stays_on_top_and_is_remembered
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import (AppCase, DummyScreens, ScreenWidgets, focus_at, key, press_keys, read_plist, run_cases,  # noqa: E402
                      wait_for)

TITLE = "Output Setup"


class OutputSettingsWindow(AppCase):

    def folder(self):
        folder = tempfile.mkdtemp(prefix="mirx-e2e-outputs-")
        self.addCleanup(lambda: shutil.rmtree(folder, ignore_errors=True))
        return folder

    def launch_with_hooks(self, **defaults):
        folder = self.folder()
        screen = ScreenWidgets(folder)
        state = os.path.join(folder, "outputs.plist")
        app = self.launch(defaults=dict(screen.defaults(), testHookOutputModesPath=state, **defaults))
        return app, screen, state

    def outputs(self, state, test, what):
        return wait_for(lambda: (lambda s: s if s and test(s) else None)(read_plist(state, {})), 20,
                        lambda: "%s (outputs: %r)" % (what, read_plist(state, {})))

    def open_settings(self, screen):
        screen.menu("Window", "Output Setup…")
        return screen.window(TITLE)

    def tab(self, screen, title):
        return screen.find_still("the %r tab" % title, window=TITLE, **{"class": "tab", "text": title})

    def test_the_fullscreen_tab_stays_on_top_and_is_remembered(self):
        # Advanced was the last fullscreen-type mode: choosing Fullscreen is a change to store.
        app, screen, state = self.launch_with_hooks(lastOutputModeTab=2)
        self.open_settings(screen)
        screen.click(self.tab(screen, "Fullscreen"))
        self.outputs(state, lambda s: s.get("selectedTab") == 1, "the fullscreen tab selected")
        screen.find("the Fullscreen tab shown", window=TITLE, current=True, **{"class": "tab", "text": "Fullscreen"})
        window = wait_for(lambda: next(iter(app.windows(TITLE)), None), 10, "the settings window on the screen")
        above = subprocess.run(["xprop", "-id", str(window["id"]), "_NET_WM_STATE"], capture_output=True, text=True,
                               timeout=10).stdout
        self.assertIn("_NET_WM_STATE_ABOVE", above)
        app.stop()
        self.assertEqual(app.read_defaults().get("lastOutputModeTab"), 1)

    def test_fill_and_the_fullscreen_toggle(self):
        app, screen, state = self.launch_with_hooks()
        self.open_settings(screen)
        self.tab(screen, "Window")
        # On its button: a radio button takes clicks on its button and title only.
        screen.tick(screen.find_still("the Fill cell", window=TITLE, text="Fill"))
        # The output window draws the canvas filling it.
        self.outputs(state, lambda s: [w.get("sizingMode") for d in s.get("live", []) for w in d.get("windows", [])] == [1],
                     "the output window in Fill")

        # Ctrl+Shift+F in the settings window goes to the last fullscreen-type mode (Fullscreen on
        # a new installation) and back.
        focus_at(*screen.centre(screen.window(TITLE)))
        key("ctrl+shift+f")
        self.outputs(state, lambda s: s.get("selectedTab") == 1, "the toggle to the fullscreen tab")
        screen.find("the Fullscreen tab shown", window=TITLE, current=True, **{"class": "tab", "text": "Fullscreen"})
        # A new installation's fullscreen model on one screen covers the main screen: it warns first.
        screen.click(screen.find_still("the fullscreen warning's OK button", window="Mirx", text="OK"))
        self.outputs(state, lambda s: any(d.get("fullscreen") for d in s.get("live", [])), "the main screen covered")
        press_keys(wait_for(lambda: next(iter(app.windows(TITLE)), None), 10, "the settings window"), "ctrl+shift+f")
        self.outputs(state, lambda s: s.get("selectedTab") == 0 and s.get("live"), "the toggle back to the window")
        screen.find("the Window tab shown", window=TITLE, current=True, **{"class": "tab", "text": "Window"})
        app.stop()
        self.assertEqual(app.read_defaults().get("ProjWindowSizingMode"), 1)

    def test_a_screen_unplugged_and_plugged_again(self):
        with DummyScreens() as screens:
            app, _, state = self.launch_with_hooks()

            def fullscreen_list(count):
                return lambda s: len(s.get("modes", {}).get("1", [])) == count and len(s.get("screens", [])) == count

            both = self.outputs(state, fullscreen_list(2), "a display for each of the two screens")
            ids = [d["id"] for d in both["modes"]["1"]]
            self.assertEqual([d["number"] for d in both["modes"]["1"]], [0, 1])
            self.assertEqual(both["modes"]["1"][1]["frame"][0], 1920)

            screens.unplug()
            one = self.outputs(state, fullscreen_list(1), "the unplugged screen's display gone")
            self.assertEqual([d["id"] for d in one["modes"]["1"]], ids[:1])
            self.assertTrue(app.running())

            screens.plug()
            again = self.outputs(state, fullscreen_list(2), "a display for the screen plugged in again")
            self.assertEqual([d["id"] for d in again["modes"]["1"]], ids)
            self.assertEqual([d["number"] for d in again["modes"]["1"]], [0, 1])
            self.assertEqual(again["modes"]["1"][1]["frame"][0], 1920)
            self.assertTrue(app.running())
            # The window mode's output stays up throughout.
            self.assertEqual(len(again["live"]), 1)
            app.stop()


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
