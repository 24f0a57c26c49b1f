/*
 * Feeds a table with the presets of the inspected item and turns cell edits, drags, buttons and
 * learned controls into calls on that item. Display goes through _onlyItem, so the rows vanish
 * when several objects are inspected, while changes go through _firstItem. Learning starts in
 * detectButtonUsed, which either hands over to the selected preset's own receiver or keeps run_
 * going; the run's detections then arrive in applyDetectionOnMain, where the selected row says
 * which preset is next. While run_ detects a range the table holds one prompt row, so methods that
 * map a row to a preset have to ask the run first. The latent row index remembers the selection
 * across reloads and is read back from the table after each change.
 */
#include "control/routing/panels/CellInspPresetsController.h"

#include "control/routing/BoolNodeReceiver.h"
#include "control/routing/panels/CellInspSupport.h"
#include "control/routing/panels/CellInspTableModel.h"
#include "platform/foundation/MainThread.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/views/PLNSTableView.h"
#include "ui/items/PLUIObject.h"
#include "ui/items/PLUIObjectPreset.h"
#include "ui/workspace/InspObject.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QMimeData>

const QString CellInspectorPresetsController::kPromptTopLeft = QStringLiteral("Detect: Press Top-Left");
const QString CellInspectorPresetsController::kPromptTopRight = QStringLiteral("Detect: Press Top-Right");

CellInspectorPresetsController::CellInspectorPresetsController(CellInspectorOwner& owner) : CellInspRowsTab(owner)
{
    // The run is held by shared pointer and handed out by detectionRun(), so it can outlive this
    // controller. The callback therefore keeps only a weak token beside the raw this and does
    // nothing once the token has expired.
    const std::weak_ptr<void> life = life_;
    run_ = ReceiverDetectionRun::create(QString::fromLatin1(kDetectReceiverDescription), [this, life](const CellPresetDetection& d) {
        if (!life.expired())
            applyDetectionOnMain(d);
    });
    run_->setDetectKind(detectKind_);
}

CellInspectorPresetsController::~CellInspectorPresetsController()
{
    // The token goes first, so a detection delivered while the run is being shut down finds it
    // expired and never reaches a half-destroyed controller.
    life_.reset();
    run_->prepareToBeDeleted();
}

// ---------------------------------------------------------------- item

std::shared_ptr<PLUIObject> CellInspectorPresetsController::_firstItem() const
{
    // Null when nothing is inspected or when the first object is not a PLUIObject, so callers test
    // the result before use.
    return std::dynamic_pointer_cast<PLUIObject>(owner_.ownerInspector().firstInspectedObject());
}

std::shared_ptr<PLUIObject> CellInspectorPresetsController::_onlyItem() const
{
    // The size test comes before constFirst, which must not be called on an empty list. A single
    // object of another class also ends up as null through the cast.
    const auto objects = owner_.ownerInspector().inspectedObjects();
    return objects.size() == 1 ? std::dynamic_pointer_cast<PLUIObject>(objects.constFirst()) : nullptr;
}

std::shared_ptr<PLUIObjectPreset> CellInspectorPresetsController::_presetAtRow(const std::shared_ptr<PLUIObject>& item, int row) const
{
    // A negative row is how callers pass on "nothing selected", so it is stopped here; the upper
    // end is left to presetAtIndex.
    return item && row >= 0 ? item->presetAtIndex(row) : nullptr;
}

// ---------------------------------------------------------------- page

