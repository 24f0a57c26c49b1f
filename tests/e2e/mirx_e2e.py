"""Harness for the end-to-end suite: starts the real program as a child process and drives it
from outside, the way a performer's controllers and screens meet it. The program is its test build,
build/Mirx6-test (MIRX6 names another), which is Mirx6 with the hooks of shell/TestHooks.h.

  MirxApp        one run of Mirx6 with its own HOME and XDG folders, pre-written user defaults,
                 MIRX_NETWORK=loopback; start() waits until the output window is up, stop() and
                 the context manager tear it down (the log is printed when a case fails).
  OSCDump        oscdump on a free port, collecting what arrives.
  OSCQueryPeer   tests/peers/oscquery_peer.py, a remote OSCQuery server that sends OSC to a port.
  JackMidiOut    a JACK MIDI client with one output port (libjack through ctypes).
  JackMidiDump   jack_midi_dump as a client of its own, collecting what arrives.
  JackAudioSine  a JACK client playing a sine of a given level on its output ports.
  JackAudioPeak  a JACK client with input ports that keeps the recent peak of what it hears.
  LTCPeer        tests/peers/mirx_peer_ltc playing LTC into JACK or printing the frames it decodes;
                 write_ltc_wav has it write LTC audio files.
  send_osc / send_artdmx / grab / mean_rgb / wait_for / free_udp_port
  windows_of / press_keys   the app's windows and typing into them (xdotool)
  window_geometry / window_at_pointer / stacking   where a window and its manager's frame are,
                 which window is under the pointer, the manager's stacking order
  archive / unarchive       the keyed archives a project file keeps its layers and plugins in

The X display and the JACK server are those the caller exports (DISPLAY, JACK_DEFAULT_SERVER); when
one is missing, or MIRX_E2E_OWN_SERVERS=1 (as the suite sets, so that cases run side by side), the
harness starts a private one for the process. The X servers it starts run a window manager
(openbox with settings of the harness's own, start_window_manager), as a performer's desktop does,
unless MIRX_E2E_WINDOW_MANAGER=0 (window_manager_wanted): windows are framed, placed and stacked
by it. A window's x, y, w, h are its own, without the frame (its "frame" entry holds the frame).
A new case usually needs only a MirxApp with its defaults and a few of the helpers.
"""
import atexit
import ctypes
import fcntl
import glob
import os
import plistlib
import re
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

# The program's test build, which carries the hooks (shell/TestHooks.h) that the program a
# performer runs (build/Mirx6) leaves out.
_TREE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MIRX6 = os.environ.get("MIRX6") or os.path.join(_TREE, "build", "Mirx6-test")

# Where the output window goes (Qt coordinates, top-left origin), clear of the other windows.
OUTPUT_WINDOW = (1400, 700, 320, 180)
CANVAS_SIZE = (320, 180)

_started = []   # private servers of this process, stopped at exit

if os.environ.get("MIRX_E2E_OWN_SERVERS") == "1":
    for _name in ("DISPLAY", "WAYLAND_DISPLAY", "MIRX_E2E_SCREEN_SIZE", "JACK_DEFAULT_SERVER"):
        os.environ.pop(_name, None)


def _stop_started():
    for p in reversed(_started):
        if p.poll() is None:
            p.terminate()
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()


atexit.register(_stop_started)


_has_hooks = {}   # (path, mtime) -> whether that binary carries the test hooks


def _binary_has_hooks(path):
    """Whether the program at path has the hooks; a script that starts one (a case's wrapper) is
    taken at its word."""
    import mmap
    key = (path, os.stat(path).st_mtime_ns)
    if key not in _has_hooks:
        with open(path, "rb") as f:
            if f.read(4) != b"\x7fELF":
                _has_hooks[key] = True
            else:
                with mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ) as m:
                    _has_hooks[key] = m.find("testHookWidgetsPath".encode("utf-16-le")) >= 0   # a QStringLiteral
    return _has_hooks[key]


def wait_for(predicate, timeout, what, interval=0.1):
    """Calls predicate until it answers something true (returned) or the time is up. what: the
    text of the failure, or a callable that makes it then (to show the last state)."""
    deadline = time.monotonic() + timeout
    while True:
        got = predicate()
        if got:
            return got
        if time.monotonic() > deadline:
            raise AssertionError("timed out after %.0f s waiting for %s" % (timeout, what() if callable(what) else what))
        time.sleep(interval)


def read_plist(path, missing=None):
    """The property list a hook writes (atomically) at path; missing while it has not written one."""
    try:
        with open(path, "rb") as f:
            return plistlib.load(f)
    except (FileNotFoundError, plistlib.InvalidFileException):
        return missing


def wait_for_plist(path, test=lambda s: True, what="the hook's state", timeout=20):
    """Waits until the property list at path exists and passes test; answers it."""
    last = [None]

    def check():
        last[0] = read_plist(path)
        return last[0] is not None and test(last[0])
    wait_for(check, timeout, lambda: "%s (last: %s)" % (what, last[0]))
    return last[0]


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def udp_port_is_free(port, kind=socket.SOCK_DGRAM):
    with socket.socket(socket.AF_INET, kind) as s:
        try:
            s.bind(("127.0.0.1", port))
            return True
        except OSError:
            return False


def tcp_port_is_free(port):
    return udp_port_is_free(port, socket.SOCK_STREAM)


# ---------------------------------------------------------------- display and JACK

# Cases run side by side, each starting servers of its own.
_SERVER_START_LOCK = os.path.join(tempfile.gettempdir(), "mirx-e2e-server-start.lock")
# jackd keeps one table of the machine's servers (in /dev/shm), of 8: the suite's own and an audio
# test's private one leave 6, and the cases take at most 5, a slot each for the life of their process.
# The suite's registration (tests/e2e/CMakeLists.txt) reads the number from the line below, and runs
# no more cases at once.
_JACK_SLOTS = 5
_jack_slots = []   # the slot files this process holds
_jack_slot_numbers = {}   # slot file -> its number


class _ServerStart:
    """One server start on the machine at a time: X servers that start at once share the name of the
    keymap file they compile (each in a network namespace of its own is display 0), and jackd
    servers that start at once break each other's start."""

    def __enter__(self):
        self._fd = os.open(_SERVER_START_LOCK, os.O_CREAT | os.O_RDWR, 0o666)
        fcntl.flock(self._fd, fcntl.LOCK_EX)
        return self

    def __exit__(self, *exc):
        os.close(self._fd)


def _take_jack_slot(timeout=60):
    """Waits for one of the machine's JACK slots for the cases; holds it until this process ends or
    _give_jack_slot(the number returned)."""
    deadline = time.monotonic() + timeout
    while True:
        for i in range(_JACK_SLOTS):
            fd = os.open(os.path.join(tempfile.gettempdir(), "mirx-e2e-jack-slot-%d.lock" % i), os.O_CREAT | os.O_RDWR,
                         0o666)
            try:
                fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
            except OSError:
                os.close(fd)
                continue
            _jack_slots.append(fd)
            _jack_slot_numbers[fd] = i
            return fd
        if time.monotonic() > deadline:
            raise RuntimeError("no JACK server slot came free in %d s" % timeout)
        time.sleep(0.2)


def _display_number(r, timeout=30):
    """The display number an X server started with -displayfd writes to the pipe `r` once it is up;
    empty when it did not come up in time (the start lock is held meanwhile)."""
    with os.fdopen(r) as f:
        ready, _, _ = select.select([f], [], [], timeout)
        return f.readline().strip() if ready else ""


def _give_jack_slot(fd):
    _jack_slots.remove(fd)
    _jack_slot_numbers.pop(fd, None)
    os.close(fd)


def _jack_slot_server(fd):
    """The name of the server that slot `fd` runs. A server that was killed keeps its entry in
    libjack's machine-wide table of 8 servers for good, unless a server of the same name takes it
    back: named after its slot, the next case of that slot does, so killed cases never fill it."""
    return "mirx-e2e-slot%d" % _jack_slot_numbers[fd]


def ensure_display():
    if os.environ.get("DISPLAY"):
        return os.environ["DISPLAY"]
    with _ServerStart():
        return _start_xvfb()


def _start_xvfb():
    r, w = os.pipe()
    # Only the abstract socket: with -displayfd no lock file is kept, so a socket file in /tmp/.X11-unix
    # would take the place of another network namespace's server of the same number.
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
                             "-nolisten", "unix", "+extension", "GLX"], pass_fds=(w,), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    os.close(w)
    _started.append(xvfb)
    number = _display_number(r)
    if not number:
        raise RuntimeError("Xvfb did not start")
    os.environ["DISPLAY"] = ":" + number
    os.environ["MIRX_E2E_SCREEN_SIZE"] = "1920x1080"
    if window_manager_wanted():
        _started.append(start_window_manager(os.environ["DISPLAY"]))
    return os.environ["DISPLAY"]


# The window manager's settings: click to focus and raise, new windows focused, title bars that
# move their window, one desktop, no key bindings (the app's keys reach the app).
_OPENBOX_RC = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <resistance><strength>0</strength><screen_edge_strength>0</screen_edge_strength></resistance>
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy><center>no</center></placement>
  <theme><name>Clearlooks</name><titleLayout>NLIMC</titleLayout><animateIconify>no</animateIconify></theme>
  <desktops><number>1</number></desktops>
  <keyboard></keyboard>
  <mouse>
    <dragThreshold>4</dragThreshold>
    <context name="Client">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
      <mousebind button="Middle" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
      <mousebind button="Right" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
    </context>
    <context name="Titlebar">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
      <mousebind button="Left" action="Drag"><action name="Move"/></mousebind>
    </context>
    <context name="Close">
      <mousebind button="Left" action="Click"><action name="Close"/></mousebind>
    </context>
  </mouse>
  <applications></applications>
</openbox_config>
"""


def window_manager_wanted():
    """Whether the X servers the harness starts run the window manager: they do, as a performer's
    desktop has one, unless MIRX_E2E_WINDOW_MANAGER=0 (a bare X server, to tell the manager's part
    in a failure); the case files of the desktop's window places and frames always want it."""
    return os.environ.get("MIRX_E2E_WINDOW_MANAGER", "1") != "0"


