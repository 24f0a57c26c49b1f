/*
 * Builds the inspector's panel and carries edits between its table and the inspected sender's
 * templates. The table model keeps no copy: it asks the inspector for each cell, and the inspector
 * looks the template up in the sender's list. Inspection calls set an atomic mark, and the next
 * refresh with something inspected clears it and resets the model. The bar and the button change
 * the list and reload at once. The panel is built after a shared pointer owns the inspector,
 * because its controls are handed shared_from_this.
 */
#include "plugins/core/statesender/panels/MBStateSenderInsp.h"

#include "control/routing/DataSender.h"
#include "control/routing/MIDISender.h"
#include "control/routing/OSCSender.h"
#include "platform/sprites/PLSprite.h"
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/InspObjectView.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The order is a contract: the position here is the pop-up's index, the number the type column
// returns, and the position in the types array of tableViewSetObjectValue.
const QStringList kSenderTypeTitles = {QStringLiteral("integer"), QStringLiteral("float"), QStringLiteral("string")};

// Whole numbers typed into the table, held to the 64-bit range.
qint64 intOf(const QVariant& v)
{
    // Parsing as a double lets "12.9" through, which is then cut to 12. Text that is no number,
    // and infinities or NaN, give 0.
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return 0;
    constexpr double lo = double(std::numeric_limits<qint64>::min());
    // The largest qint64 has no exact double and would round up to 2^63, which does not fit back.
    // This bound lies below it, so the cast stays in range.
    constexpr double hi = 9.2e18;
    return qint64(std::clamp(std::trunc(d), lo, hi));
}

// The table's model: every call goes to the inspector.
class TemplatesModel : public QAbstractTableModel {
public:
    TemplatesModel(MBStateSenderInspector& inspector, QObject* parent) : QAbstractTableModel(parent), inspector_(inspector) {}
    int rowCount(const QModelIndex& parent = {}) const override
    {
        // A flat table has no children, so a valid parent gets 0 rows.
        return parent.isValid() ? 0 : inspector_.numberOfRowsInTableView();
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 4; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole && role != Qt::EditRole)
            return {};
        // For the type column the inspector returns an index. The display role turns it into a
        // title below, while the edit role keeps the number the pop-up needs.
        const QVariant v = inspector_.tableViewObjectValue(index.column(), index.row());
        if (role == Qt::DisplayRole && index.column() == MBStateSenderInspector::SenderTypeColumn)
            return kSenderTypeTitles.value(v.toInt());
        return v;
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (role != Qt::EditRole)
            return false;
        inspector_.tableViewSetObjectValue(value, index.column(), index.row());
        // The whole row is announced, not just the edited cell, because a new type also changes
        // what the value cell shows. The result is true even when the inspector ignored the value.
        emit dataChanged(this->index(index.row(), 0), this->index(index.row(), 3));
        return true;
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        static const QStringList titles = {QStringLiteral("Key Path"), QStringLiteral("Value"), QStringLiteral("Type"),
                                           QStringLiteral("Clip State")};
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return titles.value(section);
        return {};
    }
    void reload()
    {
        // The reset makes the view ask for the row count and cells again, and it also clears the
        // table's selection.
        beginResetModel();
        endResetModel();
    }

private:
    MBStateSenderInspector& inspector_;
};

// The sender type column's pop-up: integer, float, string, edited by index.
class SenderTypeCell : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* box = new QComboBox(parent);
        box->addItems(kSenderTypeTitles);
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        static_cast<QComboBox*>(editor)->setCurrentIndex(index.data(Qt::EditRole).toInt());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        model->setData(index, static_cast<QComboBox*>(editor)->currentIndex(), Qt::EditRole);
    }
};

} // namespace

