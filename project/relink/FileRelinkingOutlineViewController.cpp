/*
 * Shows the pages of a root directory and their clips as a two-level tree with a status dot, a
 * name, a media path and a Relink cell, and hands clips to a target for relinking. The view
 * controller works out the children of an item from the root and the current filter and stores
 * them in two caches, which the Qt model reads for its rows, indexes and parents. A new root,
 * status filter or search text ends in refresh(), which empties the caches inside a model reset
 * and, while a search text is set, opens the pages that have matches. The widgets are set first,
 * awakeFromNib() then connects them, and the caches belong to the main thread.
 */
#include "project/relink/FileRelinkingOutlineViewController.h"

#include "media/library/PLFileClip.h"
#include "media/library/PLFileManager.h"
#include "platform/files/PLVolumeGuard.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/UserDefaults.h"
#include "project/relink/FileRelinkingController.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QTreeView>

namespace {

// The order is fixed: the titles below run parallel to it, and setOutlineView() sizes the columns
// 0, 1 and 2 by number.
const QStringList kColumns{QStringLiteral("status"), QStringLiteral("fileName"), QStringLiteral("mediaFilePath"),
                           QStringLiteral("relink")};
const QStringList kTitles{QString(), QStringLiteral("Name"), QStringLiteral("Media Path"), QString()};

bool isPage(const PLFilePtr& f)
{
    return f && f->type() == PLFile::typeMediaPage;
}

bool isClip(const PLFilePtr& f)
{
    return f && f->type() == PLFile::typeClip;
}

// A row that only groups clips (a page or a folder): it has no status of its own.
bool isGroupRow(const PLFilePtr& f)
{
    // Clips are ruled out first, so a clip that called itself a directory would still get a status
    // dot and could be relinked as a clip.
    return f && !isClip(f) && f->isDirectory();
}

// Serves the cells as well as the search, whose predicate asks for fileName and mediaFilePath by
// these names. A null file gives an invalid value, and keys not listed here are left to the clip
// or the file itself.
QVariant valueForKey(const PLFilePtr& f, const QString& key)
{
    if (!f)
        return {};
    if (key == QLatin1String("fileName") || key == QLatin1String("name"))
        return f->fileName();
    if (key == QLatin1String("filePath"))
        return f->filePath();
    if (key == QLatin1String("mediaFilePath"))
        return f->mediaFilePath();
    if (key == QLatin1String("status"))
        return f->status();
    if (key == QLatin1String("type"))
        return f->type();
    if (auto clip = std::dynamic_pointer_cast<PLFileClip>(f))
        return clip->valueForKey(key);
    return f->valueForUndefinedKey(key);
}

} // namespace

// The outline's model: rows and values come from the controller's child lists.
class FileRelinkingOutlineModel : public QAbstractItemModel {
public:
    // The model keeps a plain pointer to the controller, so detach() has to be called before the
    // controller goes.
    FileRelinkingOutlineModel(FileRelinkingOutlineViewController& c, QObject* parent) : QAbstractItemModel(parent), c_(&c) {}

    // The controller is going: the model shows nothing from now on (main thread).
    void detach()
    {
        beginResetModel();
        c_ = nullptr;
        endResetModel();
    }

