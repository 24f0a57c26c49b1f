"""End-to-end cases of the asset library files: older "Saved…" files written by plistlib are taken
over at launch (the composition-mode names converted), a file nobody can read is moved aside and
kept, and every library file is written at quit with the user's chains and favourites, which the
next launch keeps. The launch and the quit are the performer's; the files are read back as written.
In the Assets tab a performer makes a favourite list, drags a shader found by the search field onto
it and onto a layer's effect chain (the red still shows cyan), and the list comes back after a restart;
a selected shader opens its inspector, whose preview follows an edit of its chain and runs over a
layer's output chosen in its source pop-up, Save writes it, and
turning a duplicate's effects off leaves the original on; a selected blend mode previews over its backdrop.
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_asset_libraries.py AssetLibraries.test_older_files_are_taken_over_and_kept
"""
import glob
import os
import plistlib
import shutil
import sys
import time

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mirx_e2e  # noqa: E402
from mirx_e2e import drag, AppCase, MirxApp, ScreenWidgets, grab, mean_rgb, near, point_at, read_plist, run_cases, type_text, wait_for, xdotool  # noqa: E402

RED = (255, 0, 0)
CYAN = (0, 255, 255)   # red inverted


def support(app):
    return os.path.join(app.data, "Mirx")


def read(path):
    with open(path, "rb") as f:
        return plistlib.load(f)


def names(lib):
    return [(e.get("type"), e.get("name")) for e in lib.get("rawAssets", [])]


