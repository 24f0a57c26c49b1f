"""End-to-end cases of the plain-panel plugin kinds in the launched Mirx6: a Comm Display made by
its kind lists what arrives from outside, newest first, as the input managers report it.
Run one case: MIRX6=build/Mirx6 python3 tests/e2e/test_e2e_plugins_simple.py CommDisplayInput.test_osc_messages_are_listed_newest_first
"""
import os
import shutil
import sys
import tempfile

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import AppCase, JackMidiOut, free_udp_port, osc_ports, run_cases, send_osc, wait_for  # noqa: E402

OSC, MIDI = 2, 1


class CommDisplayInput(AppCase):
    def shown_file(self):
        folder = tempfile.mkdtemp(prefix="mirx-e2e-comm-")
        self.addCleanup(lambda: shutil.rmtree(folder, ignore_errors=True))
        return os.path.join(folder, "shown.txt")

    @staticmethod
    def read(path):
        try:
            with open(path, encoding="utf-8") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def launch_display(self, kind, **defaults):
        path = self.shown_file()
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


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
