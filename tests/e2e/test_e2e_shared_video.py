"""End-to-end case of video shared by another program over PipeWire. Each case runs a PipeWire daemon
of its own in the case's runtime folder (no D-Bus, no session manager, a dummy driver), and a
GStreamer pipeline (videotestsrc of one colour into pipewiresink) as the other program. Mirx6 lists
it as a tap in the file browser's Syphon place; its row dragged onto the media bin becomes a clip,
and the clip's cell clicked gives the layer that source, whose colour then fills the canvas. When
the pipeline stops, its row leaves the Syphon place and the canvas goes black. The other way, a tap
ticked in the Syphon Output plugin's table becomes a PipeWire source that GStreamer's pipewiresrc,
linked to it with pw-link, reads in the canvas's colour.
Run: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_shared_video.py
"""
import os
import shutil
import subprocess
import sys
import time

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import (AppCase, drag, drop_browser_row_on_bin, MirxApp, ScreenWidgets, end_process, grab, mean_rgb, near, point_at, run_cases,  # noqa: E402
                      wait_for, wait_for_plist, xdotool)

TAP = "gst-launch-1.0-gst-launch-1.0"
WORKSPACE = "<Unsaved Project>"
COLOUR = (0x30, 0xa0, 0xe0)

DAEMON_CONFIG = """context.properties = { support.dbus = false core.daemon = true core.name = pipewire-0 }
context.spa-libs = { support.* = support/libspa-support video.convert.* = videoconvert/libspa-videoconvert }
context.modules = [
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-access }
    { name = libpipewire-module-metadata }
    { name = libpipewire-module-spa-node-factory }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-link-factory }
]
context.objects = [
    { factory = spa-node-factory
        args = { factory.name = support.node.driver node.name = Dummy-Driver node.group = pipewire.dummy priority.driver = 20000 } }
]
"""


class SharedVideo(AppCase):
    def _pipewire(self, root):
        """Starts the case's own daemon in the runtime folder Mirx6 gets (root); answers the
        environment its peers need."""
        for tool in ("pipewire", "gst-launch-1.0"):
            self.assertTrue(shutil.which(tool), "%s is not installed (scripts/setup installs it)" % tool)
        os.chmod(root, 0o700)
        conf = os.path.join(root, "pipewire.conf")
        with open(conf, "w") as f:
            f.write(DAEMON_CONFIG)
        env = dict(os.environ, XDG_RUNTIME_DIR=root)
        env.pop("PIPEWIRE_REMOTE", None)
        log = open(os.path.join(root, "pipewire.log"), "w")
        self.addCleanup(log.close)
        daemon = subprocess.Popen(["pipewire", "-c", conf], env=env, stdout=log, stderr=subprocess.STDOUT)
        self.addCleanup(end_process, daemon)
        wait_for(lambda: os.path.exists(os.path.join(root, "pipewire-0")) or daemon.poll() is not None, 10,
                 "the PipeWire daemon's socket")
        self.assertIsNone(daemon.poll(), "the PipeWire daemon ended: see %s" % log.name)
        return env

    def _port(self, env, direction, prefix):
        """The id of the first port pw-link lists (-o outputs, -i inputs) named prefix…; None."""
        out = subprocess.run(["pw-link", direction, "-I"], env=env, capture_output=True, text=True, timeout=10).stdout
        for line in out.splitlines():
            parts = line.strip().split(" ", 1)
            if len(parts) == 2 and parts[1].startswith(prefix):
                return parts[0]
        return None

    def _peer(self, env, colour):
        pipeline = ("videotestsrc pattern=solid-color foreground-color=0xff%02x%02x%02x ! "
                    "video/x-raw,format=BGRx,width=320,height=240 ! pipewiresink" % colour)
        peer = subprocess.Popen(["gst-launch-1.0"] + pipeline.split(), env=env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        self.addCleanup(end_process, peer)
        return peer

    def test_a_programs_video_dragged_from_the_syphon_place_plays_on_the_layer_until_it_stops(self):
        folder = os.path.dirname(self.media_path("x"))
        bin_state = os.path.join(folder, "bin.plist")
        commands = os.path.join(folder, "bin-commands.jsonl")
        open(commands, "w").close()
        screen = ScreenWidgets(folder)
        app = MirxApp(args=["--play", self.still("red")],
                      defaults=dict(screen.defaults(), testHookMediaBinStatePath=bin_state,
                                    testHookMediaBinCommandsPath=commands))
        self.addCleanup(lambda: app.close(failed=self._failed()))
        # The daemon in the runtime folder the app is given, before the app looks for it.
        env = self._pipewire(app.root)
        peer = self._peer(env, COLOUR)
        app.start()
        clips, cells = drop_browser_row_on_bin(app, screen, bin_state, "Syphon", TAP, TAP,
                                               "the program's video in the Syphon place")
        self.assertEqual(len(cells["clips"]), len(clips) + 1)
        wait_for(lambda: near(mean_rgb(grab()), COLOUR, 20), 20,
                 lambda: "the program's colour on the canvas (%r)" % (mean_rgb(grab()),))

        # The program stops: its row leaves the place, its tap goes and the layer shows nothing.
        end_process(peer)
        wait_for(lambda: not screen.find_all(**{"window": "File Browser", "class": "row", "text": TAP}), 20,
                 "the program's row gone from the Syphon place")
        wait_for(lambda: near(mean_rgb(grab()), (0, 0, 0), 20), 20,
                 lambda: "a black canvas once the program stopped (%r)" % (mean_rgb(grab()),))

    def test_a_tap_ticked_in_the_syphon_output_plugin_reaches_gstreamer_in_the_canvas_colour(self):
        folder = os.path.dirname(self.media_path("x"))
        screen = ScreenWidgets(folder)
        app = MirxApp(args=["--play", self.still("red")], defaults=screen.defaults())
        self.addCleanup(lambda: app.close(failed=self._failed()))
        env = self._pipewire(app.root)
        app.start()
        self.wait_for_picture((255, 0, 0))

        screen.add_plugin("Syphon Output", window=WORKSPACE)
        screen.click_widget("the plugin's row", **{"class": "row", "text": "Syphon Output", "window": WORKSPACE})
        row = screen.find_still("the Main Output's row", **{"class": "row", "name": "syphonTapsTable", "text": "Main Output"})
        x, y, w, h = row["columns"][1]
        point_at(x + 10, y + h // 2)   # the cell's box
        xdotool("click", "1")

        frames = os.path.join(folder, "frames.rgb")
        gst = subprocess.Popen(["gst-launch-1.0", "pipewiresrc", "num-buffers=3", "!", "videoconvert", "!",
                                "video/x-raw,format=RGB", "!", "filesink", "location=" + frames], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(end_process, gst)
        ports = wait_for(lambda: (lambda o, i: (o, i) if o and i else None)(
            self._port(env, "-o", "Main Output:"), self._port(env, "-i", "gst-launch-1.0:")), 20,
            "the Main Output's node and pipewiresrc's port")
        subprocess.run(["pw-link", ports[0], ports[1]], env=env, check=True, timeout=10)
        wait_for(lambda: gst.poll() is not None, 20, "three frames of the Main Output in GStreamer's file")
        with open(frames, "rb") as f:
            data = f.read()
        self.assertTrue(data, "pipewiresrc wrote nothing")
        n = len(data) // 3
        mean = tuple(sum(data[c::3 * 97]) / len(data[c::3 * 97]) for c in range(3))
        self.assertTrue(near(mean, (255, 0, 0), 20), "the canvas's red in the shared frames (%r of %d pixels)" % (mean, n))


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
