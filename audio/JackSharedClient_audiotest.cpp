// MIDI and audio on one JACK server that stops and starts again: both are on the program's one
// client, so the loss is met once (libjack crashes when two clients of a process lose their
// server), and both are back when the server is.
#include "platform/audio/PLJackBackend.h"
#include "platform/audio/tests/PLAudioJackTestReader.h"
#include "platform/basics/PLJackClient.h"
#include "platform/midi/PLMIDIJackBackend.h"
#include "platform/midi/PLMIDIManager.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <jack/jack.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>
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

        ASSERT_TRUE(server.start()) << server.log().right(2000).constData();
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

// Process work that stays in its call until it is let go (five seconds at most).
struct HeldWork {
    std::atomic<bool> inside{false}, release{false};
    static void run(jack_nframes_t, void* arg)
    {
        auto* w = static_cast<HeldWork*>(arg);
        if (w->release.load())
            return;
        w->inside.store(true);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!w->release.load() && std::chrono::steady_clock::now() < until) {
        }
        w->inside.store(false);
    }
};

// The server goes while a cycle is in the work: the process thread finishes that call before it
// learns of the loss, and the work's owner may free it as soon as removeProcess returns.
TEST(JackSharedClient, RemovingWorkWaitsForItsCallAlsoWhenTheServerHasJustGone)
{
    PLAudioJackTestServer server(QStringLiteral("mirx-held-%1").arg(getpid()));
    if (!server.start())
        GTEST_SKIP() << "jackd cannot be started here";
    PLLogCapture log;   // the client's thread logs the loss
    const auto jack = PLJackClient::acquire(QStringLiteral("MirxHeld"), server.name());
    ASSERT_TRUE(PLWaitFor([&] { return jack->isConnected(); }));
    HeldWork work;
    const int id = jack->addProcess(&HeldWork::run, &work);
    ASSERT_GE(id, 0);
    jack->setProcessGeneration(id, jack->generation());
    ASSERT_TRUE(PLWaitFor([&] { return work.inside.load(); }));
    server.stop();
    ASSERT_TRUE(PLWaitFor([&] { return !jack->isConnected(); }));
    ASSERT_TRUE(work.inside.load());
    std::thread letGo([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        work.release.store(true);
    });
    jack->removeProcess(id);
    EXPECT_FALSE(work.inside.load()) << "removeProcess returned while its work was still being called";
    letGo.join();
}