def start_window_manager(display, timeout=30):
    """Starts openbox on the X display, with the settings above (no user's settings are read), as
    a performer's desktop has a window manager; answers its process once it manages the screen."""
    folder = tempfile.mkdtemp(prefix="mirx-e2e-wm-")
    atexit.register(lambda: shutil.rmtree(folder, ignore_errors=True))
    rc = os.path.join(folder, "rc.xml")
    with open(rc, "w") as f:
        f.write(_OPENBOX_RC)
    env = dict(os.environ, DISPLAY=display, HOME=folder, XDG_CONFIG_HOME=folder, XDG_CACHE_HOME=folder,
               XDG_DATA_HOME=folder)
    env.pop("SESSION_MANAGER", None)
    log = os.path.join(folder, "openbox.log")
    tries = []   # on a loaded machine openbox now and then fails to open a display that just came up

    def start():
        with open(log, "wb") as out:
            tries.append(subprocess.Popen(["openbox", "--sm-disable", "--config-file", rc], env=env, stdout=out,
                                          stderr=out, preexec_fn=_ends_with_the_case, cwd=folder))

    def managing():
        wm = tries[-1]
        if wm.poll() is not None:
            with open(log, errors="replace") as f:
                said = f.read()[-2000:]
            if len(tries) < 3:
                time.sleep(0.5)
                start()
                return False
            raise RuntimeError("openbox ended with %s on %s, %d times: %s" % (
                wm.returncode, display, len(tries), said.strip() or "(it said nothing)"))
        out = subprocess.run(["xprop", "-display", display, "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True,
                             text=True, timeout=10).stdout
        return "window id #" in out
    start()
    wait_for(managing, timeout, "openbox to manage %s" % display)
    return tries[-1]


def _ends_with_the_case():
    """For a child: it is killed when the case's process ends, also when the hard stop kills the
    case before its clean-up (an app or a server left behind would hold a JACK slot of the machine
    and keep running beside the rest of the suite)."""
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)   # PR_SET_PDEATHSIG


