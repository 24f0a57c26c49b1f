#pragma once
// The Control tab of the media-bin options inspector: the bin's seven navigation receivers
// (transpose up, down, by float, by index; trigger by float, by index, by name) with their
// address and enabled state, learning their addresses, and handing the selected one to the
// low-level receiver inspector.
//
// Main thread only.
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/views/PLNSTableView.h"
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class CellInspTableModel;
class MediaBrowserInspector;
class MediaBrowserTriggerViewModel;
class PLMenuRep;
class PLNodeReceiver;
class QWidget;

class MBInspectorNavController {
public:
    enum Column { NameColumn = 0, PathColumn = 1, EnabledColumn = 2 };
    static constexpr int kRowCount = 7;
    static const QStringList& rowNames();   // "Transpose Up" ... "Trigger by Name"

    explicit MBInspectorNavController(MediaBrowserInspector* inspector);
    ~MBInspectorNavController();

    QWidget* awakeFromNib(QWidget* parent);
    void setUIItemDescription(const QString& description);

    int numberOfRows() const { return kRowCount; }
    QVariant objectValue(int column, int row) const;
    void setObjectValue(const QVariant& value, int column, int row);
    void selectionDidChange(int row);   // -1: none

    void detectButtonUsed();
    void oscNodeChosen(const QString& address);   // null: "Clear Receiver"
    void openContextualMenuAt(const QPoint& globalPosition);
    void setDetectKind(int kind);

    void popLatentTableSelectionIndex();
    void pushTableSelectionToInspector();
    int latentTableSelectionIndex() const { return latentTableSelectionIndex_; }
    int selectedRow() const;
    void selectRow(int row);
    void reloadTable();

    // The bin's navigation receiver of a row (null without exactly one bin or past row 6).
    std::shared_ptr<PLNodeReceiver> receiverAtRow(int row) const;

    PLNSTableView* tableView() const { return tableView_; }
    PLPopUpButton* detectKindButton() const { return detectKindButton_; }
    PLButton* detectButton() const { return detectButton_; }

private:
    std::shared_ptr<MediaBrowserTriggerViewModel> _bin() const;

    MediaBrowserInspector* inspector_;
    int latentTableSelectionIndex_ = -1;
    int selectedRow_ = -1;   // without a panel
    int detectKind_ = 0;
    QPointer<PLNSTableView> tableView_;
    QPointer<CellInspTableModel> model_;   // owned by the table: gone with it, never left dangling
    QPointer<PLButton> detectButton_;
    QPointer<PLPopUpButton> detectKindButton_;
};
