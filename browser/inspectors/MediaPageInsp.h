#pragma once
// "Page Inspector": the workspace inspector of one media page, a tab view of the page's clips
// (names editable; the selected clips go to the file inspector) and of its sync-folder settings
// (the folder it follows, add new files, remove vanished ones, one kind only, sort order). One
// instance exists, made and registered by registerInstance; the page class's class operations
// reach it by its class name. It holds one page at a time: inspectThisObjectToo replaces.
//
// Main thread, except the inspection calls and setTablesNeedRefresh (any thread). The controllers
// keep no state of their own: each refresh reads the page again and each control acts at once.
#include "ui/workspace/InspObject.h"

#include "ui/controls/PLButton.h"
#include "ui/controls/PLNSTabView.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/views/PLNSTableView.h"
#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

class CellInspTableModel;
class MediaPageInspector;
class PLMediaPage;
class QWidget;

class MediaPageInspectorTableViewController {
public:
    enum Column { NameColumn = 0, IconColumn = 1 };
    explicit MediaPageInspectorTableViewController(MediaPageInspector* inspector);
    ~MediaPageInspectorTableViewController();

    // Builds the table in the parent (a widget application only).
    QWidget* awakeFromNib(QWidget* parent);
    // ---- data source: the one inspected page, else no rows
    int numberOfRows() const;
    QVariant objectValue(int column, int row) const;   // name: QString, icon: QImage
    void setObjectValue(const QVariant& value, int column, int row);
    void refresh();
    // The file inspector shows exactly the selected clips, in row order.
    void selectionDidChange(const QList<int>& rows);
    PLNSTableView* tableView() const { return tableView_; }

private:
    MediaPageInspector* inspector_;
    QPointer<PLNSTableView> tableView_;
    QPointer<CellInspTableModel> model_;   // owned by the table, which may go first
};

class MediaPageInspectorSyncFolderController {
public:
    // Sort pop-up index i: mode i / 2, ascending when i is even; and back.
    static std::pair<int, bool> sortModeForIndex(int index);
    static int indexForSortMode(int mode, bool ascending);
    // The folder chooser (a modal open panel by default): the chosen path, or null when cancelled.
    using FolderChooser = std::function<QString(const QString& message)>;
    static void setFolderChooser(FolderChooser chooser);

    explicit MediaPageInspectorSyncFolderController(MediaPageInspector* inspector);
    ~MediaPageInspectorSyncFolderController();

    QWidget* awakeFromNib(QWidget* parent);
    void setUIItemDescription(const QString& description);
    void refresh();
    void updateEnabledStates();

    // ---- actions (each reads its control)
    void autoAddButtonUsed();
    void autoDeleteButtonUsed();
    void folderPathFieldUsed();
    void browseButtonUsed() { doFolderBrowse(); }
    void doFolderBrowse();
    void refreshButtonUsed();
    void fileTypePopUpButtonUsed();
    void fileSortPopUpButtonUsed();

    QLineEdit* folderPathField() const { return folderPathField_; }
    QCheckBox* autoAddButton() const { return autoAddButton_; }
    QCheckBox* autoDeleteButton() const { return autoDeleteButton_; }
    PLButton* browseButton() const { return browseButton_; }
    PLButton* refreshButton() const { return refreshButton_; }
    PLPopUpButton* fileTypePopUpButton() const { return fileTypePopUpButton_; }
    PLPopUpButton* fileSortPopUpButton() const { return fileSortPopUpButton_; }

private:
    MediaPageInspector* inspector_;
    QPointer<QLineEdit> folderPathField_;
    QPointer<QCheckBox> autoAddButton_;
    QPointer<QCheckBox> autoDeleteButton_;
    QPointer<PLButton> browseButton_;
    QPointer<PLButton> refreshButton_;
    QPointer<PLPopUpButton> fileTypePopUpButton_;
    QPointer<PLPopUpButton> fileSortPopUpButton_;
};

class MediaPageInspector : public InspectorObject {
public:
    static constexpr const char* kInspectorClassName = "MediaPageInspector";
    // Made on the first call and registered with the inspector chain.
    static std::shared_ptr<MediaPageInspector> registerInstance();

    MediaPageInspector();   // named "Page Inspector", a workspace inspector
    ~MediaPageInspector() override;
    QString className() const override { return QString::fromLatin1(kInspectorClassName); }

    void awakeFromNib();
    void setUIItemDescription(const QString& description) override;
    void inspectThisObject(const std::shared_ptr<MirxObject>& object) override;
    void inspectThisObjectToo(const std::shared_ptr<MirxObject>& object) override;
    void uninspectThisObject(const std::shared_ptr<MirxObject>& object) override;
    void uninspectAll() override;
    bool refresh() override;
    void tabViewElementChanged();

    bool tablesNeedRefresh() const { return tablesNeedRefresh_.load(); }
    // The page when exactly one is inspected.
    std::shared_ptr<PLMediaPage> inspectedPage() const;
    QString title() const { return title_; }   // the object view's right-aligned title

    PLNSTabView* tabView() const { return tabView_; }
    MediaPageInspectorTableViewController& clipController() { return clipController_; }
    MediaPageInspectorSyncFolderController& folderSyncController() { return folderSyncController_; }

private:
    std::atomic<bool> tablesNeedRefresh_{true};
    QString title_;
    QPointer<PLNSTabView> tabView_;
    MediaPageInspectorTableViewController clipController_{this};
    MediaPageInspectorSyncFolderController folderSyncController_{this};
};