def jack_running():
    try:
        return subprocess.run(["jack_lsp"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              timeout=10).returncode == 0
    except subprocess.TimeoutExpired:
        return False


_realtime = []


def jack_realtime():
    """True when this machine lets the test server run its cycles in real time (SCHED_FIFO), as a
    show machine's JACK does. Without it every client of the server, ours and the bare ones, runs
    as a plain thread beside the load, and the dummy server's own frames fall behind host time."""
    if not _realtime:
        try:
            _realtime.append(subprocess.run(["chrt", "-f", "1", "true"], stdout=subprocess.DEVNULL,
                                            stderr=subprocess.DEVNULL, timeout=10).returncode == 0)
        except (OSError, subprocess.SubprocessError):
            _realtime.append(False)
    return _realtime[0]


def jackd_argv(name, period):
    return ["jackd", "-R" if jack_realtime() else "--no-realtime", "-n", name, "-d", "dummy", "-r", "48000",
            "-p", str(period)]


_jack_log = []   # the log of the server ensure_jack started, when it did
_jack_log_server = []   # and that server's name


def ensure_jack():
    if os.environ.get("JACK_DEFAULT_SERVER") and jack_running():
        return os.environ["JACK_DEFAULT_SERVER"]
    name = _jack_slot_server(_take_jack_slot())
    os.environ["JACK_DEFAULT_SERVER"] = name
    # Its messages name the clients it found late in a cycle.
    log = os.path.join(tempfile.gettempdir(), "%s.log" % name)
    atexit.register(lambda: os.path.exists(log) and os.remove(log))
    _start_jackd(name, 256, log)
    _jack_log[:] = [log]
    _jack_log_server[:] = [name]
    return name


def jack_log_mark():
    """Where the log of the server ensure_jack started is now; None when another program's server
    is in use (its log is not ours to read)."""
    if not _jack_log or os.environ.get("JACK_DEFAULT_SERVER") != _jack_log_server[0]:
        return None
    return os.path.getsize(_jack_log[0])


def jack_late_cycles(client, mark):
    """How many cycles the server logged `client` late in since `mark` (jack_log_mark()): it was
    not run in its cycle, or finished after it, and what its input ports held then never reached
    it. None when unknown."""
    if mark is None or jack_log_mark() is None:
        return None
    said = _jack_log_from(mark)
    return (said.count("client = %s was not finished" % client) +
            said.count("client %s finished after current callback" % client))


def _jack_log_from(offset):
    with open(_jack_log[0], "rb") as f:
        f.seek(offset)
        return f.read().decode("utf-8", "replace")


def jack_log_tail(size=3000):
    """The end of the log of the server ensure_jack started ("" when there is none of ours)."""
    end = jack_log_mark()
    return "" if end is None else _jack_log_from(max(0, end - size))


def _start_jackd(name, period, log_path=None):
    """Starts the dummy server `name` and waits until it answers; its messages go to log_path when
    given. A busy machine can take long to bring a server up, and a start fails while the machine
    has as many servers as libjack allows ("Too many servers already active": other programs', or
    cases' going): it waits up to a minute, starting it again each time it ended."""
    deadline = time.monotonic() + 60
    if name.startswith("mirx-e2e-slot"):
        # The slot is this process's: what a killed server of its name left (its socket and its
        # clients' semaphores) is nobody's.
        for left in glob.glob("/dev/shm/jack_%s_*" % name) + glob.glob("/dev/shm/jack_sem.*_%s_*" % name):
            try:
                os.remove(left)
            except OSError:
                pass
    while True:
        log = open(log_path, "ab") if log_path else tempfile.TemporaryFile()
        try:
            with _ServerStart():   # let go between tries: the other servers' starts wait on it too
                jackd = subprocess.Popen(jackd_argv(name, period), stdout=log, stderr=subprocess.STDOUT,
                                         preexec_fn=_ends_with_the_case)
                _started.append(jackd)
                while jackd.poll() is None and time.monotonic() < deadline:
                    if jack_running():
                        return jackd
                    time.sleep(0.1)
            if jackd.poll() is None or time.monotonic() >= deadline:
                said = ""
                if not log_path:
                    log.seek(0)
                    said = log.read().decode(errors="replace")[-2000:]
                raise AssertionError("the JACK server %s did not come up in 60 s (%s): %s" % (
                    name, "still starting" if jackd.poll() is None else "ended with %s" % jackd.returncode,
                    said or "see %s" % log_path))
        finally:
            log.close()
        time.sleep(1)


def _jack_tool(argv, **kwargs):
    """A JACK tool's run, tried again when its client could not open: another case's server
    starting or stopping can fail one open (libjack's registry of servers is the machine's)."""
    for attempt in range(5):
        if attempt:
            time.sleep(0.1)
        done = subprocess.run(argv, timeout=10, **kwargs)
        if done.returncode == 0:
            break
    return done


def jack_ports():
    out = _jack_tool(["jack_lsp"], capture_output=True, text=True).stdout
    return [line.strip() for line in out.splitlines() if line.strip()]


# ---------------------------------------------------------------- the application

def _rect_string(x, y, w, h):
    return "{{%g, %g}, {%g, %g}}" % (x, y, w, h)


def screen_size():
    """The X screen's size (width, height): the one the X server was started with when whoever started
    it says so in MIRX_E2E_SCREEN_SIZE ("1920x1080"), else asked of the X server itself."""
    known = re.fullmatch(r"(\d+)x(\d+)", os.environ.get("MIRX_E2E_SCREEN_SIZE", ""))
    if known:
        return int(known.group(1)), int(known.group(2))
    out = subprocess.run(["xdotool", "getdisplaygeometry"], capture_output=True, text=True, timeout=10,
                         env=dict(os.environ, DISPLAY=ensure_display()))
    m = re.fullmatch(r"(\d+) (\d+)", out.stdout.strip())
    if out.returncode != 0 or not m:
        raise RuntimeError("no screen size from xdotool: " + (out.stdout + out.stderr)[-400:])
    return int(m.group(1)), int(m.group(2))


_running_apps = []   # started and not yet stopped: a private X server ends those on it first


class MirxApp:
    """One run of Mirx6. defaults: user defaults written before launch (over a small canvas and the
    output window placed at OUTPUT_WINDOW, unless fresh); opacity_item: a UI-item snapshot (receivers, senders)
    for the top layer's opacity slider, through the test hook (shell/TestHooks.h); volume_item: the
    same for its audio volume slider."""

    READY_LINE = "pushDisplaysToCanvas"   # logged once the output window is up

    def __init__(self, args=(), defaults=None, opacity_item=None, display=True, volume_item=None, fresh=False):
        if not MIRX6 or not os.access(MIRX6, os.X_OK):
            raise RuntimeError("MIRX6 must name the Mirx6-test binary (got %r)" % MIRX6)
        self.args = list(args)
        self.extra_defaults = dict(defaults or {})
        self.opacity_item = opacity_item
        self.volume_item = volume_item
        self.display = display
        # fresh: none of the suite's own defaults (canvas size, output frame, no starting point):
        # only `defaults` are written, or no file at all, as on a new user's machine.
        self.fresh = fresh
        self.proc = None
        self._exit_judged = False   # the case waited for the exit and judged its code
        self.root = tempfile.mkdtemp(prefix="mirx-e2e-")
        self.home = os.path.join(self.root, "home")
        self.config = os.path.join(self.root, "config")
        self.data = os.path.join(self.root, "data")
        self.cache = os.path.join(self.root, "cache")
        for d in (self.home, self.config, self.data, self.cache):
            os.makedirs(d)
        self.log_path = os.path.join(self.root, "mirx.log")
        self.keep = False

    @property
    def defaults_path(self):
        return os.path.join(self.config, "Mirx", "Defaults.plist")

    def read_defaults(self):
        with open(self.defaults_path, "rb") as f:
            return plistlib.load(f)

    def environment(self):
        env = dict(os.environ)
        env.update(HOME=self.home, XDG_CONFIG_HOME=self.config, XDG_DATA_HOME=self.data, XDG_CACHE_HOME=self.cache,
                   XDG_RUNTIME_DIR=self.root, MIRX_NETWORK="loopback")
        env.pop("MIRX_CONFIG_DIR", None)
        env.pop("SESSION_MANAGER", None)
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        if self.display:
            env["JACK_DEFAULT_SERVER"] = ensure_jack()
            env["DISPLAY"] = ensure_display()
            env["QT_QPA_PLATFORM"] = "xcb"
        else:
            env.pop("DISPLAY", None)
            env.pop("WAYLAND_DISPLAY", None)
            env.pop("QT_QPA_PLATFORM", None)
        if (self.opacity_item is not None or self.volume_item is not None
                or any(k.startswith("testHook") for k in self.extra_defaults)):
            env["MIRX_TEST_HOOKS"] = "1"
            if not _binary_has_hooks(MIRX6):
                raise RuntimeError("%s has no test hooks, which this case needs: MIRX6 must name the test build "
                                   "(build/Mirx6-test), not the program a performer runs" % MIRX6)
        return env

    def write_defaults(self):
        if self.fresh:
            if self.extra_defaults:
                os.makedirs(os.path.dirname(self.defaults_path), exist_ok=True)
                with open(self.defaults_path, "wb") as f:
                    plistlib.dump(self.extra_defaults, f)
            return
        x, y, w, h = OUTPUT_WINDOW
        defaults = {
            "defaultCanvasWidth": CANVAS_SIZE[0],
            "defaultCanvasHeight": CANVAS_SIZE[1],
            # y-up screen coordinates
            "outputWinFrame": _rect_string(x, screen_size()[1] - y - h, w, h) if self.display else _rect_string(x, 0, w, h),
            "ProjWindowSizingMode": 2,
            # No starting-point window: a launch goes straight to its new project (or the file given).
            "showStartingPointWindow": 0,
            # No hardware usage window over the cases' windows; its own case turns it on.
            "showHWUsageMenuBarItem": False,
        }
        defaults.update(self.extra_defaults)
        if self.opacity_item is not None:
            defaults["testHookTopLayerOpacityItem"] = self.opacity_item
        if self.volume_item is not None:
            defaults["testHookTopLayerAudioVolumeItem"] = self.volume_item
        os.makedirs(os.path.dirname(self.defaults_path), exist_ok=True)
        with open(self.defaults_path, "wb") as f:
            plistlib.dump(defaults, f)

    def run(self, timeout=20):
        """Runs to the end (for options that exit at once); answers (code, output)."""
        self.write_defaults()
        try:
            done = subprocess.run([MIRX6] + self.args, env=self.environment(), capture_output=True, text=True,
                                  timeout=timeout, cwd=self.root)
        finally:
            shutil.rmtree(self.root, ignore_errors=True)
        return done.returncode, done.stdout + done.stderr

    def start(self, ready_timeout=40):
        self.write_defaults()
        self._log = open(self.log_path, "wb")
        env = self.environment()
        self.proc = subprocess.Popen([MIRX6] + self.args, env=env, stdout=self._log,
                                     stderr=subprocess.STDOUT, cwd=self.root, preexec_fn=_ends_with_the_case)
        self.display_name = env.get("DISPLAY")
        _running_apps.append(self)
        wait_for(lambda: self.READY_LINE in self.log_text() or self.proc.poll() is not None, ready_timeout,
                 "Mirx6 to show its output window")
        if self.proc.poll() is not None:
            raise AssertionError("Mirx6 exited early with %s" % self.proc.returncode)
        return self

    @property
    def pid(self):
        return self.proc.pid

    def running(self):
        return self.proc is not None and self.proc.poll() is None

    def log_text(self):
        try:
            with open(self.log_path, "rb") as f:
                return f.read().decode("utf-8", "replace")
        except FileNotFoundError:
            return ""

    def wait_exit(self, timeout):
        """The exit code, once the app ended by itself: the case that waits for it judges it (a
        crash it asked for is no fault)."""
        try:
            code = self.proc.wait(timeout)
            self._exit_judged = True
            return code
        except subprocess.TimeoutExpired:
            raise AssertionError(exit_hang(self.proc, "Mirx6 did not exit within %.0f s" % timeout)) from None

    def stop(self):
        """Ends the run if still going: SIGTERM, then, when it has not ended EXIT_GRACE seconds
        later, its threads' stacks, SIGKILL and a failure (an app that hangs at exit is a fault of
        the app, however the case went); a run a fatal signal ended fails the case too."""
        if self.proc is None:
            return
        if self in _running_apps:
            _running_apps.remove(self)
        hang = None
        try:
            if self.proc.poll() is None:
                self.proc.send_signal(signal.SIGTERM)
                try:
                    self.proc.wait(EXIT_GRACE)
                except subprocess.TimeoutExpired:
                    hang = exit_hang(self.proc, "Mirx6 had not ended %d s after SIGTERM" % EXIT_GRACE)
                    self.proc.kill()
                    self.proc.wait()
        finally:
            self._log.close()
        if hang:
            raise AssertionError(hang)
        crash = self._report_crash()
        if crash and not self._exit_judged:
            raise AssertionError(crash)

    def _report_crash(self):
        """A run that a fatal signal ended (a crash while quitting) is reported loudly, with the
        crash report's stack, for the case's output; returns the line that fails the case (a crash
        at exit is a fault of the app, however the case went), or None."""
        code = self.proc.returncode
        if code is None or code >= 0 or -code in (signal.SIGTERM, signal.SIGKILL):
            return None
        folder = os.path.join(self.data, "Mirx", "Crash Reports")
        reports = sorted(os.path.join(folder, f) for f in os.listdir(folder)) if os.path.isdir(folder) else []
        line = "EXIT CRASH: Mirx6 (pid %d) ended by signal %d" % (self.proc.pid, -code)
        sys.stderr.write("\n%s\n%s---- end of the crash report\n" % (
            line, crash_stack(reports[-1], self.proc.args[0]) if reports else "(no crash report)\n"))
        sys.stderr.flush()
        return line

    def close(self, failed=False):
        try:
            self.stop()
        except AssertionError:
            failed = True
            raise
        finally:
            if failed or self.keep:
                sys.stderr.write("---- Mirx6 log (%s)\n%s\n----\n" % (self.root, self.log_text()[-6000:]))
                # Which clients the case's own JACK server found late or dropped.
                jack_said = jack_log_tail() if failed else ""
                if jack_said:
                    sys.stderr.write("---- JACK server log\n%s\n----\n" % jack_said)
            else:
                shutil.rmtree(self.root, ignore_errors=True)

    def __enter__(self):
        return self.start()

    def __exit__(self, kind, value, tb):
        try:
            self.close(failed=kind is not None)
        except AssertionError:
            if kind is None:
                raise
            # The case's own failure stays the one reported; the hang's stacks are printed.
        return False

    # ---- what the process holds

    def descendants(self):
        return process_descendants(self.pid)

    def udp_ports(self):
        return process_ports(self.pid)

    def tcp_listening_ports(self):
        return process_ports(self.pid, tcp=True)

    def windows(self, name=None):
        return [w for w in windows_of(self.pid) if name is None or w["name"] == name]

    def thread_count(self):
        return len(os.listdir("/proc/%d/task" % self.pid))


# Seconds an app has to end after SIGTERM: a quit with everything running takes one or two.
EXIT_GRACE = 10


def thread_stacks(pid):
    """Every thread's stack of the running process `pid` by gdb, or why there are none."""
    if not shutil.which("gdb"):
        return "(no stacks: gdb is not installed)"
    try:
        done = subprocess.run(["gdb", "-p", str(pid), "-batch", "-nx", "-iex", "set debuginfod enabled off",
                               "-ex", "set pagination off", "-ex", "set print frame-arguments none",
                               "-ex", "thread apply all bt"],
                              stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=120)
    except subprocess.TimeoutExpired:
        return "(no stacks: gdb did not finish in 120 s)"
    out = done.stdout
    start = out.find("\nThread ")
    return out[start + 1:] if start >= 0 else out + done.stderr[-2000:]


def crash_stack(report, binary):
    """The backtrace of a crash report, the program's own frames named by addr2line."""
    with open(report, errors="replace") as f:
        text = f.read()
    lines = text.partition("backtrace:\n")[2].partition("maps:")[0].splitlines()
    own = re.compile(r"^%s\(\+(0x[0-9a-f]+)\)" % re.escape(binary))
    offsets = [m.group(1) for m in map(own.search, lines) if m]
    names = {}
    if offsets and shutil.which("addr2line"):
        try:
            out = subprocess.run(["addr2line", "-C", "-f", "-e", binary] + offsets, capture_output=True, text=True,
                                 timeout=60).stdout.splitlines()
            names = dict(zip(offsets, out[0::2]))
        except subprocess.TimeoutExpired:
            pass
    shown = []
    for l in lines:
        m = own.search(l)
        shown.append("%s  %s" % (l, names[m.group(1)]) if m and m.group(1) in names else l)
    return "\n".join(shown) + "\n"


def exit_hang(proc, what):
    """The report of a process that hangs at exit, printed at once with its threads' stacks (the
    case's output keeps them); answers the line a failure names."""
    line = "EXIT HANG: %s (pid %d, %s)" % (what, proc.pid, os.path.basename(proc.args[0]))
    sys.stderr.write("\n%s; its threads' stacks follow\n" % line)   # first: a case's hard stop may come during gdb
    sys.stderr.flush()
    sys.stderr.write("%s\n---- end of the stacks of pid %d\n" % (thread_stacks(proc.pid), proc.pid))
    sys.stderr.flush()
    return line


def end_process(proc, grace=5):
    """Asks a child to end, and kills it if it has not within `grace` seconds."""
    if proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(grace)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def process_descendants(pid):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:
            continue
        ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        children.setdefault(ppid, []).append(int(entry))
    out, todo = [], [pid]
    while todo:
        for c in children.get(todo.pop(), []):
            out.append(c)
            todo.append(c)
    return out


def process_ports(pid, tcp=False):
    """The local ports the process's sockets are bound to: UDP, or with tcp the listening TCP ones."""
    inodes = set()
    fd_dir = "/proc/%d/fd" % pid
    for fd in os.listdir(fd_dir):
        try:
            target = os.readlink(os.path.join(fd_dir, fd))
        except OSError:
            continue
        if target.startswith("socket:["):
            inodes.add(target[8:-1])
    ports = set()
    for table in (("/proc/net/tcp", "/proc/net/tcp6") if tcp else ("/proc/net/udp", "/proc/net/udp6")):
        try:
            with open(table) as f:
                lines = f.readlines()[1:]
        except OSError:
            continue
        for line in lines:
            fields = line.split()
            listening = not tcp or fields[3] == "0A"
            if len(fields) > 9 and fields[9] in inodes and listening:
                ports.add(int(fields[1].rsplit(":", 1)[1], 16))
    return ports


def pid_exists(pid):
    return os.path.exists("/proc/%d" % pid)


# ---------------------------------------------------------------- windows and keys (xdotool)

def tk_window(app, title, geometry, colour):
    """Another program's window of one colour, its class app and its title title, at geometry
    ("WxH+X+Y"); the process (end it with end_process)."""
    script = "\n".join(["import tkinter", "root = tkinter.Tk(className=%r)" % app, "root.title(%r)" % title,
                         "root.geometry(%r)" % geometry, "root.configure(background=%r)" % colour, "root.mainloop()"])
    return subprocess.Popen([sys.executable, "-c", script], env=dict(os.environ, DISPLAY=ensure_display()))


def xdotool(*args):
    """Runs xdotool. Its windowraise goes through the window manager where one runs (as
    windowactivate, which raises and gives the keyboard, as a click on the title bar does): a
    manager refuses a window that opened without the keyboard to be raised over the one that has
    it."""
    args = [str(a) for a in args]
    if "windowraise" in args and stacking():
        args = ["windowactivate" if a == "windowraise" else a for a in args]
    out = subprocess.run(["xdotool"] + args, capture_output=True, text=True, timeout=10,
                         env=dict(os.environ, DISPLAY=ensure_display()))
    return out.stdout


_XWININFO_AT = re.compile(r"Absolute upper-left X:\s+(-?\d+)\s+Absolute upper-left Y:\s+(-?\d+).*?"
                          r"Width:\s+(\d+)\s+Height:\s+(\d+)", re.S)


def window_geometry(wid):
    """The window's place on the screen (x, y, w, h, without the window manager's frame), and the
    frame's (its title bar and borders, _NET_FRAME_EXTENTS; the same where there is no manager);
    None when the window is gone. (xdotool's getwindowgeometry adds the window's offset inside a
    manager's frame to its place once more.)"""
    env = dict(os.environ, DISPLAY=ensure_display())
    info = subprocess.run(["xwininfo", "-id", str(wid)], capture_output=True, text=True, timeout=10, env=env).stdout
    m = _XWININFO_AT.search(info)
    if not m:
        return None
    x, y, w, h = (int(v) for v in m.groups())
    extents = subprocess.run(["xprop", "-id", str(wid), "_NET_FRAME_EXTENTS"], capture_output=True, text=True,
                             timeout=10, env=env).stdout
    e = re.search(r"=\s*(\d+), (\d+), (\d+), (\d+)", extents)
    left, right, top, bottom = (int(v) for v in e.groups()) if e else (0, 0, 0, 0)
    return (x, y, w, h), (x - left, y - top, w + left + right, h + top + bottom)


def windows_of(pid):
    """The process's mapped windows: dicts with id, name, x, y, w, h (the window itself) and frame
    (x, y, w, h with the window manager's title bar and borders)."""
    found = []
    # --all: xdotool joins its conditions with "or" by default, which lists every other program's
    # windows on the display too (a load's, a peer's).
    for wid in xdotool("search", "--all", "--pid", pid, "--onlyvisible", "--name", "").split():
        name = xdotool("getwindowname", wid).strip()
        geometry = window_geometry(wid)
        if geometry is None:
            continue   # gone meanwhile
        (x, y, w, h), frame = geometry
        found.append(dict(id=int(wid), name=name, x=x, y=y, w=w, h=h, frame=frame))
    return found


def client_window(wid):
    """The program's window at wid: itself when it has a name, else the first named window inside
    it (a window manager's frame holds the program's window); wid when there is none."""
    out = subprocess.run(["xwininfo", "-tree", "-id", str(wid)], capture_output=True, text=True, timeout=10,
                         env=dict(os.environ, DISPLAY=ensure_display())).stdout
    first = re.search(r"Window id: (0x[0-9a-f]+) (\(has no name\)|\")", out)
    if first and first.group(2) == '"':
        return str(int(first.group(1), 16))
    child = re.search(r"^\s+(0x[0-9a-f]+) \"", out, re.M)
    return str(int(child.group(1), 16)) if child else str(wid)


def window_at_pointer():
    """The program's window under the pointer (its id as a string), None over no window."""
    at = dict(line.split("=", 1) for line in xdotool("getmouselocation", "--shell").splitlines() if "=" in line)
    return client_window(at["WINDOW"]) if at.get("WINDOW") else None


def stacking():
    """The managed windows' ids from the bottom to the top, as the window manager stacks them
    (_NET_CLIENT_LIST_STACKING); empty without a window manager."""
    out = subprocess.run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"], capture_output=True, text=True, timeout=10,
                         env=dict(os.environ, DISPLAY=ensure_display())).stdout
    return [int(v, 16) for v in re.findall(r"0x[0-9a-f]+", out)]


