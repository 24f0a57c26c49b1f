/*
 * Edits one DMX fixtures controller in two tabs: a tree of modes with their channel descriptions,
 * and a table of universe layouts. Edits go straight into the controller's models and then mark
 * the tables stale; refresh() later rebuilds both from the controller. Rows keep only list
 * indices, which the edit handlers look up again, and reloading_ stops a rebuild from being taken
 * for an edit. Selecting a channel row drives the channel description inspector, which is emptied
 * when the controller or its channel count changes. The static entry points do nothing until
 * classSetUp has made the shared instance.
 */
#include "plugins/dmx-fixtures/DMXFixturesInsp.h"

#include "plugins/dmx-fixtures/DMXChannelDescInsp.h"

#include "platform/foundation/PLLog.h"
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/InspObjectView.h"

#include <QApplication>
#include <QFormLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <mutex>

namespace {

// The mutex and the instance are function statics, built on first use, so they do not depend on
// the order in which other files' statics are set up.
std::mutex& slotLock()
{
    static std::mutex m;
    return m;
}

std::shared_ptr<DMXFixturesInspector>& slot()
{
    // Returned by reference and unguarded: callers take slotLock() first and hold it while they
    // read or assign.
    static std::shared_ptr<DMXFixturesInspector> s;
    return s;
}

// Which description or mode a row of the outline stands for.
constexpr int kModeRole = Qt::UserRole + 1;
// Set on channel rows only. On a mode's row this role gives an invalid QVariant, which is how the
// handlers tell the two kinds of row apart.
constexpr int kDescriptionRole = Qt::UserRole + 2;

// The typed text as an integer; nothing for text that is not one.
std::optional<qint64> typedInteger(const QString& text)
{
    bool ok = false;
    // The whole trimmed text must be a number that fits 64 bits: " 12 " gives 12, while "12a" and
    // empty text give nothing.
    const qint64 v = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

} // namespace

DMXFixturesInspector::DMXFixturesInspector() : InspectorObject(QString::fromLatin1(kInspectorName))
{
    setWorkspaceInspector(true);
}

DMXFixturesInspector::~DMXFixturesInspector()
{
    // Widgets cannot be destroyed properly once the application object is gone. The view is then
    // let go here, so the delete below has nothing to act on.
    if (!QCoreApplication::instance())
        setObjectView(nullptr);
    prepareToBeDeleted();
    delete objectView();
}

void DMXFixturesInspector::classSetUp()
{
    std::shared_ptr<DMXFixturesInspector> made;
    {
        std::lock_guard g(slotLock());
        if (slot())
            return;
        // Stored under the lock but set up after it is released: sharedInspector() takes the same
        // non-recursive mutex, so a call to it during the setup would deadlock inside the block.
        made = slot() = std::make_shared<DMXFixturesInspector>();
    }
    made->awakeFromNib();
    DMXFixturesController::setSharedInspector(made);
    InspectorChainManager::registerInspectorObject(made);
}

std::shared_ptr<DMXFixturesInspector> DMXFixturesInspector::sharedInspector()
{
    std::lock_guard g(slotLock());
    return slot();
}

void DMXFixturesInspector::inspectController(const DMXFixturesController::Ptr& c)
{
    if (const auto i = sharedInspector(); i && c)
        i->inspectThisObject(c);
}

void DMXFixturesInspector::uninspectController(const DMXFixturesController::Ptr& c)
{
    if (const auto i = sharedInspector(); i && c)
        i->uninspectThisObject(c);
}

void DMXFixturesInspector::refreshIfShowing(const DMXFixturesController::Ptr& c)
{
    // Another controller needs no mark, since its tables are rebuilt from its current values when
    // it is inspected.
    if (const auto i = sharedInspector(); i && c && i->controller() == c)
        i->setTablesNeedRefresh(true);
}

void DMXFixturesInspector::awakeFromNib()
{
    if (objectView() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    auto* view = new InspObjectView;
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(8, 8, 8, 8);
    auto* form = new QFormLayout;
    channelCountTextField_ = new QLineEdit(view);
    channelCountTextField_->setObjectName(QStringLiteral("channelCountTextField"));
    channelCountTextField_->setAccessibleName(QStringLiteral("Channels"));
    // This can fire when the field is merely left, so channelCountTextFieldUsed has to cope with
    // an unchanged number.
    QObject::connect(channelCountTextField_, &QLineEdit::editingFinished, channelCountTextField_,
                     [this] { channelCountTextFieldUsed(); });
    form->addRow(QStringLiteral("Channels per fixture"), channelCountTextField_);
    column->addLayout(form);

    tabView_ = new QTabWidget(view);
    tabView_->setObjectName(QStringLiteral("tabView"));
    auto* modesPane = new QWidget;
    auto* modesColumn = new QVBoxLayout(modesPane);
    modesOutlineView_ = new QTreeWidget(modesPane);
    modesOutlineView_->setObjectName(QStringLiteral("modesOutlineView"));
    modesOutlineView_->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Data Type"), QStringLiteral("Channels"),
                                        QStringLiteral("Repeats")});
    modesOutlineView_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    modesOutlineView_->setMinimumSize(300, 160);
    // itemChanged also fires when code changes an item, not only when the user does.
    // modeItemEdited relies on reloading_ to tell them apart.
    QObject::connect(modesOutlineView_, &QTreeWidget::itemChanged, modesOutlineView_,
                     [this](QTreeWidgetItem* item, int col) { modeItemEdited(item, col); });
    QObject::connect(modesOutlineView_, &QTreeWidget::itemSelectionChanged, modesOutlineView_,
                     [this] { modesSelectionChanged(); });
    modesColumn->addWidget(modesOutlineView_, 1);
    auto* addModeButton = new QPushButton(QStringLiteral("+"), modesPane);
    addModeButton->setObjectName(QStringLiteral("modesPlus"));
    addModeButton->setAccessibleName(QStringLiteral("Add Mode"));
    QObject::connect(addModeButton, &QPushButton::clicked, addModeButton, [this] { addMode(); });
    modesColumn->addWidget(addModeButton, 0, Qt::AlignLeft);
    tabView_->addTab(modesPane, QStringLiteral("Modes"));

