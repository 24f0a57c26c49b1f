#pragma once
// The table that both senders tabs run (a UI item's and a data provider's): one row per sender
// holder with its kind, its output and its enable flag; add, delete, reorder by drag, and the
// selected row's sender shown in its kind's inspector. The tabs say where the holders live and
// how their kind column reads; the output menus of the three kinds are kept here, rebuilt when
// their kind's outputs change.
// Edits of kind, output and enable are one undo step each (the holder's snapshot comes back).
// Main thread, except the menu notifications (the DMX one is sent on to main).
#include "control/routing/panels/CellInspTableModel.h"
#include "platform/foundation/PLObserverToken.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/views/PLNSTableView.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>

class DataSender;
class QMimeData;
class QWidget;

class SenderTableController {
public:
    enum Column { TypeColumn = 0, OutputColumn = 1, EnabledColumn = 2 };
    static constexpr const char* kDragType = "com.Palund.CellSenderDragType";

    // Where the output menus come from; unset entries read the application's managers.
    struct OutputLists {
        std::function<QStringList()> osc;    // the OSC output port labels
        std::function<QStringList()> midi;   // the MIDI destination full names
        std::function<QStringList()> dmx;    // "ARTNET - subnet - universe" per dedicated output
    };
    static OutputLists applicationOutputLists();
    static QStringList dmxTitles(const QList<std::pair<int, int>>& subNetsAndUniverses);
    static constexpr const char* kNoOSC = "No OSC outputs- use the OSC prefs!";
    static constexpr const char* kNoMIDI = "No MIDI Outputs available!";
    static constexpr const char* kNoDMX = "No DMX Outputs available!";

    // The output a holder switched to a kind goes to: the last chosen for that kind, as far as a
    // menu of `items` reaches (the index itself when there is no menu).
    static int clampedOutputIndex(int items, int lastChosen) { return items > 0 ? std::min(items - 1, lastChosen) : lastChosen; }

    explicit SenderTableController(OutputLists lists = {});
    virtual ~SenderTableController();
    SenderTableController(const SenderTableController&) = delete;
    SenderTableController& operator=(const SenderTableController&) = delete;

    // The page: table, add and delete buttons; made on the first call.
    QWidget* page();

    // ---- table
    int numberOfRows() const;
    virtual QVariant objectValue(int column, int row) const;
    virtual void setObjectValue(const QVariant& value, int column, int row);
    // The titles of the output pop-up of a row (none for a holder of kind none).
    QStringList outputTitlesForRow(int row) const;
    // Cells follow the mouse only on the row that was selected when the mouse went down.
    bool shouldTrackCell(int row) const { return row >= 0 && row == selectedRowOnMouseDown_; }
    void tableMouseDown(int rowUnderMouse);
    void selectionDidChange();
    QMimeData* writeRow(int row) const;
    // A row reorder or a dropped remote OSC value; false when refused.
    bool acceptDrop(const QMimeData* data, int row);
    bool validateDrop(const QMimeData* data) const;

    // ---- actions
    void newButtonUsed();
    void deleteButtonUsed();

    // ---- menus
    void reloadOSCMenu();
    void reloadMIDIMenu();
    void reloadDMXMenu();   // any thread: sent on to main
    QStringList oscMenu() const { return menus_[Osc]; }
    QStringList midiMenu() const { return menus_[Midi]; }
    QStringList dmxMenu() const { return menus_[Dmx]; }

    // ---- selection
    void reloadTable();
    void popLatentTableSelection();
    void pushTableSelection();
    int latentTableSelectionIndex() const { return latentTableSelectionIndex_; }
    int selectedRow() const;
    void selectRow(int row);   // as a click would (-1: none)

    int lastChosenOSCOutPortIndex() const { return lastChosen_[Osc]; }
    int lastChosenMIDIOutPortIndex() const { return lastChosen_[Midi]; }
    int lastChosenDMXOutPortIndex() const { return lastChosen_[Dmx]; }
    void setLastChosenMIDIOutPortIndex(int index) { lastChosen_[Midi] = index; }

    void setButtonsDescription(const QString& description);
    PLNSTableView* tableView() const { return tableView_; }
    CellInspTableModel* tableModel() const { return model_; }
    PLButton* addButton() const { return addButton_; }
    PLButton* deleteButton() const { return deleteButton_; }

protected:
    // The rows: the holders while exactly one object is inspected, else none.
    virtual QList<std::shared_ptr<DataSender>> rowHolders() const = 0;
    // Actions go to the first inspected object: false when there is none.
    virtual bool hasFirstObject() const = 0;
    virtual QList<std::shared_ptr<DataSender>> firstObjectHolders() const = 0;
    virtual std::shared_ptr<DataSender> createHolder() = 0;
    virtual void deleteHolderAtIndex(int index) = 0;
    // -1 shows none.
    virtual void inspectHolderAtIndex(int index) = 0;
    virtual bool moveHolder(int from, int to) = 0;
    // A remote OSC value dropped (the dictionary of "com.palund.OSCSendDrag_Value"); false refuses.
    virtual bool oscValueDropped(const QVariantMap& dict) { (void)dict; return false; }
    virtual bool acceptsOSCValueDrops() const { return false; }
    // The owner is asked to refresh its tables.
    virtual void tablesNeedRefresh() {}

    // The kind column: the pop-up's titles, the item shown for a holder (-1: none) and a choice.
    virtual QStringList typeTitles() const;
    virtual int typeItemForHolder(const DataSender& holder) const;
    virtual void typeItemChosen(const std::shared_ptr<DataSender>& holder, int item);
    // The output column's choice; the base remembers it for the holder's kind.
    virtual void outputChosen(const std::shared_ptr<DataSender>& holder, int index);

    // Switches the holder to the kind (DataSender::Kind) and then to the output last chosen for
    // that kind, as far as its menu reaches.
    void switchKindAndOutput(const std::shared_ptr<DataSender>& holder, int kind);
    // Runs the edit on the holder as one undo step that brings its snapshot back.
    void editHolder(const QString& name, const std::shared_ptr<DataSender>& holder, const std::function<void(DataSender&)>& edit);
    std::shared_ptr<DataSender> holderAtRow(int row) const;
    std::shared_ptr<DataSender> firstObjectHolderAtRow(int row) const;

    std::shared_ptr<char> life_ = std::make_shared<char>(0);

private:
    enum Menu { Osc = 0, Midi = 1, Dmx = 2 };
    void _makePage();
    void _setMenu(Menu menu, QStringList titles);

    OutputLists lists_;
    std::array<QStringList, 3> menus_;
    std::array<int, 3> lastChosen_{0, 0, 0};
    int latentTableSelectionIndex_ = -1;
    int selectedRowOnMouseDown_ = -1;

    QPointer<QWidget> page_;
    QPointer<PLNSTableView> tableView_;
    QPointer<CellInspTableModel> model_;   // owned by the table: gone with it, never left dangling
    QPointer<PLButton> addButton_;
    QPointer<PLButton> deleteButton_;
    std::array<PLObserverToken, 5> observers_;
};
