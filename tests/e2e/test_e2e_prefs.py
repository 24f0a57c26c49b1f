"""End-to-end case of the preferences window in the launched Mirx6: Edit > Preferences… opens it
with its sidebar; the Buttons pane's note-on echo field takes "100+27" as 127 and the General
pane's item rate field holds 1000 to 30; both are in the settings file after quit. The OSC pane moves
the input port, shows the OSCQuery server's address (which answers a query) (the program then hears OSC on the new port only) and the Rendering pane's canvas
width field stores the width new projects take, and the Audio pane's camera pop-up the cameras'
audio default, its GPU picker names the GL renderer (llvmpipe) and it rebuilds the shader cache; the DMX pane adds an input port and moves it to
subnet 1, universe 1, names channel 1 and widens it to 16 bits in the channel editor, lists an Art-Net node
that announces itself on loopback after Discover and gives the first input the node's universe by Auto Setup, the interface pop-up's loopback item keeps ArtDmx
from loopback reaching a slider (and is stored), and a dragged output goes above the row it is dropped on; the MIDI pane's note names box
turns natural note names off, and its 14-bit box (ticked, or stored before the launch) makes a JACK
peer's control changes 7 and 39 one fine value of controller 7 (read back from a slider's echo to an
OSC peer). After a crash (a test hook writes through a null
pointer) the next launch shows the crash report with the frames addr2line gives, and Send keeps the
description and the address and sends them with the record and that run's log to a help desk on
loopback; Help > Report a Bug then sends a ticket with that crash record, the project (gzip) and the
machine's description there. With no help desk set up, a bug report is saved in the support folder's
"Bug Reports", readable by the user alone, and the panel says where.
With the Art-Net port held by another socket at launch, "ArtNet Setup Failed" is up beside the
launched program, the DMX pane shows "Disabled", and Try Again once the port is free starts Art-Net.
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_prefs.py PrefsWindow.test_fields_write_their_settings
"""
import glob
import gzip
import http.server
import json
import plistlib
import threading
import os
import re
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time
import urllib.request

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import (ARTNET_PORT, MIRX6, AppCase, drag, JackMidiOut, MirxApp, OSCDump, ScreenWidgets, free_udp_port,  # noqa: E402
                      key, osc_ports,
                      point_at, quietly, receiver, run_cases, send_artdmx, send_osc, wait_for, xdotool)

WORKSPACE = "<Unsaved Project>"
PREFS = "Preferences"


