"""End-to-end case of the media bin's thumbnails: movies of one solid colour each, added to the bin,
show their own colour in their cells on the screen (an ffmpeg grab of the bin's window). The movies
are added and the cells found through the test hook "testHookMediaBin..." (shell/TestHooks.h); the
colours are read from the screen.
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_thumbnails.py Thumbnails.test_each_cell_shows_its_movies_colour
"""
import json
import os
import sys

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import AppCase, grab, mean_rgb, near, read_plist, run_cases, wait_for, wait_for_plist  # noqa: E402
from test_e2e_media_bin import make_colour_movie  # noqa: E402

# Pure colours: a swapped or misplaced channel turns each into another (red into blue or magenta,
# lime into cyan), which the tolerance tells apart from the codec's rounding.
MOVIES = [("red", (255, 0, 0)), ("lime", (0, 255, 0)), ("blue", (0, 0, 255))]
TOLERANCE = 40
SAMPLE = 10   # the side of the square read at a cell's centre


class Thumbnails(AppCase):
    def launch_bin(self, folder, defaults):
        self.state_path = os.path.join(folder, "bin.plist")
        self.commands_path = os.path.join(folder, "bin-commands.jsonl")
        open(self.commands_path, "w").close()
        defaults.update({"testHookMediaBinStatePath": self.state_path, "testHookMediaBinCommandsPath": self.commands_path})
        app = self.launch(defaults=defaults)
        wait_for_plist(self.state_path, lambda s: s.get("name"), "the new project's media bin")
        return app

    def add_files(self, paths):
        with open(self.commands_path, "a") as f:
            f.write(json.dumps({"op": "addFiles", "paths": paths}) + "\n")
        return wait_for_plist(self.state_path, lambda s: s.get("clips", [])[:len(paths)] == paths
                              and len(s.get("cells", [])) >= len(paths), "the added movies in the bin's cells")

    def cell_colours(self):
        """The mean colour of a small square at each cell's centre, from the screen. The centres are
        read again each time: a busy launch still moves the bin's window after its cells are first
        listed, and a centre kept from then reads the cell beside it."""
        cells = read_plist(self.state_path, {}).get("cells", [])
        return [mean_rgb(grab((x - SAMPLE // 2, y - SAMPLE // 2, SAMPLE, SAMPLE)), inset=0) for x, y in cells]

    def assert_cells_show(self, what):
        wants = [rgb for _, rgb in MOVIES]
        seen = []

        def check():
            seen[:] = self.cell_colours()
            return len(seen) >= len(wants) and all(near(got, want, TOLERANCE) for got, want in zip(seen, wants))

        try:
            wait_for(check, 20, "each cell to show its movie's colour (%s)" % what, interval=0.3)
        except AssertionError as e:
            shown = ", ".join("%s as %s" % (name, tuple(round(c) for c in got)) for (name, _), got in zip(MOVIES, seen))
            raise AssertionError("%s; shown: %s" % (e, shown)) from None

    def test_each_cell_shows_its_movies_colour(self):
        folder = os.path.dirname(self.media_path("x"))
        paths = [make_colour_movie(os.path.join(folder, "%d-%s.mov" % (i, name)), name) for i, (name, _) in enumerate(MOVIES)]
        self.launch_bin(folder, {})
        self.add_files(paths)
        self.assert_cells_show("made from the movies")


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
