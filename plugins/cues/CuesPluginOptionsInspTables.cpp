/*
 * Builds the two inspector pages on first request and keeps no copy of their rows: a cell is read
 * from the cues engine or a navigation receiver when it is asked for, and an edit is written
 * straight back, followed by a reload. Both controllers look the plugin up again through the
 * inspector whenever they need it and leave the data alone when there is none. A selection change
 * is remembered as a row number and passed on to the plugin's own inspection, except while a
 * reload is running.
 */
#include "plugins/cues/CuesPluginOptionsInspTables.h"

#include "app/services/TheApplication.h"
#include "control/routing/DataSourceDrag.h"
#include "control/routing/PLNodeReceiver.h"
#include "control/routing/ReceiverDetection.h"
#include "control/routing/panels/CellInspSupport.h"
#include "control/routing/panels/CellInspTableModel.h"
#include "platform/foundation/PLKeyedArchive.h"
#include "platform/foundation/PLRunAlertPanel.h"
#include "platform/osc/OSCNode.h"
#include "plugins/cues/CuesInspRules.h"
#include "plugins/cues/CuesPluginOptions.h"
#include "plugins/cues/CuesPluginOptionsInsp.h"
#include "plugins/cues/models/CueListEditing.h"
#include "plugins/cues/models/CueTypes.h"
#include "plugins/cues/models/CuesEngine.h"

#include <QDrag>
#include <QGridLayout>
#include <QHeaderView>
#include <QMimeData>

namespace {
// The position in this list is the number stored as the fade curve: the cell hands out fadeCurve()
// as it is and a choice is written back with setFadeCurve(). A curve of 2 therefore reads "Ease
// In", and reordering the titles would relabel existing curves.
const QStringList& curveTitles()
{
    static const QStringList titles = {QStringLiteral("None"), QStringLiteral("Linear"), QStringLiteral("Ease In"),
                                       QStringLiteral("Ease Out"), QStringLiteral("Ease In Out")};
    return titles;
}
// A drop carries at most this many data sources.
constexpr qsizetype kMaxDraggedDataSources = 4096;
} // namespace

// ---- data sources

CuesPluginOptionsInspectorDSController::CuesPluginOptionsInspectorDSController(CuesPluginOptionsInspector& inspector)
    : inspector_(inspector)
{
}

CuesPluginOptionsInspectorDSController::~CuesPluginOptionsInspectorDSController()
{
    // The page is not deleted here, so it can outlive its controller. Dropping the token makes the
    // weak reference held by the selection handler expire, and that handler then does nothing
    // instead of touching the controller.
    life_.reset();
}

std::shared_ptr<CuesOptionsHost> CuesPluginOptionsInspectorDSController::_plugin() const
{
    return inspector_.plugin();
}

