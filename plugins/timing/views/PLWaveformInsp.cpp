/*
 * Shows the nodes of the inspected curve in a Qt table and writes edits back to the curve.
 * Inspection changes raise tablesNeedRefresh_ and ask for a refresh; refresh then refills the
 * table from a copy of the node array and applies a pending row from latentNodeIndexSelection_.
 * Widget signals go the other way, into setObjectValue and the button and field handlers, which
 * turn down changes to a locked curve. An edit can reorder the nodes, so the row is found again by
 * node and not by its old index. reloading_ separates changes the code makes to the table from
 * changes the user makes.
 */
#include "plugins/timing/views/PLWaveformInsp.h"

#include "app/services/ApplicationSeams.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "plugins/timing/models/PLWaveform.h"
#include "plugins/timing/models/PLWaveformExpression.h"
#include "plugins/timing/models/PLWaveformNode.h"
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/InspObjectView.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>

#include <mutex>

namespace {
// Lives for the process: curves may outlive main().
std::shared_ptr<PLWaveformInspector>& sharedInstance()
{
    static auto* inspector = new std::shared_ptr<PLWaveformInspector>();
    return *inspector;
}
// Like the inspector pointer, the mutex is allocated once and not freed, so it can still be locked
// while static objects are being destroyed.
std::mutex& instanceLock()
{
    static auto* m = new std::mutex;
    return *m;
}

// The default number formatter: a number in the locale's or the C form; anything else is 0.
double numberFrom(const QVariant& value)
{
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float || value.typeId() == QMetaType::Int
        || value.typeId() == QMetaType::LongLong)
        return value.toDouble();
    const QString text = value.toString().trimmed();
    bool ok = false;
    double d = QLocale().toDouble(text, &ok);
    if (!ok)
        d = QLocale::c().toDouble(text, &ok);
    return ok && std::isfinite(d) ? d : 0.0;
}

// The index is the node's kind number, so the order matters: entry 3 is shown as "3 Sine".
// reloadTable has the upper bound 8 written out, and it must change together with this table.
const char* const kKindTitles[] = {"Line", "Hold", "Ramp", "Sine", "Cosine", "Square", "Triangle", "Random", "Expression"};
} // namespace

// The first call creates the inspector and a repeated one returns at the check under the lock.
// Such a repeat doesn't reach awakeFromNib, so the first call has to come on the main thread with
// a QApplication running if the panel is to be built here.
void PLWaveformInspector::classSetUp()
{
    std::shared_ptr<PLWaveformInspector> made;
    {
        std::lock_guard lock(instanceLock());
        if (sharedInstance())
            return;
        sharedInstance() = std::make_shared<PLWaveformInspector>();
        made = sharedInstance();
    }
    // Done after the lock is released: instanceLock is not recursive, so a call to mainInspector
    // from within this set-up would deadlock if it were still held.
    made->awakeFromNib();
    InspectorChainManager::registerInspectorObject(made);
    // The handler looks the inspector up when it runs and captures nothing, so it holds no
    // reference of its own.
    ApplicationSeams::uninspectAll.set(QStringLiteral("PLWaveform"), [] {
        if (const auto insp = mainInspector())
            insp->uninspectAll();
    });
}

std::shared_ptr<PLWaveformInspector> PLWaveformInspector::mainInspector()
{
    std::lock_guard lock(instanceLock());
    return sharedInstance();
}

PLWaveformInspector::PLWaveformInspector() : InspectorObject(QStringLiteral("Waveform Inspector")) {}

PLWaveformInspector::~PLWaveformInspector()
{
    // Widgets can't be used once the application object is gone, so in that case the view is
    // cleared before the teardown begins.
    if (!QCoreApplication::instance())
        setObjectView(nullptr);
    prepareToBeDeleted();
}

void PLWaveformInspector::prepareToBeDeleted() { InspectorObject::prepareToBeDeleted(); }

