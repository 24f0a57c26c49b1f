#include "audio/PLAudioManager.h"

#include "app/canvas/LayerTreeItem.h"
#include "audio/PLAudioDevice.h"
#include "audio/PLLayerMixAudioDevice.h"
#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

namespace {

struct ManagerFixture : ::testing::Test {
    void SetUp() override
    {
        token = NotificationCenter::defaultCenter().addObserver(PLAudioDevicesChangedNotification, nullptr,
                                                                [this](const PLNotification&) { ++posts; });
    }
    void TearDown() override
    {
        NotificationCenter::defaultCenter().removeObserver(token);
        auto& m = PLAudioManager::defaultManager();
        for (const auto& d : m.allDevices().lockCreateArrayCopy())
            m.removeDevice(d, false);
        for (const char* uid : {"x"})
            m.stopIgnoringDeviceWithUID(QLatin1String(uid));
    }
    static std::shared_ptr<PLAudioDevice> device(const char* name, const char* uid)
    {
        auto d = std::make_shared<PLAudioDevice>(QLatin1String(name), QLatin1String(uid));
        d->setMirxName(QLatin1String(name));
        return d;
    }
    NotificationCenter::Token token = 0;
    int posts = 0;
};

QStringList names(const PLAudioDeviceArray& list)
{
    QStringList out;
    for (const auto& d : list.lockCreateArrayCopy())
        out << d->MirxName();
    return out;
}

// A bare group for the mix device to point at.
class Group : public LayerTreeItem {
public:
    Group() : LayerTreeItem(false) {}
    QString layerName() const override { return QStringLiteral("G"); }
    bool groupFlag() const override { return true; }
    std::shared_ptr<CanvasLayerArray> layerArray() const override { return nullptr; }
};

} // namespace

TEST_F(ManagerFixture, AddsOnceSortedAndPostsEachChange)
{
    auto& m = PLAudioManager::defaultManager();
    auto b = device("B", "b"), a = device("A", "a");
    m.addInputDevice(b, false);
    m.addInputDevice(a, false);
    m.addInputDevice(a, false);         // already listed
    m.addInputDevice(nullptr, false);   // ignored
    EXPECT_EQ(names(m.allDevices()), (QStringList{"A", "B"}));
    EXPECT_EQ(names(m.inputs()), (QStringList{"A", "B"}));
    EXPECT_EQ(posts, 2);

    m.renameDevice(a, QStringLiteral("C"), a->deviceUID());
    EXPECT_EQ(names(m.allDevices()), (QStringList{"B", "C"}));
    m.removeDevice(b, false);
    m.removeDevice(b, false);   // not listed any more: posts all the same
    EXPECT_EQ(names(m.allDevices()), (QStringList{"C"}));
    EXPECT_EQ(posts, 4);   // the rename's post is coalesced and has not run
}

TEST_F(ManagerFixture, IgnoredDevicesStayOut)
{
    auto& m = PLAudioManager::defaultManager();
    m.ignoreDeviceWithUID(QStringLiteral("x"));
    m.addInputDevice(device("X", "x"), false);
    EXPECT_EQ(m.allDevices().lockCount(), 0);
    EXPECT_EQ(posts, 0);
}

TEST_F(ManagerFixture, MixDeviceNeedsAGroupAndAName)
{
    auto group = std::make_shared<Group>();
    EXPECT_EQ(PLLayerMixAudioDevice::createWithGroup(nullptr, QStringLiteral("G")), nullptr);
    EXPECT_EQ(PLLayerMixAudioDevice::createWithGroup(group, QString()), nullptr);
    EXPECT_EQ(PLLayerMixAudioDevice::createWithCanvas(nullptr), nullptr);
    auto canvasMix = PLLayerMixAudioDevice::createWithCanvas(group);
    ASSERT_NE(canvasMix, nullptr);
    EXPECT_EQ(canvasMix->MirxName(), QStringLiteral("Main Output"));

    auto mix = PLLayerMixAudioDevice::createWithGroup(group, QStringLiteral("G"));
    ASSERT_NE(mix, nullptr);
    EXPECT_EQ(mix->mixSource(), group);
    PLAudioManager::defaultManager().addInputDevice(mix, false);
    mix->setGroupName(QStringLiteral("G2"));
    EXPECT_EQ(names(PLAudioManager::defaultManager().allDevices()), (QStringList{"G2"}));
    mix->prepareToBeDeleted();
    EXPECT_EQ(mix->mixSource(), nullptr);
    mix->setGroupName(QStringLiteral("G3"));   // torn down: ignored
    EXPECT_EQ(mix->MirxName(), QStringLiteral("G2"));
}
