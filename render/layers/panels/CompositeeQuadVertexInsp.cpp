/*
 * Edits the position and the X and Y receivers of the inspected quad vertices. A refresh reads the
 * inspected list, fills the two number fields and, when the tables flag is raised, reloads the
 * receiver table and hands its chosen row back to the vertices. Edits go the other way: a typed
 * number goes to every inspected vertex, while a table cell, a menu address or a learn click goes
 * to their receivers in one row. The chosen row is also kept outside the table view, so it
 * outlasts a reload and works with no panel built.
 */
#include "render/layers/panels/CompositeeQuadVertexInsp.h"

#include "app/services/TheApplication.h"
#include "control/routing/FloatNodeReceiver.h"
#include "control/routing/panels/CellInspTableModel.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "platform/osc/OSCAddressSpace.h"
#include "render/layers/CompositeeQuadVertex.h"
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/InspObjectView.h"
#include "ui/workspace/OSCAddressSpaceMenu.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QGridLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QStringList& rowNames()
{
    // The index is the table row and must agree with _receiversAtRow, where 0 is X and 1 is Y.
    // objectValue checks rows against kRowCount alone, so the list needs that many names.
    static const QStringList names{QStringLiteral("X Position"), QStringLiteral("Y Position")};
    return names;
}

// A control's action: on main while the inspector lives.
template <class Fn>
PLUIAction inspectorAction(InspectorObject* inspector, Fn fn)
{
    // A weak pointer, so that the stored action does not keep the inspector alive.
    std::weak_ptr<InspectorObject> weak = inspector->sharedInspector();
    return [weak, fn](const std::shared_ptr<MirxObject>&, const PLUISender&) {
        runOnMain([weak, fn] {
            // Checked here on main rather than at the click, since the inspector can go in
            // between. The locked pointer is held while fn runs, which also keeps the table
            // controller alive, as it is a member of the inspector.
            if (const auto self = weak.lock(); self && !self->deleted())
                fn();
        }, true);
    };
}

} // namespace

// ============================================================ receiver table

CompQuadVertInspNavController::CompQuadVertInspNavController(CompositeeQuadVertexInspector* inspector) : inspector_(inspector) {}

CompQuadVertInspNavController::~CompQuadVertInspNavController() = default;

// Builds the table and the learn row under one panel widget. The widgets belong to their Qt
// parents and the members only watch them, so those become null when the panel is destroyed.
QWidget* CompQuadVertInspNavController::awakeFromNib(QWidget* parent)
{
    auto* panel = new QWidget(parent);
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 0, 0, 0);
    tableView_ = new PLNSTableView(panel);
    tableView_->setObjectName(QStringLiteral("vertexReceiverTable"));
    // The closures come back to this controller, so cell values are worked out from the receivers
    // when the model asks for them.
    CellInspTableModel::Source source;
    source.rows = [this] { return numberOfRows(); };
    source.value = [this](int column, int row) { return objectValue(column, row); };
    source.setValue = [this](const QVariant& value, int column, int row) { setObjectValue(value, column, row); };
    model_ = new CellInspTableModel({QStringLiteral("Name"), QStringLiteral("Address"), QStringLiteral("On")}, std::move(source), tableView_);
    model_->setEditableColumns({PathColumn, EnabledColumn});
    model_->setCheckColumns({EnabledColumn});
    // Has to precede the selectionModel() connection below: setModel gives the view a new
    // selection model, and there is none before it.
    tableView_->setModel(model_);
    tableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableView_->setSelectionMode(QAbstractItemView::SingleSelection);
    tableView_->horizontalHeader()->setStretchLastSection(true);
    tableView_->setMinimumHeight(70);
    QObject::connect(tableView_->selectionModel(), &QItemSelectionModel::selectionChanged, tableView_,
                     [this] { selectionDidChange(selectedRow()); });
    tableView_->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(tableView_.data(), &QWidget::customContextMenuRequested, tableView_, [this](const QPoint& at) {
        const QModelIndex index = tableView_->indexAt(at);
        // Only the address column has a menu. The clicked row is selected first because
        // oscNodeChosen acts on the selected row, not on the clicked one.
        if (index.isValid() && index.column() == PathColumn) {
            selectRow(index.row());
            openContextualMenuAt(tableView_->viewport()->mapToGlobal(at));
        }
    });
    detectButton_ = new PLButton(panel);
    detectButton_->setObjectName(QStringLiteral("detectButton"));
    detectButton_->setTitle(QStringLiteral("Learn"));
    detectKindButton_ = new PLPopUpButton(panel);
    detectKindButton_->setObjectName(QStringLiteral("detectKindButton"));
    // The order of the titles is the kind number that detectButtonUsed switches on, from 0 for
    // "Any" to 5 for "Buttons". A title added or moved here needs the same change there.
    detectKindButton_->addItemsWithTitles({QStringLiteral("Any"), QStringLiteral("MIDI"), QStringLiteral("OSC"), QStringLiteral("DMX"),
                                           QStringLiteral("Keys"), QStringLiteral("Buttons")});
    detectKindButton_->setPreventClickInspect(true);
    detectButton_->setPreventClickInspect(true);
    detectKindButton_->selectItemAtIndex(0, false);
    detectButton_->setAction(inspectorAction(inspector_, [this] { detectButtonUsed(); }));
    grid->addWidget(tableView_, 0, 0, 1, 2);
    grid->addWidget(detectButton_, 1, 0);
    grid->addWidget(detectKindButton_, 1, 1);
    return panel;
}

