"""End-to-end cases of the output window's handles: in window mode the output window is borderless
and the performer resizes it by its corner and moves it by its middle with the mouse; the window
keeps the canvas's shape, and the frame it ends with is the one stored for the next launch. Over
its edges and corners the pointer shows resize cursors, read back from the X server.
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_output_handles.py OutputHandles.test_dragging_the_corner_resizes_keeping_the_canvas_shape
"""
import ctypes
import ctypes.util
import os
import re
import struct
import sys
import time
import zlib

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import OUTPUT_WINDOW, AppCase, ensure_display, run_cases, screen_size, wait_for, xdotool  # noqa: E402

RECT = re.compile(r"\{\{(-?[\d.e+]+), (-?[\d.e+]+)\}, \{(-?[\d.e+]+), (-?[\d.e+]+)\}\}")


def rect(text):
    m = RECT.fullmatch(text or "")
    if not m:
        raise AssertionError("not a stored frame: %r" % text)
    return tuple(float(v) for v in m.groups())


def drag(start, end, steps=8):
    """Presses the left button at start and moves to end in steps, then lets go there."""
    xdotool("mousemove", *start)
    time.sleep(0.3)
    xdotool("mousedown", 1)
    time.sleep(0.2)
    for i in range(1, steps + 1):
        xdotool("mousemove", start[0] + (end[0] - start[0]) * i // steps, start[1] + (end[1] - start[1]) * i // steps)
        time.sleep(0.05)
    time.sleep(0.2)
    xdotool("mouseup", 1)
    time.sleep(0.2)


class _CursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort), ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]


class XCursor:
    """The pointer's current cursor as the X server shows it (XFixes): its image, hot spot and name."""

    def __init__(self):
        self.x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.xfixes = ctypes.CDLL(ctypes.util.find_library("Xfixes"))
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x11.XFree.argtypes = [ctypes.c_void_p]
        self.xfixes.XFixesQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                                     ctypes.POINTER(ctypes.c_int)]
        self.xfixes.XFixesQueryVersion.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                                   ctypes.POINTER(ctypes.c_int)]
        self.xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(_CursorImage)
        self.xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
        self.display = self.x11.XOpenDisplay(ensure_display().encode())
        if not self.display:
            raise AssertionError("cannot open the X display %s" % ensure_display())
        event, error, major, minor = ctypes.c_int(), ctypes.c_int(), ctypes.c_int(5), ctypes.c_int(0)
        if not self.xfixes.XFixesQueryExtension(self.display, ctypes.byref(event), ctypes.byref(error)):
            raise AssertionError("the X server has no XFixes")
        self.xfixes.XFixesQueryVersion(self.display, ctypes.byref(major), ctypes.byref(minor))

    def now(self):
        """(name, width, height, xhot, yhot, CRC of the pixels) of the cursor shown now."""
        img = self.xfixes.XFixesGetCursorImage(self.display)
        if not img:
            raise AssertionError("no cursor image from the X server")
        c = img.contents
        pixels = zlib.crc32(struct.pack("<%dI" % (c.width * c.height),
                                        *(c.pixels[i] & 0xffffffff for i in range(c.width * c.height))))
        name = c.name.decode() if c.name else ""
        seen = (name, c.width, c.height, c.xhot, c.yhot, pixels)
        self.x11.XFree(img)
        return seen

    def close(self):
        self.x11.XCloseDisplay(self.display)


class OutputHandles(AppCase):

    def output_window(self, app, where=OUTPUT_WINDOW):
        return wait_for(lambda: next((w for w in app.windows() if (w["x"], w["y"], w["w"], w["h"]) == tuple(where)),
                                     None), 20,
                        lambda: "the output window at %r (windows: %r)" % (where, app.windows()))

    def stored_frame_after_quit(self, app):
        app.stop()
        return rect(app.read_defaults().get("outputWinFrame"))

    def test_dragging_the_corner_resizes_keeping_the_canvas_shape(self):
        app = self.launch()
        x, y, w, h = OUTPUT_WINDOW
        window = self.output_window(app)
        # The bottom-right handle, dragged 160 right and 40 down: the 320 x 180 canvas fits in
        # 480 x 220 as 391 x 220, and the top-left corner stays where it was.
        drag((x + w - 5, y + h - 5), (x + w - 5 + 160, y + h - 5 + 40))
        resized = self.output_window(app, (x, y, 391, 220))
        self.assertEqual(resized["id"], window["id"])
        # Dragged past its opposite corner it stops at the smallest size, 320 x 180.
        drag((x + 391 - 5, y + 220 - 5), (x - 300, y - 300))
        self.output_window(app, (x, y, 320, 180))
        drag((x + w - 5, y + h - 5), (x + w - 5 + 160, y + h - 5 + 40))
        self.output_window(app, (x, y, 391, 220))
        height = screen_size()[1]
        self.assertEqual(self.stored_frame_after_quit(app), (x, height - y - 220, 391, 220))

    def test_dragging_the_middle_moves_the_window(self):
        app = self.launch()
        x, y, w, h = OUTPUT_WINDOW
        self.output_window(app)
        drag((x + w // 2, y + h // 2), (x + w // 2 - 200, y + h // 2 - 100))
        self.output_window(app, (x - 200, y - 100, w, h))
        height = screen_size()[1]
        self.assertEqual(self.stored_frame_after_quit(app), (x - 200, height - (y - 100) - h, w, h))

    def test_the_pointer_shows_resize_cursors_over_edges_and_corners(self):
        cursor = XCursor()
        self.addCleanup(cursor.close)
        app = self.launch()
        x, y, w, h = OUTPUT_WINDOW
        self.output_window(app)

        def at(px, py):
            xdotool("mousemove", px, py)
            time.sleep(0.4)
            return cursor.now()

        outside = at(x - 50, y - 50)
        corner = at(x + w - 5, y + h - 5)       # bottom-right
        other_corner = at(x + 5, y + 5)         # top-left: the same diagonal
        rising = at(x + w - 5, y + 5)           # top-right: the other diagonal
        edge = at(x + w - 5, y + h // 2)        # right edge
        middle = at(x + w // 2, y + h // 2)
        again = at(x - 50, y - 50)
        shapes = {"outside": outside, "corner": corner, "rising": rising, "edge": edge, "middle": middle}
        for a in shapes:
            for b in shapes:
                if a < b:
                    self.assertNotEqual(shapes[a][1:], shapes[b][1:], "%s and %s show the same cursor" % (a, b))
        self.assertEqual(corner[1:], other_corner[1:], "both ends of a diagonal show one cursor")
        self.assertEqual(again[1:], outside[1:], "leaving the window gives the pointer back its cursor")


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
