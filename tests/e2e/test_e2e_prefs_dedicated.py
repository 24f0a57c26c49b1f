"""End-to-end case of the dedicated MIDI sources in the launched Mirx6: Preferences > MIDI's Detect
New turns a control change from a JACK MIDI peer into "Ded. MIDI 1"; the plus button's source
editor hears that the same knob is taken, then fills itself from another one and creates "Knob 8";
the gear menu's Export CSV… writes a file that python's csv reads, and Import CSV… of a file
holding "=cmd" (answered "Replace All") shows and keeps it as text. In the OSC pane three clicks
of the plus button make "/new source", "… 2" and "… 3" as "Ded. OSC 1" to 3, and Detect New
takes an address sent over OSC as "Ded. OSC 4".
Run: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_prefs_dedicated.py
"""
import csv
import os
import sys

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import (AppCase, JackMidiOut, ScreenWidgets, free_udp_port, key, osc_ports, run_cases, send_osc,  # noqa: E402
                      wait_for)
from test_e2e_projects import ProjectHooks  # noqa: E402

WORKSPACE = "<Unsaved Project>"
PREFS = "Preferences"
EDITOR = "Dedicated MIDI Source"


class DedicatedMIDISources(AppCase):
    def test_detect_edit_export_and_import_dedicated_midi_sources(self):
        folder = os.path.dirname(self.media_path("x"))
        screen = ScreenWidgets(folder)
        project = ProjectHooks(folder)   # alerts are answered with their first button and kept
        with JackMidiOut("e2e-knobs") as out:
            osc_in = free_udp_port()
            app = self.launch(defaults=dict(screen.defaults(), **project.defaults(), **osc_ports(osc_in)))
            wait_for(out.connected, 20, "Mirx6 to connect to %s" % out.port)
            screen.menu("Edit", "Preferences…", window=WORKSPACE)
            screen.window(PREFS)
            screen.click(screen.find_still("the MIDI row", window=PREFS, **{"class": "row", "text": "MIDI"}))

            def rows():
                return [r["text"] for r in screen.find_all(**{"class": "row", "name": "dedicatedTableView"})]

            def moved_until(channel, number, test, what):
                def moved():
                    out.control_change(channel, number, 64)
                    return test()
                return wait_for(moved, 20, what, interval=0.5)

            # Detect New: the moved knob becomes a source under a default name, once.
            screen.click(screen.find_still("Detect New", window=PREFS, name="detectNewButton", text="Detect New"))
            screen.find("the waiting status", window=PREFS, name="detectStatusField", text="Waiting for MIDI…")
            moved_until(0, 7, lambda: "Ded. MIDI 1" in rows(), "the detected knob's row")
            screen.find("the count", window=PREFS, name="detectStatusField", text="Added 1 source")
            out.control_change(0, 7, 65)
            screen.click(screen.find_still("Stop Detecting", window=PREFS, name="detectNewButton", text="Stop Detecting"))
            self.assertEqual(rows(), ["Ded. MIDI 1"])

            # The source editor: Listen hears that knob 7 is taken and goes on; knob 8 fills it.
            screen.click(screen.find_still("the plus button", window=PREFS, name="addDedicatedButton"))
            screen.window(EDITOR)
            screen.find("the default preview", window=EDITOR, name="rawPreviewField", text="/ch. 1/note [60]")
            screen.click(screen.find_still("Listen", window=EDITOR, name="listenButton", text="Listen"))
            moved_until(0, 7, lambda: screen.find_all(window=EDITOR, name="statusField",
                                                     text="That control is already dedicated as \"Ded. MIDI 1\"."),
                        "the taken knob said")
            screen.find("still listening", window=EDITOR, name="listenButton", text="Listening…")
            moved_until(0, 8, lambda: screen.find_all(window=EDITOR, name="rawPreviewField", text="/ch. 1/ctrl [8]"),
                        "the editor filled from knob 8")
            screen.find("listening stopped", window=EDITOR, name="listenButton", text="Listen")
            screen.find("the heard status", window=EDITOR, name="statusField", text="Heard it — review, then Apply.")
            screen.type_into(screen.find_still("the name field", window=EDITOR, name="nameField"), "Knob 8", enter=False)
            screen.click(screen.find_still("Create", window=EDITOR, name="applyButton", text="Create", enabled=True))
            wait_for(lambda: rows() == ["Ded. MIDI 1", "Knob 8"], 20, "the created row")

            def gear(item, title, path):
                screen.click(screen.find_still("the gear button", window=PREFS, name="dedicatedSprocketButton"))
                screen.menu_items(item)
                screen.file_dialog(title, path)

            # Export: python's csv reads the header and one row a source.
            exported = os.path.join(folder, "dedicated.csv")
            gear("Export CSV…", "Export CSV", exported)
            wait_for(lambda: os.path.exists(exported), 10, "the exported file")
            with open(exported, newline="", encoding="utf-8") as f:
                self.assertEqual(list(csv.reader(f)), [["Source", "Data Source Name", "Note"],
                                                       ["/ch. 1/ctrl [7]", "Ded. MIDI 1", ""],
                                                       ["/ch. 1/ctrl [8]", "Knob 8", ""]])

            # Import: a name and note that a spreadsheet would run are held as text.
            typed = os.path.join(folder, "typed.csv")
            with open(typed, "w", newline="", encoding="utf-8") as f:
                w = csv.writer(f)
                w.writerow(["Source", "Data Source Name", "Note"])
                w.writerow(["/ch. 2/ctrl [1]", "=cmd", "@SUM(A1)"])
            gear("Import CSV…", "Select a dedicated MIDI sources CSV file to import", typed)
            state = project.state(lambda s: any("Import 1 dedicated MIDI source?" in a for a in s.get("alerts", [])),
                                  "the import's question")
            self.assertTrue(any("discards the 2 existing mappings" in a for a in state["alerts"]), state["alerts"])
            wait_for(lambda: rows() == ["=cmd"], 20, "the imported row")

            # The OSC pane: each plus makes the next free "/new source" and opens its cell.
            screen.click(screen.find_still("the OSC row", window=PREFS, **{"class": "row", "text": "OSC"}))
            for n in (1, 2, 3):
                screen.click(screen.find_still("the OSC plus button", window=PREFS, name="addDedicatedButton"))
                wait_for(lambda: len(rows()) == n, 20, lambda: "OSC source %d; rows %r" % (n, rows()))
                key("Escape")
            screen.click(screen.find_still("Detect New", window=PREFS, name="detectNewButton", text="Detect New"))
            screen.find("the waiting status", window=PREFS, name="detectStatusField", text="Waiting for OSC…")

            def sent():
                send_osc(osc_in, "/e2e/fader", 0.5)
                return "Ded. OSC 4" in rows()
            wait_for(sent, 20, "the detected address's row", interval=0.5)
            self.assertEqual(rows(), ["Ded. OSC 1", "Ded. OSC 2", "Ded. OSC 3", "Ded. OSC 4"])
            app.stop()
        stored = app.read_defaults()
        self.assertEqual(stored.get("_MIDIDedicatedDict"), {"/ch. 2/ctrl [1]": "=cmd"})
        self.assertEqual(stored.get("_MIDIDedicatedNotesDict"), {"/ch. 2/ctrl [1]": "@SUM(A1)"})
        self.assertEqual(stored.get("OSCDedicatedDict"), {"/new source": "Ded. OSC 1", "/new source 2": "Ded. OSC 2",
                                                          "/new source 3": "Ded. OSC 3", "/e2e/fader": "Ded. OSC 4"})


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
