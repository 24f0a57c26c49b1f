"""End-to-end cases of the starting point's tips of the day and the launch's version check.
Tips: a first launch shows the tips file's first line and keeps it 12 s later; the real Next button
steps on; two days after the first launch the tip changes by itself within 11 s. Version check,
against a python3 http.server in TLS on 127.0.0.1 (its certificate made by openssl and trusted
through "testHookTrustedCertificatePath"; verification stays on): "old" opens the update panel once
the starting point closes, its real "More Info" button has a fake xdg-open (first on PATH) open the
details address, and the server saw one check; "old\\n" opens no panel; a held reply leaves the
output moving and the check gives up at 10 s; installation mode asks nothing.
"testHookTipsStatePath" reads back the shown tip and "testHookWidgetsPath" says where the buttons are.
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_tips_version.py TipsAndVersion.test_first_day_keeps_the_new_user_tip_and_old_opens_the_update_panel
"""
import datetime
import http.server
import os
import shutil
import ssl
import subprocess
import sys
import tempfile
import threading
import time

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import (AppCase, MirxApp, ScreenWidgets, grab, make_counter_movie, read_plist,  # noqa: E402
                      run_cases, wait_for, wait_for_plist)

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TIPS_FILE = os.path.join(REPO, "resources", "Mirx6_tips_of_the_day.txt")
CHECK = "/version/mirx/mirx6VersionInfo.php?action=versionCheck&version="
DETAILS = "/version/mirx/mirx6VersionInfo.php?action=versionDetails&version="


def project_version():
    with open(os.path.join(REPO, "CMakeLists.txt")) as f:
        for line in f:
            if line.startswith("project(Mirx VERSION "):
                return line.split()[2]
    raise AssertionError("no project version in CMakeLists.txt")


class VersionService:
    """python3's http.server in TLS on 127.0.0.1 with a certificate for that address. reply: the
    body for every request, or None to hold each reply until close(). requests: the paths asked."""

    def __init__(self, folder, reply):
        self.cert = os.path.join(folder, "cert.pem")
        key = os.path.join(folder, "key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", self.cert,
                        "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"],
                       check=True, capture_output=True, timeout=60)
        self.reply = reply
        self.requests = []
        self.release = threading.Event()
        service = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                service.requests.append(self.path)
                if service.reply is None:
                    service.release.wait(60)
                    return
                body = service.reply.encode()
                self.send_response(200)
                self.send_header("Content-Type", "text/plain")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(self.cert, key)
        self.server.socket = context.wrap_socket(self.server.socket, server_side=True)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    @property
    def host(self):
        return "127.0.0.1:%d" % self.server.server_address[1]

    def close(self):
        self.release.set()
        self.server.shutdown()
        self.server.server_close()


class StartingPointApp(MirxApp):
    """A launch that opens on the starting point: the outputs come up only once it closes, so the
    launch is ready when the hooks have run."""
    READY_LINE = "test hooks: 1 certificate(s) trusted"