def raise_window(wid):
    """Brings the window to the front and gives it the keyboard, as a click on its title bar would
    (xdotool's windowraise goes through the window manager, where one runs)."""
    xdotool("windowraise", wid)
    if not stacking():
        xdotool("windowfocus", wid)


def press_keys(window, *keys):
    """Points at the window, gives it the keyboard and types the keys ("ctrl+q", "Tab", "space")."""
    xdotool("mousemove", window["x"] + window["w"] // 2, window["y"] + window["h"] // 2)
    xdotool("windowfocus", "--sync", window["id"])
    xdotool("key", "--delay", "50", *keys)


# ---------------------------------------------------------------- pictures

def grab(rect=None):
    """The screen's pixels in rect (x, y, w, h; default the output window) as (w, h, rgb bytes)."""
    x, y, w, h = rect or OUTPUT_WINDOW
    out = subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "x11grab", "-video_size",
                          "%dx%d" % (w, h), "-i", "%s+%d,%d" % (ensure_display(), x, y), "-frames:v", "1",
                          "-f", "rawvideo", "-pix_fmt", "rgb24", "-"], capture_output=True, timeout=20)
    if out.returncode != 0 or len(out.stdout) != w * h * 3:
        raise AssertionError("x11grab failed: " + out.stderr.decode(errors="replace")[-400:])
    return w, h, out.stdout


def mean_rgb(picture, inset=0.25):
    """The mean colour of the picture's middle (inset: the fraction left out on each side)."""
    w, h, px = picture
    x0, x1 = int(w * inset), int(w * (1 - inset))
    y0, y1 = int(h * inset), int(h * (1 - inset))
    sums, n = [0, 0, 0], 0
    for y in range(y0, y1):
        row = px[(y * w + x0) * 3:(y * w + x1) * 3]
        sums[0] += sum(row[0::3])
        sums[1] += sum(row[1::3])
        sums[2] += sum(row[2::3])
        n += x1 - x0
    return tuple(s / n for s in sums)


def near(rgb, want, tolerance):
    return all(abs(a - b) <= tolerance for a, b in zip(rgb, want))


def make_still(path, colour="red", size="64x36"):
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "color=c=%s:s=%s" % (colour, size), "-frames:v", "1", path], check=True, timeout=30)
    return path


def make_counter_movie(path, seconds=20):
    """A test pattern with a running frame counter, as the demo movies are made."""
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "testsrc=size=320x180:rate=30:duration=%d" % seconds, "-c:v", "libx264", "-preset",
                    "veryfast", "-pix_fmt", "yuv420p", "-g", "30", path], check=True, timeout=60)
    return path


# ---------------------------------------------------------------- keyed archives

_ARCHIVED = {"NSDictionary": "dict", "NSMutableDictionary": "dict", "NSArray": "list", "NSMutableArray": "list",
             "NSString": "str", "NSMutableString": "str", "NSData": "data", "NSMutableData": "data"}


def unarchive(data):
    """The value a keyed archive (binary property list, as a project keeps its layers and plugins
    in) holds, as plain dictionaries, lists, strings, data and numbers."""
    a = plistlib.loads(data)
    objects = a["$objects"]

    def value(ref):
        if not isinstance(ref, plistlib.UID):
            return ref
        if ref.data == 0:
            return None
        o = objects[ref.data]
        if not isinstance(o, dict) or "$class" not in o:
            return o
        name = objects[o["$class"].data]["$classname"]
        kind = _ARCHIVED.get(name)
        if kind == "dict":
            return {value(k): value(v) for k, v in zip(o["NS.keys"], o["NS.objects"])}
        if kind == "list":
            return [value(v) for v in o["NS.objects"]]
        if kind == "str":
            return o["NS.string"] if "NS.string" in o else o["NS.bytes"].decode()
        if kind == "data":
            return value(o["NS.data"])
        raise AssertionError("an archived %s, which unarchive() does not read" % name)
    return value(a["$top"]["root"])


def archive(root):
    """A keyed archive of a plain value (dictionaries, lists, strings, data, numbers), as the app
    writes one."""
    objects, strings, classes = ["$null"], {}, {}

    def add(o):
        objects.append(o)
        return plistlib.UID(len(objects) - 1)

    def of_class(name):
        if name not in classes:
            classes[name] = add({"$classname": name, "$classes": [name, "NSObject"]})
        return classes[name]

    def ref(v):
        if isinstance(v, str):
            if v not in strings:
                strings[v] = add(v)
            return strings[v]
        if isinstance(v, (list, tuple)):
            me = add(None)
            objects[me.data] = {"NS.objects": [ref(e) for e in v], "$class": of_class("NSArray")}
            return me
        if isinstance(v, dict):
            me = add(None)
            keys, values = [], []
            for k, e in v.items():
                keys.append(ref(k))
                values.append(ref(e))
            objects[me.data] = {"NS.keys": keys, "NS.objects": values, "$class": of_class("NSDictionary")}
            return me
        return add(v)
    top = ref(root)
    return plistlib.dumps({"$archiver": "NSKeyedArchiver", "$version": 100000, "$top": {"root": top},
                           "$objects": objects}, fmt=plistlib.FMT_BINARY)


# ---------------------------------------------------------------- OSC

def send_osc(port, address, *values, host="127.0.0.1"):
    types, rest = "", []
    for v in values:
        if isinstance(v, bool):
            types += "T" if v else "F"
            continue
        types += "f" if isinstance(v, float) else "i" if isinstance(v, int) else "s"
        rest.append(str(v))
    args = ["oscsend", host, str(port), address] + ([types] + rest if values else [])
    subprocess.run(args, check=True, timeout=10)


class _Closing:
    """A context manager that calls close() on the way out."""

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False


_XORG_DUMMY_CONF = """Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Modeline "1920x1080" 148.50 1920 2008 2052 2200 1080 1084 1089 1125 +hsync +vsync
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 4096 2160
    Modes "1920x1080"
  EndSubSection
EndSection
"""


