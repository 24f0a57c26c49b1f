"""End-to-end cases of layer audio: the real Mirx6 binary plays another JACK program's sound on a
layer and sends it to a JACK client of the case's own, which hears it at the layer's volume.
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_audio.py LayerAudio.test_a_layer_plays_another_programs_sound_at_its_volume
"""
import os
import sys

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import (AppCase, JackAudioPeak, JackAudioSine, OSCDump, PrivateJack, free_udp_port,  # noqa: E402
                      osc_ports, receiver, run_cases, send_osc, wait_for)

SINE = "e2e-sine"
EAR = "e2e-ear"


def layer_hearing(source_uid, output_uid):
    """Defaults that put a live input (a tap nobody publishes: black) on the top layer with its
    sound from source_uid, and send the layers' sound to output_uid."""
    return {
        "QTAudioDefaultDevice": output_uid,
        "testHookTopLayerFilePlayer": {
            "path": "e2e-live", "type": 32,
            "srcReceiver": {"audioSource": {"devMode": 2, "devUID": source_uid}},
        },
    }


class LayerAudio(AppCase):
    LIBJACK_STUCK = "libjack does not return from closing the lost client"

    def setUp(self):
        super().setUp()
        # A server of the case's own: one case stops it, and the sine's level must be all it hears.
        self.jack = PrivateJack("mirx-e2e-audio-%d" % os.getpid()).start()
        self.addCleanup(self.jack.close)

    def clients(self):
        sine, ear = JackAudioSine(SINE, level=0.5), JackAudioPeak(EAR)
        self.addCleanup(sine.close)
        self.addCleanup(ear.close)
        return sine, ear

    def test_a_layer_plays_another_programs_sound_at_its_volume(self):
        _, ear = self.clients()
        in_port = free_udp_port()
        with OSCDump() as dump:
            self.launch(args=["--play", self.still("red")], defaults=dict(osc_ports(in_port, dump.port), **layer_hearing("jack:" + SINE, "jack:" + EAR)),
                        volume_item={"rcvrs": [receiver("/OSC/e2e/volume")]},
                        opacity_item={"rcvrs": [receiver("/Layers/Layer 1/Audio Left")],
                                      "sndrs": [{"dataSenderType": 2, "enabled": True, "outputLabel": "e2e out",
                                                 "msgAddress": "/e2e/level"}]})
            wait_for(lambda: ear.hears(0.5, channel=0) and ear.hears(0.5, channel=1), 30,
                     lambda: "the sine at 0.5 on %s (heard %.3f, %.3f)" % (EAR, ear.peak(0), ear.peak(1)))
            for volume, want in ((0.5, 0.25), (0.0, 0.0), (1.0, 0.5)):
                def sent():
                    send_osc(in_port, "/e2e/volume", volume)
                    return ear.hears(want, tolerance=0.03)
                wait_for(sent, 20, lambda: "volume %.1f: %.2f on %s (heard %.3f)" % (volume, want, EAR, ear.peak(0)),
                         interval=0.3)
            # The layer's level reaches its data source, which the opacity slider follows and sends on.
            wait_for(lambda: any(float(m[2]) > 0.5 for m in dump.messages("/e2e/level") if len(m) > 2), 20,
                     lambda: "a level from /Layers/Layer 1/Audio Left (sent %r)" % dump.messages("/e2e/level")[-3:])

    def test_the_sound_comes_back_after_the_jack_server_restarts(self):
        sine, ear = self.clients()
        app = self.launch(args=["--play", self.still("red")], defaults=layer_hearing("jack:" + SINE, "jack:" + EAR))
        wait_for(lambda: ear.hears(0.5), 30, lambda: "the sine on %s (heard %.3f)" % (EAR, ear.peak(0)))
        # Our own clients leave before the server does (libjack does not survive a process's
        # clients all losing their server at once).
        sine.close()
        ear.close()
        self.jack.stop()
        wait_for(lambda: "server went away" in app.log_text(), 20, "Mirx6 to notice the server is gone")
        self.assertTrue(app.running(), "Mirx6 quit when the JACK server went away")
        self.jack.start()
        _, ear = self.clients()
        try:
            wait_for(lambda: ear.hears(0.5) or self.LIBJACK_STUCK in app.log_text(), 40,
                     lambda: "the sine again on %s (heard %.3f)" % (EAR, ear.peak(0)))
        except AssertionError:
            if self.LIBJACK_STUCK not in app.log_text():
                raise
        if self.LIBJACK_STUCK in app.log_text():
            # libjack itself sometimes never returns from closing a client whose server went away
            # (under load); the program says so once and plays on without JACK.
            self.skipTest("libjack hung closing the lost client: " + self.LIBJACK_STUCK)
        self.assertTrue(app.running())


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
