"""End-to-end case of the labels a performer reads on the demo: the media bin's clip names, its
pop-ups and buttons, and the layer window's source, audio and composition panels show every text
whole (or elided only where the room cannot grow), upright, and over no other text. The tab is
chosen by a real click (xdotool); what each view draws of its texts is read back through the test
hook "testHookShownTextsPath" (shell/TestHooks.h), as no screen gives it in a checkable form.
Run: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_labels.py Labels.test_the_demos_panels_show_their_labels_whole
"""
import os
import sys

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import AppCase, make_counter_movie, read_plist, run_cases, wait_for, xdotool  # noqa: E402
from test_e2e_labels_fit import broken_words  # noqa: E402

CLIPS = ("Counter H.264", "Counter Hap")   # as scripts/demo-movies names the demo's movies
TAB_FROM_RIGHT = 60   # a point on the last tab's title, from the window's right edge


def faults(texts, window):
    """What is wrong with the texts shown in the window: cut, turned or overlapping ones."""
    out = []
    for t in texts:
        if t["window"] != window:
            continue
        if not t["fits"] and t["text"] not in CLIPS:   # clip names: checked word by word
            out.append("%s %r shown as %r in %dx%d" % (t["name"], t["text"], t["shown"], t["w"], t["h"]))
        for other in t["overlaps"]:
            out.append("%s %r over %s" % (t["name"], t["text"], other))
    return out


class Labels(AppCase):
    def test_the_demos_panels_show_their_labels_whole(self):
        movies = []
        for name in CLIPS:
            movies += ["--play", make_counter_movie(self.media_path(name + (".mp4" if "264" in name else ".mov")), 10)]
        state = self.media_path("texts.plist")
        workspace = self.media_path("workspace.plist")
        app = self.launch(args=["--demo-project"] + movies,
                          defaults={"testHookShownTextsPath": state, "testHookWorkspaceStatePath": workspace})

        def texts():
            got = read_plist(state)
            return got["texts"] if got else []

        def window_of(prefix):
            return next((t["window"] for t in texts() if t["window"].startswith(prefix)), None)

        layer_window = wait_for(lambda: window_of("Layer "), 30, "the layer window's texts")
        wait_for(lambda: sum(t["text"] in CLIPS for t in texts()) == 2, 20,
                 lambda: "the bin's two clip names (shown: %r)" % [t["text"] for t in texts() if t["window"] == "Media Bin"])

        # The composition tab (the window's last), chosen by a click on its title in the strip at
        # the window's foot.
        # The hook may list the window's texts before the X server has mapped it under its title.
        win = wait_for(lambda: next(iter(app.windows(layer_window)), None), 10,
                       lambda: "the layer window %r on the X server (windows: %s)" % (layer_window, app.windows()))
        xdotool("mousemove", "--sync", win["x"] + win["w"] - TAB_FROM_RIGHT, win["y"] + win["h"] - 8, "click", "1")
        layer_window = wait_for(lambda: next((t["window"] for t in texts() if t["text"] == "Size & Position"), None), 10,
                                lambda: "the composition panel (shown: %r)" % sorted({t["text"] for t in texts()}))
        composition = texts()
        # Back to the source tab (the first), as the window opened.
        win = wait_for(lambda: next(iter(app.windows(layer_window)), None), 10,
                       lambda: "the layer window %r on the X server (windows: %s)" % (layer_window, app.windows()))
        xdotool("mousemove", "--sync", win["x"] + 30, win["y"] + win["h"] - 8, "click", "1")
        wait_for(lambda: any(t["text"] == "Scratch" for t in texts()), 10, "the source panel again")
        source = texts()

        # The workspace window's Layers tab, chosen by a click on its title.
        tabs = wait_for(lambda: (read_plist(workspace) or {}).get("tabRects"), 20, "the workspace window's tabs")
        x, y, w, h = tabs[4]
        xdotool("mousemove", "--sync", x + w // 2, y + h // 2, "click", "1")
        wait_for(lambda: (read_plist(workspace) or {}).get("selectedTab") == 4, 10, "the Layers tab")
        wait_for(lambda: any(t["text"] == "Canvas" for t in texts()), 10, "the Layers tab's texts")
        layers = texts()   # every window's, the workspace window's Layers tab now among them

        shown = {t["text"]: t for t in source + composition + layers}
        # A cell narrower than a word of the name elides that word (the tooltip holds the name);
        # no word is ever split across the lines.
        for clip in CLIPS:
            self.assertEqual(broken_words(clip, shown[clip]["shown"]), [], "clip name %r shown as %r" % (clip, shown[clip]["shown"]))
        self.assertNotIn("Slider Name", sorted(shown), "a placeholder slider name is shown")
        self.assertIn("Immediately", sorted(shown))
        problems = (faults(source, "Media Bin") + faults(source, layer_window)
                    + ["composition: " + f for f in faults(composition, layer_window)])
        self.assertEqual(problems, [], "\n".join(problems))


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
