/*
 * Feeds a Qt outline from a flat list of attribute descriptors and turns cell edits into writes to
 * the inspected files or to the inspector. The Qt model stores no rows: it maps an index back to a
 * descriptor and asks the controller for counts, contents and states. The active column runs on
 * one number, the position in the pop-up menu: objectValue computes it, the combo box shows it and
 * setObjectValue turns it back into attribute keys, so these and menuForFileAttributeGroup must
 * count alike. An applied edit ends in a model reset, after which the view reads everything again.
 */
#include "browser/inspectors/FileInspTriggerController.h"

#include "media/library/PLFile.h"
#include "platform/foundation/NotificationCenter.h"
#include "ui/controls/models/RedrawNotifications.h"
#include "ui/controls/views/PLNSOutlineView.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QHeaderView>
#include <QStyledItemDelegate>

namespace {

using Desc = std::shared_ptr<FileAttributeDescriptor>;

// The position in this list is the Qt column number; the header titles and the delegate set on
// column 1 depend on this order.
const QStringList kColumns = {QString::fromLatin1(FileInspectorTriggerController::kNameColumn),
                              QString::fromLatin1(FileInspectorTriggerController::kActiveColumn),
                              QString::fromLatin1(FileInspectorTriggerController::kValueColumn)};

// The outline's model: rows are the controller's, every call goes to it. Internal pointers are
// the descriptors, which the controller's rows keep alive between reloads.
class AttributeOutlineModel : public QAbstractItemModel {
public:
    AttributeOutlineModel(FileInspectorTriggerController& c, QObject* parent) : QAbstractItemModel(parent), c_(c) {}

