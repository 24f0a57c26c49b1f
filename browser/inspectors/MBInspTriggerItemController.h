#pragma once
// The Triggers tab of the media-bin options inspector: the bin's trigger items (one bool receiver
// per row; row i triggers clip i plus the transpose on the row's layer), their address, layer and
// enabled state, reordering by drag, and learning addresses in three styles: into the selected
// item, continuously into new items, or as a whole range between two learned corners.
//
// Threads: main, except boolReceiverEnableFlagChanged (the thread the learning receiver learned
// on: MIDI, OSC, DMX, HID, main for keys), which touches only the learning fields under
// detectLock_ and queues the record to main; the row count reads detectingRange under the lock.
// deleteButtonUsed and deleteAllButtonUsed move themselves to main.
#include "control/routing/BoolReceiverDelegateProtocol.h"
#include "platform/foundation/PLObserverToken.h"

#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/views/PLNSTableView.h"
#include <QCheckBox>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class CellInspTableModel;
class MBTriggerReceiver;
class MediaBrowserInspector;
class MediaBrowserTriggerViewModel;
class OSCMessage;
class PLMenuRep;
class QMimeData;
class QWidget;

// One learning event, handed from the learning thread to main.
struct MBTriggerItemDetection {
    std::shared_ptr<MBTriggerReceiver> rxr;
    QString address;
    QVariantMap snapshot;
    int srcType = 0;                    // 2 MIDI, 4 OSC, 8 key, 16 DMX
    std::shared_ptr<OSCMessage> lastMessage;
    bool detectingCont = false;
    bool detectingRange = false;
    bool matchesLastDetectedAddress = false;
    bool matchesExistingRxrAddress = false;
    QString rangeStartAddress;
    QString rangeEndAddress;
};

class MBInspectorTriggerItemController : public BoolReceiverDelegateProtocol,
                                         public std::enable_shared_from_this<MBInspectorTriggerItemController> {
public:
    enum Column { NameColumn = 0, PathColumn = 1, LayerColumn = 2, EnabledColumn = 3 };
    enum DetectStyle { DetectOne = 0, DetectContinuous = 1, DetectRange = 2 };
    static constexpr const char* kDragType = "com.Palund.MBTRIGGERITEMDRAGTYPE";

    explicit MBInspectorTriggerItemController(MediaBrowserInspector* inspector);
    ~MBInspectorTriggerItemController() override;

    QWidget* awakeFromNib(QWidget* parent);
    void setUIItemDescription(const QString& description);
    void prepareToBeDeleted();

    // ---- table (exactly one inspected bin, else empty)
    int numberOfRows() const;
    QVariant objectValue(int column, int row) const;
    void setObjectValue(const QVariant& value, int column, int row);
    void selectionDidChange(int row);   // -1: none
    QMimeData* writeRows(const QList<int>& rows) const;
    bool acceptDrop(const QMimeData* data, int row);
    bool moveRow(int from, int to);     // the drop of row `from` above row `to`
    // "<Default>", a separator, then the canvas layers (groups opened), as the layer column's menu.
    void updateLayersMenu();
    QStringList layerMenuTitles() const { return layerMenuTitles_; }

    // ---- actions
    void newButtonUsed();
    void deleteButtonUsed();
    void deleteAllButtonUsed();
    void detectButtonUsed();
    void ignoreReceiversButtonUsed();
    void oscNodeChosen(const QString& address);   // null: "Clear Receiver"
    void openContextualMenuAt(const QPoint& globalPosition);

    // ---- from the inspector
    void refresh();
    void startContinuousDetect();
    void stopContinuousDetect();
    void popLatentTableSelectionIndex();
    void pushTableSelectionToInspector();
    bool detectingCont() const;
    bool detectingRange() const;
    int latentTableSelectionIndex() const { return latentTableSelectionIndex_; }
    int selectedRow() const;
    void selectRow(int row);   // -1 deselects; pushes the selection
    void reloadTable();

    // ---- learning receiver's delegate
    void boolReceiverEnableFlagChanged(BoolNodeReceiver* receiver) override;
    bool boolReceiverIsPathSafe(BoolNodeReceiver* receiver, const QString& path) override;
    void boolReceiverValReceivedButNoActionTaken(BoolNodeReceiver* receiver) override;
    void applyDetectionOnMain(const MBTriggerItemDetection& detection);

    // ---- controls
    PLNSTableView* tableView() const { return tableView_; }
    PLButton* detectButton() const { return detectButton_; }
    PLPopUpButton* detectStylePUB() const { return detectStylePUB_; }
    PLPopUpButton* detectKindButton() const { return detectKindButton_; }
    QCheckBox* ignoreReceiversIfNotVisibleButton() const { return ignoreReceiversIfNotVisibleButton_; }
    std::shared_ptr<MBTriggerReceiver> detectRxr() const;
    // The style and kind pop-ups and the learning switch (fires it), also without a panel.
    void setDetectStyle(int style);
    void setDetectKind(int kind);
    void setDetectSwitch(bool on);
    bool detectSwitchOn() const { return _detectSwitchOn(); }

private:
    std::shared_ptr<MediaBrowserTriggerViewModel> _bin() const;   // exactly one inspected
    void _startDetectKind(const std::shared_ptr<MBTriggerReceiver>& rxr) const;
    void _dropDetectRxr();   // under detectLock_ by the caller's wish; tears down outside it
    QString _configureStateSender(const MBTriggerItemDetection& detection) const;
    bool _detectSwitchOn() const;
    void _setDetectSwitch(bool on);   // without firing

    MediaBrowserInspector* inspector_;
    bool deleted_ = false;
    int latentTableSelectionIndex_ = -1;
    std::atomic<int> detectStyle_{DetectContinuous};   // the style pop-up's item (also without a panel)
    std::atomic<int> detectKind_{0};                   // the kind pop-up's item; read on learning threads
    bool detectSwitch_ = false;
    QStringList layerMenuTitles_;
    const void* lastInspectedObj_ = nullptr;   // identity only

    mutable std::mutex detectLock_;
    std::shared_ptr<MBTriggerReceiver> detectRxr_;
    bool detectingCont_ = false;
    bool detectingRange_ = false;
    QStringList detectedAddresses_;
    QString lastDetectedAddress_;

    QPointer<PLNSTableView> tableView_;
    QPointer<CellInspTableModel> model_;   // owned by the table: gone with it, never left dangling
    QPointer<QCheckBox> ignoreReceiversIfNotVisibleButton_;
    QPointer<PLButton> addButton_;
    QPointer<PLButton> deleteButton_;
    QPointer<PLButton> deleteAllButton_;
    QPointer<PLButton> detectButton_;
    QPointer<PLPopUpButton> detectStylePUB_;
    QPointer<PLPopUpButton> detectKindButton_;
    std::vector<PLObserverToken> observers_;
};
