"""End-to-end cases of lock mode and the display gamma wave, by the real menus, keys and screen.
With "lockMode" on in the defaults, Window > Lock Main Screen puts the lock picture in the middle
of the screen; typed keys and clicks reach nothing behind it and Ctrl+Shift+L takes it away, the
item's check mark following. The Help menu opened with Alt held offers the shrug item, which sets
the main display's gamma tables moving (read back from the X server, as xrandr and any other
program sees them, on a private Xorg with the dummy driver) and, chosen again or left on at quit,
gives the display its own tables back.
The hook only reads back where the widgets are ("testHookWidgetsPath").
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_lock_gamma.py LockAndGamma.test_the_lock_covers_the_screen_centre_and_the_shortcut_unlocks
"""
import ctypes
import ctypes.util
import os
import sys
import time

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import (AppCase, DummyScreens, ScreenWidgets, ensure_display, grab, key, mean_rgb, near, run_cases,  # noqa: E402
                      screen_size, type_text, wait_for, xdotool)

WORKSPACE = "<Unsaved Project>"
SHRUG = "¯\\_(ツ)_/¯"
LOCK_GREY = (210, 210, 210)   # the padlock of resources/LockScreen.png, on black
LOCK_SIZE = (640, 480)


# ---------------------------------------------------------------- the X server's gamma tables

class _Res(ctypes.Structure):
    _fields_ = [("timestamp", ctypes.c_ulong), ("configTimestamp", ctypes.c_ulong), ("ncrtc", ctypes.c_int),
                ("crtcs", ctypes.POINTER(ctypes.c_ulong))]


