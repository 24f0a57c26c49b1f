// MIDI and audio on one JACK server that stops and starts again: both are on the program's one
// client, so the loss is met once (libjack crashes when two clients of a process lose their
// server), and both are back when the server is.
#include "platform/audio/PLJackBackend.h"
#include "platform/audio/tests/PLAudioJackTestReader.h"
#include "platform/basics/PLJackClient.h"
#include "platform/midi/PLMIDIJackBackend.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <unistd.h>

namespace {

TEST(JackSharedClient, MIDIAndAudioLoseTheirServerOnceAndComeBackTogether)
{
    PLAudioJackTestServer server(QStringLiteral("mirx-shared-%1").arg(getpid()));
    if (!server.start())
        GTEST_SKIP() << "jackd cannot be started here";
    // MIDI reaches the default server only.
    const QByteArray was = qgetenv("JACK_DEFAULT_SERVER");
    qputenv("JACK_DEFAULT_SERVER", server.name().toUtf8());
    {
        // Outlives the backends, whose threads may still log as the test ends.
        std::optional<PLLogCapture> log;
        // The first look can miss a server that has only just started (a busy machine): the
        // client looks again.
        PLMIDIJackBackend midi(QStringLiteral("MirxShared"));
        ASSERT_TRUE(PLWaitFor([&] { return midi.refreshAvailability(); }));
        PLJackBackend audio(QStringLiteral("MirxShared"));
        ASSERT_TRUE(audio.isAvailable());
        EXPECT_EQ(audio.jackClientName(), midi.jackClientName());   // one client
        auto port = midi.openVirtualSource(QStringLiteral("In"), [](const unsigned char*, std::size_t) {});
        ASSERT_TRUE(port);
        std::atomic<int> calls{0};
        auto stream = audio.openOutput({QString(), 2, 0, 0}, [&](float*, std::uint32_t, std::uint64_t) { ++calls; });
        ASSERT_TRUE(stream);
        const std::uint64_t generation = midi.generation();

        log.emplace();
        server.stop();
        EXPECT_TRUE(PLWaitFor([&] { return !audio.isAvailable() && !midi.refreshAvailability(); }));
        // Closed once, for both; libjack can hang in that for good (see PLJackClient::isStuck).
        // Both see the loss before the client's thread has logged it.
        const auto jack = PLJackClient::acquire(QStringLiteral("MirxShared"));
        ASSERT_TRUE(PLWaitFor([&] { return !jack->isOpen() || jack->isStuck(); }));
        EXPECT_EQ(log->count("the server went away"), 1);
        if (jack->isOpen()) {
            stream.reset();
            port.reset();
            GTEST_SKIP() << "libjack hangs in closing the lost client; the rest cannot be checked in this process";
        }
        port.reset();   // ports of the lost connection close without a server

        ASSERT_TRUE(server.start());
        EXPECT_TRUE(PLWaitFor([&] { return audio.isAvailable() && stream->isRunning() && midi.refreshAvailability(); }));
        EXPECT_GT(midi.generation(), generation);
        const int before = calls;
        EXPECT_TRUE(PLWaitFor([&] { return calls > before; }));
        EXPECT_TRUE(midi.openVirtualSource(QStringLiteral("In"), [](const unsigned char*, std::size_t) {}));
        EXPECT_EQ(audio.jackClientName(), midi.jackClientName());
    }
    if (was.isNull())
        qunsetenv("JACK_DEFAULT_SERVER");
    else
        qputenv("JACK_DEFAULT_SERVER", was);
}

} // namespace