void PLWaveformInspector::awakeFromNib()
{
    // Without a panel the widget pointers stay null, which is why the other methods test them
    // before use. This happens off the main thread and under a plain QCoreApplication; an existing
    // view also ends the call, so the panel isn't built twice.
    if (objectView() || !isMainThread() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    auto* panel = new InspObjectView;
    panel->setInspector(this);
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(4, 20, 4, 4);
    // The panel is the Qt parent and owns the widgets. The members are QPointers, so they turn
    // null by themselves when the panel is destroyed.
    tableView_ = new QTableWidget(0, ColumnCount, panel);
    tableView_->setHorizontalHeaderLabels({QStringLiteral("Type"), QStringLiteral("X"), QStringLiteral("Y"),
                                           QStringLiteral("CP"), QStringLiteral("CP X"), QStringLiteral("CP Y")});
    tableView_->verticalHeader()->hide();
    tableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableView_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->addWidget(tableView_, 0, 0, 1, 4);
    addButton_ = new QPushButton(QStringLiteral("+"), panel);
    removeButton_ = new QPushButton(QStringLiteral("-"), panel);
    autospaceButton_ = new QCheckBox(QStringLiteral("Auto-space"), panel);
    lockField_ = new QLabel(QStringLiteral("Locked"), panel);
    lockField_->hide();
    grid->addWidget(addButton_, 1, 0);
    grid->addWidget(removeButton_, 1, 1);
    grid->addWidget(autospaceButton_, 1, 2);
    grid->addWidget(lockField_, 1, 3);
    exprField_ = new QLineEdit(QStringLiteral("-"), panel);
    // Stays disabled with a dash until showExpressionOf is given an expression node.
    exprField_->setEnabled(false);
    grid->addWidget(new QLabel(QStringLiteral("Expression"), panel), 2, 0);
    grid->addWidget(exprField_, 2, 1, 1, 3);
    panel->resize(320, 260);
    setObjectView(panel);

    // The slots hold the inspector weakly, so the panel's connections don't keep it alive. Each
    // connection uses its own widget as context and ends with that widget.
    const std::weak_ptr<PLWaveformInspector> weak =
        std::static_pointer_cast<PLWaveformInspector>(sharedInspector());
    QObject::connect(addButton_.data(), &QPushButton::clicked, addButton_.data(), [weak] {
        if (const auto self = weak.lock())
            self->addNodeButtonUsed();
    });
    QObject::connect(removeButton_.data(), &QPushButton::clicked, removeButton_.data(), [weak] {
        if (const auto self = weak.lock())
            self->removeSelectedNodeButtonUsed();
    });
    // clicked comes from the user and not from setChecked, so refresh and the locked branch of
    // autoSpaceButtonUsed can set the box without calling the handler again.
    QObject::connect(autospaceButton_.data(), &QCheckBox::clicked, autospaceButton_.data(), [weak] {
        if (const auto self = weak.lock())
            self->autoSpaceButtonUsed();
    });
    // editingFinished comes on Return and also when the field loses focus, so leaving the field
    // commits the text as well.
    QObject::connect(exprField_.data(), &QLineEdit::editingFinished, exprField_.data(), [weak] {
        if (const auto self = weak.lock())
            self->exprItemUsed();
    });
    QObject::connect(tableView_.data(), &QTableWidget::itemSelectionChanged, tableView_.data(), [weak] {
        if (const auto self = weak.lock(); self && !self->reloading_)
            self->tableViewSelectionDidChange();
    });
    // itemChanged is also emitted when code sets an item's text or check state. Without the
    // reloading_ test, refilling the table would write every changed cell back to the curve as an
    // edit.
    QObject::connect(tableView_.data(), &QTableWidget::itemChanged, tableView_.data(), [weak](QTableWidgetItem* item) {
        const auto self = weak.lock();
        if (!self || self->reloading_ || !item)
            return;
        const QVariant value = item->column() == UseControlPointColumn ? QVariant(item->checkState() == Qt::Checked)
                                                                         : QVariant(item->text());
        self->setObjectValue(value, item->column(), item->row());
    });
}

// ---------------------------------------------------------------- inspection

std::shared_ptr<PLWaveform> PLWaveformInspector::inspectedWaveform() const
{
    // Null both when nothing is inspected and when the first inspected object is not a curve;
    // callers treat the two alike.
    return std::dynamic_pointer_cast<PLWaveform>(firstInspectedObject());
}

void PLWaveformInspector::inspectThisObject(const std::shared_ptr<MirxObject>& object)
{
    if (!object || deleted())
        return;
    // The two flags do different jobs: this one tells refresh to refill the table, while
    // setNeedsRefresh asks for the refresh itself. A refresh that finds this flag down leaves the
    // rows alone.
    tablesNeedRefresh_.store(true);
    InspectorObject::inspectThisObject(object);
    setNeedsRefresh(true);
}

void PLWaveformInspector::inspectThisObjectToo(const std::shared_ptr<MirxObject>& object)
{
    // One curve at a time: "too" replaces as well.
    inspectThisObject(object);
}

void PLWaveformInspector::uninspectThisObject(const std::shared_ptr<MirxObject>& object)
{
    if (!object || deleted())
        return;
    tablesNeedRefresh_.store(true);
    InspectorObject::uninspectThisObject(object);
    setNeedsRefresh(true);
}

void PLWaveformInspector::uninspectAll()
{
    if (deleted())
        return;
    tablesNeedRefresh_.store(true);
    InspectorObject::uninspectAll();
    setNeedsRefresh(true);
}

void PLWaveformInspector::_objectInspectedChanged(const std::shared_ptr<MirxObject>& object, bool inspected)
{
    InspectorObject::_objectInspectedChanged(object, inspected);
    if (const auto curve = std::dynamic_pointer_cast<PLWaveform>(object))
        curve->setInspected(inspected);
}

// Passing false only lowers the table flag; it doesn't withdraw a refresh that was already asked
// for.
void PLWaveformInspector::setTablesNeedRefresh(bool needsRefresh)
{
    tablesNeedRefresh_.store(needsRefresh);
    if (needsRefresh)
        setNeedsRefresh(true);
}

void PLWaveformInspector::setUIItemDescription(const QString& description)
{
    InspectorObject::setUIItemDescription(description);
}

// ---------------------------------------------------------------- refresh

bool PLWaveformInspector::refresh()
{
    if (deleted())
        return false;
    const bool answer = InspectorObject::refresh();
    const bool needs = tablesNeedRefresh_.load();
    const auto curve = inspectedWaveform();
    if (curve && needs) {
        if (autospaceButton_)
            autospaceButton_->setChecked(curve->autospace());
        if (lockField_)
            lockField_->setVisible(curve->locked());
    }
    if (needs) {
        // The refill comes first because selectRow ignores a row beyond the current row count, and
        // a newly added node has no row until then.
        reloadTable();
        // exchange takes the pending row and resets it to -1 in one step, so it is applied once. A
        // pending 2 selects row 2 now, and later refreshes leave the user's selection as it is.
        const int latent = latentNodeIndexSelection_.exchange(-1);
        if (latent != -1)
            selectRow(latent);
    }
    tablesNeedRefresh_.store(false);
    return answer;
}

int PLWaveformInspector::numberOfRows() const
{
    const auto curve = inspectedWaveform();
    return curve ? int(curve->pointsArray().lockCount()) : 0;
}

QVariant PLWaveformInspector::objectValue(int column, int row) const
{
    const auto curve = inspectedWaveform();
    if (!curve)
        return {};
    // numberOfRows and this call lock the array separately, so the curve can shrink between them.
    // The range test works on this copy and answers an empty value for a row that has gone.
    const auto nodes = curve->pointsArray().lockCreateArrayCopy();
    if (row < 0 || row >= nodes.size() || !nodes[row])
        return {};
    const auto& n = nodes[row];
    switch (column) {
    case TypeColumn: return QVariant(qint64(n->waveformType()));
    case XPosColumn: return QVariant(float(n->point().x()));
    case YPosColumn: return QVariant(float(n->point().y()));
    case UseControlPointColumn: return QVariant(n->useControlPoint());
    case ControlPointXColumn: return QVariant(float(n->controlPoint().x()));
    case ControlPointYColumn: return QVariant(float(n->controlPoint().y()));
    default: return {};
    }
}

void PLWaveformInspector::reloadTable()
{
    if (!tableView_)
        return;
    // Raised for the whole refill so that the itemChanged and selection signals it causes are
    // ignored. It must be lowered again on every way out, or user edits would be ignored as well.
    reloading_ = true;
    const int rows = numberOfRows();
    tableView_->setRowCount(rows);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < ColumnCount; ++c) {
            const QVariant v = objectValue(c, r);
            auto* item = tableView_->item(r, c);
            // Items are created once and then reused; setItem hands the new one over to the table,
            // which deletes it.
            if (!item) {
                item = new QTableWidgetItem;
                tableView_->setItem(r, c, item);
            }
            if (c == UseControlPointColumn) {
                // The flags leave out ItemIsEditable, so this cell changes through its check box
                // and can't be typed into.
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
                item->setCheckState(v.toBool() ? Qt::Checked : Qt::Unchecked);
            } else if (c == TypeColumn) {
                // Kinds 0 to 8 get a title, as in "8 Expression"; a number outside that range is
                // shown bare and doesn't index the title array.
                const qint64 k = v.toLongLong();
                item->setText(k >= 0 && k <= 8 ? QStringLiteral("%1 %2").arg(k).arg(QLatin1String(kKindTitles[k]))
                                               : QString::number(k));
            } else {
                // Six significant digits hide the rounding of the 32-bit value: 0.1 comes back as
                // about 0.1000000015 and is shown as 0.1.
                item->setText(QString::number(v.toDouble(), 'g', 6));
            }
        }
    }
    reloading_ = false;
}