    auto* layoutsPane = new QWidget;
    auto* layoutsColumn = new QVBoxLayout(layoutsPane);
    universesTableView_ = new QTableWidget(0, 5, layoutsPane);
    universesTableView_->setObjectName(QStringLiteral("universesTableView"));
    universesTableView_->setHorizontalHeaderLabels({QStringLiteral("Port"), QStringLiteral("Start"), QStringLiteral("Fixtures"),
                                                    QStringLiteral("End"), QStringLiteral("Enabled")});
    universesTableView_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    universesTableView_->setMinimumSize(300, 120);
    QObject::connect(universesTableView_, &QTableWidget::itemChanged, universesTableView_,
                     [this](QTableWidgetItem* item) { layoutItemEdited(item); });
    layoutsColumn->addWidget(universesTableView_, 1);
    auto* addLayoutButton = new QPushButton(QStringLiteral("+"), layoutsPane);
    addLayoutButton->setObjectName(QStringLiteral("universesPlus"));
    addLayoutButton->setAccessibleName(QStringLiteral("Add Layout"));
    QObject::connect(addLayoutButton, &QPushButton::clicked, addLayoutButton, [this] { addLayout(); });
    layoutsColumn->addWidget(addLayoutButton, 0, Qt::AlignLeft);
    tabView_->addTab(layoutsPane, QStringLiteral("Universes"));
    // The channel inspector follows the Modes tab only.
    QObject::connect(tabView_, &QTabWidget::currentChanged, tabView_, [](int index) {
        // Index 0 is the Modes tab, added first; a tab placed before it would break this test.
        if (index >= 1)
            DMXChannelDescriptionInspector::uninspectAllDescriptions();
    });
    column->addWidget(tabView_, 1);
    view->adjustSize();
    setObjectView(view);
}

