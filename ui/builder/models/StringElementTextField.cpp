/*
 * Holds one text and carries it between a view, an owner and the string receivers and senders.
 * Text set by code is stored, shown and sent; text edited in the view is stored, passed to the
 * action and sent; text from a receiver is first moved to main, then set if it differs, and the
 * action is run with a null sender. Text, geometry and links have separate locks, which are
 * released before the view, the delegate or the action is called. The view and the delegate are
 * held weakly, so either may go away at any time.
 */
#include "ui/builder/models/StringElementTextField.h"

#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLSnapshotValue.h"

namespace {
// The field behind a weak reference to its item base; null once it is gone.
std::shared_ptr<StringElementTextField> lockField(const std::weak_ptr<PLStandAloneItem>& weak)
{
    // The cast is unchecked, so pass only a weak reference taken from a StringElementTextField.
    return std::static_pointer_cast<StringElementTextField>(weak.lock());
}
} // namespace

StringElementTextField::Ptr StringElementTextField::create(const QRectF& frame)
{
    Ptr f(new StringElementTextField(frame));
    f->generalInit();
    return f;
}

StringElementTextField::StringElementTextField(const QRectF& frame) : PLStandAloneItem(ValueKind::String), frame_(frame) {}

StringElementTextField::~StringElementTextField()
{
    if (!deleted())
        StringElementTextField::prepareToBeDeleted();
}

void StringElementTextField::generalInit()
{
    PLStandAloneItem::generalInit();
}

QString StringElementTextField::description() const
{
    return QStringLiteral("<StringElementTextField \"%1\">").arg(stringValue());
}

void StringElementTextField::prepareToBeDeleted()
{
    if (deleted())
        return;
    {
        // The links go before the base teardown, so whatever that teardown sets off finds no
        // owner, view or action to call.
        std::lock_guard<std::mutex> lock(linkLock_);
        delegate_.reset();
        view_.reset();
        action_ = nullptr;
    }
    PLStandAloneItem::prepareToBeDeleted();
}

// ---- text

QString StringElementTextField::stringValue() const
{
    std::lock_guard<std::mutex> lock(textLock_);
    return text_;
}

// Null counts as empty. Storing null over "abc" leaves "" and returns true; storing it again
// changes nothing and returns false.
bool StringElementTextField::_storeText(const QString& text)
{
    const QString value = text.isNull() ? QStringLiteral("") : text;
    std::lock_guard<std::mutex> lock(textLock_);
    if (text_ == value)
        return false;
    text_ = value;
    return true;
}

// Does not run the action. An owner can therefore set the text from its own code without being
// called back; StringElement::setCurrentString counts on this.
void StringElementTextField::setStringValue(const QString& value)
{
    if (deleted())
        return;
    // The result is not used: setting the same text again still tells the view and sends the text
    // once more.
    _storeText(value);
    _tellView(&StringElementTextFieldViewProtocol::stringFieldTextChanged);
    _outputStringToSendersPerformEcho(true);
}

void StringElementTextField::textDidEndEditing(const QString& text)
{
    if (deleted())
        return;
    // Stored before the action runs, since the action reads the text back from the field, as
    // StringElement::textFieldUsed does.
    _storeText(text);
    _performAction();
    // Reads the text afresh, so if the action replaced it, the replacement is what goes out.
    _outputStringToSendersPerformEcho(true);
}

void StringElementTextField::setAction(Action action)
{
    std::lock_guard<std::mutex> lock(linkLock_);
    action_ = std::move(action);
}

bool StringElementTextField::hasAction() const
{
    std::lock_guard<std::mutex> lock(linkLock_);
    return bool(action_);
}

void StringElementTextField::_performAction()
{
    Action action;
    {
        // The action is copied and run after the lock is released. It may call setAction or
        // setStringValue, which need the same lock, and a std::mutex cannot be taken twice by one
        // thread.
        std::lock_guard<std::mutex> lock(linkLock_);
        action = action_;
    }
    if (action)
        action(this);
}

void StringElementTextField::_tellView(void (StringElementTextFieldViewProtocol::*call)(StringElementTextField*))
{
    std::weak_ptr<PLStandAloneItem> weak = weak_from_this();
    runOnMain(
        [weak, call] {
            // By the time this runs the field may be gone or deleted, so both are checked. The
            // view is looked up here and not when the call was made, so a view set in between is
            // the one told.
            auto self = lockField(weak);
            if (!self || self->deleted())
                return;
            std::shared_ptr<StringElementTextFieldViewProtocol> view;
            {
                std::lock_guard<std::mutex> lock(self->linkLock_);
                view = self->view_.lock();
            }
            if (view)
                (view.get()->*call)(self.get());
        },
        true);
}

