/*
 * Shows the project's presets as an outline with buttons and a row height slider, and passes what
 * the user does on to the ProjPresets list. The list owns the presets: the model copies them into
 * rows on reload, and renames, drops and pastes go to the list before the rows are rebuilt.
 * Selection flows from the outline to the list and then to the inspectors. The state flags keep
 * these paths apart: reloading_ mutes selection handling during a rebuild, inModelEdit_ postpones
 * a rebuild, selectingForList_ marks selections the list asked for, and deleted_ stops late calls.
 */
#include "project/presets/panels/ProjPresetsTab.h"

#include "app/services/TheApplication.h"
#include "control/routing/BoolNodeReceiver.h"
#include "platform/foundation/PLKeyedArchive.h"
#include "platform/foundation/PLLog.h"
#include "project/presets/panels/PLMasterPresetInsp.h"
#include "project/presets/panels/PLPresetTreeModel.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/additions/PLPasteboard.h"
#include "ui/controls/views/PLNSOutlineView.h"
#include "ui/controls/views/PLTextImageCell.h"
#include "ui/items/button/ButtonUIObject.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QSet>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Held weakly, so this does not keep the tab alive and mainInstance() gives null once the tab is
// gone. The last tab to run awakeFromNib is the one found.
std::weak_ptr<ProjPresetsTab>& sharedInstance()
{
    static std::weak_ptr<ProjPresetsTab> instance;
    return instance;
}

const QString kDragType = QString::fromLatin1(ProjPresetsTab::kPresetDragType);
const QString kIndexSetClass = QStringLiteral("NSIndexSet");
// A drag from elsewhere could claim any count: no outline shows more rows than this.
constexpr qint64 kMaxDraggedRows = 1 << 16;

// Writes seven bits per byte, lowest first, with the top bit set while more follow: 300 becomes AC
// 02. The loop runs at least once, so 0 still takes one byte.
void appendVarint(QByteArray& out, quint64 v)
{
    do {
        quint8 byte = v & 0x7f;
        v >>= 7;
        if (v)
            byte |= 0x80;
        out.append(char(byte));
    } while (v);
}

// The reverse of appendVarint, moving pos past the bytes it reads. It fails when the data ends
// inside a number or when ten bytes pass without a last one; v is then only partly filled and must
// not be used.
bool readVarint(const QByteArray& in, qsizetype& pos, quint64& v)
{
    v = 0;
    for (int shift = 0; shift < 64 && pos < in.size(); shift += 7) {
        const quint8 byte = quint8(in.at(pos++));
        v |= quint64(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            return true;
    }
    return false;
}

} // namespace

// ============================================================ the outline's model

class ProjPresetsTab::Model : public PLPresetTreeModel<PLMasterPreset> {
public:
    // The model keeps a plain reference to the tab. It is a child of the outline, which the tab's
    // destructor deletes along with the view, so it must not be given a parent that outlives the
    // tab.
    Model(ProjPresetsTab& tab, QObject* parent) : PLPresetTreeModel(parent), tab_(tab) {}

    void reload()
    {
        beginResetModel();
        rebuildTree(tab_.childrenOf(nullptr),
                    [](const PLMasterPreset::Ptr& preset) { return preset->subPresets().lockCreateArrayCopy(); });
        endResetModel();
    }

    PLMasterPreset::Ptr presetAt(const QModelIndex& index) const { return objectOf(index); }
    QModelIndex indexOf(const PLMasterPreset::Ptr& preset) const
    {
        return preset ? findIndex([&preset](const PLMasterPreset::Ptr& p) { return p == preset; }) : QModelIndex();
    }

