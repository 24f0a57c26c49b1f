#pragma once
// How one fullscreen window model uses one screen: the screen's position in the screen list
// (0 is the main screen, and also the position of its display in the mode's display list),
// whether it takes part, and its mirroring. Stored as a small snapshot ("idx", "enbl", "flipH",
// "flipV") inside the window model's.
// Main thread; the fields are atomics, so a cell and the recalculation may read them anywhere.
#include "platform/foundation/MirxObject.h"

#include <QVariantMap>

#include <atomic>
#include <memory>

class PCFDisplayModel : public MirxObject {
public:
    static std::shared_ptr<PCFDisplayModel> create();
    // Null for a snapshot that is not a dictionary. Missing or wrong-typed keys keep the defaults.
    static std::shared_ptr<PCFDisplayModel> createWithSnapshot(const QVariant& snapshot);

    QVariantMap createSnapshot() const;
    void loadSnapshot(const QVariantMap& snapshot);
    QString description() const override;   // "<PCFDisplayModel i (e, h-v)>"

    qint64 displayIndex() const { return displayIndex_.load(); }
    void setDisplayIndex(qint64 index) { displayIndex_.store(index); }
    bool enabled() const { return enabled_.load(); }
    void setEnabled(bool flag) { enabled_.store(flag); }
    bool flipH() const { return flipH_.load(); }
    void setFlipH(bool flag) { flipH_.store(flag); }
    bool flipV() const { return flipV_.load(); }
    void setFlipV(bool flag) { flipV_.store(flag); }

private:
    std::atomic<qint64> displayIndex_{0};
    std::atomic<bool> enabled_{false};
    std::atomic<bool> flipH_{false};
    std::atomic<bool> flipV_{false};
};
