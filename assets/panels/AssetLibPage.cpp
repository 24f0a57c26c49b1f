/*
 * Presents one asset library as a page with a search row, a category list, an asset list, an info
 * line and command buttons. User actions go to browser_, and the lists are then rebuilt from its
 * rows and filtered assets instead of being patched in place. Item edits, drops and library
 * notifications rebuild through _scheduleReload, after the current signal has returned, while the
 * buttons rebuild at once. While reloading_ is set the list handlers ignore signals, so filling a
 * list is not taken for a user's edit. Each rebuild ends in _selectionChanged, which updates the
 * info line and, on a visible page, hands a single selected asset to the inspector of its kind.
 */
#include "assets/panels/AssetLibPage.h"

#include "assets/AssetMgrVidFX.h"
#include "assets/AssetMgrCompModes.h"
#include "assets/AssetMgrNumFX.h"
#include "assets/AssetMgrTXTIMG.h"
#include "assets/panels/AssetRefCompModeInsp.h"
#include "assets/panels/AssetRefNumFXChainInsp.h"
#include "assets/panels/AssetRefTXTIMGInsp.h"
#include "assets/panels/AssetRefVidFXChainInsp.h"

#include "platform/files/PLFileReveal.h"
#include "platform/isf/ISFMSLCache.h"

#include <QComboBox>
#include <QDragMoveEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QUrl>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QResizeEvent>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace {

const int kAssetRole = Qt::UserRole + 1;
// Index into browser_.rows(), stored on each category item by reload(). It holds only for the rows
// the list was built from, so a handler that uses it to look up a row checks its range first.
const int kRowRole = Qt::UserRole + 2;

QString dragType()
{
    return QString::fromLatin1(AssetRef::kDragType);
}

// Null for a null item, and also for an item without the role, since an invalid QVariant converts
// to a default-constructed pointer.
AssetRef::Ptr assetOf(const QListWidgetItem* item)
{
    return item ? item->data(kAssetRole).value<AssetRef::Ptr>() : nullptr;
}

} // namespace

// The category list: a drop of library assets onto a favourite row adds them to that list.
class AssetLibPage::CatList : public QListWidget {
public:
    explicit CatList(AssetLibPage& page) : QListWidget(&page), page_(page)
    {
        setObjectName(QStringLiteral("assetCategories"));
        setAcceptDrops(true);
        setDragDropMode(QAbstractItemView::DropOnly);
        setDropIndicatorShown(true);
    }

protected:
    // Gives -1 over the empty space below the last item.
    int rowAt(const QPoint& at) const
    {
        const QListWidgetItem* item = itemAt(at);
        return item ? item->data(kRowRole).toInt() : -1;
    }
    // Shared by move and drop, so the cursor shown during the drag and the final drop follow the
    // same test. The browser decides which rows accept.
    bool takes(const QMimeData* data, const QPoint& at) const
    {
        return data && data->hasFormat(dragType()) && page_.browser_.acceptsDropOnRow(rowAt(at));
    }
    // Judged by format alone, without the row: Qt sends no move events to a widget that ignored
    // the enter, so a drag entering over a row that takes nothing could never reach a favourite
    // further on.
    void dragEnterEvent(QDragEnterEvent* e) override
    {
        if (e->mimeData() && e->mimeData()->hasFormat(dragType()))
            e->acceptProposedAction();
        else
            e->ignore();
    }
    void dragMoveEvent(QDragMoveEvent* e) override
    {
        if (takes(e->mimeData(), e->position().toPoint()))
            e->acceptProposedAction();
        else
            e->ignore();
    }
    // The base class handler is not called, so the view inserts no item of its own; the browser
    // files the assets and the list is rebuilt from it. The row is tested again at the drop
    // position.
    void dropEvent(QDropEvent* e) override
    {
        const QPoint at = e->position().toPoint();
        if (!takes(e->mimeData(), at)) {
            e->ignore();
            return;
        }
        page_.browser_.dropOnRow(rowAt(at), e->mimeData()->data(dragType()));
        // A copy, whatever action was proposed: an item view that started a drag removes its
        // dragged rows when the drag ends as a move.
        e->setDropAction(Qt::CopyAction);
        e->accept();
        page_._scheduleReload();
    }

private:
    AssetLibPage& page_;
};

