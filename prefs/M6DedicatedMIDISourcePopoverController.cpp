/*
 * Keeps a form object and a set of Qt controls in step while a MIDI source is described. Edits run
 * from the controls into the form and on to the preview, status and Apply button; configuring runs
 * the other way, with a flag that stops the controls from writing back meanwhile. Listening adds
 * two notification observers, which pass what they heard to the main thread, where it is ignored
 * if listening has ended. Closing, applying and configuring all end listening first.
 */
#include "prefs/M6DedicatedMIDISourcePopoverController.h"

#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/osc/OSCNode.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

M6DedicatedMIDISourcePopoverController::M6DedicatedMIDISourcePopoverController(M5MIDIManager::Ptr manager, QWidget* parent)
    : QWidget(parent, Qt::Dialog), midi_(std::move(manager))
{
    setObjectName(QStringLiteral("M6DedicatedMIDISourcePopoverController"));
    setWindowTitle(QStringLiteral("Dedicated MIDI Source"));
    nameField_ = new QLineEdit(this);
    nameField_->setObjectName(QStringLiteral("nameField"));
    nameField_->setPlaceholderText(QStringLiteral("Automatic"));
    noteField_ = new QLineEdit(this);
    noteField_->setObjectName(QStringLiteral("noteField"));
    typePopUp_ = new QComboBox(this);
    typePopUp_->setObjectName(QStringLiteral("typePopUp"));
    const char* types[] = {"Path", "Note", "Control Change", "Pitch Wheel", "Channel Pressure", "Program Change",
                           "Device Timecode"};
    // The index is also stored as item data and is the type number the form uses, from 0 for Path
    // to 6 for Device Timecode, so the order of the names matters.
    for (int tag = 0; tag < 7; ++tag)
        typePopUp_->addItem(QString::fromLatin1(types[tag]), tag);
    channelLabel_ = new QLabel(QStringLiteral("Channel:"), this);
    channelLabel_->setObjectName(QStringLiteral("channelLabel"));
    channelPopUp_ = new QComboBox(this);
    channelPopUp_->setObjectName(QStringLiteral("channelPopUp"));
    for (int c = 1; c <= 16; ++c)
        channelPopUp_->addItem(QString::number(c));
    numberLabel_ = new QLabel(QStringLiteral("Number:"), this);
    numberLabel_->setObjectName(QStringLiteral("numberLabel"));
    numberStepper_ = new QSpinBox(this);
    numberStepper_->setObjectName(QStringLiteral("numberField"));
    numberStepper_->setRange(0, 127);
    devicePopUp_ = new QComboBox(this);
    devicePopUp_->setObjectName(QStringLiteral("devicePopUp"));
    customField_ = new QLineEdit(this);
    customField_->setObjectName(QStringLiteral("customField"));
    rawPreviewField_ = new QLabel(this);
    rawPreviewField_->setObjectName(QStringLiteral("rawPreviewField"));
    rawPreviewField_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    statusField_ = new QLabel(this);
    statusField_->setObjectName(QStringLiteral("statusField"));
    statusField_->setWordWrap(true);
    listenButton_ = new QPushButton(QStringLiteral("Listen"), this);
    listenButton_->setObjectName(QStringLiteral("listenButton"));
    applyButton_ = new QPushButton(QStringLiteral("Create"), this);
    applyButton_->setObjectName(QStringLiteral("applyButton"));
    applyButton_->setDefault(true);

    auto* source = new QHBoxLayout;
    source->addWidget(channelLabel_);
    source->addWidget(channelPopUp_);
    source->addWidget(devicePopUp_, 1);
    source->addWidget(customField_, 1);
    source->addWidget(numberLabel_);
    source->addWidget(numberStepper_);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Type:"), typePopUp_);
    form->addRow(source);
    form->addRow(QStringLiteral("Source:"), rawPreviewField_);
    form->addRow(QStringLiteral("Name:"), nameField_);
    form->addRow(QStringLiteral("Note:"), noteField_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(listenButton_);
    buttons->addStretch(1);
    buttons->addWidget(applyButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(statusField_);
    layout->addLayout(buttons);

    // Shared by every input control. While the code itself fills the controls it does nothing;
    // otherwise the first control set would copy the remaining old values over the form.
    const auto changed = [this] {
        if (filling_)
            return;
        takeControls();
        updateModeVisibility();
        updatePreview();
    };
    // Connected after the lists above are filled, because adding the first item to an empty combo
    // box already changes its index.
    connect(typePopUp_, &QComboBox::currentIndexChanged, this, changed);
    connect(channelPopUp_, &QComboBox::currentIndexChanged, this, changed);
    connect(devicePopUp_, &QComboBox::currentIndexChanged, this, changed);
    connect(numberStepper_, &QSpinBox::valueChanged, this, changed);
    for (QLineEdit* f : {nameField_, noteField_, customField_})
        connect(f, &QLineEdit::textChanged, this, changed);
    connect(listenButton_, &QPushButton::clicked, this, [this] { listenPressed(); });
    connect(applyButton_, &QPushButton::clicked, this, [this] { applyPressed(); });
    // Comes last, since it uses every control made above.
    configureForCreate();
}

M6DedicatedMIDISourcePopoverController::~M6DedicatedMIDISourcePopoverController()
{
    // A call already queued for the main thread may still run later; it finds its QPointer null
    // and does nothing.
    detectObserver_.reset();
    dedicatedObserver_.reset();
}

void M6DedicatedMIDISourcePopoverController::configureForCreate()
{
    stopListening();
    form_.configureForCreate();
    applyButton_->setText(QStringLiteral("Create"));
    populateDevicePopUp();
    // Taken after the list is filled, so a new form starts with the first device, or with an empty
    // name if there is none.
    form_.device = devicePopUp_->currentText();
    showForm();
    statusField_->clear();
    updatePreview();
}

void M6DedicatedMIDISourcePopoverController::configureForSourceKey(const QString& key, const QString& publishedName)
{
    stopListening();
    // Notes are stored under the normalized key, so the lookup uses that while the form gets the
    // key as passed.
    const QString k = M5MIDIManager::normalizedSourceKey(key);
    const QString note = midi_ ? midi_->dedicatedNotesSnapshot().value(k).toString() : QString();
    populateDevicePopUp();
    // Set before the form reads the key, so that this default cannot overwrite a device the form
    // takes from it.
    form_.device = devicePopUp_->currentText();
    form_.configureForSourceKey(key, publishedName, note);
    applyButton_->setText(QStringLiteral("Apply"));
    showForm();
    statusField_->clear();
    updatePreview();
}

void M6DedicatedMIDISourcePopoverController::populateDevicePopUp()
{
    // Keeps the earlier state and puts it back at the end, so a caller that is itself filling the
    // controls stays protected. Clearing and adding items both change the index.
    const bool was = filling_;
    filling_ = true;
    devicePopUp_->clear();
    QStringList names;
    if (midi_) {
        // The virtual source comes first and by its short name; the others follow by full name,
        // with duplicates left out.
        if (const PLMIDINode::Ptr v = midi_->virtualSource())
            names << v->name();
        for (const PLMIDINode::Ptr& n : midi_->sourceArray().lockCreateArrayCopy())
            if (!names.contains(n->fullName()))
                names << n->fullName();
    }
    devicePopUp_->addItems(names);
    filling_ = was;
}

// Copies the form into the controls. As the change handler is muted meanwhile, the visibility is
// updated here, and callers refresh the preview themselves.
void M6DedicatedMIDISourcePopoverController::showForm()
{
    filling_ = true;
    typePopUp_->setCurrentIndex(typePopUp_->findData(form_.type));
    // Channels count from 1 and the list from 0: channel 16 is index 15, and a channel of 0 is
    // shown as 1.
    channelPopUp_->setCurrentIndex(std::clamp(form_.channel, 1, 16) - 1);
    numberStepper_->setValue(form_.number);
    if (form_.type == 6 && !form_.device.isEmpty()) {
        // A device that is not connected now is added to the list; without this the selection
        // would go empty and the next edit would lose the name.
        if (devicePopUp_->findText(form_.device) < 0)
            devicePopUp_->addItem(form_.device);
        devicePopUp_->setCurrentIndex(devicePopUp_->findText(form_.device));
    }
    customField_->setText(form_.customPath);
    nameField_->setText(form_.name);
    noteField_->setText(form_.note);
    filling_ = false;
    updateModeVisibility();
}

void M6DedicatedMIDISourcePopoverController::takeControls()
{
    // Hidden controls are read as well, so a number entered for a Note is still there after
    // switching to Path and back.
    form_.type = typePopUp_->currentData().toInt();
    form_.channel = channelPopUp_->currentIndex() + 1;
    form_.number = numberStepper_->value();
    form_.device = devicePopUp_->currentText();
    form_.customPath = customField_->text();
    form_.name = nameField_->text();
    form_.note = noteField_->text();
}

void M6DedicatedMIDISourcePopoverController::updateModeVisibility()
{
    const int t = form_.type;
    // One label serves three kinds of source. Types 1 to 5 have a channel, but only Note and
    // Control Change have a number too.
    channelLabel_->setText(t == 0 ? QStringLiteral("Path:") : t == 6 ? QStringLiteral("Device:") : QStringLiteral("Channel:"));
    customField_->setVisible(t == 0);
    devicePopUp_->setVisible(t == 6);
    channelPopUp_->setVisible(t >= 1 && t <= 5);
    numberLabel_->setVisible(t == 1 || t == 2);
    numberStepper_->setVisible(t == 1 || t == 2);
}

void M6DedicatedMIDISourcePopoverController::updatePreview()
{
    // Judged against the sources that are dedicated at this moment; without a manager the form is
    // checked against an empty map.
    const DedicatedMIDISourceForm::Verdict v = form_.verdict(midi_ ? midi_->dedicatedSourcesSnapshot() : QVariantMap());
    rawPreviewField_->setText(v.preview);
    // A status Listen set stays until the controls say something themselves.
    if (!v.status.isEmpty() || !listening_)
        statusField_->setText(v.status);
    applyButton_->setEnabled(v.applyEnabled);
}

QString M6DedicatedMIDISourcePopoverController::statusText() const
{
    return statusField_->text();
}

bool M6DedicatedMIDISourcePopoverController::applyEnabled() const
{
    return applyButton_->isEnabled();
}

void M6DedicatedMIDISourcePopoverController::applyPressed()
{
    takeControls();
    const QString key = form_.currentSourceKey();
    // This can be called without a click, so the button's state is checked here as well as the
    // key.
    if (key.isEmpty() || !applyButton_->isEnabled())
        return;
    // Done before the handler runs, as the handler may close the window.
    stopListening();
    if (applyHandler)
        applyHandler(key, form_.trimmedName(), form_.trimmedNote());
}

// --- listening

void M6DedicatedMIDISourcePopoverController::listenPressed()
{
    // The button is a toggle: a second press ends listening and removes the prompt.
    if (listening_) {
        stopListening();
        statusField_->clear();
        return;
    }
    // Called while listening_ is still false, so a handler that calls stopListening on this window
    // does not undo the start.
    if (willListenHandler)
        willListenHandler();
    listening_ = true;
    // The observers and the calls they queue can outlast the window. They hold this guarded
    // pointer, which is tested only on the main thread.
    QPointer<M6DedicatedMIDISourcePopoverController> self(this);
    auto& center = NotificationCenter::defaultCenter();
    // On the MIDI thread only the node's address is read; the controls change on main.
    detectObserver_ = PLObserverToken(center.addObserver(PLMIDIDetectNotification, nullptr, [self](const PLNotification& n) {
        const OSCNode::Ptr node = M5MIDIManager::nodeFromDetectNotification(n);
        const QString key = node ? DedicatedMIDISourceForm::sourceKeyFromDetectedAddress(node->fullName()) : QString();
        // A null key means that there was no node or that its address gave no key; listening
        // simply goes on.
        if (key.isNull())
            return;
        runOnMain([self, key] {
            if (self)
                self->heardKey(key);
        });
    }));
    dedicatedObserver_ = PLObserverToken(center.addObserver(PLMIDIDedicatedNotification, nullptr, [self](const PLNotification& n) {
        const OSCNode::Ptr node = M5MIDIManager::nodeFromDetectNotification(n);
        const QStringList parts = node ? node->fullNameArray() : QStringList();
        if (parts.isEmpty())
            return;
        // The last part of the address is the name shown to the user.
        const QString name = parts.last();
        runOnMain([self, name] {
            if (self)
                self->heardDedicated(name);
        });
    }));
    listenButton_->setText(QStringLiteral("Listening…"));
    statusField_->setText(QStringLiteral("Move a control on your MIDI device…"));
}

void M6DedicatedMIDISourcePopoverController::stopListening()
{
    // Makes repeated calls harmless, which matters because configuring, applying, hiding and
    // hearing a key all end up here.
    if (!listening_)
        return;
    listening_ = false;
    detectObserver_.reset();
    dedicatedObserver_.reset();
    listenButton_->setText(QStringLiteral("Listen"));
}

void M6DedicatedMIDISourcePopoverController::heardKey(const QString& key)
{
    // Several keys can be queued before the first is handled. The first one ends listening, and
    // the rest stop here.
    if (!listening_)
        return;
    stopListening();
    // Brings what the user has typed into the form first, as showForm would otherwise write older
    // values back over the name and note.
    takeControls();
    form_.fillFromSourceKey(key);
    showForm();
    updatePreview();
    // Listening is already off, so updatePreview has replaced the prompt with the form's own
    // status. If that says something it stays; the hint only fills an empty line.
    if (statusField_->text().isEmpty() || statusField_->text() == QStringLiteral("Move a control on your MIDI device…"))
        statusField_->setText(QStringLiteral("Heard it — review, then Apply."));
}

void M6DedicatedMIDISourcePopoverController::heardDedicated(const QString& name)
{
    // Listening goes on, so the user can try another control; the check drops a message that
    // arrives after the stop.
    if (listening_)
        statusField_->setText(QStringLiteral("That control is already dedicated as \"%1\".").arg(name));
}

void M6DedicatedMIDISourcePopoverController::hideEvent(QHideEvent* event)
{
    // Closing the window hides it, so a control moved afterwards cannot change a form that nobody
    // sees.
    stopListening();
    QWidget::hideEvent(event);
}