void PLWaveformInspector::selectRow(int row)
{
    if (!tableView_ || row < 0 || row >= tableView_->rowCount())
        return;
    // The table's own signal is muted and the handler is called once by hand. The expression field
    // is therefore updated even if the row was already selected, when Qt would send no signal.
    reloading_ = true;
    tableView_->selectRow(row);
    reloading_ = false;
    tableViewSelectionDidChange();
}

int PLWaveformInspector::selectedRow() const
{
    if (!tableView_)
        return -1;
    const auto rows = tableView_->selectionModel() ? tableView_->selectionModel()->selectedRows() : QModelIndexList();
    // Gives -1 when no row is selected as well as when there is no table, so callers need just the
    // one test for a negative row.
    return rows.size() == 1 ? rows.first().row() : -1;
}

// ---------------------------------------------------------------- edits

void PLWaveformInspector::setObjectValue(const QVariant& value, int column, int row)
{
    const auto curve = inspectedWaveform();
    if (!curve)
        return;
    if (curve->locked()) {
        PLLog("\t\terr: attempted to adjust parameter of locked waveform, bailing %s",
              "-[PLWaveformInspector tableView:setObjectValue:forTableColumn:row:]");
        // The table cell already holds the typed text at this point, so the refill puts the
        // curve's own value back.
        reloadTable();
        return;
    }
    const auto nodes = curve->pointsArray().lockCreateArrayCopy();
    if (row < 0 || row >= nodes.size() || !nodes[row])
        return;
    const auto node = nodes[row];
    // Taken before the edit, so that the later reselection can tell whether the user has moved to
    // another row in the meantime.
    const int previous = selectedRow();
    switch (column) {
    case TypeColumn: {
        // The kind column shows "k Name"; its leading number is the kind.
        const QString text = value.toString().trimmed();
        // "3 Sine" is cut at the first space and gives 3, and a bare "3" works too. Text with no
        // leading number, such as "Sine", converts to 0, the kind titled Line.
        const qint64 k = text.section(QLatin1Char(' '), 0, 0).toLongLong();
        node->setWaveformType(k);
        // A change to or from the expression kind has to enable or disable the field at once,
        // since the selected row itself doesn't change.
        showExpressionOf(node);
        break;
    }
    case XPosColumn: node->setPoint(QPointF(numberFrom(value), node->point().y())); break;
    case YPosColumn: node->setPoint(QPointF(node->point().x(), numberFrom(value))); break;
    case UseControlPointColumn: node->setUseControlPoint(value.toBool()); break;
    case ControlPointXColumn: node->setControlPoint(QPointF(numberFrom(value), node->controlPoint().y())); break;
    case ControlPointYColumn: node->setControlPoint(QPointF(node->controlPoint().x(), numberFrom(value))); break;
    default: return;
    }
    // Sorting may move the node to another row, so from here on the row argument may be out of
    // date and the node pointer is what gets passed on.
    curve->sortPointsArray();
    _reloadAfterCommitSelectingNode(node, previous);
}