def announce_artnet_node(long_name, sub_net, sending_universe, port=6454):
    """An Art-Net node's ArtPollReply to 127.0.0.1: one port that puts DMX onto the network."""
    p = bytearray(239)
    p[0:10] = b"Art-Net\0" + struct.pack("<H", 0x2100)
    p[10:14] = bytes([127, 0, 0, 1])
    p[14:16] = struct.pack("<H", 6454)
    p[19] = sub_net
    p[21] = 0xFF
    name = long_name.encode()[:63]
    p[26:26 + min(len(name), 17)] = name[:17]
    p[44:44 + len(name)] = name
    p[173] = 1
    p[174] = 0x40
    p[186] = sending_universe
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.sendto(bytes(p), ("127.0.0.1", port))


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


    def test_osc_input_port_moves_and_rendering_and_audio_settings_are_stored(self):
        old_port, new_port = free_udp_port(), free_udp_port()
        screen = ScreenWidgets(os.path.dirname(self.media_path("x")))
        with OSCDump() as dump:
            # The slider echoes every value it takes to the dump: an echo shows the program heard it.
            app = self.launch(args=["--play", self.still("red")],
                              defaults=dict(osc_ports(old_port, dump.port), **screen.defaults()),
                              opacity_item={"rcvrs": [receiver("/OSC/e2e/opacity", echo_to="e2e out"),
                                                      receiver("/DMX/1/3")]})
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
            # The OSCQuery server's shown address answers a query.
            status = screen.find_still("the OSCQuery status", window=PREFS, name="oscqStatusField")["text"]
            urls = re.findall(r'href="(http://[^"]+)"', status)
            self.assertTrue(urls, status)
            with urllib.request.urlopen(urls[0], timeout=10) as reply:
                self.assertEqual(json.loads(reply.read().decode()).get("FULL_PATH"), "/")

            screen.click(screen.find_still("the Rendering row", window=PREFS, **{"class": "row", "text": "Rendering"}))
            screen.type_into(screen.find_still("canvasWidthField", window=PREFS, name="canvasWidthField"), "1280")
            screen.find("the width taken", window=PREFS, name="canvasWidthField", text="1280")
            screen.find("the GPU picker on the GL renderer", window=PREFS, name="gpuPickerPUB",
                        text=lambda t: "llvmpipe" in (t or ""))
            # The shader cache rebuilt behind its sheet; the button waits for it, then comes back.
            finished = app.log_text().count("**** Finished caching ISFs")
            screen.click(screen.find_still("the shader cache button", window=PREFS, name="clearISFCacheButton"))
            wait_for(lambda: "cleared URLs" in app.log_text()
                     and app.log_text().count("**** Finished caching ISFs") > finished, 60, "the shader cache rebuilt")
            screen.find("the shader cache button back", window=PREFS, name="clearISFCacheButton", enabled=True)
            # DMX: a second input port, moved to subnet 1, universe 1; a bad address is refused.
            screen.click(screen.find_still("the DMX row", window=PREFS, **{"class": "row", "text": "DMX"}))
            screen.click(screen.find_still("the DMX inputs' plus", window=PREFS, name="dmxInputPlus"))
            screen.find("two DMX inputs", window=PREFS, name="numberOfDedicatedPortsField", text="2")
            second = wait_for(lambda: [r for r in screen.find_all(**{"class": "row", "name": "inputsTableView"})
                                       if r.get("row") == "1"], 20, "the second DMX input's row")[0]
            x, y, w, h = second["columns"][1]
            address = dict(second, rect=[x, y, w, h])
            screen.retype(address, "1/16")
            screen.retype(address, "1/1")

            # The channel editor of the first input: channel 1 named and 16 bits wide; 7 bits refused.
            screen.click(screen.find_still("the first DMX input", window=PREFS,
                                           **{"class": "row", "name": "inputsTableView", "text": "1"}))
            screen.find("the channel editor's port", window=PREFS, name="universeTextField",
                        text="Editing Port 1 Channels")

            def channel_cell(channel, column):
                row = screen.find_still("channel %d" % channel, window=PREFS,
                                        **{"class": "row", "name": "universeTableView", "text": str(channel)})
                return dict(row, rect=row["columns"][column])
            screen.retype(channel_cell(1, 1), "dimmer")
            screen.retype(channel_cell(1, 4), "1")
            screen.retype(channel_cell(3, 4), "7")

            # Discovery: a node on loopback answers the poll; Auto Setup gives input 1 its universe.
            screen.click(screen.find_still("Discover", window=PREFS, name="discoverButton"))
            wait_for(lambda: announce_artnet_node("e2e node", 0, 3) or screen.find_all(
                **{"class": "row", "name": "networkBrowserTableView", "text": "e2e node"}), 20,
                "the announced node in the list", interval=0.5)
            screen.click(screen.find_still("Auto Setup", window=PREFS, name="autoSetupInputsButton"))

            # The interface pop-up: loopback picked from its list; Art-Net, bound there now, still
            # takes ArtDmx from a peer on 127.0.0.1 (channel 3 of input 1, at 0/3, moves the slider).
            loopback = lambda t: (t or "").startswith("lo (lo) - 127.0.0.1")
            for _ in range(5):
                screen.click(screen.find_still("the interface pop-up", window=PREFS, name="networkAddressesButton"))
                item = quietly(lambda: screen.find_still("the loopback interface", 5, **{"class": "row", "text": loopback}))
                if item:
                    screen.click(item)
                    break
                key("Escape")
            screen.find("loopback chosen", window=PREFS, name="networkAddressesButton", text=loopback)
            sequence = [0]

            def dmx_heard():
                sequence[0] += 1
                send_artdmx(3, [0, 0, 51, 0], sequence[0])
                return any(len(m) > 2 and abs(float(m[2]) - 0.2) < 0.003 for m in dump.messages("/e2e/opacity"))
            wait_for(dmx_heard, 20, "ArtDmx on loopback reaching the slider", interval=0.3)

            # Outputs: the last one, moved to 2/2, dragged onto the first row goes above it.
            screen.click(screen.find_still("the Outputs tab", window=PREFS, **{"class": "tab", "text": "Outputs"}))
            plus = screen.find_still("the DMX outputs' plus", window=PREFS, name="dmxOutputPlus")
            for _ in range(2):
                screen.click(plus)
            outputs = int(screen.find("the outputs' count", window=PREFS, name="numberOfDedicatedOutputsField",
                                      text=lambda t: (t or "0").isdigit() and int(t) >= 2)["text"])
            last = screen.find_still("the last DMX output", window=PREFS,
                                     **{"class": "row", "name": "outputsTableView", "row": str(outputs - 1)})
            x, y, w, h = last["columns"][1]
            screen.retype(dict(last, rect=[x, y, w, h]), "2/2")
            first = screen.find_still("the first DMX output", window=PREFS,
                                      **{"class": "row", "name": "outputsTableView", "row": "0"})
            screen.click(last)
            drag(screen.centre(last), screen.centre(first))
            screen.click(screen.find_still("the MIDI row", window=PREFS, **{"class": "row", "text": "MIDI"}))
            screen.tick(screen.find_still("the note names box", window=PREFS, name="naturalNoteNamesButton"))
            screen.click(screen.find_still("the Audio row", window=PREFS, **{"class": "row", "text": "Audio"}))
            # The pop-up's list: one row down from "No Audio", taken with Return.
            screen.click(screen.find_still("the cameras' audio pop-up", window=PREFS, name="cameraAudioPopUp"))
            time.sleep(0.5)
            key("Down")
            key("Return")
            screen.find("cameras with their own audio", window=PREFS, name="cameraAudioPopUp", text="Source Audio")
            self.assertFalse(any(len(m) > 2 and abs(float(m[2]) - 0.75) < 1e-3 for m in dump.messages("/e2e/opacity")),
                             "the old port still listens")
            app.stop()
        stored = app.read_defaults()
        self.assertEqual([p.get("port") for p in stored.get("OSCInPortSnapshotArray2", [])], [new_port])
        self.assertEqual(stored.get("defaultCanvasWidth"), 1280)
        self.assertEqual(stored.get("MirxCameraAudioSourceDefault"), 100)
        self.assertEqual(stored.get("PLMIDIUseNaturalNoteNamesFlag"), 0, "on at launch, off by the box")
        self.assertEqual(stored.get("preferredArtNetInterface"), "lo")
        inputs = stored.get("dmxManager", {}).get("dedicatedInputs", [])
        self.assertEqual([(p.get("subNet"), p.get("universe")) for p in inputs], [(0, 3), (1, 1)])
        outputs_stored = stored.get("dmxManager", {}).get("dedicatedOutputs", [])
        self.assertEqual(len(outputs_stored), outputs)
        self.assertEqual((outputs_stored[0].get("subNet"), outputs_stored[0].get("universe")), (2, 2),
                         "the dragged output first")
        self.assertEqual(inputs[0].get("oscNodesArray"), [{"index": 0, "bitDepth": 1, "nodeName": "dimmer"}],
                         "channel 1 named and 16 bits wide, channel 3's width of 7 refused")


