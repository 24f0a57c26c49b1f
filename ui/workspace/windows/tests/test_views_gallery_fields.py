"""The themed text fields in the gallery, driven like a person: click, type, Escape, scroll, and the
focus ring read from the screen in the theme's "selection" colour."""
import sys

from views_gallery import ViewsGalleryCase, click, key, run_cases, type_text, wait_for, xdotool
from mirx_e2e import grab  # noqa: E402 (views_gallery puts it on the path)


def colours_near(picture, rgb, tolerance=40):
    """How many pixels of the picture are near the colour."""
    w, h, px = picture
    n = 0
    for i in range(0, w * h * 3, 3):
        if all(abs(px[i + k] - rgb[k]) <= tolerance for k in range(3)):
            n += 1
    return n


class Fields(ViewsGalleryCase):
    def selection(self):
        line = wait_for(lambda: self.gallery.events("fields"), 10, "the theme's selection colour")[0]
        return tuple(int(v) for v in line.split()[1:4])

    def ring_left_edge(self, rect):
        """The pixels just left of the field, where its ring lies."""
        x, y, w, h = rect
        return grab((x - 3, y + 4, 3, h - 8))

    def wait_ring(self, rect, shown, what):
        sel = self.selection()
        wait_for(lambda: (colours_near(self.ring_left_edge(rect), sel) > 0) == shown, 10,
                 lambda: "%s (pixels %r)" % (what, self.ring_left_edge(rect)[2][:12]))

    def focus_event(self, name, text):
        self.gallery.wait_line(lambda l: l == "event %s focus %s" % (name, text), 10, "%s: focus %s" % (name, text))

    def test_typing_then_escape_ends_editing_and_takes_the_ring_away(self):
        rect = self.gallery.geom("textField")
        x, y, w, h = rect
        self.wait_ring(rect, False, "no ring before the click")
        click(x + w // 2, y + h // 2)
        self.focus_event("textField", "1 textField")
        self.wait_ring(rect, True, "the ring in the selection colour around the focused field")
        key("ctrl+a")
        type_text("640")
        key("Escape")
        self.gallery.wait_line(lambda l: l == "event textField action 640", 10, "the action with the typed value")
        self.focus_event("textField", "0 none")
        self.wait_ring(rect, False, "the ring gone after Escape")
        self.assertEqual(self.gallery.events("textField").count("action 640"), 1)

    def test_the_ring_follows_a_field_scrolled_in_its_scroll_area(self):
        sx, sy, sw, sh = self.gallery.geom("fieldScroll")
        xdotool("mousemove", "--sync", sx + sw // 2, sy + sh // 2)

        def scrolled_into_view():
            at = [tuple(int(v) for v in e.split()[1:5]) for e in self.gallery.events("scrolledField") if e.startswith("at ")]
            if at and sy + 2 <= at[-1][1] and at[-1][1] + at[-1][3] <= sy + sh - 2:
                return at[-1]
            xdotool("click", 5)
            return None

        field = wait_for(scrolled_into_view, 15, lambda: "the field scrolled into view: %s" % self.gallery.events("scrolledField"))
        fx, fy, fw, fh = field
        click(fx + fw // 2, fy + fh // 2)
        self.focus_event("scrolledField", "1 scrolledField")
        self.wait_ring(field, True, "the ring around the scrolled field")
        # Its right edge is drawn over the opaque neighbour beside the field, not under it.
        sel = self.selection()
        wait_for(lambda: colours_near(grab((fx + fw, fy + 4, 2, fh - 8)), sel) > 0, 10, "the ring over the neighbour")

        # Scrolled while focused: the ring moves with the field.
        before = len(self.gallery.events("scrolledField"))
        xdotool("mousemove", "--sync", sx + sw // 2, sy + 4)
        xdotool("click", 4)
        wait_for(lambda: len(self.gallery.events("scrolledField")) > before, 10, "the scroll")
        moved = tuple(int(v) for v in self.gallery.events("scrolledField")[-1].split()[1:5])
        self.assertNotEqual(moved[1], fy)
        if sy <= moved[1] and moved[1] + moved[3] <= sy + sh:
            self.wait_ring(moved, True, "the ring at the field's new place")

    def test_the_search_field_shows_its_cancel_disc_with_text_and_empties_on_it(self):
        x, y, w, h = self.gallery.geom("searchField")
        disc = (x + w - h + 2, y + 2, h - 6, h - 6)
        text = (220, 220, 222)
        self.assertEqual(colours_near(grab(disc), text, 25), 0, "no cancel disc while empty")
        click(x + w // 3, y + h // 2)
        self.focus_event("searchField", "1 searchField")
        type_text("a")
        wait_for(lambda: colours_near(grab(disc), text, 25) > 30, 10, "the cancel disc in the table text colour")
        click(disc[0] + disc[2] // 2, disc[1] + disc[3] // 2)
        self.gallery.wait_line(lambda l: l == "event searchField action ", 10, "the emptied field's action")
        xdotool("mousemove", "--sync", x + w // 3, y + h // 2)   # the pointer off the disc: the grab shows it
        wait_for(lambda: colours_near(grab(disc), text, 25) == 0, 10, "the disc gone once empty")


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