QWidget* CuesPluginOptionsInspectorDSController::page()
{
    // page_ is a guarded pointer that turns null when the widget is destroyed, so a later call
    // builds a fresh page instead of handing out a dead one.
    if (page_)
        return page_;
    page_ = new QWidget;
    auto* grid = new QGridLayout(page_);
    table_ = new PLNSTableView(page_);
    table_->setObjectName(QStringLiteral("dataSourcesTableView"));
    CellInspTableModel::Source source;
    source.rows = [this] { return numberOfRows(); };
    source.value = [this](int column, int row) { return objectValue(column, row); };
    source.setValue = [this](const QVariant& value, int column, int row) { setObjectValue(value, column, row); };
    source.dragType = QString::fromLatin1(kDragType);
    source.dropTypes = {QString::fromLatin1(kOSCSendValueType), QString::fromLatin1(kOSCSendNodeType)};
    source.writeRows = [this](const QList<int>& rows) { return writeRows(rows); };
    source.acceptDropOnto = [this](const QMimeData* data, int row, bool ontoRow) {
        // A copy when the drag offers nothing but copying, or the platform's copy key is down.
        const bool copy = data && data->property("cuesCopy").toBool();
        return acceptDrop(data, row, copy, ontoRow);
    };
    model_ = new CellInspTableModel({QStringLiteral("Name"), QStringLiteral("Type"), QStringLiteral("Fade")}, std::move(source), table_);
    model_->setEditableColumns({NameColumn});
    model_->setMenuColumn(table_, TypeColumn, CuesInspRules::typeColumnTitles());
    model_->setMenuColumn(table_, InterpolationColumn, [this](int row) {
        const QVariant v = objectValue(InterpolationColumn, row);
        return v.isValid() && v.toInt() >= 0 ? curveTitles() : QStringList();   // no fade for bool, string, event
    });
    // setModel() creates the selection model that goes with this model, so the connection to its
    // selectionChanged signal further down has to come after it.
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    table_->setDragDropMode(QAbstractItemView::DragDrop);
    table_->setDragDropOverwriteMode(false);
    table_->setDefaultDropAction(Qt::MoveAction);
    table_->horizontalHeader()->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    std::weak_ptr<void> life = life_;
    QObject::connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, table_, [this, life] {
        if (!life.expired() && !reloading_)
            tableViewSelectionDidChange();
    });
    plus_ = new PLButton(page_);
    plus_->setObjectName(QStringLiteral("dataSourcesPlusButton"));
    plus_->setTitle(QStringLiteral("+"));
    plus_->setPreventClickInspect(true);
    plus_->setAction(CellInsp::mainAction(life, [this] { plusButtonUsed(); }));
    minus_ = new PLButton(page_);
    minus_->setObjectName(QStringLiteral("dataSourcesMinusButton"));
    minus_->setTitle(QStringLiteral("-"));
    minus_->setPreventClickInspect(true);
    minus_->setAction(CellInsp::mainAction(life, [this] { minusButtonUsed(); }));
    grid->addWidget(table_, 0, 0, 1, 3);
    grid->addWidget(plus_, 1, 0);
    grid->addWidget(minus_, 1, 1);
    grid->setColumnStretch(2, 1);
    return page_;
}

void CuesPluginOptionsInspectorDSController::reloadTable()
{
    if (!model_)
        return;
    // Reloading may change the selection, and the handler would then overwrite the remembered row
    // and make the plugin inspect something the user never picked. The flag holds it back for the
    // length of the call.
    reloading_ = true;
    model_->reload(table_);
    reloading_ = false;
}

int CuesPluginOptionsInspectorDSController::numberOfRows() const
{
    const auto p = _plugin();
    const auto e = p ? p->cuesEngine() : nullptr;
    return e ? int(e->cuesDataSourcesArray().lockCount()) : 0;
}

// Gives an invalid QVariant for a row without a data source, and for a type that has no entry in
// the type menu. The fade column uses -1 for types without a fade, which is what the column's menu
// callback in page() tests to offer no titles.
QVariant CuesPluginOptionsInspectorDSController::objectValue(int column, int row) const
{
    const auto p = _plugin();
    const auto e = p ? p->cuesEngine() : nullptr;
    const auto ds = e ? e->cuesDataSourcesArray().lockObjectAtIndex(row) : nullptr;
    if (!ds)
        return {};
    switch (column) {
    case NameColumn: return ds->cueNode() ? QVariant(ds->cueNode()->nodeName()) : QVariant();
    case TypeColumn: {
        const int i = CuesInspRules::typeColumnIndexForType(ds->type());
        return i >= 0 ? QVariant(i) : QVariant();
    }
    case InterpolationColumn: return CuesInspRules::typeHasInterpolation(ds->type()) ? qlonglong(ds->fadeCurve()) : qlonglong(-1);
    default: return {};
    }
}

