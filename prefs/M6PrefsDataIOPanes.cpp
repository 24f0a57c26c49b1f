/*
 * Provides the OSC and MIDI preference panes: port and source tables, learn options and, in each,
 * a box of dedicated sources. The tables hold no data of their own. An edit, a button or a
 * notification leads to the model, and the table is then rebuilt from it, so that table rows and
 * model indexes stay equal. Each pane has a reloading_ flag that tells its own rebuilding apart
 * from a user's edit. The MIDI pane also opens one reusable editor popover, whose apply handler is
 * set anew for every use.
 */
#include "prefs/M6PrefsDataIOPanes.h"

#include "platform/foundation/NotificationCenter.h"
#include "prefs/M6DedicatedMIDISourcePopoverController.h"
#include "prefs/M6DedicatedSourcesBox.h"
#include "prefs/models/PrefsDefaults.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Starts with no rows; the reload methods add them. Selection is limited to one whole row, which
// suits the delete methods, as they act on a single current row.
QTableWidget* table(QWidget* parent, const char* name, const QStringList& columns)
{
    auto* t = new QTableWidget(0, int(columns.size()), parent);
    t->setObjectName(QString::fromLatin1(name));
    t->setHorizontalHeaderLabels(columns);
    t->horizontalHeader()->setStretchLastSection(true);
    t->verticalHeader()->hide();
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    // A cell opens for editing on a double click or the edit key, so a single click only selects.
    t->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    return t;
}

// The title is decoded as UTF-8 because the minus used here is not the ASCII hyphen. The fixed
// width keeps the plus and minus buttons equal.
QPushButton* barButton(QWidget* parent, const char* name, const char* title)
{
    auto* b = new QPushButton(QString::fromUtf8(title), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setFixedWidth(32);
    return b;
}

// The stretch at the end takes up the spare width and keeps the two buttons at the left.
QHBoxLayout* bar(QPushButton* plus, QPushButton* minus)
{
    auto* row = new QHBoxLayout;
    row->addWidget(plus);
    row->addWidget(minus);
    row->addStretch(1);
    return row;
}

} // namespace

