#pragma once
// The first tab of the cue data-source inspector: the value range (minimum and maximum, each
// switched on or off) or the list of possible values of the first inspected data source, chosen
// by the mode pop-up. Possible values are edited in place, added, deleted and reordered by drag
// ("com.Palund.CueValueDataSourcePossibleValDragType": a keyed archive of the dragged row).
// Main thread only.
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/views/PLNSTableView.h"
#include "ui/controls/views/PLNSTextField.h"

#include <QCheckBox>
#include <QList>
#include <QPointer>
#include <QStackedWidget>
#include <QVariant>

#include <memory>

class CueValueDataSource;
class CueValueDataSourceInspector;
class CellInspTableModel;
class QMimeData;
class QWidget;

class CVDSInspectorValsController {
public:
    static constexpr const char* kPossibleValDragType = "com.Palund.CueValueDataSourcePossibleValDragType";

    explicit CVDSInspectorValsController(CueValueDataSourceInspector& inspector);
    ~CVDSInspectorValsController();

    // Builds the tab's page (once).
    QWidget* page();
    void refresh();

    // ---- actions (nothing without an inspected data source)
    void newButtonUsed();
    void deleteButtonUsed();
    void modeButtonUsed();
    void rangeButtonUsed(QCheckBox* sender);
    void textFieldUsed(PLNSTextField* sender);

    // ---- the possible-values table
    int numberOfRows() const;
    QVariant objectValue(int column, int row) const;
    void setObjectValue(const QVariant& value, int column, int row);
    QMimeData* writeRow(int row) const;
    // The dragged row dropped above `row`; false when it stays, or the drag names no row of the
    // list (a row past the end is ignored).
    bool acceptDrop(const QMimeData* data, int row);

    // ---- the page (tests)
    PLPopUpButton* modeButton() const { return modeButton_.data(); }
    QStackedWidget* modeTabView() const { return modeTabView_.data(); }
    QCheckBox* hasMinButton() const { return hasMinButton_.data(); }
    QCheckBox* hasMaxButton() const { return hasMaxButton_.data(); }
    PLNSTextField* minTextField() const { return minTextField_.data(); }
    PLNSTextField* maxTextField() const { return maxTextField_.data(); }
    PLNSTableView* tableView() const { return tableView_.data(); }

private:
    std::shared_ptr<CueValueDataSource> _dataSource() const;
    void _reloadTable();

    CueValueDataSourceInspector& inspector_;
    QPointer<QWidget> page_;
    QPointer<PLPopUpButton> modeButton_;
    QPointer<QStackedWidget> modeTabView_;
    QPointer<QCheckBox> hasMinButton_;
    QPointer<QCheckBox> hasMaxButton_;
    QPointer<PLNSTextField> minTextField_;
    QPointer<PLNSTextField> maxTextField_;
    QPointer<PLNSTableView> tableView_;
    QPointer<PLButton> deleteButton_;
    QPointer<PLButton> addButton_;
    CellInspTableModel* model_ = nullptr;
    bool refreshing_ = false;
    std::shared_ptr<char> life_ = std::make_shared<char>(0);
};
