#pragma once
// The "Performance" plugin: a diagnostic panel that keeps the render timings of the canvas and
// of every source its top-level layers report, the newest 60 per source, and lists the sources
// in an outline view (its last and mean total render time). The outline is reloaded only when
// the set of sources changes. It is not a kind of the kind table: no menu, snapshot or template
// makes it. Its timing loop (1/30 s) is made stopped; teardown stops it. The history is never
// saved.
//
// Threads: a timing tick runs on the timing loop's thread (or a test's); the history table is a
// locked dictionary whose per-source arrays are replaced whole, so the outline's model (main
// thread) reads a consistent copy. Construction, the button and teardown run on main.
#include "plugins/core/PLPlugin.h"

#include "app/canvas/LayerTimingDescriptor.h"
#include "platform/basics/MutLockDict.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/views/PLNSOutlineView.h"

#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class PLThreadLoop;
class PerformanceSourcesModel;

class Performance : public PLPlugin {
public:
    static constexpr const char* kClassName = "Performance";
    static constexpr qsizetype kMaxDescriptors = 60;
    static constexpr double kTimingInterval = 1.0 / 30.0;
    using History = QList<std::shared_ptr<LayerTimingDescriptor>>;
    // Where a tick takes its descriptors; the canvas's by default (none without a canvas).
    using DescriptorSource = std::function<std::optional<LayerTimingDescriptorDict>()>;

    // Nothing to register: the class is no kind.
    static void classSetUp() {}
    static std::shared_ptr<Performance> create();

    Performance();   // use create()
    ~Performance() override;

    QString pluginClassName() const override { return QString::fromLatin1(kClassName); }

    QVariantMap createSnapshot() override;
    void loadSnapshot(const QVariantMap& snapshot) override;
    void pushUIItemDescriptionToItems(const QString& description) override;
    void prepareToBeDeleted() override;

    void pauseButtonUsed();
    // One timing tick: takes the new descriptors, appends each to its source's history (at most
    // kMaxDescriptors), drops the sources that vanished, reloads the outline when the set of
    // sources changed.
    void timingCallback();

    void setDescriptorSource(DescriptorSource source) { descriptorSource_ = std::move(source); }
    // A copy of one source's history, oldest first (any thread).
    History historyForKey(const QString& key) const { return descArraysDict_.lockObjectForKey(key); }
    QStringList sourceKeys() const { return descArraysDict_.lockAllKeys(); }
    PLThreadLoop* timingThread() const { return timingThread_.get(); }
    PLNSOutlineView* outlineView() const { return outlineView_.data(); }
    PerformanceSourcesModel* sourcesModel() const { return model_; }
    PLButton* pauseButton() const { return pauseButton_.data(); }

protected:
    // The set of sources changed (the tick's thread): the outline reloads on main.
    virtual void reloadOutlineView();

private:
    QPointer<PLNSOutlineView> outlineView_;
    QPointer<PLButton> pauseButton_;
    PerformanceSourcesModel* model_ = nullptr;   // child of the outline
    MutLockDict<History> descArraysDict_;
    std::unique_ptr<PLThreadLoop> timingThread_;
    DescriptorSource descriptorSource_;
};