// The asset list: its rows drag out as the library's drag data.
class AssetLibPage::ItemList : public QListWidget {
public:
    explicit ItemList(QWidget* parent) : QListWidget(parent)
    {
        setObjectName(QStringLiteral("assetList"));
        setSelectionMode(QAbstractItemView::ExtendedSelection);
        setDragEnabled(true);
        setDragDropMode(QAbstractItemView::DragOnly);
        setDefaultDropAction(Qt::CopyAction);
        // These triggers apply only to items flagged editable, which _reloadAssets grants to
        // deletable assets alone.
        setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    }

protected:
    QStringList mimeTypes() const override { return {dragType()}; }
    // Null when no dragged item carries an asset; the view then starts no drag.
    QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override
    {
        QList<AssetRef::Ptr> dragged;
        for (const auto* item : items)
            if (const auto a = assetOf(item))
                dragged << a;
        return dragged.isEmpty() ? nullptr : AssetRef::createMimeData(dragged);
    }
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction; }
};

namespace {
// The categories and the assets side by side, two fifths to three at every width until the user
// drags the handle: shrinking by the stretch factors alone left the assets' names, beside their
// check boxes, cut while the categories' column stood half empty.
class CategoriesAndAssets : public QSplitter {
public:
    explicit CategoriesAndAssets(QWidget* parent) : QSplitter(Qt::Horizontal, parent)
    {
        // QSplitter emits splitterMoved for a dragged handle but not for setSizes, so the sizing
        // in resizeEvent does not set moved_ itself.
        connect(this, &QSplitter::splitterMoved, this, [this] { moved_ = true; });
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QSplitter::resizeEvent(event);
        // Until both lists have been added there is nothing to divide, and after a user's drag the
        // base class's own resizing stands.
        if (moved_ || count() != 2)
            return;
        const int room = width() - handleWidth();
        // The second size is the remainder, not three fifths, so rounding loses no pixel: a room
        // of 401 gives 160 and 241. In a narrow page the lists' minimum widths override the ratio.
        setSizes({room * 2 / 5, room - room * 2 / 5});
    }

private:
    bool moved_ = false;
};
} // namespace