class _CrtcInfo(ctypes.Structure):   # the leading fields only
    _fields_ = [("timestamp", ctypes.c_ulong), ("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_uint),
                ("height", ctypes.c_uint), ("mode", ctypes.c_ulong)]


class _OutputInfo(ctypes.Structure):   # the leading fields only
    _fields_ = [("timestamp", ctypes.c_ulong), ("crtc", ctypes.c_ulong)]


class _Gamma(ctypes.Structure):
    _fields_ = [("size", ctypes.c_int), ("red", ctypes.POINTER(ctypes.c_ushort)),
                ("green", ctypes.POINTER(ctypes.c_ushort)), ("blue", ctypes.POINTER(ctypes.c_ushort))]


def main_crtc_gamma():
    """The ramps of the primary output's CRTC (else the first that shows a mode), as XRRGetCrtcGamma
    answers them: (red, green, blue) tuples of 0...65535."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    xrr = ctypes.CDLL(ctypes.util.find_library("Xrandr"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    xrr.XRRGetScreenResourcesCurrent.restype = ctypes.POINTER(_Res)
    xrr.XRRGetScreenResourcesCurrent.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    xrr.XRRGetOutputPrimary.restype = ctypes.c_ulong
    xrr.XRRGetOutputPrimary.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    xrr.XRRGetOutputInfo.restype = ctypes.POINTER(_OutputInfo)
    xrr.XRRGetOutputInfo.argtypes = [ctypes.c_void_p, ctypes.POINTER(_Res), ctypes.c_ulong]
    xrr.XRRGetCrtcInfo.restype = ctypes.POINTER(_CrtcInfo)
    xrr.XRRGetCrtcInfo.argtypes = [ctypes.c_void_p, ctypes.POINTER(_Res), ctypes.c_ulong]
    xrr.XRRGetCrtcGamma.restype = ctypes.POINTER(_Gamma)
    xrr.XRRGetCrtcGamma.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    for f in ("XRRFreeScreenResources", "XRRFreeOutputInfo", "XRRFreeCrtcInfo", "XRRFreeGamma"):
        getattr(xrr, f).argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(ensure_display().encode())
    if not display:
        raise AssertionError("cannot open the X display")
    try:
        root = x11.XDefaultRootWindow(display)
        res = xrr.XRRGetScreenResourcesCurrent(display, root)
        crtc = 0
        primary = xrr.XRRGetOutputPrimary(display, root)
        if primary:
            info = xrr.XRRGetOutputInfo(display, res, primary)
            if info:
                crtc = info.contents.crtc
                xrr.XRRFreeOutputInfo(info)
        for i in range(res.contents.ncrtc):
            if crtc:
                break
            info = xrr.XRRGetCrtcInfo(display, res, res.contents.crtcs[i])
            if info and info.contents.mode:
                crtc = res.contents.crtcs[i]
            if info:
                xrr.XRRFreeCrtcInfo(info)
        xrr.XRRFreeScreenResources(res)
        if not crtc:
            raise AssertionError("no CRTC shows a mode")
        gamma = xrr.XRRGetCrtcGamma(display, crtc)
        g = gamma.contents
        ramps = tuple(tuple(ch[i] for i in range(g.size)) for ch in (g.red, g.green, g.blue))
        xrr.XRRFreeGamma(gamma)
        return ramps
    finally:
        x11.XCloseDisplay(display)


class LockAndGamma(AppCase):

    def launch_locking(self):
        folder = os.path.dirname(self.media_path("x"))
        self.screen = ScreenWidgets(folder)
        self.app = self.launch(defaults=dict(self.screen.defaults(), lockMode=True))
        self.screen.find_still("the Window menu", **{"class": "menubar item", "text": "Window", "window": WORKSPACE})

    def lock_rect(self):
        sw, sh = screen_size()
        return ((sw - LOCK_SIZE[0]) // 2, (sh - LOCK_SIZE[1]) // 2) + LOCK_SIZE

    def padlock_mean(self):
        """The mean colour where the lock picture's padlock body shows (left of its keyhole)."""
        x, y, _, _ = self.lock_rect()
        return mean_rgb(grab((x + 230, y + 230, 60, 150)), inset=0.1)

    def corners_mean(self):
        """The mean colour just inside the lock window's four corners."""
        x, y, w, h = self.lock_rect()
        return [mean_rgb(grab((cx, cy, 16, 16)), inset=0) for cx, cy in
                ((x + 2, y + 2), (x + w - 18, y + 2), (x + 2, y + h - 18), (x + w - 18, y + h - 18))]

    def beside_mean(self):
        """The mean colour just left of where the lock window goes (in the media bin's window)."""
        x, y, _, _ = self.lock_rect()
        return mean_rgb(grab((x - 40, y + 20, 30, 30)), inset=0)

    def search_field(self):
        return self.screen.find("the pages' search field", window=WORKSPACE, name="pagesSearchField")

    def window_menu_item(self):
        self.screen.menu("Window", window=WORKSPACE)
        item = self.screen.find("the lock item", **{"class": "menu item", "text": "Lock Main Screen"})
        key("Escape")
        self.screen.gone(**{"class": "menu item"})
        return item

    def test_the_lock_covers_the_screen_centre_and_the_shortcut_unlocks(self):
        self.launch_locking()
        self.screen.type_into(self.search_field(), "abc", enter=False)
        wait_for(lambda: self.search_field()["text"] == "abc", 10, "the typed search text")
        before = self.padlock_mean()
        beside = self.beside_mean()
        self.assertFalse(near(beside, (0, 0, 0), 8), "a window shows beside where the lock goes")
        self.assertFalse(near(before, LOCK_GREY, 20), "the lock's grey is on the screen before it locks")
        self.assertFalse(self.window_menu_item()["checked"])

        self.screen.menu("Window", "Lock Main Screen", window=WORKSPACE)
        wait_for(lambda: near(self.padlock_mean(), LOCK_GREY, 12), 10, "the padlock in the middle of the screen")
        for corner in self.corners_mean():
            self.assertTrue(near(corner, (0, 0, 0), 8), "a black, frameless lock window: corner %s" % (corner,))
        self.assertTrue(near(self.beside_mean(), beside, 8), "the screen beside the lock stays uncovered")

        # Keys typed now reach nothing behind the lock, plain or with Ctrl.
        type_text("xyz")
        key("BackSpace", "ctrl+a", "ctrl+x")
        # A click on the menu bar opens nothing.
        bar = self.screen.find("the Window menu", **{"class": "menubar item", "text": "Window", "window": WORKSPACE})
        bx, by, bw, bh = bar["rect"]
        xdotool("mousemove", bx + bw // 2, by + bh // 2, "click", "1")
        time.sleep(1.0)
        self.assertFalse(self.screen.find_all(**{"class": "menu item"}), "a menu opened under the lock")
        self.assertEqual(self.search_field()["text"], "abc")
        self.assertTrue(near(self.padlock_mean(), LOCK_GREY, 12), "the lock stays up")

        # The shortcut, in the lock window that has the keyboard, takes it away.
        x, y, w, h = self.lock_rect()
        xdotool("mousemove", x + w // 2, y + h // 2)
        key("ctrl+shift+l")
        wait_for(lambda: near(self.padlock_mean(), before, 12), 10, "the screen behind the lock again")
        self.assertFalse(self.window_menu_item()["checked"], "the check mark follows the lock")
        self.assertEqual(self.search_field()["text"], "abc")

        # Locked again by the shortcut, the menu shows the check mark once unlocked by it again.
        self.screen.click(self.search_field())
        key("ctrl+shift+l")
        wait_for(lambda: near(self.padlock_mean(), LOCK_GREY, 12), 10, "the padlock again, by the shortcut")
        key("ctrl+shift+l")
        wait_for(lambda: near(self.padlock_mean(), before, 12), 10, "the screen behind the lock again")

    def help_shrug(self):
        """Opens the Help menu with Alt held and chooses the shrug item."""
        help_item = self.screen.find_still("the Help menu", **{"class": "menubar item", "text": "Help",
                                                               "window": WORKSPACE})
        hx, hy, hw, hh = help_item["rect"]
        xdotool("mousemove", hx + hw // 2, hy + hh // 2)
        time.sleep(0.2)
        xdotool("keydown", "alt")
        try:
            xdotool("click", "1")
            shrug = self.screen.find("the shrug item", **{"class": "menu item", "text": SHRUG})
            self.screen.click(shrug)
        finally:
            xdotool("keyup", "alt")
        self.screen.gone(**{"class": "menu item"})

    def test_the_help_menus_alt_item_moves_the_display_gamma_and_puts_it_back(self):
        # Xvfb answers ramps it never set (its CRTC's tables are not kept): a private Xorg with the
        # dummy driver keeps them as a display does.
        screens = DummyScreens(second=False)
        self.addCleanup(screens.close)
        own = main_crtc_gamma()
        self.assertEqual(screens.gamma(), "1.0:1.0:1.0")
        self.launch_locking()

        # Without Alt the Help menu has no shrug item.
        self.screen.menu("Help", window=WORKSPACE)
        time.sleep(0.5)
        self.assertFalse(self.screen.find_all(**{"class": "menu item", "text": SHRUG}))
        key("Escape")

        self.help_shrug()
        wait_for(lambda: main_crtc_gamma() != own, 10, "the gamma tables to move")
        wait_for(lambda: screens.gamma() not in (None, "1.0:1.0:1.0"), 10, "xrandr to see the gamma move")
        first = main_crtc_gamma()
        wait_for(lambda: main_crtc_gamma() != first, 10, "the wave to go on moving")

        self.help_shrug()
        wait_for(lambda: main_crtc_gamma() == own, 10, "the display's own tables back")
        time.sleep(0.3)
        self.assertEqual(main_crtc_gamma(), own, "nothing writes once it is off")
        self.assertEqual(screens.gamma(), "1.0:1.0:1.0")

        # On when the program quits: the display gets its own tables back too.
        self.help_shrug()
        wait_for(lambda: main_crtc_gamma() != own, 10, "the gamma tables to move again")
        self.app.stop()
        self.assertEqual(self.app.proc.returncode, 0, "the quit ran to its end")
        self.assertEqual(main_crtc_gamma(), own, "the quit put the display's tables back")


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
