"""End-to-end cases of the media bin: the new project's bin, its pages and its data sources, clips
put on the layer by a click and by an OSC index receiver (and by learned OSC and MIDI rows), and the
bin's snapshot out and back in (driven and read back through the test hook "testHookMediaBin...",
shell/TestHooks.h).
Run one case: MIRX6=build/Mirx6 python3 tests/e2e/test_e2e_media_bin.py MediaBin.test_a_new_projects_bin_adds_and_shows_pages_and_its_rename_moves_its_data_sources
"""
import json
import os
import plistlib
import subprocess
import sys
import unittest

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import (AppCase, JackMidiOut, free_udp_port, osc_ports, read_plist, receiver, run_cases,  # noqa: E402
                      send_osc, wait_for, wait_for_plist)

# One solid colour per clip, so the output window tells which clip the layer shows.
COLOURS = [("red", (255, 0, 0)), ("lime", (0, 255, 0)), ("blue", (0, 0, 255)), ("yellow", (255, 255, 0)),
           ("cyan", (0, 255, 255)), ("magenta", (255, 0, 255)), ("white", (255, 255, 255)), ("gray", (128, 128, 128))]


def make_colour_movie(path, colour, seconds=10):
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "color=c=%s:s=64x36:rate=30:duration=%d" % (colour, seconds), "-c:v", "libx264", "-preset",
                    "veryfast", "-pix_fmt", "yuv444p", "-g", "30", path], check=True, timeout=60)
    return path


