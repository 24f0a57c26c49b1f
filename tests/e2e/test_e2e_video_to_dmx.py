"""End-to-end case of the Video To DMX plugin in the launched Mirx6. A red still (ffmpeg lavfi)
plays; the plugin is made from the Plugins tab's plus menu (in a window of its own) and "Main
Output" is picked in its source pop-up. With the defaults (8 x 6, RGB, port 0, channel 1) the
first dedicated output then carries red on every pixel of channels 1-144. The bytes are read
back through "testHookDMXOutputsStatePath" (the app's own socket holds the Art-Net port).
With two output universes configured, the inspector's Start Port pop-up lists both; the second one
chosen carries the picture, also after the project is saved and opened again. Those packets are
read on the wire: the app holds the Art-Net port, so a raw socket of the case's own network takes a
copy of every UDP datagram to it.
Run: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_video_to_dmx.py
"""
import os
import socket
import struct
import subprocess
import sys
import threading
import time

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import ARTNET_PORT, AppCase, ScreenWidgets, read_plist, run_cases, wait_for, xdotool  # noqa: E402
from test_e2e_projects import ProjectHooks, ProjectMenus  # noqa: E402

WORKSPACE = "<Unsaved Project>"
KIND = "Video To DMX"
PORTS = ["ARTNET - 0 - 0", "ARTNET - 0 - 1"]


class ArtNetWire:
    """The ArtDmx packets that go to the Art-Net port on loopback, read with a raw UDP socket (the
    case runs as root in a network of its own): the latest channels of each 15-bit port address."""

    def __init__(self):
        try:
            self.sock = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_UDP)
        except PermissionError as e:
            raise AssertionError("reading Art-Net on the wire needs a raw socket (root in the case's network): %s" % e)
        self.sock.settimeout(0.2)
        self.latest = {}
        self.lock = threading.Lock()
        self.running = True
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        while self.running:
            try:
                packet = self.sock.recv(2048)
            except socket.timeout:
                continue
            except OSError:
                return
            ihl = (packet[0] & 0x0F) * 4
            if len(packet) < ihl + 8 or struct.unpack(">H", packet[ihl + 2:ihl + 4])[0] != ARTNET_PORT:
                continue
            art = packet[ihl + 8:]
            if len(art) < 18 or art[:8] != b"Art-Net\0" or struct.unpack("<H", art[8:10])[0] != 0x5000:
                continue
            universe = struct.unpack("<H", art[14:16])[0] & 0x7FFF
            length = struct.unpack(">H", art[16:18])[0]
            with self.lock:
                self.latest[universe] = bytes(art[18:18 + length])

    def channels(self, universe):
        with self.lock:
            return self.latest.get(universe)

    def clear(self):
        with self.lock:
            self.latest.clear()

    def close(self):
        self.running = False
        self.thread.join(2)
        self.sock.close()


def red_on(data):
    """Channels 1-144 red (48 RGB pixels) and 145 untouched, on one universe's bytes."""
    if not data or len(data) < 145 or data[144] != 0:
        return False
    return all(data[i] >= 250 and data[i + 1] <= 5 and data[i + 2] <= 5 for i in range(0, 144, 3))


