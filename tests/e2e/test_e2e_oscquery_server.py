"""End-to-end cases of Mirx's own OSCQuery server, switched on as a performer leaves it ("oscqEnabled"
on). Its nodes are a control surface's slider and button (the surface's layout set up through the
hook "testHookPlugin"); the slider's changed values come from dragging it with the real pointer
(xdotool). What the cases prove goes through real clients: curl for the HTTP queries, a
python3-websockets client that LISTENs and sends OSC, and the port taken from the process's own
listening sockets; the hook "testHookOSCQueryStatePath" (shell/TestHooksOSCQuery.cpp) reads back
the server's input port and whether it runs.
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_oscquery_server.py OSCQueryServer.test_http_queries
"""
import asyncio
import json
import os
import struct
import subprocess
import shutil
import socket
import sys
import tempfile
import threading
import time

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import AppCase, ScreenWidgets, drag, read_plist, run_cases, wait_for  # noqa: E402

try:
    import websockets
except ImportError:   # an interpreter beside Debian's, which carries python3-websockets
    sys.path.append("/usr/lib/python3/dist-packages")
    import websockets

SURFACE = "Control Surface"
FOLDER = "/OSCQUERY/" + SURFACE
FADER = FOLDER + "/fader"
BUTTON = FOLDER + "/button"
LAYOUT = {"classArray": ["Slider", "Button"], "keyArray": ["fader", "button"],
          "uiBuilder": {"fader": {"minRange": 0.0, "maxRange": 1.0}}}


def curl(port, target):
    """(status, body) of a GET of the target, sent as it stands ("/../" is not folded away; only
    spaces are escaped)."""
    out = subprocess.run(["curl", "-s", "--path-as-is", "--max-time", "5", "-w", "\n%{http_code}",
                          "http://127.0.0.1:%d%s" % (port, target.replace(" ", "%20"))],
                         capture_output=True, timeout=10).stdout
    body, _, code = out.rpartition(b"\n")
    return int(code), body


def osc_string(data, at):
    end = data.index(b"\0", at)
    return data[at:end].decode(), (end + 4) & ~3


def parse_osc(data):
    """(address, [values]) of one OSC message of floats, ints and strings."""
    address, at = osc_string(data, 0)
    tags, at = osc_string(data, at)
    values = []
    for t in tags[1:]:
        if t == "f":
            values.append(struct.unpack(">f", data[at:at + 4])[0])
            at += 4
        elif t == "i":
            values.append(struct.unpack(">i", data[at:at + 4])[0])
            at += 4
        elif t == "s":
            s, at = osc_string(data, at)
            values.append(s)
    return address, values


def osc_float(address, value):
    def pad(s):
        b = s.encode() + b"\0"
        return b + b"\0" * (-len(b) % 4)
    return pad(address) + pad(",f") + struct.pack(">f", value)


