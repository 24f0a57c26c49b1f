"""End-to-end cases of Mirx's own OSCQuery server, switched on as a performer leaves it ("oscqEnabled"
on). Its nodes stand in for what control surfaces will publish: they and their changed values are
set up through the hook "testHookOSCQueryCommandsPath" (shell/TestHooksOSCQuery.cpp). What the cases
prove goes through real clients: curl for the HTTP queries, a python3-websockets client that LISTENs
and sends OSC, and the port taken from the process's own listening sockets.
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
from mirx_e2e import AppCase, read_plist, run_cases, wait_for  # noqa: E402

try:
    import websockets
except ImportError:   # an interpreter beside Debian's, which carries python3-websockets
    sys.path.append("/usr/lib/python3/dist-packages")
    import websockets

FADER = "/OSCQUERY/e2e/fader"
TOGGLE = "/OSCQUERY/e2e/toggle"


def curl(port, target):
    """(status, body) of a GET of the target, sent as it stands ("/../" is not folded away)."""
    out = subprocess.run(["curl", "-s", "--path-as-is", "--max-time", "5", "-w", "\n%{http_code}",
                          "http://127.0.0.1:%d%s" % (port, target)], capture_output=True, timeout=10).stdout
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


class Hooks:
    def __init__(self, folder):
        self.state_path = os.path.join(folder, "oscq.plist")
        self.commands_path = os.path.join(folder, "oscq-commands.jsonl")
        open(self.commands_path, "w").close()

    def defaults(self):
        return {"testHookOSCQueryStatePath": self.state_path, "testHookOSCQueryCommandsPath": self.commands_path}

    def run(self, **command):
        with open(self.commands_path, "a") as f:
            f.write(json.dumps(command) + "\n")

    def state(self):
        return read_plist(self.state_path) or {}


class OSCQueryServer(AppCase):
    def start(self, enabled=True):
        folder = tempfile.mkdtemp(prefix="mirx-e2e-oscq-")
        self.addCleanup(shutil.rmtree, folder, True)
        self.hooks = Hooks(folder)
        self.app = self.launch(defaults=dict(self.hooks.defaults(), oscqEnabled=enabled))
        self.hooks.run(op="addNode", address=FADER, type="f", description="e2e fader", range=[{"MIN": 0, "MAX": 1}])
        self.hooks.run(op="addNode", address=TOGGLE, type="T")
        return wait_for(lambda: self.hooks.state() or None, 20, "the OSCQuery hook's state")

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
        osc_port = wait_for(lambda: self.hooks.state().get("oscPort"), 10, "the OSCQuery input port")
        self.assertEqual(json.loads(curl(port, "/?HOST_INFO")[1])["OSC_PORT"], osc_port, "HOST_INFO names the own input")

        wait_for(lambda: b"e2e fader" in curl(port, "/")[1], 10, "the hook's nodes served")
        code, body = curl(port, "/")
        self.assertEqual(code, 200)
        self.assertTrue(body.startswith(b'{"FULL_PATH":"/","DESCRIPTION":"root node","CONTENTS":'), body[:80])
        root = json.loads(body)
        fader = root["CONTENTS"]["OSCQUERY"]["CONTENTS"]["e2e"]["CONTENTS"]["fader"]
        self.assertEqual(list(fader), ["FULL_PATH", "DESCRIPTION", "TYPE", "RANGE"], "the attributes in their order")

        self.assertEqual(curl(port, TOGGLE + "?VALUE"), (200, b'{"VALUE":[true]}'))
        code, body = curl(port, "/OSCQUERY/e2e?TYPE&CONTENTS")
        self.assertEqual(code, 200)
        self.assertEqual(json.loads(body)["CONTENTS"]["fader"]["TYPE"], "f")
        self.assertEqual(curl(port, FADER + "?NOSUCH"), (200, b"{}"))
        self.assertEqual(curl(port, "/OSCQUERY/nosuch")[0], 404)
        self.assertEqual(curl(port, "/../")[0], 404)
        self.assertEqual(curl(port, "/%2e%2e/")[0], 404)

    def test_listen_client_gets_changed_values_and_sends_osc(self):
        self.start()
        port = self.served_port()
        wait_for(lambda: curl(port, FADER)[0] == 200, 10, "the fader node served")
        hooks = self.hooks

        async def client():
            async with websockets.connect("ws://127.0.0.1:%d/" % port, max_size=1 << 20) as ws:
                await ws.send(json.dumps({"COMMAND": "LISTEN", "DATA": FADER}))
                got = None
                for attempt in range(40):   # until the LISTEN has been taken
                    hooks.run(op="publish", address=FADER, value=0.75)
                    try:
                        while True:
                            frame = await asyncio.wait_for(ws.recv(), 0.5)
                            if isinstance(frame, bytes):
                                got = parse_osc(frame)
                                break
                    except asyncio.TimeoutError:
                        continue
                    break
                if got:
                    # Publishes the app has not taken yet would land after the client's value. One
                    # of another value, run behind them in order, comes back once all are taken.
                    hooks.run(op="publish", address=FADER, value=0.5)
                    while True:
                        frame = await asyncio.wait_for(ws.recv(), 20)
                        if isinstance(frame, bytes) and parse_osc(frame)[1][:1] == [0.5]:
                            break
                # OSC from the client reaches the node through the own input.
                await ws.send(osc_float(FADER, 0.25))
                await asyncio.sleep(0.5)
                return got

        got = asyncio.run(client())
        self.assertIsNotNone(got, "the LISTEN client got no OSC")
        self.assertEqual(got[0], FADER)
        self.assertAlmostEqual(got[1][0], 0.75, places=5)
        value = wait_for(lambda: json.loads(curl(port, FADER + "?VALUE")[1]).get("VALUE", [None])[0] == 0.25 or None, 10,
                         "the client's OSC to reach the node")
        self.assertTrue(value)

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
        grown = self.rss_kb() - base
        stop.set()
        thread.join(10)
        self.assertLess(grown, 5 * 1024, "RSS grew by %d kB" % grown)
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