void CellInspectorPresetsController::buildPage(QWidget& pageWidget, QGridLayout& gridLayout)
{
    QWidget* page = &pageWidget;
    QGridLayout* grid = &gridLayout;
    const std::weak_ptr<void> life = life_;

    tableView_ = new PLNSTableView(page);
    tableView_->setObjectName(QStringLiteral("presetTable"));
    CellInspTableModel::Source source = CellInspTableModel::controllerSource(this, kDragType);
    model_ = new CellInspTableModel({QStringLiteral("Source"), QStringLiteral("Name"), QStringLiteral("On")}, std::move(source), tableView_);
    model_->setEditableColumns({PathColumn, NameColumn, EnabledColumn});
    model_->setCheckColumns({EnabledColumn});
    tableView_->setModel(model_);
    // The false asks for single selection (the receivers tab passes its allowsMultipleSelection_
    // in this place), so the actions can work with one selectedRow(). The delete callback leads to
    // the same method as the "-" button.
    CellInsp::configureTabTable(tableView_, false, life,
                                {[this](const QPoint& at) { openContextualMenuAt(at); }, [this] { selectionDidChange(); },
                                 [this] { deleteButtonUsed(); }});

    addButton_ = new PLButton(page);
    addButton_->setTitle(QStringLiteral("+"));
    deleteButton_ = new PLButton(page);
    deleteButton_->setTitle(QStringLiteral("-"));
    // The page is the parent and deletes its controls. The members declared as QPointer then turn
    // null, which is why the methods below test them before each use.
    updateButton_ = new PLButton(page);
    updateButton_->setTitle(QStringLiteral("Update"));
    detectButton_ = new PLButton(page);
    detectButton_->setButtonType(1);
    detectButton_->setTitle(QStringLiteral("Learn"));
    detectButton_->setTriggerOnMain(true);
    detectKindButton_ = new PLPopUpButton(page);
    detectKindButton_->addItemsWithTitles(CellInsp::detectKindTitles());
    detectStylePUB_ = new PLPopUpButton(page);
    detectStylePUB_->addItemsWithTitles({QStringLiteral("Single"), QStringLiteral("Continuous"), QStringLiteral("Range")});
    // The list type is spelled out because buttons and pop-ups are different classes, from which
    // the compiler could not deduce one element type.
    for (PLUIObjectControl* c : std::initializer_list<PLUIObjectControl*>{deleteButton_, addButton_, updateButton_, detectKindButton_,
                                                                           detectButton_, detectStylePUB_})
        c->setPreventClickInspect(true);
    // Style and kind can be set before a page exists, so the pop-ups take them from the fields.
    // From here on detectKind() and detectStyle() read the pop-ups instead. This happens before
    // the actions are attached below.
    detectKindButton_->selectItemAtIndex(detectKind_, false);
    detectStylePUB_->selectItemAtIndex(detectStyle_, false);
    addButton_->setAction(CellInsp::mainAction(life, [this] { newButtonUsed(); }));
    deleteButton_->setAction(CellInsp::mainAction(life, [this] { deleteButtonUsed(); }));
    updateButton_->setAction(CellInsp::mainAction(life, [this] { updateButtonUsed(); }));
    detectButton_->setAction(CellInsp::mainAction(life, [this] { detectButtonUsed(); }));
    detectKindButton_->setAction(CellInsp::mainAction(life, [this] { setDetectKind(int(detectKindButton_->indexOfSelectedItem())); }));
    detectStylePUB_->setAction(CellInsp::mainAction(life, [this] { setDetectStyle(int(detectStylePUB_->indexOfSelectedItem())); }));
    showPresetButton_ = new QCheckBox(QStringLiteral("Show preset buttons"), page);
    // With the page as context Qt drops the connection when the page is destroyed; the token
    // covers the other order, in which the controller goes first.
    QObject::connect(showPresetButton_.data(), &QCheckBox::clicked, page, [this, life] {
        if (!life.expired())
            showPresetButtonUsed();
    });
    ignoreReceiversIfNotVisibleButton_ = new QCheckBox(QStringLiteral("Ignore receivers when hidden"), page);
    QObject::connect(ignoreReceiversIfNotVisibleButton_.data(), &QCheckBox::clicked, page, [this, life] {
        if (!life.expired())
            ignoreReceiversButtonUsed();
    });

    // The table spans six columns, one for each control in row 1, and the two check boxes share
    // row 2 with three columns each.
    grid->addWidget(tableView_, 0, 0, 1, 6);
    grid->addWidget(addButton_, 1, 0);
    grid->addWidget(deleteButton_, 1, 1);
    grid->addWidget(updateButton_, 1, 2);
    grid->addWidget(detectStylePUB_, 1, 3);
    grid->addWidget(detectKindButton_, 1, 4);
    grid->addWidget(detectButton_, 1, 5);
    grid->addWidget(showPresetButton_, 2, 0, 1, 3);
    grid->addWidget(ignoreReceiversIfNotVisibleButton_, 2, 3, 1, 3);
    setUIItemDescription(QString());
}