class OSCQueryServer(AppCase):
    def start(self, enabled=True):
        folder = tempfile.mkdtemp(prefix="mirx-e2e-oscq-")
        self.addCleanup(shutil.rmtree, folder, True)
        self.state_path = os.path.join(folder, "oscq.plist")
        self.screen = ScreenWidgets(folder)
        surface = {"kind": "ControlSurface", "path": os.path.join(folder, "surface.plist"), "snapshot": {"state": LAYOUT}}
        self.app = self.launch(defaults=dict(self.screen.defaults(), testHookOSCQueryStatePath=self.state_path,
                                             testHookPlugin=surface, oscqEnabled=enabled))
        return wait_for(self.state, 20, "the OSCQuery hook's state")

    def state(self):
        return read_plist(self.state_path) or {}

    def fader_widget(self):
        """The surface's slider on the screen: the wider of the grid's two items that carry no text
        (the button shows its title)."""
        view = self.screen.find_still("the surface's grid", name="controlSurfaceView", window=SURFACE)
        vx, vy, vw, vh = view["rect"]

        def inside(rect):
            x, y, w, h = rect
            return vx <= x and vy <= y and x + w <= vx + vw and y + h <= vy + vh and (w, h) != (vw, vh)
        self.screen.find_still("the surface's items", window=SURFACE, name="", text="", rect=inside)
        items = self.screen.find_all(window=SURFACE, name="", text="", rect=inside)
        return max(items, key=lambda w: w["rect"][2] * w["rect"][3])

    def drag_fader(self, up):
        """Drags the surface's slider from its middle towards its top end (up) or its bottom end,
        along its longer side."""
        x, y, w, h = self.fader_widget()["rect"]
        sign = 1 if up else -1
        if w >= h:
            drag((x + w // 2, y + h // 2), (x + w // 2 + sign * (w * 9 // 20), y + h // 2))
        else:
            drag((x + w // 2, y + h // 2), (x + w // 2, y + h // 2 - sign * (h * 9 // 20)))

    def served_port(self):
        """The listening TCP port of the process that answers as Mirx's OSCQuery server."""
        def find():
            for port in sorted(self.app.tcp_listening_ports()):
                code, body = curl(port, "/?HOST_INFO")
                try:
                    if code == 200 and json.loads(body).get("NAME") == "Mirx6-OSCQuery":
                        return port
                except ValueError:
                    continue
            return None
        return wait_for(find, 20, "Mirx's OSCQuery server among its listening sockets")

    def test_http_queries(self):
        self.start()
        port = self.served_port()
        osc_port = wait_for(lambda: self.state().get("oscPort"), 10, "the OSCQuery input port")
        self.assertEqual(json.loads(curl(port, "/?HOST_INFO")[1])["OSC_PORT"], osc_port, "HOST_INFO names the own input")

        wait_for(lambda: b"Slider fader" in curl(port, "/")[1], 10, "the surface's nodes served")
        code, body = curl(port, "/")
        self.assertEqual(code, 200)
        self.assertTrue(body.startswith(b'{"FULL_PATH":"/","DESCRIPTION":"root node","CONTENTS":'), body[:80])
        root = json.loads(body)
        fader = root["CONTENTS"]["OSCQUERY"]["CONTENTS"][SURFACE]["CONTENTS"]["fader"]
        self.assertEqual(list(fader)[:4], ["FULL_PATH", "DESCRIPTION", "TYPE", "RANGE"], "the attributes in their order")
        self.assertEqual(fader["FULL_PATH"], FADER)
        self.assertEqual(fader["RANGE"], [{"MIN": 0.0, "MAX": 1.0}])

        code, body = curl(port, BUTTON + "?RANGE")
        self.assertEqual((code, json.loads(body)), (200, {"RANGE": [{"MIN": 0, "MAX": 1}]}))
        code, body = curl(port, FOLDER + "?TYPE&CONTENTS")
        self.assertEqual(code, 200)
        contents = json.loads(body)["CONTENTS"]
        self.assertEqual((contents["fader"]["TYPE"], contents["button"]["TYPE"]), ("f", "i"))
        self.assertEqual(curl(port, FADER + "?NOSUCH"), (200, b"{}"))
        self.assertEqual(curl(port, "/OSCQUERY/nosuch")[0], 404)
        self.assertEqual(curl(port, "/../")[0], 404)
        self.assertEqual(curl(port, "/%2e%2e/")[0], 404)

    def test_listen_client_gets_changed_values_and_sends_osc(self):
        self.start()
        port = self.served_port()
        wait_for(lambda: curl(port, FADER)[0] == 200, 10, "the fader node served")
        value = lambda: json.loads(curl(port, FADER + "?VALUE")[1]).get("VALUE", [None])[0]
        drag_fader = self.drag_fader

        async def client():
            async with websockets.connect("ws://127.0.0.1:%d/" % port, max_size=1 << 20) as ws:
                await ws.send(json.dumps({"COMMAND": "LISTEN", "DATA": FADER}))
                heard = []

                async def hear(seconds):
                    end = time.monotonic() + seconds
                    try:
                        while True:
                            frame = await asyncio.wait_for(ws.recv(), max(0.01, end - time.monotonic()))
                            if isinstance(frame, bytes):
                                heard.append(parse_osc(frame))
                    except asyncio.TimeoutError:
                        pass

                for attempt in range(10):   # until the LISTEN has been taken
                    drag_fader(up=attempt % 2 == 0)
                    await hear(1)
                    if heard:
                        break
                # Each drag's values come to the client, the last of them the node's value after it.
                rounds = []
                for up in (True, False):
                    heard.clear()
                    drag_fader(up)
                    await hear(1.5)
                    rounds.append((list(heard), value()))
                # OSC from the client reaches the node through the own input.
                await ws.send(osc_float(FADER, 0.25))
                await asyncio.sleep(0.5)
                return rounds

        (up, after_up), (down, after_down) = asyncio.run(client())
        for heard, after in ((up, after_up), (down, after_down)):
            self.assertTrue(heard, "the LISTEN client heard nothing of a drag")
            self.assertEqual({address for address, _ in heard}, {FADER})
            self.assertAlmostEqual(heard[-1][1][0], after, places=5)
        self.assertGreater(after_up, after_down, "the slider dragged up, then down")
        wait_for(lambda: value() == 0.25 or None, 10, lambda: "the client's OSC to reach the node (VALUE %r)" % value())

    def rss_kb(self):
        with open("/proc/%d/status" % self.app.pid) as f:
            return next(int(line.split()[1]) for line in f if line.startswith("VmRSS:"))

    def test_oversized_and_malformed_requests_are_refused_while_others_are_served(self):
        self.start()
        port = self.served_port()

        def exchange(data):
            """What the server answers to the bytes, read to its close."""
            with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
                try:
                    s.sendall(data)
                except (BrokenPipeError, ConnectionResetError):
                    pass
                got = b""
                while True:
                    try:
                        chunk = s.recv(65536)
                    except ConnectionResetError:
                        break
                    if not chunk:
                        break
                    got += chunk
                return got

        # Another client asks for the root all along.
        served, stop = [], threading.Event()

        def other():
            while not stop.is_set():
                served.append(curl(port, "/")[0])
                time.sleep(0.05)
        thread = threading.Thread(target=other, daemon=True)
        thread.start()
        self.addCleanup(stop.set)
        exchange(b"GET / HTTP/1.1\r\nX: " + b"a" * 20000)   # what a first refusal sets up is not counted
        base = self.rss_kb()
        for _ in range(5):
            answer = exchange(b"GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + b"a" * (1 << 20) + b"\r\n\r\n")
            self.assertTrue(answer.startswith(b"HTTP/1.1 431 Request Header Fields Too Large\r\n"), answer[:80])
        for garbage in (b"\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03" + os.urandom(64), b"GET /\r\n\r\n"):
            answer = exchange(garbage)
            self.assertTrue(answer.startswith(b"HTTP/1.1 400 Bad Request\r\n"), answer[:80])
        # A head of 64 MB: held by the server, it alone would grow the process by as much; a busy
        # machine's other growth (threads, pictures) stays well below half of it.
        answer = exchange(b"GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + b"a" * (64 << 20) + b"\r\n\r\n")
        self.assertTrue(answer.startswith(b"HTTP/1.1 431 Request Header Fields Too Large\r\n"), answer[:80])
        grown = self.rss_kb() - base
        stop.set()
        thread.join(10)
        self.assertLess(grown, 32 * 1024, "RSS grew by %d kB" % grown)
        self.assertTrue(served, "the other client was never answered")
        self.assertEqual(set(served), {200}, served)

    def test_switched_off_it_binds_nothing(self):
        state = self.start(enabled=False)
        self.assertFalse(state.get("running"))
        self.assertEqual(state.get("webPort"), 0)
        for port in self.app.tcp_listening_ports():
            code, body = curl(port, "/?HOST_INFO")
            self.assertFalse(code == 200 and b"Mirx6-OSCQuery" in body, "port %d serves OSCQuery while switched off" % port)


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
