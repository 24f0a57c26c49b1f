"""End-to-end case of the preferences window in the launched Mirx6: Edit > Preferences… opens it
with its sidebar; the Buttons pane's note-on echo field takes "100+27" as 127 and the General
pane's item rate field holds 1000 to 30; both are in the settings file after quit. The OSC pane moves
the input port (the program then hears OSC on the new port only) and the Rendering pane's canvas
width field stores the width new projects take.
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_prefs.py PrefsWindow.test_fields_write_their_settings
"""
import os
import sys

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import (AppCase, OSCDump, ScreenWidgets, free_udp_port, osc_ports, receiver, run_cases,  # noqa: E402
                      send_osc, wait_for)

WORKSPACE = "<Unsaved Project>"
PREFS = "Preferences"


class PrefsWindow(AppCase):
    def test_fields_write_their_settings(self):
        screen = ScreenWidgets(os.path.dirname(self.media_path("x")))
        app = self.launch(defaults=screen.defaults())
        screen.menu("Edit", "Preferences…", window=WORKSPACE)
        screen.window(PREFS)
        rows = wait_for(lambda: [r["text"] for r in screen.find_all(**{"class": "row", "name": "prefsSidebar"})],
                        20, "the sidebar's rows")
        self.assertEqual(rows[:6], ["Application", "General", "User Paths", "Projects", "Themes", "Permissions"])

        def set_field(row, field, text, shown):
            screen.click(screen.find_still("the %s row" % row, window=PREFS, **{"class": "row", "text": row}))
            screen.find("the %s header" % row, window=PREFS, name="prefsPaneLabel", text=row + " Settings")
            screen.type_into(screen.find_still(field, window=PREFS, name=field), text)
            screen.find("%s showing %s" % (field, shown), window=PREFS, name=field, text=shown)

        set_field("Buttons", "defaultEchoNoteOnField", "100+27", "127")
        set_field("General", "itemRenderingFPSField", "1000", "30")
        app.stop()
        stored = app.read_defaults()
        self.assertEqual(stored.get("buttonEchoMIDINoteOn"), 127)
        self.assertEqual(stored.get("itemRenderingFPS"), 30)


    def test_osc_input_port_moves_and_canvas_width_is_stored(self):
        old_port, new_port = free_udp_port(), free_udp_port()
        screen = ScreenWidgets(os.path.dirname(self.media_path("x")))
        with OSCDump() as dump:
            # The slider echoes every value it takes to the dump: an echo shows the program heard it.
            app = self.launch(args=["--play", self.still("red")],
                              defaults=dict(osc_ports(old_port, dump.port), **screen.defaults()),
                              opacity_item={"rcvrs": [receiver("/OSC/e2e/opacity", echo_to="e2e out")]})
            screen.menu("Edit", "Preferences…", window=WORKSPACE)
            screen.window(PREFS)
            screen.click(screen.find_still("the OSC row", window=PREFS, **{"class": "row", "text": "OSC"}))
            cell = screen.find_still("the input port's cell", window=PREFS,
                                     **{"class": "row", "name": "inPortTableView", "text": str(old_port)})
            # Out of range: refused, the cell shows the port in force again.
            screen.retype(cell, "70000")
            cell = screen.find_still("the input port kept", window=PREFS,
                                     **{"class": "row", "name": "inPortTableView", "text": str(old_port)})
            screen.retype(cell, str(new_port))
            screen.find("the moved input port", window=PREFS,
                        **{"class": "row", "name": "inPortTableView", "text": str(new_port)})

            def heard(port, value):
                send_osc(port, "/e2e/opacity", value)
                return any(len(m) > 2 and abs(float(m[2]) - value) < 1e-3 for m in dump.messages("/e2e/opacity"))
            wait_for(lambda: heard(new_port, 0.25), 20, "OSC on the new port heard", interval=0.3)
            send_osc(old_port, "/e2e/opacity", 0.75)

            screen.click(screen.find_still("the Rendering row", window=PREFS, **{"class": "row", "text": "Rendering"}))
            screen.type_into(screen.find_still("canvasWidthField", window=PREFS, name="canvasWidthField"), "1280")
            screen.find("the width taken", window=PREFS, name="canvasWidthField", text="1280")
            self.assertFalse(any(len(m) > 2 and abs(float(m[2]) - 0.75) < 1e-3 for m in dump.messages("/e2e/opacity")),
                             "the old port still listens")
            app.stop()
        stored = app.read_defaults()
        self.assertEqual([p.get("port") for p in stored.get("OSCInPortSnapshotArray2", [])], [new_port])
        self.assertEqual(stored.get("defaultCanvasWidth"), 1280)


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