// Writes one edited cell to the data source. A refused edit only leaves the switch, so the reload
// at the end still runs and puts the stored value back into the cell.
void CuesPluginOptionsInspectorDSController::setObjectValue(const QVariant& value, int column, int row)
{
    const auto p = _plugin();
    const auto e = p ? p->cuesEngine() : nullptr;
    const auto ds = e ? e->cuesDataSourcesArray().lockObjectAtIndex(row) : nullptr;
    if (!ds)
        return;
    switch (column) {
    case NameColumn: {
        const auto node = ds->cueNode();
        const QString typed = value.toString();
        // A slash separates the parts of an OSC address, so a name holding one would read as two
        // nodes; "Fade/In" is refused, as is an empty name.
        if (!node || typed.contains(QLatin1Char('/')) || typed.isEmpty())
            break;
        const QString old = node->nodeName();
        // This test comes before the search for a unique name, because the source still holds its
        // name at that point and could be counted as a clash with itself.
        if (typed == old)
            break;
        const QString unique = e->nextUniqueDataSourceNameForBaseString(typed, ds->type());
        // The plugin is told only after the node took the name, and gets the old one as well,
        // since the node can no longer supply it.
        if (node->setNodeName(unique))
            p->cueValueDataSourceNameChanged(ds, old);
        break;
    }
    case TypeColumn: {
        const std::int64_t type = CuesInspRules::typeForTypeColumnIndex(value.toInt());
        if (type < 0)
            break;
        // The mode is cleared before the type changes and is set again for color alone, so a
        // source turned from color into a float does not keep a color mode.
        ds->setColorMode(0);
        ds->setType(type);
        if (type == CueTypes::Color)
            ds->setColorMode(e->colorMode());
        break;
    }
    case InterpolationColumn:
        if (CuesInspRules::typeHasInterpolation(ds->type()))
            ds->setFadeCurve(value.toInt());
        break;
    default: break;
    }
    reloadTable();
}

// Packs the rows into one archive, a list with a snapshot for each source, which acceptDrop()
// unpacks again. The caller takes over the returned object; null means that there is nothing to
// drag.
QMimeData* CuesPluginOptionsInspectorDSController::writeRows(const QList<int>& rows) const
{
    const auto p = _plugin();
    const auto e = p ? p->cuesEngine() : nullptr;
    if (!e)
        return nullptr;
    QVariantList snapshots;
    for (int row : rows)
        if (const auto ds = e->cuesDataSourcesArray().lockObjectAtIndex(row))   // rows past the end give nothing
            snapshots.append(ds->createSnapshot());
    if (snapshots.isEmpty())
        return nullptr;
    const QByteArray archive = PLKeyedArchive::archivedDataWithRootObject(snapshots);
    if (archive.isEmpty())
        return nullptr;
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kDragType), archive);
    return data;
}

