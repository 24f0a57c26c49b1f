// A holder's changes reach its panel's relay from any thread, coalesced into one call on the
// receiver's thread, and never once the relay is detached or gone.
#include "hosts/HolderChangeObservers.h"
#include "hosts/HolderChangeRelay.h"

#include "platform/testing/PLWaitFor.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

namespace {
enum class Change { Items, Values };
}

TEST(HolderChangeRelay, ChangesFromAnotherThreadArriveOnceOnTheReceiversThread)
{
    HolderChangeObservers<Change> observers;
    QObject receiver;
    QList<int> applied;
    auto relay = std::make_shared<HolderChangeRelay>(&receiver, [&](int bits) {
        EXPECT_EQ(QThread::currentThread(), receiver.thread());
        applied << bits;
    });
    const qint64 token = observers.addRelay(relay);
    EXPECT_NE(token, 0);
    EXPECT_EQ(observers.addRelay(nullptr), 0);

    std::thread([&] {
        observers.notify(Change::Values);
        observers.notify(Change::Items);
        observers.notify(Change::Values);
    }).join();
    EXPECT_TRUE(PLWaitFor([&] { return !applied.isEmpty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(applied, QList<int>{(1 << int(Change::Items)) | (1 << int(Change::Values))});

    // Detached (the panel going): marks queue nothing.
    relay->detach();
    observers.notify(Change::Items);
    QCoreApplication::processEvents();
    EXPECT_EQ(applied.size(), 1);

    // Gone: the holder holds it only weakly.
    relay.reset();
    observers.notify(Change::Values);
    observers.remove(token);
    QCoreApplication::processEvents();
    EXPECT_EQ(applied.size(), 1);
}
