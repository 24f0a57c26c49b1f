#pragma once
// The push or toggle button of every panel: the themed button view (ButtonUIObjectControl) that
// makes and owns its button item. A press toggles a toggle button and fires a momentary one, with
// output. resetToDefault resets the control's own item, also when it is bound to another one.
// See PLUIObjectControl for threads and for what happens when deleted or unbound.
#include "ui/controls/ButtonUIObjectControl.h"
#include "ui/controls/models/ButtonUIObjectProtocol.h"

class PLButton : public ButtonUIObjectControl {
public:
    explicit PLButton(QWidget* parent = nullptr);
    // Made from an interface description (see coderDictFromArchive), loaded into the own item.
    explicit PLButton(const QVariantMap& archive, QWidget* parent = nullptr);
    ~PLButton() override;

    // The keys of `archive` the button knows, of the right type ("title", "title2", "key":
    // strings; "buttonType": an integer; "triggerOnMain": a number or boolean).
    static QVariantMap coderDictFromArchive(const QVariantMap& archive);
    // Title, second title, button type, trigger on main, key, in that order.
    void loadCoderDict(const QVariantMap& coderDict) override;

    std::shared_ptr<ButtonUIObjectProtocol> myObject() const;
    std::shared_ptr<ButtonUIObjectProtocol> buttonUIObject() const { return buttonUIObject_; }
    void deleteLocalButtonUIObject();

    // ---- forwarded
    bool boolValue() const;
    int intValue() const;
    double doubleValue() const;
    float floatValue() const { return float(doubleValue()); }
    void setBoolValue(bool value, bool andOutput = true);
    void setIntValue(int value, bool andOutput = true);
    void setFloatValue(double value, bool andOutput = true);
    void toggle();
    qint64 buttonType() const;
    void setButtonType(qint64 type);
    QString title() const;
    void setTitle(const QString& title);
    QString title2() const;
    void setTitle2(const QString& title);

    // The own item, not the bound one.
    void resetToDefault(bool andOutput = true) override;
    void prepareToBeDeleted() override;


private:
    void _generalInit();

    std::shared_ptr<ButtonUIObjectProtocol> buttonUIObject_;   // owned; made through ControlsSeams
};