class DummyScreens(_Closing):
    """A private Xorg with the dummy driver and two real RandR outputs side by side, DUMMY0 (the
    primary) at 0,0 and DUMMY1 at 1920,0, both 1920x1080: two named screens that can be unplugged
    (Xvfb's screens all sit at 0,0). Sets DISPLAY and MIRX_E2E_SCREEN_SIZE for what starts inside it
    and puts the old ones back on close."""

    def __init__(self, second=True):
        self.dir = tempfile.mkdtemp(prefix="mirx-xorg-")
        conf = os.path.join(self.dir, "xorg.conf")
        with open(conf, "w") as f:
            f.write(_XORG_DUMMY_CONF)
        os.mkdir(os.path.join(self.dir, "conf.d"))
        r, w = os.pipe()
        with _ServerStart():
            self.proc = subprocess.Popen(["Xorg", "-displayfd", str(w), "-config", conf, "-configdir",
                                          os.path.join(self.dir, "conf.d"), "-noreset", "-nolisten", "tcp",
                                          "-nolisten", "unix", "-logfile", os.path.join(self.dir, "Xorg.log")],
                                         pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            os.close(w)
            number = _display_number(r)
        if not number:
            self.proc.kill()
            raise RuntimeError("Xorg with the dummy driver did not start: " + self.log_text()[-800:])
        self.display = ":" + number
        self.wm = start_window_manager(self.display) if window_manager_wanted() else None
        self._saved = {k: os.environ.get(k) for k in ("DISPLAY", "MIRX_E2E_SCREEN_SIZE")}
        os.environ["DISPLAY"] = self.display
        if second:
            self.xrandr("--addmode", "DUMMY1", "1920x1080")
            self.plug()
        else:
            os.environ["MIRX_E2E_SCREEN_SIZE"] = "1920x1080"

    def log_text(self):
        try:
            with open(os.path.join(self.dir, "Xorg.log"), errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def xrandr(self, *args):
        out = subprocess.run(["xrandr", "-display", self.display] + list(args), capture_output=True,
                             text=True, timeout=20)
        if out.returncode != 0:
            raise RuntimeError("xrandr %s: %s" % (" ".join(args), out.stderr[-400:]))
        return out.stdout

    def plug(self):
        """DUMMY1 on, right of DUMMY0."""
        self.xrandr("--fb", "3840x1080", "--output", "DUMMY1", "--mode", "1920x1080", "--right-of", "DUMMY0")
        os.environ["MIRX_E2E_SCREEN_SIZE"] = "3840x1080"

    def unplug(self):
        """DUMMY1 off: the system loses that screen as it does when a projector's cable is pulled."""
        self.xrandr("--output", "DUMMY1", "--off")
        self.xrandr("--fb", "1920x1080")
        os.environ["MIRX_E2E_SCREEN_SIZE"] = "1920x1080"

    def gamma(self, output="DUMMY0"):
        """The output's gamma as xrandr --verbose prints it ("1.0:1.0:1.0"), None when absent."""
        text = self.xrandr("--verbose")
        block = re.split(r"\n(?=\S)", text)
        for b in block:
            if b.startswith(output + " "):
                m = re.search(r"Gamma:\s*(\S+)", b)
                return m.group(1) if m else None
        return None

    def close(self):
        # The apps on this display end first, through their normal quit, while it is still there.
        try:
            for app in [a for a in _running_apps if a.display_name == getattr(self, "display", None)]:
                app.stop()
        finally:
            self._close_server()

    def _close_server(self):
        for k, v in self._saved.items() if hasattr(self, "_saved") else ():
            if v is None:
                os.environ.pop(k, None)
            else:
                os.environ[k] = v
        if getattr(self, "wm", None) is not None:
            end_process(self.wm)
        if self.proc.poll() is None:
            end_process(self.proc)
        shutil.rmtree(self.dir, ignore_errors=True)


class _LineReader(_Closing):
    """A child whose output lines are collected on a thread."""

    def __init__(self, argv, env=None, stdin=None):
        self.lines = []
        self._lock = threading.Lock()
        self.proc = subprocess.Popen(argv, stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                     env=env)
        self._thread = threading.Thread(target=self._read, daemon=True)
        self._thread.start()

    def _read(self):
        for line in self.proc.stdout:
            with self._lock:
                self.lines.append(line.rstrip("\n"))

    def taken(self):
        with self._lock:
            return list(self.lines)

    def wait_for_line(self, pattern, timeout):
        rx = re.compile(pattern)
        return wait_for(lambda: next((l for l in self.taken() if rx.search(l)), None), timeout,
                        "a line matching %r (got %r)" % (pattern, self.taken()[-5:]))

    def close(self):
        end_process(self.proc)
        self._thread.join(5)
        self.proc.stdout.close()



class OSCDump(_LineReader):
    """oscdump on a free port: lines like "/e2e/opacity f 0.500000" (the time tag left out)."""

    def __init__(self):
        self.port = free_udp_port()
        super().__init__(["oscdump", "-L", str(self.port)])
        wait_for(lambda: not udp_port_is_free(self.port), 10, "oscdump to listen")

    def messages(self, address):
        out = []
        for line in self.taken():
            parts = line.split(" ")
            if len(parts) >= 2 and parts[1] == address:
                out.append(parts[1:])
        return out


class OSCQueryPeer(_LineReader):
    """tests/peers/oscquery_peer.py (run by Debian's python3, which carries python3-websockets): an
    OSCQuery server on a port of 127.0.0.1 (port 0: a free one) whose HOST_INFO names osc_port on
    this machine. command() sends one of its stdin commands and waits for its "OK"."""

    def __init__(self, osc_port, port=0, name="peer"):
        script = os.path.join(_TREE, "tests", "peers", "oscquery_peer.py")
        super().__init__(["/usr/bin/python3", script, "--osc-port", str(osc_port), "--port", str(port), "--name", name],
                         stdin=subprocess.PIPE)
        self.port = int(self.wait_for_line(r"^PORT \d+$", 20).split()[1])

    def command(self, line, timeout=10):
        before = len([l for l in self.taken() if l.startswith("OK ")])
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()
        wait_for(lambda: len([l for l in self.taken() if l.startswith("OK ")]) > before, timeout,
                 "the peer to take %r" % line)

    def close(self):
        try:
            self.proc.stdin.write("quit\n")
            self.proc.stdin.close()
        except (BrokenPipeError, ValueError):
            pass
        super().close()


# ---------------------------------------------------------------- MIDI over JACK

class JackMidiDump(_LineReader):
    """jack_midi_dump as client `name` (its port: "<name>:input"). Like every client, it hears a
    cycle's events only if the server runs it in that cycle: lost_cycles() tells such a loss from
    an event never sent."""

    def __init__(self, name):
        ensure_jack()
        self.name = name
        super().__init__(["jack_midi_dump", name])
        wait_for(lambda: any(p.startswith(name + ":") for p in jack_ports()), 10, "jack_midi_dump's port")

    @property
    def port(self):
        return next(p for p in jack_ports() if p.startswith(self.name + ":"))

    def lost_cycles(self, mark):
        """The cycles since jack_log_mark() `mark` that the server logged this peer late in (None
        when unknown)."""
        return jack_late_cycles(self.name, mark)


class _JackClient(_Closing):
    """A libjack client `name` (through ctypes) that never starts a server. Subclasses register
    their ports, then call _activate(); _process(nframes) runs each cycle."""

    _PROCESS = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_uint32, ctypes.c_void_p)
    JackNoStartServer = 0x01
    JackPortIsInput = 0x1
    JackPortIsOutput = 0x2

    def __init__(self, name):
        ensure_jack()
        self.name = name
        self._jack = j = ctypes.CDLL("libjack.so.0")
        j.jack_client_open.restype = ctypes.c_void_p
        j.jack_port_register.restype = ctypes.c_void_p
        j.jack_port_register.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_ulong,
                                         ctypes.c_ulong]
        j.jack_port_get_buffer.restype = ctypes.c_void_p
        j.jack_port_get_buffer.argtypes = [ctypes.c_void_p, ctypes.c_uint32]
        j.jack_set_process_callback.argtypes = [ctypes.c_void_p, self._PROCESS, ctypes.c_void_p]
        j.jack_activate.argtypes = [ctypes.c_void_p]
        j.jack_port_connected.argtypes = [ctypes.c_void_p]
        j.jack_client_close.argtypes = [ctypes.c_void_p]
        status = ctypes.c_int(0)
        self._client = j.jack_client_open(name.encode(), ctypes.c_int(self.JackNoStartServer), ctypes.byref(status))
        if not self._client:
            raise RuntimeError("no JACK client (status %#x)" % status.value)

    def _register(self, port_name, port_type, flags, what):
        port = self._jack.jack_port_register(self._client, port_name.encode(), port_type, flags, 0)
        if not port:
            raise RuntimeError("no JACK %s port" % what)
        return port

    def _activate(self):
        self._callback = self._PROCESS(self._run)   # kept alive as long as the client
        self._jack.jack_set_process_callback(self._client, self._callback, None)
        if self._jack.jack_activate(self._client) != 0:
            raise RuntimeError("JACK client not activated")

    def _run(self, nframes, _arg):
        try:
            self._process(nframes)
        except Exception:   # never let an exception unwind into libjack
            pass
        return 0

    def _process(self, nframes):
        pass

    def close(self):
        if self._client:
            self._jack.jack_client_close(self._client)
            self._client = None


class JackMidiOut(_JackClient):
    """A JACK client `name` with one MIDI output port "<name>:out"; send() queues raw MIDI bytes
    that the next process cycle writes."""

    def __init__(self, name):
        super().__init__(name)
        j = self._jack
        j.jack_midi_clear_buffer.argtypes = [ctypes.c_void_p]
        j.jack_midi_event_write.argtypes = [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_char_p, ctypes.c_size_t]
        self._port = self._register("out", b"8 bit raw midi", self.JackPortIsOutput, "MIDI")
        self._pending = []
        self._lock = threading.Lock()
        self._activate()

    def _process(self, nframes):
        buf = self._jack.jack_port_get_buffer(self._port, nframes)
        self._jack.jack_midi_clear_buffer(buf)
        with self._lock:
            pending, self._pending = self._pending, []
        for data in pending:
            self._jack.jack_midi_event_write(buf, 0, data, len(data))

    @property
    def port(self):
        return self.name + ":out"

    def connected(self):
        return self._jack.jack_port_connected(self._port) > 0

    def send(self, *data):
        with self._lock:
            self._pending.append(bytes(data))

    def control_change(self, channel, number, value):
        self.send(0xB0 | (channel & 0x0F), number & 0x7F, value & 0x7F)



# ---------------------------------------------------------------- audio over JACK

class _JackAudioClient(_JackClient):
    """A JACK client with `channels` audio ports of one direction, named "<name>:<prefix>_1"...
    Subclasses fill _process(nframes)."""

    def __init__(self, name, channels, output):
        super().__init__(name)
        self.prefix = "out" if output else "in"
        flags = self.JackPortIsOutput if output else self.JackPortIsInput
        self._ports = [self._register("%s_%d" % (self.prefix, c + 1), b"32 bit float mono audio", flags, "audio")
                       for c in range(channels)]
        self._activate()

    @property
    def ports(self):
        return ["%s:%s_%d" % (self.name, self.prefix, c + 1) for c in range(len(self._ports))]

    def connected(self):
        return all(self._jack.jack_port_connected(p) > 0 for p in self._ports)