// The pop-up gets the button's text with a suffix: "A" gives "A" and "A -> DetectKind". The text
// is not stored here, so without a panel the call has no effect.
void CompQuadVertInspNavController::setUIItemDescription(const QString& description)
{
    if (detectButton_)
        detectButton_->setUIItemDescription(description);
    if (detectKindButton_)
        detectKindButton_->setUIItemDescription(QStringLiteral("%1 -> DetectKind").arg(description));
}

// Any row other than 0 or 1 gives an empty list, so callers can pass the -1 of "no selection" and
// their loops do nothing. The list is collected anew on each call and follows the inspected
// vertices.
QList<std::shared_ptr<FloatNodeReceiver>> CompQuadVertInspNavController::_receiversAtRow(int row) const
{
    QList<std::shared_ptr<FloatNodeReceiver>> out;
    if (row != 0 && row != 1)
        return out;
    for (const auto& v : inspector_->inspectedVertices())
        if (auto r = row == 0 ? v->xRcvr() : v->yRcvr())
            out.append(std::move(r));
    return out;
}

QVariant CompQuadVertInspNavController::objectValue(int column, int row) const
{
    if (row < 0 || row >= kRowCount)
        return {};
    if (column == NameColumn)
        return rowNames().at(row);
    const auto receivers = _receiversAtRow(row);
    if (receivers.isEmpty())
        return {};
    if (column == PathColumn) {
        // One address is shown only if all receivers agree: "/a" and "/a" show "/a", while "/a"
        // and "/b" show kMultipleReceivers.
        const QString first = receivers.first()->srcString();
        for (const auto& r : receivers)
            if (r->srcString() != first)
                return QString::fromLatin1(kMultipleReceivers);
        return first;
    }
    if (column == EnabledColumn) {
        int on = 0;
        for (const auto& r : receivers)
            on += r->enabled() ? 1 : 0;
        // Three states for the check box: with three receivers, 3 on gives 1, 0 on gives 0, and 2
        // on gives -1 for mixed. The empty list has been turned away above, otherwise 0 == 0 would
        // show as on.
        return on == receivers.size() ? 1 : on == 0 ? 0 : -1;
    }
    return {};
}

void CompQuadVertInspNavController::setObjectValue(const QVariant& value, int column, int row)
{
    // An invalid value would otherwise convert to an empty address or to "off" and overwrite every
    // receiver of the row.
    if (!value.isValid())
        return;
    for (const auto& r : _receiversAtRow(row)) {
        if (column == PathColumn) {
            r->setSrcString(value.toString());
            // Typing an address also switches the receiver on, as choosing one from the menu does.
            r->setEnabled(true);
        } else if (column == EnabledColumn) {
            // Anything but 0 means on, the mixed value -1 included.
            r->setEnabled(value.toInt() != 0);
        }
    }
}

void CompQuadVertInspNavController::refresh()
{
    if (model_)
        model_->reload(tableView_);
}

int CompQuadVertInspNavController::selectedRow() const
{
    // selectedRow_ is the answer for the case without a table view.
    return CellInspTableModel::selectedRow(tableView_, selectedRow_);
}

