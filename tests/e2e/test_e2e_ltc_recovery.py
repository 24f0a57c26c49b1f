"""End-to-end case of an LTC input that dies and comes back. The LTC peer (tests/peers/mirx_peer_ltc)
plays 25 fps LTC into JACK, then silence, then loud white noise, then the LTC again; the plugin's
LTC source is chosen in its settings as a performer does, and an OSC output of the plugin sends
every new time to oscdump, so a time that stops and starts again is seen at the peer. The status
line is read off the settings.
Run: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_ltc_recovery.py LTCRecovery.test_ltc_after_silence_and_noise_is_followed_again_within_two_seconds
"""
import os
import sys
import time
import unittest

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_e2e_timecode as timecode  # noqa: E402
from mirx_e2e import OSCDump, free_udp_port, osc_ports, run_cases, wait_for  # noqa: E402

WORKSPACE = timecode.WORKSPACE
STATUS = "audioStatusLabel"


class LTCRecovery(timecode.Timecode):
    """The timecode cases' set-up and widgets; only the cases below run from this file."""

    def signal(self, peer, what):
        done = sum(1 for line in peer.taken() if line == "ok signal " + what.split()[0])
        peer.proc.stdin.write("signal %s\n" % what)
        peer.proc.stdin.flush()
        wait_for(lambda: sum(1 for line in peer.taken() if line == "ok signal " + what.split()[0]) > done, 10,
                 "the peer to play %s" % what)

    def status(self, text, timeout):
        return self.screen.find("the status line saying %r" % text, timeout, name=STATUS, window=WORKSPACE, text=text)

    def test_ltc_after_silence_and_noise_is_followed_again_within_two_seconds(self):
        peer = self.peer("play", "e2e-ltc-lost", "--fps", 25, "--start", "01:00:00:00")
        with OSCDump() as dump:
            self.start(more=osc_ports(free_udp_port(), dump.port))
            self.add_plugin()
            self.choose("typePUB", "LTC", lambda p: p["sourceType"] == 2, "the LTC source")
            self.choose_device("audioPUB", peer.name, lambda p: True, "the peer as LTC input")
            self.choose("audioChannelPUB", "1")
            self.status("48 khz - 25.00 fps", 40)
            self.tab("Outputs")
            self.plus_below("senderTV")
            self.choose("senderTypePUB", "OSC", lambda p: p["senders"] and p["senders"][0]["type"] == 3, "an OSC output")
            self.choose("oscPUB", "e2e out")
            field = self.screen.scroll_to("the OSC address field", WORKSPACE, name="oscAddressField")
            self.front(WORKSPACE)
            self.screen.type_into(field, "/e2e/tc")
            wait_for(lambda: len(dump.messages("/e2e/tc")) > 10, 20, "the LTC's time at oscdump")
            self.tab("Source")

            times = lambda: [float(m[2]) for m in dump.messages("/e2e/tc")]   # noqa: E731
            self.signal(peer, "silence")
            self.status("Waiting for LTC at 48 khz - input silent", 10)
            time.sleep(2.0)   # three seconds of silence in all
            # The peer's LTC level is libltc's -3 dBFS: ten times that is +20 dB over it.
            self.signal(peer, "noise 10")
            quiet = len(times())
            self.status("Waiting for LTC at 48 khz - audio but no LTC", 10)
            time.sleep(4.0)
            self.assertEqual(len(times()), quiet, "a time was sent while the input carried noise")

            stopped = times()[-1]
            self.signal(peer, "ltc")
            back = time.monotonic()
            wait_for(lambda: len(times()) > quiet, 15, "the time at oscdump again after the noise")
            self.assertLess(time.monotonic() - back, 2.0, "the LTC took this long to be followed again")
            self.assertGreaterEqual(times()[-1], stopped)
            self.status("48 khz - 25.00 fps", 10)
            # And it runs on.
            wait_for(lambda: times()[-1] > stopped + 1.0, 10, "the time running on from the LTC")


def load_tests(loader, tests, pattern):
    """Only this file's own cases (the base class's run from their own file)."""
    own = [n for n in loader.getTestCaseNames(LTCRecovery) if n in LTCRecovery.__dict__]
    return unittest.TestSuite([unittest.TestSuite([LTCRecovery(n) for n in own])])


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