void CellInspectorPresetsController::setUIItemDescription(const QString& description)
{
    (void)description;
    // The text is built from the owner's description and not from the argument, so it makes no
    // difference what buildPage passes.
    const QString d = describeTab(owner_.uiItemDescription(), "Presets", {addButton_, deleteButton_, detectButton_, updateButton_});
    if (detectStylePUB_)
        detectStylePUB_->setUIItemDescription(QStringLiteral("%1 -> Detect Style").arg(d));
    if (detectKindButton_)
        detectKindButton_->setUIItemDescription(QStringLiteral("%1 -> Detect Kind").arg(d));
}

// ---------------------------------------------------------------- table

int CellInspectorPresetsController::numberOfRows() const
{
    const auto item = _onlyItem();
    if (!item)
        return 0;
    // Tested before the preset count, since the prompt replaces the rows: an item with 12 presets
    // shows one row while a range is learned.
    if (run_->detectingRange())
        return 1;
    // A negative count is raised to 0 before the narrowing to int. The template argument is needed
    // because std::max takes two values of one type.
    return int(std::max<qint64>(0, item->presetArrayCount()));
}

QVariant CellInspectorPresetsController::objectValue(int column, int row) const
{
    const auto item = _onlyItem();
    if (!item)
        return {};
    // The prompt sits in the source column of row 0; the other cells return an invalid QVariant
    // and stay blank. Once the first corner is in, the same cell asks for the second.
    if (run_->detectingRange()) {
        if (row != 0 || column != PathColumn)
            return {};
        return run_->hasFirstCorner() ? kPromptTopRight : kPromptTopLeft;
    }
    const auto preset = _presetAtRow(item, row);
    if (!preset)
        return {};
    // A preset without a receiver still shows its name, with an empty source and the check box
    // off.
    const auto receiver = preset->nodeReceiver();
    switch (column) {
    case PathColumn: return receiver ? receiver->srcString() : QString();
    case NameColumn: return preset->presetName();
    case EnabledColumn: return receiver && receiver->enabled() ? 1 : 0;
    default: return {};
    }
}

void CellInspectorPresetsController::setObjectValue(const QVariant& value, int column, int row)
{
    // During range learning row 0 is the prompt, and an edit let through here would land on the
    // first preset.
    if (!value.isValid() || value.isNull() || run_->detectingRange())
        return;
    const auto item = _firstItem();
    const auto preset = _presetAtRow(item, row);
    const auto receiver = preset ? preset->nodeReceiver() : nullptr;
    if (!receiver)
        return;
    using Source = std::pair<QString, bool>;
    // Source and enabled flag form one undo value because typing a source also switches the
    // receiver on. From {"/a", off}, typing "/b" writes {"/b", on}, and undo has to bring back
    // both halves. The flag is written last, so it has the final word.
    const std::function<Source(BoolNodeReceiver&)> read = [](BoolNodeReceiver& r) { return Source{r.srcString(), r.enabled()}; };
    const std::function<void(BoolNodeReceiver&, const Source&)> write = [](BoolNodeReceiver& r, const Source& s) {
        r.setSrcString(s.first);
        r.setEnabled(s.second);
    };
    switch (column) {
    case PathColumn:
        CellInsp::editWithUndo<BoolNodeReceiver, Source>(QStringLiteral("Preset Source"), {receiver}, read, write, Source{value.toString(), true});
        break;
    case NameColumn: {
        const QString name = value.toString();
        // An unchanged name leaves before an undo step is recorded for it, and it is compared
        // before the uniqueness test, which is about other presets.
        if (name.isEmpty() || name == preset->presetName() || !item->isThisPresetNameUnique(name))
            return;
        // The undo puts the old name back only while no other preset took it meanwhile.
        CellInsp::editWithUndo<PLUIObjectPreset, QString>(
            QStringLiteral("Rename Preset"), {preset}, [](PLUIObjectPreset& p) { return p.presetName(); },
            [](PLUIObjectPreset& p, const QString& n) {
                // A preset that has no item has no siblings to clash with, so its name is written
                // without the test.
                if (const auto owner = p.object(); !owner || owner->isThisPresetNameUnique(n))
                    p.setPresetName(n);
            },
            name);
        break;
    }
    case EnabledColumn:
        // The source is passed on unchanged. Only the value 1 enables, matching the 1 and 0 that
        // objectValue returns; any other number disables.
        CellInsp::editWithUndo<BoolNodeReceiver, Source>(QStringLiteral("Preset Enable"), {receiver}, read, write,
                                                         Source{receiver->srcString(), value.toInt() == 1});
        break;
    default: break;
    }
}

