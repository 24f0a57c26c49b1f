"""End-to-end cases of movie sound timing: the real Mirx6 binary plays a movie of a 1 kHz sine on its
layers into a JACK client of the case's own, on a dummy JACK server of a given period, and a
recorder peer (tests/peers/JackRecordPeer.cpp) records what it plays. The sound stays clean
whatever the callbacks' timing (late or early cycles must not read as seeks), and eight layers in
the default pitch mode finish their cycles as often as a bare JACK client on the same server.
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_audio_timing.py AudioTiming.test_a_movie_sine_stays_clean_at_small_and_large_periods
"""
import array
import cmath
import ctypes
import math
import os
import re
import signal
import subprocess
import sys
import threading
import time

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import AppCase, PrivateJack, _JackAudioClient, _jack_tool, jack_ports, peer_binary, run_cases, wait_for  # noqa: E402

EAR = "e2e-timing-ear"   # and the case's name after it
RATE = 48000
TONE = 1000.0     # Hz of the movie's sine
LEVEL = 0.5       # its peak
MOVIE_SECONDS = 60   # longer than any case plays it: no loop wrap inside a recording
LEFT_OUT = RATE // 2   # frames of a recording left out at its start
RECORDER = "e2e-timing-recorder"   # the recorder peer's client


def make_sine_movie(path):
    """A small test pattern with a sine of TONE Hz at LEVEL on both channels, lossless PCM in a
    QuickTime file, so that what the ear hears carries no codec noise."""
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
                    "-f", "lavfi", "-i", "testsrc=size=64x36:rate=10:duration=%d" % MOVIE_SECONDS,
                    "-f", "lavfi", "-i", "aevalsrc=%g*sin(2*PI*%g*t)|%g*sin(2*PI*%g*t):s=%d:d=%d"
                    % (LEVEL, TONE, LEVEL, TONE, RATE, MOVIE_SECONDS),
                    "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "10",
                    "-c:a", "pcm_s24le", "-shortest", path], check=True, timeout=120)
    return path


class JackRecorder(_JackAudioClient):
    """Records its first input port into memory: a copy per cycle and nothing else, so that the
    recorder itself keeps up on a busy machine."""

    def __init__(self, name, seconds, channels=2):
        self._buf = (ctypes.c_float * int(seconds * RATE))()
        self._want = 0
        self._at = 0
        super().__init__(name, channels, output=False)

    def _process(self, nframes):
        n = min(nframes, self._want - self._at)
        if n > 0:
            src = self._jack.jack_port_get_buffer(self._ports[0], nframes)
            ctypes.memmove(ctypes.addressof(self._buf) + 4 * self._at, src, 4 * n)
            self._at += n

    def record(self, seconds, timeout):
        """The next `seconds` of samples the server hands over (a slow server takes longer)."""
        self._at = 0
        self._want = min(len(self._buf), int(seconds * RATE))
        wait_for(lambda: self._at >= self._want, timeout, "%.1f s of recording (got %d frames)" % (seconds, self._at),
                 interval=0.05)
        return self._buf[:self._want]


def record_ports(ports, seconds, folder):
    """`seconds` of what JACK output ports play, recorded in the same cycles by the recorder peer (a
    C client: it keeps up on a busy machine where a Python one would miss cycles of its own), as
    floats, one list a port, and the cycles the recorder ran late in, as (first frame, frames) of
    those lists: it read its sources then as some of them had begun the next cycle. The first half
    second (LEFT_OUT frames), while the recorder connects, is left out. Its first frame begins a
    cycle."""
    prefix = os.path.join(folder, "heard")
    subprocess.run([peer_binary("mirx_peer_jackrecord"), RECORDER, str(int((seconds + 0.5) * RATE)), prefix] + ports,
                   stdout=subprocess.DEVNULL, timeout=seconds + 60, check=True)
    samples = array.array("f")
    with open(prefix + ".f32", "rb") as f:
        samples.frombytes(f.read())
    n = len(ports)
    values = samples[LEFT_OUT * n:]
    late = []
    with open(prefix + ".cycles") as f:
        for line in f:
            at, frames, *mark = line.split()
            if mark and int(at) + int(frames) > LEFT_OUT:
                late.append((int(at) - LEFT_OUT, int(frames)))
    return [list(values[k::n]) for k in range(n)], late