void StringElementTextField::_outputStringToSendersPerformEcho(bool echo)
{
    _outputStringToSenders(stringValue(), echo);
}

// ---- geometry and visibility

QRectF StringElementTextField::frame() const
{
    std::lock_guard<std::mutex> lock(geometryLock_);
    return frame_;
}

void StringElementTextField::setFrame(const QRectF& frame)
{
    if (deleted())
        return;
    {
        // The lock ends with this block, so a view told of the change can read frame() back
        // without a deadlock.
        std::lock_guard<std::mutex> lock(geometryLock_);
        frame_ = frame;
    }
    _tellView(&StringElementTextFieldViewProtocol::stringFieldFrameChanged);
}

QObject* StringElementTextField::localWindow() const
{
    std::lock_guard<std::mutex> lock(geometryLock_);
    return localWindow_.data();
}

void StringElementTextField::setLocalWindow(QObject* window)
{
    std::lock_guard<std::mutex> lock(geometryLock_);
    localWindow_ = window;
}

QRectF StringElementTextField::localVisibleRect() const
{
    std::lock_guard<std::mutex> lock(geometryLock_);
    return localVisibleRect_;
}

void StringElementTextField::setLocalVisibleRect(const QRectF& rect)
{
    std::lock_guard<std::mutex> lock(geometryLock_);
    localVisibleRect_ = rect;
}

bool StringElementTextField::hasVisibleView() const
{
    std::lock_guard<std::mutex> lock(geometryLock_);
    // Needs a window and an area: a rect 100 wide and 0 high counts as not visible.
    return !localWindow_.isNull() && localVisibleRect_.width() > 0 && localVisibleRect_.height() > 0;
}

// ---- owner, view, OSCQuery

std::shared_ptr<StringElementTextFieldDelegate> StringElementTextField::stringElementDelegate() const
{
    std::lock_guard<std::mutex> lock(linkLock_);
    // Gives a strong reference, so the owner stays alive while the caller uses it; null when there
    // is no owner or it is gone.
    return delegate_.lock();
}

void StringElementTextField::setStringElementDelegate(const std::weak_ptr<StringElementTextFieldDelegate>& delegate)
{
    if (deleted())
        return;
    std::lock_guard<std::mutex> lock(linkLock_);
    delegate_ = delegate;
}

void StringElementTextField::setView(const std::weak_ptr<StringElementTextFieldViewProtocol>& view)
{
    if (deleted())
        return;
    std::lock_guard<std::mutex> lock(linkLock_);
    view_ = view;
}

std::shared_ptr<OSCMessage> StringElementTextField::lastPublishedOSCQMsg() const
{
    std::lock_guard<std::mutex> lock(lastPublishedOSCQLock_);
    // The message is held weakly and reads as null once nobody else keeps it.
    return lastPublishedOSCQMsg_.lock();
}

void StringElementTextField::setLastPublishedOSCQMsg(const std::shared_ptr<OSCMessage>& message)
{
    std::lock_guard<std::mutex> lock(lastPublishedOSCQLock_);
    lastPublishedOSCQMsg_ = message;
}

// ---- receivers (the string family makes only string receivers)

QList<std::shared_ptr<StringNodeReceiver>> StringElementTextField::receivers() const
{
    QList<std::shared_ptr<StringNodeReceiver>> out;
    for (const auto& r : PLStandAloneItem::receivers())
        out.append(std::static_pointer_cast<StringNodeReceiver>(r));
    return out;
}

std::shared_ptr<StringNodeReceiver> StringElementTextField::createNewReceiver()
{
    return std::static_pointer_cast<StringNodeReceiver>(PLStandAloneItem::createNewReceiver());
}

// ---- inspection

std::shared_ptr<InspectorPaneProtocol> StringElementTextField::classInspector()
{
    return InspectionSeams::inspectorNamed(QString::fromLatin1(kInspectorClassName)).value_or(nullptr);
}

void StringElementTextField::uninspectAll()
{
    PLStandAloneItem::uninspectAll(QString::fromLatin1(kInspectorClassName));
}

StringElementTextField::Ptr StringElementTextField::firstInspectedObject()
{
    // Null also when the first object that pane inspects is of another class.
    return std::dynamic_pointer_cast<StringElementTextField>(
        PLStandAloneItem::firstInspectedObject(QString::fromLatin1(kInspectorClassName)));
}

void StringElementTextField::_inspectorTablesNeedRefresh(InspectorPaneProtocol& pane) const
{
    if (auto* tables = dynamic_cast<StringElementTextFieldInspectorProtocol*>(&pane))
        tables->setTablesNeedRefresh(true);
}