    // An index carries a raw file pointer, which is followed here. The cached lists keep the files
    // of current indexes alive, so an index from before a reset must not be passed in.
    PLFilePtr itemOf(const QModelIndex& index) const
    {
        if (!index.isValid())
            return nullptr;
        auto* raw = static_cast<PLFile*>(index.internalPointer());
        return raw ? raw->sharedFile() : nullptr;
    }
    // Counts the children on first demand; a null item stands for the root. The caller has checked
    // c_. The reference points into the cache, so it must not be held while other items are
    // counted.
    const PLFileArray& listFor(const PLFilePtr& item) const
    {
        const PLFile* key = item.get();
        if (!c_->childrenByItem_.contains(key))
            c_->numberOfChildrenOfItem(item);
        return c_->childrenByItem_[key];
    }
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override
    {
        if (!c_)
            return {};
        const PLFilePtr item = itemOf(parent);
        // A valid parent without a file gets no children. Going on with the null item would return
        // the pages of the root beneath it.
        if (parent.isValid() && !item)
            return {};
        const PLFileArray& list = listFor(item);
        // Rows out of range and null entries both give an invalid index, so no index made here
        // carries a null pointer.
        if (row < 0 || row >= list.size() || !list.at(row))
            return {};
        return createIndex(row, column, list.at(row).get());
    }
    QModelIndex parent(const QModelIndex& child) const override
    {
        auto* raw = static_cast<PLFile*>(child.internalPointer());
        if (!raw || !c_)
            return {};
        // Pages are recorded with a null parent and unknown files have no entry at all; both count
        // as top-level rows.
        const PLFilePtr up = c_->parentOfChild_.value(raw);
        if (!up)
            return {};
        // The parent is looked for among the pages only, which is enough for a tree of pages and
        // clips. Its index has to use column 0, where this model keeps the children.
        const PLFileArray& roots = c_->childrenByItem_[nullptr];
        for (int i = 0; i < roots.size(); ++i)
            if (roots.at(i).get() == up.get())
                return createIndex(i, 0, up.get());
        return {};
    }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        // Only the first column has children, as Qt's views expect; otherwise every cell of a page
        // row would appear to have the same clips.
        if (parent.column() > 0 || !c_)
            return 0;
        const PLFilePtr item = itemOf(parent);
        if (parent.isValid() && (!item || !c_->isItemExpandable(item)))
            return 0;
        return int(listFor(item).size());
    }
    int columnCount(const QModelIndex& = {}) const override { return int(kColumns.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        const PLFilePtr item = itemOf(index);
        if (!item || !c_)
            return {};
        const QString column = kColumns.value(index.column());
        // The dot is a decoration and the status cell has no text, so the image is returned for
        // this role alone.
        if (role == Qt::DecorationRole && column == QLatin1String("status"))
            return c_->objectValue(column, item);
        if (role == Qt::DisplayRole) {
            if (column == QLatin1String("status"))
                return {};
            // Pages get the same text as clips: on a page the cell stands for all its missing
            // clips.
            if (column == QLatin1String("relink"))
                return QStringLiteral("Relink");
            const QVariant v = c_->objectValue(column, item);
            return v.typeId() == QMetaType::QImage ? QVariant() : v;
        }
        if (role == Qt::ToolTipRole)
            return c_->toolTip(column, item);
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return kTitles.value(section);
        return {};
    }
    void reset()
    {
        beginResetModel();
        // The caches are emptied between begin and end of the reset, when the view drops its old
        // indexes. The lists are then filled again as the view asks for rows.
        if (c_) {
            c_->childrenByItem_.clear();
            c_->parentOfChild_.clear();
        }
        endResetModel();
    }

private:
    // Not owned, and null once detached; the methods that reach the controller then return
    // nothing.
    FileRelinkingOutlineViewController* c_;
};

// ---------------------------------------------------------------------------------------------

std::shared_ptr<FileRelinkingOutlineViewController> FileRelinkingOutlineViewController::create()
{
    // The object belongs to a shared_ptr from the start, because selfDelegate() and the weak
    // references in the callbacks depend on one.
    return std::shared_ptr<FileRelinkingOutlineViewController>(new FileRelinkingOutlineViewController());
}

// Lets everything through until updateFilterPredicate() builds the first real filter.
FileRelinkingOutlineViewController::FileRelinkingOutlineViewController()
    : filterPredicate_([](const PLFilePtr&) { return true; })
{
}

