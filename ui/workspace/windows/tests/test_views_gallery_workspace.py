"""Bottom bars and the split view in the gallery: clicks reach the bar's delegate, a bar's menu
takes the click instead, and a divider follows a drag."""
import sys

from views_gallery import ViewsGalleryCase, click, drag, key, run_cases, wait_for


class WorkspaceViews(ViewsGalleryCase):
    def test_plus_and_minus_reach_the_delegate(self):
        x, y, w, h = self.gallery.geom("bar")
        click(x + h // 2, y + h // 2)
        click(x + h + h // 2, y + h // 2)
        wait_for(lambda: "minus 3" in self.gallery.events("bar"), 10, "the minus release")
        self.assertEqual(self.gallery.events("bar"), ["plus 1", "plus 3", "minus 1", "minus 3"])
        x, y, w, h = self.gallery.geom("fwdBackBar")
        click(x + w - h // 2, y + h // 2)
        click(x + w - h - h // 2 + 1, y + h // 2)
        wait_for(lambda: "back 3" in self.gallery.events("fwdBackBar"), 10, "the back release")
        self.assertEqual(self.gallery.events("fwdBackBar"), ["fwd 1", "fwd 3", "back 1", "back 3"])

    def test_a_plus_menu_opens_instead_of_telling_the_delegate(self):
        x, y, w, h = self.gallery.geom("plusMenuBar")
        click(x + h // 2, y + h // 2)
        wait_for(lambda: "menu shown" in self.gallery.events("plusMenuBar"), 10, "the plus menu")
        key("Escape")
        # The minus button sits past the widened plus button (h + h // 2 - 1).
        click(x + h + h // 2 + h // 2, y + h // 2)
        wait_for(lambda: "minus 1" in self.gallery.events("plusMenuBar"), 10, "the minus press")
        self.assertNotIn("plus 1", self.gallery.events("plusMenuBar"))
        self.assertNotIn("plus 3", self.gallery.events("plusMenuBar"))

    def test_a_divider_follows_a_drag(self):
        x, y, w, h = self.gallery.geom("split")
        # The first divider spans 80..88 of the split view.
        drag(x + 84, y + h // 2, x + 134, y + h // 2)

        def moved():
            lines = [e for e in self.gallery.events("split") if e.startswith("positions ")]
            return lines and lines[-1].split()[1:]

        positions = wait_for(moved, 10, "the split view's positions")
        first = float(positions[0])
        self.assertTrue(120 <= first <= 140, positions)
        self.assertEqual(float(positions[-1]), w)


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
