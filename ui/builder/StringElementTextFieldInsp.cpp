/*
 * Keeps two tables, receivers and senders, in step with the inspected text field and passes the
 * chosen row on to that item's own inspection. Changes merely set an atomic mark and ask for a
 * refresh; the next refresh with a field present rebuilds the selected tab. A rebuild runs in a
 * fixed order: drop the other tab's inspection, reload the rows, restore the remembered row, then
 * push the choice to the field. The controllers reach the field through callbacks and do not keep
 * it themselves. Registration makes one shared instance and builds its panel on the main thread.
 */
#include "ui/builder/StringElementTextFieldInsp.h"

#include "app/services/ApplicationSeams.h"
#include "app/services/TheApplication.h"
#include "control/routing/DataSender.h"
#include "control/routing/OSCSender.h"
#include "control/routing/PLHardwareLearn.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "ui/controls/PLNSTabView.h"
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/InspObjectView.h"

#include <QApplication>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <limits>
#include <mutex>

namespace {
// The index that clears a list's inspection.
constexpr qint64 kNotFound = std::numeric_limits<qint64>::max();

QTableWidget* makeTable(const QStringList& headers, QWidget* parent)
{
    auto* table = new QTableWidget(0, int(headers.size()), parent);
    table->setHorizontalHeaderLabels(headers);
    // Whole-row, single selection is what lets selectedRow take the first selected index as the
    // entire choice.
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}
} // namespace

// ---- a tab's table

StringFieldTabController::StringFieldTabController(QTableWidget* table, Field field, Rows rows, Inspect inspect)
    : table_(table), field_(std::move(field)), rows_(std::move(rows)), inspect_(std::move(inspect))
{
    if (!table_)
        return;
    // The table is the connection's context, so the connection ends with the table. The reloading_
    // flag mutes selection changes made by refresh and popLatentTableSelectionIndex; without it a
    // reload would overwrite the remembered row and inspect items halfway through.
    QObject::connect(table_, &QTableWidget::itemSelectionChanged, table_, [this] {
        if (!reloading_)
            pushTableSelectionToInspector();
    });
}

qint64 StringFieldTabController::selectedRow() const
{
    if (!table_)
        return -1;
    const auto rows = table_->selectionModel() ? table_->selectionModel()->selectedRows() : QModelIndexList();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void StringFieldTabController::selectRow(qint64 row)
{
    if (!table_)
        return;
    // Any row outside the table clears the selection: with 3 rows, both -1 and 3 clear it, while 2
    // selects the last row.
    if (row < 0 || row >= table_->rowCount())
        table_->clearSelection();
    else
        table_->selectRow(int(row));
}

// The choice is kept by index, not by item. With row 3 chosen and the list shrunk to 2 rows,
// nothing is selected afterwards, and latentRow_ keeps its value until the next push. Without a
// field the table is emptied.
void StringFieldTabController::refresh()
{
    if (!table_)
        return;
    const auto field = field_ ? field_() : nullptr;
    const QStringList rows = field && rows_ ? rows_(field) : QStringList();
    const qint64 chosen = selectedRow();
    reloading_ = true;
    table_->clearSelection();
    table_->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        // value(c) yields an empty text for a missing column, so a row string with too few tabs
        // fills up with blank cells. The table owns the items it is given and deletes those they
        // replace.
        const QStringList cells = rows.at(r).split(QLatin1Char('\t'));
        for (int c = 0; c < table_->columnCount(); ++c)
            table_->setItem(r, c, new QTableWidgetItem(cells.value(c)));
    }
    if (chosen >= 0 && chosen < rows.size())
        table_->selectRow(int(chosen));
    reloading_ = false;
}

// Needs up-to-date rows, because selectRow checks the remembered index against the current row
// count. It does not inspect anything; a push must follow for that.
void StringFieldTabController::popLatentTableSelectionIndex()
{
    reloading_ = true;
    selectRow(latentRow_);
    reloading_ = false;
}

void StringFieldTabController::pushTableSelectionToInspector()
{
    const qint64 row = selectedRow();
    // Stored before the field is looked up, so the remembered row follows the table even when
    // there is nothing to inspect. After the field has gone and the table is empty, this becomes
    // -1.
    latentRow_ = row;
    const auto field = field_ ? field_() : nullptr;
    if (field && inspect_)
        inspect_(field, row < 0 ? kNotFound : row);
}

// ---- the inspector

StringElementTextFieldInspector::StringElementTextFieldInspector() : InspectorObject(QStringLiteral("String Field Inspector"))
{
    // The callback captures a bare this, so the token must be dropped before the inspector goes.
    // The handler just marks the tables, leaving the rebuild to a later refresh.
    hardwareLearnObserver_ = PLObserverToken(NotificationCenter::defaultCenter().addObserver(
        PLHardwareLearn::kChangedNotification, nullptr, [this](const PLNotification&) {
            hardwareLearnFlagChangedNotification();
        }));
}