class VideoToDMX(AppCase):
    def red_still(self):
        path = self.media_path("red.png")
        subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "color=c=red:s=640x360", "-frames:v", "1", path], check=True, timeout=30)
        return path

    def test_a_red_still_reaches_every_pixel_of_the_output(self):
        still = self.red_still()
        folder = os.path.dirname(still)
        screen = ScreenWidgets(folder)
        state_path = os.path.join(folder, "dmx.plist")
        self.launch(args=["--play", still],
                    defaults=dict(screen.defaults(), testHookDMXOutputsStatePath=state_path,
                                  dmxManager={"dedicatedOutputs": [{"subNet": 0, "universe": 0}]}))

        screen.add_plugin(KIND, window=WORKSPACE)
        screen.find("the plugin's source pop-up", name="tapPopUpButton", window=KIND)
        screen.choose("the source pop-up", "Main Output", KIND, name="tapPopUpButton")
        screen.find("the chosen source", name="tapPopUpButton", text="Main Output", window=KIND)

        def bytes_out():
            outs = read_plist(state_path, {}).get("outputs", [])
            return outs[0] if outs else []
        # The composited red of a decoded still is a step or two below 255 (the unit and GL tests
        # check exact bytes); every one of the 48 triples must be red, channel 145 untouched.
        def all_red():
            out = bytes_out()
            if len(out) < 145 or out[144] != 0:
                return False
            return all(out[i] >= 250 and out[i + 1] <= 5 and out[i + 2] <= 5 for i in range(0, 144, 3))
        wait_for(all_red, 30, lambda: "channels 1-144 red, 145 untouched (now %r)" % bytes_out()[:12])


    def inspect_plugin(self, screen, window):
        """Its row in the Plugins tab inspects it (another row first: the new plugin's row is
        selected already); the plugin's own window may lie over the workspace."""
        xdotool("search", "--name", "^%s$" % window, "windowraise")
        time.sleep(0.5)
        screen.click_widget("the Plugins tab", **{"class": "tab", "text": "Plugins", "window": window})
        screen.click_widget("the Clock's row", **{"class": "row", "text": "Clock", "window": window})
        screen.click_widget("the plugin's row", **{"class": "row", "text": KIND, "window": window})
        return screen.scroll_to("the Start Port pop-up", window, **{"class": "QComboBox", "name": "startPortButton"})

    def test_the_start_port_lists_both_outputs_and_keeps_the_second_across_a_reopen(self):
        still = self.red_still()
        folder = os.path.dirname(still)
        project = ProjectHooks(folder)
        screen = ScreenWidgets(folder)
        wire = ArtNetWire()
        self.addCleanup(wire.close)
        outputs = {"dmxManager": {"dedicatedOutputs": [{"subNet": 0, "universe": 0}, {"subNet": 0, "universe": 1}]}}
        app = self.launch(args=["--play", still], defaults=dict(screen.defaults(), **project.defaults(**outputs)))
        menus = ProjectMenus(project, screen)

        screen.add_plugin(KIND, window=WORKSPACE)
        screen.choose("the source pop-up", "Main Output", KIND, name="tapPopUpButton")
        # Port 0 at first: the picture on universe 0 only (a port goes out when it was written).
        wait_for(lambda: red_on(wire.channels(0)), 30, lambda: "red on universe 0 (now %r)" % (wire.channels(0) or b"")[:6])
        time.sleep(1)
        self.assertFalse(any((wire.channels(1) or b"")[:144]), "universe 1 dark before it is chosen")

        # A real click opens the pop-up: its menu lists the two outputs; the second is chosen.
        screen.click(self.inspect_plugin(screen, WORKSPACE))
        rows = wait_for(lambda: [r["text"] for r in screen.find_all(**{"class": "row", "window": ""})] or None, 10,
                        "the Start Port pop-up's menu")
        self.assertEqual(rows, PORTS)
        screen.click_widget("the second output", **{"class": "row", "text": PORTS[1], "window": ""})
        screen.find("the second output chosen", name="startPortButton", text=PORTS[1])
        wait_for(lambda: red_on(wire.channels(1)), 30, lambda: "red on universe 1 (now %r)" % (wire.channels(1) or b"")[:6])

        path = os.path.join(folder, "dmx.mirx6")
        saved = menus.save_as(path)
        self.assertEqual(saved["path"], path, saved.get("alerts"))
        app.close()

        # Reopened: the pop-up shows the second output and only universe 1 carries the picture.
        wire.clear()
        project = ProjectHooks(folder)
        self.launch(args=[path], defaults=dict(screen.defaults(), **project.defaults(**outputs)))
        project.state(lambda s: s.get("path") == path, "the saved project opened")
        menus = ProjectMenus(project, screen)
        wait_for(lambda: red_on(wire.channels(1)), 30, lambda: "red on universe 1 after the reopen (now %r)"
                 % (wire.channels(1) or b"")[:6])
        self.assertFalse(any((wire.channels(0) or b"")[:144]), "universe 0 dark after the reopen")
        found = self.inspect_plugin(screen, menus.window())
        self.assertEqual(found["text"], PORTS[1])


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