void CompQuadVertInspNavController::selectRow(int row)
{
    // Set before selectedRow() is read below, so that the new row is found without a table too.
    // The direct call to selectionDidChange means the push to the vertices does not depend on a
    // signal from the view.
    selectedRow_ = row;
    CellInspTableModel::selectRowQuietly(tableView_, row);
    selectionDidChange(selectedRow());
}

void CompQuadVertInspNavController::selectionDidChange(int row)
{
    // Two copies with different uses: selectedRow_ stands in for a missing table, and the latent
    // index is what popLatentTableSelectionIndex restores after a reload.
    selectedRow_ = row;
    latentTableSelectionIndex_ = row;
    pushTableSelectionToInspector();
}

void CompQuadVertInspNavController::popLatentTableSelectionIndex()
{
    // No earlier choice (-1) becomes row 0. The latent index itself is left unchanged, so later
    // refreshes restore the same row. Nothing is pushed here; the inspector's refresh() does that
    // next.
    const int row = std::max(0, latentTableSelectionIndex_);
    selectedRow_ = row;
    CellInspTableModel::selectRowQuietly(tableView_, row);
}

void CompQuadVertInspNavController::pushTableSelectionToInspector()
{
    const auto vertices = inspector_->inspectedVertices();
    if (vertices.isEmpty())
        return;
    const int row = selectedRow();
    // With no row chosen, every vertex is told so, not just the first.
    if (row < 0) {
        for (const auto& v : vertices)
            v->inspectNavReceiverAtIndex(CompositeeQuadVertex::kNoIndex);
        return;
    }
    // The first vertex gets the plain call and the others the additional one. Three vertices with
    // row 1 make one plain call and then two additional ones, all with index 1.
    vertices.first()->inspectNavReceiverAtIndex(row);
    for (qsizetype i = 1; i < vertices.size(); ++i)
        vertices.at(i)->inspectAdditionalNavReceiverAtIndex(row);
}

void CompQuadVertInspNavController::openContextualMenuAt(const QPoint& globalPosition)
{
    // exec() below runs an event loop of its own, in which the inspector may go away. The choice
    // is then dropped instead of reaching a dead controller.
    std::weak_ptr<InspectorObject> weak = inspector_->sharedInspector();
    const auto chosen = [this, weak](const QString& address) {
        if (const auto insp = weak.lock(); insp && !insp->deleted())
            oscNodeChosen(address);
    };
    // "Clear Receiver", then the application-wide address tree.
    QMenu menu;
    menu.addAction(QStringLiteral("Clear Receiver"), &menu, [chosen] { chosen(QString()); });
    menu.addSeparator();
    // The tree's actions are only lent to the menu, as addAction takes no ownership. The tree
    // therefore has to live until exec() returns.
    const std::unique_ptr<QMenu> tree(OSCAddressSpaceMenu::makeMenuForNode(
        OSCAddressSpace::mainAddressSpace(), &menu, [chosen](QAction* item) { chosen(item->data().toString()); }));
    if (tree)
        for (QAction* action : tree->actions())
            menu.addAction(action);
    menu.exec(globalPosition);
}

void CompQuadVertInspNavController::oscNodeChosen(const QString& address)
{
    for (const auto& r : _receiversAtRow(selectedRow())) {
        // An empty address counts as clearing, just like the null one from "Clear Receiver".
        if (address.isEmpty()) {
            r->setEnabled(false);
            r->setSrcString(PLNodeReceiver::kNoSrcChosen);
        } else {
            // The address is set before the receiver is enabled, so one that was off comes on with
            // its new address in place. Clearing goes the other way round: off first, then the
            // address.
            r->setSrcString(address);
            r->setEnabled(true);
        }
    }
    // These changes did not come through the table's own editing, so the table is reloaded to show
    // them.
    refresh();
}

void CompQuadVertInspNavController::detectButtonUsed()
{
    // Without the pop-up the kind is 0, which starts all detects. An index outside 0 to 5 starts
    // none, and neither does a missing row selection, as the receiver list is then empty.
    const int kind = detectKindButton_ ? int(detectKindButton_->indexOfSelectedItem()) : 0;
    for (const auto& r : _receiversAtRow(selectedRow())) {
        switch (kind) {
        case 0: r->startAllDetects(); break;
        case 1: r->startMIDIDetect(); break;
        case 2: r->startOSCDetect(); break;
        case 3: r->startDMXDetect(); break;
        case 4: r->startKeyDetect(); break;
        case 5: r->startButtonDetect(); break;
        default: break;
        }
    }
}

