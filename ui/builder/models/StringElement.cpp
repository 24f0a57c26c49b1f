/*
 * Keeps a string in step between a host and one text field. An edit in the field runs the field's
 * action, which copies the text here and reports to the delegate; a string set by the host is
 * stored at once, then put into the field and reported on main. Loading a snapshot fills both and
 * reports once. The string and the field pointer have separate locks, and neither is held while
 * the field or the delegate is called.
 */
#include "ui/builder/models/StringElement.h"

#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLSnapshotValue.h"

namespace {
const QString kTxtField = QStringLiteral("txtField");
const QString kTxt = QStringLiteral("txt");
const QString kB7String = QStringLiteral("stringValue");
} // namespace

std::shared_ptr<StringElement> StringElement::create(const QRectF& frame)
{
    std::shared_ptr<StringElement> e(new StringElement(frame));
    // Has to wait until a shared_ptr owns the element: generalInit uses shared_from_this and calls
    // the virtual makeTextField, neither of which works from the constructor.
    e->generalInit();
    return e;
}

StringElement::StringElement(const QRectF& frame) : ElementBox(frame) {}

StringElement::~StringElement()
{
    if (!deleted())
        StringElement::prepareToBeDeleted();
    std::lock_guard<std::mutex> lock(currentStringLock_);
    currentString_ = QString();
}

bool StringElement::_isB7SnapDict(const QVariantMap& snapshot)
{
    return snapshot.contains(kB7String);
}

std::optional<QVariantMap> StringElement::_convertB7SnapDict(const QVariantMap& snapshot)
{
    if (!_isB7SnapDict(snapshot))
        return std::nullopt;
    // For example {"stringValue": "abc"} becomes {"txt": "abc"}. As there is no "txtField" in it,
    // loadSnapshot hands the whole dictionary to the field, which looks for "txt".
    return QVariantMap{{kTxt, PLSnapshotValue::string(snapshot.value(kB7String)).value_or(QStringLiteral(""))}};
}

StringElementTextField::Ptr StringElement::makeTextField(const QRectF& bounds) const
{
    return StringElementTextField::create(bounds);
}

void StringElement::generalInit()
{
    ElementBox::generalInit();
    {
        std::lock_guard<std::mutex> lock(currentStringLock_);
        currentString_ = QString();
    }
    auto field = makeTextField(QRectF(QPointF(0, 0), contentFrame().size()));
    if (!field)
        return;
    // The element owns the field and the field keeps the action, so a strong reference in the
    // action would keep both alive for ever.
    std::weak_ptr<StringElement> weak = std::static_pointer_cast<StringElement>(shared_from_this());
    field->setAction([weak](StringElementTextField* sender) {
        if (auto self = weak.lock())
            self->textFieldUsed(sender);
    });
    // The element answers none of the field's protocol; it is the field's owner all the same.
    std::lock_guard<std::mutex> lock(textFieldLock_);
    textField_ = field;
}

StringElementTextField::Ptr StringElement::textField() const
{
    if (deleted())
        return nullptr;
    std::lock_guard<std::mutex> lock(textFieldLock_);
    return textField_;
}

QString StringElement::currentString() const
{
    // Asked first so that a deleted element gives null even if a string is still stored. The
    // field's lock is released before the string's lock is taken.
    if (!textField())
        return QString();
    std::lock_guard<std::mutex> lock(currentStringLock_);
    return currentString_;
}

void StringElement::setCurrentString(const QString& value, bool andOutput)
{
    if (deleted())
        return;
    {
        // Stored before the work for main is handed over, so the caller can read the new value
        // back at once, even while the field still shows the old one.
        std::lock_guard<std::mutex> lock(currentStringLock_);
        currentString_ = value;
    }
    std::weak_ptr<StringElement> weak = std::static_pointer_cast<StringElement>(shared_from_this());
    std::weak_ptr<StringElementTextField> weakField = textField();
    runOnMain(
        [weak, weakField, value, andOutput] {
            auto self = weak.lock();
            if (!self)
                return;
            // Setting the field's text does not run its action, so textFieldUsed is not entered
            // and the bang below is the only report.
            if (auto field = weakField.lock())
                field->setStringValue(value);
            if (andOutput)
                self->bang();
        },
        true);
}