FileRelinkingOutlineViewController::~FileRelinkingOutlineViewController()
{
    // No shared reference to this object can be taken any more at this point, so
    // prepareToBeDeleted() has to do without selfDelegate() and weak_from_this().
    if (!deleted_.load())
        prepareToBeDeleted();
}

void FileRelinkingOutlineViewController::prepareToBeDeleted()
{
    // The exchange makes the first call win; a second one, from the destructor for example,
    // returns without touching anything.
    if (deleted_.exchange(true))
        return;
    // The view owns the model and may already have deleted it, which the QPointer shows by turning
    // null.
    QPointer<FileRelinkingOutlineModel> model = model_;
    model_ = nullptr;
    // The call waits for the main thread, so the model has let go of this object before the caches
    // are cleared below.
    runOnMainSync([model] {
        if (model)
            model->detach();
    });
    if (currentDirectoryFile_)
        currentDirectoryFile_->removeDelegate(this);
    currentDirectoryFile_.reset();
    rootIdentity_.store(nullptr);
    childrenByItem_.clear();
    parentOfChild_.clear();
}

// Works only while a shared_ptr owns the object, so neither the constructor nor the destructor may
// call it.
PLFileDelegatePtr FileRelinkingOutlineViewController::selfDelegate()
{
    return std::static_pointer_cast<PLFileDelegateProtocol>(shared_from_this());
}

void FileRelinkingOutlineViewController::setOutlineView(QTreeView* outline)
{
    outlineView_ = outline;
    if (!outline)
        return;
    // The model is a child of the view and goes with it; model_ does not own it.
    model_ = new FileRelinkingOutlineModel(*this, outline);
    outline->setModel(model_);
    outline->setSelectionMode(QAbstractItemView::SingleSelection);
    outline->setSelectionBehavior(QAbstractItemView::SelectRows);
    outline->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A double click is handled by outlineViewDoubleClicked(), which opens or closes pages itself.
    // With the view doing it too, the page would be toggled twice.
    outline->setExpandsOnDoubleClick(false);
    outline->header()->setStretchLastSection(false);
    // Column 2 is the media path, the longest text, so it takes the width the other columns leave.
    outline->header()->setSectionResizeMode(2, QHeaderView::Stretch);
    outline->setColumnWidth(0, 40);
    outline->setColumnWidth(1, 200);
}

void FileRelinkingOutlineViewController::setStatusFilterButton(QComboBox* button)
{
    statusFilterButton_ = button;
}

void FileRelinkingOutlineViewController::setSearchField(QLineEdit* field)
{
    searchField_ = field;
}

void FileRelinkingOutlineViewController::awakeFromNib()
{
    // Run this after the three setters, because a widget that is not set yet is skipped and stays
    // unconnected. The callbacks hold weak references, so a connection does not keep the
    // controller alive and a late signal does nothing.
    std::weak_ptr<FileRelinkingOutlineViewController> weak = weak_from_this();
    auto call = [weak](void (FileRelinkingOutlineViewController::*fn)()) {
        return [weak, fn] {
            if (auto self = weak.lock(); self && !self->deleted())
                ((*self).*fn)();
        };
    };
    if (QTreeView* outline = outlineView_.data()) {
        // The widget is also the context of its connection, so the connection ends with the
        // widget.
        QObject::connect(outline, &QTreeView::doubleClicked, outline, call(&FileRelinkingOutlineViewController::outlineViewDoubleClicked));
        // Clicks count only in the Relink column. The press has already selected the row, which is
        // where relinkButtonUsed() takes its item from.
        QObject::connect(outline, &QTreeView::clicked, outline, [weak](const QModelIndex& index) {
            auto self = weak.lock();
            if (!self || self->deleted() || kColumns.value(index.column()) != QLatin1String("relink"))
                return;
            self->relinkButtonUsed();
        });
    }
    if (QComboBox* button = statusFilterButton_.data()) {
        const QVariant stored = UserDefaults::standardUserDefaults().objectForKey(FileRelinkingStatusFilterKey);
        bool ok = false;
        const qint64 index = stored.toLongLong(&ok);
        // Checked apart from the conversion, since a stored text such as "1" would convert without
        // error but is not accepted here.
        const bool number = stored.typeId() == QMetaType::LongLong || stored.typeId() == QMetaType::Int
                            || stored.typeId() == QMetaType::Double;
        // An index past the end is ignored and the button stays on its first entry: with two
        // entries, 1 is restored and 7 is not.
        if (number && ok && index >= 0 && index < button->count())
            button->setCurrentIndex(int(index));
        QObject::connect(button, &QComboBox::activated, button, call(&FileRelinkingOutlineViewController::statusFilterButtonUsed));
    }
    if (QLineEdit* field = searchField_.data())
        QObject::connect(field, &QLineEdit::textChanged, field, call(&FileRelinkingOutlineViewController::searchFieldUsed));
}

