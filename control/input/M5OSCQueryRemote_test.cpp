// The remote as the mirror sees it, against the real registry of the protocol layer.
#include "control/input/M5OSCQueryRemote.h"

#include "platform/oscquery/DIZAZQueryRemoteServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// The mirror asks on its queue whether its remote is still listed while servers come and go on
// the main thread: the answer holds throughout, and the sanitizer sees no unordered read.
TEST(M5OSCQueryRemote, StaysListedWhileOtherServersComeAndGo)
{
    const QString host = QStringLiteral("127.0.0.1");
    const auto kept = DIZAZQueryRemoteServer::addServerAtAddress(host, 9);
    ASSERT_NE(kept, nullptr);
    const auto remote = M5OSCQueryRemote::forServer(kept);
    ASSERT_TRUE(remote->isListed());

    std::atomic<bool> stop{false};
    std::atomic<int> asked{0}, unlisted{0};
    std::thread asker([&] {
        while (!stop.load()) {
            if (!remote->isListed())
                ++unlisted;
            ++asked;
        }
    });
    for (int i = 0; i < 200 || asked.load() < 50; ++i) {
        const auto port = std::uint16_t(40000 + i % 4);
        if (!DIZAZQueryRemoteServer::addServerAtAddress(host, port)) {
            ADD_FAILURE() << "not added: " << port;
            break;
        }
        DIZAZQueryRemoteServer::removeServerAtAddress(host, port);
    }
    stop = true;
    asker.join();
    EXPECT_EQ(unlisted.load(), 0);

    DIZAZQueryRemoteServer::removeServerAtAddress(host, 9);
    EXPECT_FALSE(remote->isListed());
    EXPECT_TRUE(remote->isAlive()) << "held here";
}

} // namespace