void PLWaveformInspector::_reloadAfterCommitSelectingNode(const std::shared_ptr<PLWaveformNode>& node, int previousRow)
{
    const std::weak_ptr<PLWaveformInspector> weak = std::static_pointer_cast<PLWaveformInspector>(sharedInspector());
    // The block holds the node strongly, so it still exists when the block runs, but the inspector
    // weakly, so a pending block doesn't prolong its life.
    runOnMain([weak, node, previousRow] {
        const auto self = weak.lock();
        if (!self || self->deleted() || !self->tableView_)
            return;
        // Compared before the refill, which may alter the selection. If the user has picked
        // another row since the edit, the table is still refilled but that choice is kept.
        const bool unchanged = self->selectedRow() == previousRow;
        self->reloadTable();
        if (!node || !unchanged)
            return;
        // The curve is asked for afresh, since another one may be inspected by now; a negative
        // index means there is no row to select. If sorting moved the edited node from row 0 to
        // row 1, index is 1 and the selection follows it there.
        const auto curve = self->inspectedWaveform();
        const qsizetype index = curve ? curve->indexOfNode(node) : -1;
        if (index >= 0) {
            // Also left as the pending row, so the next refresh that refills the table selects the
            // same node again.
            self->latentNodeIndexSelection_.store(int(index));
            self->selectRow(int(index));
        }
    });
}