class MIDIFourteenBit(AppCase):
    def launch_fader(self, out, dump, **defaults):
        """Launches with a slider that follows controller 7 and echoes every value it takes to
        the dump."""
        screen = ScreenWidgets(os.path.dirname(self.media_path("x")))
        app = self.launch(args=["--play", self.still("red")],
                          defaults=dict(osc_ports(free_udp_port(), dump.port), **screen.defaults(), **defaults),
                          opacity_item={"rcvrs": [receiver("/MIDI/ch. 1/ctrl [7]"),
                                                  receiver("/OSC/e2e/opacity", echo_to="e2e out")]})
        wait_for(out.connected, 20, "Mirx6 to connect to %s" % out.port)
        return app, screen

    def echoed(self, out, dump, want):
        """Moves controller 7 to 32 and controller 39 to 127 until the slider echoes `want`."""
        def sent():
            out.control_change(0, 7, 32)
            out.control_change(0, 39, 127)
            got = dump.messages("/e2e/opacity")
            return got and len(got[-1]) > 2 and abs(float(got[-1][2]) - want) < 5e-4
        wait_for(sent, 20, lambda: "the slider at %.5f (echoes %r)" % (want, dump.messages("/e2e/opacity")[-3:]),
                 interval=0.3)

    def test_the_14_bit_box_makes_controllers_7_and_39_one_value(self):
        with JackMidiOut("e2e-fader") as out, OSCDump() as dump:
            app, screen = self.launch_fader(out, dump)
            # Off, as a fresh installation has it: controller 39 is a control of its own.
            self.echoed(out, dump, 32 / 127)
            screen.menu("Edit", "Preferences…", window=WORKSPACE)
            screen.window(PREFS)
            screen.click(screen.find_still("the MIDI row", window=PREFS, **{"class": "row", "text": "MIDI"}))
            screen.tick(screen.find_still("the 14-bit box", window=PREFS, name="fourteenBitButton"))
            self.echoed(out, dump, ((32 << 7) | 127) / 16383)
            app.stop()
        self.assertIs(app.read_defaults().get("fourteenBitMIDI"), True)

    def test_the_stored_14_bit_setting_holds_from_the_launch(self):
        with JackMidiOut("e2e-fader") as out, OSCDump() as dump:
            self.launch_fader(out, dump, fourteenBitMIDI=True)
            self.echoed(out, dump, ((32 << 7) | 127) / 16383)


