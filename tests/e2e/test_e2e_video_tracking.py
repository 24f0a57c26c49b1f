"""End-to-end case of the video tracking plugin. The astronaut still (python3-skimage) plays; the
output window is grabbed and the face python3-opencv's own cascade finds there is the reference.
The plugin is made from the Plugins tab's plus menu (a window of its own), "Main Output" is picked
in its tap pop-up and its Faces toggle is clicked. The face centre the plugin publishes on
"/Video Tracking/Face Detect/Center/X" and "Y" (y up) then lies in that box. Node values are read
through the hook "testHookVideoTrackingStatePath" (shell/TestHooksTracking.cpp). Its row then
inspects it in "Video Tracking Opts": the hand-count slider taken to its end shows 8, and the face
stickiness taken to 0 lets "Detected" fall to 0.
Run: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_video_tracking.py
"""
import os
import re
import subprocess
import sys

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import (AppCase, ScreenWidgets, grab, key, mean_rgb, run_cases, wait_for, wait_for_plist,  # noqa: E402
                      xdotool)

WORKSPACE = "<Unsaved Project>"
ASTRONAUT = "/usr/lib/python3/dist-packages/skimage/data/astronaut.png"
# Debian's OpenCV binding lives with Debian's interpreter, whatever python runs the suite.
FIND_FACES = """
import sys, cv2
g = cv2.equalizeHist(cv2.cvtColor(cv2.imread(sys.argv[1]), cv2.COLOR_BGR2GRAY))
c = cv2.CascadeClassifier('/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml')
for x, y, w, h in c.detectMultiScale(g, 1.05, 3, minSize=(16, 16)):
    print(x, y, w, h, g.shape[1], g.shape[0])
"""


class VideoTrackingCase(AppCase):
    TOOLS = AppCase.TOOLS + ("/usr/bin/python3",)

    def reference_faces(self):
        """The faces OpenCV finds in the output window, as normalised boxes with y up."""
        w, h, rgb = grab()
        path = self.media_path("output.ppm")
        with open(path, "wb") as f:
            f.write(b"P6 %d %d 255\n" % (w, h) + rgb)
        out = subprocess.run(["/usr/bin/python3", "-c", FIND_FACES, path], capture_output=True, text=True,
                             check=True, timeout=60).stdout.split("\n")
        boxes = []
        for line in filter(None, out):
            x, y, bw, bh, fw, fh = map(float, line.split())
            boxes.append((x / fw, 1.0 - (y + bh) / fh, bw / fw, bh / fh))
        return boxes

    def test_the_face_centre_on_its_nodes_lies_in_the_face_opencv_finds(self):
        screen = ScreenWidgets(os.path.dirname(self.media_path("x")))
        state_path = self.media_path("tracking.plist")
        self.launch(args=["--play", ASTRONAUT], defaults=dict(screen.defaults(), testHookVideoTrackingStatePath=state_path))
        wait_for(lambda: max(mean_rgb(grab())) > 40, 20, "the astronaut on the output window")
        faces = []
        wait_for(lambda: faces.extend(self.reference_faces()) or faces, 20, "OpenCV to find her face")

        screen.add_plugin("Video Tracking", window=WORKSPACE)
        screen.choose("the tap pop-up", "Main Output", "Video Tracking", name="tapPUB")
        screen.find("the chosen tap", name="tapPUB", text="Main Output", window="Video Tracking")
        screen.click_widget("the Faces toggle", name="faceDetectToggle", window="Video Tracking")

        root = "/Video Tracking/Face Detect/"

        def tracked(s):
            t = s.get("trackers", [])
            if not t:
                return False
            a = t[0].get("addresses", {})
            return a.get(root + "Detected") == 1 and isinstance(a.get(root + "Center/X"), float)
        s = wait_for_plist(state_path, tracked, "the tracked face on its nodes", 40)["trackers"][0]
        self.assertEqual(s["status"], "Running")
        cx, cy = s["addresses"][root + "Center/X"], s["addresses"][root + "Center/Y"]
        self.assertTrue(any(x <= cx <= x + w and y <= cy <= y + h for x, y, w, h in faces),
                        "centre (%.3f, %.3f) outside %s" % (cx, cy, faces))

        # Its row inspects it in "Video Tracking Opts". The hand-count slider, taken to its end by
        # its keys, shows its count beside it.
        screen.click_widget("the Plugins tab", **{"class": "tab", "text": "Plugins", "window": WORKSPACE})
        screen.click(screen.find_still("the Video Tracking row", **{"class": "row", "window": WORKSPACE,
                                                                     "text": "Video Tracking"}))
        xdotool("search", "--name", "^%s$" % re.escape(WORKSPACE), "windowraise")
        screen.find("the hand count", name="handDetectCountField", text="2")
        screen.click_widget("the hand-count slider", name="handDetectHandCountSlider")
        key("End")
        screen.find("the hand count at its most", name="handDetectCountField", text="8")
        # A face stickiness of 0 drops the face in the frame that finds it: "Detected" goes to 0.
        screen.click_widget("the face stickiness slider", name="faceDetectStickinessSlider")
        key("Home")

        def lost(s):
            t = s.get("trackers", [])
            return bool(t) and t[0].get("addresses", {}).get(root + "Detected") == 0
        wait_for_plist(state_path, lost, "the face no longer held with stickiness 0", 40)


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