void CellInspectorPresetsController::selectRow(int row)
{
    if (!tableView_)
        return;
    // A negative row becomes an empty list, which clears the selection. selectionDidChange is then
    // called by hand, so the latent row and the item have followed by the time this returns.
    CellInspTableModel::selectRowsQuietly(tableView_, row >= 0 ? QList<int>{row} : QList<int>());
    selectionDidChange();
}

void CellInspectorPresetsController::selectionDidChange()
{
    // Takes the row from the table and not from the caller, so what is remembered is what really
    // got selected.
    latentTableSelectionIndex_ = selectedRow();
    pushTableSelectionToInspector();
}

void CellInspectorPresetsController::pushTableSelectionToInspector()
{
    // An index of -1 means no preset is inspected. The prompt row stands for no preset, so it is
    // reported that way too.
    if (const auto item = _firstItem())
        item->inspectPresetAtIndex(run_->detectingRange() ? -1 : selectedRow());
}

void CellInspectorPresetsController::popLatentTableSelectionIndex()
{
    // A latent index of -1 falls back to row 0, and whatever the table then has selected becomes
    // the new latent index. The item is not told here; that is left to
    // pushTableSelectionToInspector.
    if (tableView_)
        CellInspTableModel::selectRowsQuietly(tableView_, {latentTableSelectionIndex_ > 0 ? latentTableSelectionIndex_ : 0});
    latentTableSelectionIndex_ = selectedRow();
}

QMimeData* CellInspectorPresetsController::writeRow(int row) const
{
    return run_->detectingRange() ? nullptr : CellInsp::rowDragData(QString::fromLatin1(kDragType), row);
}

bool CellInspectorPresetsController::acceptDrop(const QMimeData* data, int row)
{
    const int from = CellInsp::draggedRow(data, QString::fromLatin1(kDragType));
    const auto item = _firstItem();
    // Turns away a row dropped on itself and drops onto the prompt, where row numbers do not stand
    // for presets.
    if (from < 0 || from == row || !item || run_->detectingRange())
        return false;
    const int to = CellInsp::dropDestination(from, row, int(std::max<qint64>(0, item->presetArrayCount())));
    // The item's views lay out their preset buttons in the new order.
    if (to < 0 || !item->movePresetAtIndex(from, to))
        return false;
    // The reload has to come before the selection, so that row "to" already shows the moved
    // preset.
    reloadTable();
    selectRow(to);
    return true;
}

// ---------------------------------------------------------------- actions

void CellInspectorPresetsController::newButtonUsed()
{
    const auto item = _firstItem();
    if (!item)
        return;
    const auto preset = item->createNewPreset();
    // The new preset starts out holding the item's present state, the same kind of snapshot that
    // updateButtonUsed stores later.
    if (preset)
        preset->setSnap(item->createLocalSnapshot());
    // Assumes the new preset is last: with 3 presets after the call, index 2.
    // selectAndScrollToNewPreset replaces this with the real position when it finds the preset.
    latentTableSelectionIndex_ = int(item->presetArrayCount()) - 1;
    selectAndScrollToNewPreset(preset);
}

void CellInspectorPresetsController::updateButtonUsed()
{
    const auto item = _firstItem();
    const auto preset = _presetAtRow(item, selectedRow());
    if (!preset)
        return;
    const QVariantMap snapshot = item->createLocalSnapshot();
    // An empty snapshot must not wipe out the one the preset already holds.
    if (snapshot.isEmpty())
        return;
    preset->setSnap(snapshot);
}

void CellInspectorPresetsController::deleteButtonUsed()
{
    const auto item = _firstItem();
    const int row = selectedRow();
    // The guard on range learning keeps a selected prompt row from deleting the first preset.
    if (item && row >= 0 && !run_->detectingRange())
        item->deletePresetAtIndex(row);
}