void StringElementTextField::_inspectedDidChange(bool inspected)
{
    (void)inspected;
    // The view is told on main, the delegate directly on the calling thread. Neither is handed the
    // new state, only the field.
    _tellView(&StringElementTextFieldViewProtocol::stringFieldInspectedChanged);
    if (auto d = stringElementDelegate())
        d->inspectDidChange(this);
}

void StringElementTextField::focusChanged(bool hasFocus)
{
    if (deleted())
        return;
    // Acts only when focus and inspection disagree, so a repeated focus event does nothing.
    auto self = shared_from_this();
    if (hasFocus && !inspected())
        inspectThisObject(self);
    else if (!hasFocus && inspected())
        uninspectThisObject(self);
}

// ---- what the receivers hand in

void StringElementTextField::stringReceiverValueReceived(StringNodeReceiver* receiver, const QString& value)
{
    (void)receiver;
    // Null means no value and is dropped, while an empty string passes and clears the text.
    // Visibility is judged when the value arrives, not later on main.
    if (value.isNull() || skipReceivedValBecauseNotVisible())
        return;
    std::weak_ptr<PLStandAloneItem> weak = weak_from_this();
    runOnMain(
        [weak, value] {
            if (auto self = lockField(weak))
                self->_takeReceivedString(value);
        },
        true);
}

void StringElementTextField::_stringReceived(StringNodeReceiver* receiver, const QString& value)
{
    stringReceiverValueReceived(receiver, value);
}

void StringElementTextField::_takeReceivedString(const QString& value)
{
    if (deleted())
        return;
    // With "a" stored and an action set, receiving "b" sets and sends it, runs the action, then
    // sends again without echo. Receiving "a" skips the set but still runs the action and sends
    // without echo. Without an action, a differing value is only set and an equal one does
    // nothing.
    if (value != stringValue())
        setStringValue(value);
    if (!hasAction())
        return;
    Action action;
    {
        std::lock_guard<std::mutex> lock(linkLock_);
        action = action_;
    }
    // Tested again because the action may have been cleared since hasAction(). The null sender is
    // part of the contract: an action must not use its argument without checking it.
    if (action)
        action(nullptr);
    _outputStringToSendersPerformEcho(false);
}

void StringElementTextField::_receiverEnableDidChange(PLNodeReceiver* receiver)
{
    if (!receiver)
        return;
    if (auto d = stringElementDelegate())
        d->stringElementTextFieldReceiverEnableDidChange(this, static_cast<StringNodeReceiver*>(receiver));
}

bool StringElementTextField::stringReceiverIsPathSafe(StringNodeReceiver* receiver, const QString& path)
{
    if (deleted())
        return true;
    auto d = stringElementDelegate();
    // Only the delegate can refuse a path; with no delegate, as after deletion, the answer is
    // true.
    return d ? d->isReceiverPathSafeForStringElementTextField(receiver, path, this) : true;
}

bool StringElementTextField::_receiverIsPathSafe(PLNodeReceiver* receiver, const QString& path)
{
    return stringReceiverIsPathSafe(static_cast<StringNodeReceiver*>(receiver), path);
}

// ---- snapshot

QVariantMap StringElementTextField::createSnapshot() const
{
    QVariantMap s;
    if (deleted())
        return s;
    addRoutingToSnapshot(s);
    // Written even when the text is empty, so that loading the snapshot clears a field that has
    // text.
    s.insert(QStringLiteral("txt"), stringValue());
    return s;
}

void StringElementTextField::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    // Routing comes before the text, so that the text set below goes out through the senders just
    // loaded.
    loadRoutingFromSnapshot(snapshot, true);
    // A snapshot without "txt" leaves the text as it is. A "txt" of the wrong type is logged and
    // also leaves the text alone, though the routing has been loaded by then.
    if (snapshot.contains(QStringLiteral("txt"))) {
        const auto text = PLSnapshotValue::string(snapshot.value(QStringLiteral("txt")));
        if (!text) {
            PLLog("\t\terr: %s, \"txt\" is not a string", "StringElementTextField::loadSnapshot");
        } else {
            std::weak_ptr<PLStandAloneItem> weak = weak_from_this();
            const QString value = *text;
            runOnMain(
                [weak, value] {
                    auto self = lockField(weak);
                    if (!self || self->deleted())
                        return;
                    // The action is not run on a load, so an owner has to report the new text
                    // itself, as StringElement::loadSnapshot does with its bang.
                    self->setStringValue(value);
                    self->_outputStringToSendersPerformEcho(true);
                },
                true);
        }
    }
    refreshInspectorTables();
}