// The panel is attempted on each call, so a first call without a widget application still lets a
// later one build it. The object must come from make_shared before awakeFromNib runs, since that
// method calls shared_from_this.
std::shared_ptr<MBStateSenderInspector> MBStateSenderInspector::registerInstance()
{
    // Lives for the process: senders may outlive main().
    static const auto* instance = new std::shared_ptr<MBStateSenderInspector>(std::make_shared<MBStateSenderInspector>());
    (*instance)->awakeFromNib();
    InspectorChainManager::registerInspectorObject(*instance);
    return *instance;
}

MBStateSenderInspector::MBStateSenderInspector() : InspectorObject(QStringLiteral("Media Bin UI Sync"))
{
    setWorkspaceInspector(true);
}

MBStateSenderInspector::~MBStateSenderInspector()
{
    // Widgets must not be destroyed once the application object is gone, so the pointer to the
    // panel is dropped here before the delete below.
    if (!QCoreApplication::instance())
        setObjectView(nullptr);
    prepareToBeDeleted();
    delete objectView();   // owned here until a window adopts it
}

void MBStateSenderInspector::awakeFromNib()
{
    // A second call finds the panel and returns. Without a QApplication no widget may be created,
    // so the inspector then works without a panel and its table, bar and button pointers stay
    // null.
    if (objectView() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    auto* view = new InspObjectView;
    view->setTitle(QStringLiteral("Media Bin UI Sync"));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    tableView_ = new PLNSTableView(view);
    tableView_->setObjectName(QStringLiteral("templatesTable"));
    // The table is the model's parent and deletes it. The model holds a plain reference to the
    // inspector, which it calls for its contents.
    auto* model = new TemplatesModel(*this, tableView_);
    model_ = model;
    tableView_->setModel(model);
    tableView_->setItemDelegateForColumn(SenderTypeColumn, new SenderTypeCell(tableView_));
    tableView_->horizontalHeader()->setStretchLastSection(true);
    tableView_->setTableDelegate(this);
    tableView_->setMinimumHeight(140);
    column->addWidget(tableView_, 1);
    bar_ = new BottomBarPlusMinus(view);
    bar_->setObjectName(QStringLiteral("plusMinusBar"));
    bar_->setFixedHeight(22);
    // The aliasing shared pointer shares the inspector's reference count but points at its bar
    // delegate base.
    bar_->setDelegate(std::shared_ptr<BottomBarDelegateProtocol>(shared_from_this(), this));
    column->addWidget(bar_);
    resetButton_ = new PLButton(view);
    resetButton_->setObjectName(QStringLiteral("resetToDefaultButton"));
    resetButton_->setTitle(QStringLiteral("Reset to Default"));
    resetButton_->setPreventClickInspect(true);
    resetButton_->setTarget(shared_from_this());
    // The lambda captures nothing and gets the inspector back as its target argument, so it adds
    // no reference of its own.
    resetButton_->setAction([](const std::shared_ptr<MirxObject>& t, const PLUISender&) {
        if (const auto i = std::dynamic_pointer_cast<MBStateSenderInspector>(t))
            i->resetToDefaultUsed();
    });
    column->addWidget(resetButton_);
    view->adjustSize();
    setObjectView(view);
}

std::shared_ptr<MBStateSender> MBStateSenderInspector::inspectedSender() const
{
    // Null when nothing is inspected or the object is of another class. The callers take that as
    // an empty table and skip their edits.
    return std::dynamic_pointer_cast<MBStateSender>(firstInspectedObject());
}

bool MBStateSenderInspector::midiOutput() const
{
    const auto s = inspectedSender();
    const auto ds = s ? s->dataSender() : nullptr;
    return ds && ds->dataSenderType() == DataSender::KindMIDI;
}

std::shared_ptr<MBStateSenderTemplate> MBStateSenderInspector::templateAtRow(int row) const
{
    // The row count and this lookup lock the list separately, so the list can change between them.
    // Callers check for null, and the shared pointer keeps a template alive while it is read or
    // edited, even if it has left the list.
    const auto s = inspectedSender();
    return s ? s->templatesArray().lockObjectAtIndex(row) : nullptr;
}

bool MBStateSenderInspector::refresh()
{
    if (deleted())
        return false;
    const bool changed = InspectorObject::refresh();
    const auto objects = inspectedObjects();
    // This returns before the reload mark is read, so a mark set while nothing is inspected waits
    // for the first refresh that has an object.
    if (objects.isEmpty())
        return changed;
    if (InspObjectView* view = objectView()) {
        QString title;
        if (objects.size() == 1) {
            const auto s = std::dynamic_pointer_cast<MBStateSender>(objects.first());
            const auto ds = s ? s->dataSender() : nullptr;
            const auto midi = ds && ds->dataSenderType() == DataSender::KindMIDI ? ds->midiSender() : nullptr;
            const auto osc = ds && ds->dataSenderType() == DataSender::KindOSC ? ds->oscSender() : nullptr;
            // A missing sender, or an output that is neither MIDI nor OSC, reads "None". With
            // several objects inspected the title stays empty.
            title = midi ? midi->outputLabel() : osc ? osc->outputLabel() : QStringLiteral("None");
        }
        view->setRightJustifiedTitle(title);
    }
    // Reading and clearing in one step keeps a mark that another thread sets during the reload; it
    // is then handled by the next refresh.
    if (tablesNeedRefresh_.exchange(false))
        reloadTable();
    return changed;
}

void MBStateSenderInspector::reloadTable()
{
    // model_ is assigned in awakeFromNib alone, with a TemplatesModel, so the static cast holds.
    // Before the panel exists it is null and nothing happens.
    if (auto* m = static_cast<TemplatesModel*>(model_))
        m->reload();
}

void MBStateSenderInspector::setTablesNeedRefresh(bool flag)
{
    // The mark is stored before the refresh is requested, so that refresh finds it set.
    tablesNeedRefresh_.store(flag);
    if (flag)
        setNeedsRefresh();
}

int MBStateSenderInspector::numberOfRowsInTableView() const
{
    const auto s = inspectedSender();
    return s ? int(s->templatesArray().lockCount()) : 0;
}

QVariant MBStateSenderInspector::tableViewObjectValue(int column, int row) const
{
    const auto t = templateAtRow(row);
    if (!t)
        return {};
    const bool midi = midiOutput();
    const qint64 type = t->senderType();
    switch (column) {
    case ValueColumn:
        // MIDI is tested before the type, so a float template of 99.75 shows "99" there. The clamp
        // fits the value to the int that %d prints: a stored 3000000000 shows as 2147483647, and
        // the template keeps its own number.
        if (midi || type == MBStateSenderTemplate::TypeInt)
            return QString::asprintf("%d", int(std::clamp(std::trunc(t->number()), -2147483648.0, 2147483647.0)));
        if (type == MBStateSenderTemplate::TypeFloat)
            return QString::asprintf("%f", t->number());
        if (type == MBStateSenderTemplate::TypeString)
            return t->stringValue();
        return {};
    case SenderTypeColumn:
        if (midi)
            return 0;
        // Returns the index into kSenderTypeTitles, not the enum value: TypeFloat is 4 but gives
        // 1. A type outside the three gives 0.
        return type == MBStateSenderTemplate::TypeFloat ? 1 : type == MBStateSenderTemplate::TypeString ? 2 : 0;
    case KeyPathColumn: return t->keyPath();
    case ClipStateColumn: return t->clipState();
    default: return {};
    }
}

void MBStateSenderInspector::tableViewSetObjectValue(const QVariant& value, int column, int row)
{
    const auto t = templateAtRow(row);
    if (!t)
        return;
    switch (column) {
    case ValueColumn: {
        const qint64 type = t->senderType();
        // The test matches the one in tableViewObjectValue, so an edit goes to the field the cell
        // displays. On a MIDI output even a string template takes a number here, and its string is
        // left alone.
        if (midiOutput() || type == MBStateSenderTemplate::TypeInt) {
            t->setNumber(double(intOf(value)));
        } else if (type == MBStateSenderTemplate::TypeFloat) {
            bool ok = false;
            const double d = value.toString().trimmed().toDouble(&ok);
            // Text that does not parse stores 0. Text that parses as infinity goes on to
            // setNumber, which refuses it and keeps the old number.
            t->setNumber(ok ? d : 0.0);
        } else if (type == MBStateSenderTemplate::TypeString) {
            t->setStringValue(value.toString());
        }
        break;
    }
    case SenderTypeColumn: {
        static const qint64 types[] = {MBStateSenderTemplate::TypeInt, MBStateSenderTemplate::TypeFloat,
                                       MBStateSenderTemplate::TypeString};
        const qint64 index = intOf(value);
        // Index 1 stores TypeFloat, which is 4. An index such as 7 leaves the type as it was, and
        // text that is no number arrives as 0, the integer type.
        if (index >= 0 && index < 3)
            t->setSenderType(types[index]);
        break;
    }
    case KeyPathColumn: t->setKeyPath(value.toString()); break;
    case ClipStateColumn: t->setClipState(intOf(value)); break;
    default: break;
    }
}

void MBStateSenderInspector::barPlusSpriteAction(BottomBarPlusMinus* bar, PLSprite& sprite)
{
    (void)bar;
    // Other action types are passed over, so one click, a press and a release, adds one template.
    if (sprite.lastActionType() != 1)
        return;
    if (const auto s = inspectedSender())
        s->templatesArray().lockAddObject(MBStateSenderTemplate::create());
    reloadTable();
}

void MBStateSenderInspector::barMinusSpriteAction(BottomBarPlusMinus* bar, PLSprite& sprite)
{
    (void)bar;
    if (sprite.lastActionType() != 1)
        return;
    const auto s = inspectedSender();
    if (s && tableView_ && tableView_->selectionModel()) {
        QList<qsizetype> rows;
        // selectedRows lists a row when its whole width is selected. The rows are gathered first
        // and removed in one call, because removing them one by one would shift the later indexes:
        // with rows 1 and 3 chosen, old row 3 becomes row 2 after the first removal.
        for (const QModelIndex& i : tableView_->selectionModel()->selectedRows())
            rows.append(i.row());
        if (!rows.isEmpty())
            s->templatesArray().lockRemoveObjectsAtIndexes(rows);
    }
    reloadTable();
}

void MBStateSenderInspector::resetToDefaultUsed()
{
    if (const auto s = inspectedSender())
        s->resetToDefault();
    // The reset replaces the list's contents, so the rows are reloaded now rather than at the next
    // refresh.
    reloadTable();
}

void MBStateSenderInspector::inspectThisObject(const std::shared_ptr<MirxObject>& object)
{
    if (!object || deleted())
        return;
    // The mark goes up before the base call, so a refresh running as soon as the selection changes
    // already sees it.
    setTablesNeedRefresh(true);
    InspectorObject::inspectThisObject(object);
}

void MBStateSenderInspector::inspectThisObjectToo(const std::shared_ptr<MirxObject>& object)
{
    if (!object || deleted())
        return;
    setTablesNeedRefresh(true);
    // The base class's plain inspect is called on purpose, not its "too" variant: the table shows
    // the first inspected object, so a second sender takes the place of the first.
    InspectorObject::inspectThisObject(object);
}

void MBStateSenderInspector::uninspectThisObject(const std::shared_ptr<MirxObject>& object)
{
    if (!object || deleted())
        return;
    setTablesNeedRefresh(true);
    InspectorObject::uninspectThisObject(object);
}

void MBStateSenderInspector::uninspectAll()
{
    if (deleted())
        return;
    setTablesNeedRefresh(true);
    InspectorObject::uninspectAll();
}