def port_playing_into(port):
    """The output port connected to an input port (jack_lsp -c lists each port, then its connections).
    A busy machine can fail the listing's client: it is asked again."""
    def found():
        lines = _jack_tool(["jack_lsp", "-c"], capture_output=True, text=True).stdout.splitlines()
        for i, line in enumerate(lines):
            if line.strip() == port and i + 1 < len(lines) and lines[i + 1].startswith((" ", "\t")):
                return lines[i + 1].strip()
        return None
    return wait_for(found, 20, "something playing into %s" % port, interval=0.2)


def db_of(residual, fundamental):
    return 10 * math.log10(max(residual, 1e-30) / max(fundamental, 1e-30))


def block_fits(samples, tone=TONE, block=2048):
    """THD+N of a sine, block by block: in blocks of `block` frames, the sine (its frequency from the
    block's zero crossings, amplitude and phase let drift linearly across the block) is fitted by
    least squares; each block's energy left over (the noise and distortion; a block of silence is
    all left over) and the fitted sine's energy."""
    fits = []
    for start in range(0, len(samples) - block + 1, block):
        residual = fundamental = 0.0
        x = samples[start:start + block]
        ups = [i + x[i] / (x[i] - x[i + 1]) for i in range(block - 1) if x[i] < 0.0 <= x[i + 1]]
        f = (len(ups) - 1) / (ups[-1] - ups[0]) * RATE if len(ups) > 2 else tone
        w = 2 * math.pi * f / RATE
        mid = block / 2.0
        basis = []
        for i in range(block):
            c, s, t = math.cos(w * i), math.sin(w * i), (i - mid) / block
            basis.append((c, s, t * c, t * s))
        gram = [[sum(b[j] * b[k] for b in basis) for k in range(4)] for j in range(4)]
        rhs = [sum(b[j] * v for b, v in zip(basis, x)) for j in range(4)]
        coef = solve(gram, rhs)
        for b, v in zip(basis, x):
            fit = sum(cj * bj for cj, bj in zip(coef, b))
            fundamental += fit * fit
            residual += (v - fit) ** 2
        fits.append((residual, fundamental))
    return fits


# jack_simple_client (a client of that name) plays a table of 200 samples of a sine on this port.
BARE_CLIENT = "jack_simple_client"
BARE_PORT = BARE_CLIENT + ":output1"
BARE_TONE = RATE / 200.0
# A block of the bare client's sine worse than this was broken by the server, not by its client.
REFERENCE_BROKEN_DB = -60