class ArtNetTaken(AppCase):
    def test_a_taken_art_net_port_is_told_and_try_again_starts_it_once_free(self):
        """Another program holds the Art-Net port at launch: the alert is up while the launch goes
        on, the pane shows "Disabled", and Try Again with the port free starts Art-Net."""
        screen = ScreenWidgets(os.path.dirname(self.media_path("x")))
        alert = "ArtNet Setup Failed"
        holder = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.addCleanup(holder.close)
        holder.bind(("127.0.0.1", ARTNET_PORT))
        app = self.launch(defaults=screen.defaults())
        screen.window(alert)
        screen.find("the alert's message", window=alert, **{"class": "QLabel", "text":
                    "The network interface Automatic may be in use by another ArtNet application."})
        screen.find("Disable ArtNet", window=alert, **{"class": "QPushButton", "text": "Disable ArtNet"})
        screen.menu("Edit", "Preferences…", window=WORKSPACE)
        screen.window(PREFS)
        screen.click(screen.find_still("the DMX row", window=PREFS, **{"class": "row", "text": "DMX"}))
        screen.find("Art-Net shown off", window=PREFS, name="networkAddressesButton", text="Disabled")
        holder.close()
        xdotool("search", "--name", "^%s$" % alert, "windowraise")
        screen.click(screen.find_still("Try Again", window=alert, **{"class": "QPushButton", "text": "Try Again"}))
        screen.gone(window=alert)
        screen.find("Art-Net on again", window=PREFS, name="networkAddressesButton", text="Automatic")
        wait_for(lambda: ARTNET_PORT in app.udp_ports(), 20, "Art-Net's port bound by the program")
        app.stop()
        self.assertEqual(app.read_defaults().get("preferredArtNetInterface"), "Automatic",
                         "the alert does not store Disabled")