// Handles three payloads in turn: snapshots from this kind of table, a dragged OSC value and a
// dragged OSC node. The checks are not exclusive, so a drag that carries several formats is
// handled once for each.
bool CuesPluginOptionsInspectorDSController::acceptDrop(const QMimeData* data, int row, bool copy, bool ontoRow)
{
    const auto p = _plugin();
    const auto e = p ? p->cuesEngine() : nullptr;
    if (!e || !data)
        return false;
    bool accepted = false;
    const QString type = QString::fromLatin1(kDragType);
    if (data->hasFormat(type)) {
        const QVariant root = PLKeyedArchive::unarchiveObjectWithData(data->data(type));
        const QVariantList list = root.toList();
        QStringList names;
        QList<QVariantMap> snapshots;
        for (const QVariant& v : list.mid(0, kMaxDraggedDataSources))
            if (v.typeId() == QMetaType::QVariantMap) {
                // Both lists grow together, and an entry that is not a map is skipped in both, so
                // an index means the same source in snapshots, names and the copy flags.
                snapshots.append(v.toMap());
                names.append(v.toMap().value(QStringLiteral("nodeName")).toString());
            }
        // The names present in this engine go into the decision along with the copy request. One
        // flag is read for each snapshot: true makes a new source from it, false moves the
        // existing source of that name.
        QSet<QString> own;
        for (const auto& ds : e->dataSources())
            own.insert(ds->cueNodeName());
        const QList<bool> copies = CuesInspRules::dataSourceDropCopies(names, own, copy);
        for (qsizetype i = 0; i < snapshots.size(); ++i) {
            std::shared_ptr<CueValueDataSource> ds;
            if (copies.at(i)) {
                ds = e->createDataSourceOfType(CueTypes::None);
                if (!ds)
                    continue;
                QVariantMap snapshot = snapshots.at(i);
                snapshot.remove(QStringLiteral("nodeName"));   // a new unique name from "Value"
                ds->loadSnapshot(snapshot);
            } else
                ds = e->findDataSourceWithName(names.at(i));
            // Read anew for each snapshot, because a copy made just above has lengthened the list.
            const qsizetype count = e->cuesDataSourcesArray().lockCount();
            const qsizetype from = e->cuesDataSourcesArray().lockIndexOfObject(ds);
            // With five sources, a drop at row 5 gives 4, a drop at row 2 gives 2 and a row of -1
            // gives 0.
            const qsizetype to = row >= count ? count - 1 : std::max(0, row);
            if (from >= 0 && from != to)
                p->moveCueDataSource(from, to);
        }
        accepted = true;
    }
    // Moves a new data source to the drop's row (at or past the end: the last row).
    const auto moveTo = [&](const std::shared_ptr<CueValueDataSource>& ds) {
        const qsizetype count = e->cuesDataSourcesArray().lockCount();
        const qsizetype from = e->cuesDataSourcesArray().lockIndexOfObject(ds);
        const qsizetype to = row >= count ? count - 1 : std::max(0, row);
        if (from >= 0 && from != to)
            p->moveCueDataSource(from, to);
    };
    CueListEditing editing(e);
    if (const auto value = DataSourceDrag::oscSendPayloadOf(data)) {
        const QVariantMap& dict = *value;
        if (ontoRow) {
            if (const auto ds = e->cuesDataSourcesArray().lockObjectAtIndex(row))
                ds->oscSendDropHappened(dict);
        } else if (const auto ds = editing.createDataSourceFromDragValueDict(dict)) {
            moveTo(ds);
            accepted = true;
        }
    }
    const QString nodeType = QString::fromLatin1(kOSCSendNodeType);
    if (data->hasFormat(nodeType)) {
        const auto made = editing.createDataSourcesFromDragNodeDict(PLKeyedArchive::unarchiveObjectWithData(data->data(nodeType)).toMap());
        // Walking backwards keeps the order, since each source lands on the same row and pushes
        // the ones placed before it down. For A, B and C dropped at row 1 of X, Y, C goes in
        // first, then B, then A, which gives X, A, B, C, Y.
        for (qsizetype i = made.size() - 1; i >= 0; --i)
            moveTo(made.at(i));
        accepted = accepted || !made.isEmpty();
    }
    if (accepted)
        reloadTable();
    return accepted;
}

void CuesPluginOptionsInspectorDSController::plusButtonUsed()
{
    const auto p = _plugin();
    if (const auto e = p ? p->cuesEngine() : nullptr) {
        e->createDataSourceOfType(CueTypes::Float, QStringLiteral("Value"));
        reloadTable();
    }
}

void CuesPluginOptionsInspectorDSController::minusButtonUsed()
{
    const auto p = _plugin();
    const auto e = p ? p->cuesEngine() : nullptr;
    if (!e)
        return;
    QList<int> rows = CellInspTableModel::selectedRows(table_);
    if (rows.isEmpty() && table_ && table_->currentIndex().isValid())
        rows.append(table_->currentIndex().row());
    // The rows are turned into shared pointers before the question is asked: a deletion shifts the
    // rows below it, and the list may change while the panel is open. Row numbers kept until then
    // could point at other sources.
    QList<std::shared_ptr<CueValueDataSource>> doomed;
    for (int row : rows)
        if (const auto ds = e->cuesDataSourcesArray().lockObjectAtIndex(row))
            doomed.append(ds);
    if (doomed.isEmpty())
        return;
    const QString message = doomed.size() == 1 && !doomed.first()->cueNodeName().isEmpty()
                                ? QStringLiteral("Delete data-source \u201c%1\u201d and its associated cues?").arg(doomed.first()->cueNodeName())
                                : QStringLiteral("Are you sure you want to delete cues associated with the selected datasources?");
    const int answer = PLRunAlertPanel(QStringLiteral("Warning!"), message, QStringLiteral("Yes"), QStringLiteral("Keep Cues"),
                                       QStringLiteral("Cancel"));
    // Both answers delete the sources. Only 1000 passes true as the second argument, which takes
    // the cues along; 1001 keeps them, and any other answer deletes nothing.
    if (answer == 1000 || answer == 1001)
        for (const auto& ds : doomed)
            p->deleteDataSource(ds, answer == 1000);
    reloadTable();
}

