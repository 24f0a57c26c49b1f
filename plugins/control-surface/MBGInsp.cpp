/*
 * Inspector panes for a button grid and a slider bank, which learn incoming addresses onto their
 * cells. GroupReceiverInsp builds the pane and does the detecting, echo switching and clearing on
 * a Cells value that each subclass fills in _cells(), so one body of code serves both kinds.
 * refresh() ends a learning run when another object is shown, then reloads the table and the
 * current tab. The button inspector adds Nav, Send and Echo tabs; its Nav and Send controllers
 * reach the grid through the inspector.
 */
#include "plugins/control-surface/MBGInsp.h"

#include "control/routing/BoolNodeReceiver.h"
#include "control/routing/ReceiverDetection.h"
#include "control/routing/panels/ItemEchoTabController.h"
#include "plugins/control-surface/CSItemInsp.h"
#include "plugins/control-surface/models/MultiButtonGroup.h"
#include "plugins/control-surface/models/MultiSliderGroup.h"
#include "ui/controls/PLButton.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"
#include "ui/workspace/InspObjectView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace {
// The receiver a cell learns into: its first, made when it has none.
std::shared_ptr<PLNodeReceiver> targetOf(PLUIObject& button)
{
    // Asking for the target of an empty cell adds a receiver to it, so this is called only when a
    // cell is about to learn. Callers test the result for null.
    const auto list = button.receivers();
    return list.isEmpty() ? button.createNewReceiver() : list.first();
}
} // namespace

GroupReceiverInsp::GroupReceiverInsp(const char* className, const QString& paneName, const QString& detectDescription)
    : InspectorObject(paneName), className_(className)
{
    // The callback holds a weak token beside the raw `this`, so a detection that arrives after the
    // inspector is gone does nothing.
    std::weak_ptr<void> life = life_;
    run_ = ReceiverDetectionRun::create(detectDescription,
                                        [this, life](const ReceiverDetection& d) {
                                            if (!life.expired())
                                                applyDetectionOnMain(d);
                                        });
}

GroupReceiverInsp::~GroupReceiverInsp()
{
    // The token goes first, so a detection delivered during the rest of the teardown already finds
    // it expired.
    life_.reset();
    if (run_)
        run_->prepareToBeDeleted();
    CSItemInsp::dropPanel(*this);
}

void GroupReceiverInsp::_objectInspectedChanged(const std::shared_ptr<MirxObject>& object, bool inspected)
{
    // The base class runs first, so that isInspecting() below is asked after its handling of the
    // change.
    InspectorObject::_objectInspectedChanged(object, inspected);
    // Inspected twice (inspectThisObjectToo): still inspected while one entry is left.
    const bool shown = inspected || isInspecting(object.get());
    if (const auto grid = std::dynamic_pointer_cast<MultiButtonGroup>(object))
        grid->setInspected(shown);
    else if (const auto bank = std::dynamic_pointer_cast<MultiSliderGroup>(object))
        bank->setInspected(shown);
}

QWidget* GroupReceiverInsp::inspectorView() const
{
    return objectView();
}

MBGInspector::MBGInspector()
    : GroupReceiverInsp(kInspectorName, QStringLiteral("Multi-Button"), QStringLiteral("Multi-Button Group Inspecter 'Detect' Receiver"))
{
}

// The first inspected object, even when several are inspected; null when there is none or it is
// not a button grid.
std::shared_ptr<MultiButtonGroup> MBGInspector::group() const
{
    return std::dynamic_pointer_cast<MultiButtonGroup>(firstInspectedObject());
}

GroupReceiverInsp::Cells MBGInspector::_cells() const
{
    Cells c;
    const auto g = group();
    if (!g)
        return c;
    const auto buttons = g->buttons();
    for (const auto& b : buttons)
        c.items.append(b);
    // At least 1, because _reload() divides by the column count.
    c.columns = std::max(1, g->buttonCounts().width());
    // The lambda keeps its own copy of the button list, so it does not depend on the grid or on
    // this Cells object staying around. An index out of range is ignored.
    c.resendEcho = [buttons](int i) {
        if (i >= 0 && i < buttons.size())
            buttons.at(i)->resendLastEchoMsg();
    };
    return c;
}

