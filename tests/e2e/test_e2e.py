"""End-to-end cases: the real Mirx6 binary driven over OSC, JACK MIDI, Art-Net and its command line,
read back through oscdump, jack_midi_dump, its output window's pixels and /proc.
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e.py Opacity.test_osc_moves_the_picture_and_echoes
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import (ARTNET_PORT, CANVAS_SIZE, AppCase, DummyScreens, drag_composition_opacity, JackMidiDump, JackMidiOut, MirxApp, OSCDump,  # noqa: E402
                      free_udp_port,
                      grab, jack_ports, make_counter_movie, mean_rgb, near, osc_ports, pid_exists, press_keys,
                      receiver, run_cases, send_artdmx, send_osc, tcp_port_is_free, udp_port_is_free, wait_for,
                      wait_for_plist,
                      xdotool)

RED = (255, 0, 0)


class Opacity(AppCase):
    def test_osc_moves_the_picture_and_echoes(self):
        in_port = free_udp_port()
        with OSCDump() as dump:
            self.launch(args=["--play", self.still("red")], defaults=osc_ports(in_port, dump.port),
                        opacity_item={"rcvrs": [receiver("/OSC/e2e/opacity", echo_to="e2e out")]})
            self.wait_for_picture(RED)
            for value, want in ((0.5, (128, 0, 0)), (0.0, (0, 0, 0)), (1.0, RED)):
                def sent():
                    send_osc(in_port, "/e2e/opacity", value)
                    return near(mean_rgb(grab()), want, 12)
                wait_for(sent, 20, "opacity %.1f on the picture" % value, interval=0.3)
            # The slider echoes every change to the output named in its receiver.
            echoes = [float(m[2]) for m in dump.messages("/e2e/opacity") if len(m) > 2]
            self.assertIn(0.5, echoes)
            self.assertIn(0.0, echoes)


    def test_dragging_the_composition_slider_moves_the_picture(self):
        app = self.launch(args=["--play", self.still("red")])
        self.wait_for_picture(RED)
        # The top layer's tabs open in a window of their own; its third tab is the composition.
        tabs = wait_for(lambda: [w for w in app.windows() if w["name"].startswith("Layer 1 ")], 10,
                        "the layer's tab window")[0]
        xdotool("mousemove", tabs["x"] + tabs["w"] * 3 // 4, tabs["y"] + tabs["h"] - 8, "click", "1")
        tabs = wait_for(lambda: [w for w in app.windows() if w["name"] == "Layer 1 Composition"], 10,
                        "the composition tab")[0]
        # The opacity slider heads the tab; a drag well past either end takes it to that end. The
        # tab's window comes to the front first (with no window manager, the Inspector window the
        # first press opens may lie over it), and the drag goes on once the picture shows that
        # the slider took the press and the first step, however long a busy app takes to see them.
        before = RED
        for far, want in ((-400, (0, 0, 0)), (400, RED)):
            drag_composition_opacity(app, "Layer 1 Composition", far, before, 12)
            self.wait_for_picture(want)
            before = want


class Midi(AppCase):
    def test_control_change_moves_the_slider_and_echoes(self):
        with JackMidiDump("e2e-dump") as dump, JackMidiOut("e2e-midi") as out:
            self.launch(args=["--play", self.still("red")],
                        opacity_item={"rcvrs": [receiver("/MIDI/ch. 1/ctrl [7]", echo_to="e2e-dump:input")]})
            self.wait_for_picture(RED)
            wait_for(out.connected, 20, "Mirx6 to connect to %s" % out.port)

            def sent():
                out.control_change(0, 7, 64)
                return any("controller   7, value  64" in l for l in dump.taken())
            wait_for(sent, 20, lambda: "the echo of controller 7 = 64 on %s (seen %r)" % (dump.name, dump.taken()[-3:]),
                     interval=0.3)
            self.wait_for_picture((128, 0, 0), tolerance=14)


class Dmx(AppCase):
    def test_artdmx_sets_the_channel_node(self):
        self.assertTrue(udp_port_is_free(ARTNET_PORT), "Art-Net port %d is taken before launch" % ARTNET_PORT)
        in_port = free_udp_port()
        with OSCDump() as dump:
            # Channel 1 of the first dedicated input drives the slider; its OSC receiver echoes what
            # the slider took to oscdump.
            self.launch(args=["--play", self.still("red")],
                        defaults=dict(osc_ports(in_port, dump.port),
                                      dmxManager={"dedicatedInputs": [{"subNet": 0, "universe": 0}]}),
                        opacity_item={"rcvrs": [receiver("/DMX/1/1"),
                                                receiver("/OSC/e2e/opacity", echo_to="e2e out")]})
            self.wait_for_picture(RED)
            sequence = [0]

            def sent():
                sequence[0] += 1
                send_artdmx(0, [51, 0, 0, 0], sequence[0])
                return any(abs(float(m[2]) - 0.2) < 0.003 for m in dump.messages("/e2e/opacity") if len(m) > 2)
            wait_for(sent, 20, lambda: "/DMX/1/1 = 51/255 to reach the slider (echoes %r)" % dump.messages("/e2e/opacity"),
                     interval=0.3)
            self.wait_for_picture((51, 0, 0), tolerance=12)


class Movie(AppCase):
    def test_played_movie_frames_advance(self):
        movie = make_counter_movie(self.media_path("counter.mp4"))
        self.launch(args=["--play", movie])
        wait_for(lambda: max(mean_rgb(grab())) > 40, 20, "the movie on the output window")
        seen = set()

        def advancing():
            seen.add(grab()[2])
            return len(seen) >= 3
        wait_for(advancing, 15, "three different frames", interval=0.25)

    def test_two_movies_added_one_over_the_other_show_their_sum(self):
        # On this software renderer the sum of two decoded pictures is made on the CPU, not drawn;
        # the output shows the same sum: the bottom movie, and the top one over it at half opacity.
        def solid(name, colour, codec):
            path = self.media_path(name)
            subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                            "color=c=%s:size=%dx%d:rate=30:duration=20" % ((colour,) + CANVAS_SIZE)] + codec + [path],
                           check=True, timeout=60)
            return path
        h264 = solid("red.mp4", "0x600000", ["-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p"])
        hap = solid("green.mov", "0x006000", ["-c:v", "hap", "-format", "hap"])
        passes = self.media_path("pass.plist")
        self.launch(args=["--play", h264, "--play", hap], defaults={"testHookCanvasPassPath": passes})
        self.wait_for_picture((0x30, 0x60, 0), tolerance=12)
        wait_for_plist(passes, lambda s: s.get("cpuBlends") == 1 and s.get("recipes") == [["Addition", "Addition"]],
                       "the canvas's two movies summed on the CPU")
        self.wait_for_picture((0x30, 0x60, 0), tolerance=12)


class Quit(AppCase):
    """Both ways out end the process through the normal termination and leave nothing behind."""

    def launch_and_look(self, extra_args, defaults=None):
        self.assertTrue(udp_port_is_free(ARTNET_PORT), "Art-Net port %d is taken before launch" % ARTNET_PORT)
        in_port = free_udp_port()
        app = self.launch(args=["--demo-layers"] + extra_args, defaults=dict(osc_ports(in_port), **(defaults or {})))
        wait_for(lambda: {in_port, ARTNET_PORT} <= app.udp_ports(), 20,
                 "the OSC input port %d and Art-Net to open" % in_port)
        wait_for(lambda: self.own_jack_ports(), 20, "Mirx6's JACK MIDI ports")
        held = app.udp_ports(), app.tcp_listening_ports()
        self.assertGreater(app.thread_count(), 1)
        return app, held, app.descendants()

    @staticmethod
    def own_jack_ports():
        return [p for p in jack_ports() if p.startswith("Mirx6:") or p.startswith("Mirx6-")]

    def check_clean_exit(self, app, held, children, code):
        self.assertEqual(code, 0, "exit code")
        self.assertFalse(pid_exists(app.pid))
        for c in children:
            wait_for(lambda: not pid_exists(c), 5, "child %d to go" % c)
        udp, tcp = held
        for port in udp:
            self.assertTrue(udp_port_is_free(port), "UDP port %d still bound" % port)
        for port in tcp:
            self.assertTrue(tcp_port_is_free(port), "TCP port %d still listened on" % port)
        wait_for(lambda: not self.own_jack_ports(), 5, "Mirx6's JACK ports to go")
        # The termination ran: it saves the window positions.
        self.assertIn("workspaceInspectorWindow", app.read_defaults())

    def test_quit_item_asks_and_yep_quits(self):
        app, held, children = self.launch_and_look([])
        # The application menu's keys work in every window of the program: the Media Bin's too.
        main = wait_for(lambda: app.windows("Media Bin")[:1], 10, "the Media Bin's window")[0]
        known = {w["id"] for w in app.windows()}

        def ask():
            press_keys(main, "ctrl+q")
            return wait_for(lambda: [w for w in app.windows("Mirx") if w["id"] not in known], 10,
                            "the quit confirmation")[0]
        # "Nope" is the default: the application stays.
        press_keys(ask(), "Return")
        wait_for(lambda: not [w for w in app.windows("Mirx") if w["id"] not in known], 10, "the confirmation to close")
        self.assertTrue(app.running())
        # "Yep" is the other button.
        press_keys(ask(), "Tab", "space")
        code = app.wait_exit(30)
        self.check_clean_exit(app, held, children, code)

    def test_quit_item_while_the_render_thread_runs_flat_out_ends_its_passes_first(self):
        # The canvas drawn by its own thread, asked for more passes than it draws (the rendering
        # preferences, kept as set): a pass is under way whenever the quit comes, and it must end
        # before the process does.
        app, held, children = self.launch_and_look([], defaults={
            "displayDrivenRenderer": False, "defaultCanvasFPS": 1000,
            "AutoPopulatedRenderingPrefs": True, "AutoPopulatedAdvancedRenderingPrefs": True})
        main = wait_for(lambda: app.windows("Media Bin")[:1], 10, "the Media Bin's window")[0]
        known = {w["id"] for w in app.windows()}
        press_keys(main, "ctrl+q")
        confirm = wait_for(lambda: [w for w in app.windows("Mirx") if w["id"] not in known], 10,
                           "the quit confirmation")[0]
        press_keys(confirm, "Tab", "space")   # Yep
        code = app.wait_exit(30)
        quit_lines = app.log_text().partition("ready to quit")[2].splitlines()
        self.assertEqual([l for l in quit_lines if re.search(r"\berr", l, re.I)], [], "errors logged while quitting")
        self.check_clean_exit(app, held, children, code)

    def test_normal_quit_leaves_nothing_behind(self):
        app, held, children = self.launch_and_look(["--quit-after", "6"])
        code = app.wait_exit(30)
        self.check_clean_exit(app, held, children, code)

    def test_sigterm_quits_through_the_normal_path(self):
        app, held, children = self.launch_and_look([])
        app.proc.send_signal(signal.SIGTERM)
        code = app.wait_exit(30)
        self.check_clean_exit(app, held, children, code)

    def test_an_x_server_that_goes_ends_the_app_at_once(self):
        # The X server stopped under the running app (as when it crashes): the app ends by itself,
        # promptly, rather than hanging in a teardown beside its GL threads.
        with DummyScreens(second=False) as screens:
            app = self.launch(args=["--play", self.still("red")])
            self.wait_for_picture(RED)
            screens.proc.kill()
            screens.proc.wait()
            code = app.wait_exit(10)
        self.assertEqual(code, 1, "exit code")
        self.assertIn("the X display connection is lost", app.log_text())


class CommandLine(unittest.TestCase):
    def test_help_prints_the_options_without_a_display(self):
        code, out = MirxApp(args=["--help"], display=False).run()
        self.assertEqual(code, 0, out)
        for option in ("--help", "--version", "--play", "--demo-layers", "--quit-after"):
            self.assertIn(option, out)

    def test_unknown_option_is_refused_with_the_usage(self):
        code, out = MirxApp(args=["--no-such-option"], display=False).run()
        self.assertNotEqual(code, 0, out)
        self.assertIn("no-such-option", out)
        self.assertIn("--play", out, "the usage")

    def test_version_needs_no_display(self):
        code, out = MirxApp(args=["--version"], display=False).run()
        self.assertEqual(code, 0, out)
        self.assertRegex(out, r"Mirx \d+\.\d+")


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