void CellInspectorPresetsController::showPresetButtonUsed()
{
    if (const auto item = _firstItem(); item && showPresetButton_)
        item->setShowPresetButtons(showPresetButton_->isChecked());
}

void CellInspectorPresetsController::ignoreReceiversButtonUsed()
{
    if (const auto item = _firstItem(); item && ignoreReceiversIfNotVisibleButton_)
        item->setIgnoreReceiversIfNotVisible(ignoreReceiversIfNotVisibleButton_->isChecked());
}

void CellInspectorPresetsController::oscNodeChosen(const QString& address)
{
    // Range learning counts as no preset, because the selected row is then the prompt and the
    // address would go to an unrelated receiver.
    const auto preset = run_->detectingRange() ? nullptr : _presetAtRow(_firstItem(), selectedRow());
    const auto receiver = preset ? preset->nodeReceiver() : nullptr;
    if (!receiver)
        return;
    CellInsp::applyChosenNode(*receiver, address);
    reloadTable();
}

void CellInspectorPresetsController::selectAndScrollToNewPreset(const std::shared_ptr<PLUIObjectPreset>& preset)
{
    const auto item = _firstItem();
    if (!preset || !tableView_ || !item)
        return;
    // The position is looked up instead of assumed to be the last, since the owner's menu command
    // calls this too. A preset that is not in the list gives -1 and nothing changes.
    const int row = int(item->presets().indexOf(preset));
    if (row < 0)
        return;
    latentTableSelectionIndex_ = row;
    owner_.setTablesNeedRefresh(true);
    reloadTable();
    // The table can have fewer rows than the item has presets: numberOfRows gives 0 with several
    // objects inspected and 1 during range learning.
    if (model_ && row < model_->rowCount())
        tableView_->scrollTo(model_->index(row, 0));
}

// ---------------------------------------------------------------- learning

void CellInspectorPresetsController::setDetectStyle(int style)
{
    detectStyle_ = style;
    // When the pop-up's own action calls this, the index already matches and is not set again;
    // other callers get the pop-up moved along.
    if (detectStylePUB_ && detectStylePUB_->indexOfSelectedItem() != style)
        detectStylePUB_->selectItemAtIndex(style, false);
}

void CellInspectorPresetsController::setDetectKind(int kind)
{
    detectKind_ = kind;
    // The run has to know the kind at once, whereas the style is handed over only when
    // detectButtonUsed calls start.
    run_->setDetectKind(kind);
    if (detectKindButton_ && detectKindButton_->indexOfSelectedItem() != kind)
        detectKindButton_->selectItemAtIndex(kind, false);
}

int CellInspectorPresetsController::detectStyle() const
{
    return detectStylePUB_ ? int(detectStylePUB_->indexOfSelectedItem()) : detectStyle_;
}

int CellInspectorPresetsController::detectKind() const
{
    return detectKindButton_ ? int(detectKindButton_->indexOfSelectedItem()) : detectKind_;
}

bool CellInspectorPresetsController::detectSwitchOn() const
{
    return detectButton_ ? detectButton_->boolValue() : detectSwitch_;
}

void CellInspectorPresetsController::_setDetectSwitch(bool on)
{
    detectSwitch_ = on;
    // Set without firing, because detectButtonUsed itself calls this and a fired action would lead
    // straight back into it.
    if (detectButton_)
        detectButton_->setBoolValue(on, false);
}

void CellInspectorPresetsController::_endRun()
{
    run_->stop();
    _setDetectSwitch(false);
}

void CellInspectorPresetsController::detectButtonUsed()
{
    const auto item = _firstItem();
    // With no presets there is nothing to learn into, so the switch the user just pressed is put
    // back to off.
    if (!item || item->presetArrayCount() <= 0) {
        _setDetectSwitch(false);
        return;
    }
    int row = selectedRow();
    if (row < 0) {
        row = 0;
        selectRow(0);
    }
    const auto preset = _presetAtRow(item, row);
    if (!preset)
        return;
    const int kind = detectKind();
    const int style = detectStyle();
    run_->setDetectKind(kind);
    // The run's lock is taken and released inside start: learning begins with no lock held.
    run_->start(style);
    // These two styles take several presses, so the switch stays on until _endRun. The single
    // style needs one press, which the preset's own receiver picks up.
    if (style == DetectStyleContinuous || style == DetectStyleRange) {
        _setDetectSwitch(true);
        // Both styles fill presets from the top: with row 3 selected, the first press still
        // belongs to preset 0.
        if (row != 0)
            selectRow(0);
    } else {
        _setDetectSwitch(false);
        if (const auto listener = preset->nodeReceiver())
            startDetectOfKind(*listener, kind);
    }
    reloadTable();
}