DMXFixturesController::Ptr DMXFixturesInspector::controller() const
{
    const auto c = std::dynamic_pointer_cast<DMXFixturesController>(firstInspectedObject());
    // A controller marked deleted counts as none, so callers need only a null check and the tables
    // are emptied for it.
    return c && !c->deleted() ? c : nullptr;
}

bool DMXFixturesInspector::refresh()
{
    if (deleted())
        return false;
    const bool changed = InspectorObject::refresh();
    // Cleared before the controller is read, so a change marked during the rebuild brings another
    // one. Without a mark the tables, their selection and any open editor are left alone.
    if (!tablesNeedRefresh_.exchange(false))
        return changed;
    const auto c = controller();
    // While the field has focus the user may be typing, and a refresh must not replace the text.
    if (channelCountTextField_ && !channelCountTextField_->hasFocus())
        channelCountTextField_->setText(c ? QString::number(c->numberOfChannels()) : QString());
    reloadModes();
    reloadLayouts();
    return changed;
}

void DMXFixturesInspector::setTablesNeedRefresh(bool needs)
{
    // The flag is stored before the request, so the refresh it brings finds the mark set.
    tablesNeedRefresh_.store(needs);
    if (needs)
        setNeedsRefresh(true);
}

void DMXFixturesInspector::inspectThisObject(const std::shared_ptr<MirxObject>& object)
{
    if (!object || deleted())
        return;
    setTablesNeedRefresh(true);
    // Compared before the base call puts the new object in first place. Inspecting the same
    // controller again keeps the shown channel; another controller's channels must not stay beside
    // it.
    if (object != firstInspectedObject())
        DMXChannelDescriptionInspector::uninspectAllDescriptions();
    // One fixture at a time.
    InspectorObject::inspectThisObject(object);
}

void DMXFixturesInspector::inspectThisObjectToo(const std::shared_ptr<MirxObject>& object)
{
    inspectThisObject(object);
}

void DMXFixturesInspector::uninspectThisObject(const std::shared_ptr<MirxObject>& object)
{
    if (!object || deleted())
        return;
    setTablesNeedRefresh(true);
    // Asked before the base call, after which the object would no longer count as inspected.
    // Uninspecting some other object leaves the channel inspector as it is.
    if (isInspecting(object.get()))
        DMXChannelDescriptionInspector::uninspectAllDescriptions();
    InspectorObject::uninspectThisObject(object);
}

void DMXFixturesInspector::uninspectAll()
{
    if (deleted())
        return;
    setTablesNeedRefresh(true);
    DMXChannelDescriptionInspector::uninspectAllDescriptions();
    InspectorObject::uninspectAll();
}

// ---------------------------------------------------------------- tables

void DMXFixturesInspector::reloadModes()
{
    if (!modesOutlineView_)
        return;
    // Clearing and filling the tree send selection and item signals; both handlers return while
    // this is set.
    reloading_ = true;
    modesOutlineView_->clear();
    if (const auto c = controller()) {
        const qint32 n = c->numberOfChannels();
        // Works on a copy taken under the list's lock, so a change from another thread cannot
        // disturb the loop. The row numbers stored below are positions in this copy.
        const auto modes = c->fixtureModes().lockCreateArrayCopy();
        for (qsizetype m = 0; m < modes.size(); ++m) {
            auto* row = new QTreeWidgetItem(modesOutlineView_, QStringList{modes[m]->label()});
            row->setData(0, kModeRole, qint64(m));
            row->setFlags(row->flags() | Qt::ItemIsEditable);
            // Rows appear for the descriptions within the controller's channel count, while the
            // full list is fetched as well to number them.
            const auto shown = modes[m]->descriptionsForChannelsInRange(0, n);
            const auto all = modes[m]->channelDescriptions().lockCreateArrayCopy();
            for (const auto& d : shown) {
                auto* child = new QTreeWidgetItem(row, QStringList{d->key(), QString::number(d->dataType()),
                                                                    QString::number(d->numberOfChannels()),
                                                                    QString::number(d->repeatCount())});
                child->setData(0, kModeRole, qint64(m));
                // The index is the place in the full list, because the handlers look it up there.
                // If the first row shown is the third description of the mode, it stores 2, not 0.
                child->setData(0, kDescriptionRole, qint64(all.indexOf(d)));
                child->setFlags(child->flags() | Qt::ItemIsEditable);
            }
            row->setExpanded(true);
        }
    }
    reloading_ = false;
}