class FakeHelpDesk:
    """The help desk's REST interface on loopback: makes ticket 31, message "m7", keeps each request."""

    def __init__(self):
        self.requests = []
        desk = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def _answer(self, body):
                data = json.dumps(body).encode()
                self.send_response(200)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def do_GET(self):
                desk.requests.append(("GET", self.path, dict(self.headers), b""))
                self._answer({"messages": [{"id": "m7"}]} if self.path == "/v1/tickets/31/messages" else {})

            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
                desk.requests.append(("POST", self.path, dict(self.headers), body))
                self._answer({"ticket": {"id": 31}} if self.path == "/v1/tickets" else {})

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.base = "http://127.0.0.1:%d" % self.server.server_address[1]

    def close(self):
        self.server.shutdown()


def attached_files(request):
    """The files of a multipart attachments request, by name."""
    _, _, headers, body = request
    boundary = headers["Content-Type"].split("boundary=")[1].encode()
    files = {}
    for part in body.split(b"--" + boundary)[1:-1]:
        head, _, data = part.partition(b"\r\n\r\n")
        files[head.split(b"filename=")[1].decode().strip()] = data[:-2]
    return files


def report_a_bug(screen, email, description):
    """Help > Report a Bug, filled in and submitted as a performer does; the panel's window title."""
    bug = "Report a Bug"
    screen.menu("Help", "Report a Bug", window=WORKSPACE)
    screen.window(bug, 20)
    screen.type_into(screen.find_still("the e-mail field", window=bug, name="bugEmailField"), email, enter=False)
    screen.type_into(screen.find_still("the description", window=bug, name="bugDescriptionField"), description,
                     enter=False)
    screen.click(screen.find_still("Submit", window=bug, name="submitBugReportButton"))
    return bug


