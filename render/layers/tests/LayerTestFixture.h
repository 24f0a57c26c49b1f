#pragma once
// The layers' GL tests: the layers subsystem set up, the main canvas (layers read it for their
// surface and thumbnails) at a small size, and helpers to load generated pictures, run canvas
// passes on a thread of their own and read "Main Output" back. Every layer a test makes is
// deleted from the canvas afterwards.
#include "app/canvas/Canvas.h"
#include "app/canvas/CanvasRenderContext.h"
#include "control/input/M5OSCManager.h"
#include "control/routing/PLNodeReceiver.h"
#include "control/routing/PLTapSend.h"
#include "media/players/FilePlayer.h"
#include "media/players/PLGeneratedPictureFile.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testing/PLWaitFor.h"
#include "render/layers/Layer.h"
#include "render/layers/LayerSrcController.h"
#include "render/layers/LayersSetUp.h"

#include <QCoreApplication>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

// Records the values dispatched to one node.
class NodeRecorder : public OSCNodeDelegateProtocol {
public:
    void node(const std::shared_ptr<OSCNode>&, const std::shared_ptr<OSCMessage>& msg) override
    {
        std::lock_guard g(lock);
        values.append(msg->calculateFloatValue());
    }
    QList<float> taken()
    {
        std::lock_guard g(lock);
        return values;
    }
    std::mutex lock;
    QList<float> values;
};

// An OSC input and an output to it on loopback: an item bound to "/OSC<path>" is driven by
// sending to <path>.
class OSCLoopback {
public:
    OSCLoopback() : defaults_(dir_.filePath(QStringLiteral("Defaults.plist")))
    {
        manager_ = M5OSCManager::create(OSCAddressSpace::mainAddressSpace(), &defaults_);
        if (const OSCInPort::Ptr in = manager_->createNewInputForPort(0))
            out_ = manager_->createNewOutputToAddress(QStringLiteral("127.0.0.1"), in->port(), QStringLiteral("to ourselves"));
    }
    ~OSCLoopback()
    {
        manager_->prepareToBeDeleted();
        OSCAddressSpace::mainAddressSpace()->setNode(nullptr, QStringLiteral("/OSC"));
    }
    bool ok() const { return dir_.isValid() && out_ != nullptr; }
    // A receiver of the item that listens to the path.
    template <class Item>
    bool bind(Item& item, const QString& path)
    {
        const QString address = QStringLiteral("/OSC") + path;
        OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address, true);
        auto receiver = item.createNewReceiver();
        if (!receiver)
            return false;
        receiver->setSrcString(address);
        receiver->setEnabled(true);
        return true;
    }
    // Sends the value to the path until `arrived` holds (UDP may drop one).
    template <class Pred>
    bool sendUntil(const QString& path, float value, Pred arrived)
    {
        auto msg = OSCMessage::createWithAddress(path);
        msg->addFloat(value);
        return PLWaitFor([&] {
            out_->sendThisMessage(msg);
            return arrived();
        });
    }

private:
    QTemporaryDir dir_;
    UserDefaults defaults_;
    std::shared_ptr<M5OSCManager> manager_;
    OSCOutPort::Ptr out_;
};

class LayerFixture : public ::testing::Test {
protected:
    static constexpr int kCanvasWidth = 64;
    static constexpr int kCanvasHeight = 36;

    void SetUp() override
    {
        LayersSetUp::initialize();
        Canvas::initialize();
        canvas = Canvas::mainCanvas();
        ASSERT_NE(canvas, nullptr);
        ASSERT_NE(CanvasRenderContext::sharedDevice(), nullptr) << "needs a GL 4.5 core context";
        canvas->setCanvasSize(QSizeF(kCanvasWidth, kCanvasHeight));
    }
    void TearDown() override
    {
        canvas->deleteAllLayers();
        for (const auto& layer : made)
            layer->prepareToBeDeleted();
        made.clear();
        recorders.clear();
        OSCAddressSpace::mainAddressSpace()->setNode(nullptr, QStringLiteral("/Layers"));
    }

    // A named source layer, not in the canvas yet.
    std::shared_ptr<Layer> makeLayer(const QString& name, bool group = false)
    {
        auto layer = Layer::create();
        EXPECT_NE(layer, nullptr);
        if (!layer)
            return nullptr;
        if (group)
            layer->setGroupFlag(true);
        if (!name.isEmpty())
            layer->setLayerName(name);
        made.append(layer);
        return layer;
    }
    // A named layer on top of the canvas playing a solid picture of the given size.
    std::shared_ptr<Layer> addSolidLayer(const QString& name, const QColor& color, const QSizeF& size,
                                         const std::shared_ptr<Layer>& inGroup = nullptr)
    {
        auto layer = makeLayer(name);
        canvas->insertLayers({layer}, 0, inGroup);
        loadPicture(layer, PLGeneratedPictureFile::create(PLGeneratedPictureFile::solid, color), size);
        return layer;
    }
    static std::shared_ptr<FilePlayer> playerOf(const std::shared_ptr<Layer>& layer)
    {
        const auto src = layer ? layer->srcController() : nullptr;
        return src ? src->filePlayer() : nullptr;
    }
    static void loadPicture(const std::shared_ptr<Layer>& layer, const std::shared_ptr<PLFile>& file, const QSizeF& size)
    {
        auto player = playerOf(layer);
        ASSERT_NE(player, nullptr);
        player->setPlayerSize(size);
        layer->loadFile(file);
        ASSERT_TRUE(settleOn(player, file));
    }
    // Triggers reach the player's pipeline asynchronously: waits until `file` (null: nothing) is
    // installed and nothing is under way, then runs the owner's queued calls.
    static bool settleOn(const std::shared_ptr<FilePlayer>& player, const std::shared_ptr<PLFile>& file)
    {
        const bool ok = PLWaitFor([&] {
            return player->settledFile() == file && !player->busy() && player->sourceLoadingCount() == 0
                && (file ? player->currentSource() != nullptr : player->currentSource() == nullptr);
        });
        QCoreApplication::processEvents();
        return ok;
    }
    // A canvas pass (and its upkeep) on a thread of its own, as the render loop runs it.
    void canvasPass()
    {
        std::thread([this] {
            canvas->renderCallback();
            canvas->renderUpkeep();
        }).join();
    }
    // One layer's pass alone.
    static void layerPass(const std::shared_ptr<Layer>& layer)
    {
        std::thread([&] { layer->renderCallback(); }).join();
    }
    QImage mainOutput() const
    {
        const auto tap = canvas->sTap();
        const auto image = tap ? tap->allocAndSafelyGetBuffer() : nullptr;
        return image ? CreateCGImageRefFromPLMTLTextureImage(image) : QImage();
    }
    std::shared_ptr<NodeRecorder> listen(const QString& address)
    {
        auto rec = std::make_shared<NodeRecorder>();
        if (auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address))
            node->addDelegate(rec);
        else
            ADD_FAILURE() << "no node at " << qPrintable(address);
        recorders.append(rec);
        return rec;
    }

    Canvas* canvas = nullptr;
    QList<std::shared_ptr<Layer>> made;
    QList<std::shared_ptr<NodeRecorder>> recorders;
};
