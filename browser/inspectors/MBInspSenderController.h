#pragma once
// The Sending tab of the media-bin options inspector: the bin's trigger senders (add, delete,
// reorder by drag; per row the output kind none/OSC/MIDI/DMX, the port and the enabled flag) and
// the state sender's sync device (output type and port), whose change rebuilds the state
// sender's templates and resends every row's state.
//
// Main thread; the port notifications may come on other threads, so the DMX menu and delete move
// themselves to main.
#include "platform/foundation/PLObserverToken.h"

#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/views/PLNSTableView.h"
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class DataSender;
class CellInspTableModel;
class MediaBrowserInspector;
class MediaBrowserTriggerViewModel;
class QMimeData;
class QWidget;

class MBInspectorSenderController {
public:
    enum Column { TypeColumn = 0, OutputColumn = 1, EnabledColumn = 2 };
    static constexpr const char* kDragType = "com.Palund.CellSenderDragType";
    // The tab's output types (0 none, 1 OSC, 2 MIDI, 3 DMX) against DataSender's (0, 2, 1, 3).
    static int tabTypeForSenderType(int senderType);   // -1 for others
    static int senderTypeForTabType(int tabType);      // -1 for others

    explicit MBInspectorSenderController(MediaBrowserInspector* inspector);
    ~MBInspectorSenderController();

    QWidget* awakeFromNib(QWidget* parent);
    void setUIItemDescription(const QString& description);
    void prepareToBeDeleted();

    // ---- port menus (titles of the items; one placeholder item when there is no port)
    void reloadOSCMenu();
    void reloadMIDIMenu();
    void reloadDMXMenu();
    QStringList oscPortTitles() const { return oscTitles_; }
    QStringList midiPortTitles() const { return midiTitles_; }
    QStringList dmxPortTitles() const { return dmxTitles_; }
    QStringList portTitlesForTabType(int tabType) const;
    void updateSyncDeviceMenu();
    void refresh();
    void tableRedrawNotification();

    // ---- table
    int numberOfRows() const;
    QVariant objectValue(int column, int row) const;
    void setObjectValue(const QVariant& value, int column, int row);
    bool shouldTrackCell(int row) const { return row == selectedRowOnMouseDown_; }
    void tableViewMouseDown(int selectedRow) { selectedRowOnMouseDown_ = selectedRow; }
    void selectionDidChange(int row);   // -1: none
    QMimeData* writeRows(const QList<int>& rows) const;
    bool acceptDrop(const QMimeData* data, int row);
    bool moveRow(int from, int to);

    // ---- actions
    void newButtonUsed();
    void deleteButtonUsed();
    void syncDeviceTypeMenuUsed();
    void syncDeviceMenuUsed();
    void popLatentTableSelectionIndex();
    void pushTableSelectionToInspector();
    int latentTableSelectionIndex() const { return latentTableSelectionIndex_; }
    int selectedRow() const;
    void selectRow(int row);

    PLNSTableView* tableView() const { return tableView_; }
    PLPopUpButton* syncDeviceTypeMenu() const { return syncDeviceTypeMenu_; }
    PLPopUpButton* syncDeviceMenu() const { return syncDeviceMenu_; }

private:
    std::shared_ptr<MediaBrowserTriggerViewModel> _bin() const;   // exactly one inspected
    std::shared_ptr<DataSender> _senderAtRow(int row) const;
    void _showStateSender(const std::shared_ptr<MediaBrowserTriggerViewModel>& bin) const;

    MediaBrowserInspector* inspector_;
    bool deleted_ = false;
    int selectedRowOnMouseDown_ = -1;
    int latentTableSelectionIndex_ = -1;
    int selectedRow_ = -1;   // without a panel
    QStringList oscTitles_;
    QStringList midiTitles_;
    QStringList dmxTitles_;
    QPointer<PLNSTableView> tableView_;
    QPointer<CellInspTableModel> model_;   // owned by the table: gone with it, never left dangling
    QPointer<PLPopUpButton> syncDeviceTypeMenu_;
    QPointer<PLPopUpButton> syncDeviceMenu_;
    QPointer<PLButton> deleteButton_;
    QPointer<PLButton> addButton_;
    std::vector<PLObserverToken> observers_;
    std::shared_ptr<bool> life_ = std::make_shared<bool>(true);   // queued work checks it
};