    Desc itemOf(const QModelIndex& index) const
    {
        if (!index.isValid())
            return nullptr;
        // The raw pointer is only compared, never dereferenced, so an index whose descriptor has
        // left the rows does not lead to a read of freed memory.
        const auto* raw = static_cast<FileAttributeDescriptor*>(index.internalPointer());
        for (const auto& d : c_.currentAttributes())
            if (d.get() == raw)
                return d;
        // The children of a row are searched too, because index() also hands out their pointers
        // when it is given a valid parent.
        for (const auto& d : c_.currentAttributes())
            for (const auto& child : d->contents())
                if (child.get() == raw)
                    return child;
        return nullptr;
    }
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override
    {
        const Desc item = c_.child(row, itemOf(parent));
        return item ? createIndex(row, column, item.get()) : QModelIndex();
    }
    QModelIndex parent(const QModelIndex&) const override { return {}; }   // no row ever expands
    int rowCount(const QModelIndex& parent = {}) const override
    {
        // A row reports no children even when its descriptor has contents; those contents appear
        // as choices in the active column's pop-up instead.
        return parent.isValid() ? 0 : c_.numberOfChildrenOfItem(nullptr);
    }
    int columnCount(const QModelIndex& = {}) const override { return int(kColumns.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        const Desc item = itemOf(index);
        const QString column = kColumns.value(index.column());
        if (!item)
            return {};
        if (role == Qt::DisplayRole && column == QLatin1String(FileInspectorTriggerController::kActiveColumn)) {
            // The stored state is a menu position, shown here as its title. For an element holding
            // a value and then a control, with only the control's key carried by the files,
            // objectValue gives 2 and the cell reads "Preset". An invalid state converts to 0,
            // which reads "Default".
            const auto menu = FileInspectorTriggerController::menuForFileAttributeGroup(item);
            const int at = c_.objectValue(column, item).toInt();
            return menu && at >= 0 && at < menu->size() ? menu->at(at).title : QString();
        }
        if (role == Qt::DisplayRole || role == Qt::EditRole) {
            // For the active column the edit role lands here and returns the bare menu position,
            // which the combo box needs; a value with no text form is left blank.
            const QVariant v = c_.objectValue(column, item);
            return v.canConvert<QString>() ? v : QVariant();
        }
        return {};
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (role != Qt::EditRole)
            return false;
        // No dataChanged is emitted here, since an edit that gets through makes the controller
        // reset the whole model.
        c_.setObjectValue(value, kColumns.value(index.column()), itemOf(index));
        return true;
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        const Desc item = itemOf(index);
        const QString column = kColumns.value(index.column());
        Qt::ItemFlags f = Qt::NoItemFlags;
        if (!item || !c_.hasDataCell(column, item))
            return f;
        f |= Qt::ItemIsSelectable;
        // Enabled and editable are separate answers, and Qt opens an editor only when both are
        // set. A value cell can thus be editable by type and still refuse edits while no inspected
        // file carries its key.
        if (c_.cellEnabled(column, item))
            f |= Qt::ItemIsEnabled;
        const bool valueRow = item->attributeType() == FileAttributeDescriptor::value;
        if (column == QLatin1String(FileInspectorTriggerController::kActiveColumn)
            || (column == QLatin1String(FileInspectorTriggerController::kValueColumn) && valueRow))
            f |= Qt::ItemIsEditable;
        return f;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // Same order as kColumns.
        static const QStringList titles = {QStringLiteral("Attribute"), QStringLiteral("Active"), QStringLiteral("Value")};
        return orientation == Qt::Horizontal && role == Qt::DisplayRole ? QVariant(titles.value(section)) : QVariant();
    }
    void reload()
    {
        // The rows live in the controller, so nothing has to change between the two calls; the
        // reset alone makes views drop their indexes and ask again.
        beginResetModel();
        endResetModel();
    }

private:
    FileInspectorTriggerController& c_;
};

// The active column's pop-up, rebuilt from the row's menu each time it opens.
class ActiveCell : public QStyledItemDelegate {
public:
    ActiveCell(AttributeOutlineModel* model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        auto* box = new QComboBox(parent);
        // One box entry per menu entry, in menu order, so that the box index equals the menu
        // position.
        if (const auto menu = FileInspectorTriggerController::menuForFileAttributeGroup(model_->itemOf(index)))
            for (const auto& item : *menu)
                box->addItem(item.title, item.representedKey);
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        static_cast<QComboBox*>(editor)->setCurrentIndex(index.data(Qt::EditRole).toInt());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        // What travels back is the position, not the key kept as item data; setObjectValue finds
        // the keys from the position.
        model->setData(index, static_cast<QComboBox*>(editor)->currentIndex(), Qt::EditRole);
    }

private:
    AttributeOutlineModel* model_;
};

bool isGroup(const Desc& d)
{
    return d && d->attributeType() == FileAttributeDescriptor::groupHeading;
}

} // namespace

FileInspectorTriggerController::FileInspectorTriggerController()
{
    redrawObserver_ = PLObserverToken(NotificationCenter::defaultCenter().addMainThreadObserver(
        QString::fromLatin1(RedrawNotifications::kTables), nullptr,
        [this](const PLNotification&) { tableRedrawNotification(); }));
}

FileInspectorTriggerController::~FileInspectorTriggerController()
{
    redrawObserver_.reset();   // no redraw runs once this returns
    setCurrentAttributes({});
}

void FileInspectorTriggerController::setOutlineView(PLNSOutlineView* outline)
{
    outlineView_ = outline;
    model_ = nullptr;
    if (!outline)
        return;
    auto* model = new AttributeOutlineModel(*this, outline);
    model_ = model;
    outline->setModel(model);
    // Qt's setModel and setItemDelegateForColumn take no ownership, so the outline is made the
    // parent of both objects and deletes them with itself.
    outline->setItemDelegateForColumn(1, new ActiveCell(model, outline));
    outline->header()->setStretchLastSection(true);
}

FileAttributeDescriptorList FileInspectorTriggerController::currentAttributes() const
{
    std::lock_guard lock(rowsLock_);
    // Callers get their own copy and loop over it without the lock; the copy also keeps its
    // descriptors alive if the rows are replaced meanwhile.
    return currentAttributes_;
}

void FileInspectorTriggerController::setCurrentAttributes(const FileAttributeDescriptorList& attributes)
{
    // Declared outside the locked block, so descriptors that die with the old list are destroyed
    // after rowsLock_ is released.
    FileAttributeDescriptorList old;
    {
        std::lock_guard lock(rowsLock_);
        old.swap(currentAttributes_);
        currentAttributes_ = attributes;
    }
}

void FileInspectorTriggerController::reloadData()
{
    const auto host = inspector();
    // Without an outline or a live inspector the present rows stay as they are.
    if (!outlineView_ || !host)
        return;
    // The new rows must be in place before the reset, because the view asks for counts and items
    // again as a result of it.
    setCurrentAttributes(flattenedAttributes(host->fileAttributes()));
    _reloadOutline();
}

void FileInspectorTriggerController::_reloadOutline()
{
    // The cast holds because setOutlineView stores nothing but an AttributeOutlineModel or null in
    // model_.
    if (auto* m = static_cast<AttributeOutlineModel*>(model_))
        m->reload();
    if (outlineView_)
        outlineView_->viewport()->update();
}

FileAttributeDescriptorList FileInspectorTriggerController::flattenedAttributes(const FileAttributeDescriptorList& attributes)
{
    FileAttributeDescriptorList out;
    for (const auto& d : attributes) {
        if (!d)
            continue;
        // A group is replaced by its own flattened contents, at its place: A, group(B, group(C)),
        // D gives A, B, C, D. An empty group leaves nothing. An element is kept as a single row,
        // since its contents are alternatives and not rows.
        if (isGroup(d))
            out += flattenedAttributes(d->contents());
        else
            out.append(d);
    }
    return out;
}

bool FileInspectorTriggerController::inspectedFilesContainsAttributeKey(const QString& key) const
{
    const auto host = inspector();
    auto* files = host ? host->inspectedFiles() : nullptr;
    // An empty key counts as not carried, so a descriptor without a key never appears active
    // through this test.
    if (!files || key.isEmpty())
        return false;
    auto guard = files->readGuard();
    // One file that carries the key is enough; the inspected files need not agree. An invalid
    // QVariant means the file has no such attribute.
    for (const auto& f : files->array())
        if (f && f->attributeForKey(key).isValid())
            return true;
    return false;
}

std::optional<QList<FileInspectorTriggerController::MenuItem>>
FileInspectorTriggerController::menuForFileAttributeGroup(const std::shared_ptr<FileAttributeDescriptor>& descriptor)
{
    if (!descriptor)
        return std::nullopt;
    // "Default" is position 0 in every menu and stands for no attribute being carried.
    QList<MenuItem> menu{{QStringLiteral("Default"), QString()}};
    if (descriptor->attributeType() == FileAttributeDescriptor::element) {
        // Child p must end up at position p + 1, so even a null child or one of another type gets
        // an entry, with an empty title. Skipping one would shift the later positions away from
        // those objectValue and setObjectValue use.
        for (const auto& child : descriptor->contents()) {
            const qint64 t = child ? child->attributeType() : -1;
            const QString title = t == FileAttributeDescriptor::value     ? QStringLiteral("Value")
                                  : t == FileAttributeDescriptor::control ? QStringLiteral("Preset")
                                                                          : QString();
            menu.append({title, child ? child->attributeKey() : QString()});
        }
    } else {
        menu.append({QStringLiteral("Custom"), descriptor->attributeKey()});
    }
    return menu;
}

void FileInspectorTriggerController::tableRedrawNotification()
{
    if (outlineView_)
        outlineView_->tableRedrawNotification();
}

int FileInspectorTriggerController::numberOfChildrenOfItem(const std::shared_ptr<FileAttributeDescriptor>& item) const
{
    // Without an inspector the outline is empty even if rows are still stored, and child() then
    // rejects every index because it takes its bounds from here.
    if (!inspector())
        return 0;
    if (!item)
        return int(currentAttributes().size());
    const qint64 t = item->attributeType();
    return t == FileAttributeDescriptor::groupHeading || t == FileAttributeDescriptor::element ? int(item->contents().size()) : 0;
}

std::shared_ptr<FileAttributeDescriptor> FileInspectorTriggerController::child(int index,
                                                                              const std::shared_ptr<FileAttributeDescriptor>& item) const
{
    if (index < 0 || index >= numberOfChildrenOfItem(item))
        return nullptr;
    // Both the count and this lookup take a fresh copy of the rows; value() returns null if the
    // list had become shorter in between.
    return item ? item->contents().value(index) : currentAttributes().value(index);
}

bool FileInspectorTriggerController::isItemExpandable(const std::shared_ptr<FileAttributeDescriptor>& item) const
{
    const auto host = inspector();
    if (!isGroup(item) || !host)
        return false;
    auto* files = host->inspectedFiles();
    if (!files)
        return false;
    auto guard = files->readGuard();
    return !files->array().isEmpty();
}

QVariant FileInspectorTriggerController::objectValue(const QString& column,
                                                     const std::shared_ptr<FileAttributeDescriptor>& item) const
{
    const auto host = inspector();
    if (!host || !item || !host->inspectedFiles())
        return {};
    const qint64 t = item->attributeType();
    if (column == QLatin1String(kActiveColumn)) {
        // The first child carried by any inspected file decides. With children A and B, only B
        // carried gives 2, none gives 0, and both gives 1, even if different files carry them.
        if (t == FileAttributeDescriptor::element) {
            const auto& contents = item->contents();
            for (int p = 0; p < contents.size(); ++p)
                if (contents.at(p) && inspectedFilesContainsAttributeKey(contents.at(p)->attributeKey()))
                    return qint64(p + 1);
            return qint64(0);
        }
        if (item->attributeKey().isEmpty())
            return {};
        return qint64(inspectedFilesContainsAttributeKey(item->attributeKey()) ? 1 : 0);
    }
    if (column == QLatin1String(kValueColumn)) {
        if (t == FileAttributeDescriptor::groupHeading || item->attributeKey().isEmpty())
            return {};
        // This is the inspector's live value, which can differ from what the files have stored.
        if (t == FileAttributeDescriptor::value)
            return host->valueForAttributeKey(item->attributeKey());
        return QStringLiteral("<snapshot>");
    }
    if (column.isEmpty())
        return {};
    // Any other column name is taken as the name of a descriptor field; this is how the name
    // column gets its text.
    const QVariant v = item->valueForKey(column);
    return v;
}

void FileInspectorTriggerController::setObjectValue(const QVariant& value, const QString& column,
                                                    const std::shared_ptr<FileAttributeDescriptor>& item)
{
    const auto host = inspector();
    // Names are read-only, and an invalid value is dropped here because further down an invalid
    // QVariant means removal.
    if (column == QLatin1String(kNameColumn) || !host || !item || !value.isValid())
        return;
    auto* files = host->inspectedFiles();
    if (!files)
        return;
    const qint64 t = item->attributeType();
    const QString key = item->attributeKey();
    if (column == QLatin1String(kActiveColumn)) {
        bool ok = false;
        const qint64 chosen = value.toLongLong(&ok);
        if (!ok)
            return;
        // Live values first, outside the list's lock: the inspector reads its own controls.
        QList<std::pair<QString, QVariant>> writes;
        // The children exclude each other: the chosen one gets its live value and the others an
        // invalid one, which removes them. With children A and B, choosing 2 removes A and writes
        // B, while 0 removes both.
        if (t == FileAttributeDescriptor::element) {
            const auto& contents = item->contents();
            for (int p = 0; p < contents.size(); ++p) {
                const auto& c = contents.at(p);
                if (c && !c->attributeKey().isEmpty())
                    writes.append({c->attributeKey(), p + 1 == chosen ? host->valueForAttributeKey(c->attributeKey()) : QVariant()});
            }
        } else if (t != FileAttributeDescriptor::groupHeading && !key.isEmpty()) {
            // A plain row has two states: 0 removes the key, and any other number writes the live
            // value.
            writes.append({key, chosen != 0 ? host->valueForAttributeKey(key) : QVariant()});
        }
        if (!writes.isEmpty()) {
            // The lock protects the list while it is walked; the files in it are changed, its
            // membership is not.
            auto guard = files->readGuard();
            for (const auto& f : files->array()) {
                if (!f)
                    continue;
                for (const auto& [k, v] : writes) {
                    // A chosen key whose live value turns out invalid is removed as well, so no
                    // invalid value is written.
                    if (v.isValid())
                        f->setAttribute(v, k);
                    else
                        f->removeAttributeForKey(k);
                }
            }
        }
        _reloadOutline();
        return;
    }
    if (column == QLatin1String(kValueColumn)) {
        // A value goes to the inspector's control and not directly to the files. A control row has
        // nothing to write; its reload only puts the displayed text back.
        if (t == FileAttributeDescriptor::value && !key.isEmpty()) {
            host->setValueForAttributeKey(value, key);
            _reloadOutline();
        } else if (t == FileAttributeDescriptor::control && !key.isEmpty()) {
            _reloadOutline();
        }
        return;
    }
    // Nothing is stored for other columns; the reload shows the unchanged state again.
    _reloadOutline();
}

bool FileInspectorTriggerController::hasDataCell(const QString& column, const std::shared_ptr<FileAttributeDescriptor>& item) const
{
    if (column.isEmpty())
        return false;
    if (column == QLatin1String(kNameColumn))
        return true;
    // A group heading has a name cell and nothing else.
    return item && !isGroup(item);
}

bool FileInspectorTriggerController::cellEnabled(const QString& column, const std::shared_ptr<FileAttributeDescriptor>& item) const
{
    if (column.isEmpty() || column == QLatin1String(kNameColumn) || column == QLatin1String(kActiveColumn) || isGroup(item))
        return true;
    // A value cell wakes up only once some inspected file carries the key, so an attribute is made
    // active first and edited afterwards. The active cell has to stay enabled above, or an
    // attribute that no file carries could not be switched on.
    return item && inspectedFilesContainsAttributeKey(item->attributeKey());
}