class MediaBin(AppCase):
    def launch_bin(self, args=(), **defaults):
        folder = os.path.dirname(self.media_path("x"))
        self.state_path = os.path.join(folder, "bin.plist")
        self.commands_path = os.path.join(folder, "bin-commands.jsonl")
        open(self.commands_path, "w").close()
        defaults.update({"testHookMediaBinStatePath": self.state_path, "testHookMediaBinCommandsPath": self.commands_path})
        self.app = self.launch(args=list(args), defaults=defaults)
        self.state(lambda s: s.get("name"), "the new project's media bin")
        return self.app

    def state(self, test=lambda s: True, what="the media bin's state"):
        return wait_for_plist(self.state_path, test, what)

    def command(self, **command):
        with open(self.commands_path, "a") as f:
            f.write(json.dumps(command) + "\n")

    def movies(self, count):
        return [make_colour_movie(self.media_path("%d-%s.mov" % (i, name)), name) for i, (name, _) in enumerate(COLOURS[:count])]

    def add_clips(self, paths):
        self.command(op="addFiles", paths=paths)
        return self.state(lambda s: s.get("clips", [])[:len(paths)] == paths, "the dropped movies as the page's clips")

    def load_grid(self, grid):
        path = os.path.join(os.path.dirname(self.state_path), "load.plist")
        with open(path, "wb") as f:
            plistlib.dump({"kind": "MediaBrowser", "name": self.state()["name"], "RestContent": True,
                           "triggerView": grid}, f)
        self.command(op="loadSnapshot", path=path)

    def test_a_new_projects_bin_adds_and_shows_pages_and_its_rename_moves_its_data_sources(self):
        self.launch_bin()
        state = self.state(lambda s: s.get("nodes") and s.get("shownPage"), "the bin's data sources and its shown page")
        self.assertEqual(state["bins"], ["Media Bin"])
        self.assertEqual(state["name"], "Media Bin")
        self.assertEqual(len(state["pages"]), 1)
        self.assertIn(state.get("shownPage"), state["pages"])
        self.assertEqual(state["nodes"], ["/Media Bin/Triggered Index", "/Media Bin/Normalized Triggered Index"])
        self.assertTrue(self.app.windows("Media Bin"), "the bin opens in a window of its own")

        # "Add Page" from the pages pop-up adds a page and shows it in this bin.
        self.command(op="addPage")
        state = self.state(lambda s: len(s["pages"]) == 2 and s.get("shownPage") == s["pages"][1], "the added page, shown")
        self.assertEqual(state["pagesButton"], state["pages"][1])
        self.command(op="showPage", name=state["pages"][0])
        self.state(lambda s: s.get("shownPage") == s["pages"][0] and s.get("pagesButton") == s["pages"][0],
                   "the first page chosen again in the pop-up")

        self.command(op="rename", to="Drums")
        state = self.state(lambda s: s.get("name") == "Drums", "the renamed bin")
        self.assertEqual(state["bins"], ["Drums"])
        self.assertEqual(state["nodes"], ["/Drums/Triggered Index", "/Drums/Normalized Triggered Index"])

    def test_a_clicked_clip_and_an_osc_index_show_their_clips_on_the_layer(self):
        in_port = free_udp_port()
        paths = self.movies(8)
        self.launch_bin(args=["--play", self.still("black")], **osc_ports(in_port))
        self.add_clips(paths)
        self.load_grid({"triggerByIndexReceiver": receiver("/OSC/e2e/index")})
        self.command(op="layer", name="Layer 1")
        self.state(lambda s: s.get("layer") == "Layer 1", "the bin pointed at the layer")

        self.command(op="trigger", index=3)
        self.state(lambda s: s.get("topLayerFile", {}).get("media") == paths[3], "the clicked clip on the layer")
        self.wait_for_picture(COLOURS[3][1], tolerance=30)

        def on_layer(index):
            return read_plist(self.state_path, {}).get("topLayerFile", {}).get("media") == paths[index]

        # The first message may beat the receiver's set-up: the path is proven once, then each
        # index goes once.
        wait_for(lambda: send_osc(in_port, "/e2e/index", 5) or on_layer(5), 20, "index 5's clip on the layer", interval=0.5)
        self.wait_for_picture(COLOURS[5][1], tolerance=30)
        for index in (1, 7):
            send_osc(in_port, "/e2e/index", index)
            self.state(lambda s: s.get("topLayerFile", {}).get("media") == paths[index], "index %d's clip on the layer" % index)
            self.wait_for_picture(COLOURS[index][1], tolerance=30)

    def test_learned_osc_and_midi_rows_show_their_clips_on_the_layer(self):
        in_port = free_udp_port()
        paths = self.movies(8)
        with JackMidiOut("e2e-bin-midi") as out:
            self.launch_bin(args=["--play", self.still("black")], **osc_ports(in_port))
            self.add_clips(paths)
            # As the grid saves its rows: acting on values, not toggling on them.
            rows = [dict(receiver("/OSC/e2e/row/%d" % i), tog=False) for i in range(6)]
            rows += [dict(receiver("/MIDI/ch. 1/note [%d]" % n), tog=False) for n in (66, 67)]
            self.load_grid({"triggerRowReceivers": rows})
            self.command(op="layer", name="Layer 1")
            self.state(lambda s: s.get("layer") == "Layer 1" and s.get("rows") == [r["src"] for r in rows],
                       "the bin's rows, enabled, pointed at the layer")

            def on_layer(row):
                return read_plist(self.state_path, {}).get("topLayerFile", {}).get("media") == paths[row]

            wait_for(lambda: send_osc(in_port, "/e2e/row/2", 1.0) or on_layer(2), 20, "row 2's clip on the layer",
                     interval=0.5)
            self.wait_for_picture(COLOURS[2][1], tolerance=30)
            send_osc(in_port, "/e2e/row/2", 0.0)
            wait_for(out.connected, 20, "Mirx6 to connect to %s" % out.port)
            wait_for(lambda: out.send(0x90, 67, 100) or on_layer(7), 20, "the note's clip on the layer", interval=0.5)
            self.wait_for_picture(COLOURS[7][1], tolerance=30)
            out.send(0x80, 67, 0)

    def test_the_bins_snapshot_comes_back_equal(self):
        self.launch_bin()
        paths = self.movies(3)
        self.add_clips(paths)
        folder = os.path.dirname(self.state_path)
        written = []

        def write():
            path = os.path.join(folder, "snapshot-%d.plist" % len(written))
            self.command(op="writeSnapshot", path=path)
            wait_for(lambda: os.path.exists(path), 20, "the bin's snapshot")
            written.append(path)
            return read_plist(path)

        # Once the window has its size, the grid's layout (and so its snapshot) holds still.
        wait_for(lambda: len(written) >= 2 and read_plist(written[-1]) == read_plist(written[-2]) or write() and False,
                 20, "two equal snapshots in a row", interval=0.3)
        first = written[-1]
        self.command(op="loadSnapshot", path=first)
        second = os.path.join(folder, "second.plist")
        self.command(op="writeSnapshot", path=second)
        wait_for(lambda: os.path.exists(second), 20, "the bin's snapshot after loading it")
        a, b = read_plist(first), read_plist(second)
        self.maxDiff = None
        self.assertEqual(a["kind"], "MediaBrowser")
        self.assertTrue(a["triggerView"]["autoSize"])
        for snap in (a, b):   # with auto size on, the column count follows the view's width
            snap["triggerView"].pop("columns")
        for key in ("name", "triggerView", "pagesButton", "splitView"):
            self.assertIn(key, a)
        for key in ("name", "triggerView", "pagesButton", "layersButton", "splitView", "lclPrsts", "selectedPages"):
            self.assertEqual(a.get(key), b.get(key), key)
        self.assertEqual(self.state()["clips"][:3], paths, "the page keeps its clips")


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
