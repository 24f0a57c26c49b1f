"""End-to-end case of the Scopes plugin. A still whose top half is red and bottom half a grey ramp
plays on the canvas; the Scopes plugin is made from the Plugins tab's plus menu (it opens in a
window of its own), "Main Output" is picked in its tap pop-up, and its view, grabbed from the
screen, shows the tiled scopes: waveform and point scope above, vector scope and frame below.
Red lands in the vector scope's red target; the ramp climbs across the waveform's level lines. The
view-mode pop-up then shows the vector scope alone. Its row inspects it in "Scopes Options", where
unticking the vectorscope sends the view back to "All", unticking the video cell takes "Video"
from the view-mode menu, and a typed combined width is kept (one below a pixel refused). Deleted from the Plugins tab while its passes
run, the plugin's window goes and the program goes on answering.
Run: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_scopes.py
"""
import math
import os
import subprocess
import sys

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import AppCase, ScreenWidgets, grab, key, run_cases, wait_for, xdotool  # noqa: E402

WORKSPACE = "<Unsaved Project>"


def red_over_ramp(path):
    expr = "if(lt(Y,H/2),%s,X*255/(W-1))"
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "nullsrc=s=256x144,format=rgb24,geq=r='%s':g='%s':b='%s'" % (expr % 255, expr % 0, expr % 0),
                    "-frames:v", "1", path], check=True, timeout=30)
    return path


def picture_rect(label, aspect=16 / 9):
    """Where the label shows its picture: fitted and centred."""
    x, y, w, h = label["rect"]
    if w / h > aspect:
        pw, ph = int(h * aspect), h
    else:
        pw, ph = w, int(w / aspect)
    return x + (w - pw) // 2, y + (h - ph) // 2, pw, ph


def pixel(picture, x, y):
    w, h, px = picture
    x, y = max(0, min(w - 1, int(x))), max(0, min(h - 1, int(y)))
    i = (y * w + x) * 3
    return px[i], px[i + 1], px[i + 2]


def any_near(picture, x, y, radius, test):
    return any(test(pixel(picture, x + dx, y + dy))
               for dy in range(-radius, radius + 1) for dx in range(-radius, radius + 1))


