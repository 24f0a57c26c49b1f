/*
 * Shows and edits one looper's options, the mode presets and its track list in an inspector panel.
 * Each options record is wrapped in an OptionsTarget, which the inspector framework selects;
 * plugin() goes from the first inspected target back to its engine. Edits go straight to the
 * engine, and refresh() reads the controls back from it. Meanwhile refreshing_ keeps that reading
 * from being taken for edits, and tablesNeedRefresh_ limits table rebuilds to refreshes that were
 * asked for one. awakeFromNib() has to build the panel before refresh() can fill it.
 */
#include "plugins/sequencing/DataLooperOptionsInsp.h"

#include "platform/foundation/MainThread.h"
#include "platform/foundation/MirxObject.h"
#include "plugins/cues/CuesSharedInsp.h"
#include "plugins/sequencing/models/DataLooperEngine.h"
#include "plugins/sequencing/models/DataLooperOptions.h"
#include "plugins/sequencing/models/DataLooperTrack.h"
#include "ui/workspace/InspObjectView.h"
#include "ui/workspace/models/InspObjectProtocol.h"

#include <QApplication>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QGridLayout>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMimeData>
#include <QVBoxLayout>

#include <map>

namespace {

// What the inspector framework holds for a looper's options record: the record is the models'
// plain object, the framework's objects are MirxObjects.
class OptionsTarget : public MirxObject, public InspectableObjectProtocol {
public:
    // Holds the record weakly, so being inspected does not keep a looper's options alive;
    // options() gives null once the record is gone.
    explicit OptionsTarget(const std::shared_ptr<DataLooperOptions>& options) : options_(options) {}
    std::shared_ptr<DataLooperOptions> options() const { return options_.lock(); }
    std::shared_ptr<InspectorPaneProtocol> inspectorInstance() const override { return DataLooperOptionsInsp::instance(); }
    void setInspected(bool inspected) override { inspected_ = inspected; }
    bool inspected() const override { return inspected_; }
    QString inspClassName() const override { return QStringLiteral("DataLooperOptions"); }

private:
    std::weak_ptr<DataLooperOptions> options_;
    bool inspected_ = false;
};

// One target per live record, on main.
std::map<const DataLooperOptions*, std::shared_ptr<OptionsTarget>>& targets()
{
    static auto* map = new std::map<const DataLooperOptions*, std::shared_ptr<OptionsTarget>>;
    return *map;
}

std::shared_ptr<OptionsTarget> targetFor(const std::shared_ptr<DataLooperOptions>& options, bool make)
{
    auto& map = targets();
    // Dead records are swept out before the lookup because the key is a bare address: a new record
    // allocated where a deleted one stood would otherwise get the old target, whose weak pointer
    // has expired.
    for (auto it = map.begin(); it != map.end();)
        it = it->second->options() ? std::next(it) : map.erase(it);
    const auto found = map.find(options.get());
    if (found != map.end())
        return found->second;
    if (!make)
        return nullptr;
    // The same target is handed out for as long as the record lives, since refreshIfInspecting()
    // asks about it by pointer and a second wrapper would be a different object.
    auto t = std::make_shared<OptionsTarget>(options);
    map.emplace(options.get(), t);
    return t;
}

// The tracks table: one editable name column, rows dragged by index.
class TrackTable : public QTableWidget {
public:
    // Receives the dragged row's index and the gap it was dropped on: gap 0 is above the first
    // row, a gap equal to the row count is below the last.
    std::function<void(int dragged, int row)> onDrop;