class JackAudioSine(_JackAudioClient):
    """Plays a sine of peak `level` on every output port: 375 Hz at 48 kHz, or one cycle every
    `period` frames (48 gives 1 kHz)."""

    PERIOD = 128   # frames of one cycle at 48 kHz

    def __init__(self, name, level=0.5, channels=2, period=PERIOD):
        import math
        self._period = period
        n = 8192 + period
        self._table = (ctypes.c_float * n)(*[level * math.sin(2 * math.pi * (i % period) / period)
                                              for i in range(n)])
        self._phase = 0
        super().__init__(name, channels, output=True)

    def _process(self, nframes):
        frames = min(nframes, 8192)
        src = ctypes.addressof(self._table) + 4 * self._phase
        for port in self._ports:
            ctypes.memmove(self._jack.jack_port_get_buffer(port, nframes), src, 4 * frames)
        self._phase = (self._phase + nframes) % self._period


class JackAudioPeak(_JackAudioClient):
    """Keeps the peak each input port heard in the last `window` seconds, and how often the signal
    crossed zero (upward), which gives the pitch of a sine."""

    RATE = 48000

    def __init__(self, name, channels=2, window=0.5):
        self.window = window
        self._lock = threading.Lock()
        self._heard = [[] for _ in range(channels)]   # (time, peak, upward crossings, frames) per cycle
        self._last = [0.0] * channels
        super().__init__(name, channels, output=False)

    def _process(self, nframes):
        now = time.monotonic()
        for c, port in enumerate(self._ports):
            samples = (ctypes.c_float * nframes).from_address(self._jack.jack_port_get_buffer(port, nframes))
            peak = max(abs(v) for v in samples) if nframes else 0.0
            crossings, last = 0, self._last[c]
            for v in samples:
                if last < 0.0 <= v:
                    crossings += 1
                last = v
            self._last[c] = last
            with self._lock:
                heard = self._heard[c]
                heard.append((now, peak, crossings, nframes))
                while heard and heard[0][0] < now - self.window:
                    heard.pop(0)

    def peak(self, channel=0):
        with self._lock:
            return max((h[1] for h in self._heard[channel]), default=0.0)

    def frequency(self, channel=0):
        """Upward zero crossings per second over the window (the pitch of a sine), 0 when silent."""
        with self._lock:
            crossings = sum(h[2] for h in self._heard[channel])
            frames = sum(h[3] for h in self._heard[channel])
        return crossings * self.RATE / frames if frames else 0.0

    def hears(self, level, tolerance=0.05, channel=0):
        return abs(self.peak(channel) - level) <= tolerance


class PrivateJack:
    """A JACK dummy server of its own name that a case may stop and start again; while it is
    current, this process's new clients and the apps it launches use it."""

    def __init__(self, name, period=256, log_path=None):
        # One of the machine's JACK slots for the cases, from now to its close; the server is named
        # after it (see _jack_slot_server), `name` only tells the case's own files apart.
        self._slot = _take_jack_slot()
        self.name = _jack_slot_server(self._slot)
        self.label = name
        self.period = period   # frames of one cycle
        self.log_path = log_path   # where the server's own messages go (its xruns name the late clients)
        self._proc = None
        self._before = os.environ.get("JACK_DEFAULT_SERVER")
        os.environ["JACK_DEFAULT_SERVER"] = self.name

    def start(self):
        if self._slot is None:
            self._slot = _take_jack_slot()
            self.name = _jack_slot_server(self._slot)
            os.environ["JACK_DEFAULT_SERVER"] = self.name
        self._proc = _start_jackd(self.name, self.period, self.log_path)
        return self

    def pause(self):
        """Stops the server's process (SIGSTOP): a server that no longer answers."""
        self._proc.send_signal(signal.SIGSTOP)
        self._paused = True

    def resume(self):
        self._proc.send_signal(signal.SIGCONT)

    def stop(self):
        if self._proc:
            # A server waits 5 s for each client that went without a word before it ends.
            end_process(self._proc, 20)
            if getattr(self, "_paused", False):
                # One that had such clients keeps its place in libjack's machine-wide table of
                # servers for good; a server of the same name takes it back and, ended cleanly, frees it.
                self._paused = False
                end_process(_start_jackd(self.name, self.period, self.log_path), 20)
        self._proc = None

    def close(self):
        self.stop()
        if self._slot is not None:   # kept over a stop and a start again
            _give_jack_slot(self._slot)
            self._slot = None
        if self._before is None:
            os.environ.pop("JACK_DEFAULT_SERVER", None)
        else:
            os.environ["JACK_DEFAULT_SERVER"] = self._before


def peer_binary(name):
    """A test peer of tests/peers, built beside the program under test."""
    return os.path.join(os.path.dirname(MIRX6), "tests", "peers", name)