void PLWaveformInspector::showExpressionOf(const std::shared_ptr<PLWaveformNode>& node)
{
    if (!exprField_)
        return;
    if (node && node->waveformType() == PLWaveformNode::kExpression) {
        exprField_->setEnabled(true);
        exprField_->setText(node->exprString());
    } else {
        exprField_->setEnabled(false);
        exprField_->setText(QStringLiteral("-"));
    }
}

void PLWaveformInspector::tableViewSelectionDidChange()
{
    const auto curve = inspectedWaveform();
    if (!curve)
        return;
    const int row = selectedRow();
    const auto nodes = curve->pointsArray().lockCreateArrayCopy();
    // With no single row selected, or a row past the end of the copy, null is passed and the field
    // goes back to a disabled dash.
    showExpressionOf(row >= 0 && row < nodes.size() ? nodes[row] : nullptr);
}

void PLWaveformInspector::exprItemUsed()
{
    const auto curve = inspectedWaveform();
    if (!curve || !exprField_)
        return;
    if (curve->locked()) {
        PLLog("\t\terr: attempted to adjust expression of locked waveform, bailing %s",
              "-[PLWaveformInspector exprItemUsed:]");
        return;
    }
    const int row = selectedRow();
    const auto nodes = curve->pointsArray().lockCreateArrayCopy();
    // The enabled test matters because a disabled field holds the placeholder dash and not an
    // expression of the selected node.
    if (row < 0 || row >= nodes.size() || !nodes[row] || !exprField_->isEnabled())
        return;
    const QString text = exprField_->text();
    const auto compiled = PLWaveformExpression::compile(text);
    // A test run at TIME 0.5 for a node at (0, 0).
    if (compiled->refused() || !compiled->evaluate(0.5, 0, 0)) {
        PLLog("\t\terr: %s", "-[PLWaveformInspector exprItemUsed:]");
        setNeedsRefresh(true);
        return;
    }
    nodes[row]->setExprString(text);
    curve->refreshCurvePointsArray();
}