    int columnCount(const QModelIndex&) const override { return ColumnCount; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto preset = presetAt(index);
        if (!preset)
            return {};
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return tab_.objectValue(preset, index.column());
        case Qt::DecorationRole:
            // Without a thumbnail the cell's own image stays, so the row can still be clicked.
            if (index.column() == NameColumn)
                if (const QImage thumb = preset->presetThumb(); !thumb.isNull())
                    return thumb;
            return {};
        case Qt::ForegroundRole: {
            if (index.column() != NameColumn)
                return {};
            // The last triggered name is matched by text on every paint, so nothing has to be
            // updated in the rows when it changes, but the outline does need a redraw. An empty
            // name marks no row.
            const QString last = tab_.list_ ? tab_.list_->lastPresetName() : QString();
            if (!last.isEmpty() && preset->presetName() == last)
                return QColor(Qt::red);
            if (tab_.outline_)
                if (const QColor c = tab_.outline_->defaultTextColor(); c.isValid())
                    return c;
            return {};
        }
        default:
            return {};
        }
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (role != Qt::EditRole)
            return false;
        // The list reloads the outline after a rename: not while the editor commits.
        const bool was = tab_.inModelEdit_;
        // While this is set, reloadOutline() queues itself instead of resetting the model under
        // the open editor. The old value is put back rather than false, so a nested edit does not
        // end the outer one's protection.
        tab_.inModelEdit_ = true;
        const bool renamed = tab_.setObjectValue(value.toString(), index.column(), presetAt(index));
        tab_.inModelEdit_ = was;
        return renamed;
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        // Drops are allowed for the invalid index too, which lets the empty space below the rows
        // accept them. That index has column -1, so it never becomes editable or draggable.
        Qt::ItemFlags f = QAbstractItemModel::flags(index) | Qt::ItemIsDropEnabled;
        if (index.isValid())
            f |= Qt::ItemIsDragEnabled;
        if (index.column() == NameColumn)
            f |= Qt::ItemIsEditable;
        return f;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        return section == NameColumn ? QStringLiteral("Preset") : QStringLiteral("Shortcut");
    }

    // ---- drag and drop
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction; }
    QStringList mimeTypes() const override { return {kDragType}; }
    QMimeData* mimeData(const QModelIndexList& indexes) const override
    {
        // Qt passes one index per selected cell, so a row comes in once for each of its columns;
        // the check on contains keeps one entry per preset.
        QList<PLMasterPreset::Ptr> presets;
        for (const QModelIndex& i : indexes)
            if (const auto p = presetAt(i); p && !presets.contains(p))
                presets.append(p);
        return tab_.writeItems(presets);
    }
    bool canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int, const QModelIndex& parent) const override
    {
        // validateDrop may rewrite the target and index it is given. Here they are local copies,
        // so only its answer counts.
        auto [target, childIndex] = dropPlace(row, parent);
        return tab_.validateDrop(data, &target, &childIndex);
    }
    bool dropMimeData(const QMimeData* data, Qt::DropAction, int row, int, const QModelIndex& parent) override
    {
        auto [target, childIndex] = dropPlace(row, parent);
        // The payload is checked again at the moment of the drop, and acceptDrop then gets the
        // target and index as validateDrop left them.
        if (!tab_.validateDrop(data, &target, &childIndex))
            return false;
        return tab_.acceptDrop(data, target, childIndex);
    }

private:
    // Qt's drop on the empty space below the rows (no row, no parent) goes after the last row.
    std::pair<PLMasterPreset::Ptr, int> dropPlace(int row, const QModelIndex& parent) const
    {
        // With three top-level presets, a drop on the empty space gives row -1 and becomes child
        // index 3. For a drop right on a preset, the row stays -1 and is passed on with that
        // preset as the target.
        if (!parent.isValid())
            return {nullptr, row < 0 ? rootCount() : row};
        return {presetAt(parent.siblingAtColumn(0)), row};
    }
    ProjPresetsTab& tab_;
};

// ============================================================ the tab

std::shared_ptr<ProjPresetsTab> ProjPresetsTab::mainInstance()
{
    return sharedInstance().lock();
}

// The way to make a tab: awakeFromNib uses weak_from_this(), which works only once a shared_ptr
// owns the object, so the constructor cannot do that work. Without a list given, the main
// instance's list is used, and the methods still check for a null one.
std::shared_ptr<ProjPresetsTab> ProjPresetsTab::create(std::shared_ptr<ProjPresets> list)
{
    auto tab = std::make_shared<ProjPresetsTab>(list ? std::move(list) : ProjPresets::mainInstance());
    tab->awakeFromNib();
    return tab;
}

std::shared_ptr<ProjPresetsTab> ProjPresetsTab::installOnWorkspaceInspector(WorkspaceInspector& workspaceInspector)
{
    PLMasterPresetInspector::registerInstance();
    auto tab = create();
    workspaceInspector.setTabList(WorkspaceInspector::PresetsTab, tab);
    return tab;
}

ProjPresetsTab::ProjPresetsTab(std::shared_ptr<ProjPresets> list) : list_(std::move(list)) {}

// By now weak_from_this() no longer locks, so the list's callbacks already do nothing; the
// teardown still clears them. Deleting the view takes the outline, the model and the connections
// bound to them with it, and these all refer back to this tab.
ProjPresetsTab::~ProjPresetsTab()
{
    if (!deleted_)
        prepareToBeDeleted();
    delete view_.data();
}

void ProjPresetsTab::awakeFromNib()
{
    sharedInstance() = weak_from_this();
    // The list gets only weak references to the tab, so the two do not keep each other alive. The
    // copy and paste actions also check deleted(), because the tab can be torn down while someone
    // still holds it.
    if (list_) {
        list_->setDelegate(weak_from_this());
        const std::weak_ptr<ProjPresetsTab> weak = weak_from_this();
        list_->setCopyPasteActions(
            [weak] {
                if (const auto t = weak.lock(); t && !t->deleted())
                    t->copyButtonUsed();
            },
            [weak] {
                if (const auto t = weak.lock(); t && !t->deleted())
                    t->pasteButtonUsed();
            });
    }
    // Widgets need a QApplication. Under a plain core application the tab runs without a view,
    // which is why the other methods test outline_, model_ and the slider before using them.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) && !view_)
        makeViews();
    reloadOutline();
}