    explicit TrackTable(QWidget* parent) : QTableWidget(0, 1, parent)
    {
        setHorizontalHeaderLabels({QStringLiteral("Track")});
        horizontalHeader()->setStretchLastSection(true);
        verticalHeader()->hide();
        setSelectionBehavior(QAbstractItemView::SelectRows);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setDragEnabled(true);
        setAcceptDrops(true);
        setDragDropMode(QAbstractItemView::DragDrop);
        setDropIndicatorShown(true);
        setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    }

protected:
    QStringList mimeTypes() const override { return {QString::fromLatin1(kDataLooperOptionsInspDragType)}; }
    QMimeData* mimeData(const QList<QTableWidgetItem*>& items) const override
    {
        if (items.isEmpty())
            return nullptr;
        auto* data = new QMimeData;
        // The payload is the row index as compact JSON, for instance {"row":2}. With single
        // selection and one column, the first item is the only one dragged.
        data->setData(QString::fromLatin1(kDataLooperOptionsInspDragType),
                      QJsonDocument(QJsonObject{{QStringLiteral("row"), items.first()->row()}}).toJson(QJsonDocument::Compact));
        return data;
    }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction | Qt::CopyAction; }
    bool dropMimeData(int row, int column, const QMimeData* data, Qt::DropAction action) override
    {
        (void)column;
        (void)action;
        if (!data || !onDrop)
            return false;
        const QJsonDocument doc = QJsonDocument::fromJson(data->data(QString::fromLatin1(kDataLooperOptionsInspDragType)));
        const QJsonValue dragged = doc.object().value(QStringLiteral("row"));
        if (!dragged.isDouble())
            return false;
        // Qt passes row -1 for a drop that is not between rows; it counts as the gap after the
        // last row, so with 4 rows it becomes 4.
        onDrop(dragged.toInt(), row < 0 ? rowCount() : row);
        // The table is rebuilt from the list; Qt must not move anything itself.
        return false;
    }
    void dropEvent(QDropEvent* event) override
    {
        // A drop onto a row goes to the gap above it.
        const QModelIndex at = indexAt(event->position().toPoint());
        const QMimeData* data = event->mimeData();
        if (data && data->hasFormat(QString::fromLatin1(kDataLooperOptionsInspDragType))) {
            dropMimeData(at.isValid() ? at.row() : rowCount(), 0, data, event->dropAction());
            // A drag that ends as MoveAction makes the source view remove the dragged row.
            // Reporting IgnoreAction prevents that, while accept() marks the event as handled.
            event->setDropAction(Qt::IgnoreAction);
            event->accept();
            return;
        }
        QTableWidget::dropEvent(event);
    }
};

} // namespace

// ---------------------------------------------------------------- class level

std::shared_ptr<DataLooperOptionsInsp> DataLooperOptionsInsp::instance(bool make)
{
    return CuesSharedInsp<DataLooperOptionsInsp>::instance(make);
}

void DataLooperOptionsInsp::inspectOptions(const std::shared_ptr<DataLooperOptions>& options)
{
    if (!options)
        return;
    // This is the one call that may create a target; the other callers pass false and take a
    // missing target as not inspected.
    if (const auto insp = instance())
        insp->inspectThisObject(targetFor(options, true));
}

void DataLooperOptionsInsp::uninspectOptions(const std::shared_ptr<DataLooperOptions>& options)
{
    if (!options)
        return;
    const auto insp = instance(false);
    if (const auto t = targetFor(options, false); insp && t)
        insp->uninspectThisObject(t);
}

void DataLooperOptionsInsp::refreshIfInspecting(const std::shared_ptr<DataLooperOptions>& options)
{
    const auto insp = instance(false);
    const auto t = options ? targetFor(options, false) : nullptr;
    if (insp && t && insp->isInspecting(t.get()))
        insp->setNeedsRefresh(true);
}

void DataLooperOptionsInsp::markTablesForRefresh(const std::shared_ptr<DataLooperOptions>& options)
{
    if (const auto insp = instance(false)) {
        insp->setTablesNeedRefresh(true);
        refreshIfInspecting(options);
    }
}

// ---------------------------------------------------------------- life

DataLooperOptionsInsp::DataLooperOptionsInsp() : InspectorObject(QStringLiteral("Data Looper Inspector"))
{
    setWorkspaceInspector(true);
}

DataLooperOptionsInsp::~DataLooperOptionsInsp()
{
    if (!QCoreApplication::instance())
        setObjectView(nullptr);
    prepareToBeDeleted();
}

std::shared_ptr<DataLooperEngine> DataLooperOptionsInsp::plugin() const
{
    // Only the first inspected object counts. Null comes back when nothing is inspected, when the
    // object is no OptionsTarget, or when the record or its engine is gone.
    const auto t = std::dynamic_pointer_cast<OptionsTarget>(firstInspectedObject());
    const auto options = t ? t->options() : nullptr;
    return options ? options->plugin() : nullptr;
}

