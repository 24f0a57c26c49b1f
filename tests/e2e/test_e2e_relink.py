"""End-to-end cases of relinking and layer teardown: a project whose media folder was moved under
the home folder reopens, its missing-files alert's "Smart Relink" (a real click, xdotool) finds
the movies where the index never looked and the relinked clips play on the layer when clicked,
while the clip the layer played at the save plays again by itself;
layers torn down by File > New Project log no second teardown of their pop-up items. The
set-up (adding movies, saving, making a layer) goes through the test hooks
("testHookProject..." and "testHookMediaBin...", shell/TestHooks.h); the steps proven do not.
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_relink.py Relink.test_smart_relink_finds_a_media_folder_moved_under_home
"""
import json
import os
import shutil
import sys
import tempfile

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import (OUTPUT_WINDOW, AppCase, MirxApp, click_bin_cell, grab, point_at, wait_for, wait_for_plist,  # noqa: E402
                      xdotool)
from test_e2e_media_bin import make_colour_movie  # noqa: E402
from test_e2e_projects import ProjectHooks  # noqa: E402

PREPPED_TWICE = "already prepped for deletion"


class Relink(AppCase):

    def folder(self):
        d = tempfile.mkdtemp(prefix="mirx-e2e-relink-")
        self.addCleanup(lambda: shutil.rmtree(d, ignore_errors=True))
        return d

    def bin_hooks(self, folder):
        state, commands = os.path.join(folder, "bin.plist"), os.path.join(folder, "bin-commands.jsonl")
        open(commands, "w").close()
        return state, commands, {"testHookMediaBinStatePath": state, "testHookMediaBinCommandsPath": commands}

    def reopened_with_footage_moved(self, playing=None):
        """A show of a red and a blue movie saved (with clip `playing` on the layer, when given),
        reopened after its footage moved three folders down into the next launch's home, and
        relinked by a real click on the missing-files alert's "Smart Relink". Answers the
        reopened app, its media bin's state path and the movies' new paths."""
        folder = self.folder()
        footage = os.path.join(folder, "Footage")
        os.makedirs(footage)
        movies = [make_colour_movie(os.path.join(footage, n), c) for n, c in (("red.mov", "red"), ("blue.mov", "blue"))]
        hooks = ProjectHooks(folder)
        bin_state, bin_commands, bin_defaults = self.bin_hooks(folder)
        app = self.launch(defaults=hooks.defaults(**bin_defaults))
        wait_for_plist(bin_state, lambda s: s.get("name"), "the new project's media bin")
        with open(bin_commands, "a") as f:
            f.write(json.dumps({"op": "addFiles", "paths": movies}) + "\n")
        wait_for_plist(bin_state, lambda s: s.get("clips", [])[:2] == movies, "the movies as the page's clips")
        if playing is not None:
            with open(bin_commands, "a") as f:
                f.write(json.dumps({"op": "trigger", "index": playing}) + "\n")
            wait_for_plist(bin_state, lambda s: s.get("topLayerFile", {}).get("media") == movies[playing],
                           "the movie playing on the layer")
        shows = os.path.join(folder, "Shows")
        os.makedirs(shows)
        path = os.path.join(shows, "show.mirx6")
        self.assertIs(hooks.run("saveAs", path=path).get("lastResult"), True)
        app.close()

        # The footage moves three folders down into the next launch's home; the project stays.
        os.remove(bin_state)
        open(bin_commands, "w").close()
        again = MirxApp(args=[path], defaults=bin_defaults)
        self.addCleanup(lambda: again.close(failed=self._failed()))
        moved = os.path.join(again.home, "Archive", "2024", "Footage")
        os.makedirs(os.path.dirname(moved))
        shutil.move(footage, moved)
        want = [os.path.join(moved, os.path.basename(m)) for m in movies]
        again.start()
        # The alert is a message box titled with the app's name, as is the output window.
        alert = wait_for(lambda: [w for w in again.windows("Mirx") if (w["x"], w["y"], w["w"], w["h"]) != OUTPUT_WINDOW], 40,
                         lambda: "the missing-files alert (windows: %r)" % again.windows())[0]
        self.click_default_button(alert)
        wait_for(lambda: all(w["id"] != alert["id"] for w in again.windows()), 10, "the alert to close at the click")
        clips = wait_for_plist(bin_state, lambda s: s.get("clips", [])[:2] == want, "the clips relinked to the moved movies",
                               timeout=40)["clips"]
        self.assertEqual(clips[:2], want)
        return again, bin_state, want

    def test_smart_relink_finds_a_media_folder_moved_under_home(self):
        again, bin_state, want = self.reopened_with_footage_moved()
        # Relinked clips play: a click on the second cell puts the blue movie on the layer.
        click_bin_cell(bin_state, 1, app=again)
        wait_for_plist(bin_state, lambda s: s.get("topLayerFile", {}).get("media") == want[1], "the blue movie on the layer")
        self.wait_for_picture((0, 0, 255), tolerance=40)
        self.assertNotIn(PREPPED_TWICE, again.log_text())

    def test_the_layer_playing_at_the_save_plays_again_once_relinked(self):
        self.reopened_with_footage_moved(playing=1)
        # No clip is triggered: the layer that played the blue movie shows it again.
        self.wait_for_picture((0, 0, 255), tolerance=40, timeout=30)

    def click_default_button(self, alert):
        """A real click on the alert's default button, its first ("Smart Relink"), found on the
        screen by its blue frame in the alert's lower half. With no window manager a window mapped
        later may cover the alert, so it is raised first, as a performer would bring it to front."""
        xdotool("windowraise", alert["id"])
        x, y, w, h = alert["x"], alert["y"] + alert["h"] // 2, alert["w"], alert["h"] - alert["h"] // 2

        def frame():
            gw, gh, rgb = grab((x, y, w, h))
            blue = [(i % gw, i // gw) for i in range(gw * gh)
                    if rgb[3 * i + 2] > rgb[3 * i] + 25 and rgb[3 * i + 2] > rgb[3 * i + 1] + 10]
            return blue if len(blue) > 40 else None
        blue = wait_for(frame, 10, "the alert's default button")
        xs, ys = [p[0] for p in blue], [p[1] for p in blue]
        # No --sync: xdotool waits forever when the pointer is there already (the case before's click).
        point_at(x + (min(xs) + max(xs)) // 2, y + (min(ys) + max(ys)) // 2)
        xdotool("click", "1")

    def test_layers_torn_down_by_a_new_project_tear_their_pop_ups_down_once(self):
        folder = self.folder()
        hooks = ProjectHooks(folder)
        app = self.launch(defaults=hooks.defaults())
        hooks.state(lambda s: len(s.get("layers", [])) == 1, "a new project's one layer")
        s = hooks.run("createLayer")
        self.assertEqual(len(s["layers"]), 2)
        self.assertNotIn(PREPPED_TWICE, app.log_text())
        # File > New Project from the real menu bar tears both layers down (unsaved changes are
        # answered by the hook's first button, "Don't Save").
        window = wait_for(lambda: app.windows(s["title"]), 20, "the window with the menu bar")[0]
        xdotool("windowactivate", "--sync", window["id"])
        xdotool("mousemove", "--sync", window["x"] + 20, window["y"] + 8, "click", "1")
        xdotool("mousemove", "--sync", window["x"] + 70, window["y"] + 29, "click", "1")
        hooks.state(lambda s: s["layers"] == ["Layer 1"] and s["undo"] == "", "the new project's one layer")
        self.assertEqual(app.log_text().count(PREPPED_TWICE), 0)

if __name__ == "__main__":
    from mirx_e2e import run_cases
    run_cases(sys.modules[__name__])
