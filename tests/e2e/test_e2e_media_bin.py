"""End-to-end cases of the media bin: the new project's bin, its pages added and chosen from the
pages pop-up's menu by real clicks (xdotool) and its data sources, clips put on the layer by a real
click and by an OSC index receiver (and by learned OSC and MIDI rows), what a trigger sends to OSC
and MIDI peers (oscdump, jack_midi_dump) and the rows' states fed back to them, "On Beat" holding a
trigger until the clock's beat, the bin's snapshot through Ctrl+S and File > Revert to Saved, and
clips a file keeps without their clip paths (older, converted files) coming back as clips that play,
and a clip added to the favourites from a cell's menu, kept in the file the quit writes.
The hooks set up clips and rows and read back what the screen does not show ("testHookMediaBin...",
shell/TestHooks.h; where the widgets are, "testHookWidgetsPath").
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_media_bin.py MediaBin.test_a_new_projects_bin_adds_and_shows_pages_and_its_rename_moves_its_data_sources
"""
import json
import os
import plistlib
import re
import subprocess
import sys
import time

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import (AppCase, JackMidiDump, JackMidiOut, OSCDump, ScreenWidgets, click_bin_cell, focus_at, free_udp_port,  # noqa: E402
                      jack_log_mark, key, osc_ports, read_plist, receiver, run_cases, send_osc, wait_for, wait_for_plist,
                      xdotool)

# One solid colour per clip, so the output window tells which clip the layer shows.
COLOURS = [("red", (255, 0, 0)), ("lime", (0, 255, 0)), ("blue", (0, 0, 255)), ("yellow", (255, 255, 0)),
           ("cyan", (0, 255, 255)), ("magenta", (255, 0, 255)), ("white", (255, 255, 255)), ("gray", (128, 128, 128))]

# Row states: 0 empty, 1 loaded, 2 waiting for a quantised start, 3 on another layer, 4 on the
# bin's layer; the state sender's templates send each as its own number (an OSC integer, a MIDI
# velocity).
EMPTY, LOADED, WAITING, ON_LAYER = 0, 1, 2, 4
STATE_VALUE = {0: 10, 1: 30, 2: 50, 3: 70, 4: 90}
OSC, MIDI = 2, 1   # data sender kinds


def state_sender(kind, **output):
    return {"dataSender": dict(dataSenderType=kind, enabled=True, **output),
            "templates": [{"clipState": code, "number": float(value), "senderType": 2, "keyPath": "", "stringValue": ""}
                          for code, value in STATE_VALUE.items()]}


def osc_sender(address, osc_type, **settings):
    return dict(dataSenderType=OSC, enabled=True, outputLabel="e2e out", msgAddress=address, senderType=osc_type,
                **settings)


def midi_notes(dump):
    """The note-ons jack_midi_dump saw, as (status, note, velocity)."""
    out = []
    for line in dump.taken():
        m = re.match(r"\s*\d+:\s+(9[0-9a-f]) ([0-9a-f]{2}) ([0-9a-f]{2})\b", line)
        if m:
            out.append(tuple(int(b, 16) for b in m.groups()))
    return out


