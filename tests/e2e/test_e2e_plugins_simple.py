"""End-to-end cases of the plain-panel plugin kinds in the launched Mirx6: a Comm Display made by
its kind lists what arrives from outside, newest first, as the input managers report it; a sticky
note restored from a snapshot takes typing in its window and saves it as styled text.
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_plugins_simple.py CommDisplayInput.test_osc_messages_are_listed_newest_first
"""
import os
import re
import shutil
import sys
import tempfile

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import AppCase, JackMidiOut, free_udp_port, osc_ports, read_plist, run_cases, send_osc, wait_for, xdotool  # noqa: E402

OSC, MIDI = 2, 1


class PluginCase(AppCase):
    def written_file(self, name):
        folder = tempfile.mkdtemp(prefix="mirx-e2e-plugin-")
        self.addCleanup(lambda: shutil.rmtree(folder, ignore_errors=True))
        return os.path.join(folder, name)

    @staticmethod
    def read(path):
        try:
            with open(path, encoding="utf-8") as f:
                return f.read()
        except FileNotFoundError:
            return ""


class CommDisplayInput(PluginCase):
    def launch_display(self, kind, **defaults):
        path = self.written_file("shown.txt")
        defaults["testHookCommDisplay"] = {"type": kind, "path": path}
        app = self.launch(defaults=defaults)
        wait_for(lambda: "test hook: comm display" in app.log_text(), 20, "the comm display hook")
        return app, path

    def test_osc_messages_are_listed_newest_first(self):
        port = free_udp_port()
        app, path = self.launch_display(OSC, **osc_ports(port))
        send_osc(port, "/e2e/first", 1, 2, 3)
        wait_for(lambda: self.read(path) == "/e2e/first: (Int 3, Int 2, Int 1)\n", 20,
                 lambda: "the first message, shown %r" % self.read(path))
        for i in range(11):
            send_osc(port, "/e2e/n", i)
        want = "".join("/e2e/n: (Int %d)\n" % i for i in range(10, 0, -1))
        wait_for(lambda: self.read(path) == want, 20, lambda: "the ten newest lines, shown %r" % self.read(path))
        self.assertTrue(app.running())

    def test_midi_notes_are_listed(self):
        with JackMidiOut("e2e-comm-midi") as out:
            app, path = self.launch_display(MIDI)
            wait_for(out.connected, 20, "Mirx6 to connect to %s" % out.port)
            wait_for(lambda: out.send(0x90, 60, 100) or "note on, ch. 1, 60, 100" in self.read(path), 20,
                     lambda: "the note, shown %r" % self.read(path), interval=0.5)
            self.assertTrue(app.running())


class StickyNote(PluginCase):
    def launch_note(self, snapshot):
        path = self.written_file("sticky.plist")
        app = self.launch(defaults={"testHookPlugin": {"kind": "StickyPlugin", "path": path,
                                                       "snapshot": dict(snapshot, RestContent=True)}})
        wait_for(lambda: "test hook: plugin" in app.log_text(), 20, "the sticky note hook")
        return app, path

    def snapshot(self, path):
        return read_plist(path, {})

    def test_typing_into_a_restored_note_is_saved_as_styled_text(self):
        app, path = self.launch_note({"attrStr": "<p>first <b>words</b></p>", "isEditable": True})
        wait_for(lambda: "font-weight:700;\">words</span>" in self.snapshot(path).get("attrStr", ""), 20,
                 lambda: "the restored styled text, saved %r" % self.snapshot(path))
        self.assertEqual(self.snapshot(path).get("kind"), "StickyPlugin")
        note = wait_for(lambda: app.windows("Sticky"), 20, "the note's window")[0]
        xdotool("mousemove", note["x"] + note["w"] // 2, note["y"] + note["h"] // 2)
        xdotool("windowfocus", "--sync", note["id"])
        xdotool("click", "1")
        xdotool("key", "--delay", "50", "ctrl+End")
        xdotool("type", "--delay", "50", " and typed")
        # Typed at the end of the bold run, the text carries on bold.
        wait_for(lambda: "first words and typed" in re.sub("<[^>]+>", "", self.snapshot(path).get("attrStr", "")), 20,
                 lambda: "the typed text, saved %r" % self.snapshot(path).get("attrStr"))
        self.assertIs(self.snapshot(path).get("isEditable"), True)

    def test_a_note_restored_read_only_stays_so(self):
        app, path = self.launch_note({"attrStr": "<p>read me</p>", "isEditable": False})
        wait_for(lambda: self.snapshot(path).get("isEditable") is False, 20,
                 lambda: "the read-only flag, saved %r" % self.snapshot(path))
        self.assertIn("read me", self.snapshot(path).get("attrStr", ""))
        self.assertTrue(app.running())


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
