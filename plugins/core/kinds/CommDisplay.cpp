/*
 * Shows incoming MIDI, OSC or HID messages as lines of text. The pop-up's action drops the old
 * observers, empties the list and subscribes handlers for the chosen kind; each handler turns a
 * notification into one line and passes it to addLine(), which builds the full text under the
 * list's lock and hands it to the main thread. Handlers run on the posting threads, so a sequence
 * number travels with each text and lets showText() discard one that a newer text or a clear has
 * overtaken. An instance must be owned by a shared pointer before its controls are bound or
 * anything is observed.
 */
#include "plugins/core/kinds/CommDisplay.h"

#include "control/input/M5MIDIManager.h"
#include "control/input/M5OSCManager.h"
#include "control/input/PLHIDMessage.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/midi/PLMIDIMessage.h"
#include "platform/osc/OSCMessage.h"
#include "plugins/core/ProjPlugins.h"
#include "plugins/core/models/PLPluginKinds.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace {

const QString kTypeKey = QStringLiteral("type");
const QString kPauseKey = QStringLiteral("pause");
const QString kClearKey = QStringLiteral("clear");

// A control action that reaches the plugin on main (a receiver may drive a control from its
// input thread); at once when already there.
template <void (CommDisplay::*Action)()>
PLUIAction onMain()
{
    // The method is a template argument, so the lambda captures nothing. The target is kept weakly
    // until the action runs: if the plugin is gone by then, or the target is not a CommDisplay,
    // the lock yields null and nothing is called.
    return [](const std::shared_ptr<MirxObject>& target, const PLUISender&) {
        std::weak_ptr<CommDisplay> weak = std::dynamic_pointer_cast<CommDisplay>(target);
        runOnMain(
            [weak] {
                if (const auto self = weak.lock())
                    ((*self).*Action)();
            },
            true);
    };
}

} // namespace

void CommDisplay::classSetUp()
{
    PLRegisterPluginFactory(QString::fromLatin1(kClassName), [] { return std::shared_ptr<PLPlugin>(create()); });
}

std::shared_ptr<CommDisplay> CommDisplay::create()
{
    // Binding has to wait until make_shared() has returned, because shared_from_this() does not
    // work inside the constructor.
    auto made = std::make_shared<CommDisplay>();
    made->bindControls();
    return made;
}

CommDisplay::CommDisplay()
{
    setBasePluginName(QStringLiteral("Comm Display"));
    setPluginName(ProjPlugins::generateUniqueNameForPlugin(*this));

    auto* view = new QWidget;
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(6, 6, 6, 6);
    auto* row = new QHBoxLayout;
    typePopUpButton_ = new PLPopUpButton(view);
    // The order of the titles is the order of the Type values: typePopUpButtonUsed() compares the
    // selected index with them directly, so index 2 must stay OSC. A new title needs its Type
    // value at the same position.
    typePopUpButton_->addItemsWithTitles({QStringLiteral("None"), QStringLiteral("MIDI"), QStringLiteral("OSC"),
                                          QStringLiteral("HID")});
    typePopUpButton_->selectItemAtIndex(TypeNone, false);
    row->addWidget(typePopUpButton_, 1);
    pauseButton_ = new PLButton(view);
    pauseButton_->setButtonType(1);
    pauseButton_->setTitle(QStringLiteral("Pause"));
    row->addWidget(pauseButton_);
    clearButton_ = new PLButton(view);
    clearButton_->setButtonType(0);
    clearButton_->setTitle(QStringLiteral("Clear"));
    clearButton_->setPreventClickInspect(true);
    row->addWidget(clearButton_);
    column->addLayout(row);
    contentsField_ = new QPlainTextEdit(view);
    contentsField_->setReadOnly(true);
    contentsField_->setObjectName(QStringLiteral("contentsField"));
    column->addWidget(contentsField_, 1);
    setContentView(view);
    setMinViewSize(QSizeF(240, 160));
    setDefaultViewSize(QSizeF(360, 240));
    // Named before the controls existed: they take the description now.
    pushUIItemDescriptionToItems(uiItemDescription());
}

CommDisplay::~CommDisplay()
{
    // A virtual call in a destructor reaches this class's own version, so observers and controls
    // are taken down while the members still exist.
    if (!deleted())
        prepareToBeDeleted();
}

void CommDisplay::bindControls()
{
    const auto self = std::static_pointer_cast<CommDisplay>(shared_from_this());
    const auto bind = [&](PLUIObjectControl* control, PLUIAction action) {
        control->setTarget(self);
        control->setAction(std::move(action));
    };
    bind(typePopUpButton_, onMain<&CommDisplay::typePopUpButtonUsed>());
    bind(pauseButton_, onMain<&CommDisplay::pauseButtonUsed>());
    bind(clearButton_, onMain<&CommDisplay::clearButtonUsed>());
}