AssetLibPage::AssetLibPage(AssetTypeController* library, const QString& title, QWidget* parent)
    : QWidget(parent), browser_(library)
{
    setObjectName(title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);

    auto* searchRow = new QHBoxLayout;
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("assetSearch"));
    search_->setPlaceholderText(QStringLiteral("Search"));
    search_->setClearButtonEnabled(true);
    searchMode_ = new QComboBox(this);
    searchMode_->setObjectName(QStringLiteral("assetSearchMode"));
    // The index of the chosen entry is passed to setFilter as the mode, so the order of these
    // entries must not change on its own.
    searchMode_->addItems({QStringLiteral("Name or Description"), QStringLiteral("Name"), QStringLiteral("Description")});
    searchRow->addWidget(search_, 1);
    searchRow->addWidget(searchMode_);
    layout->addLayout(searchRow);

    auto* split = new CategoriesAndAssets(this);
    split->setChildrenCollapsible(false);
    categories_ = new CatList(*this);
    categories_->setMinimumWidth(114);
    assets_ = new ItemList(this);
    assets_->setMinimumWidth(114);
    split->addWidget(categories_);
    split->addWidget(assets_);
    split->setStretchFactor(1, 2);
    layout->addWidget(split, 1);

    info_ = new QLabel(this);
    info_->setObjectName(QStringLiteral("assetInfo"));
    info_->setWordWrap(true);
    layout->addWidget(info_);

    // The buttons in rows of three equal columns: five in a row leave less than their titles
    // need in the inspector's width.
    auto* buttons = new QGridLayout;
    buttons->setHorizontalSpacing(4);
    int row = 0, column = 0;
    // Fills the grid from left to right, three to a row, in the order of the calls below.
    const auto put = [&](const QString& title, const char* name, void (AssetLibPage::*action)()) {
        buttons->addWidget(_button(title, name, action), row, column);
        if (++column == 3) {
            ++row;
            column = 0;
        }
    };
    put(QStringLiteral("New Favorite"), "newFavorite", &AssetLibPage::_newFavorite);
    put(QStringLiteral("Delete Favorite"), "deleteFavorite", &AssetLibPage::_deleteFavorite);
    put(QStringLiteral("Remove From Favorite"), "removeFromFavorite", &AssetLibPage::_removeFromFavorite);
    put(QStringLiteral("Duplicate"), "duplicateAsset", &AssetLibPage::_duplicate);
    put(QStringLiteral("Delete"), "deleteAsset", &AssetLibPage::_delete);
    put(QStringLiteral("Clean Missing"), "cleanMissing", &AssetLibPage::_cleanMissing);
    put(QStringLiteral("Enable All"), "enableAll", &AssetLibPage::_enableAll);
    put(QStringLiteral("Disable All"), "disableAll", &AssetLibPage::_disableAll);
    if (_vidFX()) {
        // The eight buttons above leave row at 2 and column at 2, so the chain buttons start on
        // row 3. With a full last row, put has already moved on, and another step would leave an
        // empty row.
        if (column > 0) {   // the chain buttons on a row of their own
            ++row;
            column = 0;
        }
        put(QStringLiteral("New Chain"), "newChain", &AssetLibPage::_newChain);
        put(QStringLiteral("Turn All FX On"), "turnAllFXOn", &AssetLibPage::_turnAllFXOn);
        put(QStringLiteral("Turn All FX Off"), "turnAllFXOff", &AssetLibPage::_turnAllFXOff);
    }
    for (int c = 0; c < 3; ++c)
        buttons->setColumnStretch(c, 1);
    layout->addLayout(buttons);
    showLog_ = _button(QStringLiteral("Show Compile Log"), "showCompileLog", &AssetLibPage::_showCompileLog);
    showLog_->setEnabled(false);
    layout->addWidget(showLog_);

    connect(categories_, &QListWidget::itemSelectionChanged, this, [this] { _categoryChosen(); });
    connect(categories_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (reloading_ || !item)
            return;
        // Only favourite rows can be renamed. The range check covers an index from an earlier
        // build of the list, when the browser's rows have changed since.
        const int row = item->data(kRowRole).toInt();
        const auto& rows = browser_.rows();
        if (row < 0 || row >= rows.size() || rows.at(row).kind != AssetLibBrowser::Favorite)
            return;
        browser_.renameFavorite(rows.at(row).favorite, item->text());
        _scheduleReload();   // refused: the old name comes back
    });
    connect(assets_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { _assetChanged(item); });
    connect(assets_, &QListWidget::itemSelectionChanged, this, [this] { _selectionChanged(); });
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Each of the two filter handlers passes the browser's current value for the other half,
        // so typing keeps the mode and changing the mode keeps the text. Neither signal comes from
        // the asset list, so it can be rebuilt at once.
        browser_.setFilter(text, browser_.filterMode());
        _reloadAssets();
    });
    connect(searchMode_, &QComboBox::currentIndexChanged, this, [this](int mode) {
        browser_.setFilter(browser_.filterText(), mode);
        _reloadAssets();
    });
    // Changes announced by the library reach the page here, whoever made them. A page without a
    // library observes nothing.
    if (library)
        changed_ = PLObserverToken(NotificationCenter::defaultCenter().addMainThreadObserver(
            library->notificationName(), nullptr, [this](const PLNotification&) { _scheduleReload(); }));
    reload();
}

AssetLibPage::~AssetLibPage() = default;

void AssetLibPage::_scheduleReload()
{
    // Posted from inside the lists' own signals too: the rebuild waits for them to return.
    if (reloadPending_)
        return;
    reloadPending_ = true;
    // With the page as context object, the timer's call is dropped if the page is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the rebuild, so a change announced during it schedules another one
        // instead of being lost.
        reloadPending_ = false;
        // The rows are refreshed first, because reload() only shows what the browser already
        // holds.
        browser_.reloadRows();
        reload();
    });
}

QPushButton* AssetLibPage::_button(const QString& title, const char* name, void (AssetLibPage::*action)())
{
    auto* b = new QPushButton(title, this);
    b->setObjectName(QString::fromLatin1(name));
    // In a dialog, an auto-default button could be clicked by Return pressed in the search field.
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, [this, action] { (this->*action)(); });
    return b;
}

// Walks the rows from the top, so the result is in list order whatever order the user selected
// them in.
QList<AssetRef::Ptr> AssetLibPage::selectedAssets() const
{
    QList<AssetRef::Ptr> out;
    if (!assets_)
        return out;
    for (int r = 0; r < assets_->count(); ++r)
        if (assets_->item(r)->isSelected())
            if (const auto a = assetOf(assets_->item(r)))
                out << a;
    return out;
}

