#pragma once
// One fullscreen window model: the screens it spans (one display model per screen position it
// knows, kept dense so that the entry at position i has index i) and the sizing mode by which the
// canvas is fitted into the union of those screens (0 fit, 1 fill, 2 stretch, 3 copy).
// Snapshot: "displays" (the display models' snapshots, in order) and "sizingMode".
// Main thread; the display-model list is copied under a small lock, so the recalculation and the
// tables may read it from anywhere.
#include "app/modes/PCFDisplayModel.h"

#include <QList>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>

class PCFWinModel : public MirxObject {
public:
    static std::shared_ptr<PCFWinModel> create();
    // Null for a snapshot that is not a dictionary.
    static std::shared_ptr<PCFWinModel> createWithSnapshot(const QVariant& snapshot);

    QVariantMap createSnapshot() const;
    // Replaces every display model by those of the snapshot (entries that are no dictionary are
    // skipped); a missing or unreadable "sizingMode" is 0.
    void loadSnapshot(const QVariantMap& snapshot);
    QString description() const override;   // "<PCFWinModel [...]>"
    QString displayIndexesString() const;

    QList<std::shared_ptr<PCFDisplayModel>> displayModels() const;
    void setDisplayModels(const QList<std::shared_ptr<PCFDisplayModel>>& models);
    qint64 sizingMode() const { return sizingMode_.load(); }
    void setSizingMode(qint64 mode) { sizingMode_.store(mode); }

    std::shared_ptr<PCFDisplayModel> displayModelForDisplayIndex(qint64 index) const;
    bool containsDisplayIndex(qint64 index) const;
    // Updates the entry of the same index, or pads the list with disabled models up to the
    // model's index and appends the model itself. Null is ignored.
    void addDisplayModel(const std::shared_ptr<PCFDisplayModel>& model);
    // Copies the given model's state into the entry of the same index (logged when none).
    void updateDisplayModel(const std::shared_ptr<PCFDisplayModel>& model);

private:
    mutable std::mutex lock_;   // leaf: displayModels_
    QList<std::shared_ptr<PCFDisplayModel>> displayModels_;
    std::atomic<qint64> sizingMode_{0};
};