// ---- snapshots

QVariantMap CommDisplay::createSnapshot()
{
    QVariantMap snap = PLPlugin::createSnapshot();
    const auto add = [&](const QString& key, PLUIObjectControl* control) {
        if (!control)
            return;
        const QVariantMap controlSnap = control->createSnapshot();
        // A control with an empty snapshot gets no key, and loadSnapshot() then leaves that
        // control as it is.
        if (!controlSnap.isEmpty())
            snap.insert(key, controlSnap);
    };
    add(kTypeKey, typePopUpButton_);
    add(kPauseKey, pauseButton_);
    add(kClearKey, clearButton_);
    return snap;
}

void CommDisplay::loadSnapshot(const QVariantMap& snapshot)
{
    if (snapshot.isEmpty() || deleted())
        return;
    PLPlugin::loadSnapshot(snapshot);
    if (!restoreContent())
        return;
    // Each load sends its value on: the type subscribes again, the pause state is copied.
    const auto load = [&](const QString& key, PLUIObjectControl* control) {
        // A missing key gives an invalid QVariant, which fails the map test like a value of a
        // wrong type, so the control keeps its present state.
        const QVariant v = snapshot.value(key);
        if (control && v.typeId() == QMetaType::QVariantMap)
            control->loadSnapshot(v.toMap());
    };
    load(kTypeKey, typePopUpButton_);
    load(kPauseKey, pauseButton_);
    load(kClearKey, clearButton_);
}

// Can be reached before the constructor has made the controls; the pointers are null then and are
// skipped.
void CommDisplay::pushUIItemDescriptionToItems(const QString& description)
{
    PLPlugin::pushUIItemDescriptionToItems(description);
    for (PLUIObjectControl* control : {static_cast<PLUIObjectControl*>(typePopUpButton_.data()),
                                       static_cast<PLUIObjectControl*>(pauseButton_.data()),
                                       static_cast<PLUIObjectControl*>(clearButton_.data())})
        if (control)
            control->setUIItemDescription(description);
}

void CommDisplay::prepareToBeDeleted()
{
    // Makes a second call harmless, since teardown may be asked for explicitly and again by the
    // destructor.
    if (deleted())
        return;
    // No handler may start once the controls go.
    stopObserving();
    if (typePopUpButton_)
        typePopUpButton_->prepareToBeDeleted();
    if (pauseButton_)
        pauseButton_->prepareToBeDeleted();
    if (clearButton_)
        clearButton_->prepareToBeDeleted();
    PLPlugin::prepareToBeDeleted();
}

// ---- actions

void CommDisplay::typePopUpButtonUsed()
{
    if (deleted())
        return;
    // Observers go before the list is emptied. The other way round, a handler still running could
    // put a line of the old kind into the fresh list.
    stopObserving();
    emptyList();
    // Without a pop-up the index is -1, which falls to the default case like None: the list is
    // emptied and nothing is observed.
    const qint64 index = typePopUpButton_ ? typePopUpButton_->indexOfSelectedItem() : -1;
    switch (index) {
    case TypeMIDI:
        observe(PLMIDIDetectNotification, &CommDisplay::midiCallback);
        // Dedicated sources never post the plain detect; their lines are marked.
        observe(PLMIDIDedicatedNotification, &CommDisplay::dedMidiCallback);
        break;
    case TypeOSC:
        observe(DIZAZDetectNotification, &CommDisplay::oscCallback);
        observe(DIZAZNonDetectNotification, &CommDisplay::oscCallback);
        break;
    case TypeHID:
        observe(PLHIDButtonDetectNotification, &CommDisplay::hidCallback);
        observe(PLHIDNonButtonDetectNotification, &CommDisplay::hidCallback);
        break;
    default: break;
    }
}

void CommDisplay::pauseButtonUsed()
{
    if (deleted() || !pauseButton_)
        return;
    // Atomic because the handlers read it on their posting threads. Messages that arrive during a
    // pause are dropped, not kept back, so after it only new ones appear.
    paused_.store(pauseButton_->boolValue());
}

void CommDisplay::clearButtonUsed()
{
    if (deleted())
        return;
    emptyList();
}

void CommDisplay::emptyList()
{
    // Takes over the old lines so that their strings are freed after the lock is released.
    QList<QString> dropped;
    {
        auto g = stringArray_.writeGuard();
        dropped.swap(stringArray_.array());
        // Marks every text built so far as stale. If a line took number 5 and its text is still on
        // the way to main, the clear takes 6 and showText() drops 5; the next line takes 7 and is
        // shown.
        shownSeq_ = ++seq_;
    }
    if (contentsField_)
        contentsField_->setPlainText(QString());
}

// ---- observing