class CrashReport(AppCase):
    def test_the_launch_after_a_crash_shows_its_frames_and_send_keeps_the_answer(self):
        screen = ScreenWidgets(os.path.dirname(self.media_path("x")))
        crashed = self.launch(defaults=dict(screen.defaults(), testHookCrashAfterLaunch=1500))
        code = crashed.wait_exit(30)
        self.assertEqual(code, -11, "ended by SIGSEGV")
        reports = os.path.join(crashed.data, "Mirx", "Crash Reports")
        record_path = os.path.join(reports, "crash-%d.txt" % crashed.pid)
        with open(record_path) as f:
            record = f.read()
        self.assertTrue(record.endswith("end\n"))

        # The frames in the program itself, by addr2line from the run's own memory map.
        exe = os.path.realpath(MIRX6)
        base = None
        for line in record.split("maps:\n", 1)[1].splitlines():
            parts = line.split()
            if len(parts) >= 6 and os.path.realpath(parts[5]) == exe and int(parts[2], 16) == 0:
                base = int(parts[0].split("-")[0], 16)
                break
        self.assertIsNotNone(base)
        frames = [int(m, 16) for m in re.findall(r"\[0x([0-9a-f]+)\]", record.split("maps:")[0])]
        offsets = ["0x%x" % (a - base - 1) for a in frames[1:] if a > base]
        named = subprocess.run(["addr2line", "-f", "-C", "-e", exe] + offsets, capture_output=True, text=True,
                               check=True).stdout.splitlines()[0::2]
        self.assertIn("mirxTestHookCrashHere()", named)

        again = MirxApp(defaults=screen.defaults())
        shutil.copytree(crashed.data, again.data, dirs_exist_ok=True)
        desk = FakeHelpDesk()
        self.addCleanup(desk.close)
        with open(os.path.join(again.data, "Mirx", "HelpDesk.ini"), "w") as f:
            f.write("[General]\napiBase=%s\nuploadBase=%s\naccessToken=%s\nsupportAddress=help@example.test\n"
                    % (desk.base, desk.base, "ab" * 32))
        self.addCleanup(lambda: again.close(failed=self._failed()))
        again.start()
        window = "Mirx6 Crash Report"
        screen.window(window, 30)
        # The frames are symbolised on a worker; the field shows the raw lines until then.
        shown = wait_for(lambda: (lambda t: "(symbolising the frames...)" not in t and t)(
            screen.find_still("the report", window=window, name="crashReportField")["text"]), 60,
            "the report's frames symbolised")
        for name in named:
            if name != "??" and "mirxTestHookCrashHere" in name:
                self.assertIn(name, shown)
        self.assertIn("signal 11", shown)
        self.assertIn("Console log:", shown, "the crashed run's log comes with it")
        screen.type_into(screen.find_still("the description", window=window, name="descriptionField"),
                         "it crashed on launch", enter=False)
        screen.type_into(screen.find_still("the e-mail field", window=window, name="emailField"), "me@example.test",
                         enter=False)
        screen.click(screen.find_still("Send", window=window, name="sendButton"))
        screen.gone(window=window, name="sendButton")
        # Send makes the first ticket: the answer, the record and the crashed run's log.
        wait_for(lambda: len(desk.requests) >= 4, 30, "the crash report's four requests to the help desk")
        crash_routes = [("POST", "/v1/tickets"), ("GET", "/v1/tickets/31/messages"),
                        ("POST", "/messages/m7/attachments"), ("POST", "/messages/m7/attachments")]
        self.assertEqual([(m, p.split("?")[0]) for m, p, _, _ in desk.requests[:4]], crash_routes)
        crash_ticket = json.loads(desk.requests[0][3])
        self.assertEqual((crash_ticket["to"], crash_ticket["email"], crash_ticket["subject"]),
                         ("me@example.test", "me@example.test", "Crash Report"))
        self.assertIn("it crashed on launch", crash_ticket["body"])
        crash_files = attached_files(desk.requests[2])
        self.assertIn("crash-%d.shown.txt" % crashed.pid, crash_files, sorted(crash_files))
        self.assertIn(b"signal: 11", crash_files["crash-%d.shown.txt" % crashed.pid])
        self.assertTrue(any(n.startswith("console_") for n in crash_files), sorted(crash_files))
        self.assertEqual(desk.requests[3][1], "/messages/m7/attachments?filename=system_profile.txt")

        # Help > Report a Bug: the words, the address, the current project, the crash record.
        bug = report_a_bug(screen, "me@example.test", "the output froze")
        thanks = "Thank you for your report!"
        screen.window(thanks, 30)
        screen.click(screen.find_still("OK", window=thanks, **{"class": "QPushButton", "text": "OK"}))
        screen.gone(window=bug, name="submitBugReportButton")
        routes = [(m, p.split("?")[0]) for m, p, _, _ in desk.requests]
        self.assertEqual(routes, crash_routes + [("POST", "/v1/tickets"), ("GET", "/v1/tickets/31/messages"),
                                                 ("POST", "/messages/m7/attachments"),
                                                 ("POST", "/messages/m7/attachments")])
        for _, _, headers, _ in desk.requests:
            self.assertEqual(headers.get("Authorization"), "Bearer " + "ab" * 32)
            self.assertNotIn("Cookie", headers)
        bug_requests = desk.requests[4:]
        ticket = json.loads(bug_requests[0][3])
        self.assertEqual((ticket["to"], ticket["email"], ticket["subject"]),
                         ("me@example.test", "me@example.test", "Manual Bug Report"))
        self.assertTrue(ticket["body"].endswith(".  the output froze"), ticket["body"])
        files = attached_files(bug_requests[2])
        self.assertIn("crash-%d.shown.txt" % crashed.pid, files, sorted(files))
        project = [n for n in files if n.endswith(".mirx6.zip")]
        self.assertEqual(len(project), 1, sorted(files))
        self.assertIsInstance(plistlib.loads(gzip.decompress(files[project[0]])), dict)
        self.assertTrue(any(n.startswith("console_") for n in files), sorted(files))
        self.assertEqual(bug_requests[3][1], "/messages/m7/attachments?filename=system_profile.txt")
        self.assertIn(b"Kernel: ", bug_requests[3][3])
        again.stop()
        self.assertEqual(again.read_defaults().get("crashReporterEmail"), "me@example.test")
        self.assertEqual(again.read_defaults().get("bugReportEmail"), "me@example.test")
        again_reports = os.path.join(again.data, "Mirx", "Crash Reports")
        # Named by the crash record and its time, so a reused pid keeps older answers.
        kept = glob.glob(os.path.join(again_reports, "feedback-crash-%d-*.txt" % crashed.pid))
        self.assertEqual(len(kept), 1, "one answer beside the record (found %r)" % os.listdir(again_reports))
        with open(kept[0]) as f:
            feedback = f.read()
        self.assertIn("email: me@example.test", feedback)
        self.assertIn("it crashed on launch", feedback)
        self.assertEqual(os.stat(kept[0]).st_mode & 0o777, 0o600)
        self.assertEqual(glob.glob(os.path.join(again_reports, "crash-*[0-9].txt")), [], "shown once")
        self.assertFalse(glob.glob(os.path.join(again.data, "Mirx", "Bug Reports", "*")), "both were delivered")


