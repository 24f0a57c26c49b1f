#pragma once
// The remote text item: a text element whose field (OSCQStringElementTextField) shows one string
// or char value of a remote node (OSCQElementItem for the binding). Send node type 5, one string
// (the current text) on publish; the publish pass writes the text at the item's index as a
// string. No drag-source offers. The element never turns vertical. Snapshot: the text element's.
//
// Threads: as OSCQRemoteItem; a remote text is stored on the delivering thread and reaches the
// field on main (StringElement).
#include "plugins/oscquery/models/OSCQElement.h"
#include "plugins/oscquery/models/OSCQStringElementTextField.h"
#include "ui/builder/models/StringElement.h"

class OSCQStringElement : public OSCQElement<StringElement>, public StringElementDelegate, public StringElementTextFieldDelegate {
public:
    static constexpr const char* kInspectorName = "OSCQStringElementInspector";

    static std::shared_ptr<OSCQStringElement> create(const QRectF& frame = QRectF());
    ~OSCQStringElement() override;
    QString description() const override;

    std::shared_ptr<OSCQStringElementTextField> oscqTextField() const;

    void setKey(const QString& key) override;
    void setSendEnabled(bool enabled) override;
    void publishVal() override;
    void writeRemoteValue(M5OSCNodeValue& nodeValue, int index) const override;
    // A string at the item's index becomes the text without output, then it is published.
    void receiveRemoteMessage(const OSCMessage::Ptr& message) override;
    QString itemTypeString() const override { return QStringLiteral("String"); }

    // The inspector refreshes only when the flag changed.
    void setUseLabel(bool useLabel) override;

    // ---- the field's questions
    void inspectDidChange(StringElementTextField* field) override;
    bool isReceiverPathSafeForStringElementTextField(StringNodeReceiver* receiver, const QString& path,
                                                    StringElementTextField* field) override;

    void prepareToBeDeleted() override;

    // A user change of the element (its own delegate): reported to the owner.
    void stringElementUsed(StringElement* element) override
    {
        (void)element;
        _reportUsed();
    }

protected:
    explicit OSCQStringElement(const QRectF& frame);
    void generalInit() override;
    StringElementTextField::Ptr makeTextField(const QRectF& bounds) const override
    {
        return OSCQStringElementTextField::create(bounds);
    }

    bool _innerInspected() const override;
    void _inspectInner(bool too) override;
    void _uninspectInner() override;
};
