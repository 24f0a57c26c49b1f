"""The gallery itself: it comes up on its own display, answers geometry and quits on request."""
import sys

from views_gallery import ViewsGalleryCase, run_cases, wait_for, xdotool


class GalleryWindow(ViewsGalleryCase):
    def test_the_window_shows_and_quits(self):
        found = xdotool("search", "--onlyvisible", "--name", "Mirx views gallery").split()
        self.assertTrue(found, "the gallery window is not mapped")
        before = len(self.gallery.lines("geom "))
        self.gallery.send("geom")
        wait_for(lambda: len(self.gallery.lines("geom ")) >= 2 * before, 10, "the geometry again")
        self.gallery.send("quit")
        self.assertEqual(self.gallery.proc.wait(10), 0)


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