// A client's thread busy past the destructor's wait (libjack slow to answer, here a listener):
// the client is closed when the thread gets to it, and its callbacks never reach freed state.
TEST(JackSharedClient, AClientLetGoWhileItsThreadIsBusyClosesWhenTheThreadEnds)
{
    PLAudioJackTestServer server(QStringLiteral("mirx-busy-%1").arg(getpid()));
    if (!server.start())
        GTEST_SKIP() << "jackd cannot be started here";
    PLLogCapture log;
    const auto ports = [&] {
        QProcess lsp;
        lsp.start(QStringLiteral("jack_lsp"), {QStringLiteral("-s"), server.name()});
        lsp.waitForFinished(10000);
        return QString::fromUtf8(lsp.readAllStandardOutput());
    };
    auto jack = PLJackClient::acquire(QStringLiteral("MirxBusy"), server.name());
    ASSERT_TRUE(PLWaitFor([&] { return jack->isConnected(); }));
    struct Hold {
        std::atomic<bool> hold{true}, held{false};
    };
    const auto h = std::make_shared<Hold>();   // the listener may outlive this test's frame
    jack->addListener([h] {
        if (!h->hold.load())
            return;
        h->held.store(true);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (h->hold.load() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    ASSERT_TRUE(jack->withClient(jack->generation(), [](jack_client_t* c) {
        ASSERT_TRUE(jack_port_register(c, "probe", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0));
    }));
    ASSERT_TRUE(PLWaitFor([&] { return h->held.load(); }));
    ASSERT_TRUE(ports().contains(QStringLiteral("MirxBusy:probe")));
    jack.reset();   // gives up waiting for the thread
    EXPECT_EQ(log.count("the server does not answer"), 1);
    h->hold.store(false);
    EXPECT_TRUE(PLWaitFor([&] { return !ports().contains(QStringLiteral("MirxBusy:probe")); }))
        << "the client stays on the server after its thread ended";
}

// At quit every client closes before the application object goes, also one its users still hold
// (a device a layer keeps past its controller): its ports leave the server, its users find no
// connection from then on, and they go afterwards without waiting on it.
TEST(JackSharedClient, ClosingForExitClosesAClientItsUsersStillHold)
{
    // On the run's server (JACK_DEFAULT_SERVER), under names of this process's own: the machine
    // has room for few servers.
    const QString name = QStringLiteral("MirxExit-%1").arg(getpid());
    const auto ports = [&] {
        QProcess lsp;
        lsp.start(QStringLiteral("jack_lsp"), QStringList());
        lsp.waitForFinished(10000);
        return QString::fromUtf8(lsp.readAllStandardOutput());
    };
    auto audio = std::make_unique<PLJackBackend>(name);
    if (!audio->isAvailable())
        GTEST_SKIP() << "no JACK server runs (JACK_DEFAULT_SERVER=" << qgetenv("JACK_DEFAULT_SERVER").constData() << ")";
    std::atomic<int> calls{0};
    auto stream = audio->openOutput({QString(), 2, 0, 0}, [&](float*, std::uint32_t, std::uint64_t) { ++calls; });
    ASSERT_TRUE(stream);
    std::atomic<int> told{0};   // outlives the client, whose thread calls the listener
    const auto jack = PLJackClient::acquire(name);
    jack->addListener([&] { ++told; });
    const QString ours = jack->name() + QLatin1Char(':');
    ASSERT_TRUE(PLWaitFor([&] { return calls > 0 && ports().contains(ours); }));

    PLJackClient::closeForExit();
    EXPECT_FALSE(jack->isOpen());
    EXPECT_FALSE(jack->isConnected());
    EXPECT_FALSE(ports().contains(ours)) << qPrintable(ports());
    const int toldBefore = told, callsBefore = calls;
    // Another client coming would be told to a live one's listeners and run its cycles.
    const QByteArray other = QStringLiteral("MirxExitOther-%1").arg(getpid()).toUtf8();
    auto reader = std::make_unique<PLAudioJackTestReader>(other.constData());
    ASSERT_TRUE(reader->ok());
    ASSERT_TRUE(PLWaitFor([&] { return ports().contains(QString::fromUtf8(other) + QLatin1Char(':')); }));
    EXPECT_FALSE(stream->isRunning());
    EXPECT_EQ(told.load(), toldBefore);
    EXPECT_EQ(calls.load(), callsBefore);
    stream.reset();
    audio.reset();
}

// A server that stops answering at quit holds the MIDI manager's teardown no longer than the
// client's own bounded close: the ports still open go with the client, none is cut from its peers
// or renamed through the server one by one (each such call waited for the server for good).
TEST(JackSharedClient, TheMIDIManagersTeardownDoesNotWaitForAServerThatStoppedAnswering)
{
    PLAudioJackTestServer server(QStringLiteral("mirx-midistall-%1").arg(getpid()));
    if (!server.start())
        GTEST_SKIP() << "jackd cannot be started here";
    const QByteArray before = qgetenv("JACK_DEFAULT_SERVER");
    qputenv("JACK_DEFAULT_SERVER", server.name().toUtf8());
    auto backend = std::make_shared<PLMIDIJackBackend>(QStringLiteral("MirxMIDIStall"));
    PLMIDIManagerSettings s;
    s.clientName = QStringLiteral("MirxMIDIStall");
    s.backends = {backend};
    auto manager = std::make_unique<PLMIDIManager>(s);
    manager->generalInit();
    qputenv("JACK_DEFAULT_SERVER", before);
    ASSERT_TRUE(backend->isAvailable()) << server.log().constData();
    ASSERT_TRUE(manager->virtualSource() && manager->virtualDest());   // two ports of its own are open

    PLLogCapture log;
    ASSERT_EQ(::kill(pid_t(server.pid()), SIGSTOP), 0);
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread teardown([&manager, done] {
        manager->prepareToBeDeleted();
        done->store(true);
    });
    // The client's close gives up on the server after 5 s.
    const bool ended = PLWaitFor([&] { return done->load(); }, std::chrono::seconds(20));
    ::kill(pid_t(server.pid()), SIGCONT);
    teardown.join();
    EXPECT_TRUE(ended) << "the teardown waited for the stopped server";
    EXPECT_TRUE(log.has("the server does not answer")) << "the client's close gives up instead";
    EXPECT_FALSE(backend->isAvailable());
}

} // namespace
