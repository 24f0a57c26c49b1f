"""The cells section: the text-and-image cell's image click, the check-box cells and buttons, and the
disabled check box's veil (screen pixels)."""
import sys
import time

from views_gallery import ViewsGalleryCase, click, run_cases, wait_for
from mirx_e2e import grab


def near(rgb, want, tolerance):
    return all(abs(a - b) <= tolerance for a, b in zip(rgb, want))


def pixels(picture):
    w, h, px = picture
    return [tuple(px[i:i + 3]) for i in range(0, w * h * 3, 3)]


class CellsTable(ViewsGalleryCase):
    def place(self, what):
        line = wait_for(lambda: [e for e in self.gallery.events("cells.table") if e.startswith(what + " 0 ")], 10,
                        "the table's %s" % what)[-1]
        return [int(v) for v in line.split()[2:]]

    def test_clicking_the_image_sends_the_image_action(self):
        x, y, w, h = self.place("imagerect")
        click(x + w // 2, y + h // 2)
        wait_for(lambda: "image 0" in self.gallery.events("cells.table"), 10, "the image action")
        time.sleep(0.5)
        self.assertEqual(self.gallery.events("cells.table").count("image 0"), 1)

    def test_clicking_the_text_sends_no_image_action(self):
        x, y = self.place("textpoint")
        click(x, y)
        wait_for(lambda: "clicked 0 0" in self.gallery.events("cells.table"), 10, "the table's own click")
        time.sleep(0.5)
        self.assertFalse([e for e in self.gallery.events("cells.table") if e.startswith("image ")])

    def test_clicking_a_check_box_cell_toggles_it(self):
        x, y, w, h = self.place("imagerect")
        click(x + w + 15, y + h // 2)   # the check-box column, right of the first column
        wait_for(lambda: "check 0 on" in self.gallery.events("cells.table"), 10, "the check box cell on")


class CellsButtons(ViewsGalleryCase):
    def test_clicking_a_check_box_toggles_it(self):
        x, y, w, h = self.gallery.geom("cells.check")
        click(x + 8, y + h // 2)
        wait_for(lambda: "state on" in self.gallery.events("cells.check"), 10, "the check box on")
        time.sleep(0.5)   # not taken for a double click
        click(x + 9, y + h // 2)   # another point: a pointer already in place never reports the move
        wait_for(lambda: "state off" in self.gallery.events("cells.check"), 10, "the check box off")

    def test_a_disabled_check_box_is_veiled_in_the_theme_colour(self):
        theme = wait_for(lambda: [e for e in self.gallery.events("cells.disabled") if e.startswith("theme ")], 10,
                         "the theme line")[-1]
        values = [int(v) for v in theme.split()[1:]]
        bg, mark = values[:3], values[3:]
        veiled = [round(0.65 * b + 0.35 * m) for b, m in zip(bg, mark)]
        time.sleep(0.3)
        x, y, w, h = self.gallery.geom("cells.mixed")
        enabled = pixels(grab((x, y, 60, h)))
        self.assertTrue([p for p in enabled if near(p, mark, 6)], "the enabled twin shows its dash in the theme colour")
        x, y, w, h = self.gallery.geom("cells.disabled")
        disabled = pixels(grab((x, y, 60, h)))
        self.assertFalse([p for p in disabled if near(p, mark, 6)], "nothing unveiled")
        self.assertTrue([p for p in disabled if near(p, veiled, 6)],
                        "the dash under a 65 %% veil of %s; seen %s" % (bg, sorted(set(disabled))[-8:]))
        click(x + 8, y + h // 2)
        time.sleep(0.5)
        self.assertEqual(self.gallery.events("cells.disabled"), ["state mixed", theme])


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