// The manager is needed twice: first for model_, then for the dedicated sources box, into which it
// is moved. The parameter must not be read after that move.
M6OSCPrefsController::M6OSCPrefsController(QWidget* parent, M5OSCManager::Ptr manager)
    : M6PrefsPaneController(QString(), parent), model_(manager)
{
    setIdentity(QStringLiteral("OSC"), QStringLiteral("OSC"), QStringLiteral("osc-prefs"));
    dedicated_ = new M6DedicatedSourcesBox(PrefsDedicatedSources::Kind::OSC, std::move(manager), this);
    oscRegexToggle_ = new QCheckBox(QStringLiteral("Match incoming addresses as patterns"), this);
    oscRegexToggle_->setObjectName(QStringLiteral("oscRegexToggle"));
    inPortTableView_ = table(this, "inPortTableView", {QStringLiteral("Input Port")});
    outPortTableView_ = table(this, "outPortTableView",
                              {QStringLiteral("Address"), QStringLiteral("Port"), QStringLiteral("Name")});
    auto* inPlus = barButton(this, "inPortPlus", "+");
    auto* inMinus = barButton(this, "inPortMinus", "−");
    auto* outPlus = barButton(this, "outPortPlus", "+");
    auto* outMinus = barButton(this, "outPortMinus", "−");
    // The ids are the values that get stored: idClicked passes them on to setTriggerMode, and the
    // load uses them to find the button. Pressing the second button, for example, stores 1.
    toggleOrValMatrix_ = new QButtonGroup(this);
    auto* toggle = new QRadioButton(QStringLiteral("Learned buttons toggle on input"), this);
    toggle->setObjectName(QStringLiteral("toggleOrValRow0"));
    auto* follow = new QRadioButton(QStringLiteral("Learned buttons follow the value"), this);
    follow->setObjectName(QStringLiteral("toggleOrValRow1"));
    toggleOrValMatrix_->addButton(toggle, 0);
    toggleOrValMatrix_->addButton(follow, 1);
    oscqEnabledButton_ = new QCheckBox(QStringLiteral("Run the OSCQuery server"), this);
    oscqEnabledButton_->setObjectName(QStringLiteral("oscqEnabledButton"));
    oscqStatusField_ = new QLabel(this);
    oscqStatusField_->setObjectName(QStringLiteral("oscqStatusField"));
    // The status text is HTML and may hold a link. Rich text renders it, the external links
    // setting makes Qt open it, and the interaction flags let it be reached by keyboard and the
    // text be selected.
    oscqStatusField_->setTextFormat(Qt::RichText);
    oscqStatusField_->setOpenExternalLinks(true);
    oscqStatusField_->setTextInteractionFlags(Qt::TextBrowserInteraction);

    auto* ports = new QHBoxLayout;
    auto* inCol = new QVBoxLayout;
    inCol->addWidget(new QLabel(QStringLiteral("Inputs"), this));
    inCol->addWidget(inPortTableView_, 1);
    inCol->addLayout(bar(inPlus, inMinus));
    auto* outCol = new QVBoxLayout;
    outCol->addWidget(new QLabel(QStringLiteral("Outputs"), this));
    outCol->addWidget(outPortTableView_, 1);
    outCol->addLayout(bar(outPlus, outMinus));
    ports->addLayout(inCol, 1);
    ports->addLayout(outCol, 3);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(ports, 1);
    layout->addWidget(dedicated_, 1);
    layout->addWidget(oscRegexToggle_);
    layout->addWidget(toggle);
    layout->addWidget(follow);
    layout->addWidget(oscqEnabledButton_);
    layout->addWidget(oscqStatusField_);

    connect(oscRegexToggle_, &QCheckBox::clicked, this, [this] { oscRegexToggleUsed(); });
    connect(toggleOrValMatrix_, &QButtonGroup::idClicked, this, [this](int row) { toggleOrValMatrixUsed(row); });
    connect(oscqEnabledButton_, &QCheckBox::clicked, this, [this] { oscqEnableButtonUsed(); });
    connect(inPlus, &QPushButton::clicked, this, [this] { createNewInPortPressed(); });
    connect(inMinus, &QPushButton::clicked, this, [this] { deleteSelectedInPortPressed(); });
    connect(outPlus, &QPushButton::clicked, this, [this] { createNewOutPortPressed(); });
    connect(outMinus, &QPushButton::clicked, this, [this] { deleteSelectedOutPortPressed(); });
    // itemChanged fires for changes made by code as well as by the user, unlike the clicked
    // signals above, so both handlers have to test reloading_ first.
    connect(inPortTableView_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* i) { inCellEdited(i); });
    connect(outPortTableView_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* i) { outCellEdited(i); });
    // The output list also changes from elsewhere (zero-conf peers, restores).
    outPortsObserver_ = PLObserverToken(NotificationCenter::defaultCenter().addMainThreadObserver(
        QStringLiteral("OSCOutPortsChangedNotification"), nullptr, [this](const PLNotification&) { reloadOutPorts(); }));
}

// The open cell edit is dropped before the keys are cleared, and the order matters: an edit
// finished afterwards could bring back a value that was just removed.
void M6OSCPrefsController::clearPreferences()
{
    dedicated_->discardOpenCellEdit();
    PrefsDefaults::clearKeys(PrefsOSC::keys());
}

// Reads the scalar settings in one struct, then rebuilds both port tables and the dedicated box,
// which are not part of it.
void M6OSCPrefsController::loadPreferencesForceRestoreDefaults(bool force)
{
    const PrefsOSC::Shown s = model_.load(force);
    oscRegexToggle_->setChecked(s.regex);
    // Any mode other than 0 selects the second button: 0 gives id 0, while 1 and 2 both give id 1.
    // One button is therefore checked after every load.
    if (QAbstractButton* r = toggleOrValMatrix_->button(s.triggerMode != 0 ? 1 : 0))
        r->setChecked(true);
    oscqEnabledButton_->setChecked(s.oscqEnabled);
    _updateOSCQStatusField();
    reloadInPorts();
    reloadOutPorts();
    dedicated_->refresh();
}

// The flag stays up for the whole rebuild because setItem emits itemChanged. Without it
// inCellEdited would run for the first cell filled, reload again, and never come to an end.
void M6OSCPrefsController::reloadInPorts()
{
    reloading_ = true;
    const int n = model_.inPortCount();
    // Rows have to exist before setItem can fill them. Setting the count also drops surplus rows
    // after a removal.
    inPortTableView_->setRowCount(n);
    for (int r = 0; r < n; ++r)
        inPortTableView_->setItem(r, 0, new QTableWidgetItem(QString::number(model_.inPortAt(r))));
    reloading_ = false;
}