class ScopesPlugin(AppCase):
    def test_scopes_from_the_plus_menu_show_red_on_its_target_and_the_ramp_on_the_waveform(self):
        folder = os.path.dirname(self.media_path("x"))
        screen = ScreenWidgets(folder)
        still = red_over_ramp(os.path.join(folder, "red-ramp.png"))
        self.launch(args=["--play", still], defaults=screen.defaults())

        screen.add_plugin("Scopes", window=WORKSPACE)
        screen.find("the scopes' tap pop-up", name="tapPUB", window="Scopes")
        screen.choose("the scopes' tap pop-up", "Main Output", "Scopes", name="tapPUB")
        label = screen.find_still("the scopes' view", name="drawView", window="Scopes")
        # The composite is 1920 x 1080 in 2 x 2 cells of 960 x 540; S = 1024 x 1024.
        px, py, pw, ph = picture_rect(label)
        sx, sy = pw / 1920, ph / 1080

        # Vector cell, bottom left: the 1024 square fitted into it is 540 x 540 about (480, 810);
        # red sits at 102.66° and 0.904 R about its centre.
        r = 270 * 0.904
        rx = 480 + r * math.cos(math.radians(102.66))
        ry = 810 - r * math.sin(math.radians(102.66))
        # Waveform cell: the frame-wide, 1024-high waveform fills the cell's width; each column's
        # grey sits at its level, so the ramp's line climbs from left to right.
        seen = {}

        def grey(p):
            return min(p) > 40 and max(p) - min(p) < 40

        def ramp_rows(picture):
            """The mean row of the grey pixels of each column of the waveform's cell that has any."""
            w, h, _ = picture
            cols, rows_h = int(960 * sx), int(540 * sy)
            lit = [[grey(pixel(picture, x, y)) for y in range(rows_h)] for x in range(cols)]
            used = [x for x in range(cols) if any(lit[x])]
            # The graticule's level lines are grey across the whole waveform: rows lit in most
            # of its columns are theirs, the rest is the ramp.
            level = {y for y in range(rows_h) if sum(lit[x][y] for x in used) > len(used) // 2}
            out = []
            for x in used:
                rows = [y for y in range(rows_h) if lit[x][y] and y not in level and y - 1 not in level
                        and y + 1 not in level]
                if rows:
                    out.append(sum(rows) / len(rows))
            # The level labels sit at the waveform's left edge.
            return out[len(out) * 15 // 100:]

        def shows():
            picture = grab((px, py, pw, ph))
            red_x, red_y = rx * sx, ry * sy
            seen["red"] = any_near(picture, red_x, red_y, 4, lambda p: p[0] > 50 and p[0] > 2 * max(p[1], p[2]))
            rows = ramp_rows(picture)
            q = len(rows) // 4
            # Dark at the left, its line low; bright at the right, high.
            seen["ramp"] = (len(rows), q and sum(rows[:q]) / q, q and sum(rows[-q:]) / q)
            climbs = q >= 5 and seen["ramp"][1] > seen["ramp"][2] + ph / 10
            seen["frame"] = any_near(picture, 1440 * sx, 675 * sy, 3, lambda p: p[0] > 200 and p[1] < 60)
            return seen["red"] and climbs and seen["frame"]

        wait_for(shows, 60, lambda: "the scopes' view to show red on its target and the ramp (seen %r)" % seen,
                 interval=0.5)

        # The view-mode pop-up shows the vector scope alone, as high as the view's picture.
        screen.choose("the scopes' view-mode pop-up", "Vectorscope", "Scopes", name="scopePUB")
        vx, vy, vw, vh = picture_rect(label)
        half = vh / 2
        red = (vw / 2 + 0.904 * half * math.cos(math.radians(102.66)),
               half - 0.904 * half * math.sin(math.radians(102.66)))

        def vector_alone():
            picture = grab((vx, vy, vw, vh))
            seen["alone"] = (any_near(picture, *red, 4, lambda p: p[0] > 50 and p[0] > 2 * max(p[1], p[2])),
                             pixel(picture, vw / 2, half))
            return seen["alone"][0]

        wait_for(vector_alone, 30, lambda: "the vector scope alone with red on its target (seen %r)" % seen,
                 interval=0.5)

        # Its row inspects it in "Scopes Options": unticking the vectorscope there drops its tap and
        # its view mode, so the view-mode pop-up falls back to "All".
        screen.click_widget("the Plugins tab", **{"class": "tab", "text": "Plugins", "window": WORKSPACE})
        screen.click(screen.find_still("the Scopes row", **{"class": "row", "window": WORKSPACE, "text": "Scopes"}))
        box = screen.find_still("the inspector's vectorscope box", name="enableVectorScope", window=WORKSPACE)
        screen.tick(box)
        screen.find("the view-mode pop-up back on All", name="scopePUB", text="All", window="Scopes")
        # Unticking the video cell there takes "Video" from the view-mode menu.
        screen.tick(screen.find_still("the inspector's video box", name="enableVideoPreview"))
        xdotool("search", "--name", "^Scopes$", "windowraise")
        screen.click(screen.find_still("the view-mode pop-up", name="scopePUB", window="Scopes"))
        screen.find("the view-mode menu", **{"class": "menu item", "text": "Point"})
        shown = [m.get("text") for m in screen.find_all(**{"class": "menu item"})]
        key("Escape")
        self.assertNotIn("Video", shown)
        self.assertNotIn("Vectorscope", shown)
        # A typed combined width is taken; a width below a pixel is refused and the field shows
        # the width in force again.
        xdotool("search", "--name", "^%s$" % WORKSPACE, "windowraise")
        field = screen.find_still("the combined width field", name="allScopesRenderWidthField")
        screen.type_into(field, "800")
        screen.find("the typed width", name="allScopesRenderWidthField", text="800")
        screen.type_into(field, "0")
        screen.find("the width in force again", name="allScopesRenderWidthField", text="800")

        # Deleted while its passes run on the canvas: the window goes, the program answers on.
        screen.click_widget("the Plugins tab", **{"class": "tab", "text": "Plugins", "window": WORKSPACE})
        screen.click(screen.find_still("the Scopes row", **{"class": "row", "window": WORKSPACE, "text": "Scopes"}))
        screen.choose("the Plugins tab's sprocket button", "Delete", WORKSPACE, name="sprocket")
        screen.gone(name="drawView", window="Scopes")
        self.assertEqual(screen.edit("Undo", WORKSPACE), "Delete Scopes")


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