StringElementTextFieldInspector::~StringElementTextFieldInspector()
{
    hardwareLearnObserver_.reset();
    // The class-wide one dies at process exit, after the application: its panel is left alone.
    if (!QCoreApplication::instance())
        setObjectView(nullptr);
    prepareToBeDeleted();
    // The controllers are members and outlive this body, so a selection signal sent while the
    // tables are torn down still finds its controller.
    delete objectView();   // owned here until a window adopts it
}

void StringElementTextFieldInspector::prepareToBeDeleted()
{
    hardwareLearnObserver_.reset();
    InspectorObject::prepareToBeDeleted();
}

// A second call finds the panel and returns. Without a QApplication the tab view and controllers
// stay null, which is why the later methods test them before use.
void StringElementTextFieldInspector::awakeFromNib()
{
    if (objectView() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    auto* view = new InspObjectView;
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    tabView_ = new PLNSTabView(view);
    auto* receiverTable = makeTable({QStringLiteral("Source"), QStringLiteral("Enabled")}, nullptr);
    auto* senderTable = makeTable({QStringLiteral("Kind"), QStringLiteral("Address"), QStringLiteral("Enabled")}, nullptr);
    // The order of adding must match kReceiversTab (0) and kSendersTab (1), since
    // tabViewElementChanged compares the selected index with them.
    tabView_->addTabViewItem(receiverTable, QStringLiteral("Receivers"), QStringLiteral("rcvrs"));
    tabView_->addTabViewItem(senderTable, QStringLiteral("Senders"), QStringLiteral("sndrs"));
    column->addWidget(tabView_);
    view->resize(280, 180);
    setObjectView(view);

    // The callbacks below end up stored in objects this inspector owns; a strong pointer in them
    // would form a cycle and keep it alive. weak_from_this needs an owning shared_ptr, so this
    // method cannot do its work from the constructor.
    std::weak_ptr<StringElementTextFieldInspector> weak =
        std::static_pointer_cast<StringElementTextFieldInspector>(weak_from_this().lock());
    auto field = [weak]() -> StringElementTextField::Ptr {
        auto self = weak.lock();
        return self ? self->firstInspectedField() : nullptr;
    };
    receiverController_ = std::make_unique<StringFieldTabController>(
        receiverTable, field,
        [](const StringElementTextField::Ptr& f) {
            QStringList rows;
            // A null receiver still adds a blank row, so that row n stays receiver n when its
            // index is passed to inspectReceiverAtIndex.
            for (const auto& r : f->receivers())
                rows << (r ? r->srcString() + QLatin1Char('\t') + (r->enabled() ? QStringLiteral("Yes") : QStringLiteral("No"))
                           : QString());
            return rows;
        },
        [](const StringElementTextField::Ptr& f, qint64 row) { f->inspectReceiverAtIndex(row); });
    senderController_ = std::make_unique<StringFieldTabController>(
        senderTable, field,
        [](const StringElementTextField::Ptr& f) {
            QStringList rows;
            for (const auto& sd : f->senders()) {
                const auto osc = sd ? sd->oscSender() : nullptr;
                // The three texts go into one arg call, which replaces all markers in a single
                // pass: a "%3" inside an address is left as it is.
                rows << QStringLiteral("%1\t%2\t%3")
                            .arg(osc ? QStringLiteral("OSC") : QStringLiteral("None"), osc ? osc->msgAddress() : QString(),
                                 sd && sd->enabled() ? QStringLiteral("Yes") : QStringLiteral("No"));
            }
            return rows;
        },
        [](const StringElementTextField::Ptr& f, qint64 row) { f->inspectSenderAtIndex(row); });

    tabView_->setPreventClickInspect(true);
    tabView_->setAction([weak](PLNSTabView*) {
        if (auto self = weak.lock())
            self->tabViewElementChanged();
    });
    // Comes after the tab view and controllers are made, so that they receive their descriptions
    // too.
    setUIItemDescription(QString());
}

StringElementTextField::Ptr StringElementTextFieldInspector::firstInspectedField() const
{
    // Null when nothing is inspected and also when the inspected object is of another type.
    return std::dynamic_pointer_cast<StringElementTextField>(firstInspectedObject());
}

bool StringElementTextFieldInspector::refresh()
{
    if (deleted())
        return false;
    const bool changed = InspectorObject::refresh();
    // Without a field the mark stays set, so the tables are rebuilt once a field arrives. The
    // result reports the base's change alone, not a table rebuild.
    if (firstInspectedField() && tablesNeedRefresh())
        tabViewElementChanged();
    return changed;
}

bool StringElementTextFieldInspector::quietlyAddOrRemoveFromChainIfNecessary()
{
    // Leaving the chain: the controllers let go of the last field's items first.
    if (!firstInspectedObject() && chain())
        tabViewElementChanged();
    return InspectorObject::quietlyAddOrRemoveFromChainIfNecessary();
}

void StringElementTextFieldInspector::setUIItemDescription(const QString& description)
{
    InspectorObject::setUIItemDescription(description);
    // Read back from the base, so the parts are described by what it actually holds.
    const QString mine = uiItemDescription();
    if (tabView_)
        tabView_->setUIItemDescription(QStringLiteral("%1, Tab View").arg(mine));
    if (receiverController_)
        receiverController_->setUIItemDescription(mine);
    if (senderController_)
        senderController_->setUIItemDescription(mine);
}

void StringElementTextFieldInspector::inspectThisObject(const std::shared_ptr<MirxObject>& object)
{
    if (!object || deleted())
        return;
    // Marked before the base takes the object, so a refresh set off by that call already finds the
    // tables stale.
    setTablesNeedRefresh(true);
    InspectorObject::inspectThisObject(object);
}

void StringElementTextFieldInspector::inspectThisObjectToo(const std::shared_ptr<MirxObject>& object)
{
    if (!object || deleted())
        return;
    setTablesNeedRefresh(true);
    InspectorObject::inspectThisObject(object);
}

void StringElementTextFieldInspector::uninspectThisObject(const std::shared_ptr<MirxObject>& object)
{
    if (!object || deleted())
        return;
    setTablesNeedRefresh(true);
    InspectorObject::uninspectThisObject(object);
}

void StringElementTextFieldInspector::uninspectAll()
{
    if (deleted())
        return;
    setTablesNeedRefresh(true);
    InspectorObject::uninspectAll();
}

void StringElementTextFieldInspector::setTablesNeedRefresh(bool needsRefresh)
{
    // The mark is stored before the refresh is requested, so the refresh on the main thread sees
    // it. Passing false clears the mark but does not withdraw a refresh already requested.
    tablesNeedRefresh_.store(needsRefresh);
    if (needsRefresh)
        setNeedsRefresh(true);
}

void StringElementTextFieldInspector::hardwareLearnFlagChangedNotification()
{
    setTablesNeedRefresh(true);
}

// The order matters: refresh supplies the rows that the remembered index is checked against, and
// the push comes last because the two steps before it are muted. With no field the same steps
// empty the table and forget the row.
void StringElementTextFieldInspector::tabViewElementChanged()
{
    const auto field = firstInspectedField();
    const int tab = tabView_ ? tabView_->indexOfSelectedTabViewItem() : kReceiversTab;
    if (tab == kSendersTab) {
        if (field)
            field->inspectReceiverAtIndex(kNotFound);
        if (senderController_) {
            senderController_->refresh();
            senderController_->popLatentTableSelectionIndex();
            senderController_->pushTableSelectionToInspector();
        }
    } else if (tab == kReceiversTab) {
        if (field) {
            field->inspectSenderAtIndex(kNotFound);
            if (auto pane = PLNodeReceiver::inspectorNamed(QString::fromLatin1(StringNodeReceiver::kInspectorClassName)))
                pane->setNeedsRefresh(true);
        }
        if (receiverController_) {
            receiverController_->refresh();
            receiverController_->popLatentTableSelectionIndex();
            receiverController_->pushTableSelectionToInspector();
            // Learning starts at once: a receiver to learn is chosen when none is.
            if (field && TheApplication::hardwareLearnFlag() && receiverController_->selectedRow() < 0) {
                if (field->receivers().isEmpty()) {
                    field->createNewReceiver();
                    receiverController_->refresh();
                }
                // No reload is running now, so this selection fires the table's signal, which
                // inspects row 0 and remembers it. For a field without receivers, the selected row
                // is -1, one receiver is made, the refresh lists it and row 0 exists to be chosen.
                receiverController_->selectRow(0);
            }
        }
    }
    tablesNeedRefresh_.store(false);
}

std::shared_ptr<StringElementTextFieldInspector> registerStringElementTextFieldInspector()
{
    static std::mutex lock;
    static std::shared_ptr<StringElementTextFieldInspector> instance;
    std::shared_ptr<StringElementTextFieldInspector> made;
    {
        // The lock covers just the creation. Waiting for the main thread while holding it could
        // deadlock if that thread were itself calling this function.
        std::lock_guard<std::mutex> guard(lock);
        if (instance)
            return instance;
        instance = made = std::make_shared<StringElementTextFieldInspector>();
    }
    runOnMainSync([made] { made->awakeFromNib(); });
    InspectorChainManager::registerInspectorObject(made);
    ApplicationSeams::uninspectAll.set(QString::fromLatin1(StringElementTextField::kClassName),
                                       [] { StringElementTextField::uninspectAll(); });
    return made;
}