// Also runs from the notification observer, so it can rebuild the table when nothing was done in
// this pane.
void M6OSCPrefsController::reloadOutPorts()
{
    reloading_ = true;
    const int n = model_.outPortCount();
    outPortTableView_->setRowCount(n);
    for (int r = 0; r < n; ++r) {
        outPortTableView_->setItem(r, 0, new QTableWidgetItem(model_.outAddressAt(r)));
        outPortTableView_->setItem(r, 1, new QTableWidgetItem(QString::number(model_.outPortAt(r))));
        outPortTableView_->setItem(r, 2, new QTableWidgetItem(model_.outLabelAt(r)));
    }
    reloading_ = false;
}

// The reload replaces and deletes the items, including the one passed in, so item must not be used
// after it.
void M6OSCPrefsController::inCellEdited(QTableWidgetItem* item)
{
    if (reloading_)
        return;
    if (!model_.setInPort(item->row(), item->text()))
        QApplication::beep();
    // A refused number shows the port in force again.
    reloadInPorts();
}

void M6OSCPrefsController::outCellEdited(QTableWidgetItem* item)
{
    if (reloading_)
        return;
    // The row is copied out once and serves as the model's index; this holds because the table is
    // rebuilt in model order.
    const int row = item->row();
    bool ok = false;
    switch (item->column()) {
    case 0: ok = model_.setOutAddress(row, item->text()); break;
    case 1: ok = model_.setOutPort(row, item->text()); break;
    // Column 2, the name, is what reaches the default case. A new column needs a case of its own,
    // or its text would be stored as the label.
    default: ok = model_.setOutLabel(row, item->text()); break;
    }
    // A refusal only beeps; the reload below runs either way and puts the model's values back in
    // the row.
    if (!ok)
        QApplication::beep();
    reloadOutPorts();
}

void M6OSCPrefsController::oscRegexToggleUsed()
{
    PrefsOSC::setRegex(oscRegexToggle_->isChecked());
}

void M6OSCPrefsController::toggleOrValMatrixUsed(int row)
{
    PrefsOSC::setTriggerMode(row);
}

// The status is fetched after the setter has run. It is a snapshot: nothing in this pane refreshes
// it again until the next press or load.
void M6OSCPrefsController::oscqEnableButtonUsed()
{
    PrefsOSC::setOSCQueryEnabled(oscqEnabledButton_->isChecked());
    _updateOSCQStatusField();
}

// The model chooses the new port and may refuse to add one. The table is reloaded in both cases,
// so it shows what the model holds.
void M6OSCPrefsController::createNewInPortPressed()
{
    if (!model_.addInPort())
        QApplication::beep();
    reloadInPorts();
}

// currentRow() is -1 when the table has no current cell, as when it is empty; the press then does
// nothing.
void M6OSCPrefsController::deleteSelectedInPortPressed()
{
    const int row = inPortTableView_->currentRow();
    if (row < 0)
        return;
    model_.removeInPort(row);
    reloadInPorts();
}

void M6OSCPrefsController::createNewOutPortPressed()
{
    if (!model_.addOutPort())
        QApplication::beep();
    reloadOutPorts();
}

// Same steps as for an input port: the row is the model's index, and the rows after it move up in
// the reload.
void M6OSCPrefsController::deleteSelectedOutPortPressed()
{
    const int row = outPortTableView_->currentRow();
    if (row < 0)
        return;
    model_.removeOutPort(row);
    reloadOutPorts();
}

void M6OSCPrefsController::_updateOSCQStatusField()
{
    oscqStatusField_->setText(PrefsOSC::oscqStatusHTML());
}

// ---------------------------------------------------------------- MIDI

