#pragma once
// The outline of the relinking window: every media-bin page with its clips, each clip marked
// available or missing, filtered by state (the status pop-up, stored under
// "FileRelinkingStatusFilter") and by a search text, with a relink button in each row that hands
// a clip, or a page's missing clips, to the relinking controller (its target, held weakly).
//
// Threads: the outline, its model and the filter run on main; refresh() and the node callbacks
// may come from any thread and only schedule one refresh on main, through a weak reference. The
// child lists handed out are kept until the next refresh (the model's indexes point into them).
// Teardown: prepareToBeDeleted() leaves the root and drops the lists.
#include "media/library/PLFile.h"
#include "platform/metadata/PLPredicate.h"

#include <QHash>
#include <QImage>
#include <QModelIndex>
#include <QPointer>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

class FileRelinkingController;
class FileRelinkingOutlineModel;
class QComboBox;
class QLineEdit;
class QTreeView;

inline const QString FileRelinkingStatusFilterKey = QStringLiteral("FileRelinkingStatusFilter");

class FileRelinkingOutlineViewController : public PLFileDelegateProtocol,
                                           public std::enable_shared_from_this<FileRelinkingOutlineViewController> {
public:
    static std::shared_ptr<FileRelinkingOutlineViewController> create();
    ~FileRelinkingOutlineViewController() override;
    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

    // ---- Outlets (main thread) ----
    // The outline (its model is made here), the status pop-up (item 0 every clip, 1 missing
    // clips) and the search field; then the set-up of a loaded interface.
    void setOutlineView(QTreeView* outline);
    QTreeView* outlineView() const { return outlineView_.data(); }
    void setStatusFilterButton(QComboBox* button);
    QComboBox* statusFilterButton() const { return statusFilterButton_.data(); }
    void setSearchField(QLineEdit* field);
    QLineEdit* searchField() const { return searchField_.data(); }
    void awakeFromNib();

    // ---- Accessors ----
    void setCurrentDirectoryFile(const PLFilePtr& file);
    PLFilePtr currentDirectoryFile() const;
    QString currentPath() const;
    PLFilePredicate filterPredicate() const { return filterPredicate_; }
    void setFilterPredicate(const PLFilePredicate& predicate) { filterPredicate_ = predicate; }
    std::shared_ptr<FileRelinkingController> target() const { return target_.lock(); }
    void setTarget(const std::weak_ptr<FileRelinkingController>& target) { target_ = target; }

    // ---- Actions ----
    void updateFilterPredicate();
    // Any thread: reloads the outline on main (one scheduled refresh at a time).
    void refresh();
    void statusFilterButtonUsed();
    void searchFieldUsed();
    void relinkButtonUsed();
    void revealClickedItemInFinder();
    bool canRevealItem(const PLFilePtr& item) const;
    void outlineViewDoubleClicked();

    // ---- Outline data (main thread; a null item is the root) ----
    qint64 numberOfChildrenOfItem(const PLFilePtr& item);
    PLFilePtr child(qint64 index, const PLFilePtr& ofItem);
    bool isItemExpandable(const PLFilePtr& item) const;
    // By column identifier: "status" (a QImage), "mediaFilePath", or any key of the row.
    QVariant objectValue(const QString& column, const PLFilePtr& item) const;
    QString toolTip(const QString& column, const PLFilePtr& item) const;
    // The column identifiers, in order ("status", "fileName", "mediaFilePath", "relink").
    static QStringList columnIdentifiers();
    // The item of a row of the outline (null for none).
    PLFilePtr itemForIndex(const QModelIndex& index) const;
    QModelIndex indexForItem(const PLFilePtr& item) const;
    // The selected (or clicked) row's item.
    PLFilePtr selectedItem() const;
    PLFilePtr clickedItem() const;
    void setClickedItem(const PLFilePtr& item) { clickedItem_ = item; }
    bool isItemExpanded(const PLFilePtr& item) const;

    // ---- Class ----
    static QImage _statusDotImageForMissing(bool missing);
    // "status" equal to 2.
    static const PLFilePredicate& _missingClipPredicate();
    // The search text of the field, trimmed; empty when blank.
    QString trimmedSearchText() const;

    // ---- As the root's delegate ----
    qint64 statusForFile(PLFile* file) override;
    void fileDidLoad(PLFile* file) override { (void)file; refresh(); }
    void fileDidChange(PLFile* file) override { (void)file; refresh(); }
    void fileWillBeDeleted(PLFile* file) override;
    QString fileDelegateDisplayName(PLFile* file) override { (void)file; return {}; }

private:
    friend class FileRelinkingOutlineModel;
    FileRelinkingOutlineViewController();
    void refreshOnMain();
    void applyFilterExpansion();
    PLFileArray childrenForItem(const PLFilePtr& item) const;
    PLFileDelegatePtr selfDelegate();

    std::atomic<bool> deleted_{false};
    QPointer<QTreeView> outlineView_;
    QPointer<QComboBox> statusFilterButton_;
    QPointer<QLineEdit> searchField_;
    QPointer<FileRelinkingOutlineModel> model_;   // owned by the outline
    std::weak_ptr<FileRelinkingController> target_;
    PLFilePtr currentDirectoryFile_;
    std::atomic<const PLFile*> rootIdentity_{nullptr};   // the root, compared by library threads
    QString currentPath_;
    PLFilePredicate filterPredicate_;
    // The lists handed out, by item (identity; the root under null), and each listed child's parent.
    QHash<const PLFile*, PLFileArray> childrenByItem_;
    QHash<const PLFile*, PLFilePtr> parentOfChild_;
    std::optional<PLFileArray> expandedBeforeFilter_;
    std::atomic<bool> waitingForRefresh_{false};
    PLFilePtr clickedItem_;
};
