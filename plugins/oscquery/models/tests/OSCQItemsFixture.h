#pragma once
// What the remote-item tests share: an owner standing in for the OSCQuery Client plugin, a mirror
// on a stand-in remote (whose LISTEN and IGNORE requests it records), node values of given types,
// and a recorder of the messages a send node receives. The items publish in the program's own
// address space; the fixture removes their nodes afterwards.
#include "control/input/M5OSCNodeValue.h"
#include "control/input/M5OSCQueryServer.h"
#include "control/input/tests/OSCQueryTestRemote.h"
#include "plugins/oscquery/models/OSCQRemoteItemOwner.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCNodeDelegateProtocol.h"
#include "ui/builder/models/UIBuilderItem.h"

#include <gtest/gtest.h>

#include <QJsonArray>

#include <mutex>

struct FakeItemOwner : OSCQRemoteItemOwner {
    std::shared_ptr<M5OSCQueryServer> mirror;
    QString name = QStringLiteral("OSCQ Client");
    bool gone = false;
    mutable std::mutex lock;
    QList<std::shared_ptr<UIBuilderItem>> used;
    int uninspectAlls = 0;

    std::shared_ptr<M5OSCQueryServer> server() const override { return mirror; }
    QString pluginName() const override { return name; }
    bool ownerDeleted() const override { return gone; }
    void remoteItemUsed(const std::shared_ptr<UIBuilderItem>& item) override
    {
        std::lock_guard g(lock);
        used << item;
    }
    void uninspectOSCQClientItems() override { ++uninspectAlls; }
    qsizetype usedCount() const
    {
        std::lock_guard g(lock);
        return used.size();
    }
};

struct MessageRecorder : OSCNodeDelegateProtocol {
    QList<OSCMessage::Ptr> got;
    void node(const std::shared_ptr<OSCNode>&, const std::shared_ptr<OSCMessage>& message) override { got << message; }
};

class OSCQItemsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mirror = M5OSCQueryServer::createWithRemote(remote, [](double, std::function<void()>) {});
        ASSERT_NE(mirror, nullptr);
        owner->mirror = mirror;
    }
    void TearDown() override
    {
        for (const char* top : {"/OSCQ Client", "/Renamed"})
            space()->setNode(nullptr, QString::fromLatin1(top));
    }
    static std::shared_ptr<OSCAddressSpace> space() { return OSCAddressSpace::mainAddressSpace(); }
    static OSCNode::Ptr node(const QString& address) { return space()->findNodeForAddress(address); }
    // A recorder bound to the node at the address (made when missing); keep it alive while used.
    static std::shared_ptr<MessageRecorder> record(const QString& address)
    {
        auto recorder = std::make_shared<MessageRecorder>();
        space()->findNodeForAddress(address, true)->addDelegate(recorder);
        return recorder;
    }
    static M5OSCNodeValue::Ptr nodeValue(const QString& types, const QJsonArray& values)
    {
        return M5OSCNodeValue::createWithTypeString(types, values, QJsonValue(), QStringLiteral("/remote/n"));
    }
    static OSCMessage::Ptr message(const QList<OSCValue::Ptr>& values)
    {
        auto m = OSCMessage::createWithAddress(QStringLiteral("/synth/cutoff"));
        for (const auto& v : values)
            m->addValue(v);
        return m;
    }
    QStringList listens() const { return remote->read(remote->listens); }
    QStringList ignores() const { return remote->read(remote->ignores); }

    std::shared_ptr<FakeRemote> remote = std::make_shared<FakeRemote>();
    std::shared_ptr<FakeItemOwner> owner = std::make_shared<FakeItemOwner>();
    M5OSCQueryServer::Ptr mirror;
};
