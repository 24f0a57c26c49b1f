"""End-to-end cases of movie audio: the real Mirx6 binary plays a movie with a sound track on a layer
and sends its sound to a JACK client of the case's own, which hears it at the layer's volume and at
the pitch the rate and the pitch mode make.
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_movie_audio.py MovieAudio.test_a_movie_sounds_at_the_layers_volume
"""
import os
import signal
import subprocess
import sys
import time

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import (AppCase, JackAudioPeak, OSCDump, PrivateJack, free_udp_port, osc_ports, receiver,  # noqa: E402
                      run_cases, send_osc, wait_for)

EAR = "e2e-movie-ear"
TONE = 500.0      # Hz of the movie's sine
LEVEL = 0.5       # its peak
MAX_RATE = 8.0    # the rate slider runs from -8 to 8


def make_tone_movie(path, seconds=12):
    """A test pattern with a sine of TONE Hz at LEVEL on both channels, AAC in a QuickTime file."""
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
                    "-f", "lavfi", "-i", "testsrc=size=160x90:rate=25:duration=%d" % seconds,
                    "-f", "lavfi", "-i", "aevalsrc=%g*sin(2*PI*%g*t)|%g*sin(2*PI*%g*t):s=48000:d=%d"
                    % (LEVEL, TONE, LEVEL, TONE, seconds),
                    "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-g", "25",
                    "-c:a", "aac", "-b:a", "192k", "-shortest", path], check=True, timeout=60)
    return path


def rate_value(rate):
    """The receiver value (0 to 1 over the slider's range) that sets `rate`."""
    return (rate + MAX_RATE) / (2 * MAX_RATE)


class MovieAudio(AppCase):
    def setUp(self):
        super().setUp()
        self.jack = PrivateJack("mirx-e2e-movie-audio-%d" % os.getpid()).start()
        self.addCleanup(self.jack.close)
        self.ear = JackAudioPeak(EAR, window=1.0)
        self.addCleanup(self.ear.close)
        self.movie = make_tone_movie(self.media_path("tone.mov"))

    def play(self, in_port, out_port=None, pitch_mode=None, **items):
        defaults = dict(osc_ports(in_port, out_port), QTAudioDefaultDevice="jack:" + EAR,
                        testHookTopLayerFilePlayer={"srcAVF": {
                            "rateSlider": {"rcvrs": [receiver("/OSC/e2e/rate", echo_to="e2e out")]},
                            "loopMode": {"selectedItemName": "Loop"}}})
        if pitch_mode is not None:
            defaults["MirxMovieAudioPitchMode"] = pitch_mode
        return self.launch(args=["--play", self.movie], defaults=defaults, **items)

    def heard(self):
        return "heard %.3f at %.0f Hz" % (self.ear.peak(0), self.ear.frequency(0))

    def hears_tone(self, level, frequency):
        return self.ear.hears(level, tolerance=0.06) and abs(self.ear.frequency(0) - frequency) < 0.03 * frequency

    def test_a_movie_sounds_at_the_layers_volume(self):
        in_port = free_udp_port()
        app = self.play(in_port, volume_item={"rcvrs": [receiver("/OSC/e2e/volume")]})
        wait_for(lambda: self.hears_tone(LEVEL, TONE) and self.ear.hears(LEVEL, tolerance=0.06, channel=1), 30,
                 lambda: "the movie's %g Hz at %.1f on %s (%s)" % (TONE, LEVEL, EAR, self.heard()))
        for volume, want in ((0.5, LEVEL / 2), (1.0, LEVEL)):
            def sent():
                send_osc(in_port, "/e2e/volume", volume)
                return self.ear.hears(want, tolerance=0.04)
            wait_for(sent, 20, lambda: "volume %.1f: %.2f (%s)" % (volume, want, self.heard()), interval=0.3)
        # The time slider's waveform is extracted once and kept in the cache folder.
        waveforms = os.path.join(app.cache, "Mirx", "WaveformCache", "MovieWaveforms")
        wait_for(lambda: os.path.isdir(waveforms) and len(os.listdir(waveforms)) == 1, 20,
                 lambda: "one cached waveform in %s" % waveforms)

    def test_a_quit_while_the_jack_server_hangs_ends_in_seconds(self):
        # A server that stops answering mid-show must not hold the quit: each JACK client's close
        # is bounded, and nothing on the way out waits on the server.
        app = self.play(free_udp_port())
        wait_for(lambda: self.hears_tone(LEVEL, TONE), 30,
                 lambda: "the movie's %g Hz on %s (%s)" % (TONE, EAR, self.heard()))
        self.jack.pause()
        try:
            asked = time.monotonic()
            app.proc.send_signal(signal.SIGTERM)
            code = app.wait_exit(60)
            took = time.monotonic() - asked
        finally:
            self.jack.resume()
        self.assertEqual(code, 0, "exit code")
        self.assertLess(took, 30, "the quit took %.1f s with the server stopped" % took)

    def test_the_rate_moves_the_pitch_in_varispeed_and_keeps_it_when_stretching(self):
        # (pitch mode, rate, what the sine sounds at)
        for mode, rate, frequency in ((0, 2.0, 2 * TONE), (0, 0.5, TONE / 2), (2, 2.0, TONE), (3, 0.5, TONE)):
            with self.subTest(mode=mode, rate=rate), OSCDump() as dump:
                in_port = free_udp_port()
                app = self.play(in_port, dump.port, pitch_mode=mode)
                wait_for(lambda: self.hears_tone(LEVEL, TONE), 30, lambda: "the tone at rate 1 (%s)" % self.heard())
                value = rate_value(rate)

                def taken():
                    send_osc(in_port, "/e2e/rate", value)
                    return any(abs(float(m[2]) - value) < 1e-3 for m in dump.messages("/e2e/rate") if len(m) > 2)
                wait_for(taken, 20, lambda: "the rate slider to echo %g (echoes %r)" % (value, dump.messages("/e2e/rate")[-3:]),
                         interval=0.3)
                # What the ear heard before the change has to leave its window first.
                since = time.monotonic()
                wait_for(lambda: time.monotonic() - since > 2 * self.ear.window and self.hears_tone(LEVEL, frequency), 20,
                         lambda: "mode %d rate %g: %g Hz (%s)" % (mode, rate, frequency, self.heard()), interval=0.2)
                app.stop()


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