class AssetLibraries(AppCase):
    def run_until_quit(self, app, before=None):
        if before:
            before(support(app))
        app.start()
        app.stop()
        self.assertEqual(app.proc.returncode, 0, app.log_text()[-2000:])

    def test_older_files_are_taken_over_and_kept(self):
        chain = {"itemArray": [{"className": "Smooth"}]}

        def older(folder):
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, "SavedNumFXChains"), "wb") as f:
                plistlib.dump({"rawAssets": [{"type": 6, "name": "My Chain", "deletable": True, "enabled": True,
                                              "assetSnapDict": chain},
                                             {"type": "6", "name": "Bad Type"},
                                             {"type": 4, "name": "Smooth", "enabled": False}],
                               "favorites": {"Live": ["Smooth", "My Chain"]}}, f)
            with open(os.path.join(folder, "SavedCompModes"), "wb") as f:
                plistlib.dump({"rawAssets": [{"type": 11, "name": "OpenGL- Add", "resourceName": "OpenGL- Add",
                                              "fxDescription": "kept", "deletable": False, "enabled": True}],
                               "favorites": {}}, f)
            with open(os.path.join(folder, "Mirx6VidFXChains"), "wb") as f:
                f.write(b"bplist00 not really")

        first = MirxApp()
        self.addCleanup(lambda: first.close(failed=self._failed()))
        self.run_until_quit(first, older)
        folder = support(first)
        numfx = read(os.path.join(folder, "Mirx6NumFXChains"))
        self.assertIn((6, "My Chain"), names(numfx))
        self.assertNotIn("Bad Type", [n for _, n in names(numfx)], "an entry of the wrong type is skipped")
        self.assertEqual(sum(1 for t, _ in names(numfx) if t == 4), 15)
        self.assertEqual(numfx["favorites"]["Live"], ["Smooth", "My Chain"])
        saved = {e["name"]: e for e in numfx["rawAssets"]}
        self.assertEqual(saved["My Chain"]["assetSnapDict"], chain)
        self.assertFalse(saved["Smooth"]["enabled"])
        modes = read(os.path.join(folder, "Mirx6CompModes"))
        addition = [e for e in modes["rawAssets"] if e.get("name") == "Addition.metal"]
        self.assertEqual(len(addition), 1, names(modes))
        self.assertEqual(addition[0]["fxDescription"], "kept")
        self.assertEqual(addition[0]["resourceName"], "Addition")
        # The unreadable file is kept beside the new one.
        aside = glob.glob(os.path.join(folder, "Mirx6VidFXChains.unreadable-*"))
        self.assertEqual(len(aside), 1)
        with open(aside[0], "rb") as f:
            self.assertEqual(f.read(), b"bplist00 not really")
        self.assertIn("rawAssets", read(os.path.join(folder, "Mirx6VidFXChains")))

        # The next launch keeps the chain and the favourite list (the older files are gone).
        second = MirxApp()
        self.addCleanup(lambda: second.close(failed=self._failed()))

        def carry(to):
            shutil.copytree(folder, to, dirs_exist_ok=True)
            for old in ("SavedNumFXChains", "SavedCompModes"):
                os.remove(os.path.join(to, old))

        self.run_until_quit(second, carry)
        again = read(os.path.join(support(second), "Mirx6NumFXChains"))
        self.assertEqual(again["favorites"]["Live"], ["Smooth", "My Chain"])
        self.assertIn((6, "My Chain"), names(again))


    def open_assets_tab(self, screen):
        tab = screen.find_still("the Assets tab", **{"class": "tab", "text": "Assets"})
        screen.click(tab)
        pop = screen.find_still("the page pop-up", name="assetTypeButton")
        self.assertEqual(pop["text"], "Video FX + Chains", "the video-effect page comes first")
        return tab["window"]

    def row(self, screen, view, text, window):
        return screen.find_still("the row %r of %s" % (text, view), **{"class": "row", "name": view, "text": text,
                                                                         "window": window})

    def test_a_favourite_made_and_filled_by_hand_survives_a_restart_and_its_asset_dropped_on_a_layer_inverts_it(self):
        folder = os.path.dirname(self.still("red"))
        screen = ScreenWidgets(folder)
        first = MirxApp(args=["--play", self.still("red")], defaults=screen.defaults())
        self.addCleanup(lambda: first.close(failed=self._failed()))
        first.start()
        self.wait_for_picture(RED)
        workspace = self.open_assets_tab(screen)

        # New Favorite, then the Invert shader found by the search field dragged onto its row.
        screen.click_widget("New Favorite", name="newFavorite", window=workspace)
        favourite = self.row(screen, "assetCategories", "Favorite 1", workspace)
        screen.type_into(screen.find_still("the search field", name="assetSearch", window=workspace), "Invert",
                         enter=False)
        invert = self.row(screen, "assetList", "Invert.fs", workspace)
        drag(screen.centre(invert), screen.centre(favourite))
        screen.click(self.row(screen, "assetCategories", "Favorite 1", workspace))
        screen.type_into(screen.find_still("the search field", name="assetSearch", window=workspace), "", enter=False)
        wait_for(lambda: [r["text"] for r in screen.find_all(**{"class": "row", "name": "assetList", "window": workspace})]
                 == ["Invert.fs"], 10, "the favourite to list Invert.fs alone")

        # The layer's effects tab takes the same row: the red still shows cyan.
        tabs = wait_for(lambda: [w for w in first.windows() if w["name"].startswith("Layer 1 ")], 10,
                        "the layer's tab window")[0]
        xdotool("mousemove", "--sync", tabs["x"] + 124, tabs["y"] + tabs["h"] - 9, "click", "1")
        chain = screen.find_still("the layer's effect chain", window="Layer 1 FX", name="qt_scrollarea_viewport")
        invert = self.row(screen, "assetList", "Invert.fs", workspace)
        x, y, w, h = chain["rect"]
        drag(screen.centre(invert), (x + w // 2, y + min(h, 120) // 2))
        self.wait_for_picture(CYAN)

        first.stop()
        self.assertEqual(first.proc.returncode, 0, first.log_text()[-2000:])
        saved = read(os.path.join(support(first), "Mirx6VidFXChains"))
        self.assertEqual(saved["favorites"], {"Favorite 1": ["Invert.fs"]})

        # The next launch lists the favourite with its asset.
        second = MirxApp(defaults=screen.defaults())
        self.addCleanup(lambda: second.close(failed=self._failed()))
        shutil.copytree(support(first), support(second), dirs_exist_ok=True)
        second.start()
        workspace = self.open_assets_tab(screen)
        screen.click(self.row(screen, "assetCategories", "Favorite 1", workspace))
        wait_for(lambda: [r["text"] for r in screen.find_all(**{"class": "row", "name": "assetList", "window": workspace})]
                 == ["Invert.fs"], 10, "the favourite to list Invert.fs after the restart")
        second.stop()
        self.assertEqual(second.proc.returncode, 0, second.log_text()[-2000:])


    def test_a_chain_asset_inspected_in_the_assets_tab_previews_its_edit_is_saved_and_a_copys_effects_turn_off_alone(self):
        folder = os.path.dirname(self.still("red"))
        screen = ScreenWidgets(folder)
        app = MirxApp(args=["--play", self.still("red")], defaults=screen.defaults())
        self.addCleanup(lambda: app.close(failed=self._failed()))
        app.start()
        self.wait_for_picture(RED)
        workspace = self.open_assets_tab(screen)
        library = os.path.join(support(app), "Mirx6VidFXChains")

        def stored(name):
            """The enable flags of the asset's stored chain in the library file (None: no such asset)."""
            lib = read_plist(library, {})
            for e in lib.get("rawAssets", []):
                if e.get("name") == name:
                    return [bool(i.get("enableButton", {}).get("val")) for i in e.get("assetSnapDict", {}).get("itemArray", [])]
            return None

        def brightness():
            preview = screen.scroll_to("the asset preview", workspace, name="assetPreviewImage")
            return sum(mean_rgb(grab(preview["rect"]))) / 3

        # The shader selected: its inspector shows the checkerboard inverted.
        search = screen.find_still("the search field", name="assetSearch", window=workspace)
        screen.type_into(search, "Invert", enter=False)
        screen.click(self.row(screen, "assetList", "Invert.fs", workspace))
        screen.find_still("the asset's name field", name="assetName", text="Invert.fs", window=workspace)
        wait_for(lambda: brightness() < 80, 20, "the preview to show the checkerboard inverted")

        # Over a layer: the layer's output chosen in the preview's source pop-up shows its red
        # still inverted; the checkerboard chosen again comes back.
        def preview_colour():
            preview = screen.scroll_to("the asset preview", workspace, name="assetPreviewImage")
            return mean_rgb(grab(preview["rect"]))
        screen.scroll_to("the preview's source pop-up", workspace, name="previewSourcePopUp")
        screen.choose("the preview's source pop-up", "Layer 1", workspace, name="previewSourcePopUp")
        wait_for(lambda: near(preview_colour(), CYAN, 12), 20, "the preview to show the layer's red inverted")
        screen.scroll_to("the preview's source pop-up", workspace, name="previewSourcePopUp")
        screen.choose("the preview's source pop-up", "Checkerboard", workspace, name="previewSourcePopUp")
        wait_for(lambda: brightness() < 80, 20, "the preview to show the checkerboard inverted again")

        # Its effect's wet/dry slider in the chain shown there pulled to dry: the plain checkerboard.
        # (The wheel that brought the preview up may have scrolled the chain's own view too.)
        effect = screen.find_still("the effect's panel", **{"class": "ObjectChainObjectView", "window": workspace})
        point_at(*screen.centre(effect))
        xdotool("click", "--repeat", "3", "4")
        effect = screen.find_still("the effect's panel", **{"class": "ObjectChainObjectView", "window": workspace})
        x, y, w, h = effect["rect"]
        drag((x + 184, y + 22), (x, y + 22))
        wait_for(lambda: brightness() > 180, 20, "the preview to show the plain checkerboard")

        # Save writes the edited chain into the library file.
        screen.click(screen.scroll_to("the Save button", workspace, name="saveButton"))

        def wet(name):
            lib = read_plist(library, {})
            for e in lib.get("rawAssets", []):
                if e.get("name") == name:
                    return [i.get("wetDrySlider", {}).get("val") for i in e.get("assetSnapDict", {}).get("itemArray", [])]
            return None
        def saved_dry():
            # Until the save lands, the library file may not hold the chain yet.
            w = wet("Invert.fs")
            return bool(w) and w[0] is not None and w[0] < 0.2
        wait_for(saved_dry, 20, "the saved chain with its effect dry")
        self.assertEqual(stored("Invert.fs"), [True])

        # A duplicate; every shown effect off, then on; then only the copy's off: the original stays on.
        screen.click(screen.scroll_to("Duplicate", workspace, name="duplicateAsset"))
        self.row(screen, "assetList", "Invert.fs.copy", workspace)
        screen.click(screen.scroll_to("Turn All FX Off", workspace, name="turnAllFXOff"))
        wait_for(lambda: stored("Invert.fs") == [False] and stored("Invert.fs.copy") == [False], 20, "both chains off")
        screen.click(screen.scroll_to("Turn All FX On", workspace, name="turnAllFXOn"))
        wait_for(lambda: stored("Invert.fs") == [True] and stored("Invert.fs.copy") == [True], 20, "both chains on")
        screen.type_into(screen.scroll_to("the search field", workspace, name="assetSearch"), "fs.copy", enter=False)
        wait_for(lambda: [r["text"] for r in screen.find_all(**{"class": "row", "name": "assetList", "window": workspace})]
                 == ["Invert.fs.copy"], 10, "the copy shown alone")
        screen.click(screen.scroll_to("Turn All FX Off", workspace, name="turnAllFXOff"))
        wait_for(lambda: stored("Invert.fs.copy") == [False], 20, "the copy's effect off")
        self.assertEqual(stored("Invert.fs"), [True], "the duplicate's original is left on")
        app.stop()
        self.assertEqual(app.proc.returncode, 0, app.log_text()[-2000:])


    def test_a_blend_file_in_the_users_blend_scenes_folder_is_a_library_mode_a_layer_blends_with(self):
        folder = os.path.dirname(self.still("red"))
        screen = ScreenWidgets(folder)
        app = MirxApp(args=["--play", self.still("red")], defaults=screen.defaults())
        self.addCleanup(lambda: app.close(failed=self._failed()))
        scenes = os.path.join(app.data, "Mirx", "blendScenes")
        os.makedirs(scenes)
        with open(os.path.join(scenes, "AAGreen.glsl"), "w") as f:
            f.write("// the layer's red as green\nvec4 AAGreen(vec4 s, vec4 d) { return vec4(0.0, s.r, 0.0, 1.0); }\n")
        with open(os.path.join(scenes, "BadName-1.glsl"), "w") as f:
            f.write("vec4 x(vec4 s, vec4 d) { return s; }\n")
        app.start()
        self.wait_for_picture(RED)

        # Listed on the Composition Modes page, the bad file not.
        workspace = self.open_assets_tab(screen)
        screen.click_widget("the page pop-up", name="assetTypeButton", window=workspace)
        screen.click(screen.find_still("the pop-up's Composition Modes row", **{"class": "row", "text": "Composition Modes"}))
        wait_for(lambda: screen.find_all(name="assetTypeButton", text="Composition Modes"), 10, "the Composition Modes page")
        screen.type_into(screen.find_still("the search field", name="assetSearch", window=workspace), "AAG", enter=False)
        self.row(screen, "assetList", "AAGreen.metal", workspace)
        self.assertIn("BadName-1.glsl", app.log_text())

        # Selected there, its inspector previews it: the test source's red centre blended green.
        screen.click(self.row(screen, "assetList", "AAGreen.metal", workspace))
        screen.find_still("the mode's name field", name="assetName", text="AAGreen.metal", window=workspace)

        def preview_centre():
            preview = screen.scroll_to("the asset preview", workspace, name="assetPreviewImage")
            x, y, w, h = preview["rect"]
            return mean_rgb(grab((x + w * 3 // 8, y + h * 3 // 8, w // 4, h // 4)))
        wait_for(lambda: (lambda c: c[1] > 200 and c[0] < 60 and c[2] < 60)(preview_centre()), 20,
                 "the mode's preview to show green")

        # The layer's blend pop-up offers it; chosen, the red shows green.
        tabs = wait_for(lambda: [w for w in app.windows() if w["name"].startswith("Layer 1 ")], 10,
                        "the layer's tab window")[0]
        xdotool("mousemove", tabs["x"] + tabs["w"] * 3 // 4, tabs["y"] + tabs["h"] - 8, "click", "1")
        screen.click(screen.find_still("the Blend Mode tab", **{"class": "tab", "text": "Blend Mode",
                                                                "window": "Layer 1 Composition"}))
        screen.choose("the blend pop-up", "AAGreen.metal", "Layer 1 Composition", text="Addition.metal")
        self.wait_for_picture((0, 255, 0))
        app.stop()
        self.assertEqual(app.proc.returncode, 0, app.log_text()[-2000:])


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
