"""End-to-end case of live camera inputs. No camera or v4l2loopback can exist here, so Mirx6 runs
with its test camera backend (MIRX_CAPTURE_BACKEND=test): one "Test Camera" playing FFmpeg's
testsrc2 at 30 fps. The step the case proves goes through the widgets: the camera is enabled by its
box in the workspace's Vid In tab; its tap ("testHookCaptureStatePath") then runs at about 30
frames a second, the top layer, set up to read a tap of the camera's name, shows the test pattern on
the canvas, and the file browser's "A/V Capture" place (the Live Inputs folder) lists the camera.
A layer given the camera's live-input item (its device's ID) starts the camera as it loads it.
Run: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_capture.py
"""
import os
import sys

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import AppCase, ScreenWidgets, grab, mean_rgb, near, read_plist, run_cases, wait_for, xdotool  # noqa: E402

CAMERA = "Test Camera"
UNIQUE_ID = "test-camera-1"


def colours(picture):
    """How many coarse colours (4 levels a channel) the picture shows."""
    w, h, px = picture
    seen = set()
    for i in range(0, w * h * 3, 3 * 7):
        seen.add((px[i] >> 6, px[i + 1] >> 6, px[i + 2] >> 6))
    return len(seen)


class CaptureInputs(AppCase):
    def test_an_enabled_test_camera_feeds_its_tap_at_its_rate_and_shows_on_a_layer(self):
        folder = os.path.dirname(self.media_path("x"))
        state = os.path.join(folder, "capture.plist")
        screen = ScreenWidgets(folder)
        os.environ["MIRX_CAPTURE_BACKEND"] = "test"
        self.addCleanup(lambda: os.environ.pop("MIRX_CAPTURE_BACKEND", None))
        defaults = dict(screen.defaults(), testHookCaptureStatePath=state,
                        testHookTopLayerFilePlayer={"path": CAMERA, "type": 32})
        app = self.launch(args=["--play", self.still("red")], defaults=defaults)

        def inputs():
            return read_plist(state, {}).get("inputs", [])

        wait_for(lambda: [i["status"] for i in inputs()] == ["Ready..."], 20,
                 lambda: "the test camera listed and ready (%r)" % inputs())
        # The layer reads a tap nobody publishes yet: black.
        wait_for(lambda: near(mean_rgb(grab()), (0, 0, 0), 20), 20, "a black canvas before the camera runs")

        tab = screen.find_still("the Vid In tab", **{"class": "tab", "text": "Vid In"})
        screen.click(tab)
        screen.find_still("the camera's row", **{"class": "row", "name": "captureInputsTable", "text": CAMERA})
        screen.tick(screen.find_still("the camera's enable box", name="enable " + CAMERA))
        wait_for(lambda: inputs() and inputs()[0]["status"] == "Running!" and inputs()[0]["tap"] == CAMERA, 20,
                 lambda: "the camera running on its tap (%r)" % inputs())
        wait_for(lambda: 26 <= inputs()[0]["tapFPS"] <= 34, 20, lambda: "about 30 tap frames a second (%r)" % inputs())

        # The layer reading the tap shows the pattern: many colours where black was.
        wait_for(lambda: colours(grab()) >= 8, 20, "the test pattern on the canvas")

        # Unticked, the camera stops and its tap goes.
        screen.tick(screen.find_still("the camera's enable box", name="enable " + CAMERA))
        wait_for(lambda: inputs()[0]["status"] == "Ready..." and inputs()[0]["tap"] == "", 20,
                 lambda: "the camera stopped (%r)" % inputs())

        # The media library's Live Inputs folder (the file browser's "A/V Capture" place) lists it.
        for window in app.windows("Media Bin"):
            xdotool("windowraise", window["id"])
        screen.click(screen.find_still("the Media Bin's Files button",
                                       **{"window": "Media Bin", "class": "QPushButton", "text": "Files"}))
        screen.click(screen.find_still("the sidebar's A/V Capture row",
                                       **{"window": "File Browser", "class": "row", "name": "sidebar", "text": "A/V Capture"}))
        screen.find_still("the camera in the Live Inputs folder", **{"window": "File Browser", "class": "row", "text": CAMERA})


    def test_a_layer_given_the_cameras_item_starts_the_camera_and_shows_it(self):
        folder = os.path.dirname(self.media_path("x"))
        state = os.path.join(folder, "capture.plist")
        os.environ["MIRX_CAPTURE_BACKEND"] = "test"
        self.addCleanup(lambda: os.environ.pop("MIRX_CAPTURE_BACKEND", None))
        self.launch(args=["--play", self.still("red")],
                    defaults={"testHookCaptureStatePath": state,
                              "testHookTopLayerFilePlayer": {"path": UNIQUE_ID, "type": 5}})
        wait_for(lambda: [(i["status"], i["tap"]) for i in read_plist(state, {}).get("inputs", [])] == [("Running!", CAMERA)],
                 20, lambda: "the camera started by its layer (%r)" % read_plist(state, {}))
        wait_for(lambda: colours(grab()) >= 8, 20, "the test pattern on the canvas")


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