void StringElement::textFieldUsed(StringElementTextField* sender)
{
    (void)sender;
    // The field is read from the element and not from the sender, because the field passes a null
    // sender when the text came from a receiver.
    auto field = textField();
    if (!field)
        return;
    {
        const QString text = field->stringValue();
        std::lock_guard<std::mutex> lock(currentStringLock_);
        currentString_ = text;
    }
    bang();
}

void StringElement::bang()
{
    if (deleted())
        return;
    if (auto d = delegateAs<StringElementDelegate>())
        d->stringElementUsed(this);
}

void StringElement::setDelegate(const std::shared_ptr<ElementBoxDelegate>& delegate)
{
    storeDelegateIfAnswers<StringElementDelegate>(delegate);
}

void StringElement::inspectUnderlyingItem()
{
    if (auto field = textField(); field && !field->inspected())
        StringElementTextField::inspectThisObject(field);
}

void StringElement::uninspectUnderlyingItem()
{
    if (auto field = textField(); field && field->inspected())
        StringElementTextField::uninspectThisObject(field);
}

std::shared_ptr<OSCMessage> StringElement::lastPublishedOSCQMsg() const
{
    auto field = textField();
    return field ? field->lastPublishedOSCQMsg() : nullptr;
}

void StringElement::setLastPublishedOSCQMsg(const std::shared_ptr<OSCMessage>& message)
{
    if (auto field = textField())
        field->setLastPublishedOSCQMsg(message);
}

void StringElement::setUIItemDescription(const QString& description)
{
    if (deleted())
        return;
    // With the description "Vuo" and the key "name" this gives "Vuo -> String UI 'name'".
    const QString full = QStringLiteral("%1 -> String UI '%2'").arg(description, key());
    ElementBox::setUIItemDescription(full);
    if (auto field = textField())
        field->setUIItemDescription(full);
}

void StringElement::setFrameSize(const QSizeF& size)
{
    ElementBox::setFrameSize(size);
    repositionElements();
}

void StringElement::repositionElements()
{
    // Only the size comes from the content frame; the origin stays at 0, 0 because the field is
    // placed in the content area's own coordinates.
    if (auto field = textField())
        field->setFrame(QRectF(QPointF(0, 0), contentFrame().size()));
}

QVariantMap StringElement::createSnapshot() const
{
    auto field = textField();
    if (!field)
        return {};
    QVariantMap s = ElementBox::createSnapshot();
    const QVariantMap fieldSnap = field->createSnapshot();
    // The field gives an empty snapshot only once it is deleted; the key is then left out.
    if (!fieldSnap.isEmpty())
        s.insert(kTxtField, fieldSnap);
    return s;
}

void StringElement::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    ElementBox::loadSnapshot(snapshot);
    // A snapshot without "txtField" (an older one converted, say) is the field's own.
    QVariantMap fieldSnap = snapshot;
    if (snapshot.contains(kTxtField)) {
        const QVariant v = snapshot.value(kTxtField);
        fieldSnap = v.typeId() == QMetaType::QVariantMap ? v.toMap() : QVariantMap();
    }
    if (auto field = textField())
        field->loadSnapshot(fieldSnap);
    {
        // Taken from the snapshot and not from the field: off the main thread the field's text is
        // set later, so it could still be the old one here.
        const auto text = PLSnapshotValue::string(fieldSnap.value(kTxt));
        std::lock_guard<std::mutex> lock(currentStringLock_);
        currentString_ = text.value_or(QString());
    }
    bang();
}

void StringElement::prepareToBeDeleted()
{
    if (deleted())
        return;
    StringElementTextField::Ptr field;
    {
        std::lock_guard<std::mutex> lock(textFieldLock_);
        // The swap lets only one caller take the field, even if two tear down at once. The work
        // for main holds it strongly, so it outlives an element that is being destroyed.
        field.swap(textField_);
    }
    // The field that was held when the teardown began is the one torn down, on main.
    if (field)
        runOnMain([field] { field->prepareToBeDeleted(); }, true);
    ElementBox::prepareToBeDeleted();
}
