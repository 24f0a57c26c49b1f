#pragma once
// The one inspector of button items: receivers, senders, presets and echo tabs, the echo switch
// over the button's receivers, and the home of every button's context menu (learn, preset, data
// source, echo, copy and paste). The presets tab is enabled only for buttons that allow presets.
// Threads: inspect and uninspect from any thread (see UIItemInspector); the rest on main.
#include "ui/items/views/ItemInspBase.h"
#include "ui/items/views/ItemInspControls.h"

#include <QPointer>

#include <memory>

class ButtonUIObject;
class CellInspectorReceiverController;
class CellInspectorEchoController;

class ButtonInspector : public ItemInspectorBase {
public:
    enum Tab { ReceiversTab = 0, SendersTab = 1, PresetsTab = 2, EchoTab = 3 };

    ButtonInspector();
    ~ButtonInspector() override;

    void setUIItemDescription(const QString& description) override;

    void echoItemsButtonUsed();

    // ---- context menu (the rest is the base's)
    void menuCopyButton() { copyFirstInspectedObject(); }
    void menuPasteButton() { pasteFirstInspectedObject(); }

    MixedStateButton* echoItemsButton() const { return echoItemsButton_; }
    // The title the inspector view shows for a button: its title, or "title/title2" for a toggle.
    static QString titleForButton(const ButtonUIObject& button);

protected:
    QWidget* makeHeader() override;
    void makeTabs() override;
    void refreshHeader() override;
    QString kindMenuName() const override { return QStringLiteral("Button"); }

private:
    std::shared_ptr<ButtonUIObject> _button() const;   // the first inspected, when it is the only one

    std::shared_ptr<CellInspectorReceiverController> valueController_;
    std::shared_ptr<CellInspectorEchoController> echoController_;
    QPointer<MixedStateButton> echoItemsButton_;
};