// ---------------------------------------------------------------------------------------------
// Root and filter

void FileRelinkingOutlineViewController::setCurrentDirectoryFile(const PLFilePtr& file)
{
    // Replaces the root. The order below is: announce the new root, let go of the old one, then
    // rebuild the filter and the rows. A file that is not a directory leaves the outline without a
    // root and with an empty path.
    if (deleted())
        return;
    if (QTreeView* outline = outlineView_.data())
        outline->clearSelection();
    if (file && file->isDirectory()) {
        // Stored before the delegate is added, so that a statusForFile() call arriving from within
        // addDelegate() already gets the loaded answer.
        rootIdentity_.store(file.get());
        file->addDelegate(selfDelegate());
    }
    if (currentDirectoryFile_) {
        if (file && currentPath_ == file->filePath()) {
            // The path is the current one, so the present root stays and nothing is rebuilt. The
            // identity was changed above and has to be set back to the root that is kept.
            rootIdentity_.store(currentDirectoryFile_.get());
            return;
        }
        currentDirectoryFile_->removeDelegate(this);
        PLFileManager::defaultManager()->purgeFile(currentDirectoryFile_);
    }
    currentDirectoryFile_ = (file && file->isDirectory()) ? file : nullptr;
    rootIdentity_.store(currentDirectoryFile_.get());
    expandedBeforeFilter_.reset();
    if (currentDirectoryFile_) {
        currentPath_ = currentDirectoryFile_->filePath();
        updateFilterPredicate();
        waitingForRefresh_.store(false);
        refresh();
    } else {
        currentPath_ = QString();
    }
}

PLFilePtr FileRelinkingOutlineViewController::currentDirectoryFile() const
{
    return currentDirectoryFile_;
}

QString FileRelinkingOutlineViewController::currentPath() const
{
    return currentPath_;
}

QString FileRelinkingOutlineViewController::trimmedSearchText() const
{
    return searchField_ ? searchField_->text().trimmed() : QString();
}

const PLFilePredicate& FileRelinkingOutlineViewController::_missingClipPredicate()
{
    static const PLFilePredicate p = [](const PLFilePtr& f) { return f && f->status() == PLFile::statusMissing; };
    return p;
}

