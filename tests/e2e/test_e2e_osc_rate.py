"""End-to-end case: a controller streaming 30,000 OSC messages a second into a slider for a few
seconds, and every one of them counts. The top layer's opacity slider is bound to /OSC/e2e/enc as
an endless encoder (each message one step down), so where it ends says how many arrived; read
back through the test hook "testHookItemInspStatePath" (shell/TestHooksItems.cpp) and the picture.
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_osc_rate.py OSCRate.test_a_paced_stream_moves_the_slider_by_every_message
"""
import os
import socket
import struct
import sys
import time

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import (AppCase, free_udp_port, osc_ports, quietly, receiver,  # noqa: E402
                      run_cases, send_osc, wait_for, wait_for_plist)

RED = (255, 0, 0)
RATE = 30000        # messages a second
SECONDS = 3
STEP = 1e-5         # the encoder's step: the whole stream takes the slider from 1 down to 0.1


def osc_float(address, value):
    a = address.encode() + b"\0"
    a += b"\0" * (-len(a) % 4)
    return a + b",f\0\0" + struct.pack(">f", value)


def stream(port, address, count, rate):
    """Sends `count` messages of value 0 (one step down each) at `rate` a second, in 1 ms slices
    so that a late slice is caught up at once, as a controller's buffered output would."""
    packet = osc_float(address, 0.0)
    to = ("127.0.0.1", port)
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        start = time.monotonic()
        sent = 0
        while sent < count:
            due = min(count, int((time.monotonic() - start) * rate) + 1)
            while sent < due:
                s.sendto(packet, to)
                sent += 1
            time.sleep(0.0005)
        return time.monotonic() - start


class OSCRate(AppCase):
    def test_a_paced_stream_moves_the_slider_by_every_message(self):
        in_port = free_udp_port()
        state_path = os.path.join(os.path.dirname(self.media_path("x")), "item-insp.plist")
        encoder = dict(receiver("/OSC/e2e/enc"), endF=True, endD=STEP, norm=True)
        self.launch(args=["--play", self.still("red")],
                    defaults=dict(osc_ports(in_port), testHookItemInspStatePath=state_path),
                    opacity_item={"rcvrs": [encoder]})
        self.wait_for_picture(RED)

        def value():
            return wait_for_plist(state_path, lambda s: "value" in s, "the opacity slider's value")["value"]
        wait_for(lambda: value() == 1.0, 20, "the opacity slider at 1")
        # One message first: the port is open and the binding steps the slider.
        def stepped():
            send_osc(in_port, "/e2e/enc", 0.0)
            return wait_for_plist(state_path, lambda s: s.get("value", 1.0) < 1.0, "a first step", 1)
        wait_for(lambda: quietly(stepped), 25, "the first step", interval=0.3)
        time.sleep(1)   # the state file follows changes; let it settle on the last one
        first = value()
        count = RATE * SECONDS
        took = stream(in_port, "/e2e/enc", count, RATE)
        self.assertLess(took, SECONDS * 1.5, "the sender could not keep the pace")
        want = first - count * STEP

        try:
            wait_for(lambda: abs(value() - want) < STEP / 2, 10, "the slider at %.5f" % want, interval=0.2)
        except AssertionError:
            got = value()
            self.fail("the slider took %d of %d messages (at %.5f, %.5f wanted)"
                      % (round((first - got) / STEP), count, got, want))
        self.wait_for_picture((round(255 * want), 0, 0), tolerance=14)


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
