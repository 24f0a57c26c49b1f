"""End-to-end cases of the JACK process callback's real-time rules: the real Mirx6-test runs with a
counter preloaded (tests/peers/JackProcessCounter.cpp, LD_PRELOAD) that wraps the callback it gives
libjack and counts, on that thread and inside that callback only, every pthread mutex lock and
trylock, every malloc, calloc, realloc and free, and every call into the kernel that wakes or waits
for another thread (semaphores, conditions, sleeps, polls). Eight layers play a movie with sound
into a JACK client of the case's own on a dummy server of 128 frames a cycle, and over more than a
thousand cycles of sound the callback neither locks, allocates nor calls into the kernel so.
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_audio_realtime.py AudioRealTime.test_eight_movie_layers_play_without_locking_or_allocating
"""
import os
import subprocess
import sys
import time

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import AppCase, MirxApp, PrivateJack, peer_binary, run_cases, wait_for  # noqa: E402
from test_e2e_audio_timing import JackRecorder, make_sine_movie  # noqa: E402

COUNTER = "mirx_peer_jackcounter.so"
PERIOD = 128
EAR = "e2e-rt-ear"


class CountedApp(MirxApp):
    """Mirx6 with the process-callback counter preloaded, writing its counts to `count_path`."""

    def __init__(self, count_path, **kwargs):
        super().__init__(**kwargs)
        self.count_path = count_path

    def environment(self):
        env = super().environment()
        env["LD_PRELOAD"] = " ".join(filter(None, [peer_binary(COUNTER), env.get("LD_PRELOAD")]))
        env["MIRX_RT_COUNT_FILE"] = self.count_path
        return env

    def counts(self):
        """cycles, locks, allocations, calls into the kernel, the first callers (lines
        "lock|alloc|syscall object+offset symbol") and
        the callback's wall and CPU time in microseconds (mean, p99, maximum: shown, not judged)."""
        out = {"cycles": 0, "locks": 0, "allocations": 0, "syscalls": 0, "sites": [], "wall_us": "?", "cpu_us": "?"}
        try:
            with open(self.count_path) as f:
                for line in f:
                    key, _, rest = line.strip().partition(" ")
                    if key == "site":
                        out["sites"].append(rest)
                    elif key in ("wall_us", "cpu_us"):
                        out[key] = rest
                    elif key in out:
                        out[key] = int(rest)
        except FileNotFoundError:
            pass
        return out


def named_sites(sites):
    """The callers as functions and lines where the object has its symbols (addr2line)."""
    named = []
    for site in sites:
        kind, where, _ = (site.split(" ", 2) + ["", ""])[:3]
        obj, _, offset = where.rpartition("+")
        text = where
        if obj and os.path.exists(obj):
            try:
                # The return address: the call is the instruction before it.
                at = "0x%x" % (int(offset, 16) - 1)
                text = subprocess.run(["addr2line", "-C", "-f", "-i", "-p", "-e", obj, at], capture_output=True,
                                      text=True, timeout=30).stdout.strip().replace("\n", " <- ") or where
            except (ValueError, subprocess.SubprocessError):
                pass
        named.append("%s at %s" % (kind, text))
    return "; ".join(named) or "none"


class AudioRealTime(AppCase):
    TOOLS = AppCase.TOOLS + ("addr2line",)

    def setUp(self):
        super().setUp()
        self.assertTrue(os.path.exists(peer_binary(COUNTER)), "build the mirx_peer_jackcounter target")
        self.movie = make_sine_movie(self.media_path("sine.mov"))

    def test_eight_movie_layers_play_without_locking_or_allocating(self):
        jack = PrivateJack("mirx-e2e-rt-%d" % os.getpid(), period=PERIOD,
                           log_path=self.media_path("jackd.log")).start()
        self.addCleanup(jack.close)
        ear = JackRecorder(EAR, seconds=2)
        self.addCleanup(ear.close)
        args = []
        for _ in range(8):
            args += ["--play", self.movie]
        app = CountedApp(self.media_path("counts.txt"), args=args,
                         defaults={"QTAudioDefaultDevice": "jack:" + EAR,
                                   "testHookTopLayerFilePlayer": {"srcAVF": {"loopMode": {"selectedItemName": "Loop"}}}})
        self.addCleanup(lambda: app.close(failed=self._failed()))
        app.start()
        wait_for(lambda: max(abs(v) for v in ear.record(0.25, 20)) > 0.1, 60, "the movies' sine on " + EAR)
        wait_for(lambda: app.counts()["cycles"] > 0, 10, "the counter's first counts")
        # The whole run from the first cycle on, and then at least 1,000 cycles with all eight heard.
        wait_for(lambda: max(abs(v) for v in ear.record(0.5, 20)) > 0.1 and app.counts()["cycles"] > 2000, 60,
                 "2000 counted cycles")
        time.sleep(4)   # more than 1,000 cycles of 128 frames at 48 kHz
        peak = max(abs(v) for v in ear.record(0.5, 20))
        counts = app.counts()
        figures = ("%d cycles of the callback (wall µs mean, p99, max: %s; CPU µs: %s): %d locks, %d allocations, "
                   "%d calls into the kernel; first callers: %s") % (
                       counts["cycles"], counts["wall_us"], counts["cpu_us"], counts["locks"], counts["allocations"],
                       counts["syscalls"], named_sites(counts["sites"]))
        print(figures, file=sys.stderr)
        self.assertGreater(peak, 0.1, "the movies went silent: " + figures)
        self.assertGreaterEqual(counts["cycles"], 3000, figures)
        self.assertEqual((counts["locks"], counts["allocations"], counts["syscalls"]), (0, 0, 0), figures)


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