// Builds the filter anew from the two widgets. All conditions have to hold, and with none of them
// set every file passes. On a page with three missing clips out of four, the missing entry
// together with the text "beat" leaves beat.png alone.
void FileRelinkingOutlineViewController::updateFilterPredicate()
{
    QList<PLFilePredicate> conditions;
    // Entry 1 of the button means missing clips only; the other entries add no condition.
    if (statusFilterButton_ && statusFilterButton_->currentIndex() == 1)
        conditions.append(_missingClipPredicate());
    const QString text = trimmedSearchText();
    if (!text.isEmpty()) {
        // The text is a value of the predicate, never part of its format.
        const PLPredicatePtr p = PLPredicate::predicateWithFormat(
            QStringLiteral("(%K CONTAINS[cd] %@) OR (%K CONTAINS[cd] %@)"),
            {QStringLiteral("fileName"), text, QStringLiteral("mediaFilePath"), text});
        // If the format gives no predicate the text is left out, and the filter then consists of
        // the status condition at most.
        if (p)
            conditions.append([p](const PLFilePtr& f) {
                return f && p->evaluateWithValues([&](const QString& key) { return valueForKey(f, key); });
            });
    }
    // The conditions are captured by value, so the filter does not read the widgets while it runs.
    // A change in them counts only after the next call of this method.
    filterPredicate_ = [conditions](const PLFilePtr& f) {
        for (const PLFilePredicate& c : conditions)
            if (!c(f))
                return false;
        return true;
    };
    refresh();
}

void FileRelinkingOutlineViewController::statusFilterButtonUsed()
{
    // Stored as a 64-bit integer, which is one of the types awakeFromNib() accepts when it reads
    // the value back.
    if (statusFilterButton_)
        UserDefaults::standardUserDefaults().setObject(QVariant::fromValue<qint64>(statusFilterButton_->currentIndex()),
                                                       FileRelinkingStatusFilterKey);
    updateFilterPredicate();
    refresh();
}

void FileRelinkingOutlineViewController::searchFieldUsed()
{
    updateFilterPredicate();
}

// ---------------------------------------------------------------------------------------------
// Refresh

void FileRelinkingOutlineViewController::refresh()
{
    // May be called from any thread. On the main thread the rows are rebuilt before it returns,
    // elsewhere the work is queued.
    if (deleted())
        return;
    if (isMainThread()) {
        refreshOnMain();
        return;
    }
    // While one refresh is queued, further calls return here, so ten changes in a row on a worker
    // cost a single rebuild.
    if (waitingForRefresh_.exchange(true))
        return;
    std::weak_ptr<FileRelinkingOutlineViewController> weak = weak_from_this();
    runOnMain([weak] {
        if (auto self = weak.lock(); self && !self->deleted())
            self->refreshOnMain();
    });
}

void FileRelinkingOutlineViewController::refreshOnMain()
{
    // Cleared before the rebuild and not after it, so a change reported while the rebuild runs
    // queues another one and is not lost.
    waitingForRefresh_.store(false);
    if (model_) {
        model_->reset();
    } else {
        childrenByItem_.clear();
        parentOfChild_.clear();
    }
    // Has to follow the reset, because it looks up page indexes and those from before the reset no
    // longer hold.
    applyFilterExpansion();
}

