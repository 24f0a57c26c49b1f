#pragma once
// The tests' other programs on a JACK server (tests/peers), each a client of its own process:
// libjack mishandles a second client in one process (its close can wait for good on a lock that
// the client's cancelled notification thread held, and every client of the process with it), so
// a test process has only our client. Here: where the build put a peer program, and the MIDI
// clock peer (mirx_peer_jackclock), driven over its standard input and output.
#include "platform/testing/PLChildProcess.h"
#include "platform/testing/PLWaitFor.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <utility>

// The peer program of that name: beside the test programs' folders of the build, in tests/peers.
inline QString PLJackTestPeerProgram(const QString& name)
{
    QDir dir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
    for (int up = 0; up < 8; ++up, dir.cdUp())
        if (const QString p = dir.filePath(QStringLiteral("tests/peers/") + name); QFileInfo(p).isExecutable())
            return p;
    return name;
}

// Asks a peer to quit and waits until its client is gone from the server (or kills it).
inline void PLJackTestPeerQuit(PLChildProcess& peer)
{
    if (!peer.isRunning())
        return;
    peer.write("quit\n");
    if (!peer.waitForFinished(5000)) {
        peer.kill();
        peer.waitForFinished(5000);
    }
}

// mirx_peer_jackclock on the default server (JACK_DEFAULT_SERVER as this process has it when
// made): its input "clock in" (named as asked) and its output, every message that reaches its
// inputs with the frame it came on. Any thread; one lock.
class PLJackClockTestPeer {
public:
    struct Event {
        int input = 0;            // 0: the clock input, 1: "bare in"
        std::uint64_t frame = 0;  // JACK frame time
        std::int64_t hostNs = -1; // that frame in CLOCK_MONOTONIC ns; -1: the server had no estimate
        QByteArray bytes;
    };

    // Returns once its client is open or it failed; a program that cannot start stops the test (it
    // would skip every case as if no server ran).
    explicit PLJackClockTestPeer(const QString& name, const QString& inPort = QStringLiteral("clock in"),
                                 const QString& outPort = QStringLiteral("clock out"))
    {
        const QString program = PLJackTestPeerProgram(QStringLiteral("mirx_peer_jackclock"));
        if (!peer_.start(program, {name, inPort, outPort}))
            qFatal("the JACK peer program %s cannot be started", qPrintable(program));
        std::lock_guard g(lock_);
        PLWaitFor([&] {
            pump(20);
            for (const QString& l : std::as_const(lines_))
                if (l.startsWith(QLatin1String("ready ")))
                    name_ = l.mid(6);
            return !name_.isEmpty() || !peer_.isRunning();
        });
        lines_.clear();
    }
    // Its client is gone from the server when this returns (or the peer was killed).
    ~PLJackClockTestPeer()
    {
        std::lock_guard g(lock_);
        PLJackTestPeerQuit(peer_);
    }
    PLJackClockTestPeer(const PLJackClockTestPeer&) = delete;
    PLJackClockTestPeer& operator=(const PLJackClockTestPeer&) = delete;

    bool ok() const { return !name_.isEmpty(); }
    QString clientName() const { return name_; }
    bool isRunning()
    {
        std::lock_guard g(lock_);
        return peer_.isRunning();
    }
    // What it said to its error output (libjack's complaints), for a failure message.
    QByteArray errors()
    {
        std::lock_guard g(lock_);
        return peer_.readAllStandardError();
    }

    // One command line (JackClockPeer.cpp lists them); true on its "ok". `printed`: the lines it
    // gave before that answer, events left out.
    bool command(const QString& line, QStringList* printed = nullptr)
    {
        std::lock_guard g(lock_);
        if (!peer_.isRunning())
            return false;
        lines_.clear();
        peer_.write(line.toUtf8() + '\n');
        const QString yes = QStringLiteral("ok ") + line, no = QStringLiteral("error ") + line;
        bool answered = false, said = false;
        PLWaitFor([&] {
            pump(20);
            while (!lines_.isEmpty() && !answered) {
                const QString l = lines_.takeFirst();
                answered = l == yes || l == no;
                said = l == yes;
                if (!answered && printed)
                    printed->append(l);
            }
            return answered || !peer_.isRunning();
        });
        return said;
    }

    // What reached its inputs since the last call.
    QList<Event> take()
    {
        std::lock_guard g(lock_);
        pump(0);
        return std::exchange(events_, {});
    }

private:
    // Under the lock: its lines so far, waiting `ms` for some; events apart from the rest.
    void pump(int ms)
    {
        peer_.waitForReadyRead(ms);
        partial_ += peer_.readAllStandardOutput();
        for (qsizetype end; (end = partial_.indexOf('\n')) >= 0;) {
            const QByteArray line = partial_.left(end);
            partial_.remove(0, end + 1);
            if (line.startsWith("in ")) {
                const QList<QByteArray> f = line.split(' ');
                if (f.size() == 5)
                    events_.append({f[1].toInt(), f[2].toULongLong(), f[3].toLongLong(), QByteArray::fromHex(f[4])});
            } else if (line != "xrun") {
                lines_.append(QString::fromUtf8(line));
            }
        }
    }

    std::mutex lock_;
    PLChildProcess peer_;
    QByteArray partial_;
    QList<Event> events_;
    QStringList lines_;   // besides events, not yet looked at
    QString name_;
};