PLButton* ProjPresetsTab::makeButton(const QString& title, const QString& objectName,
                                     const std::shared_ptr<ButtonUIObject>& item)
{
    auto* button = new PLButton(view_);
    button->setObjectName(objectName);
    button->setTitle(title);
    // The list's item is the button's: its action is the list's, and MIDI, OSC or DMX reach it.
    if (item) {
        // The button's own item is dropped before the shared one is attached. With no item, the
        // button keeps its own, which setUIItemDescription() then addresses directly.
        button->deleteLocalButtonUIObject();
        item->addView(button);
    }
    return button;
}

void ProjPresetsTab::makeViews()
{
    view_ = new QWidget;
    view_->setObjectName(QStringLiteral("presetsTab"));
    auto* column = new QVBoxLayout(view_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);

    outline_ = new PLNSOutlineView(view_);
    outline_->setObjectName(QStringLiteral("presetsOutline"));
    model_ = new Model(*this, outline_);
    outline_->setModel(model_);
    outline_->setOutlineDelegate(this);
    outline_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    outline_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    outline_->setDragEnabled(true);
    outline_->setAcceptDrops(true);
    outline_->setDropIndicatorShown(true);
    outline_->setDragDropMode(QAbstractItemView::DragDrop);
    outline_->setDefaultDropAction(Qt::CopyAction);
    outline_->header()->setStretchLastSection(true);
    outline_->header()->resizeSection(NameColumn, 180);

    // The name column: the thumbnail at the right edge triggers the row's preset.
    nameCell_ = PLTextImageCell::create(outline_);
    nameCell_->setFont(QFont(QStringLiteral("Lucida Grande"), 9));
    nameCell_->setEditable(true);
    nameCell_->setControlSize(PLControlSize::Mini);
    nameCell_->setTintsImages(false);
    nameCell_->setImage(outline_->style()->standardIcon(QStyle::SP_ArrowForward).pixmap(12, 12).toImage());
    nameCell_->setImageTarget(outline_);
    nameCell_->setImageAction([this](const PLTextImageCell::ImageClick& click) {
        if (!deleted_ && model_)
            thumbClicked(model_->presetAt(click.index));
    });
    outline_->setItemDelegateForColumn(NameColumn, nameCell_);
    // The list learns the new selection before the inspectors are changed. During a rebuild the
    // handler stays quiet; otherwise the reset would send the list an empty selection and close
    // the inspectors.
    QObject::connect(outline_->selectionModel(), &QItemSelectionModel::selectionChanged, outline_.data(), [this] {
        if (reloading_ || deleted_)
            return;
        if (list_)
            list_->setSelectedPresets(selectedPresets());
        outlineViewSelectionDidChange();
    });
    // A row the list selected by itself (a new preset) opens no inspector; a click on it then must.
    QObject::connect(outline_.data(), &QAbstractItemView::clicked, outline_.data(), [this] {
        if (!reloading_ && !deleted_ && !PLMasterPreset::firstInspectedObject() && !selectedPresets().isEmpty())
            outlineViewSelectionDidChange();
    });
    column->addWidget(outline_, 1);

    auto* grid = new QGridLayout;
    grid->setSpacing(2);
    // Turns a getter of ProjPresets into the item it returns, or null when the tab has no list, so
    // that each button below can be made in one line.
    const auto item = [this](std::shared_ptr<ButtonUIObject> (ProjPresets::*get)() const) {
        return list_ ? (list_.get()->*get)() : nullptr;
    };
    newButton_ = makeButton(QStringLiteral("New"), QStringLiteral("newButton"), item(&ProjPresets::newButton));
    deleteButton_ = makeButton(QStringLiteral("Delete"), QStringLiteral("deleteButton"), item(&ProjPresets::deleteButton));
    updateButton_ = makeButton(QStringLiteral("Update"), QStringLiteral("updateButton"), item(&ProjPresets::updateButton));
    triggerButton_ = makeButton(QStringLiteral("Trigger"), QStringLiteral("triggerButton"), item(&ProjPresets::triggerButton));
    triggerPrevButton_ = makeButton(QStringLiteral("Prev"), QStringLiteral("triggerPrevButton"), item(&ProjPresets::triggerPrevButton));
    triggerNextButton_ = makeButton(QStringLiteral("Next"), QStringLiteral("triggerNextButton"), item(&ProjPresets::triggerNextButton));
    copyButton_ = makeButton(QStringLiteral("Copy"), QStringLiteral("copyButton"), item(&ProjPresets::copyButton));
    pasteButton_ = makeButton(QStringLiteral("Paste"), QStringLiteral("pasteButton"), item(&ProjPresets::pasteButton));
    grid->addWidget(newButton_, 0, 0);
    grid->addWidget(deleteButton_, 0, 1);
    grid->addWidget(updateButton_, 0, 2);
    grid->addWidget(copyButton_, 0, 3);
    grid->addWidget(triggerPrevButton_, 1, 0);
    grid->addWidget(triggerButton_, 1, 1);
    grid->addWidget(triggerNextButton_, 1, 2);
    grid->addWidget(pasteButton_, 1, 3);
    for (PLButton* b : {newButton_.data(), deleteButton_.data(), updateButton_.data(), copyButton_.data(), pasteButton_.data()})
        b->setPreventClickInspect(true);
    column->addLayout(grid);

    rowHeightSlider_ = new QSlider(Qt::Horizontal, view_);
    rowHeightSlider_->setObjectName(QStringLiteral("rowHeightSlider"));
    rowHeightSlider_->setRange(kMinRowHeight, kMaxRowHeight);
    // The list's height may lie outside the slider's range, so it is clamped first. The value is
    // set before valueChanged is connected, which keeps the initial value from being written back
    // to the list.
    rowHeightSlider_->setValue(std::clamp(list_ ? list_->rowHeight() : ProjPresets::kDefaultRowHeight, kMinRowHeight, kMaxRowHeight));
    QObject::connect(rowHeightSlider_.data(), &QSlider::valueChanged, view_.data(), [this] { rowHeightSliderUsed(); });
    column->addWidget(rowHeightSlider_);

    outline_->setCustomRowHeight(rowHeightSlider_->value());
    outline_->tableRedrawNotification();
}

