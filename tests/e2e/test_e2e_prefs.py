"""End-to-end case of the preferences window in the launched Mirx6: Edit > Preferences… opens it
with its sidebar; the Buttons pane's note-on echo field takes "100+27" as 127 and the General
pane's item rate field holds 1000 to 30; both are in the settings file after quit.
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_prefs.py PrefsWindow.test_fields_write_their_settings
"""
import os
import sys

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import AppCase, ScreenWidgets, run_cases, wait_for  # noqa: E402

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


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
