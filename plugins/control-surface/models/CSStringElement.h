#pragma once
// The text item of a control surface: the text element with a CSStringElementTextField. Send
// node "/N/K" type 5 with the current string on every publish (equal text too); OSCQuery node
// "/OSCQUERY/N/K": type 5, type tag "s", description "String K"; what is written there goes to the
// field. No expression variables. Starts armed: OSCQuery node changes are announced from creation.
// Snapshot: the text element's plus "sendEnabled" (missing: off).
//
// Threads: as ControlSurfaceItem; the current string is the element's (own lock).
#include "plugins/control-surface/models/CSElement.h"
#include "plugins/control-surface/models/CSStringElementTextField.h"
#include "ui/builder/models/StringElement.h"

class CSStringElement : public CSElement<StringElement>,
                        public StringElementDelegate,
                        public StringElementTextFieldDelegate {
public:
    static constexpr const char* kClassTag = "StringElement";

    static std::shared_ptr<CSStringElement> create(const QRectF& frame = QRectF());
    ~CSStringElement() override;
    QString description() const override;

    std::shared_ptr<CSStringElementTextField> csTextField() const;

    // ---- nodes
    void setKey(const QString& key) override;
    void updateOSCQNode();

    // ---- ControlSurfaceItem
    QStringList expressionVariableNames() const override { return {}; }
    void setLastPublishedOSCQMsg(const std::shared_ptr<OSCMessage>& message) override;
    void addValueToVariableDict(CSVariableDict& dict) const override { (void)dict; }
    void publishValAndOutputToVariableDict(CSVariableDict& dict) override;
    QString itemTypeString() const override { return QStringLiteral("String"); }
    std::shared_ptr<OSCMessage> createOSCQValueMessage() const override;

    // ---- the element's and the field's questions
    void stringElementUsed(StringElement* element) override;
    bool isReceiverPathSafeForStringElementTextField(StringNodeReceiver* receiver, const QString& path,
                                                     StringElementTextField* field) override;

    QVariantMap createSnapshot() const override;
    void loadSnapshot(const QVariantMap& snapshot) override;
    void prepareToBeDeleted() override;

protected:
    explicit CSStringElement(const QRectF& frame);
    void generalInit() override;
    StringElementTextField::Ptr makeTextField(const QRectF& bounds) const override
    {
        return CSStringElementTextField::create(bounds);
    }

private:
    QString _currentText() const;

};