void DMXFixturesInspector::reloadLayouts()
{
    if (!universesTableView_)
        return;
    reloading_ = true;
    // Dropping to no rows discards the old items, and leaves the table empty when there is no
    // controller.
    universesTableView_->setRowCount(0);
    if (const auto c = controller()) {
        const auto layouts = c->universeLayouts().lockCreateArrayCopy();
        universesTableView_->setRowCount(int(layouts.size()));
        for (int r = 0; r < int(layouts.size()); ++r) {
            const auto& l = layouts[r];
            // The cells follow the order of the column constants that layoutItemEdited switches
            // on. Enabled is written as 1 or 0, the form in which it is read back.
            const QStringList cells = {QString::number(l->universeID()), QString::number(l->startChannel()),
                                       QString::number(l->fixtureCount()), QString::number(l->endChannel(c->numberOfChannels())),
                                       QString::number(l->enabled() ? 1 : 0)};
            for (int col = 0; col < cells.size(); ++col) {
                auto* item = new QTableWidgetItem(cells[col]);
                // The end channel is computed from the layout and the channels per fixture, so
                // there is no stored value to edit.
                if (col == EndChannelColumn)
                    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
                universesTableView_->setItem(r, col, item);
            }
        }
    }
    reloading_ = false;
}

// ---------------------------------------------------------------- actions

void DMXFixturesInspector::channelCountTextFieldUsed()
{
    const auto c = controller();
    if (!c || !channelCountTextField_)
        return;
    const auto n = typedInteger(channelCountTextField_->text());
    if (!n) {
        PLLog("\t\terr: %s, not a channel count: %s", "-[DMXFixturesInspector channelCountTextFieldUsed:]",
              qPrintable(channelCountTextField_->text()));
        setTablesNeedRefresh(true);
        return;
    }
    // Setting the count replaces the descriptions, so leaving the field with the same number must
    // not get that far or edited keys and types would be lost.
    if (*n == c->numberOfChannels())
        return;
    // Every description is replaced: none stays shown.
    DMXChannelDescriptionInspector::uninspectAllDescriptions();
    // Clamped as 64 bits before narrowing: -5 becomes 0, and 5000000000 becomes kMaxChannels
    // instead of wrapping to an unrelated 32-bit number.
    c->setNumberOfChannels(static_cast<qint32>(std::clamp<qint64>(*n, 0, DMXFixturesController::kMaxChannels)));
    setTablesNeedRefresh(true);
}

void DMXFixturesInspector::addMode()
{
    const auto c = controller();
    if (!c)
        return;
    auto mode = DMXFixtureMode::createWithLabel(QStringLiteral("Mode"));
    // Filled before it joins the list, so a reader on another thread does not meet a mode without
    // its default channels.
    mode->resetToDefault(c->numberOfChannels());
    c->fixtureModes().lockAddObject(mode);
    // Follows the add, so that the menu is populated from a list that already holds the new mode.
    c->populateModesMenu();
    setTablesNeedRefresh(true);
}

void DMXFixturesInspector::addLayout()
{
    const auto c = controller();
    if (!c)
        return;
    auto layout = DMXUniverseLayout::createLayoutWithID(0, 0, 1);
    // Off until enabled: a new layout must not overwrite channels another fixture drives.
    layout->setEnabled(false);
    c->universeLayouts().lockAddObject(layout);
    setTablesNeedRefresh(true);
}

