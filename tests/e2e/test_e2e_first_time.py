"""End-to-end cases of controls a performer reaches once and expects to work the first time:
- the media bin window's magnifier shows the bin's options in the workspace window;
- Return in the effect pop-up's search field adds the first match and closes the menu;
- a key learned by the opacity slider shows in its Receiving table at once;
- a key learned by a Cue List's Next button moves to the next cue while the cue outline has the
  keyboard;
- File > New Project closes an open live input's panel;
- "BlackMagic Output" and "NDI Output" of the Plugins tab's plus menu say they are not available;
- the Themes pane offers the "Composition Quad" editor and shows its colour wells.
The hooks only read back where the widgets are ("testHookWidgetsPath"), the media bin's options
inspector, the opacity slider, the cue list and the project's alerts.
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_first_time.py FirstTimeControls.test_the_media_bins_magnifier_shows_its_options
"""
import os
import sys
import time

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import (AppCase, ScreenWidgets, grab, inspect_top_layer_opacity, key, point_at, quietly,  # noqa: E402
                      run_cases, wait_for, wait_for_plist, xdotool)
from test_e2e_cue_list import CueHooks  # noqa: E402
from test_e2e_projects import ProjectHooks  # noqa: E402
from test_e2e_window_capture import pick_kind  # noqa: E402

WORKSPACE = "<Unsaved Project>"
RED = (255, 0, 0)
CYAN = (0, 255, 255)   # red inverted
KEY = "j"              # a key nothing listens to before it is learned


def raise_window(title):
    """Brings the app's window of that title to the front: a window manager is asked to activate it
    (without one that does nothing), and X to raise it."""
    for window in xdotool("search", "--name", "^%s$" % title).split():
        xdotool("windowactivate", window)
        xdotool("windowraise", window)
    time.sleep(0.3)


