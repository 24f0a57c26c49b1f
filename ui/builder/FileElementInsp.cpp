/*
 * Builds a panel with one table for the receivers and one for the senders of the inspected
 * controller, and keeps both in step with it. Changes arrive as marks: inspecting, uninspecting
 * and the hardware learn notification raise an atomic flag, and refresh reloads the open tab's
 * table when that flag is up. tabViewElementChanged lowers it at its end, after it has cleared the
 * other list's inspector, reloaded the table and pushed the selected row to the controller. A
 * user's click takes a shorter path, from the table's selection signal straight to the controller.
 */
#include "ui/builder/FileElementInsp.h"

#include "app/services/TheApplication.h"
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

namespace {
// Larger than a list can hold, so as an index it tells the controller that no row is selected.
constexpr qint64 kNotFound = std::numeric_limits<qint64>::max();
constexpr int kReceiversTab = 0;
constexpr int kSendersTab = 1;

QTableWidget* makeTable(const QStringList& columns, QWidget* parent)
{
    auto* t = new QTableWidget(0, int(columns.size()), parent);
    t->setHorizontalHeaderLabels(columns);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->verticalHeader()->hide();
    t->horizontalHeader()->setStretchLastSection(true);
    return t;
}

QTableWidgetItem* cell(const QString& text)
{
    return new QTableWidgetItem(text);
}

// The selected row, or -1.
int selectedRow(const QTableWidget* table)
{
    // selectedRows reports a row when all its columns are selected, which the SelectRows behaviour
    // set in makeTable brings about. Single selection leaves at most one entry, so the first is
    // the whole answer.
    const auto rows = table->selectionModel() ? table->selectionModel()->selectedRows() : QModelIndexList();
    return rows.isEmpty() ? -1 : rows.first().row();
}

QString senderKindName(const DataSender& sd)
{
    switch (sd.dataSenderType()) {
    case DataSender::KindOSC: return QStringLiteral("OSC");
    case DataSender::KindMIDI: return QStringLiteral("MIDI");
    case DataSender::KindDMX: return QStringLiteral("DMX");
    default: return QStringLiteral("None");
    }
}
} // namespace

FileElementInspector::FileElementInspector() : InspectorObject(QStringLiteral("Text Inspector"))
{
    // The callback does no table work: it raises the marks, and the reload waits for the next
    // refresh.
    learnObserver_ = PLObserverToken(NotificationCenter::defaultCenter().addObserver(
        PLHardwareLearn::kChangedNotification, nullptr, [this](const PLNotification&) { setTablesNeedRefresh(true); }));
    _buildView();
}

FileElementInspector::~FileElementInspector()
{
    // The observer goes first, so that a learn notification cannot call into a half-destroyed
    // inspector.
    learnObserver_.reset();
    // The program's one inspector dies at exit, after the application: its panel is then left.
    if (!QCoreApplication::instance())
        setObjectView(nullptr);
    prepareToBeDeleted();
    // When the application is already gone the view was set to null above, and deleting null does
    // nothing.
    delete objectView();
}