void AssetLibPage::reload()
{
    if (!categories_)
        return;
    // Clearing and refilling the list changes its selection. Without the flag, _categoryChosen
    // would take that for a user's choice and change the browser's selected row.
    reloading_ = true;
    categories_->clear();
    const auto& rows = browser_.rows();
    for (int r = 0; r < rows.size(); ++r) {
        const auto& row = rows.at(r);
        auto* item = new QListWidgetItem(row.kind == AssetLibBrowser::Divider ? QStringLiteral("—") : row.text);
        item->setData(kRowRole, r);
        // Every row is enabled; selection depends on the kind, and only favourites can be renamed
        // or dropped on.
        Qt::ItemFlags flags = Qt::ItemIsEnabled;
        if (AssetLibBrowser::selectable(row.kind))
            flags |= Qt::ItemIsSelectable;
        if (row.kind == AssetLibBrowser::Favorite)
            flags |= Qt::ItemIsEditable | Qt::ItemIsDropEnabled;
        if (row.kind == AssetLibBrowser::Divider)
            item->setTextAlignment(Qt::AlignHCenter);
        item->setFlags(flags);
        categories_->addItem(item);
    }
    // With no selected row, or one beyond the end, no category is made current.
    if (browser_.selectedRow() >= 0 && browser_.selectedRow() < categories_->count())
        categories_->setCurrentRow(browser_.selectedRow());
    // The flag is a plain bool, not a counter: _reloadAssets sets and clears it itself, and its
    // closing _selectionChanged does nothing while the flag is set.
    reloading_ = false;
    _reloadAssets();
}

// Rebuilds the asset list and carries the selection over in two ways: a renamed asset is found
// again by its pointer, a rescanned one by its type and name. A selected asset that the category
// or filter no longer shows drops out of the selection.
void AssetLibPage::_reloadAssets()
{
    if (!assets_)
        return;
    QList<const AssetRef*> kept;
    QList<QPair<qint64, QString>> keptNames;   // a rescan makes new objects of the same assets
    for (const auto& a : selectedAssets()) {
        kept << a.get();
        keptNames << qMakePair(a->type(), a->name());
    }
    reloading_ = true;
    assets_->clear();
    for (const auto& a : browser_.filteredAssets()) {
        QString text = a->name();
        auto* item = new QListWidgetItem(text);
        item->setData(kAssetRole, QVariant::fromValue(a));
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsUserCheckable;
        if (a->deletable())
            flags |= Qt::ItemIsEditable;
        item->setFlags(flags);
        item->setCheckState(a->enabled() ? Qt::Checked : Qt::Unchecked);
        if (a->missing())
            item->setForeground(Qt::red);
        QString tip = a->fxDescription();
        if (a->compilerErr()) {
            item->setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
            tip = QStringLiteral("This shader did not compile. %1").arg(tip);
        }
        item->setToolTip(tip);
        assets_->addItem(item);
        // Done after addItem, since setSelected has no effect on an item that is not in a list.
        if (kept.contains(a.get()) || keptNames.contains(qMakePair(a->type(), a->name())))
            item->setSelected(true);
    }
    reloading_ = false;
    // Stands in for the signals ignored above, so the info line and inspectors also follow a
    // selection that shrank or vanished.
    _selectionChanged();
}

void AssetLibPage::_categoryChosen()
{
    if (reloading_ || !categories_)
        return;
    const auto* item = categories_->currentItem();
    const int row = item ? item->data(kRowRole).toInt() : -1;
    // The browser already shows this category, so the asset list and its selection are left alone.
    if (row == browser_.selectedRow())
        return;
    if (!browser_.selectRow(row)) {
        // A divider: the selection goes back where it was.
        reloading_ = true;
        // Runs under reloading_ so that putting the selection back does not enter this method
        // again.
        categories_->setCurrentRow(browser_.selectedRow());
        reloading_ = false;
        return;
    }
    // Cleared first so that _reloadAssets has nothing to carry over; an asset present in both
    // categories would otherwise stay selected in the new one.
    assets_->clearSelection();
    _reloadAssets();
}

