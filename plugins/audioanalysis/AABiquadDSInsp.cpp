#include "plugins/audioanalysis/AABiquadDSInsp.h"

#include "control/routing/FloatNodeReceiver.h"
#include "plugins/audioanalysis/models/AABiquadDS.h"
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/InspObjectView.h"

#include <QApplication>
#include <QHeaderView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <mutex>

const AABiquadDSInspector::Row AABiquadDSInspector::kRows[4] = {
    {"Frequency", 20, 21000}, {"Width", 0.01, 4}, {"Gain", 0, 4}, {"Smoothing", 0, 1}};

namespace {

std::shared_ptr<AABiquadDSInspector>& inspectorSlot()
{
    static auto* inspector = new std::shared_ptr<AABiquadDSInspector>();
    return *inspector;
}
std::mutex& inspectorLock()
{
    static auto* m = new std::mutex;
    return *m;
}

enum Column { NameColumn = 0, ValueColumn = 1, EnabledColumn = 2, PathColumn = 3 };

double valueOf(const AABiquadDS& f, int row)
{
    switch (row) {
    case 0: return f.frequency();
    case 1: return f.width();
    case 2: return f.gain();
    default: return f.smoothing();
    }
}

void setValueOf(AABiquadDS& f, int row, float v)
{
    switch (row) {
    case 0: f.setFrequency(v); break;
    case 1: f.setWidth(v); break;
    case 2: f.setGain(v); break;
    default: f.setSmoothing(v); break;
    }
}

const std::shared_ptr<FloatNodeReceiver>& receiverOf(const AABiquadDS& f, int row)
{
    switch (row) {
    case 0: return f.frequencyReceiver();
    case 1: return f.widthReceiver();
    case 2: return f.gainReceiver();
    default: return f.smoothingReceiver();
    }
}

} // namespace

// ---------------------------------------------------------------- the inspectable filter

std::shared_ptr<InspectorPaneProtocol> AABiquadDSInspectable::inspectorInstance() const
{
    return AABiquadDSInspector::sharedInspector();
}

void AABiquadDSInspectable::setInspected(bool inspected)
{
    if (const auto f = filter())
        f->setInspected(inspected);
}

bool AABiquadDSInspectable::inspected() const
{
    const auto f = filter();
    return f && f->inspected();
}

// ---------------------------------------------------------------- the inspector

AABiquadDSInspector::AABiquadDSInspector() : InspectorObject(QString::fromLatin1(kInspectorName))
{
    setWorkspaceInspector(true);
}

AABiquadDSInspector::~AABiquadDSInspector()
{
    if (!QCoreApplication::instance())
        setObjectView(nullptr);
    prepareToBeDeleted();
    delete objectView();
}

void AABiquadDSInspector::classSetUp()
{
    std::shared_ptr<AABiquadDSInspector> made;
    {
        std::lock_guard g(inspectorLock());
        if (inspectorSlot())
            return;
        made = inspectorSlot() = std::make_shared<AABiquadDSInspector>();
    }
    made->awakeFromNib();
    InspectorChainManager::registerInspectorObject(made);
}

std::shared_ptr<AABiquadDSInspector> AABiquadDSInspector::sharedInspector()
{
    std::lock_guard g(inspectorLock());
    return inspectorSlot();
}

void AABiquadDSInspector::inspectFilter(const std::shared_ptr<AABiquadDS>& filter)
{
    const auto insp = sharedInspector();
    if (!insp)
        return;
    if (filter && inspectedFilter() == filter)
        return;
    insp->uninspectAll();
    if (insp->current_)
        insp->current_->setInspected(false);
    insp->current_ = filter ? std::make_shared<AABiquadDSInspectable>(filter) : nullptr;
    if (insp->current_)
        insp->inspectThisObject(insp->current_);
    // Joins (or leaves) the workspace window's chain now: the chain only refreshes its members.
    insp->refresh();
}

std::shared_ptr<AABiquadDS> AABiquadDSInspector::inspectedFilter()
{
    const auto insp = sharedInspector();
    const auto o = insp ? std::dynamic_pointer_cast<AABiquadDSInspectable>(insp->firstInspectedObject()) : nullptr;
    return o ? o->filter() : nullptr;
}

void AABiquadDSInspector::awakeFromNib()
{
    if (objectView() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    auto* view = new InspObjectView;
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(8, 8, 8, 8);
    settingsTable_ = new QTableWidget(4, 4, view);
    settingsTable_->setObjectName(QStringLiteral("settingsTable"));
    settingsTable_->setHorizontalHeaderLabels(
        {QStringLiteral("Setting"), QStringLiteral("Value"), QStringLiteral("Rcv"), QStringLiteral("Receiver")});
    settingsTable_->verticalHeader()->hide();
    settingsTable_->horizontalHeader()->setStretchLastSection(true);
    settingsTable_->setMinimumHeight(120);
    QObject::connect(settingsTable_, &QTableWidget::cellChanged, settingsTable_, [this](int row, int col) {
        if (!reloading_)
            cellEdited(row, col);
    });
    column->addWidget(settingsTable_);
    view->adjustSize();
    setObjectView(view);
}

bool AABiquadDSInspector::refresh()
{
    if (deleted())
        return false;
    const bool changed = InspectorObject::refresh();
    const auto f = inspectedFilter();
    if (!settingsTable_)
        return changed;
    if (InspObjectView* view = objectView())
        view->setRightJustifiedTitle(f ? QStringLiteral("(%1)").arg(f->nodeName()) : QString());
    reloading_ = true;
    for (int row = 0; row < 4; ++row) {
        auto* name = new QTableWidgetItem(QString::fromLatin1(kRows[row].name));
        name->setFlags(Qt::ItemIsEnabled);
        settingsTable_->setItem(row, NameColumn, name);
        const auto& receiver = f ? receiverOf(*f, row) : nullptr;
        if (!settingsTable_->isPersistentEditorOpen(settingsTable_->item(row, ValueColumn)))
            settingsTable_->setItem(row, ValueColumn, new QTableWidgetItem(f ? QString::number(valueOf(*f, row)) : QString()));
        auto* enabled = new QTableWidgetItem;
        enabled->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        enabled->setCheckState(receiver && receiver->enabled() ? Qt::Checked : Qt::Unchecked);
        settingsTable_->setItem(row, EnabledColumn, enabled);
        settingsTable_->setItem(row, PathColumn, new QTableWidgetItem(receiver ? receiver->srcString() : QString()));
    }
    reloading_ = false;
    return changed;
}

void AABiquadDSInspector::cellEdited(int row, int column)
{
    const auto f = inspectedFilter();
    QTableWidgetItem* item = settingsTable_ ? settingsTable_->item(row, column) : nullptr;
    if (!f || !item || row < 0 || row >= 4)
        return;
    const auto& receiver = receiverOf(*f, row);
    if (column == ValueColumn) {
        bool ok = false;
        const double typed = item->text().trimmed().toDouble(&ok);
        if (ok && std::isfinite(typed))
            setValueOf(*f, row, float(std::clamp(typed, kRows[row].min, kRows[row].max)));
    } else if (column == EnabledColumn && receiver) {
        receiver->setEnabled(item->checkState() == Qt::Checked);
    } else if (column == PathColumn && receiver) {
        receiver->setSrcString(item->text().trimmed());
        receiver->setEnabled(true);
    }
    setNeedsRefresh(true);
}
