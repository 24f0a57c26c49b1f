#!/usr/bin/python3
"""A remote OSCQuery server for the tests: HTTP and WebSocket on one port of 127.0.0.1.

It serves a fixed tree (int ranges, floats, allowed values, a colour, true and false, twelve
floats), answers ?HOST_INFO with the OSC port given on the command line, records the LISTEN and
IGNORE commands of its WebSocket clients, and on command (one line on stdin) changes its tree,
sends path events and streams OSC packets to every WebSocket client.

    oscquery_peer.py --osc-port 9000 [--port 0] [--name peer]

Its first line on stdout is "PORT <n>". Later lines report what clients did: "CLIENT",
"LISTEN <path>", "IGNORE <path>", "HTTP <path?query>". Commands on stdin:

    add <path> <type> <json value>   add a node and send PATH_ADDED
    remove <path>                    remove it and send PATH_REMOVED
    rename <from> <to>               move it and send PATH_RENAMED
    changed <path>                   send PATH_CHANGED
    osc <path> <json value list>     stream one OSC message (types from the node's TYPE)
    rawosc <hex>                     stream these bytes as one binary frame
    silent on|off                    stop or start answering HTTP (requests then hang)
    wsdelay <seconds>                hold each later WebSocket upgrade this long before answering it
    quit
"""
import argparse
import asyncio
import copy
import http
import json
import struct
import sys

import websockets
from websockets.http import Headers


def leaf(type_, value, range_=None, description=None):
    node = {"TYPE": type_, "VALUE": value, "ACCESS": 3}
    if range_ is not None:
        node["RANGE"] = range_
    if description is not None:
        node["DESCRIPTION"] = description
    return node


def fixed_tree():
    return {
        "ints": {
            "toggle": leaf("i", [0], [{"MIN": 0, "MAX": 1}]),
            "slider": leaf("i", [500], [{"MIN": 0, "MAX": 1000}], "a wide int"),
            "popup": leaf("i", [3], [{"MIN": 0, "MAX": 128}]),
            "momentary": leaf("i", [5], [{"MIN": 5, "MAX": 5}]),
            "mode": leaf("i", [1], [{"VALS": [0, 1, 2]}]),
        },
        "floats": {
            "cutoff": leaf("f", [0.25], [{"MIN": 0.0, "MAX": 1.0}]),
            "gain": leaf("f", [10.0], [{"MIN": 5.0}]),
            "position": leaf("ff", [0.5, 0.5], [{"MIN": 0.0, "MAX": 1.0}, {"MIN": 0.0, "MAX": 1.0}]),
            "grid": leaf("f" * 12, [0.0] * 12, [{"MIN": 0.0, "MAX": 1.0}] * 12),
        },
        "color": leaf("r", ["#ff8000ff"]),
        "flags": {"on": leaf("T", [True]), "off": leaf("F", [False])},
        "name": leaf("s", ["peer"]),
    }


class Peer:
    def __init__(self, osc_port, name):
        self.osc_port = osc_port
        self.name = name
        self.tree = fixed_tree()
        self.clients = set()
        self.silent = asyncio.Event()
        self.ws_delay = 0.0

    # --- tree
    def _split(self, path):
        return [p for p in path.split("/") if p]

    def find(self, path):
        node = self.tree
        for part in self._split(path):
            node = node.get(part) if isinstance(node, dict) else None
            if not isinstance(node, dict) or part in ("TYPE", "VALUE", "RANGE", "ACCESS", "DESCRIPTION"):
                return None
        return node

    def describe(self, path, node):
        out = {"FULL_PATH": path or "/"}
        contents = {}
        for key, value in node.items():
            if key in ("TYPE", "VALUE", "RANGE", "ACCESS", "DESCRIPTION"):
                out[key] = copy.deepcopy(value)
            else:
                contents[key] = self.describe((path.rstrip("/") + "/" + key), value)
        if contents:
            out["CONTENTS"] = contents
        return out

    def add(self, path, node):
        parts = self._split(path)
        parent = self.tree
        for part in parts[:-1]:
            parent = parent.setdefault(part, {})
        parent[parts[-1]] = node

    def remove(self, path):
        parts = self._split(path)
        parent = self.find("/" + "/".join(parts[:-1])) if len(parts) > 1 else self.tree
        return parent.pop(parts[-1], None) if parent is not None else None

    # --- HTTP
    def host_info(self):
        return {"NAME": self.name, "OSC_IP": "127.0.0.1", "OSC_PORT": self.osc_port, "OSC_TRANSPORT": "UDP",
                "EXTENSIONS": {"ACCESS": True, "VALUE": True, "RANGE": True, "DESCRIPTION": True, "TYPE": True,
                               "LISTEN": True, "PATH_CHANGED": True, "PATH_ADDED": True, "PATH_REMOVED": True,
                               "PATH_RENAMED": True}}

    async def process_request(self, path, headers):
        if headers.get("Upgrade", "").lower() == "websocket":
            if self.ws_delay > 0:
                await asyncio.sleep(self.ws_delay)
            return None
        say("HTTP " + path)
        if self.silent.is_set():
            await asyncio.sleep(3600)
        address, _, query = path.partition("?")
        if query == "HOST_INFO":
            return self.reply(200, self.host_info())
        node = self.find(address)
        if node is None:
            return (http.HTTPStatus.NOT_FOUND, Headers([("Content-Type", "text/plain")]), b"not found")
        description = self.describe(address if address != "/" else "", node)
        description["FULL_PATH"] = address or "/"
        if query:
            if query not in description:
                return (http.HTTPStatus.NO_CONTENT, Headers(), b"")
            return self.reply(200, {query: description[query]})
        return self.reply(200, description)

    def reply(self, status, obj):
        return (http.HTTPStatus(status), Headers([("Content-Type", "application/json")]), json.dumps(obj).encode())

    # --- WebSocket
    async def client(self, ws, path=None):
        self.clients.add(ws)
        say("CLIENT")
        try:
            async for message in ws:
                if isinstance(message, str):
                    try:
                        command = json.loads(message)
                        say("%s %s" % (command.get("COMMAND"), command.get("DATA")))
                    except (ValueError, AttributeError):
                        say("BAD " + message[:80])
        except websockets.ConnectionClosed:
            pass
        finally:
            self.clients.discard(ws)

    async def broadcast(self, data):
        for ws in list(self.clients):
            try:
                await ws.send(data)
            except websockets.ConnectionClosed:
                pass

    async def event(self, command, data):
        await self.broadcast(json.dumps({"COMMAND": command, "DATA": data}))