// itemChanged reports a check box and a rename alike, so the item is compared with its asset to
// tell which it was. Unticking an enabled asset gives on = false against enabled() = true and goes
// to setAssetEnabled; the text is looked at only when the check state agrees. The rebuild is
// scheduled because it deletes the very item whose signal is being handled.
void AssetLibPage::_assetChanged(QListWidgetItem* item)
{
    if (reloading_)
        return;
    const auto a = assetOf(item);
    if (!a)
        return;
    const bool on = item->checkState() == Qt::Checked;
    if (on != a->enabled()) {
        browser_.setAssetEnabled(a, on);
        _scheduleReload();
        return;
    }
    if (item->text() != a->name()) {
        browser_.renameAsset(a, item->text());   // refused: the old name comes back
        _scheduleReload();
    }
}

void AssetLibPage::_selectionChanged()
{
    if (reloading_ || !info_)
        return;
    const auto selected = selectedAssets();
    info_->setText(selected.size() == 1 ? infoText(selected.constFirst()) : QString());
    if (showLog_)
        showLog_->setEnabled(selected.size() == 1 && selected.constFirst()->compilerErr());
    // The inspectors are shared between pages, so a hidden page updates its own labels but must
    // not end or replace an inspection. This also covers the first reload in the constructor, when
    // the page is not yet shown.
    if (!isVisible())
        return;
    // One selected asset is inspected; none or several end the inspection. One asset kind is
    // inspected at a time: the other kinds' inspections end first.
    const AssetRef::Ptr one = selected.size() == 1 ? selected.constFirst() : nullptr;
    // Handed to an inspector that the page does not own, hence the QPointer: once the page is gone
    // the call does nothing.
    const auto clear = [page = QPointer<AssetLibPage>(this)] {
        if (page && page->assets_)
            page->assets_->clearSelection();
    };
    auto* lib = browser_.library();
    const auto vidFX = AssetRefVidFXChainInspector::mainInspector();
    const auto numFX = AssetRefNumFXChainInspector::mainInspector();
    const auto compMode = AssetRefCompModeInspector::mainInspector();
    // This local hides QWidget::style() for the rest of the method.
    const auto style = AssetRefTXTIMGInspector::mainInspector();
    if (_vidFX()) {
        numFX->uninspectAll();
        compMode->uninspectAll();
        style->uninspectAll();
        vidFX->setClearSelection(clear);
        vidFX->inspectAsset(one);
    } else if (dynamic_cast<AssetMgrNumFX*>(lib)) {
        vidFX->uninspectAll();
        compMode->uninspectAll();
        style->uninspectAll();
        numFX->setClearSelection(clear);
        numFX->inspectAsset(one);
    } else if (dynamic_cast<AssetMgrCompModes*>(lib)) {
        vidFX->uninspectAll();
        numFX->uninspectAll();
        style->uninspectAll();
        compMode->setClearSelection(clear);
        compMode->inspectAsset(one);
    } else if (dynamic_cast<AssetMgrTXTIMG*>(lib)) {
        vidFX->uninspectAll();
        numFX->uninspectAll();
        compMode->uninspectAll();
        style->setClearSelection(clear);
        style->inspectAsset(one);
    }
}

// Null for every other kind of library and for a page without one. The constructor uses it to
// decide whether the chain buttons exist.
AssetMgrVidFX* AssetLibPage::_vidFX() const
{
    return dynamic_cast<AssetMgrVidFX*>(browser_.library());
}

void AssetLibPage::_newChain()
{
    auto* lib = _vidFX();
    if (!lib)
        return;
    // Filed in the selected favourite list, else the first one.
    const auto made = lib->createNewChain(browser_.selectedFavorite());
    // Rebuilt at once, not scheduled, because the loop below needs the new chain's item to be in
    // the list.
    browser_.reloadRows();
    reload();
    if (!assets_)
        return;
    // The chain is found by its pointer. If the search text filters it out, no row matches and the
    // selection stays as it was.
    for (int i = 0; i < assets_->count(); ++i)
        if (assetOf(assets_->item(i)) == made) {
            assets_->setCurrentRow(i);
            break;
        }
}

void AssetLibPage::_turnAllFX(bool on)
{
    auto* lib = _vidFX();
    if (!lib)
        return;
    // The inspected chain is stored first, edited with the others, then inspected again.
    const auto inspector = AssetRefVidFXChainInspector::mainInspector();
    const auto inspected = inspector->inspectedAsset();
    inspector->uninspectAll();
    // Covers the assets listed at the moment, so the chosen category and the search text limit
    // what is switched.
    lib->turnAllFX(browser_.filteredAssets(), on);
    inspector->inspectAsset(inspected);
}