class LTCPeer(_LineReader):
    """tests/peers/mirx_peer_ltc as JACK client `name`: mode "play" sends LTC out of its port
    "ltc out", "listen" prints the frames it decodes from "ltc in"; `args` are its options
    ("--fps", "--start", "--connect"...). seek() moves a playing peer; frames() answers the
    decoded labels in order."""

    def __init__(self, mode, name, *args):
        ensure_jack()
        self.name = name
        self.lines = []
        self._lock = threading.Lock()
        self.proc = subprocess.Popen([peer_binary("mirx_peer_ltc"), mode, "--client", name] + [str(a) for a in args],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self._thread = threading.Thread(target=self._read, daemon=True)
        self._thread.start()
        self.wait_for_line(r"^ready ", 10)

    def seek(self, label):
        done = sum(1 for line in self.taken() if line == "ok seek")
        self.proc.stdin.write("seek %s\n" % label)
        self.proc.stdin.flush()
        wait_for(lambda: sum(1 for line in self.taken() if line == "ok seek") > done, 10, "the peer to take the seek")

    def frames(self):
        return [line.split()[1] for line in self.taken() if line.startswith("frame ")]

    def close(self):
        if self.proc.poll() is None:
            try:
                self.proc.stdin.write("quit\n")
                self.proc.stdin.flush()
            except (BrokenPipeError, OSError):
                pass
        try:
            self.proc.stdin.close()
        except (BrokenPipeError, OSError):
            pass
        super().close()


def write_ltc_wav(path, *args):
    """An LTC WAV file written by the LTC peer (options as its "write" takes them)."""
    subprocess.run([peer_binary("mirx_peer_ltc"), "write", path] + [str(a) for a in args], check=True, timeout=60,
                   stdout=subprocess.DEVNULL)
    return path


def frames_of_label(label, fps):
    """HH:MM:SS:FF (or ;FF) as a frame count at a whole rate."""
    h, m, s, f = (int(x) for x in re.split("[:;]", label))
    return ((h * 60 + m) * 60 + s) * fps + f


def jack_connect(source, destination):
    _jack_tool(["jack_connect", source, destination], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


# ---------------------------------------------------------------- Art-Net

ARTNET_PORT = 6454


def artdmx_packet(universe, channels, sequence=0):
    """An ArtDmx packet for the 15-bit port address `universe`; channels: bytes from channel 1."""
    data = bytes(channels)
    if len(data) % 2:
        data += b"\0"
    data = data[:512] if len(data) >= 2 else data + b"\0" * (2 - len(data))
    return (b"Art-Net\0" + struct.pack("<H", 0x5000) + struct.pack(">H", 14) + bytes([sequence & 0xFF, 0])
            + struct.pack("<H", universe & 0x7FFF) + struct.pack(">H", len(data)) + data)


def send_artdmx(universe, channels, sequence=0, port=ARTNET_PORT):
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.sendto(artdmx_packet(universe, channels, sequence), ("127.0.0.1", port))


def osc_ports(in_port, out_port=None):
    """Defaults that open one OSC input and, when given, one output named "e2e out"."""
    d = {"OSCInPortSnapshotArray2": [{"portLabel": "e2e in", "port": in_port}]}
    if out_port:
        d["OSCOutPortArray"] = [{"portLabel": "e2e out", "addressString": "127.0.0.1", "port": out_port}]
    return d


def receiver(src, echo_to=None):
    r = {"src": src, "wantsEnbl": True}
    if echo_to:
        r.update(echo=True, echNm2=echo_to)
    return r


class AppCase(unittest.TestCase):
    """Starts an app per case and tears it down; the log is printed when the case fails."""

    # What the cases run besides Mirx6; a missing one fails the case by name (scripts/setup
    # installs them all).
    TOOLS = ("ffmpeg", "oscsend", "oscdump", "jackd", "jack_lsp", "jack_midi_dump", "xdotool")

    def setUp(self):
        missing = [t for t in self.TOOLS if not shutil.which(t)]
        self.assertFalse(missing, "missing on this machine: %s (scripts/setup installs them)" % ", ".join(missing))

    def launch(self, **kwargs):
        app = MirxApp(**kwargs)
        self.addCleanup(lambda: app.close(failed=self._failed()))
        return app.start()

    def _failed(self):
        outcome = getattr(self, "_outcome", None)
        result = getattr(outcome, "result", None)
        errors = list(getattr(result, "errors", [])) + list(getattr(result, "failures", []))
        return any(test is self for test, _ in errors) or not getattr(outcome, "success", True)

    def media_path(self, name):
        """A path for a made media file, in a folder removed after the case."""
        folder = tempfile.mkdtemp(prefix="mirx-e2e-media-")
        self.addCleanup(lambda: shutil.rmtree(folder, ignore_errors=True))
        return os.path.join(folder, name)

    def still(self, colour="red"):
        return make_still(self.media_path(colour + ".png"), colour)

    def wait_for_picture(self, want, tolerance=12, timeout=20):
        last = []

        def check():
            last[:] = [mean_rgb(grab())]
            return near(last[0], want, tolerance)

        try:
            wait_for(check, timeout, "the output window to show %s" % (want,), interval=0.2)
        except AssertionError as e:
            raise AssertionError("%s; last seen %s" % (e, last)) from None


def run_cases(module):
    """A case file's main: --list prints every case as Class.test_name for the CTest list."""
    if sys.argv[1:] == ["--list"]:
        suite = unittest.defaultTestLoader.loadTestsFromModule(module)
        print("\n".join(test.id().split(".", 1)[1] for group in suite for test in group))
        sys.exit(0)
    unittest.main(module=module, verbosity=2)


# ---------------------------------------------------------------- widgets on the screen

class ScreenWidgets:
    """Where the app's windows and widgets are, as the read-only hook "testHookWidgetsPath" writes
    them (shell/TestHooksWidgets.cpp), and a real pointer and keyboard (xdotool) to use them.
    defaults() goes into the app's defaults."""

    def __init__(self, folder):
        self.path = os.path.join(folder, "widgets.plist")

    def defaults(self):
        return {"testHookWidgetsPath": self.path}

    def now(self):
        return read_plist(self.path, {"windows": [], "widgets": []})

    @staticmethod
    def _matches(entry, match):
        for key, want in match.items():
            got = entry.get(key)
            if callable(want):
                if not want(got):
                    return False
            elif got != want:
                return False
        return True

    def find_all(self, **match):
        return [w for w in self.now().get("widgets", []) if self._matches(w, match)]

    def find(self, what=None, timeout=20, **match):
        """Waits for a shown widget whose entries equal match (a callable tests the value)."""
        return wait_for(lambda: next(iter(self.find_all(**match)), None), timeout,
                        lambda: "%s (%r) on the screen; shown: %r" % (what or "a widget", match, sorted(
                            {(w.get("window"), w.get("class"), w.get("text")) for w in self.now().get("widgets", [])
                             if w.get("text")})[:80]))

    def find_still(self, what=None, timeout=20, **match):
        """Like find, once the widget has held its place for three reads (the launch moves windows)."""
        seen = []

        def still():
            entry = self.find(what, timeout, **match)
            seen.append(entry["rect"])
            return len(seen) >= 3 and seen[-1] == seen[-2] == seen[-3] and entry
        return wait_for(still, timeout, "%s to hold still" % (what or "a widget"), interval=0.3)

    def window(self, title, timeout=20):
        return wait_for(lambda: next((w for w in self.now().get("windows", []) if w["title"] == title), None), timeout,
                        lambda: "the window %r; shown: %r" % (title, [w["title"] for w in self.now().get("windows", [])]))

    def gone(self, timeout=20, **match):
        wait_for(lambda: not self.find_all(**match), timeout, "%r to go from the screen" % (match,))

    @staticmethod
    def centre(entry):
        x, y, w, h = entry["rect"]
        return x + w // 2, y + h // 2

    def point_into(self, entry, x, y):
        """point_at(x, y) in the entry's window: when another window lies over that point (a
        window manager maps a window that opens without taking the keyboard under the one that
        has it), the entry's window is brought to the front first, as a performer would. Answers
        the entry where it is now."""
        point_at(x, y)
        title = entry.get("window")
        if not title:
            return entry   # a menu or a pop-up's list: always in front
        at = window_at_pointer()
        if at and xdotool("getwindowname", at).strip() == title:
            return entry
        mine = xdotool("search", "--onlyvisible", "--name", "^%s$" % re.escape(title)).split()
        for wid in mine:
            raise_window(wid)
        time.sleep(0.3)
        # The window may have moved since the entry was read (a window that opens is put on a
        # free spot once it is up): the entry is read again where it holds still, when the
        # screen's list still shows it.
        keys = {k: v for k, v in entry.items() if k in ("class", "name", "text", "window")}
        try:
            now = self.find_still("%r" % (keys,), timeout=3, **keys)
        except AssertionError:
            now = entry
        if now["rect"][2:] == entry["rect"][2:]:
            x, y = x + now["rect"][0] - entry["rect"][0], y + now["rect"][1] - entry["rect"][1]
            entry = now
        point_at(x, y)
        at = window_at_pointer()
        if not at or at in mine or not mine:
            return entry
        # A window that floats over the others (the workspace and inspector windows do) still
        # covers it: it is dragged out from under that one, to its right, or to its left where the
        # screen has no room on the right, as a performer would.
        cover = window_geometry(at)[1]
        own = window_geometry(mine[0])
        if not own:
            return entry
        dx = cover[0] + cover[2] + 10 - own[1][0]
        if own[1][0] + dx + own[1][2] > screen_size()[0]:
            dx = cover[0] - 10 - (own[1][0] + own[1][2])
        xdotool("windowmove", mine[0], own[0][0] + dx, own[0][1])
        # A framed window lands by its frame, a border or a title bar off: where it went is read back.
        ex, ey, ew, eh = entry["rect"]
        moved = wait_for(lambda: next((w for w in self.find_all(**keys) if w["rect"][2:] == [ew, eh]
                                       and abs(w["rect"][0] - ex - dx) <= 40 and abs(w["rect"][1] - ey) <= 40), None), 10,
                         lambda: "%r moved out from under the window over it (%r at %r, moved by %d from %r; "
                                 "now %r, its window at %r)" % (keys, xdotool("getwindowname", at).strip(), cover, dx,
                                                               entry["rect"], [w["rect"] for w in self.find_all(**keys)],
                                                               window_geometry(mine[0])))
        point_at(x + moved["rect"][0] - ex, y + moved["rect"][1] - ey)
        return moved

    def click(self, entry, button=1, double=False):
        entry = self.point_into(entry, *self.centre(entry))
        xdotool("click", "--repeat", 2 if double else 1, button)
        return entry

    def tick(self, entry):
        """Clicks a check box on its box, at its left end: a wide check box takes clicks only on
        its box and title."""
        x, y, w, h = entry["rect"]
        entry = self.point_into(entry, x + min(w, h) // 2, y + h // 2)
        xdotool("click", 1)
        return entry

    def click_widget(self, what=None, button=1, **match):
        return self.click(self.find(what, **match), button)

    def menu(self, *titles, window=None):
        """Opens the menu bar's menu titles[0] (of that window, when given) and clicks down the
        rest of the titles (submenus, then the item); answers the last item's entry."""
        bar = {"class": "menubar item", "text": titles[0]}
        if window is not None:
            bar["window"] = window
        first = {"class": "menu item", "text": titles[1], "enabled": True} if len(titles) > 1 else None
        # A window that maps while the menu is open closes it (a busy launch still opens its
        # windows): the menu is opened again while none of it is on the screen.
        for attempt in range(3):
            self.click(self.find_still("the %r menu" % titles[0], **bar))
            if first is None:
                break
            try:
                wait_for(lambda: self.find_all(**first), 8, "")
                break
            except AssertionError:
                if attempt == 2 or self.find_all(**{"class": "menu item"}):
                    break   # the menu stands open without the item: the item's own wait says so
        return self.menu_items(*titles[1:])

    def choose(self, what, title, window, tries=10, **match):
        """Opens the pop-up and clicks the item of its menu. The click also inspects the pop-up, and
        a window that changes while the menu opens may shut it: the pop-up is clicked again until
        the item shows. The pop-up's window comes to the front first and again after the choice: the
        inspector that the click opens may lie over it."""
        shown = []
        for _ in range(tries):
            xdotool("search", "--name", "^%s$" % re.escape(window), "windowraise")
            time.sleep(0.3)
            self.click(self.find_still(what, window=window, **match))
            # A busy machine may take seconds to show the menu; one that shows without the item
            # gets the item's own, longer wait.
            if quietly(lambda: self.find("a menu", 5, **{"class": "menu item"})):
                # Held still a moment first: the inspector window that the click opens may map
                # just after the menu and shut it, and a click on the gone item chooses nothing.
                item = quietly(lambda: self.find_still("the menu item %r" % (title,), 10,
                                                       **{"class": "menu item", "text": title, "enabled": True}))
                if item:
                    self.click(item)
                    # The inspector the click opened waits for the menu to go, then shows, maybe over
                    # the pop-up's window: that window comes to the front again, as after a click on it.
                    quietly(lambda: wait_for(lambda: not self.find_all(**{"class": "menu item"}), 5, ""))
                    time.sleep(0.3)
                    xdotool("search", "--name", "^%s$" % re.escape(window), "windowraise")
                    return item
            shown = [(m.get("text"), m.get("enabled")) for m in self.find_all(**{"class": "menu item"})]
            key("Escape")
        raise AssertionError("the menu item %r of %s never showed (last shown: %r)" % (title, what, shown))

    def menu_items(self, *titles):
        """Clicks down the open menu's items by title (a callable tests the title)."""
        entry = None
        for title in titles:
            entry = self.find("the menu item %r" % (title,), **{"class": "menu item", "text": title, "enabled": True})
            self.click(entry)
        return entry

    def add_plugin(self, *titles, window):
        """Makes a plugin as a performer does: the Plugins tab, its plus button, then the kind's
        menu items by title."""
        self.click_widget("the Plugins tab", **{"class": "tab", "text": "Plugins", "window": window})
        self.click_widget("the Plugins tab's plus button", name="plus", window=window)
        return self.menu_items(*titles)

    def edit(self, verb, window):
        """Clicks the window's Edit > Undo… or Redo… item (verb "Undo" or "Redo"); answers the
        step the item named ("Create Layer"), "" where it named none."""
        item = self.menu("Edit", lambda t: (t or "").startswith(verb), window=window)
        return item["text"][len(verb):].strip()

    def has_keyboard(self, entry):
        """Whether the widget that has the keyboard is the entry, lies in it (a spin box's field, a
        cell's editor) or holds it (the view of a row)."""
        x, y, w, h = entry["rect"]
        ex, ey = self.centre(entry)
        for f in self.find_all(focus=True):
            if entry.get("window") and f.get("window") != entry.get("window"):
                continue
            fx, fy, fw, fh = f["rect"]
            cx, cy = self.centre(f)
            if (x <= cx < x + w and y <= cy < y + h) or (fx <= ex < fx + fw and fy <= ey < fy + fh):
                return True
        return False

    def click_to_type(self, entry):
        """Clicks the field for typing. On a busy machine the keyboard can stay where it was after
        the click (the click taken before the window manager moved the keyboard): the field is
        clicked again until it has it, as a performer would before typing; after 10 s it is left
        to be typed into anyway, and the log says so. Answers the entry where it is now."""
        entry = self.click(entry)
        start = clicked = time.monotonic()
        while not self.has_keyboard(entry):
            if time.monotonic() - start > 10:
                sys.stderr.write("type_into: the keyboard stayed on %r, not %r; typing anyway\n" % (
                    [(f.get("window"), f.get("class"), f.get("name")) for f in self.find_all(focus=True)],
                    {k: entry.get(k) for k in ("window", "class", "name", "text")}))
                break
            if time.monotonic() - clicked > 3:
                entry = self.click(entry)
                clicked = time.monotonic()
            time.sleep(0.1)
        return entry

    def type_into(self, entry, text, enter=True):
        """Clicks the field until it has the keyboard (click_to_type), types the text over what it
        holds and, by default, presses Return."""
        self.click_to_type(entry)
        key("ctrl+a")
        type_text(text)
        if enter:
            key("Return")

    def select(self, *entries):
        """Clicks the first row, ctrl-clicks the others."""
        self.click(entries[0])
        for entry in entries[1:]:
            x, y = self.centre(entry)
            xdotool("mousemove", x, y, "keydown", "ctrl", "click", "1", "keyup", "ctrl")

    def retype(self, entry, text):
        """Double-clicks the name cell, types the text over it and takes it with Return."""
        self.click(entry, double=True)
        time.sleep(0.3)
        key("ctrl+a")
        type_text(text)
        key("Return")

    def file_dialog(self, title, path, timeout=20):
        """Types the path into the open file dialog's name field and takes it with Return; waits
        for the dialog to close."""
        self.window(title, timeout)
        field = self.find_still("the %r dialog's name field" % title, timeout, window=title, name="fileNameEdit")
        self.type_into(field, path)
        wait_for(lambda: not [w for w in self.now()["windows"] if w["title"] == title], timeout,
                 "the %r dialog to close" % title)

    def wheel_point(self, window):
        """Where the wheel scrolls the window's content: over its vertical scroll bar that spans most
        of its height (a wheel over a tab strip or a pop-up would change that instead), else over
        its lowest rows still on the screen (not the window manager's border below them)."""
        x, y, w, h = self.window(window)["rect"]
        bottom = min(y + h, screen_size()[1])
        bars = [b["rect"] for b in self.find_all(**{"class": "QScrollBar", "window": window})
                if b["rect"][3] > b["rect"][2] and b["rect"][3] > (bottom - y) // 2 and b["rect"][1] < bottom - 20]
        if bars:
            bx, by, bw, bh = max(bars, key=lambda r: r[3])
            return bx + bw // 2, min(by + bh, bottom) - 20
        return x + 4, bottom - 40

    def scroll_to(self, what, window, tries=60, **match):
        """Turns the mouse wheel over the window's lower part, down or up, until the widget shows
        whole inside the window and the screen; answers its entry."""
        def where():
            x, y, w, h = self.window(window)["rect"]
            found = self.find(what, window=window, **match)
            fx, fy, fw, fh = found["rect"]
            # The window's menu bar stays over what scrolls.
            top = max([y] + [m["rect"][1] + m["rect"][3] for m in self.find_all(**{"class": "menubar item", "window": window})])
            return found, (x, y, w, h), (-1 if fy < top else 1 if fy + fh > min(y + h, screen_size()[1]) else 0)
        for _ in range(tries):
            found, (x, y, w, h), off = where()
            if not off:
                return found
            xdotool("mousemove", *self.wheel_point(window))
            xdotool("click", "4" if off < 0 else "5")
            time.sleep(0.1)
        return wait_for(lambda: where()[2] == 0 and where()[0], 5, "%s scrolled into the window %r" % (what, window))


def point_at(x, y):
    """Moves the pointer there (no --sync: xdotool waits forever when it is there already) and
    gives the window under it the keyboard, as a window manager would on a click."""
    xdotool("mousemove", x, y)
    time.sleep(0.15)
    window = window_at_pointer()
    if window:
        xdotool("windowfocus", window)
        time.sleep(0.1)


def drag(start, end, steps=12):
    """Presses the left button at start, moves to end in steps and lets go there."""
    point_at(*start)
    xdotool("mousedown", "1")
    for k in range(1, steps + 1):
        xdotool("mousemove", start[0] + (end[0] - start[0]) * k // steps, start[1] + (end[1] - start[1]) * k // steps)
        time.sleep(0.05)
    time.sleep(0.3)
    xdotool("mouseup", "1")


def click_bin_cell(bin_state, index, colour=None, timeout=20, app=None):
    """A real click (xdotool) in the middle of the bin's cell `index`, once the grid's layout has
    held still for three reads of the bin's state (a bin made anew lays out again after it first
    shows, and the launch moves its window) and, given a loaded clip's colour, the screen shows its
    picture there. Given the app, its bin's window is raised first: with no window manager, a
    window another program left at the same place (an earlier case's app that is still quitting)
    may cover it. Answers the point clicked."""
    seen = []
    if app is not None:
        for window in app.windows("Media Bin"):
            xdotool("windowraise", window["id"])

    def shown():
        cells = wait_for_plist(bin_state, lambda s: len(s.get("cells", [])) > index, "the grid's cells on the screen")["cells"]
        seen.append(tuple(cells[index]))
        x, y = seen[-1]
        return (len(seen) >= 3 and seen[-1] == seen[-2] == seen[-3]
                and (colour is None or near(mean_rgb(grab((x - 3, y - 3, 6, 6)), 0), colour, 30)) and seen[-1])
    x, y = wait_for(shown, timeout, lambda: "cell %d showing %s where the bin says (at %r)" % (index, colour, seen[-3:]),
                    interval=0.3)
    xdotool("mousemove", "--sync", x, y, "click", "1")
    return x, y


def drop_browser_row_on_bin(app, screen, bin_state, place, row_text, clip, what):
    """From the Media Bin's Files button, the file browser's sidebar place `place` is picked and
    its row titled `row_text` dragged onto the bin's first cell (the browser moved below the bin
    first, so that both are in sight); once the bin lists `clip` among its cells, that cell is
    clicked. Answers the bin's clips before the drop and its state after it."""
    clips = wait_for_plist(bin_state, lambda s: s.get("name"), "the media bin")["clips"]
    for window in app.windows("Media Bin"):
        xdotool("windowraise", window["id"])
    screen.click(screen.find_still("the Media Bin's Files button",
                                   **{"window": "Media Bin", "class": "QPushButton", "text": "Files"}))
    screen.click(screen.find_still("the sidebar's %s row" % place,
                                   **{"window": "File Browser", "class": "row", "name": "sidebar", "text": place}))
    screen.find_still(what, **{"window": "File Browser", "class": "row", "text": row_text})
    bin_bottom = max(w["y"] + w["h"] for w in app.windows("Media Bin"))
    for window in app.windows("File Browser"):
        xdotool("windowmove", window["id"], 0, bin_bottom + 30)
    wait_for(lambda: all(w["y"] > bin_bottom for w in app.windows("File Browser")), 10, "the file browser below the bin")
    row = screen.find_still(what, **{"window": "File Browser", "class": "row", "text": row_text})
    grid = screen.find_still("the bin's grid", window="Media Bin", name="MediaBrowserTriggerScrollView")
    x, y, w, h = grid["rect"]
    drag(screen.centre(row), (x + 30, y + 20))   # on the first cell
    cells = wait_for_plist(bin_state, lambda s: clip in s.get("clips", []) and len(s.get("cells", [])) == len(s["clips"]),
                           "%s as a clip of the bin" % what)
    click_bin_cell(bin_state, cells["clips"].index(clip), app=app)
    return clips, cells


def focus_at(x, y, timeout=10):
    """point_at, again until the window under the pointer keeps the keyboard for half a second:
    with no window manager, a window that took it and then hides (a progress panel) hands it to
    the root window, where keys reach no window of the app."""
    def kept():
        point_at(x, y)
        window = window_at_pointer()
        time.sleep(0.5)
        return window and xdotool("getwindowfocus").strip() == window
    wait_for(kept, timeout, "the window at %d,%d to keep the keyboard" % (x, y), interval=0.2)


def key(*keys):
    """Presses keys in the focused window."""
    xdotool("key", "--delay", "50", *keys)


def type_text(text):
    """Types the text into the focused widget, as a performer would."""
    xdotool("type", "--delay", "20", "--", text)   # a text may begin with "-"


def quietly(check):
    """check(), or None where it fails its assertion: for a wait that retries a step."""
    try:
        return check()
    except AssertionError:
        return None


def drag_composition_opacity(app, window, far, before, tolerance):
    """Drags the opacity slider of a layer's Composition tab window (`window`, by name) `far` pixels
    in five steps. The button stays down until the output picture has left `before` (within
    `tolerance`): the slider took the press and the first step, however long a busy app takes to
    show them; then the rest of the steps and the release."""
    tabs = wait_for(lambda: [w for w in app.windows() if w["name"] == window], 10, "the composition tab")[0]
    xdotool("windowraise", tabs["id"])
    x, y = tabs["x"] + 60, tabs["y"] + 30
    xdotool("mousemove", x, y, "mousedown", "1")
    xdotool("mousemove", x + far // 5, y)
    wait_for(lambda: not near(mean_rgb(grab()), before, tolerance), 20,
             "the picture to follow the slider from %s" % (before,), interval=0.2)
    for step in range(2, 6):
        xdotool("mousemove", x + far * step // 5, y)
    xdotool("mouseup", "1")


def inspect_top_layer_opacity(app, state_path):
    """Opens the top layer's composition tab (the last of its tab window, by a click on its title)
    and shift-clicks the opacity slider that heads it until the slider's state at state_path (the
    item-inspector hook) says it is inspected; answers the composition tab's window."""
    tabs = wait_for(lambda: [w for w in app.windows() if w["name"].startswith("Layer 1 ")], 10,
                    "the layer's tab window")[0]
    xdotool("mousemove", tabs["x"] + tabs["w"] * 3 // 4, tabs["y"] + tabs["h"] - 8, "click", "1")
    tabs = wait_for(lambda: [w for w in app.windows() if w["name"] == "Layer 1 Composition"], 10,
                    "the composition tab")[0]

    def inspected():
        xdotool("mousemove", tabs["x"] + 60, tabs["y"] + 30, "keydown", "shift", "click", "1", "keyup", "shift")
        return wait_for_plist(state_path, lambda s: s.get("inspected"), "the slider inspected", 2)
    wait_for(lambda: quietly(inspected), 20, "a shift-click to inspect the opacity slider", interval=0.5)
    return tabs


class JackAudioTone(JackAudioSine):
    """Plays a sine of `frequency` Hz (48 kHz divided by a whole number of frames) at peak
    `level` on every output port."""

    def __init__(self, name, frequency, level=0.5, channels=2):
        super().__init__(name, level=level, channels=channels, period=max(2, round(48000 / frequency)))


def mirx_oscquery_port(app, timeout=20):
    """The listening TCP port of the app's own OSCQuery server (the one whose HOST_INFO names it)."""
    import json

    def find():
        for port in sorted(app.tcp_listening_ports()):
            out = subprocess.run(["curl", "-s", "--max-time", "5", "http://127.0.0.1:%d/?HOST_INFO" % port],
                                 capture_output=True, timeout=10).stdout
            try:
                if json.loads(out).get("NAME") == "Mirx6-OSCQuery":
                    return port
            except ValueError:
                continue
        return None
    return wait_for(find, timeout, "Mirx's OSCQuery server among its listening sockets")