void PLWaveformInspector::addNodeButtonUsed()
{
    const auto curve = inspectedWaveform();
    if (!curve)
        return;
    if (curve->locked()) {
        PLLog("\t\terr: attempted to add node to locked waveform, bailing %s", "-[PLWaveformInspector addNodeButtonUsed:]");
        return;
    }
    const auto node = curve->addNodeAtPoint(QPointF(1.0, 0.5));
    curve->refreshCurvePointsArray();
    selectAndScrollToNewNode(node, curve);
}

void PLWaveformInspector::selectAndScrollToNewNode(const std::shared_ptr<PLWaveformNode>& node,
                                                   const std::shared_ptr<PLWaveform>& waveform)
{
    // Rows belong to the inspected curve, so an index from a different curve would point at the
    // wrong node.
    if (!node || !waveform || !tableView_ || waveform != inspectedWaveform())
        return;
    const qsizetype index = waveform->indexOfNode(node);
    if (index < 0)
        return;
    // The row is selected by the next refresh, which looks at the pending row only while the table
    // flag is up; hence the setTablesNeedRefresh call that follows.
    latentNodeIndexSelection_.store(int(index));
    setTablesNeedRefresh(true);
    // Refilled here without waiting for that refresh, because the new node needs a row and an item
    // before the table can scroll to it.
    reloadTable();
    if (index < tableView_->rowCount())
        tableView_->scrollToItem(tableView_->item(int(index), 0));
}

void PLWaveformInspector::removeSelectedNodeButtonUsed()
{
    const std::weak_ptr<PLWaveformInspector> weak = std::static_pointer_cast<PLWaveformInspector>(sharedInspector());
    runOnMain([weak] {
        const auto self = weak.lock();
        if (!self || self->deleted() || !self->tableView_)
            return;
        // The curve, its lock and the selected row are read inside the block, so they are those at
        // the time of removal and not at the time of the click.
        const auto curve = self->inspectedWaveform();
        if (!curve)
            return;
        if (curve->locked()) {
            PLLog("\t\terr: attempted to remove node from locked waveform, bailing %s",
                  "-[PLWaveformInspector removeSelectedNodeButtonUsed:]_block_invoke");
            return;
        }
        const int row = self->selectedRow();
        if (row < 0 || row >= curve->pointsArray().lockCount())
            return;
        curve->removeNodeAtIndex(row);
        // A pending row from before the removal could now name another node: after row 1 goes,
        // index 3 stands for what used to be row 4.
        self->latentNodeIndexSelection_.store(-1);
        curve->refreshCurvePointsArray();
    });
}

void PLWaveformInspector::autoSpaceButtonUsed()
{
    const auto curve = inspectedWaveform();
    if (!curve || !autospaceButton_)
        return;
    if (curve->locked()) {
        PLLog("\t\terr: attempted to change auto-space on locked waveform, bailing %s",
              "-[PLWaveformInspector autoSpaceButtonUsed:]");
        // The click has already flipped the box, so it is set back to the curve's real state.
        autospaceButton_->setChecked(curve->autospace());
        return;
    }
    if (autospaceButton_->isChecked()) {
        curve->setAutospace(true);
        // Switching on spaces the existing nodes straight away; the other branch changes the
        // setting and asks for no new spacing.
        curve->autospaceNodes();
    } else {
        curve->setAutospace(false);
    }
}