MBGInspector::~MBGInspector()
{
    // The tabs' pages go with their controllers: the tab view must not call back while they do.
    if (auto* tabs = tabView())
        QObject::disconnect(tabs, &QTabWidget::currentChanged, nullptr, nullptr);
}

// Passing false does nothing; it does not cancel a refresh already asked for.
void MBGInspector::setTablesNeedRefresh(bool needsRefresh)
{
    if (needsRefresh)
        setNeedsRefresh(true);
}

// Null as soon as two objects are inspected. The Nav and Send lists are read through this, so they
// show no rows for a multiple selection.
std::shared_ptr<MultiButtonGroup> MBGInspector::onlyGroup() const
{
    const auto objects = inspectedObjects();
    return objects.size() == 1 ? std::dynamic_pointer_cast<MultiButtonGroup>(objects.constFirst()) : nullptr;
}

void MBGInspector::_addTabs(QTabWidget& tabs)
{
    // The order of the addTab calls fixes the tab indexes that _refreshTab() compares with NavTab,
    // SendTab and EchoTab. buildView() has already added "Triggers" at 0, so Nav is 1, Send 2 and
    // Echo 3.
    nav_ = std::make_shared<MBGInspectorNavController>(*this);
    send_ = std::make_shared<MBGInspectorSenderController>(*this);
    tabs.addTab(nav_->tabPage(), QStringLiteral("Nav"));
    tabs.addTab(send_->tabPage(), QStringLiteral("Send"));
    echo_ = std::make_shared<CellInspectorEchoController>(*this);
    tabs.addTab(echo_->tabPage(), QStringLiteral("Echo"));
    if (auto* add = send_->addButton())
        add->setObjectName(QStringLiteral("senderAddButton"));   // the pane's other tabs have "+" buttons too
}

void MBGInspector::_refreshTab(int index, bool changed)
{
    // A refresh can come before the controllers are made.
    if (!nav_ || !send_ || !echo_)
        return;
    // Only the shown tab's receiver or sender stays in its inspector.
    if (index != NavTab)
        nav_->hideFromInspectors();
    if (index != SendTab)
        send_->hideFromInspectors();
    if (index == NavTab || index == SendTab) {
        // The casts give both branches the common base type that the conditional operator needs.
        CellInspectorTab& tab = index == NavTab ? static_cast<CellInspectorTab&>(*nav_) : static_cast<CellInspectorTab&>(*send_);
        tab.refresh();
        // The selection is restored and pushed to the inspector on a tab switch, not on each
        // refresh. With Send showing, a second plain refresh finds `lastTab_` equal to the index
        // and leaves the selection alone.
        if (changed || index != lastTab_) {
            tab.popLatentTableSelectionIndex();
            tab.pushTableSelectionToInspector();
        }
    }
    if (index == EchoTab)
        echo_->refresh();
    lastTab_ = index;
}

MBGInspectorNavController::MBGInspectorNavController(MBGInspector& inspector)
    : ItemNavReceiversTab(inspector), inspector_(inspector)
{
}

std::shared_ptr<PLNavigationReceivers> MBGInspectorNavController::navigation() const
{
    const auto g = inspector_.onlyGroup();
    return g ? g->navigation() : nullptr;
}

// Goes to the first inspected grid, unlike navigation(), which wants a single one.
void MBGInspectorNavController::inspectNavReceiverAtIndex(qint64 index) const
{
    if (const auto g = inspector_.group())
        g->inspectNavReceiverAtIndex(index);
}

// Reads as off when no grid is inspected.
bool MBGInspectorNavController::optionValue() const
{
    const auto g = inspector_.group();
    return g && g->ignoreReceiversIfNotVisible();
}

void MBGInspectorNavController::setOptionValue(bool on)
{
    if (const auto g = inspector_.group())
        g->setIgnoreReceiversIfNotVisible(on);
}

MBGInspectorSenderController::MBGInspectorSenderController(MBGInspector& inspector)
    : CellInspectorSenderController(inspector), inspector_(inspector)
{
}