def osc_string(s):
    b = s.encode() + b"\0"
    return b + b"\0" * (-len(b) % 4)


def osc_message(address, type_, values):
    tags, args = ",", b""
    for t, v in zip(type_, values):
        if t == "i":
            tags, args = tags + "i", args + struct.pack(">i", int(v))
        elif t == "f":
            tags, args = tags + "f", args + struct.pack(">f", float(v))
        elif t == "s":
            tags, args = tags + "s", args + osc_string(str(v))
        elif t in "TF":
            tags += "T" if v else "F"
        elif t == "r":
            tags, args = tags + "r", args + bytes.fromhex(str(v).lstrip("#")[:8].ljust(8, "f"))
    return osc_string(address) + osc_string(tags) + args


def say(line):
    print(line, flush=True)


async def commands(peer, stop):
    loop = asyncio.get_running_loop()
    while True:
        line = await loop.run_in_executor(None, sys.stdin.readline)
        if not line:
            break
        parts = line.strip().split(" ", 3)
        if not parts or not parts[0]:
            continue
        try:
            op = parts[0]
            if op == "quit":
                break
            if op == "add":
                peer.add(parts[1], leaf(parts[2], json.loads(parts[3])))
                await peer.event("PATH_ADDED", parts[1])
            elif op == "remove":
                peer.remove(parts[1])
                await peer.event("PATH_REMOVED", parts[1])
            elif op == "rename":
                node = peer.remove(parts[1])
                if node is not None:
                    peer.add(parts[2], node)
                await peer.event("PATH_RENAMED", {"OLD": parts[1], "NEW": parts[2]})
            elif op == "changed":
                await peer.event("PATH_CHANGED", parts[1])
            elif op == "osc":
                node = peer.find(parts[1])
                values = json.loads(parts[2] if len(parts) == 3 else " ".join(parts[2:]))
                type_ = node["TYPE"] if node and "TYPE" in node else "f" * len(values)
                await peer.broadcast(osc_message(parts[1], type_, values))
            elif op == "rawosc":
                await peer.broadcast(bytes.fromhex(parts[1]))
            elif op == "wsdelay":
                peer.ws_delay = float(parts[1])
            elif op == "silent":
                (peer.silent.set if parts[1] == "on" else peer.silent.clear)()
            say("OK " + op)
        except (IndexError, ValueError, KeyError, TypeError) as e:
            say("ERR %s %s" % (line.strip(), e))
    stop.set_result(None)


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--osc-port", type=int, required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--name", default="oscquery_peer")
    args = parser.parse_args()
    peer = Peer(args.osc_port, args.name)
    stop = asyncio.get_running_loop().create_future()
    async with websockets.serve(peer.client, "127.0.0.1", args.port, process_request=peer.process_request) as server:
        port = next(iter(server.sockets)).getsockname()[1]
        say("PORT %d" % port)
        asyncio.ensure_future(commands(peer, stop))
        await stop


if __name__ == "__main__":
    asyncio.run(main())