void DataLooperOptionsInsp::awakeFromNib()
{
    // Builds the panel once: a later call finds the view and returns. Widgets need the main thread
    // and a QApplication, so without them nothing is built, and refresh() and reloadTable() check
    // for the missing controls.
    if (objectView() || !isMainThread() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    auto* panel = new InspObjectView;
    panel->setInspector(this);
    panel->setObjectName(QStringLiteral("DataLooperOptionsInsp"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(4, 20, 4, 4);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    // The widgets' callbacks lock this weak pointer on each call; a strong one stored in the panel
    // would keep the inspector alive for as long as the panel exists.
    const std::weak_ptr<DataLooperOptionsInsp> weak = std::static_pointer_cast<DataLooperOptionsInsp>(sharedInspector());
    auto check = [&](const QString& title, const char* name, auto action) {
        auto* box = new QCheckBox(title, panel);
        box->setObjectName(QString::fromLatin1(name));
        // Unlike toggled, clicked is not emitted by setChecked(), so refresh() can update the
        // boxes without running the action.
        QObject::connect(box, &QCheckBox::clicked, box, [weak, box, action] {
            if (const auto self = weak.lock())
                action(*self, box);
        });
        return box;
    };
    const auto toggle = [](DataLooperOptionsInsp& s, QCheckBox* b) { s.toggleUsed(b); };
    int row = 0;
    waitToStartToggle_ = check(QStringLiteral("Wait for the measure to start recording"), "waitToStartToggle", toggle);
    grid->addWidget(waitToStartToggle_, row++, 0, 1, 3);
    continueRecordingToggle_ = check(QStringLiteral("Wait for the measure to stop recording"), "continueRecordingToggle", toggle);
    grid->addWidget(continueRecordingToggle_, row++, 0, 1, 3);
    snapWarpToggle_ = check(QStringLiteral("Snap warp points to the curve"), "snapWarpToggle", toggle);
    grid->addWidget(snapWarpToggle_, row++, 0, 1, 3);
    truncateToggle_ = check(QStringLiteral("Truncate takes below"), "truncateToggle",
                            [](DataLooperOptionsInsp& s, QCheckBox* b) { s.truncateItemUsed(b); });
    // row is not advanced here, so the duration field lands on the same grid row, in the third
    // column.
    grid->addWidget(truncateToggle_, row, 0, 1, 2);
    truncateDurationField_ = new PLNSTextField(panel);
    truncateDurationField_->setObjectName(QStringLiteral("truncateDurationField"));
    truncateDurationField_->setAction([weak](PLNSTextField* sender) {
        if (const auto self = weak.lock())
            self->truncateItemUsed(sender);
    });
    grid->addWidget(truncateDurationField_, row++, 2);

    grid->addWidget(new QLabel(QStringLiteral("Presets of new tracks' mode"), panel), row++, 0, 1, 3);
    static const char* const kTitles[5] = {"Solo", "Play", "Rec(New)", "Rec(Add)", "Rec(Over)"};
    static const char* const kNames[5] = {"pubDefOptSoloButton", "pubDefOptPlayButton", "pubDefOptRecNewButton",
                                          "pubDefOptRecAddButton", "pubDefOptRecOverButton"};
    auto* presets = new QHBoxLayout;
    for (int i = 0; i < 5; ++i) {
        // The five boxes share a handler that ignores which one was clicked, as the preset is
        // worked out from all their states together. Their order must match PresetBoxes, since
        // both are walked by the same index.
        pubDefOpt_[size_t(i)] = check(QString::fromLatin1(kTitles[i]), kNames[i],
                                      [](DataLooperOptionsInsp& s, QCheckBox*) { s.pubDefOptButtonUsed(); });
        presets->addWidget(pubDefOpt_[size_t(i)]);
    }
    grid->addLayout(presets, row++, 0, 1, 3);

    auto* table = new TrackTable(panel);
    table->setObjectName(QStringLiteral("trackTV"));
    table->onDrop = [weak](int dragged, int to) {
        if (const auto self = weak.lock())
            runOnMain([self, dragged, to] { self->trackRowDropped(dragged, to); }, false);
    };
    // itemChanged also fires when code sets an item, so filling the rows in reloadTable() would
    // look like a run of renames; refreshing_ filters those out.
    QObject::connect(table, &QTableWidget::itemChanged, table, [weak](QTableWidgetItem* item) {
        if (const auto self = weak.lock(); self && item && !self->refreshing_)
            self->trackRenamed(item->row(), item->text());
    });
    trackTV_ = table;
    trackTV_->setMinimumHeight(120);
    layout->addWidget(trackTV_, 1);
    auto* buttons = new QHBoxLayout;
    auto button = [&](const QString& title, const char* name, void (DataLooperOptionsInsp::*fn)()) {
        auto* b = new PLButton(panel);
        b->setObjectName(QString::fromLatin1(name));
        b->setTitle(title);
        b->setPreventClickInspect(true);
        b->setAction([weak, fn](const std::shared_ptr<MirxObject>&, const PLUISender&) {
            if (const auto self = weak.lock())
                runOnMain([self, fn] { ((*self).*fn)(); }, true);
        });
        b->setMinimumSize(40, 20);
        buttons->addWidget(b);
        return b;
    };
    addButton_ = button(QStringLiteral("+"), "addButton", &DataLooperOptionsInsp::addClicked);
    deleteButton_ = button(QStringLiteral("-"), "deleteButton", &DataLooperOptionsInsp::deleteClicked);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    loadTemplateView_ = new PLPluginInspectorLoadTemplateView(panel);
    loadTemplateView_->setClassName(QStringLiteral("DataLooper"));
    layout->addWidget(loadTemplateView_);
    panel->resize(340, 420);
    setObjectView(panel);
}

void DataLooperOptionsInsp::_objectInspectedChanged(const std::shared_ptr<MirxObject>& object, bool inspected)
{
    if (const auto t = std::dynamic_pointer_cast<OptionsTarget>(object))
        t->setInspected(inspected);
}

void DataLooperOptionsInsp::setTablesNeedRefresh(bool needs)
{
    // The mark is stored before the refresh is requested, so a refresh that starts straight away
    // already sees it.
    tablesNeedRefresh_.store(needs);
    if (needs)
        setNeedsRefresh(true);
}

void DataLooperOptionsInsp::inspectThisObject(const std::shared_ptr<MirxObject>& object)
{
    if (!object || deleted())
        return;
    // A change of inspected looper changes the track list too. Marking the table before the base
    // class runs lets any refresh it brings about reload the rows.
    setTablesNeedRefresh(true);
    InspectorObject::inspectThisObject(object);
}

void DataLooperOptionsInsp::inspectThisObjectToo(const std::shared_ptr<MirxObject>& object)
{
    if (!object || deleted())
        return;
    setTablesNeedRefresh(true);
    InspectorObject::inspectThisObjectToo(object);
}

void DataLooperOptionsInsp::uninspectThisObject(const std::shared_ptr<MirxObject>& object)
{
    if (!object || deleted())
        return;
    setTablesNeedRefresh(true);
    InspectorObject::uninspectThisObject(object);
}

void DataLooperOptionsInsp::uninspectAll()
{
    setTablesNeedRefresh(true);
    InspectorObject::uninspectAll();
}

// ---------------------------------------------------------------- refresh

bool DataLooperOptionsInsp::refresh()
{
    if (deleted())
        return false;
    const bool answer = InspectorObject::refresh();
    const auto e = plugin();
    // With no engine to read, the controls and the table mark stay as they are; a marked table is
    // reloaded by the next refresh that finds an engine.
    if (!e || !waitToStartToggle_)
        return answer;
    refreshing_ = true;
    if (objectView())
        objectView()->setRightJustifiedTitle(QStringLiteral("(%1)").arg(e->pluginName()));
    waitToStartToggle_->setChecked(e->waitToStart());
    continueRecordingToggle_->setChecked(e->continueRecording());
    snapWarpToggle_->setChecked(e->snapToWarpPoints());
    truncateToggle_->setChecked(e->truncateFlag());
    truncateDurationField_->setStringValue(QString::asprintf("%0.4f", e->truncateThreshold()));
    // exchange() reads and clears the mark in one step before the rows are loaded, so a request
    // arriving during the reload is kept for the next refresh.
    if (tablesNeedRefresh_.exchange(false))
        reloadTable();
    // The presets are a class-wide value of DataLooperTrack, not part of the inspected engine, so
    // the boxes show the same whichever looper is inspected.
    const DataLooperOptions::PresetBoxes boxes = DataLooperOptions::boxesForModePUBSnap(DataLooperTrack::dataLooperTrackModePUBSnap());
    for (int i = 0; i < 5; ++i)
        if (pubDefOpt_[size_t(i)])
            pubDefOpt_[size_t(i)]->setChecked(boxes[size_t(i)]);
    refreshing_ = false;
    return answer;
}

void DataLooperOptionsInsp::reloadTable()
{
    const auto e = plugin();
    if (!trackTV_)
        return;
    // The flag is saved and restored, not simply cleared at the end: refresh() calls this with it
    // already set and still has the preset boxes to fill afterwards.
    const bool was = refreshing_;
    refreshing_ = true;
    const QList<DataLooperEngine::TrackPtr> tracks = e ? e->tracksCopy() : QList<DataLooperEngine::TrackPtr>{};
    trackTV_->setRowCount(int(tracks.size()));
    for (int i = 0; i < tracks.size(); ++i) {
        auto* item = new QTableWidgetItem(tracks[i]->name());
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
        trackTV_->setItem(i, 0, item);
    }
    refreshing_ = was;
}

// ---------------------------------------------------------------- actions

void DataLooperOptionsInsp::toggleUsed(QCheckBox* sender)
{
    const auto e = plugin();
    if (!e || !sender || refreshing_)
        return;
    const bool on = sender->isChecked();
    if (sender == waitToStartToggle_)
        e->setWaitToStart(on);
    else if (sender == continueRecordingToggle_)
        e->setContinueRecording(on);
    else if (sender == snapWarpToggle_)
        e->setSnapToWarpPoints(on);
}

void DataLooperOptionsInsp::truncateItemUsed(QObject* sender)
{
    const auto e = plugin();
    if (!e || refreshing_)
        return;
    if (sender == truncateToggle_) {
        e->setTruncateFlag(truncateToggle_->isChecked());
    } else if (sender == truncateDurationField_) {
        // Text that is no number leaves the threshold as it was.
        if (const auto v = DataLooperOptions::truncateThresholdFromText(truncateDurationField_->stringValue()))
            e->setTruncateThreshold(*v);
    }
    // Runs for refused text too, so the field goes back to the threshold in force; accepted text
    // is redrawn with four decimals, 0.5 as 0.5000.
    setNeedsRefresh(true);
}

void DataLooperOptionsInsp::pubDefOptButtonUsed()
{
    if (refreshing_)
        return;
    DataLooperOptions::PresetBoxes boxes{};
    for (int i = 0; i < 5; ++i)
        boxes[size_t(i)] = pubDefOpt_[size_t(i)] && pubDefOpt_[size_t(i)]->isChecked();
    DataLooperTrack::setDataLooperTrackModePUBSnap(DataLooperOptions::modePUBSnapForBoxes(boxes));
}

void DataLooperOptionsInsp::addClicked()
{
    if (const auto e = plugin())
        e->makeNewTrack();
    setTablesNeedRefresh(true);
}

void DataLooperOptionsInsp::deleteClicked()
{
    const auto e = plugin();
    if (!e || !trackTV_)
        return;
    // currentRow() is -1 when no row is current, as in an empty table. The row serves as the
    // engine's track index because reloadTable() fills the table in tracksCopy() order.
    const int row = trackTV_->currentRow();
    if (row < 0)
        return;
    e->deleteTrackAtIndex(row);
    setTablesNeedRefresh(true);
}

void DataLooperOptionsInsp::trackRenamed(int row, const QString& name)
{
    const auto e = plugin();
    const auto track = e ? e->tracks().lockObjectAtIndex(row) : nullptr;
    if (!track)
        return;
    // A refused name (empty, with "/", or another track's) shows the old one again.
    if (e->renameTrack(track, name))
        track->setUIItemDescription(e->uiItemDescription());
    setTablesNeedRefresh(true);
}

void DataLooperOptionsInsp::trackRowDropped(int dragged, int row)
{
    const auto e = plugin();
    // row is a gap counted before the move. Dropping row 2 on gap 2, just above itself, changes
    // nothing and stops here.
    if (!e || dragged == row)
        return;
    if (!e->moveTrack(dragged, row))
        return;
    setTablesNeedRefresh(true);
    // Refreshes now instead of waiting for the request, so the rows are in their new order when
    // one is selected below.
    refresh();
    // Taking the dragged row out moves the later rows up by one, so a downward move ends at one
    // less than its gap: row 1 dropped on gap 4 ends at row 3, while row 4 dropped on gap 1 ends
    // at row 1.
    if (trackTV_)
        trackTV_->selectRow(dragged < row ? row - 1 : row);
}