void CuesPluginOptionsInspectorDSController::tableViewSelectionDidChange()
{
    latentTableSelectionIndex_ = CellInspTableModel::selectedRow(table_);
    pushTableSelectionToInspector();
}

void CuesPluginOptionsInspectorDSController::popLatentTableSelectionIndex()
{
    // A negative index, left by an empty selection, falls back to the first row.
    CellInspTableModel::selectRowQuietly(table_, latentTableSelectionIndex_ < 0 ? 0 : latentTableSelectionIndex_);
}

void CuesPluginOptionsInspectorDSController::pushTableSelectionToInspector()
{
    if (const auto p = _plugin())
        p->inspectCueValueDataSourceAtIndex(CellInspTableModel::selectedRow(table_));
}

// ---- navigation receivers

CuesPluginOptionsInspectorNavController::CuesPluginOptionsInspectorNavController(CuesPluginOptionsInspector& inspector)
    : inspector_(inspector)
{
}

CuesPluginOptionsInspectorNavController::~CuesPluginOptionsInspectorNavController()
{
    life_.reset();
}

std::shared_ptr<CuesOptionsHost> CuesPluginOptionsInspectorNavController::_plugin() const
{
    return inspector_.plugin();
}

// The order has to match the plugin's navReceiverAtIndex(), because objectValue() pairs title and
// receiver by row number alone. Rows 0 to 2 have a title; any other row gives an empty string.
QString CuesPluginOptionsInspectorNavController::titleForRow(int row)
{
    switch (row) {
    case 0: return QStringLiteral("Jump To Cue By Float");
    case 1: return QStringLiteral("Jump To Cue By Index");
    case 2: return QStringLiteral("Jump To Cue By Title");
    default: return {};
    }
}

QWidget* CuesPluginOptionsInspectorNavController::page()
{
    if (page_)
        return page_;
    page_ = new QWidget;
    auto* grid = new QGridLayout(page_);
    table_ = new PLNSTableView(page_);
    table_->setObjectName(QStringLiteral("dataReceiversTableView"));
    CellInspTableModel::Source source;
    source.rows = [this] { return numberOfRows(); };
    source.value = [this](int column, int row) { return objectValue(column, row); };
    source.setValue = [this](const QVariant& value, int column, int row) { setObjectValue(value, column, row); };
    model_ = new CellInspTableModel({QStringLiteral("Name"), QStringLiteral("Source"), QStringLiteral("On")}, std::move(source), table_);
    model_->setEditableColumns({PathColumn});
    model_->setCheckColumns({EnabledColumn});
    table_->setModel(model_);
    std::weak_ptr<void> life = life_;
    table_->setItemDelegateForColumn(PathColumn, CellInsp::makeSourceAddressCell(table_, [this, life](const PLTextImageCell::ImageClick& click) {
        if (life.expired())
            return;
        // The token is tested a second time inside this callback, since the choice is made some
        // time after the click and the controller may have gone in between.
        CellInsp::popUpReceiverMenu(table_, click.globalPosition.toPoint(), [this, life](const QString& address) {
            if (!life.expired())
                oscNodeChosen(address);
        });
    }));
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    table_->horizontalHeader()->setSectionResizeMode(PathColumn, QHeaderView::Stretch);
    QObject::connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, table_, [this, life] {
        if (!life.expired() && !reloading_)
            tableViewSelectionDidChange();
    });
    detectKind_ = new PLPopUpButton(page_);
    detectKind_->setObjectName(QStringLiteral("detectKindButton"));
    detectKind_->addItemsWithTitles(CellInsp::detectKindTitles());
    detectKind_->setPreventClickInspect(true);
    detectKind_->selectItemAtIndex(0, false);
    detect_ = new PLButton(page_);
    detect_->setObjectName(QStringLiteral("detectButton"));
    detect_->setTitle(QStringLiteral("Detect"));
    detect_->setPreventClickInspect(true);
    detect_->setAction(CellInsp::mainAction(life, [this] { detectButtonUsed(); }));
    grid->addWidget(table_, 0, 0, 1, 3);
    grid->addWidget(detectKind_, 1, 0);
    grid->addWidget(detect_, 1, 1);
    grid->setColumnStretch(2, 1);
    return page_;
}