def thd_n_db_where_the_server_kept_time(heard, reference, recorder_late=(), block=2048):
    """THD+N of `heard` over the blocks in which `reference`, a bare client's sine recorded in the
    same cycles, is clean and the recorder ran in time, and how many blocks were left out: a cycle
    the server itself lost breaks every client's sound at once, the bare one's too, and says nothing
    of ours; a cycle the recorder was woken late for (`recorder_late`, as record_ports gives them)
    may break what it heard of one client and not of another. A block next to a broken one goes too
    (a lost cycle may straddle two)."""
    ours = block_fits(heard, TONE, block)
    theirs = block_fits(reference, BARE_TONE, block)
    broken = {k for k, fit in enumerate(theirs) if db_of(*fit) > REFERENCE_BROKEN_DB}
    for at, frames in recorder_late:
        broken |= set(range(max(at, 0) // block, (at + frames - 1) // block + 1))
    left_out = broken | {k + 1 for k in broken} | {k - 1 for k in broken}
    kept = [fit for k, fit in enumerate(ours) if k not in left_out]
    if not kept:
        return 0.0, len(ours)
    return db_of(*map(sum, zip(*kept))), len(ours) - len(kept)


def broken_cycles(samples, tone, period, first_frame, threshold=1e-4):
    """Where a sine of `tone` Hz recorded in cycles of `period` frames breaks, as (cycle, frame in
    it, what): a clean sine meets x[n] = 2 cos(w) x[n-1] - x[n-2] to the recording's precision, and
    a break misses it by far more. `first_frame` is the recording's first frame counted from a
    cycle's start. What: "silent" when the cycle after the break is, else the jump of the sine in
    frames (ahead > 0), told within half its period, with a whole cycle skipped or heard again
    named when it is one."""
    w = 2 * math.pi * tone / RATE
    c = 2 * math.cos(w)
    wave_period = RATE / tone
    out = []
    n = 2
    while n < len(samples):
        if abs(samples[n] - c * samples[n - 1] + samples[n - 2]) <= threshold:
            n += 1
            continue
        frame = first_frame + n
        span = int(2 * wave_period)
        before = samples[max(0, n - 1 - span):n - 1]
        after = samples[n:n + span]
        if max((abs(v) for v in after), default=0.0) < 0.01 * LEVEL:
            what = "silent"
        else:
            a = sum(v * cmath.exp(-1j * w * (n - 1 - len(before) + i)) for i, v in enumerate(before))
            b = sum(v * cmath.exp(-1j * w * (n + i)) for i, v in enumerate(after))
            jump = cmath.phase(b / a) / w if abs(a) > 0 and abs(b) > 0 else 0.0
            what = "jumps %+.1f frames" % jump
            whole = (period + wave_period / 2) % wave_period - wave_period / 2   # a skipped cycle, told as above
            if abs(jump - whole) < 1.5:
                what += " (a whole cycle skipped)"
            elif abs(jump + whole) < 1.5:
                what += " (a whole cycle heard again)"
        out.append((frame // period, frame % period, what))
        n += 3   # a break misses the rule at its first two frames
    return out


def describe_breaks(breaks, reference_breaks, recorder_late_cycles=(), limit=8):
    theirs = {cycle for cycle, _, _ in reference_breaks}
    late = set(recorder_late_cycles)

    def whose(cycle):
        near = {cycle - 1, cycle, cycle + 1}
        return ((" (the bare client's too)" if theirs & near else "") +
                (" (the recorder ran late)" if late & near else ""))
    words = ["cycle %d at frame %d: %s%s" % (cycle, offset, what, whose(cycle))
             for cycle, offset, what in breaks[:limit]]
    if len(breaks) > limit:
        words.append("and %d more" % (len(breaks) - limit))
    return "; ".join(words) if words else "none"


def solve(a, b):
    """Gaussian elimination with partial pivoting (a small system)."""
    n = len(b)
    m = [row[:] + [b[i]] for i, row in enumerate(a)]
    for col in range(n):
        pivot = max(range(col, n), key=lambda r: abs(m[r][col]))
        m[col], m[pivot] = m[pivot], m[col]
        if abs(m[col][col]) < 1e-12:
            return [0.0] * n
        for r in range(col + 1, n):
            f = m[r][col] / m[col][col]
            for k in range(col, n + 1):
                m[r][k] -= f * m[col][k]
    out = [0.0] * n
    for r in range(n - 1, -1, -1):
        out[r] = (m[r][n] - sum(m[r][k] * out[k] for k in range(r + 1, n))) / m[r][r]
    return out


def log_since(log_path, start):
    with open(log_path, "rb") as f:
        f.seek(start)
        return f.read().decode("utf-8", "replace")


# A machine that stalls every thread for a period (a virtual CPU taken away) shows in the dummy
# driver's own timer waking too late for its cycle, and catches whoever was running then: such
# cycles say nothing of a client.
SERVER_OVERRUN = "JackTimedDriver::Process XRun"


def late_cycles(log_path, start, client):
    """How many cycles the server logged `client` late in after byte `start` of its log, leaving out
    the cycles the server itself overran (each bad cycle's lines end in "Process error"), as
    (its own, the kernel's): its own when it was in its callback still ("Running"), finished after
    the cycle, or was woken while still in the callback of the cycle before; the kernel's when it
    was woken and not given the CPU ("Triggered", its thread still in libjack's wait)."""
    state = re.compile(r"client = %s was not finished, state = (\w+)" % re.escape(client))
    after = "client %s finished after" % client
    own = kernel = 0
    running_before = False
    for cycle in log_since(log_path, start).split("Process error"):
        m = state.search(cycle)
        running = bool(m) and m.group(1) == "Running"
        if SERVER_OVERRUN not in cycle:
            if after in cycle or (m and (m.group(1) != "Triggered" or running_before)):
                own += 1
            elif m:
                kernel += 1
        running_before = running
    return own, kernel


def server_overruns(log_path, start):
    return log_since(log_path, start).count(SERVER_OVERRUN)


class AudioTiming(AppCase):
    TOOLS = AppCase.TOOLS + ("jack_simple_client", "jack_bufsize")

    def setUp(self):
        super().setUp()
        self.assertTrue(os.path.exists(peer_binary("mirx_peer_jackrecord")), "build the mirx_peer_jackrecord target")
        self.movie = make_sine_movie(self.media_path("sine.mov"))

    def serve(self, period):
        log = self.media_path("jackd.log")
        jack = PrivateJack("mirx-e2e-timing-%d-%d" % (os.getpid(), period), period=period, log_path=log).start()
        self.addCleanup(jack.close)
        self.ear_name = "%s-%s" % (EAR, self._testMethodName[5:12])
        ear = JackRecorder(self.ear_name, seconds=10)
        self.addCleanup(ear.close)
        return jack, ear

    def play(self, layers):
        args = []
        for _ in range(layers):
            args += ["--play", self.movie]
        return self.launch(args=args, defaults={"QTAudioDefaultDevice": "jack:" + self.ear_name,
                                                "testHookTopLayerFilePlayer": {"srcAVF": {
                                                    "loopMode": {"selectedItemName": "Loop"}}}})

    def wait_for_tone(self, ear, least):
        heard = []

        def loud():
            heard[:] = [max(abs(v) for v in ear.record(0.25, 20))]
            return heard[0] > least
        wait_for(loud, 60, lambda: "the movie's sine on %s (peak %s)" % (self.ear_name, heard))

    def test_a_movie_sine_stays_clean_at_small_and_large_periods(self):
        # A callback a little early or late is no seek: a crossfade there would break the sine. A bare
        # client's sine, recorded in the same cycles, tells the cycles the server itself lost (a stall
        # of the machine breaks every client at once) from those ours broke; the recorder's own marks
        # tell those it was woken late for (it read its sources as some of them began the next cycle,
        # and heard ours break where the bare client's did not).
        jack, ear = self.serve(128)
        bare = subprocess.Popen([BARE_CLIENT], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (bare.terminate(), bare.wait(10)))
        wait_for(lambda: BARE_PORT in jack_ports(), 10, "the bare client's port")
        for period in (128, 1024):
            with self.subTest(period=period):
                subprocess.run(["jack_bufsize", str(period)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               timeout=20, check=True)
                app = self.play(1)
                self.wait_for_tone(ear, 0.8 * LEVEL)
                for _ in range(3):   # a recording the server's stalls left too little of is taken again
                    start = os.path.getsize(jack.log_path)
                    (heard, reference), recorder_late = record_ports([port_playing_into(ear.ports[0]), BARE_PORT], 6,
                                                                     os.path.dirname(self.movie))
                    overruns = server_overruns(jack.log_path, start)
                    late = [late_cycles(jack.log_path, start, c) for c in ("Mirx6", BARE_CLIENT, RECORDER)]
                    level, left_out = thd_n_db_where_the_server_kept_time(heard, reference, recorder_late)
                    blocks = len(heard) // 2048
                    if 2 * left_out <= blocks:
                        break
                app.stop()
                breaks = broken_cycles(heard, TONE, period, LEFT_OUT)
                recorder_cycles = [(LEFT_OUT + at) // period for at, _ in recorder_late]
                message = ("THD+N %.1f dB of the movie's %g Hz at %d frames a cycle, %d of %d blocks left out where "
                           "the bare client's sine broke too or the recorder ran late (the server's own overruns %d, "
                           "the recorder's own count of its late cycles %d; cycles the server logged late, in the "
                           "callback still and woken but not given the CPU: Mirx6 %d and %d, the bare client %d and "
                           "%d, the recorder %d and %d); where its sine broke: %s") % (
                    (level, TONE, period, left_out, blocks, overruns, len(recorder_late)) + late[0] + late[1] + late[2]
                    + (describe_breaks(breaks, broken_cycles(reference, BARE_TONE, period, LEFT_OUT), recorder_cycles),))
                print(message, file=sys.stderr)
                self.assertLess(level, -50, message)
                self.assertLessEqual(2 * left_out, blocks, "the server lost too many cycles to judge: " + message)

    def test_cycles_the_server_went_past_break_the_movie_sine_there_and_nowhere_after(self):
        # Mirx6 and the bare client stopped together for three periods: the server goes past those
        # cycles without them, and the recorder, which waits for both, with them (it marks where).
        # The movie's sound stays on the server's frames, so it breaks where the cycles went, and
        # must not break again a few cycles on, as a count that waits to re-align does.
        jack, ear = self.serve(128)
        bare = subprocess.Popen([BARE_CLIENT], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (bare.terminate(), bare.wait(10)))
        wait_for(lambda: BARE_PORT in jack_ports(), 10, "the bare client's port")
        app = self.play(1)
        self.wait_for_tone(ear, 0.8 * LEVEL)
        period = 128
        for _ in range(3):   # a recording a stalled machine broke all over is taken again
            recorded = []
            recording = threading.Thread(target=lambda: recorded.append(record_ports(
                [port_playing_into(ear.ports[0]), BARE_PORT], 5, os.path.dirname(self.movie))))
            recording.start()
            for _ in range(3):
                time.sleep(1.2)
                for pid in (app.pid, bare.pid):
                    os.kill(pid, signal.SIGSTOP)
                time.sleep(3 * period / RATE)
                for pid in (app.pid, bare.pid):
                    os.kill(pid, signal.SIGCONT)
            recording.join(120)
            self.assertTrue(recorded, "the recording came")
            (heard, reference), recorder_late = recorded[0]
            lost = sorted({(LEFT_OUT + at) // period for at, _ in recorder_late})
            ours = broken_cycles(heard, TONE, period, LEFT_OUT)
            theirs = broken_cycles(reference, BARE_TONE, period, LEFT_OUT)
            if len(ours) <= 50:
                break
        message = "cycles the recorder lost or ran late in: %s; where the movie's sine broke: %s" % (
            lost[:20], describe_breaks(ours, theirs, lost, limit=12))
        print(message, file=sys.stderr)
        self.assertGreaterEqual(len(lost), 3, "the stops lost cycles: " + message)
        self.assertLessEqual(len(ours), 50, "the machine broke the sound too often to judge: " + message)
        # A count that re-aligns late moves the sound by whole cycles there.
        explained = set(lost) | {cycle for cycle, _, _ in theirs}
        after = [(cycle, what) for cycle, _, what in ours
                 if "whole cycle" in what and not explained & {cycle - 1, cycle, cycle + 1}
                 and explained & set(range(cycle - 8, cycle - 1))]
        self.assertEqual(after, [], "breaks a few cycles after lost ones: " + message)

    def test_eight_movie_layers_finish_their_cycles_like_a_bare_client(self):
        jack, ear = self.serve(128)
        bare = subprocess.Popen([BARE_CLIENT], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (bare.terminate(), bare.wait(10)))
        self.play(8)
        self.wait_for_tone(ear, 0.1)
        time.sleep(2)   # the layers' first decoding is over
        start = os.path.getsize(jack.log_path)
        began = time.monotonic()
        ear.record(8, 60)
        wall = time.monotonic() - began
        ours, theirs = late_cycles(jack.log_path, start, "Mirx6"), late_cycles(jack.log_path, start, BARE_CLIENT)
        recorder = late_cycles(jack.log_path, start, self.ear_name)
        figures = ("late cycles in %.1f s (in its callback still, and woken but not given the CPU), the server's own "
                   "overruns %d left out: Mirx6 %d and %d, a bare client %d and %d, the recorder %d and %d" % (
                       (wall, server_overruns(jack.log_path, start)) + ours + theirs + recorder))
        print(figures, file=sys.stderr)
        # Its own lateness against the bare client's; the kernel's against what it did to the other
        # clients of the same run, whose threads wait in the same libjack call at the same priority.
        self.assertLessEqual(ours[0], theirs[0], figures)
        self.assertLessEqual(ours[1], max(theirs[1], recorder[1]), figures)


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
