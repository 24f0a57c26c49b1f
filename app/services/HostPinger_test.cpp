/*
 * Drives the pinger through its static entry points and records each answer together with the time
 * it came. Cases that expect an answer wait until the block has run. Cases that expect silence, or
 * no second call, wait on a condition that is never true, so the full time passes and a stray call
 * would be recorded. Real probes stay on loopback, and LateProbe stands in where the moment of the
 * answer matters.
 */
#include "app/services/HostPinger.h"

#include "platform/foundation/PLNetwork.h"
#include "platform/testing/PLWaitFor.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Answers only when told, after the pinger may have given up.
class LateProbe : public HostPinger::Probe {
public:
    explicit LateProbe(int answerAfterMs) : answerAfterMs_(answerAfterMs) {}
    void start(const QHostAddress&, quint16, QObject*, std::function<void(bool)> done) override
    {
        // The timer has no context object and the lambda holds its own copy of done, so the answer
        // still comes after this probe has been destroyed.
        QTimer::singleShot(answerAfterMs_, [done] { done(true); });
    }

private:
    int answerAfterMs_;
};

struct Answers {
    QList<bool> got;
    qint64 atMs = -1;
    QElapsedTimer clock;
    Answers() { clock.start(); }
    HostPinger::Block block()
    {
        // The block keeps a pointer to this object, so an Answers must stay in place until its
        // ping can no longer answer.
        return [this](bool ok) {
            got << ok;
            atMs = clock.elapsed();
        };
    }
};

} // namespace

TEST(HostPinger, BadArgumentsStartNothing)
{
    Answers a;
    HostPinger::pingAddressString(QStringLiteral("127.0.0.1"), 0, a.block());
    HostPinger::pingAddressString(QStringLiteral("127.0.0.1"), -1, a.block());
    HostPinger::pingAddressString(QString(), 5, a.block());
    HostPinger::pingAddressString(QStringLiteral("127.0.0.1"), 5, HostPinger::Block());
    PLWaitFor([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_TRUE(a.got.isEmpty());
}

TEST(HostPinger, AnsweringLoopbackIsReachableWellWithinTheTimeOut)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    struct Case {
        const char* name;
        std::function<std::unique_ptr<HostPinger::Probe>()> probe;
    } cases[] = {
        {"echo, or its connect where echo sockets are refused", [] { return HostPinger::makeEchoProbe(); }},
        {"connect", [] { return HostPinger::makeConnectProbe(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Answers a;
        HostPinger::pingAddressString(QStringLiteral("127.0.0.1"), 5, a.block(), server.serverPort(), c.probe());
        ASSERT_TRUE(PLWaitFor([&] { return !a.got.isEmpty(); }, std::chrono::seconds(10)));
        // A second call of the block would land in these extra 100 ms.
        PLWaitFor([] { return false; }, std::chrono::milliseconds(100));
        EXPECT_EQ(a.got, QList<bool>{true});
        // Half the 5 s time-out, so an answer caused by the time-out could not pass.
        EXPECT_LT(a.atMs, 2500);
    }
}

TEST(HostPinger, NoAnswerIsNoOnceAtTheTimeOutAndALateAnswerCallsNothing)
{
    Answers a;
    // The time-out falls at 300 ms, the probe answers YES at 600 ms and the check comes at 900 ms,
    // when both have happened.
    HostPinger::pingAddressString(QStringLiteral("127.0.0.1"), 0.3, a.block(), 1, std::make_unique<LateProbe>(600));
    PLWaitFor([] { return false; }, std::chrono::milliseconds(900));
    EXPECT_EQ(a.got, QList<bool>{false});
    EXPECT_GE(a.atMs, 290);
}

TEST(HostPinger, ARefusedConnectionAndAForeignHostUnderLoopbackAreNo)
{
    quint16 closedPort;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        // The port is noted before the server closes at the end of this block; afterwards nothing
        // listens there and a connect is refused.
        closedPort = probe.serverPort();
    }
    Answers refused;
    HostPinger::pingAddressString(QStringLiteral("127.0.0.1"), 5, refused.block(), closedPort,
                                  HostPinger::makeConnectProbe());
    ASSERT_TRUE(PLWaitFor([&] { return !refused.got.isEmpty(); }, std::chrono::seconds(10)));
    EXPECT_EQ(refused.got, QList<bool>{false});
    EXPECT_LT(refused.atMs, 2500);

    if (!PLNetworkLoopbackOnly())
        GTEST_SKIP() << "MIRX_NETWORK is not loopback here";
    Answers foreign;
    // This probe would say YES at once, so a NO can only come from the loopback rule.
    HostPinger::pingAddressString(QStringLiteral("192.0.2.1"), 5, foreign.block(), 443,
                                  std::make_unique<LateProbe>(0));
    ASSERT_TRUE(PLWaitFor([&] { return !foreign.got.isEmpty(); }, std::chrono::seconds(10)));
    EXPECT_EQ(foreign.got, QList<bool>{false});
}