// ============================================================ inspector

CompositeeQuadVertexInspector::CompositeeQuadVertexInspector() : InspectorObject(QStringLiteral("Vertex Inspector")) {}

CompositeeQuadVertexInspector::~CompositeeQuadVertexInspector()
{
    // Widgets must not be destroyed once the application object is gone, so the view is let go
    // before the delete below.
    if (!QCoreApplication::instance())
        setObjectView(nullptr);
    prepareToBeDeleted();
    delete objectView();
}

QString CompositeeQuadVertexInspector::className() const
{
    return QString::fromLatin1(CompositeeQuadVertex::kInspectorClassName);
}

// The panel is built after make_shared and not in the constructor, because its closures need
// sharedInspector(). awakeFromNib runs on each call, so a first call made without a widget
// application can still be followed by one that builds the panel.
std::shared_ptr<CompositeeQuadVertexInspector> CompositeeQuadVertexInspector::registerInstance()
{
    // Lives for the process: vertices may outlive main().
    static const auto* instance =
        new std::shared_ptr<CompositeeQuadVertexInspector>(std::make_shared<CompositeeQuadVertexInspector>());
    (*instance)->awakeFromNib();
    InspectorChainManager::registerInspectorObject(*instance);   // a second registration is ignored
    return *instance;
}