class TipsAndVersion(AppCase):
    TOOLS = AppCase.TOOLS + ("openssl",)

    def setUp(self):
        super().setUp()
        self.folder = tempfile.mkdtemp(prefix="mirx-e2e-tips-")
        self.addCleanup(lambda: shutil.rmtree(self.folder, ignore_errors=True))
        # A fake xdg-open first on PATH: it records the address it is asked to open.
        self.opened = os.path.join(self.folder, "opened.txt")
        bin_folder = os.path.join(self.folder, "bin")
        os.makedirs(bin_folder)
        fake = os.path.join(bin_folder, "xdg-open")
        with open(fake, "w") as f:
            f.write('#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s"\n' % self.opened)
        os.chmod(fake, 0o755)
        old_path = os.environ["PATH"]
        os.environ["PATH"] = bin_folder + os.pathsep + old_path
        self.addCleanup(lambda: os.environ.__setitem__("PATH", old_path))
        self.widgets = ScreenWidgets(self.folder)
        self.tips_path = os.path.join(self.folder, "tips.plist")
        with open(TIPS_FILE, encoding="utf-8") as f:
            self.first_tip = next(line.strip() for line in f if line.strip())
        self.version = project_version()

    def service(self, reply):
        s = VersionService(self.folder, reply)
        self.addCleanup(s.close)
        return s

    def defaults(self, service, **more):
        d = dict(self.widgets.defaults(), testHookTipsStatePath=self.tips_path, versionServiceHost=service.host,
                 testHookTrustedCertificatePath=service.cert)
        d.update(more)
        return d

    def launch_on_starting_point(self, **kwargs):
        app = StartingPointApp(**kwargs)
        self.addCleanup(lambda: app.close(failed=self._failed()))
        return app.start()

    def shown_tip(self):
        return wait_for_plist(self.tips_path, lambda s: s.get("window") and s.get("shown"), "a shown tip")["shown"]

    def panel_up(self):
        return any(w["title"] == "Mirx Update" for w in self.widgets.now().get("windows", []))

    def test_first_day_keeps_the_new_user_tip_and_old_opens_the_update_panel(self):
        service = self.service("old")
        app = self.launch_on_starting_point(defaults=self.defaults(service, showStartingPointWindow=1))
        self.widgets.window("Welcome to Mirx", timeout=40)
        self.assertEqual(self.shown_tip(), self.first_tip)
        time.sleep(12)
        state = read_plist(self.tips_path)
        self.assertEqual(state["shown"], self.first_tip, "the first day shows only the new-user tip")
        self.assertFalse(state["running"])
        self.assertEqual(service.requests, [], "nothing is asked while the starting point is up")

        self.widgets.click_widget("the Next button", window="Welcome to Mirx", text="Next")
        wait_for(lambda: read_plist(self.tips_path)["shown"] != self.first_tip, 5, "Next to show another tip")
        self.assertTrue(read_plist(self.tips_path)["running"], "a button starts the rotation")

        self.widgets.click_widget("New Project", window="Welcome to Mirx", text="New Project")
        self.widgets.window("Mirx Update", timeout=20)
        self.assertEqual(service.requests, [CHECK + self.version])
        self.widgets.click_widget("More Info", window="Mirx Update", text="More Info")
        wait_for(lambda: os.path.exists(self.opened), 10, "the browser to be asked")
        time.sleep(0.5)
        with open(self.opened) as f:
            self.assertEqual(f.read().split(), ["https://%s%s%s" % (service.host, DETAILS, self.version)])
        wait_for(lambda: not self.panel_up(), 10, "the panel to close")
        self.assertEqual(len(service.requests), 1)
        self.assertTrue(app.running())

    def test_later_days_rotate_and_a_held_reply_leaves_the_output_moving(self):
        service = self.service(None)
        two_days_back = datetime.datetime.now(datetime.timezone.utc) - datetime.timedelta(days=2)
        app = self.launch_on_starting_point(
            defaults=self.defaults(service, showStartingPointWindow=1, tooltipLaunchDate=two_days_back.replace(tzinfo=None)))
        self.widgets.window("Welcome to Mirx", timeout=40)
        first = self.shown_tip()
        wait_for(lambda: read_plist(self.tips_path)["shown"] != first, 11 + 1, "the tip to change by itself")
        app.close()

        # A played file skips the starting point: the check runs at once, over a moving output.
        movie = make_counter_movie(self.media_path("counter.mp4"), seconds=60)
        app = self.launch(args=["--play", movie], defaults=self.defaults(service))
        wait_for(lambda: service.requests, 30, "the version check's request")
        asked = time.monotonic()
        # While the reply is held the output goes on: each look differs from the one before.
        pictures = []
        gave_up = "no reply within 10 s, giving up"
        gave_up_seen = None   # when the log first showed the check giving up
        while time.monotonic() - asked < 8:
            pictures.append(grab()[2])
            if gave_up_seen is None and gave_up in app.log_text():
                gave_up_seen = time.monotonic()
            time.sleep(1.5)
        self.assertTrue(all(a != b for a, b in zip(pictures, pictures[1:])),
                        "the output stood still while the version check waited")
        wait_for(lambda: gave_up in app.log_text(), 8, "the check to give up")
        if gave_up_seen is None:
            gave_up_seen = time.monotonic()
        # It gives up at its 10 s bound, not before.
        self.assertGreater(gave_up_seen - asked, 8.5, "the check gave up before its 10 s")
        self.assertEqual(service.requests, [CHECK + self.version])
        self.assertFalse(self.panel_up())

    def test_old_with_a_newline_opens_nothing_and_installation_mode_asks_nothing(self):
        newline = self.service("old\n")
        app = self.launch(defaults=self.defaults(newline))
        wait_for(lambda: newline.requests, 30, "the version check's request")
        time.sleep(3)
        self.assertEqual(newline.requests, [CHECK + self.version])
        self.assertFalse(self.panel_up(), "only exactly \"old\" opens the panel")
        self.assertNotIn("no internet available", app.log_text())
        app.close()

        quiet = self.service("old")
        app = self.launch(defaults=self.defaults(quiet, installationMode=True))
        wait_for(lambda: "skipping internet, bailing" in app.log_text(), 30, "installation mode to skip the check")
        time.sleep(2)
        self.assertEqual(quiet.requests, [])
        self.assertFalse(self.panel_up())


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