void FileRelinkingOutlineViewController::applyFilterExpansion()
{
    QTreeView* outline = outlineView_.data();
    if (!outline || !currentDirectoryFile_)
        return;
    const PLFileArray pages = currentDirectoryFile_->contents();
    const bool searching = !trimmedSearchText().isEmpty();
    if (searching) {
        if (!expandedBeforeFilter_) {
            PLFileArray expanded;
            for (const PLFilePtr& page : pages)
                if (isItemExpanded(page))
                    expanded.append(page);
            expandedBeforeFilter_ = expanded;
        }
        // Pages with at least one match are opened and the others closed. The count also fills the
        // cached list that the view then reads.
        for (const PLFilePtr& page : pages) {
            const QModelIndex index = indexForItem(page);
            if (!index.isValid())
                continue;
            outline->setExpanded(index, numberOfChildrenOfItem(page) > 0);
        }
    } else if (expandedBeforeFilter_) {
        const PLFileArray remembered = *expandedBeforeFilter_;
        expandedBeforeFilter_.reset();
        for (const PLFilePtr& page : pages) {
            const QModelIndex index = indexForItem(page);
            if (!index.isValid())
                continue;
            bool wasExpanded = false;
            for (const PLFilePtr& r : remembered)
                wasExpanded = wasExpanded || r.get() == page.get();
            outline->setExpanded(index, wasExpanded);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Data

PLFileArray FileRelinkingOutlineViewController::childrenForItem(const PLFilePtr& item) const
{
    if (!currentDirectoryFile_)
        return {};
    // The pages are not filtered: a page stays listed even if none of its clips pass, and then
    // simply has no rows beneath it.
    if (!item)
        return currentDirectoryFile_->contents();
    if (!item->isDirectory())
        return {};
    const PLFilePredicate filter = filterPredicate_;
    return item->filteredContentsUsingPredicate([filter](const PLFilePtr& f) {
        // Empty grid slots are no clips to relink.
        return f && !f->isEmptyFile() && (!filter || filter(f));
    });
}

// Counts and remembers: it fills both caches, so child(), parent() and indexForItem() know an
// item's children only after this call. Pages are recorded with a null parent, and without a root
// the count is 0.
qint64 FileRelinkingOutlineViewController::numberOfChildrenOfItem(const PLFilePtr& item)
{
    const PLFileArray children = childrenForItem(item);
    for (const PLFilePtr& c : children)
        if (c)
            parentOfChild_.insert(c.get(), item);
    childrenByItem_.insert(item.get(), children);
    return currentDirectoryFile_ ? children.size() : 0;
}

// Reads the cached list only and never computes one. An item that was not counted has an empty
// list, so each index for it is logged and gives null, as does index 9 of four children.
PLFilePtr FileRelinkingOutlineViewController::child(qint64 index, const PLFilePtr& ofItem)
{
    const PLFileArray list = childrenByItem_.value(ofItem.get());
    if (index < 0) {
        PLLog("ERR: %s, negative index %lld", __func__, static_cast<long long>(index));
        return nullptr;
    }
    if (index >= list.size()) {
        PLLog("ERR: %s, index %lld past the %lld children counted for %s", __func__, static_cast<long long>(index),
              static_cast<long long>(list.size()), ofItem ? qPrintable(ofItem->fileName()) : "root");
        return nullptr;
    }
    return list.at(index);
}

bool FileRelinkingOutlineViewController::isItemExpandable(const PLFilePtr& item) const
{
    return item && item->isDirectory();
}

QImage FileRelinkingOutlineViewController::_statusDotImageForMissing(bool missing)
{
    // Draws a circle of 8 pixels with a margin of 1 pixel in a transparent 10 by 10 image, so the
    // smoothed edge is not cut off.
    auto make = [](const QColor& color) {
        QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QRectF(1, 1, 8, 8));
        return image;
    };
    // Each dot is drawn once, on first use, and then shared by all rows.
    static const QImage red = make(QColor(255, 59, 48));
    static const QImage green = make(QColor(52, 199, 89));
    return missing ? red : green;
}

QVariant FileRelinkingOutlineViewController::objectValue(const QString& column, const PLFilePtr& item) const
{
    if (!item)
        return {};
    const bool page = isGroupRow(item);
    if (column == QLatin1String("status")) {
        if (page)
            return {};
        return _statusDotImageForMissing(item->status() == PLFile::statusMissing);
    }
    if (column == QLatin1String("mediaFilePath")) {
        if (!page)
            return valueForKey(item, column);
        // The numbers cover all clips of the page, not just the rows shown, so the status filter
        // does not change the total. Empty grid slots are left out here as they are in the rows.
        const PLFileArray clips = item->filteredContentsUsingPredicate([](const PLFilePtr& f) { return f && !f->isEmptyFile(); });
        qint64 missing = 0, matched = 0;
        for (const PLFilePtr& c : clips) {
            if (c->status() == PLFile::statusMissing)
                ++missing;
            // Uses the whole filter: with the missing entry chosen, a clip that matches the text
            // but is available is not counted as matched.
            if (!filterPredicate_ || filterPredicate_(c))
                ++matched;
        }
        // Twelve clips with none missing and no search text give "12 clips"; with two missing it
        // becomes "12 clips (2 missing)". The matched part appears only during a search, even when
        // it is 0.
        QString text = QStringLiteral("%1 clip%2").arg(clips.size()).arg(clips.size() == 1 ? QString() : QStringLiteral("s"));
        QStringList parts;
        if (missing > 0)
            parts << QStringLiteral("%1 missing").arg(missing);
        if (!trimmedSearchText().isEmpty())
            parts << QStringLiteral("%1 matched").arg(matched);
        if (!parts.isEmpty())
            text += QStringLiteral(" (%1)").arg(parts.join(QStringLiteral(", ")));
        return text;
    }
    return valueForKey(item, column);
}

QString FileRelinkingOutlineViewController::toolTip(const QString& column, const PLFilePtr& item) const
{
    if (!item)
        return {};
    const bool page = isGroupRow(item);
    if (column == QLatin1String("status")) {
        if (page)
            return {};
        return item->status() == PLFile::statusMissing ? QStringLiteral("Missing: the file is not at its last known path")
                                                       : QStringLiteral("Available");
    }
    // The tip of a page is its name with the same summary as in the path column, whichever column
    // other than the status is pointed at.
    if (page)
        return QStringLiteral("%1: %2").arg(item->fileName(), objectValue(QStringLiteral("mediaFilePath"), item).toString());
    const QString path = item->mediaFilePath();
    // A clip without a media path shows its name alone and no empty second line.
    return path.isEmpty() ? item->fileName() : QStringLiteral("%1\n%2").arg(item->fileName(), path);
}

QStringList FileRelinkingOutlineViewController::columnIdentifiers()
{
    return kColumns;
}

PLFilePtr FileRelinkingOutlineViewController::itemForIndex(const QModelIndex& index) const
{
    return model_ ? model_->itemOf(index) : nullptr;
}

QModelIndex FileRelinkingOutlineViewController::indexForItem(const PLFilePtr& item) const
{
    if (!model_ || !item)
        return {};
    // A clip is found only after its page has been counted. Until then it has no recorded parent,
    // is looked for among the pages, and gives an invalid index.
    const PLFilePtr up = parentOfChild_.value(item.get());
    const QModelIndex parentIndex = up ? indexForItem(up) : QModelIndex();
    if (up && !parentIndex.isValid())
        return {};
    // Asking for the row count also fills the cached list of the parent. The rows are then
    // compared by file pointer, so another file object with an equal path does not match.
    const int rows = model_->rowCount(parentIndex);
    for (int i = 0; i < rows; ++i) {
        const QModelIndex index = model_->index(i, 0, parentIndex);
        if (index.internalPointer() == item.get())
            return index;
    }
    return {};
}

PLFilePtr FileRelinkingOutlineViewController::selectedItem() const
{
    QTreeView* outline = outlineView_.data();
    if (!outline || !outline->selectionModel())
        return nullptr;
    // The view allows a single selected row, so the first entry is the whole selection.
    const QModelIndexList rows = outline->selectionModel()->selectedRows();
    return rows.isEmpty() ? nullptr : itemForIndex(rows.first());
}

PLFilePtr FileRelinkingOutlineViewController::clickedItem() const
{
    return clickedItem_;
}

bool FileRelinkingOutlineViewController::isItemExpanded(const PLFilePtr& item) const
{
    QTreeView* outline = outlineView_.data();
    const QModelIndex index = indexForItem(item);
    return outline && index.isValid() && outline->isExpanded(index);
}

// ---------------------------------------------------------------------------------------------
// Actions

void FileRelinkingOutlineViewController::relinkButtonUsed()
{
    const PLFilePtr item = selectedItem();
    // The target is held weakly; if it is gone, the button does nothing.
    const auto target = target_.lock();
    if (!item || !target)
        return;
    if (isClip(item)) {
        // A single clip is passed on whatever its status, while a page passes on its missing clips
        // only.
        target->relinkFileClip(item);
        return;
    }
    const bool searching = !trimmedSearchText().isEmpty();
    const PLFilePredicate filter = filterPredicate_;
    // During a search only the clips that match are taken, so hidden ones are not relinked along
    // with them. Without a search text the filter is not asked, as the status is tested here
    // anyway.
    const PLFileArray clips = item->filteredContentsUsingPredicate([&](const PLFilePtr& f) {
        return f && !f->isEmptyFile() && f->status() == PLFile::statusMissing && (!searching || !filter || filter(f));
    });
    // A page with nothing missing starts no run.
    if (!clips.isEmpty())
        target->relinkFileClips(clips, true, false, true);
}

void FileRelinkingOutlineViewController::outlineViewDoubleClicked()
{
    const PLFilePtr item = selectedItem();
    if (isGroupRow(item)) {
        if (QTreeView* outline = outlineView_.data()) {
            const QModelIndex index = indexForItem(item);
            // The index is looked up afresh from the item, and always in column 0, since the
            // clicked cell may lie in another column and only the first one can be expanded.
            outline->setExpanded(index, !outline->isExpanded(index));
        }
        return;
    }
    relinkButtonUsed();
    refresh();
}

bool FileRelinkingOutlineViewController::canRevealItem(const PLFilePtr& item) const
{
    if (!item || isPage(item) || isGroupRow(item))
        return false;
    PLFilePtr media = item;
    // A clip stands for its media file, so the checks below are made on that file. Pages and
    // folders have been turned away above.
    if (auto clip = std::dynamic_pointer_cast<PLFileClip>(item))
        media = clip->mediaFile();
    if (!media || !media->isDiskBased() || media->status() == PLFile::statusMissing)
        return false;
    const QString path = media->filePath();
    // The recorded status can lag behind the disk, so the path itself is looked up as well, after
    // the other checks.
    return !path.isEmpty() && PLVolumeGuard::boundedFileExistsAtPath(path);
}

void FileRelinkingOutlineViewController::revealClickedItemInFinder()
{
    // The clicked row goes before the selected one, which may be a different row.
    const PLFilePtr item = clickedItem_ ? clickedItem_ : selectedItem();
    if (!canRevealItem(item))
        return;
    PLFilePtr media = item;
    // Repeats the step from canRevealItem(), which has already made sure that the media file is
    // not null.
    if (auto clip = std::dynamic_pointer_cast<PLFileClip>(item))
        media = clip->mediaFile();
    media->selectFileInExternalViewer();
}

qint64 FileRelinkingOutlineViewController::statusForFile(PLFile* file)
{
    // Only the pointer is compared, through the atomic copy, so the root's shared reference is not
    // touched here. The root is wanted loaded, any other file idle.
    return (file && file == rootIdentity_.load()) ? PLFile::statusLoaded : PLFile::statusIdle;
}

void FileRelinkingOutlineViewController::fileWillBeDeleted(PLFile* file)
{
    // Notices about other files are ignored. The raw pointer is not carried into the queued block
    // below, since the file may be gone by the time that runs.
    if (!file || file != rootIdentity_.load())
        return;
    std::weak_ptr<FileRelinkingOutlineViewController> weak = weak_from_this();
    runOnMain([weak] {
        auto self = weak.lock();
        if (!self || self->deleted())
            return;
        if (self->currentDirectoryFile_)
            self->currentDirectoryFile_->removeDelegate(self.get());
        self->currentDirectoryFile_.reset();
        self->rootIdentity_.store(nullptr);
        self->currentPath_ = QString();
        if (QTreeView* outline = self->outlineView_.data())
            outline->clearSelection();
        // Already on the main thread, so the rebuild is called directly. With no root left, the
        // count of the top level is 0 and the tree becomes empty.
        self->refreshOnMain();
    }, true);
}