void CommDisplay::observe(const QString& name, void (CommDisplay::*handler)(const PLNotification&))
{
    // Held weakly: a post under way while the plugin goes finds nothing to call.
    std::weak_ptr<CommDisplay> weak = std::static_pointer_cast<CommDisplay>(shared_from_this());
    PLObserverToken token(NotificationCenter::defaultCenter().addObserver(name, nullptr, [weak, handler](const PLNotification& note) {
        if (const auto self = weak.lock())
            ((*self).*handler)(note);
    }));
    // The lock covers only the push; the registration above is already complete.
    std::lock_guard g(observerLock_);
    observers_.push_back(std::move(token));
}

void CommDisplay::stopObserving()
{
    std::vector<PLObserverToken> gone;
    {
        // The swap leaves observers_ empty at once and keeps the time under the lock short.
        std::lock_guard g(observerLock_);
        gone.swap(observers_);
    }
    gone.clear();   // removal waits for handlers in flight, outside the lock
}

// ---- handlers

void CommDisplay::midiCallback(const PLNotification& note)
{
    if (deleted() || paused_.load() || !note.object)
        return;
    // The cast is unchecked. It holds only because observe() pairs this handler with a MIDI
    // notification, so a handler must be subscribed just to names whose object has the type it
    // casts to.
    const QString line = static_cast<const PLMIDIMessage*>(note.object)->lengthyDescription();
    if (!line.isEmpty())
        addLine(line);
}

void CommDisplay::dedMidiCallback(const PLNotification& note)
{
    if (deleted() || paused_.load() || !note.object)
        return;
    const QString line = static_cast<const PLMIDIMessage*>(note.object)->lengthyDescription();
    if (!line.isEmpty())
        addLine(line + QStringLiteral(" [d]"));   // only this line is a dedicated source's
}

void CommDisplay::oscCallback(const PLNotification& note)
{
    if (deleted() || paused_.load() || !note.object)
        return;
    const auto* msg = static_cast<const OSCMessage*>(note.object);
    QString values;
    // Zero or one value is read through value(), which may be null: the line then ends in empty
    // brackets, "address: ()".
    if (msg->valueCount() < 2) {
        if (const auto v = msg->value())
            values = v->lengthyDescription();
    } else {
        QStringList parts;
        const auto& all = msg->valueArray();
        // Several values are listed from the end of the array to its start, so a, b, c reads "c,
        // b, a". A null entry leaves an empty place between the commas.
        for (qsizetype i = all.size() - 1; i >= 0; --i)
            parts.append(all[i] ? all[i]->lengthyDescription() : QString());
        values = parts.join(QStringLiteral(", "));
    }
    // Both texts go into one arg() call, so a percent sign with a digit inside the address is not
    // taken for a placeholder.
    addLine(QStringLiteral("%1: (%2)").arg(msg->address(), values));
}

void CommDisplay::hidCallback(const PLNotification& note)
{
    if (deleted() || paused_.load() || !note.object)
        return;
    const QVariant where = note.userInfo.value(QStringLiteral("msgString"));
    if (!where.isValid())
        return;
    const double value = static_cast<const PLHIDMessage*>(note.object)->value();
    // NaN and infinity have no int value, and converting them would be undefined behaviour.
    if (!std::isfinite(value))
        return;
    // Truncated, within what an int holds.
    const double clamped = std::clamp(std::trunc(value), double(std::numeric_limits<int>::min()),
                                      double(std::numeric_limits<int>::max()));
    addLine(QStringLiteral("%1: %2").arg(where.toString()).arg(int(clamped)));
}

void CommDisplay::addLine(const QString& line)
{
    QString text;
    quint64 seq = 0;
    {
        auto g = stringArray_.writeGuard();
        auto& lines = stringArray_.array();
        lines.insert(0, line);
        // An eleventh line makes the size 11, and removeAt(10) takes the last one, which is the
        // oldest.
        while (lines.size() > kMaxLines)
            lines.removeAt(kMaxLines);
        for (const QString& l : lines) {
            text += l;
            text += QLatin1Char('\n');
        }
        // Numbered under the same lock that built the text, so a higher number always means a
        // later state of the list.
        seq = ++seq_;
    }
    showText(text, seq);
}

void CommDisplay::showText(const QString& text, quint64 seq)
{
    std::weak_ptr<CommDisplay> weak = std::static_pointer_cast<CommDisplay>(shared_from_this());
    runOnMain(
        [weak, text, seq] {
            const auto self = weak.lock();
            // Lines from several threads may arrive out of order; a clear or a newer text wins.
            if (!self || self->deleted() || !self->contentsField_ || seq <= self->shownSeq_)
                return;
            self->shownSeq_ = seq;
            self->contentsField_->setPlainText(text);
            self->contentsField_->update();
        },
        true);
}