M6MIDIPrefsController::M6MIDIPrefsController(QWidget* parent, M5MIDIManager::Ptr manager)
    : M6PrefsPaneController(QString(), parent), model_(manager), midi_(manager)
{
    // midi_ holds on to the manager because the popover is created much later, when the parameter
    // has long been moved from.
    setIdentity(QStringLiteral("MIDI"), QStringLiteral("MIDI"), QStringLiteral("midi-prefs"));
    dedicated_ = new M6DedicatedSourcesBox(PrefsDedicatedSources::Kind::MIDI, std::move(manager), this);
    dedicated_->addHandler = [this](QWidget* sender) { addDedicatedPressed(sender); };
    // Key and name together tell which source is edited; anchor and cell only say where the
    // popover opens.
    dedicated_->editHandler = [this](const PrefsDedicatedSources::Row& row, QWidget* anchor, const QRect& cell) {
        _showSourcePopoverForRow(row.key, row.name, anchor, cell);
    };
    sourcesTableView_ = table(this, "sourcesTableView", {QStringLiteral("Source"), QStringLiteral("Enabled")});
    naturalNoteNamesButton_ = new QCheckBox(QStringLiteral("Show notes by name (C3)"), this);
    naturalNoteNamesButton_->setObjectName(QStringLiteral("naturalNoteNamesButton"));
    fourteenBitButton_ = new QCheckBox(QStringLiteral("14-bit control changes"), this);
    fourteenBitButton_->setObjectName(QStringLiteral("fourteenBitButton"));
    toggleOrValMatrix_ = new QButtonGroup(this);
    auto* toggle = new QRadioButton(QStringLiteral("Learned buttons toggle on input"), this);
    toggle->setObjectName(QStringLiteral("midiToggleOrValRow0"));
    auto* follow = new QRadioButton(QStringLiteral("Learned buttons follow the value"), this);
    follow->setObjectName(QStringLiteral("midiToggleOrValRow1"));
    toggleOrValMatrix_->addButton(toggle, 0);
    toggleOrValMatrix_->addButton(follow, 1);
    defaultClockPopUp_ = new QComboBox(this);
    defaultClockPopUp_->setObjectName(QStringLiteral("defaultClockPopUp"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Sources"), this));
    layout->addWidget(sourcesTableView_, 1);
    layout->addWidget(dedicated_, 2);
    layout->addWidget(naturalNoteNamesButton_);
    layout->addWidget(fourteenBitButton_);
    layout->addWidget(toggle);
    layout->addWidget(follow);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Default clock source:"), defaultClockPopUp_);
    layout->addLayout(form);

    connect(naturalNoteNamesButton_, &QCheckBox::clicked, this,
            [this] { PrefsMIDI::setNaturalNoteNames(naturalNoteNamesButton_->isChecked()); });
    connect(fourteenBitButton_, &QCheckBox::clicked, this, [this] { PrefsMIDI::setFourteenBit(fourteenBitButton_->isChecked()); });
    connect(toggleOrValMatrix_, &QButtonGroup::idClicked, this, [](int row) { PrefsMIDI::setTriggerMode(row); });
    connect(defaultClockPopUp_, &QComboBox::activated, this,
            [this] { PrefsMIDI::setClockSource(defaultClockPopUp_->currentText()); });
    // Only the check box column is stored. The row is the model's index, and the reload shows the
    // state the model really took, even if it differs from the tick.
    connect(sourcesTableView_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (reloading_ || item->column() != 1)
            return;
        model_.setSourceEnabled(item->row(), item->checkState() == Qt::Checked);
        reloadSources();
    });
    // A change in the MIDI setup can alter the number and order of sources, so the whole table is
    // rebuilt rather than one row.
    setupObserver_ = PLObserverToken(NotificationCenter::defaultCenter().addMainThreadObserver(
        QStringLiteral("MirxMIDISetupChangedNotification"), nullptr, [this](const PLNotification&) { reloadSources(); }));
}

void M6MIDIPrefsController::clearPreferences()
{
    dedicated_->discardOpenCellEdit();
    PrefsDefaults::clearKeys(PrefsMIDI::keys());
}

// The popover is placed in screen coordinates and has to be hidden along with the pane. It does
// not exist until the first add or edit, hence the null check.
void M6MIDIPrefsController::hideEvent(QHideEvent* event)
{
    if (sourcePopoverCtrlr_)
        sourcePopoverCtrlr_->hide();
    M6PrefsPaneController::hideEvent(event);
}

void M6MIDIPrefsController::loadPreferencesForceRestoreDefaults(bool force)
{
    const PrefsMIDI::Shown s = model_.load(force);
    naturalNoteNamesButton_->setChecked(s.naturalNoteNames);
    fourteenBitButton_->setChecked(s.fourteenBit);
    // The stored mode is used as the button id as it stands. For a value other than 0 or 1,
    // button() returns null and the earlier choice remains.
    if (QAbstractButton* r = toggleOrValMatrix_->button(s.triggerMode))
        r->setChecked(true);
    // The list is emptied first, or each load would append the same names again. Choosing the
    // index from code does not emit activated, so nothing is written back.
    defaultClockPopUp_->clear();
    defaultClockPopUp_->addItems(s.clockSources);
    defaultClockPopUp_->setCurrentIndex(s.clockSource);
    reloadSources();
    dedicated_->refresh();
}

// Creates the popover at the first request and keeps it for later ones, so every path that shows
// it calls this first.
void M6MIDIPrefsController::_makeSourcePopover()
{
    if (sourcePopoverCtrlr_)
        return;
    sourcePopoverCtrlr_ = new M6DedicatedMIDISourcePopoverController(midi_, this);
    QPointer<M6MIDIPrefsController> self(this);
    // The editor's Listen and the pane's Detect New never run together.
    sourcePopoverCtrlr_->willListenHandler = [self] {
        if (self)
            self->dedicated_->stopDetecting();
    };
}

// Opens the popover at the bottom left of the given rectangle, in the anchor's coordinates; a 32
// by 24 button at the origin gives (0, 23). Without an anchor it opens at the pane's own top left
// corner. The popover must have been created already.
void M6MIDIPrefsController::showPopover(QWidget* anchor, const QRect& rect)
{
    const QPoint below = anchor ? anchor->mapToGlobal(rect.bottomLeft()) : mapToGlobal(QPoint());
    // The size is worked out again on each opening, since creating and editing configure the
    // popover differently.
    sourcePopoverCtrlr_->adjustSize();
    sourcePopoverCtrlr_->move(below);
    sourcePopoverCtrlr_->show();
    sourcePopoverCtrlr_->raise();
    sourcePopoverCtrlr_->activateWindow();
}

void M6MIDIPrefsController::addDedicatedPressed(QWidget* sender)
{
    _makeSourcePopover();
    sourcePopoverCtrlr_->configureForCreate();
    // Replaces the handler of any earlier use, so that an edit's handler cannot run for a new
    // source.
    sourcePopoverCtrlr_->applyHandler = [this](const QString& key, const QString& name, const QString& note) {
        // An open cell edit is settled before the model changes and the box is refreshed, so it is
        // dealt with against the list it was begun in.
        dedicated_->settleOpenCellEdit();
        if (!dedicated_->model().createSource(key, name, note))
            QApplication::beep();
        // A new source may not match the search text in force and would then be missing from the
        // list. Editing leaves the search alone.
        dedicated_->clearSearch();
        dedicated_->refresh();
        sourcePopoverCtrlr_->hide();
    };
    showPopover(sender, sender ? sender->rect() : QRect());
}

void M6MIDIPrefsController::_showSourcePopoverForRow(const QString& key, const QString& name, QWidget* anchor,
                                                     const QRect& cell)
{
    _makeSourcePopover();
    sourcePopoverCtrlr_->configureForSourceKey(key, name);
    // Key and name are captured by value, because the references end with this call while the
    // handler runs later. They name the source as it was when the popover opened, even if both are
    // changed in it.
    sourcePopoverCtrlr_->applyHandler = [this, key, name](const QString& newKey, const QString& newName,
                                                          const QString& note) {
        dedicated_->settleOpenCellEdit();
        // A refused edit beeps, but the popover still closes and the refreshed box shows the
        // model's version.
        if (!dedicated_->model().applyEdit(key, name, newKey, newName, note))
            QApplication::beep();
        dedicated_->refresh();
        sourcePopoverCtrlr_->hide();
    };
    showPopover(anchor, cell);
}

void M6MIDIPrefsController::reloadSources()
{
    reloading_ = true;
    const int n = model_.sourceCount();
    sourcesTableView_->setRowCount(n);
    for (int r = 0; r < n; ++r) {
        auto* name = new QTableWidgetItem(model_.sourceNameAt(r));
        // The name is for reading only; taking away this flag stops a double click from opening a
        // text editor on it.
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        sourcesTableView_->setItem(r, 0, name);
        auto* enabled = new QTableWidgetItem;
        // The flags are set outright, without ItemIsEditable, so the cell offers a check box and
        // no text editing.
        enabled->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        enabled->setCheckState(model_.sourceEnabledAt(r) ? Qt::Checked : Qt::Unchecked);
        sourcesTableView_->setItem(r, 1, enabled);
    }
    // Lowered only after the last row, as setItem reports each new cell through itemChanged.
    reloading_ = false;
}