void DMXFixturesInspector::modeItemEdited(QTreeWidgetItem* item, int column)
{
    const auto c = controller();
    if (reloading_ || !c || !item)
        return;
    // The stored index dates from the last rebuild and the list may have shrunk since, so the
    // lookup can come back empty.
    const auto mode = c->fixtureModes().lockObjectAtIndex(item->data(0, kModeRole).toLongLong());
    if (!mode)
        return;
    const QVariant descIndex = item->data(0, kDescriptionRole);
    // A mode's own row: its name is the one value taken from it, and text typed in its other
    // columns is not stored.
    if (!descIndex.isValid()) {
        if (column == NameColumn) {
            mode->setLabel(item->text(NameColumn));
            c->populateModesMenu();
        }
        // A new label needs no rebuild, since the row already shows the typed text.
        return;
    }
    const auto d = mode->channelDescriptions().lockObjectAtIndex(descIndex.toLongLong());
    if (!d)
        return;
    const QString text = item->text(column);
    if (column == NameColumn) {
        d->setKey(text);
    } else if (column == DataTypeColumn || column == RepeatsColumn) {
        // Text that is no integer leaves the description alone, and the rebuild puts the stored
        // value back in the cell.
        const auto v = typedInteger(text);
        if (!v) {
            setTablesNeedRefresh(true);
            return;
        }
        if (column == DataTypeColumn)
            d->setDataType(*v);
        else
            d->setRepeatCount(*v);
    } else {
        return;   // the channel count follows from the others
    }
    c->populateUIBuilder();
    // The channel inspector may be showing this same description, and a new data type also decides
    // whether its colour mode pop-up is enabled.
    DMXChannelDescriptionInspector::reloadShownDescription();
    // After the edit is committed: the outline is rebuilt under the editor otherwise.
    QTimer::singleShot(0, modesOutlineView_, [this] { setTablesNeedRefresh(true); });
}

void DMXFixturesInspector::modesSelectionChanged()
{
    // A rebuild clears the tree and with it the selection. Acting on that would empty the channel
    // inspector after each edit; ignoring it keeps the description shown although no row is
    // selected any more.
    if (reloading_ || !modesOutlineView_)
        return;
    const auto c = controller();
    const auto selected = modesOutlineView_->selectedItems();
    QTreeWidgetItem* item = selected.isEmpty() ? nullptr : selected.first();
    // Stays invalid for a mode's row and for no selection. The lookups below then yield null and
    // the channel inspector is emptied. A valid index also implies that item is not null, which
    // the next line relies on.
    const QVariant descIndex = item ? item->data(0, kDescriptionRole) : QVariant();
    const auto mode = c && descIndex.isValid() ? c->fixtureModes().lockObjectAtIndex(item->data(0, kModeRole).toLongLong()) : nullptr;
    const auto d = mode ? mode->channelDescriptions().lockObjectAtIndex(descIndex.toLongLong()) : nullptr;
    if (d)
        DMXChannelDescriptionInspector::inspectDescription(d, c);
    else
        DMXChannelDescriptionInspector::uninspectAllDescriptions();
}

void DMXFixturesInspector::layoutItemEdited(QTableWidgetItem* item)
{
    const auto c = controller();
    if (reloading_ || !c || !item)
        return;
    // The table row is the layout's list index, because reloadLayouts fills rows in list order and
    // the table is not sorted.
    const auto layout = c->universeLayouts().lockObjectAtIndex(item->row());
    const auto v = typedInteger(item->text());
    if (!layout || !v) {
        setTablesNeedRefresh(true);
        return;
    }
    switch (item->column()) {
    case PortColumn: layout->setUniverseID(*v); break;
    // Clamped before narrowing, so 3000000000 becomes 2147483647 rather than a negative channel.
    case StartChannelColumn: layout->setStartChannel(static_cast<qint32>(std::clamp<qint64>(*v, INT32_MIN, INT32_MAX))); break;
    case FixturesCountColumn: layout->setFixtureCount(static_cast<qint32>(std::clamp<qint64>(*v, INT32_MIN, INT32_MAX))); break;
    // Only 1 switches the layout on. Typing 0, 2 or -1 switches it off, and the rebuild then shows
    // 0.
    case EnabledColumn: layout->setEnabled(*v == 1); break;
    default: return;
    }
    // Waits for the event loop so that the cell editor has closed before its item is replaced; the
    // rebuild also brings the end channel up to date. With the table as context, the call is
    // dropped if the table is destroyed first.
    QTimer::singleShot(0, universesTableView_, [this] { setTablesNeedRefresh(true); });
}
