/*
 * Exercises the registry with fake remotes, then a holder on top of it. The fixture feeds remotes
 * in directly, waits for their fetches and counts the update notifications, so each test can check
 * both the list and how often it was announced. The holder test takes one server name through
 * absence, arrival, going offline, removal and return.
 */
#include "control/input/M5OSCQueryManager.h"

#include "control/input/M5OSCQueryServerHolder.h"
#include "control/input/tests/OSCQueryTestRemote.h"
#include "platform/osc/OSCPacket.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

namespace {

struct HolderDelegate : M5OSCQueryServerHolderDelegate {
    int found = 0, offline = 0, messages = 0;
    void queryServerFoundAgain(const M5OSCQueryServer::Ptr&) override { ++found; }
    void queryServerGoingOffline(const M5OSCQueryServer::Ptr&) override { ++offline; }
    void queryServerReceivedOSCMessages(const M5OSCQueryServer::Ptr&, const QList<OSCMessage::Ptr>&) override { ++messages; }
};

class QueryRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        updates = PLObserverToken(NotificationCenter::defaultCenter().addObserver(
            kM5OSCQueryServersUpdatedNotification, nullptr, [this](const PLNotification&) { ++posted; }));
    }
    // The two parts make up the full name: "Alpha" and "x" are listed as "Alpha-x". With "answers"
    // false the root gets no answer, so the fetch cannot succeed.
    std::shared_ptr<FakeRemote> remote(const QString& bonjour, const QString& osc, bool answers = true)
    {
        auto r = std::make_shared<FakeRemote>();
        r->bonjour = bonjour;
        r->osc = osc;
        if (answers)
            r->answer("/", QJsonObject{{"FULL_PATH", "/"}});
        return r;
    }
    // Adds the remote and waits until its first fetch is through.
    void add(const std::shared_ptr<FakeRemote>& r)
    {
        registry->addRemote(r);
        PLWaitFor([&] { return !r->read(r->rootStalls).isEmpty(); });
        // The condition is never true, so this waits out its 30 ms, giving the completion time to
        // list the server, or an unwanted listing time to show up.
        PLWaitFor([] { return false; }, std::chrono::milliseconds(30));
    }
    QStringList names() const
    {
        QStringList out;
        for (const auto& s : registry->servers())
            out << s->fullName();
        return out;
    }

    M5OSCQueryManager::Ptr registry = M5OSCQueryManager::create(
        {[] { return QStringList{"127.0.0.1", "10.0.0.5"}; }, [] { return 3546; }}, [](double, std::function<void()>) {});
    int posted = 0;
    // Declared after "posted", so it is destroyed before the counter that its callback increments.
    PLObserverToken updates;
};

TEST_F(QueryRegistryTest, ListsFetchedServersSortedAndNeverItsOwn)
{
    PLLogCapture log;
    const auto own = remote("me", "Mirx6-OSCQuery");
    own->oscAddress = "10.0.0.5";
    own->oscPort = 3546;
    // Address and port are already known here, so the remote is turned away within the call and
    // the log can be checked without waiting.
    registry->addRemote(own);
    EXPECT_TRUE(log.has("this is our own query server!"));
    // The same machine on another port, and another machine on our port, are other servers.
    const auto b = remote("beta", "x"), a = remote("Alpha", "x"), a2 = remote("alpha", "y"), mute = remote("mute", "x", false);
    // "b" shares only our address and "a" only our port; neither alone makes a remote our own.
    b->oscAddress = "127.0.0.1";
    b->oscPort = 9000;
    a->oscAddress = "10.0.0.9";
    a->oscPort = 3546;
    for (const auto& r : {b, a, a2, mute})
        add(r);
    EXPECT_EQ(names(), QStringList({"Alpha-x", "alpha-y", "beta-x"}));
    // One post for each listed server; our own and the mute one add none.
    EXPECT_EQ(posted, 3);
    EXPECT_EQ(registry->findServerWithFullName("alpha-x"), nullptr) << "look-ups are case-sensitive";
    EXPECT_EQ(registry->findServerWithFullName("alpha-y")->fullName(), "alpha-y");
    // Both "Alpha-x" and "beta-x" carry this name; the first in sort order is returned.
    EXPECT_EQ(registry->findServerWithName("x")->fullName(), "Alpha-x");
    EXPECT_EQ(registry->findDefaultServer()->fullName(), "Alpha-x");
    EXPECT_EQ(registry->findServerWithName(QString()), nullptr);

    // A remote whose OSC address turns out to be ours once fetched is dropped then.
    const auto late = remote("late", "Mirx6-OSCQuery");
    // Address and port are filled in only after this call, so the check made on the announcement
    // cannot match them and the one after the fetch has to. That is why add() is not used here.
    registry->addRemote(late);
    late->oscAddress = "127.0.0.1";
    late->oscPort = 3546;
    PLWaitFor([&] { return !late->read(late->rootStalls).isEmpty(); });
    PLWaitFor([] { return false; }, std::chrono::milliseconds(30));
    EXPECT_EQ(names().size(), 3);

    registry->removeRemote(a2->id());
    EXPECT_EQ(names(), QStringList({"Alpha-x", "beta-x"}));
    EXPECT_EQ(posted, 4);
    registry->removeRemote(a2->id());
    registry->removeRemote(nullptr);
    EXPECT_EQ(posted, 4) << "nothing removed, nothing posted";
}

