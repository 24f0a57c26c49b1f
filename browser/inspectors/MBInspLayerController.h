#pragma once
// The Menus tab of the media-bin options inspector: which layers and pages the bin's layer and
// page pop-ups list and in which order (tick, untick, drag), four trigger settings (stop on note
// off, eject on an empty clip, add new layers, add new pages) and the voice mode.
//
// Main thread only.
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/views/PLNSTableView.h"
#include <QCheckBox>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class CellInspTableModel;
class MediaBrowserInspector;
class MediaBrowserTriggerViewModel;
class QMimeData;
class QWidget;

class MBInspectorLayerController {
public:
    enum Column { LayerNameColumn = 0, ActiveButtonColumn = 1 };
    static constexpr const char* kLayerDragType = "layerdragtype";
    static constexpr const char* kPageDragType = "pagedragtype";

    explicit MBInspectorLayerController(MediaBrowserInspector* inspector);
    ~MBInspectorLayerController();

    QWidget* awakeFromNib(QWidget* parent);
    void setUIItemDescription(const QString& description);
    void refresh();

    // ---- controls' actions
    void menuSelectionMenuUsed();
    void selectList(int item);   // 0 layers, else pages (selects and fires)
    bool showsPages() const { return showsPages_; }
    QString acceptedDragType() const;
    void stopOnNoteOffButtonUsed();
    void stopOnEmptyFileButton();
    void autoAddLayersButtonUsed();
    void autoAddPagesButtonUsed();
    void voiceModePopUpButtonUsed();
    void enableAllLayers() { _setAllActive(true); }
    void disableAllLayers() { _setAllActive(false); }

    // ---- table
    int numberOfRows() const;
    QVariant objectValue(int column, int row) const;
    void setObjectValue(const QVariant& value, int column, int row);
    QMimeData* writeRows(const QList<int>& rows) const;   // null: refused
    bool acceptDrop(const QMimeData* data, int row);

    PLNSTableView* menuItemsTableView() const { return menuItemsTableView_; }
    QCheckBox* stopOnNoteOffButton() const { return stopOnNoteOffButton_; }
    QCheckBox* stopOnEmptyFileButtonControl() const { return stopOnEmptyFileButton_; }
    QCheckBox* autoAddPagesButton() const { return autoAddPagesButton_; }
    QCheckBox* autoAddLayersButton() const { return autoAddLayersButton_; }
    PLPopUpButton* voiceModePopUpButton() const { return voiceModePopUpButton_; }
    PLPopUpButton* menuSelectionMenu() const { return menuSelectionMenu_; }

private:
    std::shared_ptr<MediaBrowserTriggerViewModel> _bin() const;
    void _setAllActive(bool active);
    void _updateShownMenu(const std::shared_ptr<MediaBrowserTriggerViewModel>& bin) const;
    void _reloadTable();

    MediaBrowserInspector* inspector_;
    bool showsPages_ = false;
    QPointer<QCheckBox> stopOnNoteOffButton_;
    QPointer<QCheckBox> stopOnEmptyFileButton_;
    QPointer<QCheckBox> autoAddPagesButton_;
    QPointer<QCheckBox> autoAddLayersButton_;
    QPointer<PLPopUpButton> voiceModePopUpButton_;
    QPointer<PLPopUpButton> menuSelectionMenu_;
    QPointer<PLNSTableView> menuItemsTableView_;
    QPointer<CellInspTableModel> model_;   // owned by the table: gone with it, never left dangling
};
