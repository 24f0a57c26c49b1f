#pragma once
// An element that edits one text input of a host: a thin box around a StringElementTextField
// (which carries its own receivers, senders and inspector) and the current string the host reads
// when the element reports. The builder makes it 37 high, so the field gets the 25 below the
// title strip.
// Snapshot: the ElementBox keys and "txtField" (the field's snapshot). Older snapshots kept the
// text under "stringValue" (_isB7SnapDict / _convertB7SnapDict).
//
// Threads: any thread. currentString is copied in and out under its own lock (hosts read it from
// their render or load threads). setCurrentString sets the field and reports on main (queued when
// called elsewhere, holding element and field weakly); teardown hands the field's teardown to
// main the same way. The delegate is called with no lock held.
#include "ui/builder/models/ElementBox.h"
#include "ui/builder/models/StringElementTextField.h"

#include <QString>
#include <QVariantMap>

#include <memory>
#include <mutex>
#include <optional>

class OSCMessage;
class StringElement;

class StringElementDelegate : public ElementBoxDelegate {
public:
    virtual void stringElementUsed(StringElement* element) = 0;
};

class StringElement : public ElementBox {
public:
    static std::shared_ptr<StringElement> create(const QRectF& frame = QRectF());
    ~StringElement() override;

    // Older snapshots: "stringValue" holds the text. The conversion gives a dictionary with only
    // "txt" (empty when "stringValue" is no text); nothing for any other dictionary.
    static bool _isB7SnapDict(const QVariantMap& snapshot);
    static std::optional<QVariantMap> _convertB7SnapDict(const QVariantMap& snapshot);

    // ---- value
    // Null once deleted, without a field, or before any text.
    QString currentString() const;
    void setCurrentString(const QString& value) { setCurrentString(value, true); }
    // Stores the value, then on main sets the field (which sends it out) and, with output,
    // reports to the delegate. Nothing once deleted.
    void setCurrentString(const QString& value, bool andOutput);
    // The field's action: the current string becomes the field's text; then bang.
    void textFieldUsed(StringElementTextField* sender);
    // Tells the delegate stringElementUsed.
    void bang();
    void setDelegate(const std::shared_ptr<ElementBoxDelegate>& delegate) override;

    // ---- the field (null once deleted)
    StringElementTextField::Ptr textField() const;
    void inspectUnderlyingItem();
    void uninspectUnderlyingItem() override;
    std::shared_ptr<OSCMessage> lastPublishedOSCQMsg() const;
    void setLastPublishedOSCQMsg(const std::shared_ptr<OSCMessage>& message);

    // "%@ -> String UI '%@'" with the key, to the box and the field.
    void setUIItemDescription(const QString& description) override;
    void setFrameSize(const QSizeF& size) override;
    // The title strip and a 25-point field.
    double defaultStackedHeight() const override { return 37; }
    // The field takes the content area's bounds.
    void repositionElements();

    QVariantMap createSnapshot() const override;
    // The box keys, then the field loads "txtField" (the whole dictionary when that is missing),
    // the current string becomes the field's "txt", and the element reports once.
    void loadSnapshot(const QVariantMap& snapshot) override;
    void prepareToBeDeleted() override;

protected:
    explicit StringElement(const QRectF& frame);
    void generalInit() override;
    // The field class to make; subclasses answer their own.
    virtual StringElementTextField::Ptr makeTextField(const QRectF& bounds) const;

private:
    mutable std::mutex textFieldLock_;   // leaf
    StringElementTextField::Ptr textField_;
    mutable std::mutex currentStringLock_;   // leaf
    QString currentString_;
};