QWidget* ProjPresetsTab::listView()
{
    return view_.data();
}

// With a list, the description goes to the list, whose items the buttons share. Without one, each
// button has its own item, and the buttons may be missing when no view was made.
void ProjPresetsTab::setUIItemDescription(const QString& description)
{
    if (list_)
        list_->setUIItemDescription(description);
    else
        for (PLButton* b : {newButton_.data(), deleteButton_.data(), updateButton_.data(), triggerButton_.data(),
                            triggerPrevButton_.data(), triggerNextButton_.data(), copyButton_.data(), pasteButton_.data()})
            if (b)
                b->setUIItemDescription(description);
}

// The kind is ignored, as this tab holds only presets. An unknown name leaves the selection alone,
// since selectPreset() returns on null.
void ProjPresetsTab::showAndInspectNamed(const QString& kind, const QString& name)
{
    (void)kind;
    if (list_)
        selectPreset(list_->findPresetWithName(name));
}

void ProjPresetsTab::refreshForTab()
{
    if (deleted_)
        return;
    // A full refresh runs the selection handling, which clears the other inspectors. So it is done
    // only while a preset is being inspected; otherwise showing the tab just reapplies the row
    // height.
    if (PLMasterPreset::firstInspectedObject())
        refresh();
    else if (outline_ && rowHeightSlider_)
        outline_->setCustomRowHeight(rowHeightSlider_->value());
}

void ProjPresetsTab::refresh()
{
    if (deleted_)
        return;
    outlineViewSelectionDidChange();
    if (outline_ && rowHeightSlider_)
        outline_->setCustomRowHeight(rowHeightSlider_->value());
}

// ---------------------------------------------------------------- actions

void ProjPresetsTab::createNewPreset()
{
    if (list_)
        list_->createNewPreset(true);
}

void ProjPresetsTab::deleteSelectedPreset()
{
    if (list_)
        list_->deleteSelectedPreset(true);
}

void ProjPresetsTab::updateSelectedPreset()
{
    if (list_)
        list_->updateSelectedPreset(true);
}

void ProjPresetsTab::triggerButtonUsed()
{
    if (list_)
        list_->triggerButtonUsed();
}

void ProjPresetsTab::thumbClicked(const PLMasterPreset::Ptr& preset)
{
    if (list_ && preset)
        list_->thumbClicked(preset);
}

void ProjPresetsTab::triggerPrevButtonUsed()
{
    if (list_)
        list_->triggerPrevButtonUsed();
}

void ProjPresetsTab::triggerNextButtonUsed()
{
    if (list_)
        list_->triggerNextButtonUsed();
}

void ProjPresetsTab::rowHeightSliderUsed()
{
    if (!rowHeightSlider_)
        return;
    const int height = rowHeightSlider_->value();
    if (list_)
        list_->rowHeightSliderUsed(height);
    if (outline_)
        outline_->setCustomRowHeight(height);
}