class BugReportSaved(AppCase):
    def test_with_no_help_desk_set_up_the_report_is_saved_privately_and_the_panel_says_where(self):
        screen = ScreenWidgets(os.path.dirname(self.media_path("x")))
        app = self.launch(defaults=screen.defaults())   # no HelpDesk.ini anywhere
        temp_archives = lambda: set(glob.glob(os.path.join(tempfile.gettempdir(), "*.mirx6.zip")))
        archives_before = temp_archives()
        bug = report_a_bug(screen, "me@example.test", "the output froze")
        saved = "Bug report saved"
        screen.window(saved, 30)
        self.assertEqual(temp_archives() - archives_before, set(), "the project's archive is not left in the temporary folder")

        reports = os.path.join(app.data, "Mirx", "Bug Reports")
        tickets = glob.glob(os.path.join(reports, "*", "ticket.json"))
        self.assertEqual(len(tickets), 1, tickets)
        folder = os.path.dirname(tickets[0])
        with open(tickets[0]) as f:
            ticket = json.load(f)
        self.assertEqual((ticket["email"], ticket["subject"]), ("me@example.test", "Manual Bug Report"))
        self.assertTrue(ticket["body"].endswith(".  the output froze"), ticket["body"])
        self.assertEqual(os.stat(folder).st_mode & 0o777, 0o700)
        names = sorted(os.listdir(folder))
        for name in names:
            self.assertEqual(os.stat(os.path.join(folder, name)).st_mode & 0o777, 0o600, name)
        self.assertIn("system_profile.txt", names)
        project = [n for n in names if n.endswith(".mirx6.zip")]
        self.assertEqual(len(project), 1, names)
        with open(os.path.join(folder, project[0]), "rb") as f:
            self.assertIsInstance(plistlib.loads(gzip.decompress(f.read())), dict)
        self.assertTrue(any(n.startswith("console_") for n in names), names)
        self.assertEqual(sorted(os.listdir(reports)), [os.path.basename(folder)], "nothing half-made beside it")

        # Where it went, on the sheet and on the panel's status line.
        screen.find("the folder on the sheet", window=saved, text=lambda t: bool(t) and ("Report saved in " + folder) in t)
        screen.find("the folder on the status line", window=bug, name="statusField", text="Report saved in " + folder)
        screen.click(screen.find_still("OK", window=saved, **{"class": "QPushButton", "text": "OK"}))
        screen.gone(window=bug, name="submitBugReportButton")


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