TEST_F(QueryRegistryTest, HolderKeepsTheNameWhileTheServerIsAway)
{
    const auto holder = M5OSCQueryServerHolder::create(registry);
    const auto d = std::make_shared<HolderDelegate>();
    holder->setDelegate(d);

    // A snapshot naming a server that is not there yet: no server, the name kept.
    holder->loadSnapshot({{"desiredFullName", "peer-synth"}});
    EXPECT_EQ(holder->server(), nullptr);
    EXPECT_EQ(holder->createSnapshot(), QVariantMap({{"desiredFullName", "peer-synth"}}));
    holder->setServerWithFullName("peer-synth");   // the same name again: nothing

    auto r = remote("peer", "synth");
    // Nothing is called on the holder: the listing alone must lead it to the server it was waiting
    // for.
    add(r);
    ASSERT_NE(holder->server(), nullptr);
    EXPECT_EQ(d->found, 1);
    // Held weakly so that the test does not keep the proxy alive, which lets the later expired()
    // check show that the registry's reference was the last.
    const std::weak_ptr<M5OSCQueryServer> first = holder->server();

    // Messages are relayed; going offline leaves the proxy but keeps the name.
    const QByteArray empty = OSCPacket::createWithBundle({})->data();
    // A bundle without messages still reaches the delegate, once per packet.
    first.lock()->remoteServerReceivedOSCPacket(nullptr, empty.constData(), empty.size());
    EXPECT_EQ(d->messages, 1);
    first.lock()->remoteServerWentOffline(nullptr);
    EXPECT_EQ(d->offline, 1);
    EXPECT_EQ(holder->server(), nullptr);
    EXPECT_EQ(holder->desiredFullName(), "peer-synth");

    // The registry drops it; a server of that name comes back and is found again.
    registry->removeRemote(r->id());
    EXPECT_TRUE(first.expired());
    // A new remote with a new id: the holder can recognise it by its full name only.
    r = remote("peer", "synth");
    add(r);
    ASSERT_NE(holder->server(), nullptr);
    EXPECT_EQ(d->found, 2);

    // Choosing none clears the name; nothing is written then.
    holder->setServerWithFullName(QString());
    EXPECT_EQ(holder->server(), nullptr);
    EXPECT_TRUE(holder->createSnapshot().isEmpty());
    // "peer-synth" is the only server listed, so it is the default, and choosing it sets the
    // desired name again.
    holder->selectDefaultServer();
    EXPECT_EQ(holder->desiredFullName(), "peer-synth");

    holder->prepareToBeDeleted();
    EXPECT_EQ(holder->server(), nullptr);
    EXPECT_EQ(holder->createSnapshot(), QVariantMap({{"desiredFullName", "peer-synth"}}));
    // After teardown the holder ignores a new choice, so its snapshot still gives the last name.
    holder->setServerWithFullName("other");
    EXPECT_EQ(holder->createSnapshot().value("desiredFullName"), "peer-synth");
}

} // namespace
