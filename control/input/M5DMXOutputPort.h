#pragma once
// A dedicated Art-Net output: 512 channel bytes that the DMX sender, the DMX fixtures and video
// to DMX fill (addressing the port by its position in the manager's dedicatedOutputs) before
// setting it changed; the manager's send pass transmits it. Publishes no nodes. Any thread.
#include "platform/lighting/DMXPort.h"

#include <QVariantMap>

#include <atomic>
#include <memory>

class M5DMXOutputPort : public DMXPort {
public:
    using Ptr = std::shared_ptr<M5DMXOutputPort>;

    M5DMXOutputPort() = default;

    QString description() const override;

    // {"subNet", "universe"}
    QVariantMap createSnapshot() const;
    void loadSnapshot(const QVariantMap& snapshot);

    // 1-based position given at creation or load; -1 until then.
    int portIndex() const { return portIndex_.load(); }
    void setPortIndex(int index) { portIndex_.store(index); }

private:
    std::atomic<int> portIndex_{-1};
};
