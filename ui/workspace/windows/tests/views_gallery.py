"""Harness for the themed-views gallery tests: starts mirx_views_gallery (MIRX_VIEWS_GALLERY) on a
private Xvfb, reads what it prints (see ViewsGallery.h) and types and clicks into it with xdotool.

  ViewsGalleryCase   a unittest case with self.gallery started in setUp and stopped in tearDown
  Gallery            geom(name) -> (x, y, w, h); lines(prefix); wait_line(predicate); send(line)
  move / click / key / type_text / drag   xdotool on the gallery's display
"""
import os
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "tests", "e2e"))
from mirx_e2e import ensure_display, run_cases, wait_for, xdotool  # noqa: E402,F401


class Gallery:
    def __init__(self):
        binary = os.environ.get("MIRX_VIEWS_GALLERY", "")
        if not binary:
            raise unittest.SkipTest("MIRX_VIEWS_GALLERY is not set")
        self.config = tempfile.TemporaryDirectory(prefix="mirx-views-gallery-")
        env = dict(os.environ, DISPLAY=ensure_display(), MIRX_CONFIG_DIR=self.config.name,
                   MIRX_NETWORK="loopback", QT_QPA_PLATFORM="xcb")
        self.proc = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True, env=env)
        self._lines = []
        self._lock = threading.Lock()
        self._stderr = []
        threading.Thread(target=self._read, args=(self.proc.stdout, self._lines), daemon=True).start()
        threading.Thread(target=self._read, args=(self.proc.stderr, self._stderr), daemon=True).start()
        wait_for(lambda: "ready" in self.lines(), 30, lambda: "the gallery (stderr: %s)" % self.log()[-800:])

    def _read(self, stream, into):
        for line in stream:
            with self._lock:
                into.append(line.rstrip("\n"))

    def lines(self, prefix=""):
        with self._lock:
            return [l for l in self._lines if l.startswith(prefix)]

    def events(self, name):
        """The texts of the "event NAME ..." lines so far."""
        head = "event %s " % name
        return [l[len(head):] for l in self.lines(head)]

    def keys(self):
        """The "key ADDRESS VALUE" lines so far as (address, value) pairs."""
        return [tuple(l.split()[1:3]) for l in self.lines("key ")]

    def wait_line(self, predicate, timeout=10, what="a line"):
        return wait_for(lambda: [l for l in self.lines() if predicate(l)], timeout,
                        lambda: "%s; got: %s" % (what, self.lines()[-20:]))

    def send(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()

    def geom(self, name):
        """The screen rectangle (x, y, w, h) last printed for the view."""
        found = [l.split() for l in self.lines("geom %s " % name)]
        if not found:
            raise AssertionError("no view named %s; views: %s" % (name, sorted({l.split()[1] for l in self.lines("geom ")})))
        return tuple(int(v) for v in found[-1][2:6])

    def log(self):
        with self._lock:
            return "\n".join(self._stderr)

    def stop(self):
        if self.proc.poll() is None:
            try:
                self.send("quit")
                self.proc.wait(5)
            except (BrokenPipeError, subprocess.TimeoutExpired):
                self.proc.kill()
                self.proc.wait()
        self.config.cleanup()


def move(x, y):
    """Moves the pointer and waits until it is there (xdotool's --sync never returns when the
    pointer is there already)."""
    here = dict(l.split("=", 1) for l in xdotool("getmouselocation", "--shell").splitlines() if "=" in l)
    if (here.get("X"), here.get("Y")) != (str(x), str(y)):
        xdotool("mousemove", "--sync", x, y)


def click(x, y, button=1, repeat=1):
    move(x, y)
    xdotool("click", "--repeat", repeat, "--delay", 60, button)
    time.sleep(0.2)


def key(*keys):
    xdotool("key", "--delay", 60, *keys)
    time.sleep(0.2)


def type_text(text):
    xdotool("type", "--delay", 40, text)
    time.sleep(0.2)


def drag(x0, y0, x1, y1, steps=8):
    move(x0, y0)
    xdotool("mousedown", 1)
    for i in range(1, steps + 1):
        move(x0 + (x1 - x0) * i // steps, y0 + (y1 - y0) * i // steps)
        time.sleep(0.03)
    xdotool("mouseup", 1)
    time.sleep(0.2)


class ViewsGalleryCase(unittest.TestCase):
    def setUp(self):
        self.gallery = Gallery()

    def tearDown(self):
        failed = any(e for _, e in (self._outcome.errors if hasattr(self._outcome, "errors") else []) if e)
        if failed:
            sys.stderr.write(self.gallery.log()[-4000:] + "\n")
        self.gallery.stop()
