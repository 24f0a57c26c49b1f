"""End-to-end cases of the application's undo history and of keys learned by receivers, by the
real widgets: a layer made by the Layers tab's plus button goes with Ctrl+Z and comes back by
Edit > Redo from the menu bar, the Edit menu naming the step; the top layer's opacity slider,
inspected by a shift-click, learns a key pressed in the workspace window's layer list through its
inspector's Receiving tab and Learn button, and follows the key afterwards.
The hooks only read back where the widgets are ("testHookWidgetsPath"), the project's layers
("testHookProjectStatePath") and the slider's receivers and value ("testHookItemInspStatePath").
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_undo_keys.py UndoAndKeys.test_ctrl_z_and_edit_redo_take_back_and_bring_back_a_layer
"""
import os
import sys

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import (AppCase, ScreenWidgets, inspect_top_layer_opacity, key, point_at, quietly,  # noqa: E402
                      run_cases, wait_for, wait_for_plist, xdotool)

RED = (255, 0, 0)
BLACK = (0, 0, 0)
WORKSPACE = "<Unsaved Project>"
KEY = "j"   # a key nothing listens to before it is learned


class UndoAndKeys(AppCase):

    def launch_with(self, args=(), **hooks):
        folder = os.path.dirname(self.media_path("x"))
        self.screen = ScreenWidgets(folder)
        self.paths = {name: os.path.join(folder, name + ".plist") for name in hooks}
        defaults = dict(self.screen.defaults(), **{hook: self.paths[name] for name, hook in hooks.items()})
        return self.launch(args=list(args), defaults=defaults)

    def read(self, name, test, what, timeout=20):
        return wait_for_plist(self.paths[name], test, what, timeout)

    def tab(self, title, window=WORKSPACE):
        self.screen.click_widget("the %r tab" % title, **{"class": "tab", "text": title, "window": window})
        self.screen.find("the %r tab shown" % title, **{"class": "tab", "text": title, "current": True})

    def layer_rows(self):
        return [w["text"] for w in self.screen.find_all(**{"class": "row", "window": WORKSPACE})]

    def open_edit_menu(self):
        """Opens the workspace window's Edit menu; answers its items by title."""
        self.screen.click_widget("the Edit menu", **{"class": "menubar item", "text": "Edit", "window": WORKSPACE})
        items = wait_for(lambda: {w["text"]: w for w in self.screen.find_all(**{"class": "menu item"})
                                  if w["text"].startswith(("Undo", "Redo"))} or None,
                         10, "the Edit menu's Undo and Redo items")
        return items

    def close_menu(self):
        key("Escape")
        self.screen.gone(**{"class": "menu item"})

    def test_ctrl_z_and_edit_redo_take_back_and_bring_back_a_layer(self):
        self.launch_with(project="testHookProjectStatePath")
        self.read("project", lambda s: len(s.get("layers", [])) == 1, "the new project's layer")
        self.tab("Layers")
        first = wait_for(lambda: self.layer_rows() or None, 10, "the Layers tab's rows")

        # Nothing done yet: nothing to undo or redo.
        items = self.open_edit_menu()
        self.assertEqual({t: w["enabled"] for t, w in items.items()}, {"Undo": False, "Redo": False})
        self.close_menu()

        self.screen.click_widget("the Layers tab's plus button", name="plus", window=WORKSPACE)
        made = self.read("project", lambda s: len(s["layers"]) == 2, "a layer made by the plus button")["layers"]
        added = wait_for(lambda: [r for r in self.layer_rows() if r not in first] or None, 10,
                         "the new layer's row")[0]
        self.assertIn(added, made)

        items = self.open_edit_menu()
        self.assertEqual({t: w["enabled"] for t, w in items.items()}, {"Undo Create Layer": True, "Redo": False})
        self.close_menu()

        # Ctrl+Z in the workspace window: the layer goes from the list.
        window = self.screen.window(WORKSPACE)
        point_at(window["rect"][0] + window["rect"][2] // 2, window["rect"][1] + 40)
        key("ctrl+z")
        self.read("project", lambda s: len(s["layers"]) == 1, "Ctrl+Z to take the layer back")
        wait_for(lambda: added not in self.layer_rows(), 10, "the undone layer's row to go")

        # Edit > Redo from the real menu: it is back.
        items = self.open_edit_menu()
        self.assertEqual({t: w["enabled"] for t, w in items.items()}, {"Undo": False, "Redo Create Layer": True})
        self.screen.click(items["Redo Create Layer"])
        self.read("project", lambda s: s["layers"] == made, "Edit > Redo to bring the layer back")
        wait_for(lambda: added in self.layer_rows(), 10, "the redone layer's row")

        items = self.open_edit_menu()
        self.assertEqual({t: w["enabled"] for t, w in items.items()}, {"Undo Create Layer": True, "Redo": False})
        self.close_menu()

    def test_a_receiver_learns_a_key_pressed_in_the_layer_list_and_follows_it(self):
        app = self.launch_with(args=["--play", self.still("red")], item="testHookItemInspStatePath")
        self.wait_for_picture(RED)
        self.read("item", lambda s: "value" in s, "the opacity slider's state")

        # The top layer's composition tab is headed by the opacity slider: a shift-click inspects it.
        inspect_top_layer_opacity(app, self.paths["item"])

        # The inspector's Receiving tab, then its Learn button.
        receiving = self.screen.find("the inspector's Receiving tab", **{"class": "tab", "text": "Receiving"})
        self.screen.click(receiving)
        self.read("item", lambda s: s.get("tab") == "Receiving", "the receivers tab")
        self.screen.click(self.screen.find("the receivers tab's Learn button", text="Learn", window=receiving["window"]))
        self.read("item", lambda s: len(s.get("receivers", [])) == 1, "a receiver made to learn")

        # The key, pressed in the workspace window's layer list, is learned. A click on the list
        # below its rows gives it the keyboard.
        self.tab("Layers")
        last = wait_for(lambda: self.screen.find_all(**{"class": "row", "window": WORKSPACE})[-1:] or None, 10,
                        "the layer list's rows")[0]
        x, y, w, h = last["rect"]
        point_at(x + w // 2, y + h + 80)
        xdotool("click", "1")

        def learned():
            key(KEY)
            return wait_for_plist(self.paths["item"], lambda s: s["receivers"][0]["src"].startswith("/Key/"),
                                  "a learned key", 1)
        state = wait_for(lambda: quietly(learned), 20, "the key to be learned", interval=0.3)
        self.assertEqual(state["receivers"][0]["src"], "/Key/" + KEY)
        self.assertTrue(state["receivers"][0]["enabled"])

        # The learned key drives the slider, and the picture with it: up while the key is held,
        # down when it is let go.
        for hold, value, picture in ((True, 1.0, RED), (False, 0.0, BLACK), (True, 1.0, RED)):
            xdotool("keydown" if hold else "keyup", KEY)
            self.read("item", lambda s, value=value: abs(s["value"] - value) < 0.01, "the slider at %g" % value, 10)
            self.wait_for_picture(picture)
        xdotool("keyup", KEY)

if __name__ == "__main__":
    run_cases(sys.modules[__name__])