void FileElementInspector::_buildView()
{
    // Widgets need a QApplication and the main thread. Without them nothing is built and the tab
    // view and table pointers stay null, which is why the other methods check them. The
    // constructor is the one caller, so no later attempt follows.
    if (objectView() || !isMainThread() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    auto* panel = new InspObjectView();
    panel->setInspector(this);
    panel->setTitle(name());
    panel->resize(300, 200);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(2, 18, 2, 4);
    auto* tabs = new PLNSTabView(panel);
    receiverTable_ = makeTable({QStringLiteral("Source"), QStringLiteral("Enabled")}, tabs);
    senderTable_ = makeTable({QStringLiteral("Kind"), QStringLiteral("Address"), QStringLiteral("Enabled")}, tabs);
    tabs->addTabViewItem(receiverTable_, QStringLiteral("Receivers"));
    tabs->addTabViewItem(senderTable_, QStringLiteral("Senders"));
    tabs->setPreventClickInspect(true);
    tabView_ = tabs;
    layout->addWidget(tabs);
    // The panel is the context object of these connections, so Qt cuts them when the panel is
    // destroyed and the lambdas no longer run.
    QObject::connect(tabs, &QTabWidget::currentChanged, panel, [this](int) { tabViewElementChanged(); });
    // A picked row goes to the item inspectors.
    QObject::connect(receiverTable_, &QTableWidget::itemSelectionChanged, panel, [this] {
        // Row 2 goes on as index 2; a cleared selection gives -1, which becomes kNotFound.
        if (auto c = firstController())
            c->inspectReceiverAtIndex(selectedRow(receiverTable_) < 0 ? kNotFound : selectedRow(receiverTable_));
    });
    QObject::connect(senderTable_, &QTableWidget::itemSelectionChanged, panel, [this] {
        if (auto c = firstController())
            c->inspectSenderAtIndex(selectedRow(senderTable_) < 0 ? kNotFound : selectedRow(senderTable_));
    });
    setObjectView(panel);
}

QWidget* FileElementInspector::inspectorView() const
{
    return objectView();
}

PLNSTabView* FileElementInspector::tabView() const
{
    return tabView_.data();
}

QTableWidget* FileElementInspector::receiverTable() const
{
    return receiverTable_.data();
}

QTableWidget* FileElementInspector::senderTable() const
{
    return senderTable_.data();
}

void FileElementInspector::setUIItemDescription(const QString& description)
{
    // An empty description falls back to the name for the tabs, giving "Text Inspector, Tab View".
    InspectorObject::setUIItemDescription(description);
    if (tabView_)
        tabView_->setUIItemDescription(QStringLiteral("%1, Tab View").arg(description.isEmpty() ? name() : description));
}

std::shared_ptr<FileElementIOController> FileElementInspector::firstController() const
{
    // Null when nothing is inspected or the first object is of another type, so callers must check
    // the result.
    return std::dynamic_pointer_cast<FileElementIOController>(firstInspectedObject());
}

// ---- inspection

void FileElementInspector::inspectThisObject(const std::shared_ptr<MirxObject>& object)
{
    if (!object || deleted())
        return;
    setTablesNeedRefresh(true);
    InspectorObject::inspectThisObject(object);
}

void FileElementInspector::inspectThisObjectToo(const std::shared_ptr<MirxObject>& object)
{
    // One controller at a time.
    inspectThisObject(object);
}

void FileElementInspector::uninspectThisObject(const std::shared_ptr<MirxObject>& object)
{
    if (!object || deleted())
        return;
    setTablesNeedRefresh(true);
    InspectorObject::uninspectThisObject(object);
}

void FileElementInspector::uninspectAll()
{
    if (deleted())
        return;
    setTablesNeedRefresh(true);
    InspectorObject::uninspectAll();
}

void FileElementInspector::setTablesNeedRefresh(bool needsRefresh)
{
    // Lowering the flag leaves the base class's own refresh mark as it is; raising it raises both.
    tablesNeedRefresh_.store(needsRefresh);
    if (needsRefresh)
        setNeedsRefresh(true);
}

bool FileElementInspector::refresh()
{
    if (deleted())
        return false;
    // With nothing inspected the flag stays up, so the tables are still reloaded once a controller
    // comes. The result speaks for the base class's changes, not for a table reload.
    const bool changed = InspectorObject::refresh();
    if (countOfObjectsInInspector() > 0 && tablesNeedRefresh())
        tabViewElementChanged();
    return changed;
}

bool FileElementInspector::quietlyAddOrRemoveFromChainIfNecessary()
{
    // The last controller's receivers and senders leave their inspectors with it.
    if (!firstInspectedObject() && chain())
        tabViewElementChanged();
    return InspectorObject::quietlyAddOrRemoveFromChainIfNecessary();
}

// ---- tables

void FileElementInspector::_reloadReceiverTable(const std::shared_ptr<FileElementIOController>& controller)
{
    if (!receiverTable_)
        return;
    // Replacing rows and selection would otherwise emit itemSelectionChanged and push passing
    // states to the controller. Because of the block, the caller has to push the final selection
    // itself.
    const QSignalBlocker quiet(receiverTable_);
    // Must be read before the row count changes. The selection is kept by position, not by
    // receiver: when 3 rows become 2, a selected row 1 stays selected, while row 2 is past the end
    // and leaves no selection.
    const int keep = selectedRow(receiverTable_);
    const auto rs = controller ? controller->receivers() : QList<std::shared_ptr<StringNodeReceiver>>();
    receiverTable_->setRowCount(int(rs.size()));
    for (int i = 0; i < rs.size(); ++i) {
        receiverTable_->setItem(i, 0, cell(rs.at(i)->srcString()));
        receiverTable_->setItem(i, 1, cell(rs.at(i)->enabled() ? QStringLiteral("Yes") : QStringLiteral("No")));
    }
    receiverTable_->clearSelection();
    if (keep >= 0 && keep < rs.size())
        receiverTable_->selectRow(keep);
}

void FileElementInspector::_reloadSenderTable(const std::shared_ptr<FileElementIOController>& controller)
{
    if (!senderTable_)
        return;
    const QSignalBlocker quiet(senderTable_);
    const int keep = selectedRow(senderTable_);
    const auto ss = controller ? controller->senders() : QList<std::shared_ptr<DataSender>>();
    senderTable_->setRowCount(int(ss.size()));
    for (int i = 0; i < ss.size(); ++i) {
        // Null for a sender without an OSC part, whose address cell then stays blank.
        const auto osc = ss.at(i)->oscSender();
        senderTable_->setItem(i, 0, cell(senderKindName(*ss.at(i))));
        senderTable_->setItem(i, 1, cell(osc ? osc->msgAddress() : QString()));
        senderTable_->setItem(i, 2, cell(ss.at(i)->enabled() ? QStringLiteral("Yes") : QStringLiteral("No")));
    }
    senderTable_->clearSelection();
    if (keep >= 0 && keep < ss.size())
        senderTable_->selectRow(keep);
}

void FileElementInspector::tabViewElementChanged()
{
    const auto c = firstController();
    // Without a tab view the receivers tab counts as open, and the null checks below skip the
    // table work.
    const int tab = tabView_ ? tabView_->indexOfSelectedTabViewItem() : kReceiversTab;
    if (tab == kSendersTab) {
        if (c)
            c->inspectReceiverAtIndex(kNotFound);
        _reloadSenderTable(c);
        if (c && senderTable_)
            c->inspectSenderAtIndex(selectedRow(senderTable_) < 0 ? kNotFound : selectedRow(senderTable_));
    } else if (tab == kReceiversTab) {
        if (c)
            c->inspectSenderAtIndex(kNotFound);
        if (auto pane = StringNodeReceiver::inspectorInstance())
            pane->setNeedsRefresh(true);
        _reloadReceiverTable(c);
        if (c && receiverTable_)
            c->inspectReceiverAtIndex(selectedRow(receiverTable_) < 0 ? kNotFound : selectedRow(receiverTable_));
        // With learn on, the first receiver starts learning at once.
        if (c && TheApplication::hardwareLearnFlag() && receiverTable_ && selectedRow(receiverTable_) < 0) {
            // A controller without receivers gets one here. The second reload gives it a row;
            // without that the row count would still be 0 and nothing could be selected.
            if (c->receivers().isEmpty()) {
                c->createNewReceiver();
                _reloadReceiverTable(c);
            }
            if (receiverTable_->rowCount() > 0) {
                const QSignalBlocker quiet(receiverTable_);
                receiverTable_->selectRow(0);
            }
            // Stands in for the selection signal blocked above, so the receiver is inspected once.
            c->inspectReceiverAtIndex(0);
        }
    }
    // Lowered last, because createNewReceiver marks the tables again although its row has just
    // been loaded.
    tablesNeedRefresh_.store(false);
}

void FileElementInspector::prepareToBeDeleted()
{
    learnObserver_.reset();
    InspectorObject::prepareToBeDeleted();
}

void registerFileElementInspector()
{
    // The initialiser of a local static runs once, so later calls register nothing. The
    // QApplication must exist by the first call, or the inspector is made without its panel.
    static const bool registered = [] {
        InspectorChainManager::registerInspectorObject(std::make_shared<FileElementInspector>());
        return true;
    }();
    (void)registered;
}