// Repeats the conditions that enable the button and also requires a primary cache; otherwise
// nothing is revealed.
void AssetLibPage::_showCompileLog()
{
    const auto selected = selectedAssets();
    const auto cache = ISFMSLCache::primary();
    if (selected.size() != 1 || !selected.constFirst()->compilerErr() || !cache)
        return;
    // The shader's own log when a compile wrote one, else the folder the logs go to.
    const QString log = cache->errorLogPathForURL(selected.constFirst()->resourceName());
    const QString shown = QFileInfo::exists(log) ? log : cache->transpilerErrorLogsDirectory();
    PLFileReveal::revealURLsInFileManager({QUrl::fromLocalFile(shown)});
}

QString AssetLibPage::infoText(const AssetRef::Ptr& asset)
{
    if (!asset)
        return QString();
    QString kind;
    switch (asset->type()) {
    case AssetRef::CoreImage: kind = QStringLiteral("Core Image filter"); break;
    case AssetRef::QuartzComposer: kind = QStringLiteral("Quartz Composer composition"); break;
    case AssetRef::NumFXClass: kind = QStringLiteral("Number FX"); break;
    case AssetRef::VidFXChain: kind = QStringLiteral("Video FX chain"); break;
    case AssetRef::NumFXChain: kind = QStringLiteral("Number FX chain"); break;
    case AssetRef::ClassEffect: kind = QStringLiteral("Built-in effect"); break;
    case AssetRef::MetalCompMode: kind = QStringLiteral("Blend scene"); break;
    case AssetRef::ISF: kind = QStringLiteral("ISF shader"); break;
    case AssetRef::Vuo: kind = QStringLiteral("Vuo composition"); break;
    case AssetRef::TouchDesigner: kind = QStringLiteral("TouchDesigner component"); break;
    default: kind = QStringLiteral("Asset"); break;
    }
    // The two-argument arg() fills both places in one pass, so a name that itself contains "%1" is
    // shown unchanged.
    QStringList parts{QStringLiteral("%1: %2").arg(kind, asset->name())};
    const qint64 t = asset->type();
    // These three kinds get this text whether or not the asset is missing, and never both. A
    // missing, disabled ISF shader named Blur reads "ISF shader: Blur — missing — disabled", with
    // its description, if any, on a second line.
    if (t == AssetRef::QuartzComposer || t == AssetRef::Vuo || t == AssetRef::TouchDesigner)
        parts << QStringLiteral("not available on this system");
    else if (asset->missing())
        parts << QStringLiteral("missing");
    if (asset->compilerErr())
        parts << QStringLiteral("did not compile");
    if (!asset->enabled())
        parts << QStringLiteral("disabled");
    QString text = parts.join(QStringLiteral(" — "));
    if (!asset->fxDescription().isEmpty())
        text += QLatin1Char('\n') + asset->fxDescription();
    return text;
}

// Refreshes the rows before showing them. The rebuild ends in _selectionChanged, so if the page is
// visible by then, its single selected asset takes over from the other kinds' inspections.
void AssetLibPage::madeCurrent()
{
    browser_.reloadRows();
    reload();
}

void AssetLibPage::_newFavorite()
{
    browser_.createNewFavorite();
    reload();
}

void AssetLibPage::_deleteFavorite()
{
    browser_.deleteSelectedFavorite();
    reload();
}

// The selection passes through the rebuild by pointer or by type and name, so it stays on the
// originals.
void AssetLibPage::_duplicate()
{
    browser_.duplicate(selectedAssets());
    reload();
}

void AssetLibPage::_delete()
{
    // The list passed holds its own pointers, so the assets stay alive during the call even when
    // the library lets go of them.
    browser_.deleteAssets(selectedAssets());
    reload();
}

void AssetLibPage::_removeFromFavorite()
{
    browser_.removeFromSelectedFavorite(selectedAssets());
    // Only the contents of the chosen favourite change, not the categories, so rebuilding the
    // asset list is enough.
    _reloadAssets();
}

// Takes no account of the selection, unlike the other asset commands.
void AssetLibPage::_cleanMissing()
{
    browser_.cleanMissing();
    reload();
}