// The list's side of a height change. Signals are blocked while the slider moves, or valueChanged
// would call rowHeightSliderUsed() and send the height back to the list.
void ProjPresetsTab::rowHeightChanged(int rowHeight)
{
    if (rowHeightSlider_) {
        const QSignalBlocker quiet(rowHeightSlider_.data());
        rowHeightSlider_->setValue(rowHeight);
    }
    if (outline_)
        outline_->setCustomRowHeight(rowHeight);
}

QByteArray ProjPresetsTab::archivePresetSnapshots(const QList<QVariantMap>& snapshots)
{
    QVariantList list;
    for (const auto& s : snapshots)
        list.append(s);
    return PLKeyedArchive::archivedDataWithRootObject(list);
}

// All or nothing: data of another type, an archive whose root is not a list, or a single entry
// that is not a map gives nullopt. An archived empty list gives an empty result, so callers have
// to test for both.
std::optional<QList<QVariantMap>> ProjPresetsTab::unarchivePresetSnapshots(const QVariant& stored)
{
    if (stored.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    const QVariant root = PLKeyedArchive::unarchiveObjectWithData(stored.toByteArray());
    if (root.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QList<QVariantMap> out;
    for (const QVariant& v : root.toList()) {
        if (v.typeId() != QMetaType::QVariantMap)
            return std::nullopt;
        out.append(v.toMap());
    }
    return out;
}

void ProjPresetsTab::copyButtonUsed()
{
    if (!list_)
        return;
    QList<QVariantMap> snaps;
    // Empty snapshots are left out. If none remain, the method returns before touching the
    // pasteboard, so an earlier copy can still be pasted.
    for (const QVariant& v : list_->copySnapshotsOfSelectedPresets())
        if (v.typeId() == QMetaType::QVariantMap && !v.toMap().isEmpty())
            snaps.append(v.toMap());
    if (snaps.isEmpty())
        return;
    const QByteArray data = archivePresetSnapshots(snaps);
    if (!data.isEmpty())
        PLPasteboard::storeObject(data, QString::fromLatin1(kCopyKey), PLPasteboardCopypasta);
}

void ProjPresetsTab::pasteButtonUsed()
{
    if (!list_)
        return;
    // The stored object goes through the full type check before the list sees it. Missing,
    // malformed and empty contents all end here without any change.
    const auto snaps = unarchivePresetSnapshots(PLPasteboard::objectForKey(QString::fromLatin1(kCopyKey), PLPasteboardCopypasta));
    if (!snaps || snaps->isEmpty())
        return;
    QVariantList list;
    for (const auto& s : *snaps)
        list.append(s);
    list_->pastePresetSnapshots(list);
    if (outline_)
        outline_->setNeedsReloadBeforeDraw();
    reloadOutline();
}

// ---------------------------------------------------------------- outline contents

void ProjPresetsTab::reloadOutline()
{
    if (!model_ || !outline_)
        return;
    // A commit from the name editor is still running, and a reset now would invalidate the index
    // it is using. The reload runs from the event loop instead, and the weak pointer drops it if
    // the tab has gone by then.
    if (inModelEdit_) {
        const std::weak_ptr<ProjPresetsTab> weak = weak_from_this();
        QMetaObject::invokeMethod(outline_.data(), [weak] {
            if (const auto t = weak.lock(); t && !t->deleted())
                t->reloadOutline();
        }, Qt::QueuedConnection);
        return;
    }
    // Expanded groups stay expanded, and the selection stays, across the rebuild.
    QSet<const PLMasterPreset*> expanded;
    // Only rows on display are asked. A group that was open inside a collapsed one is not
    // remembered and comes back closed. The raw pointers serve as identities for comparison and
    // are not followed.
    for (const auto& p : rowPresets())
        if (outline_->isExpanded(indexForPreset(p)))
            expanded.insert(p.get());
    const QList<PLMasterPreset::Ptr> selected = selectedPresets();
    reloading_ = true;
    model_->reload();
    // Goes down only into groups it has just expanded, so a parent is always open before its
    // children are looked at. It is a std::function because a lambda cannot name itself.
    std::function<void(const QModelIndex&)> reexpand = [&](const QModelIndex& parent) {
        for (int r = 0; r < model_->rowCount(parent); ++r) {
            const QModelIndex i = model_->index(r, 0, parent);
            if (expanded.contains(model_->presetAt(i).get())) {
                outline_->expand(i);
                reexpand(i);
            }
        }
    };
    reexpand(QModelIndex());
    QItemSelection selection;
    // The old indexes died with the reset, so each preset is looked up again. Those no longer in
    // the list give an invalid index and drop out of the selection.
    for (const auto& p : selected)
        if (const QModelIndex i = indexForPreset(p); i.isValid())
            selection.select(i, i.siblingAtColumn(ColumnCount - 1));
    outline_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    reloading_ = false;
    outline_->reloadData();
    // The selection handler was muted during the rebuild, so the list has to be told here if some
    // selected presets are gone. When the selection came through unchanged, the call is skipped.
    if (list_ && selectedPresets() != selected)
        list_->setSelectedPresets(selectedPresets());
}

QList<PLMasterPreset::Ptr> ProjPresetsTab::childrenOf(const PLMasterPreset::Ptr& item) const
{
    if (!item)
        return list_ ? list_->presets() : QList<PLMasterPreset::Ptr>();
    return item->subPresets().lockCreateArrayCopy();
}

QList<PLMasterPreset::Ptr> ProjPresetsTab::rowPresets() const
{
    // Walks the rows as displayed, from top to bottom, so the children of a collapsed group are
    // missing. A preset's position in this list is its row number throughout the tab, including in
    // drags, and it shifts whenever a group opens or closes.
    QList<PLMasterPreset::Ptr> rows;
    if (!model_ || !outline_)
        return rows;
    for (QModelIndex i = model_->index(0, 0, QModelIndex()); i.isValid(); i = outline_->indexBelow(i))
        rows.append(model_->presetAt(i));
    return rows;
}

QList<PLMasterPreset::Ptr> ProjPresetsTab::selectedPresets() const
{
    if (!outline_ || !outline_->selectionModel())
        return {};
    QSet<const PLMasterPreset*> chosen;
    // selectedRows() reports only rows selected across all their columns, which is why the code
    // that selects rows here always extends the range to the last column.
    for (const QModelIndex& i : outline_->selectionModel()->selectedRows())
        if (const auto p = presetForIndex(i))
            chosen.insert(p.get());
    // Going through the displayed rows gives the presets in outline order, whatever order they
    // were clicked in, and leaves out those hidden in a collapsed group.
    QList<PLMasterPreset::Ptr> out;
    for (const auto& p : rowPresets())
        if (chosen.contains(p.get()))
            out.append(p);
    return out;
}

PLMasterPreset::Ptr ProjPresetsTab::presetAtRow(int row) const
{
    // value() gives a null preset for a negative row or one past the end.
    return rowPresets().value(row);
}

int ProjPresetsTab::rowForPreset(const PLMasterPreset::Ptr& preset) const
{
    return preset ? int(rowPresets().indexOf(preset)) : -1;
}

QModelIndex ProjPresetsTab::indexForPreset(const PLMasterPreset::Ptr& preset) const
{
    return model_ ? model_->indexOf(preset) : QModelIndex();
}

PLMasterPreset::Ptr ProjPresetsTab::presetForIndex(const QModelIndex& index) const
{
    return model_ ? model_->presetAt(index) : nullptr;
}

// Sorts the rows and drops duplicates and rows that do not exist. With three rows shown, {4, 1, 1}
// gives just the preset at row 1.
QList<PLMasterPreset::Ptr> ProjPresetsTab::presetsAtRows(const QList<int>& rows) const
{
    const auto all = rowPresets();
    QList<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    QList<PLMasterPreset::Ptr> out;
    for (int r : sorted)
        if (const auto p = all.value(r); p && !out.contains(p))
            out.append(p);
    return out;
}

void ProjPresetsTab::selectPreset(const PLMasterPreset::Ptr& preset)
{
    if (!preset || !outline_)
        return;
    // Parents are collected from the inside out and put in front, so for C in B in A the chain is
    // A, B and opens from the top. Without this the row would stay hidden, and selectedPresets()
    // would not count it.
    QList<PLMasterPreset::Ptr> chain;
    for (auto p = preset->parentPreset(); p; p = p->parentPreset())
        chain.prepend(p);
    for (const auto& p : chain)
        if (const QModelIndex i = indexForPreset(p); i.isValid())
            outline_->expand(i);
    const QModelIndex i = indexForPreset(preset);
    if (!i.isValid())
        return;
    outline_->selectionModel()->select(QItemSelection(i, i.siblingAtColumn(ColumnCount - 1)),
                                       QItemSelectionModel::ClearAndSelect);
    outline_->scrollTo(i);
}

void ProjPresetsTab::expandAndSelectPreset(const PLMasterPreset::Ptr& preset)
{
    // While this is set, the selection handler opens no inspector if none is open; one already
    // open follows to the new preset. The former value is restored so that nested calls work.
    const bool was = std::exchange(selectingForList_, true);
    selectPreset(preset);
    selectingForList_ = was;
}

void ProjPresetsTab::deselectAll()
{
    if (outline_ && outline_->selectionModel())
        outline_->selectionModel()->clearSelection();
}

void ProjPresetsTab::endEditing()
{
    // A rebuild of the model closes an open name editor without committing it.
    reloadOutline();
}

QString ProjPresetsTab::objectValue(const PLMasterPreset::Ptr& preset, int column) const
{
    if (!preset)
        return {};
    if (column == NameColumn)
        return preset->presetName();
    // A preset without a receiver shows an empty shortcut.
    if (column == ShortcutColumn)
        if (const auto receiver = preset->nodeReceiver())
            return receiver->srcString();
    return {};
}

bool ProjPresetsTab::setObjectValue(const QString& value, int column, const PLMasterPreset::Ptr& preset)
{
    // A null string, as an invalid QVariant converts to, is refused here, whereas an empty but
    // non-null one goes on to the name check. Shortcuts cannot be edited in the outline.
    if (column != NameColumn || value.isNull() || !preset || !list_)
        return false;
    if (!PLMasterPreset::isNameUnique(value))
        return false;
    return list_->renamePresetFromOutline(preset, value);
}

bool ProjPresetsTab::doCommandBySelector(const QString& command)
{
    return command == QLatin1String("cancelOperation:") || command == QLatin1String("cancel:");
}

bool ProjPresetsTab::inWindow() const
{
    if (inWindowProbe_)
        return inWindowProbe_();
    // In a window: the tab's view sits inside the workspace inspector's (or any other) window.
    return view_ && outline_ && view_->window() != view_.data();
}

void ProjPresetsTab::outlineViewSelectionDidChange()
{
    // Outside a window the selection does not touch the inspectors, so a tab that has not been
    // placed anywhere cannot clear what the user is inspecting.
    if (deleted_ || !inWindow())
        return;
    if (selectingForList_ && !PLMasterPreset::firstInspectedObject())
        return;
    // The other kinds are cleared first, even when the new selection is empty. This must come
    // before the receiver of a single preset is inspected below.
    TheApplication::uninspectLowLevelUIItems();
    TheApplication::uninspectNumFXChains();
    TheApplication::uninspectAssets();
    TheApplication::uninspectLayers();
    TheApplication::uninspectFiles();
    TheApplication::uninspectVideoInputs();
    TheApplication::uninspectPlugins();
    const auto selected = selectedPresets();
    if (selected.isEmpty()) {
        PLMasterPreset::uninspectAll();
    } else if (selected.size() == 1) {
        PLMasterPreset::inspectThisObject(selected.constFirst());
        if (const auto receiver = selected.constFirst()->nodeReceiver())
            BoolNodeReceiver::inspectThisObject(receiver);
    } else {
        // inspectThisObjectToo adds to what is inspected, so the previous presets are cleared
        // first; otherwise deselected ones would remain. Receivers are inspected for a single
        // selection only.
        PLMasterPreset::uninspectAll();
        for (const auto& p : selected)
            PLMasterPreset::inspectThisObjectToo(p);
    }
}

// ---------------------------------------------------------------- drag and drop

QByteArray ProjPresetsTab::archiveRowIndexes(const QList<int>& rows)
{
    QList<int> sorted;
    for (int r : rows)
        if (r >= 0 && !sorted.contains(r))
            sorted.append(r);
    std::sort(sorted.begin(), sorted.end());
    // Ranges of consecutive rows, as an index set keeps them.
    QList<QPair<qint64, qint64>> ranges;
    // A row that directly follows the last range lengthens it, otherwise it starts a new one. Rows
    // {5, 2, 3, 3} are sorted to 2, 3, 5 and give the ranges (2, 2) and (5, 1) as location and
    // length.
    for (int r : sorted) {
        if (!ranges.isEmpty() && ranges.last().first + ranges.last().second == r)
            ++ranges.last().second;
        else
            ranges.append({r, 1});
    }
    PLKeyedObject set;
    set.className = kIndexSetClass;
    set.classes = {kIndexSetClass, QStringLiteral("NSObject")};
    set.fields.insert(QStringLiteral("NSRangeCount"), qint64(ranges.size()));
    // One range is stored as two plain fields, several as packed varints, so (2, 2) and (5, 1)
    // become the bytes 02 02 05 01. For no rows only the count of 0 is written.
    // unarchiveRowIndexes() expects the same three forms.
    if (ranges.size() == 1) {
        set.fields.insert(QStringLiteral("NSLocation"), ranges.constFirst().first);
        set.fields.insert(QStringLiteral("NSLength"), ranges.constFirst().second);
    } else if (ranges.size() > 1) {
        QByteArray packed;
        for (const auto& [location, length] : ranges) {
            appendVarint(packed, quint64(location));
            appendVarint(packed, quint64(length));
        }
        set.fields.insert(QStringLiteral("NSRangeData"), packed);
    }
    return PLKeyedArchive::archivedDataWithRootObject(QVariant::fromValue(set));
}

// Reads back what archiveRowIndexes() writes, and also accepts the mutable class. Anything
// malformed gives an empty list rather than a partial one, which acceptDrop() treats as nothing to
// drag.
QList<int> ProjPresetsTab::unarchiveRowIndexes(const QByteArray& data)
{
    const QVariant root = PLKeyedArchive::unarchiveObjectWithData(
        data, nullptr, {kIndexSetClass, QStringLiteral("NSMutableIndexSet")});
    if (!root.canConvert<PLKeyedObject>())
        return {};
    const PLKeyedObject set = root.value<PLKeyedObject>();
    if (set.className != kIndexSetClass && set.className != QLatin1String("NSMutableIndexSet"))
        return {};
    QList<QPair<quint64, quint64>> ranges;
    const qint64 count = set.fields.value(QStringLiteral("NSRangeCount")).toLongLong();
    if (count == 1) {
        ranges.append({set.fields.value(QStringLiteral("NSLocation")).toULongLong(),
                       set.fields.value(QStringLiteral("NSLength")).toULongLong()});
    } else if (count > 1) {
        const QByteArray packed = set.fields.value(QStringLiteral("NSRangeData")).toByteArray();
        qsizetype pos = 0;
        // The count comes from the data, but each range needs at least two bytes, so an inflated
        // count runs out of input and ends the loop.
        for (qint64 i = 0; i < count; ++i) {
            quint64 location = 0, length = 0;
            if (!readVarint(packed, pos, location) || !readVarint(packed, pos, length))
                return {};
            ranges.append({location, length});
        }
    }
    QList<int> rows;
    for (const auto& [location, length] : ranges) {
        // The length is compared with what is left after the location, because adding the two
        // could wrap around. At location 65530 a length of 6 still fits and 7 is refused. The
        // third test limits the total, since overlapping ranges could each pass the first two.
        if (location >= quint64(kMaxDraggedRows) || length > quint64(kMaxDraggedRows) - location ||
            quint64(rows.size()) + length > quint64(kMaxDraggedRows))
            return {};
        for (quint64 r = location; r < location + length; ++r)
            rows.append(int(r));
    }
    return rows;
}

QMimeData* ProjPresetsTab::writeItems(const QList<PLMasterPreset::Ptr>& items) const
{
    // A drag carries row numbers, not presets, and they are resolved against the displayed rows
    // when it is dropped. Presets that are not on display have no row and are left out.
    QList<int> rows;
    for (const auto& p : items)
        if (const int r = rowForPreset(p); r >= 0)
            rows.append(r);
    auto* mime = new QMimeData;
    mime->setData(kDragType, archiveRowIndexes(rows));
    return mime;
}

bool ProjPresetsTab::validateDrop(const QMimeData* data, PLMasterPreset::Ptr* target, int* childIndex) const
{
    if (!data || !data->hasFormat(kDragType) || !target || !childIndex)
        return false;
    const auto dragged = presetsAtRows(unarchiveRowIndexes(data->data(kDragType)));
    // Dropping a preset into one it contains would make it its own ancestor, so the whole drop is
    // refused even if only one of the dragged presets is affected. At the top level there is no
    // target and nothing to check. Rows that match no preset pass here and are caught in
    // acceptDrop().
    if (*target)
        for (const auto& p : dragged)
            if (p->containsPreset(*target)) {
                *target = nullptr;
                *childIndex = -1;
                return false;
            }
    return true;
}

bool ProjPresetsTab::acceptDrop(const QMimeData* data, const PLMasterPreset::Ptr& target, int childIndex)
{
    const auto dragged = data ? presetsAtRows(unarchiveRowIndexes(data->data(kDragType))) : QList<PLMasterPreset::Ptr>();
    if (dragged.isEmpty()) {
        PLLog("\t\terr: nothing to drag after all? %s", __func__);
        return false;
    }
    // The list does the actual move and may refuse it, in which case the outline and its selection
    // stay as they are.
    if (!list_ || !list_->acceptDrop(dragged, target, childIndex))
        return false;
    reloadOutline();
    // The reload restores the selection, so it is cleared afterwards. This runs the selection
    // handler, which empties the list's selection as well.
    deselectAll();
    return true;
}

void ProjPresetsTab::prepareToBeDeleted()
{
    if (deleted_)
        return;
    // Set before the rest, so that anything the teardown sets off already finds the tab deleted.
    // It also makes a second call, such as the destructor's, do nothing.
    deleted_ = true;
    for (PLButton* b : {copyButton_.data(), pasteButton_.data()})
        if (b)
            b->prepareToBeDeleted();
    if (list_) {
        // The list can outlive the tab, so its actions are emptied. Clearing the last name also
        // means no preset is shown in red by a later tab on the same list until a new name is set.
        list_->setCopyPasteActions({}, {});
        list_->setLastPresetName(QString());
    }
}
