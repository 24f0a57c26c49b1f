#pragma once
// Small fixtures for the layer mix tests: a canvas holding a layer list, and an input delegate
// that keeps what a device delivers.
#include "app/canvas/LayerTreeItem.h"
#include "audio/PLAudioDeviceDelegate.h"
#include "platform/audio/PLAudioPCMBuffer.h"

#include <QCoreApplication>

#include <memory>
#include <mutex>
#include <vector>

class TestMixCanvas : public LayerTreeItem {
public:
    TestMixCanvas() : LayerTreeItem(false), members(std::make_shared<CanvasLayerArray>()) {}
    QString layerName() const override { return QStringLiteral("Canvas"); }
    bool groupFlag() const override { return false; }
    bool isCanvas() const override { return true; }
    std::shared_ptr<CanvasLayerArray> layerArray() const override { return members; }
    std::shared_ptr<CanvasLayerArray> members;
};

// Called on the mix queue: read `left` and `right` through leftCopy() while a mixer runs on its
// own timer.
class TestMixListener : public PLAudioInputDeviceDelegate {
public:
    void audioDeviceDidReceiveAudioBuffer(PLAudioDevice*, const PLAudioPCMBuffer& buffer, const PLAudioTime*) override
    {
        std::lock_guard g(lock);
        for (uint32_t i = 0; i < buffer.frameLength(); ++i) {
            left.push_back(buffer.floatChannelData()[0][i]);
            right.push_back(buffer.floatChannelData()[buffer.channelCount() > 1 ? 1 : 0][i]);
        }
    }
    void audioDeviceWasRemoved(PLAudioDevice*) override {}
    std::vector<float> leftCopy()
    {
        std::lock_guard g(lock);
        return left;
    }
    std::mutex lock;
    std::vector<float> left, right;
};

// Runs the membership updates queued on the main thread.
inline void settleMixUpdates()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}