void CuesPluginOptionsInspectorNavController::reloadTable()
{
    if (!model_)
        return;
    reloading_ = true;
    model_->reload(table_);
    reloading_ = false;
}

QVariant CuesPluginOptionsInspectorNavController::objectValue(int column, int row) const
{
    const auto p = _plugin();
    const auto receiver = p ? p->navReceiverAtIndex(row) : nullptr;
    if (!receiver)
        return {};
    switch (column) {
    case NameColumn: return titleForRow(row);
    case PathColumn: return receiver->srcString();
    case EnabledColumn: return receiver->enabled() ? 1 : 0;
    default: return {};
    }
}

void CuesPluginOptionsInspectorNavController::setObjectValue(const QVariant& value, int column, int row)
{
    const auto p = _plugin();
    const auto receiver = p ? p->navReceiverAtIndex(row) : nullptr;
    // An invalid value has to stop here: toString() would turn it into an empty address, which
    // would then be stored and the receiver switched on.
    if (!receiver || !value.isValid())
        return;
    if (column == PathColumn) {
        receiver->setSrcString(value.toString());
        receiver->setEnabled(true);
    } else if (column == EnabledColumn)
        receiver->setEnabled(value.toInt() == 1);
    reloadTable();
}

int CuesPluginOptionsInspectorNavController::_selectedRow() const
{
    return CellInspTableModel::selectedRow(table_);
}

// The target is the row selected when the address is chosen, not the row whose cell opened the
// menu.
void CuesPluginOptionsInspectorNavController::oscNodeChosen(const QString& address)
{
    const auto p = _plugin();
    if (const auto receiver = p ? p->navReceiverAtIndex(_selectedRow()) : nullptr) {
        CellInsp::applyChosenNode(*receiver, address);
        reloadTable();
    }
}

void CuesPluginOptionsInspectorNavController::detectButtonUsed()
{
    const auto p = _plugin();
    const auto receiver = p ? p->navReceiverAtIndex(_selectedRow()) : nullptr;
    // The menu index is the kind. It is -1 when the button is gone, and only 0 to 5 are passed on,
    // so the sixth title, index 5, is the last one that can start a detection.
    const qint64 kind = detectKind_ ? detectKind_->indexOfSelectedItem() : -1;
    if (receiver && kind >= 0 && kind <= 5)
        startDetectOfKind(*receiver, int(kind));
}

// Sets the description on existing widgets only and does not remember it, so it has to be called
// after page(). A description of "Cues" gives the kind button "Cues -> Detect Kind".
void CuesPluginOptionsInspectorNavController::setUIItemDescription(const QString& description)
{
    if (detect_)
        detect_->setUIItemDescription(description);
    if (detectKind_)
        detectKind_->setUIItemDescription(QStringLiteral("%1 -> Detect Kind").arg(description));
}

void CuesPluginOptionsInspectorNavController::tableViewSelectionDidChange()
{
    latentTableSelectionIndex_ = _selectedRow();
    pushTableSelectionToInspector();
}

void CuesPluginOptionsInspectorNavController::popLatentTableSelectionIndex()
{
    CellInspTableModel::selectRowQuietly(table_, latentTableSelectionIndex_ < 0 ? 0 : latentTableSelectionIndex_);
}

void CuesPluginOptionsInspectorNavController::pushTableSelectionToInspector()
{
    // Runs before the new receiver is inspected, and also when there is no plugin.
    TheApplication::uninspectLowLevelUIItems();
    if (const auto p = _plugin())
        p->inspectNavReceiverAtIndex(_selectedRow());
}