// Gives the rows for a single inspected grid; firstObjectHolders() answers for the first grid
// however many are inspected.
QList<std::shared_ptr<DataSender>> MBGInspectorSenderController::rowHolders() const
{
    const auto g = inspector_.onlyGroup();
    return g ? g->senderArray() : QList<std::shared_ptr<DataSender>>();
}

bool MBGInspectorSenderController::hasFirstObject() const
{
    return inspector_.group() != nullptr;
}

QList<std::shared_ptr<DataSender>> MBGInspectorSenderController::firstObjectHolders() const
{
    const auto g = inspector_.group();
    return g ? g->senderArray() : QList<std::shared_ptr<DataSender>>();
}

// Null without a grid.
std::shared_ptr<DataSender> MBGInspectorSenderController::createHolder()
{
    const auto g = inspector_.group();
    return g ? g->createNewSender() : nullptr;
}

void MBGInspectorSenderController::deleteHolderAtIndex(int index)
{
    if (const auto g = inspector_.group())
        g->deleteSenderAtIndex(index);
}

void MBGInspectorSenderController::inspectHolderAtIndex(int index)
{
    // Any negative row is passed on as -1.
    if (const auto g = inspector_.group())
        g->inspectSenderAtIndex(index < 0 ? -1 : index);
}

// False without a grid, or when the grid reports that nothing was moved.
bool MBGInspectorSenderController::moveHolder(int from, int to)
{
    const auto g = inspector_.group();
    return g && g->moveSenderAtIndex(from, to);
}

MSGInspector::MSGInspector()
    : GroupReceiverInsp(kInspectorName, QStringLiteral("Multi-Slider"), QStringLiteral("Multi-Slider Group Inspecter 'Detect' Receiver"))
{
}

std::shared_ptr<MultiSliderGroup> MSGInspector::group() const
{
    return std::dynamic_pointer_cast<MultiSliderGroup>(firstInspectedObject());
}

// The slider counterpart of the button version: the shared code sees only the base type in
// `items`, while `resendEcho` keeps the typed slider list that it needs.
GroupReceiverInsp::Cells MSGInspector::_cells() const
{
    Cells c;
    const auto g = group();
    if (!g)
        return c;
    const auto sliders = g->sliders();
    for (const auto& s : sliders)
        c.items.append(s);
    c.columns = std::max(1, g->sliderCounts().width());
    c.resendEcho = [sliders](int i) {
        if (i >= 0 && i < sliders.size())
            sliders.at(i)->resendLastEchoMsg();
    };
    return c;
}

void GroupReceiverInsp::buildView()
{
    // Without a panel no widget is made and the members stay unset, which is why the methods below
    // test them before use.
    InspObjectView* pane = CSItemInsp::newPanel(this);
    if (!pane)
        return;
    auto* outer = new QVBoxLayout(pane);
    outer->setContentsMargins(4, 18, 4, 4);
    tabs_ = new QTabWidget(pane);
    tabs_->setObjectName(QStringLiteral("tabView"));
    tabs_->setTabBarAutoHide(true);   // one page needs no tabs
    outer->addWidget(tabs_, 1);
    auto* panel = new QWidget(tabs_);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    tabs_->addTab(panel, QStringLiteral("Triggers"));
    table_ = new QTableWidget(0, 2, panel);
    table_->setObjectName(QStringLiteral("receiverTable"));
    table_->setHorizontalHeaderLabels({QStringLiteral("Source"), QStringLiteral("Button")});
    table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(table_, 1);
    prompt_ = new QLabel(panel);
    prompt_->setObjectName(QStringLiteral("rangePrompt"));
    layout->addWidget(prompt_);
    auto* row = new QHBoxLayout();
    style_ = new QComboBox(panel);
    style_->setObjectName(QStringLiteral("detectStylePUB"));
    // The entries must stay in the order of the DetectStyle values, because the index of the
    // chosen one is used as the style.
    style_->addItems({QStringLiteral("Single"), QStringLiteral("Continuous"), QStringLiteral("Range")});
    style_->setCurrentIndex(DetectStyleContinuous);
    detect_ = new QPushButton(QStringLiteral("Detect"), panel);
    detect_->setObjectName(QStringLiteral("detectButton"));
    detect_->setCheckable(true);
    auto* clear = new QPushButton(QStringLiteral("Clear"), panel);
    clear->setObjectName(QStringLiteral("clearButton"));
    row->addWidget(style_);
    row->addWidget(detect_);
    row->addWidget(clear);
    layout->addLayout(row);
    echo_ = new QCheckBox(QStringLiteral("Echo"), panel);
    echo_->setObjectName(QStringLiteral("echoItemsButton"));
    echo_->setTristate(true);
    layout->addWidget(echo_);
    // Bound to clicked, which setChecked() does not emit, so changing the button from code cannot
    // start or stop a run.
    QObject::connect(detect_, &QPushButton::clicked, panel, [this](bool on) { detectButtonUsed(on); });
    QObject::connect(clear, &QPushButton::clicked, panel, [this] { clearButtonUsed(); });
    QObject::connect(echo_, &QCheckBox::clicked, panel, [this] { echoItemsButtonUsed(); });
    _addTabs(*tabs_);
    // Connected only after the tabs are in, because adding the first page already emits
    // currentChanged. Passing true marks a real tab switch.
    QObject::connect(tabs_, &QTabWidget::currentChanged, pane, [this](int index) { _refreshTab(index, true); });
    pane->resize(300, 320);
    setObjectView(pane);
}