class FirstTimeControls(AppCase):
    def start(self, args=(), **hooks):
        """A launch with the widgets hook and the named state hooks ({name: defaults key}); their
        files are self.paths[name]."""
        self.folder = os.path.dirname(self.media_path("x"))
        self.screen = ScreenWidgets(self.folder)
        self.paths = {name: os.path.join(self.folder, name + ".plist") for name in hooks}
        defaults = dict(self.screen.defaults(), **{hook: self.paths[name] for name, hook in hooks.items()})
        defaults.update(getattr(self, "more_defaults", {}))
        return self.launch(args=list(args), defaults=defaults)

    def read(self, name, test, what, timeout=20):
        return wait_for_plist(self.paths[name], test, what, timeout)

    def tab(self, title, window=WORKSPACE):
        self.screen.click_widget("the %r tab" % title, **{"class": "tab", "text": title, "window": window})
        self.screen.find("the %r tab shown" % title, **{"class": "tab", "text": title, "current": True, "window": window})

    def keyboard_to_the_layer_list(self):
        """A click on the workspace window's layer list, below its rows, gives it the keyboard."""
        self.tab("Layers")
        last = wait_for(lambda: self.screen.find_all(**{"class": "row", "window": WORKSPACE})[-1:] or None, 10,
                        "the layer list's rows")[0]
        x, y, w, h = last["rect"]
        point_at(x + w // 2, y + h + 80)
        xdotool("click", "1")

    # ------------------------------------------------------------------------- the magnifier

    def test_the_media_bins_magnifier_shows_its_options(self):
        self.start(bin="testHookMediaBinInspStatePath")
        self.read("bin", lambda s: "rows" in s and not s.get("inspected"), "the new project's media bin, not inspected")
        # The workspace window shows another tab than Plugins: the magnifier brings the bin there.
        self.tab("Layers")
        raise_window("Media Bin")
        self.screen.click(self.screen.find_still("the bin window's magnifier", window="Media Bin",
                                                 **{"class": "title button", "name": "inspect"}))
        self.read("bin", lambda s: s.get("inspected"), "the bin in its options inspector")
        self.screen.find("the Plugins tab shown", **{"class": "tab", "text": "Plugins", "current": True, "window": WORKSPACE})
        self.screen.find("the options' Triggers tab", **{"class": "tab", "text": "Triggers", "window": WORKSPACE})
        self.screen.find("the bin's row selected", **{"class": "row", "text": "Media Bin", "window": WORKSPACE})

    # ------------------------------------------------------------------------- the effect search

    def test_return_in_the_effect_search_adds_the_first_match_and_closes_the_menu(self):
        app = self.start(args=["--play", self.still("red")])
        self.wait_for_picture(RED)
        tabs = wait_for(lambda: [w for w in app.windows() if w["name"].startswith("Layer 1 ")], 10,
                        "the layer's tab window")[0]
        # The effects tab is the second of the strip along the window's foot.
        xdotool("mousemove", "--sync", tabs["x"] + 124, tabs["y"] + tabs["h"] - 9, "click", "1")
        tabs = wait_for(lambda: [w for w in app.windows() if w["name"] == "Layer 1 FX"], 10, "the effects tab")[0]
        raise_window("Layer 1 FX")
        # The pop-up heads the effects tab, left of Save and Assets.
        xdotool("mousemove", tabs["x"] + 80, tabs["y"] + 27, "sleep", "0.3", "click", "1")
        self.screen.find("the effect menu", **{"class": "menu item"})
        xdotool("type", "--delay", "80", "Inver")
        self.screen.find("the search's match", **{"class": "menu item", "text": "Invert.fs"})
        key("Return")
        self.wait_for_picture(CYAN)
        self.screen.gone(**{"class": "menu item"})
        panels = self.screen.find_all(window="Layer 1 FX", **{"class": "ObjectChainObjectView"})
        self.assertEqual(len(panels), 1, "one effect added")

    # ------------------------------------------------------------------------- learned keys

    def test_a_key_learned_by_a_slider_shows_in_its_receiving_table_at_once(self):
        app = self.start(args=["--play", self.still("red")], item="testHookItemInspStatePath")
        self.wait_for_picture(RED)
        self.read("item", lambda s: "value" in s, "the opacity slider's state")
        inspect_top_layer_opacity(app, self.paths["item"])
        receiving = self.screen.find("the inspector's Receiving tab", **{"class": "tab", "text": "Receiving"})
        self.screen.click(receiving)
        self.read("item", lambda s: s.get("tab") == "Receiving", "the receivers tab")
        raise_window(receiving["window"])
        self.screen.click(self.screen.find("the Learn button", text="Learn", window=receiving["window"]))
        self.read("item", lambda s: len(s.get("receivers", [])) == 1, "a receiver made to learn")
        row = self.screen.find("the new receiver's row", **{"class": "row", "name": "receiverTable", "window": receiving["window"]})
        self.keyboard_to_the_layer_list()
        # What the row shows before the key, once the inspector window has let the keyboard go.
        cell = row["columns"][0]
        time.sleep(1.0)
        unlearned = grab(cell)

        def learned():
            key(KEY)
            return wait_for_plist(self.paths["item"], lambda s: s["receivers"][0]["src"].startswith("/Key/"), "", 1)
        wait_for(lambda: quietly(learned), 20, "the key to be learned", interval=0.3)
        # The table reloads on the inspector's next refresh tick, not within the learn itself.
        wait_for(lambda: self.screen.find("the row", **{"class": "row", "name": "receiverTable"})["text"] == "/Key/" + KEY,
                 5, "the row to read the learned key")
        # No other tab shown meanwhile: the row, as drawn on the screen, shows the learned key.
        wait_for(lambda: grab(cell) != unlearned, 5, "the row to show the learned key on the screen")
        self.read("item", lambda s: s.get("tab") == "Receiving", "the receivers tab still shown")

    def test_a_key_learned_by_a_cue_lists_next_works_while_the_outline_has_the_keyboard(self):
        cues = CueHooks(os.path.dirname(self.media_path("x")))
        self.more_defaults = cues.defaults()
        self.start()
        self.screen.add_plugin("Cue List", window=WORKSPACE)
        cues.first(lambda c: c["name"] == "Cue List", "the new Cue List")
        # Moved clear of the workspace window, which a window manager may keep above it.
        wait_for(lambda: xdotool("search", "--name", "^Cue List$").split(), 10, "the Cue List's window")
        for window in xdotool("search", "--name", "^Cue List$").split():
            xdotool("windowmove", window, 460, 560)
        wait_for(lambda: self.screen.window("Cue List")["rect"][:2] == [460, 560], 10, "the Cue List moved")

        # Paused by its button; a window manager may still be placing the new window.
        def paused():
            if not cues.first()["paused"]:
                raise_window("Cue List")
                self.screen.click(self.screen.find_still("the list's pause button", name="pauseButton", window="Cue List"))
            return cues.first(lambda c: c["paused"], "", 3)
        wait_for(lambda: quietly(paused), 30, "the list paused by its button", interval=0.5)

        # Next, shift-clicked, is inspected: its Receiving tab learns the key.
        def inspector():
            raise_window("Cue List")
            nxt = self.screen.find_still("the Next button", name="nextCueButton", window="Cue List")
            x, y = self.screen.centre(nxt)
            xdotool("mousemove", x, y, "keydown", "shift", "click", "1", "keyup", "shift")
            return wait_for(lambda: next((t for t in self.screen.find_all(**{"class": "tab", "text": "Receiving"})), None), 3, "")
        receiving = wait_for(lambda: quietly(inspector), 20, "the Next button's inspector", interval=0.5)
        raise_window(receiving["window"])
        self.screen.click(receiving)
        self.screen.find("the Receiving tab shown", **{"class": "tab", "text": "Receiving", "current": True})
        raise_window(receiving["window"])
        self.screen.click(self.screen.find_still("the Learn button", text="Learn", window=receiving["window"]))
        self.screen.find("the new receiver's row", **{"class": "row", "name": "receiverTable", "window": receiving["window"]})
        self.keyboard_to_the_layer_list()

        def learned():
            key(KEY)
            # The table shows the learned key (once the item inspector reloads it).
            if self.screen.find_all(**{"class": "row", "name": "receiverTable", "text": "/Key/" + KEY}):
                return True
            self.screen.click(self.screen.find("the Sending tab", **{"class": "tab", "text": "Sending", "window": receiving["window"]}))
            self.screen.click(self.screen.find("the Receiving tab", **{"class": "tab", "text": "Receiving", "window": receiving["window"]}))
            return wait_for(lambda: self.screen.find_all(**{"class": "row", "name": "receiverTable", "text": "/Key/" + KEY}), 1, "")
        wait_for(lambda: quietly(learned), 20, "the key to be learned", interval=0.3)

        # The list's time back at the start, then the outline given the keyboard by a click on a row.
        state = cues.first(lambda c: c["paused"], "the list paused")
        start = state["time"]
        raise_window("Cue List")
        rows = wait_for(lambda: self.screen.find_all(**{"class": "row", "name": "cuesOutlineView", "window": "Cue List"}) or None,
                        20, "the cue outline's rows")
        self.screen.click({"rect": rows[0]["columns"][1]})
        time.sleep(0.5)
        raise_window("Cue List")
        self.screen.click({"rect": rows[0]["columns"][1]})
        time.sleep(0.3)
        # Each press (down and up, as a performer plays it) moves on one cue: 15 s apart.
        for step in range(2):
            before = cues.first(what="the list after the click")["time"]
            xdotool("key", KEY)
            cues.first(lambda c: c["time"] > before + 5, "press %d of the learned key to move to the next cue (from %.2f, start %.2f)"
                       % (step + 1, before, start), timeout=10)

    # ------------------------------------------------------------------------- File > New Project

    def test_file_new_project_closes_a_live_inputs_panel(self):
        hooks = ProjectHooks(os.path.dirname(self.media_path("x")))
        self.more_defaults = hooks.defaults()
        self.start()
        hooks.state(lambda s: len(s.get("layers", [])) == 1, "a new project")
        screen = self.screen
        screen.click(screen.find_still("the Vid In tab", **{"class": "tab", "text": "Vid In"}))
        pick_kind(screen, "Displays")
        screen.click(screen.find_still("screen 0's row", **{"class": "row", "name": "captureInputsTable", "text": "Screen 0"}))
        screen.find_still("the display's panel", name="displayInputFormatPUB")
        screen.menu("File", "New Project", window=WORKSPACE)
        screen.gone(timeout=20, name="displayInputFormatPUB")

    # ------------------------------------------------------------------------- the plus menu

    def test_outputs_without_their_frameworks_say_they_are_not_available(self):
        hooks = ProjectHooks(os.path.dirname(self.media_path("x")))
        self.more_defaults = hooks.defaults()
        self.start()
        hooks.state(lambda s: len(s.get("layers", [])) == 1, "a new project")
        for kind in ("BlackMagic Output", "NDI Output"):
            before = len(hooks.now().get("alerts", []))
            self.screen.add_plugin(kind, window=WORKSPACE)
            told = hooks.state(lambda s: len(s.get("alerts", [])) > before, "the %s alert" % kind, timeout=10)["alerts"][before:]
            self.assertEqual(len(told), 1, told)
            self.assertIn(kind, told[0])
            self.assertIn("not available on this system", told[0])
        self.assertFalse([r for r in self.screen.find_all(**{"class": "row", "window": WORKSPACE})
                          if r["text"] in ("BlackMagic Output", "NDI Output")])

    # ------------------------------------------------------------------------- the Themes pane

    def test_the_themes_pane_shows_the_composition_quad_editor(self):
        self.start()
        self.screen.menu("Edit", "Preferences…", window=WORKSPACE)
        self.screen.window("Preferences")
        self.screen.click(self.screen.find_still("the Themes row", window="Preferences", **{"class": "row", "text": "Themes"}))
        popup = self.screen.find_still("the editor pop-up", window="Preferences", name="editorPopUpButton")
        self.screen.click(popup)
        self.screen.click_widget("the Composition Quad item", **{"class": "row", "text": "Composition Quad", "window": ""})
        self.screen.find("the pop-up showing Composition Quad", window="Preferences", name="editorPopUpButton",
                         text="Composition Quad")
        self.screen.find("the quad colours' editor", window="Preferences", name="CompositeeQuadColorManager")


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