void CellInspectorPresetsController::applyDetectionOnMain(const CellPresetDetection& detection)
{
    if (!tableView_ || !detection.rxr)
        return;
    const auto item = _firstItem();
    if (!item)
        return;
    // Detections are captured on the input thread, so the run may have been stopped or restarted
    // by the time one arrives here. One whose receiver is no longer the run's own is dropped,
    // apart from the redraw.
    if (!run_->isDetectRxr(detection.rxr)) {
        reloadTable();
        return;
    }
    const qint64 count = std::max<qint64>(0, item->presetArrayCount());
    // In the continuous style the selected row is the cursor, so the user can redirect the next
    // press by clicking another row.
    if (detection.detectingCont) {
        int row = selectedRow();
        if (row < 0) {
            row = 0;
            selectRow(0);
        }
        bool done = false;
        // A repeated address neither writes nor advances, so one control sending several times
        // does not fill several presets.
        if (!detection.repeatsAnAddress()) {
            // A cell being edited keeps what was typed before the row moves on.
            if (tableView_->editingRow() >= 0)
                tableView_->setFocus(Qt::OtherFocusReason);
            const auto preset = _presetAtRow(item, row);
            if (const auto receiver = preset ? preset->nodeReceiver() : nullptr)
                applyDetectedAddress(detection, *receiver);
            // With 3 presets, presses on rows 0 and 1 move the selection to 1 and 2; the press on
            // row 2 clears it and ends the run. A preset without a receiver is passed over but
            // still uses up a press.
            if (row + 1 < count) {
                selectRow(row + 1);
            } else {
                selectRow(-1);
                done = true;
            }
        }
        owner_.setTablesNeedRefresh(true);
        if (done)
            _endRun();
        reloadTable();
        return;
    }
    if (detection.detectingRange) {
        // The first corner alone changes no preset; the reload only brings up the second prompt.
        if (!detection.completesRange()) {
            reloadTable();
            return;
        }
        // Keeps one entry per preset, null where there is no receiver, so positions in the list
        // match positions in the table.
        std::vector<std::shared_ptr<PLNodeReceiver>> targets;
        for (const auto& preset : item->presets())
            targets.push_back(preset ? preset->nodeReceiver() : nullptr);
        applyDetectedRange(detection, targets);
        // Stopped before the reload, because numberOfRows and objectValue ask the run whether to
        // show the prompt or the presets.
        _endRun();
        reloadTable();
        owner_.setTablesNeedRefresh(true);
    }
}

// ---------------------------------------------------------------- owner

void CellInspectorPresetsController::refresh()
{
    reloadTable();
    const auto item = _firstItem();
    // A run belongs to the item it was started on; left running, it would write its next address
    // into the newly inspected one. The stored raw pointer is only compared here.
    if (item.get() != lastInspectedObj_)
        _endRun();
    lastInspectedObj_ = item.get();
    // setChecked does not emit clicked, the signal the check boxes are connected to, so showing
    // the item's state does not write it back.
    if (item && showPresetButton_)
        showPresetButton_->setChecked(item->showPresetButtons());
    if (ignoreReceiversIfNotVisibleButton_)
        ignoreReceiversIfNotVisibleButton_->setChecked(item && item->ignoreReceiversIfNotVisible());
}

void CellInspectorPresetsController::hideFromInspectors()
{
    // The table's selection and the latent row are left alone, so pushTableSelectionToInspector
    // can restore the inspected preset later.
    if (const auto item = _firstItem())
        item->inspectPresetAtIndex(-1);
}

void CellInspectorPresetsController::hardwareLearnSelectFirstRow()
{
    const auto item = _firstItem();
    // A row the user has already selected is kept; row 0 is only the fallback, and only if it
    // exists.
    if (item && selectedRow() < 0 && item->presetArrayCount() > 0)
        selectRow(0);
}