bool GroupReceiverInsp::refresh()
{
    if (deleted())
        return false;
    const bool changed = InspectorObject::refresh();
    const auto g = firstInspectedObject();
    // Another grid shown ends any learning run of the last one.
    if (g != lastShown_.lock()) {
        _endLearning();
        // Held weakly, so the inspector does not keep a deleted grid alive just to compare with
        // it.
        lastShown_ = g;
    }
    if (!g) {
        // No tab has index -1, so the Nav and Send tabs both withdraw what they show in other
        // inspectors. It also resets `lastTab_`, so the next object shown gets its selection
        // pushed again.
        _refreshTab(-1, false);
        return changed;
    }
    _reload();
    _refreshTab(tabs_ ? tabs_->currentIndex() : 0, false);
    return changed;
}

void GroupReceiverInsp::_reload()
{
    const Cells cells = _cells();
    if (prompt_) {
        // The prompt is blank outside a range run; within one it asks for the top left corner
        // until the first is held, then for the bottom right.
        const bool range = run_->detectingRange();
        prompt_->setText(!range ? QString() : QString::fromLatin1(run_->hasFirstCorner() ? kPromptBottomRight : kPromptTopLeft));
    }
    if (!table_)
        return;
    const auto& buttons = cells.items;
    const int cols = cells.columns;
    table_->setRowCount(int(buttons.size()));
    int on = 0, off = 0;
    // One row per cell, labelled column,row from zero: with 4 columns, cell 6 reads "2,1" (6 % 4
    // and 6 / 4).
    for (int i = 0; i < buttons.size(); ++i) {
        const auto rx = buttons.at(i)->receivers();
        // Only the first receiver's source is shown, the same one that learning writes to; the
        // echo counts take in all receivers of the cell.
        const QString src = rx.isEmpty() ? QString() : rx.first()->srcString();
        for (const auto& r : rx)
            (r->echoEnabled() ? on : off)++;
        const auto set = [this, i](int column, const QString& text) {
            auto* cell = table_->item(i, column);
            if (!cell)
                table_->setItem(i, column, cell = new QTableWidgetItem);
            cell->setText(text);
        };
        set(0, src);
        set(1, QStringLiteral("%1,%2").arg(i % cols).arg(i / cols));
    }
    if (echo_) {
        const QSignalBlocker quiet(echo_);
        // Three on and none off gives checked, none on and two off gives unchecked. A mixture, or
        // no receivers at all, gives the partial state.
        echo_->setCheckState(on && !off ? Qt::Checked : off && !on ? Qt::Unchecked : Qt::PartiallyChecked);
    }
}

// Puts the run, the next row and the widgets back to idle. The table is left to the caller, who
// reloads it where needed.
void GroupReceiverInsp::_endLearning()
{
    run_->stop();
    nextRow_ = 0;
    if (detect_) {
        const QSignalBlocker quiet(detect_);
        detect_->setChecked(false);
    }
    if (prompt_)
        prompt_->setText(QString());
}