void CompositeeQuadVertexInspector::awakeFromNib()
{
    // Keeps an existing panel on repeated calls. Widgets need a QApplication, so under a plain
    // QCoreApplication the field pointers stay null and the other methods check for that.
    if (objectView() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    // Has no parent here; the destructor deletes it through objectView().
    auto* view = new InspObjectView;
    view->setObjectName(QStringLiteral("vertexInspector"));
    view->setTitle(QStringLiteral("Vertex Inspector"));
    auto* column = new QVBoxLayout(view);
    auto* fields = new QGridLayout;
    const auto makeField = [&](const char* name, const char* title, int at) {
        auto* field = new QLineEdit(view);
        field->setObjectName(QString::fromLatin1(name));
        // Each field takes two grid columns, label then edit: X uses 0 and 1, Y uses 2 and 3.
        fields->addWidget(new QLabel(QString::fromLatin1(title), view), 0, at * 2);
        fields->addWidget(field, 0, at * 2 + 1);
        std::weak_ptr<InspectorObject> weak = sharedInspector();
        QObject::connect(field, &QLineEdit::editingFinished, field, [weak, field] {
            // Leaving a field that was not typed into changes nothing.
            if (!field->isModified())
                return;
            // Cleared before the value is applied. editingFinished comes on Return and again when
            // the focus leaves, and the second one then stops at the check above. It also lets
            // refresh() rewrite the text while the field still has the focus.
            field->setModified(false);
            if (const auto self = std::static_pointer_cast<CompositeeQuadVertexInspector>(weak.lock()))
                self->textFieldUsed(field);
        });
        return field;
    };
    xField_ = makeField("xField", "X", 0);
    yField_ = makeField("yField", "Y", 1);
    column->addLayout(fields);
    column->addWidget(navController_.awakeFromNib(view));
    setObjectView(view);
}

void CompositeeQuadVertexInspector::prepareToBeDeleted()
{
    InspectorObject::prepareToBeDeleted();
}

void CompositeeQuadVertexInspector::_objectInspectedChanged(const std::shared_ptr<MirxObject>& object, bool inspected)
{
    // Inspected objects of other types are ignored.
    if (auto v = std::dynamic_pointer_cast<CompositeeQuadVertex>(object))
        v->setInspected(inspected);
}

// The list holds shared pointers of its own, so a vertex that is uninspected from another thread
// stays alive while a caller loops over it.
QList<std::shared_ptr<CompositeeQuadVertex>> CompositeeQuadVertexInspector::inspectedVertices() const
{
    QList<std::shared_ptr<CompositeeQuadVertex>> out;
    for (const auto& o : inspectedObjects())
        if (auto v = std::dynamic_pointer_cast<CompositeeQuadVertex>(o))
            out.append(std::move(v));
    return out;
}

void CompositeeQuadVertexInspector::setTablesNeedRefresh(bool)
{
    // The argument is not read: false marks the tables as well. The flag is raised before the
    // refresh is requested, so that the refresh finds it.
    tablesNeedRefresh_.store(true);
    setNeedsRefresh(true);
}

void CompositeeQuadVertexInspector::setUIItemDescription(const QString& description)
{
    InspectorObject::setUIItemDescription(description);
    // Passes on what the base class now holds, not the raw argument.
    navController_.setUIItemDescription(uiItemDescription());
}

std::optional<double> CompositeeQuadVertexInspector::parseNumber(const QString& text)
{
    bool ok = false;
    // The whole trimmed text must be a number in the default locale: where the decimal sign is a
    // comma, "1,5" gives 1.5. The finite check keeps infinities and NaN away from the vertices.
    const double v = QLocale().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

QString CompositeeQuadVertexInspector::formatNumber(double value)
{
    QString s = QLocale().toString(value, 'f', 3);
    const QChar point = QLocale().decimalPoint().at(0);
    const qsizetype dot = s.indexOf(point);
    // Text without a decimal sign, such as that of a NaN, is returned whole.
    if (dot < 0)
        return s;
    // At least one fraction digit, no trailing zeros beyond it.
    qsizetype end = s.size();
    // "0.500" has its point at 1, so the end moves from 5 down to 3 and leaves "0.5". "2.000" also
    // stops at 3 and keeps one zero: "2.0".
    while (end > dot + 2 && s.at(end - 1) == QLatin1Char('0'))
        --end;
    return s.left(end);
}

bool CompositeeQuadVertexInspector::refresh()
{
    if (deleted())
        return false;
    const auto vertices = inspectedVertices();
    const bool result = InspectorObject::refresh();
    // Taken before the return for an empty list and kept in this inspector's own flag, so the
    // request waits there until a refresh that has a vertex.
    if (CompositeeQuadVertex::takeInspectorTablesNeedRefresh())
        tablesNeedRefresh_.store(true);
    if (vertices.isEmpty())
        return result;
    const auto& first = vertices.first();
    if (objectView())
        objectView()->setRightJustifiedTitle(vertices.size() == 1 ? QStringLiteral("(%1)").arg(first->vertexName())
                                                                  : QStringLiteral("Multiple vertices!"));
    const QPointF p = first->point();
    QString xs = formatNumber(p.x()), ys = formatNumber(p.y());
    for (const auto& v : vertices) {
        const QPointF q = v->point();
        if (q.x() != p.x() || std::isnan(q.x()))
            xs = QStringLiteral("???");
        if (q.y() != p.y() || std::isnan(q.y()))
            ys = QStringLiteral("???");
    }
    // A field being typed into keeps the typing.
    for (const auto& [field, text] : {std::pair{xField_.data(), xs}, std::pair{yField_.data(), ys}})
        if (field && !(field->hasFocus() && field->isModified()) && field->text() != text)
            field->setText(text);
    // Reads and clears in one atomic step, so a mark set by another thread during the reload
    // survives for the next refresh.
    if (tablesNeedRefresh_.exchange(false)) {
        FloatNodeReceiver::uninspectAll();
        navController_.refresh();
        // The row is restored before the push because pushTableSelectionToInspector reads the
        // selected row, which the reload may have disturbed.
        navController_.popLatentTableSelectionIndex();
        navController_.pushTableSelectionToInspector();
        if (TheApplication::hardwareLearnFlag() && navController_.selectedRow() < 0)
            navController_.selectRow(0);
    } else if (result) {
        navController_.pushTableSelectionToInspector();
    }
    return result;
}

void CompositeeQuadVertexInspector::textFieldUsed(QLineEdit* field)
{
    // Accepts only this panel's own two fields, since the field decides which coordinate is
    // written.
    if (!field || deleted() || (field != xField_ && field != yField_))
        return;
    const auto value = parseNumber(field->text());
    // Text that does not parse leaves all vertices as they were and asks for no refresh.
    if (!value) {
        PLLog("\t\terr: %s, couldnt parse string %s, bailing", __func__, qPrintable(field->text()));
        return;
    }
    const bool isX = field == xField_;
    for (const auto& v : inspectedVertices()) {
        if (isX)
            v->setPointX(*value);
        else
            v->setPointY(*value);
    }
    // Brings the number back in the common format: a typed "2" becomes "2.0".
    setNeedsRefresh(true);
}
