#pragma once
// "Data Looper Inspector": the workspace inspector of one data looper's options, shown while the
// looper is inspected. Check boxes for waiting to start and to stop recording on a measure
// boundary, snapping warp points and truncating takes; the truncate threshold typed as a math
// expression (clamped to 0..1, empty is 0); the five boxes that pick the default presets of new
// strips' mode pop-ups ("datRecTrackModePUBSnap"); and the track list: rename a track in its row
// (its node moves), add, delete, and reorder by dragging rows
// ("com.Palund.DATALOOPEROPTIONSINSPECTORDRAGTYPE", the first dragged row's index as JSON).
//
// The inspected object is a small target standing for the looper's DataLooperOptions record
// (one per record, kept while the record lives).
// Threads: main; inspection from elsewhere only marks the tables for the next refresh.
#include "plugins/core/PLPluginInspLoadTemplateView.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/views/PLNSTextField.h"
#include "ui/workspace/InspObject.h"

#include <QCheckBox>
#include <QPointer>
#include <QTableWidget>

#include <array>
#include <atomic>
#include <memory>

class DataLooperEngine;
class DataLooperOptions;

inline constexpr const char* kDataLooperOptionsInspDragType = "com.Palund.DATALOOPEROPTIONSINSPECTORDRAGTYPE";

class DataLooperOptionsInsp : public InspectorObject {
public:
    DataLooperOptionsInsp();
    ~DataLooperOptionsInsp() override;
    QString className() const override { return QStringLiteral("DataLooperOptionsInspector"); }

    // The one inspector, made and registered on first use with a widget application.
    static std::shared_ptr<DataLooperOptionsInsp> instance(bool make = true);
    // The looper's options in and out of the inspector (each ignores no options).
    static void inspectOptions(const std::shared_ptr<DataLooperOptions>& options);
    static void uninspectOptions(const std::shared_ptr<DataLooperOptions>& options);
    static void refreshIfInspecting(const std::shared_ptr<DataLooperOptions>& options);
    static void markTablesForRefresh(const std::shared_ptr<DataLooperOptions>& options);

    void awakeFromNib();
    bool refresh() override;
    void setTablesNeedRefresh(bool needs);
    bool tablesNeedRefresh() const { return tablesNeedRefresh_.load(); }
    void inspectThisObject(const std::shared_ptr<MirxObject>& object) override;
    void inspectThisObjectToo(const std::shared_ptr<MirxObject>& object) override;
    void uninspectThisObject(const std::shared_ptr<MirxObject>& object) override;
    void uninspectAll() override;

    // The looper of the first inspected options; null without one.
    std::shared_ptr<DataLooperEngine> plugin() const;

    // ---- actions
    void toggleUsed(QCheckBox* sender);
    void truncateItemUsed(QObject* sender);
    void pubDefOptButtonUsed();
    void addClicked();
    void deleteClicked();
    void trackRenamed(int row, const QString& name);
    // The drop of row `dragged` onto the gap above `row`.
    void trackRowDropped(int dragged, int row);

    // ---- the panel (tests)
    QCheckBox* waitToStartToggle() const { return waitToStartToggle_; }
    QCheckBox* continueRecordingToggle() const { return continueRecordingToggle_; }
    QCheckBox* snapWarpToggle() const { return snapWarpToggle_; }
    QCheckBox* truncateToggle() const { return truncateToggle_; }
    PLNSTextField* truncateDurationField() const { return truncateDurationField_; }
    QCheckBox* pubDefOptButton(int i) const { return i >= 0 && i < 5 ? pubDefOpt_[size_t(i)].data() : nullptr; }
    QTableWidget* trackTV() const { return trackTV_; }

protected:
    void _objectInspectedChanged(const std::shared_ptr<MirxObject>& object, bool inspected) override;

private:
    void reloadTable();

    std::atomic<bool> tablesNeedRefresh_{true};
    bool refreshing_ = false;
    QPointer<QCheckBox> waitToStartToggle_, continueRecordingToggle_, snapWarpToggle_, truncateToggle_;
    QPointer<PLNSTextField> truncateDurationField_;
    std::array<QPointer<QCheckBox>, 5> pubDefOpt_;
    QPointer<QTableWidget> trackTV_;
    QPointer<PLButton> addButton_, deleteButton_;
    QPointer<PLPluginInspectorLoadTemplateView> loadTemplateView_;
};