def osc_row_state(osc):
    """The last state value oscdump saw for a row at "/e2e/row/<row>" (None before any)."""
    def last(row):
        sent = osc.messages("/e2e/row/%d" % row)
        return int(sent[-1][2]) if sent and sent[-1][1] == "i" else None
    return last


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

    def click_cell(self, index, colour=None):
        click_bin_cell(self.state_path, index, colour, app=self.app)

    def on_layer(self, path):
        return read_plist(self.state_path, {}).get("topLayerFile", {}).get("media") == path

    def load_grid(self, grid):
        path = os.path.join(os.path.dirname(self.state_path), "load.plist")
        with open(path, "wb") as f:
            plistlib.dump({"kind": "MediaBrowser", "name": self.state()["name"], "RestContent": True,
                           "triggerView": grid}, f)
        self.command(op="loadSnapshot", path=path)

    def pages_menu(self):
        """Clicks the bin's pages pop-up once the window's layout holds still (the launch moves it);
        answers the open menu's items, top to bottom."""
        self.screen.click(self.screen.find_still("the bin's pages pop-up", name="pagesPopUpButton", window="Media Bin"))
        wait_for(lambda: self.screen.find_all(**{"class": "menu item"}), 10, "the pages pop-up's menu")
        time.sleep(0.3)   # the menu's items all laid out
        return sorted(self.screen.find_all(**{"class": "menu item"}), key=lambda i: i["rect"][1])

    def test_a_new_projects_bin_adds_and_shows_pages_and_its_rename_moves_its_data_sources(self):
        self.screen = ScreenWidgets(os.path.dirname(self.media_path("x")))
        self.launch_bin(**self.screen.defaults())
        state = self.state(lambda s: s.get("nodes") and s.get("shownPage"), "the bin's data sources and its shown page")
        self.assertEqual(state["bins"], ["Media Bin"])
        self.assertEqual(state["name"], "Media Bin")
        self.assertEqual(len(state["pages"]), 1)
        self.assertIn(state.get("shownPage"), state["pages"])
        self.assertEqual(state["nodes"], ["/Media Bin/Triggered Index", "/Media Bin/Normalized Triggered Index"])
        # The launch's new project makes its bin again, in a window of its own.
        wait_for(lambda: self.app.windows("Media Bin"), 10, "the bin in a window of its own")

        # "Add Page", below the page items of the pages pop-up's menu, adds a page and shows it in
        # this bin.
        items = self.pages_menu()
        self.assertEqual([i["text"] for i in items], self.state()["pages"] + ["Add Page"])
        self.screen.click(items[-1])
        state = self.state(lambda s: len(s["pages"]) == 2 and s.get("shownPage") == s["pages"][1], "the added page, shown")
        self.assertEqual(state["pagesButton"], state["pages"][1])
        self.screen.find("the added page on the pop-up", name="pagesPopUpButton", window="Media Bin",
                         text=state["pages"][1])
        # The first page chosen again from the pop-up's menu.
        items = self.pages_menu()
        self.assertEqual([i["text"] for i in items], state["pages"] + ["Add Page"])
        self.screen.click(items[0])
        self.state(lambda s: s.get("shownPage") == s["pages"][0] and s.get("pagesButton") == s["pages"][0],
                   "the first page chosen again in the pop-up")

        # Renamed in the Plugins tab's list: the new name typed over the old one.
        self.screen.click_widget("the Plugins tab", **{"class": "tab", "text": "Plugins"})
        row = self.screen.find("the bin's row in the plugin list", window="<Unsaved Project>",
                               **{"class": "row", "text": "Media Bin"})
        self.screen.click(row, double=True)
        time.sleep(0.3)   # the row's editor open
        key("ctrl+a")
        xdotool("type", "--delay", "20", "Drums")
        key("Return")
        state = self.state(lambda s: s.get("name") == "Drums", "the renamed bin")
        self.screen.find("the renamed bin's row", window="<Unsaved Project>", **{"class": "row", "text": "Drums"})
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

        self.click_cell(3)
        self.state(lambda s: s.get("topLayerFile", {}).get("media") == paths[3], "the clicked clip on the layer")
        self.wait_for_picture(COLOURS[3][1], tolerance=30)

        # The first message may beat the receiver's set-up: the path is proven once, then each
        # index goes once.
        wait_for(lambda: send_osc(in_port, "/e2e/index", 5) or self.on_layer(paths[5]), 20, "index 5's clip on the layer", interval=0.5)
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

            wait_for(lambda: send_osc(in_port, "/e2e/row/2", 1.0) or self.on_layer(paths[2]), 20, "row 2's clip on the layer",
                     interval=0.5)
            self.wait_for_picture(COLOURS[2][1], tolerance=30)
            send_osc(in_port, "/e2e/row/2", 0.0)
            wait_for(out.connected, 20, "Mirx6 to connect to %s" % out.port)
            wait_for(lambda: out.send(0x90, 67, 100) or self.on_layer(paths[7]), 20, "the note's clip on the layer", interval=0.5)
            self.wait_for_picture(COLOURS[7][1], tolerance=30)
            out.send(0x80, 67, 0)

    def save_by_ctrl_s(self, path):
        """Ctrl+S over the workspace window, the path typed into the save dialog."""
        main = self.screen.window("<Unsaved Project>")
        focus_at(main["rect"][0] + 20, main["rect"][1] + 40)
        key("ctrl+s")
        field = self.screen.find("the save dialog's file name field", window="Save Project", name="fileNameEdit")
        self.screen.click(field)
        key("ctrl+a")
        xdotool("type", "--delay", "20", path)
        key("Return")
        wait_for(lambda: os.path.exists(path), 20, "Ctrl+S to write %s" % path)

    def test_the_bins_snapshot_comes_back_equal(self):
        folder = os.path.dirname(self.media_path("x"))
        self.screen = ScreenWidgets(folder)
        self.launch_bin(**self.screen.defaults())
        paths = self.movies(4)
        self.add_clips(paths[:3])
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

        # Saved by Ctrl+S; a clip added after the save goes again by File > Revert to Saved, which
        # makes the bin again from the file.
        self.save_by_ctrl_s(os.path.join(folder, "bin.mirx6"))
        self.command(op="addFiles", paths=paths[3:])
        self.state(lambda s: s.get("clips") == paths, "the fourth clip after the save")
        self.screen.click_widget("the File menu", **{"class": "menubar item", "text": "File"})
        self.screen.click_widget("Revert to Saved", **{"class": "menu item", "text": "Revert to Saved", "enabled": True})
        self.state(lambda s: s.get("clips") == paths[:3], "the saved clips back in the bin")
        second = os.path.join(folder, "second.plist")
        self.command(op="writeSnapshot", path=second)
        wait_for(lambda: os.path.exists(second), 20, "the bin's snapshot after the revert")
        a, b = read_plist(first), read_plist(second)
        self.maxDiff = None
        self.assertEqual(a["kind"], "MediaBrowser")
        self.assertTrue(a["triggerView"]["autoSize"])
        for snap in (a, b):   # with auto size on, the column count follows the view's width
            snap["triggerView"].pop("columns")
        for key_name in ("name", "triggerView", "pagesButton", "splitView"):
            self.assertIn(key_name, a)
        for key_name in ("name", "triggerView", "pagesButton", "layersButton", "splitView", "lclPrsts", "selectedPages"):
            self.assertEqual(a.get(key_name), b.get(key_name), key_name)

    def test_add_to_favorites_from_a_cells_menu_keeps_the_clip_in_the_favourites(self):
        folder = os.path.dirname(self.media_path("x"))
        self.screen = ScreenWidgets(folder)
        self.launch_bin(**self.screen.defaults())
        paths = self.movies(1)
        self.add_clips(paths)
        # The cell selected by a click, then its menu by a right click.
        self.click_cell(0)
        xdotool("click", "3")
        self.screen.click_widget("Add to Favorites", **{"class": "menu item", "text": "Add to Favorites", "enabled": True})
        # The favourites are written to the support folder as the program quits.
        self.app.stop()
        favourites = os.path.join(self.app.data, "Mirx", "Favorites")
        wait_for(lambda: os.path.exists(favourites), 10, "the favourites written at quit")
        with open(favourites, "rb") as f:
            data = f.read()
        self.assertIn(os.path.basename(paths[0]).encode(), data, "the clip among the favourites")

    # ---- what the bin sends out: its trigger senders and its rows' states

    def test_clips_a_file_keeps_without_their_clip_paths_come_back_and_play(self):
        folder = os.path.dirname(self.media_path("x"))
        self.screen = ScreenWidgets(folder)
        paths = self.movies(2)
        self.launch_bin(args=["--play", self.still("black")], **self.screen.defaults())
        self.add_clips(paths)
        project = os.path.join(folder, "older.mirx6")
        self.save_by_ctrl_s(project)
        # Changed after the save, the revert sets it back: the bin shown after that is the file's.
        self.command(op="quantize", title="On Beat")
        self.state(lambda s: s.get("quantization") == "On Beat", "the bin's quantisation after the save")
        # As files converted from older versions keep clips that had no number: no clip path.
        with open(project, "rb") as f:
            data = plistlib.load(f)
        stripped = 0
        for page in data["_projPages"]["contents"]:
            for slot in page["contents"]:
                if "mediaSnap" in slot:
                    stripped += slot.pop("path", None) is not None
        self.assertEqual(stripped, len(paths))
        with open(project, "wb") as f:
            plistlib.dump(data, f, fmt=plistlib.FMT_XML)

        # File > Revert to Saved makes the bin again from the file: the clips are clips again, a
        # click puts one on the layer and the output shows it.
        self.screen.click_widget("the File menu", **{"class": "menubar item", "text": "File"})
        self.screen.click_widget("Revert to Saved", **{"class": "menu item", "text": "Revert to Saved", "enabled": True})
        self.state(lambda s: s.get("clips") == paths and s.get("quantization") == "Immediately",
                   "the file's bin back, with its clips")
        self.command(op="layer", name="Layer 1")
        self.state(lambda s: s.get("layer") == "Layer 1", "the bin pointed at the layer")
        self.click_cell(1, COLOURS[1][1])
        self.state(lambda s: s.get("topLayerFile", {}).get("media") == paths[1], "the clicked clip on the layer")
        self.wait_for_picture(COLOURS[1][1], tolerance=30)

    def launch_bin_with_senders(self, osc, rows, senders, state, clips=4, **defaults):
        """A bin of `clips` movies (preloaded, so a clip off the layer is loaded) with these rows,
        trigger senders and state sender, an index receiver at "/e2e/index", pointed at Layer 1;
        OSC comes in on the answered port and goes out ("e2e out") to `osc`."""
        in_port = free_udp_port()
        paths = self.movies(clips)
        self.launch_bin(args=["--play", self.still("black")], MediaBinPreloadDefault=True,
                        **osc_ports(in_port, osc.port), **defaults)
        self.add_clips(paths)
        self.load_grid({"triggerRowReceivers": rows, "triggerByIndexReceiver": receiver("/OSC/e2e/index"),
                        "senderArray": senders, "stateSender": state})
        self.command(op="layer", name="Layer 1")
        self.state(lambda s: s.get("layer") == "Layer 1" and s.get("rows") == [r["src"] for r in rows],
                   "the bin's rows, enabled, pointed at the layer")
        return in_port, paths

    def wait_for_states(self, last_value, want, what):
        """Waits until the last state value sent for each row (last_value(row)) is that of the
        row's code in `want`."""
        wanted = [STATE_VALUE[code] for code in want]
        wait_for(lambda: [last_value(r) for r in range(len(want))] == wanted, 20,
                 lambda: "%s: %r, got %r (bin %r)" % (what, wanted, [last_value(r) for r in range(len(want))],
                                                     read_plist(self.state_path, {}).get("rowStates")))

    def note_goes_out(self, midi, note, trigger, other, what):
        """trigger() until the note-on `note` (channel 2, velocity 127) reaches the dump peer `midi`;
        answers how many note-ons it saw before. A peer the server ran late meanwhile may have lost the
        cycle the note went out in (a port's events reach only the clients run in their cycle): then
        other() sends another clip's note (the sender drops a repeat of its last one) and trigger()
        goes again. A note that does not reach a peer run in time fails."""
        want = (0x91, note, 127)
        for _ in range(3):
            mark = jack_log_mark()
            seen = len(midi_notes(midi))
            trigger()
            try:
                wait_for(lambda: want in midi_notes(midi)[seen:], 20, lambda: "note %d for %s at the peer (got %r, MIDI %r)" % (
                    note, what, midi_notes(midi)[seen:], midi.taken()[-3:]))
                return seen
            except AssertionError:
                lost = midi.lost_cycles(mark)
                if not lost:
                    raise
                print("the server ran the dump peer late in %d cycles after %s: sent again" % (lost, what), file=sys.stderr)
                other()
        self.fail("note %d for %s: the server ran the dump peer late each time" % (note, what))

    def test_a_triggered_clip_goes_out_as_index_position_name_and_note_and_its_row_shows_it(self):
        with OSCDump() as osc, JackMidiDump("e2e-bin-notes") as midi:
            rows = [dict(receiver("/OSC/e2e/row/%d" % i), tog=False) for i in range(6)]
            senders = [osc_sender("/bin/index", 2, lowIntVal=100), osc_sender("/bin/position", 4, normalizeFlag=True),
                       osc_sender("/bin/name", 8),
                       dict(dataSenderType=MIDI, enabled=True, outputLabel2=midi.port, senderType=2, channel=1,
                            noteRangeLow=36, noteRangeHigh=38)]
            in_port, paths = self.launch_bin_with_senders(osc, rows, senders, state_sender(OSC, outputLabel="e2e out"))
            last_state = osc_row_state(osc)

            # Four clips under six rows: loaded, then empty.
            self.wait_for_states(last_state, [LOADED] * 4 + [EMPTY] * 2, "the rows' states before a trigger")

            def row(r):
                wait_for(lambda: send_osc(in_port, "/e2e/row/%d" % r, 1.0) or self.on_layer(paths[r]), 20,
                         "row %d's clip on the layer" % r, interval=0.5)
                send_osc(in_port, "/e2e/row/%d" % r, 0.0)

            # Clip 2 of 4: index 100 + 2, position 2/3, its file name, note 36 + 2 on channel 2.
            before = self.note_goes_out(midi, 38, lambda: row(2), lambda: row(1), "row 2's clip")
            self.wait_for_states(last_state, [LOADED, LOADED, ON_LAYER, LOADED, EMPTY, EMPTY],
                                 "row 2's clip on the bin's layer")
            wait_for(lambda: osc.messages("/bin/index") and osc.messages("/bin/position") and osc.messages("/bin/name"),
                     20, lambda: "the trigger at the OSC peer (%r)" % [m for m in osc.taken() if " /bin/" in m])
            self.assertEqual(osc.messages("/bin/index")[0], ["/bin/index", "i", "102"])
            self.assertEqual(osc.messages("/bin/position")[0][:2], ["/bin/position", "f"])
            self.assertAlmostEqual(float(osc.messages("/bin/position")[0][2]), 2 / 3, places=5)
            self.assertEqual(osc.messages("/bin/name")[0], ["/bin/name", "s", '"%s"' % os.path.basename(paths[2])])
            self.assertEqual(midi_notes(midi)[before], (0x91, 38, 127))

            def index(i):
                sent = osc.messages("/bin/index").count(["/bin/index", "i", str(100 + i)])
                send_osc(in_port, "/e2e/index", i)
                wait_for(lambda: osc.messages("/bin/index").count(["/bin/index", "i", str(100 + i)]) > sent, 20,
                         "index %d at the peer" % i)

            # The index receiver's clips 1 and 3: the note stops at the range's top. Each peer is
            # waited for on its own: one's line says nothing of how far the other has read.
            for clip, note, other in ((1, 37, 3), (3, 38, 1)):
                before = self.note_goes_out(midi, note, lambda: index(clip), lambda: index(other), "clip %d" % clip)
                self.assertEqual(midi_notes(midi)[before], (0x91, note, 127))
                name = ["/bin/name", "s", '"%s"' % os.path.basename(paths[clip])]
                wait_for(lambda: name in osc.messages("/bin/name"), 20,
                         lambda: "%r at the peer (got %r)" % (name, osc.messages("/bin/name")))
            self.assertEqual(osc.messages("/bin/position")[-1], ["/bin/position", "f", "1.000000"])
            self.wait_for_states(last_state, [LOADED, LOADED, LOADED, ON_LAYER, EMPTY, EMPTY],
                                 "the index's clip on the bin's layer")

    def test_played_pads_light_with_their_rows_states_over_midi(self):
        with OSCDump() as osc, JackMidiDump("e2e-bin-pads") as pads, JackMidiOut("e2e-bin-keys") as keys:
            notes = (60, 61, 62, 63, 64)
            rows = [dict(receiver("/MIDI/ch. 1/note [%d]" % n), tog=False) for n in notes]
            in_port, paths = self.launch_bin_with_senders(
                osc, rows, [osc_sender("/bin/name", 8)], state_sender(MIDI, outputLabel2=pads.port), clips=3)

            def last_state(row):
                sent = [v for status, note, v in midi_notes(pads) if status == 0x90 and note == notes[row]]
                return sent[-1] if sent else None

            self.wait_for_states(last_state, [LOADED] * 3 + [EMPTY] * 2, "the pads' states before a trigger")
            wait_for(keys.connected, 20, "Mirx6 to connect to %s" % keys.port)
            wait_for(lambda: keys.send(0x90, 61, 100) or self.on_layer(paths[1]), 20, "the pad's clip on the layer",
                     interval=0.5)
            keys.send(0x80, 61, 0)
            self.wait_for_picture(COLOURS[1][1], tolerance=30)
            self.wait_for_states(last_state, [LOADED, ON_LAYER, LOADED, EMPTY, EMPTY], "the pad's clip on the bin's layer")
            self.assertIn(["/bin/name", "s", '"%s"' % os.path.basename(paths[1])], osc.messages("/bin/name"))

    def click_clock_play_pause(self):
        """Clicks the play/pause button of the Clock's panel, shown in the workspace window once the
        Clock's row in its Plugins tab is chosen, as a performer does."""
        workspace = "<Unsaved Project>"
        button = {"name": "playPauseButton"}
        if not self.screen.find_all(window=workspace, **button):
            self.screen.click_widget("the Plugins tab", **{"class": "tab", "text": "Plugins", "window": workspace})
            self.screen.click_widget("the Clock's row", **{"class": "row", "text": "Clock", "window": workspace})
        self.screen.scroll_to("the clock's play/pause button", workspace, **button)
        self.screen.click(self.screen.find_still("the clock's play/pause button", window=workspace, **button))

    def test_on_beat_parks_a_trigger_until_the_clocks_beat(self):
        self.screen = ScreenWidgets(os.path.dirname(self.media_path("x")))
        with OSCDump() as osc:
            rows = [dict(receiver("/OSC/e2e/row/%d" % i), tog=False) for i in range(4)]
            in_port, paths = self.launch_bin_with_senders(osc, rows, [], state_sender(OSC, outputLabel="e2e out"),
                                                          **self.screen.defaults())
            last_state = osc_row_state(osc)

            self.command(op="quantize", title="On Beat")
            self.click_clock_play_pause()
            self.state(lambda s: s.get("quantization") == "On Beat" and s.get("clockRunning") is False,
                       "On Beat, the clock stopped")
            black = read_plist(self.state_path)["topLayerFile"]["media"]

            # With the clock stopped no beat comes: the trigger waits and its row says so.
            wait_for(lambda: send_osc(in_port, "/e2e/row/1", 1.0) or read_plist(self.state_path, {}).get(
                "rowStates", [])[1:2] == [WAITING], 20, "row 1's trigger parked", interval=0.5)
            send_osc(in_port, "/e2e/row/1", 0.0)
            self.wait_for_states(last_state, [LOADED, WAITING, LOADED, LOADED], "row 1 waiting for the beat")
            self.assertTrue(self.on_layer(black), "nothing starts before the beat")

            def started(path):
                """The last start of the clip, once the layer has reported it."""
                starts = self.state(lambda s: any(st["media"] == path for st in s.get("starts", [])),
                                    "the layer's report of %s" % path)["starts"]
                return [st for st in starts if st["media"] == path][-1]

            def assert_on_a_beat(start):
                # The clock's tick that fired the beat handed the clip over; the layer had it
                # loaded by the next canvas frame.
                self.assertTrue(start["running"])
                self.assertAlmostEqual(start["beatDuration"], 0.5, places=6)   # 120 BPM
                off = min(start["tickPhase"], 1 - start["tickPhase"]) * start["beatDuration"]
                self.assertLessEqual(off, start["frameDuration"], "the tick %.4f s from the beat (%r)" % (off, start))
                self.assertLessEqual(start["sinceTick"], start["frameDuration"], "loaded late: %r" % start)

            # The clock runs again: the clip starts on its beat.
            self.click_clock_play_pause()
            self.state(lambda s: s.get("clockRunning") is True, "the clock running again")
            self.state(lambda s: s.get("topLayerFile", {}).get("media") == paths[1], "the parked clip on the layer")
            self.wait_for_picture(COLOURS[1][1], tolerance=30)
            assert_on_a_beat(started(paths[1]))
            self.wait_for_states(last_state, [LOADED, ON_LAYER, LOADED, LOADED], "row 1's clip on the bin's layer")

            # Triggered while the clock runs, the clip starts on a later beat as well.
            send_osc(in_port, "/e2e/row/3", 1.0)
            send_osc(in_port, "/e2e/row/3", 0.0)
            self.state(lambda s: s.get("topLayerFile", {}).get("media") == paths[3], "row 3's clip on the layer")
            assert_on_a_beat(started(paths[3]))


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