void GroupReceiverInsp::detectButtonUsed(bool on)
{
    const Cells cells = _cells();
    // Also taken when there are no cells: the click has already pressed the button, and
    // _endLearning() releases it.
    if (!on || cells.items.isEmpty()) {
        _endLearning();
        _reload();
        return;
    }
    const int style = style_ ? style_->currentIndex() : int(DetectStyleContinuous);
    // With no row selected, learning starts at the first cell.
    const int selected = table_ && table_->currentRow() >= 0 ? table_->currentRow() : 0;
    // Single does not use the shared run. The selected cell's own receiver does the detecting, so
    // the Detect button is released at once.
    if (style == DetectStyleSingle) {
        _endLearning();
        const auto& buttons = cells.items;
        if (selected < buttons.size())
            if (const auto r = targetOf(*buttons.at(selected)))
                startDetectOfKind(*r, DetectKindAll);
        return;
    }
    // A continuous run fills cells from the selected row on: with row 3 selected, the first new
    // address goes to cell 3.
    nextRow_ = selected;
    run_->start(style);
    if (detect_) {
        const QSignalBlocker quiet(detect_);
        detect_->setChecked(true);
    }
    _reload();
}

void GroupReceiverInsp::applyDetectionOnMain(const ReceiverDetection& record)
{
    const Cells cells = _cells();
    // Detections from a receiver that does not belong to this run change no cell.
    if (cells.items.isEmpty() || !run_->isDetectRxr(record.rxr)) {
        _reload();
        return;
    }
    const auto& buttons = cells.items;
    if (record.detectingRange) {
        if (!record.completesRange()) {
            _reload();   // the prompt asks for the second corner now
            return;
        }
        const QStringList addresses = detectionRangeAddresses(record, buttons.size());
        std::vector<std::shared_ptr<PLNodeReceiver>> targets;
        // Addresses and cells are paired from cell 0, whatever row is selected, up to the shorter
        // list. With 8 addresses and 12 cells, the last 4 cells keep their receivers.
        for (qsizetype i = 0; i < addresses.size() && i < buttons.size(); ++i)
            if (const auto r = targetOf(*buttons.at(i)))
                targets.push_back(r);
        applyDetectedRange(record, targets);
        _endLearning();
        _reload();
        return;
    }
    // A control in motion sends the same address many times; skipping repeats lets it fill one
    // cell instead of several. The row moves on only when the address was applied.
    if (record.detectingCont && !record.repeatsAnAddress() && nextRow_ < buttons.size()) {
        if (const auto r = targetOf(*buttons.at(nextRow_)); r && applyDetectedAddress(record, *r))
            ++nextRow_;
        // Starting at row 2 of 4 cells, two applied addresses bring `nextRow_` to 4 and the run
        // ends by itself.
        if (nextRow_ >= buttons.size())
            _endLearning();
    }
    _reload();
}

void GroupReceiverInsp::echoItemsButtonUsed()
{
    const Cells cells = _cells();
    // By the time clicked arrives, Qt has moved the box to its next state: unchecked goes to
    // partial, partial to checked, checked to unchecked. Both partial and checked therefore count
    // as on, and _reload() then shows the true state.
    if (cells.items.isEmpty() || !echo_)
        return;
    // A click on the mixed state turns echo on for all.
    const bool on = echo_->checkState() != Qt::Unchecked;
    for (int i = 0; i < cells.items.size(); ++i) {
        bool resend = false;
        for (const auto& r : cells.items.at(i)->receivers()) {
            // Must come before setEchoEnabled(), which overwrites the old state. A cell resends
            // once if at least one of its receivers goes from off to on, and not at all if all
            // were on already.
            resend = resend || (on && !r->echoEnabled());
            r->setEchoEnabled(on);
        }
        if (resend && cells.resendEcho)
            cells.resendEcho(i);
    }
    _reload();
}

void GroupReceiverInsp::clearButtonUsed()
{
    // Clears every cell, not just the selected row. Binding the loop to `items` keeps the
    // temporary Cells alive until it ends.
    for (const auto& b : _cells().items)
        b->deleteAllReceivers();
    _reload();
}
