#pragma once
// The one inspector of button items: receivers, senders, presets and echo tabs, the echo switch
// over the button's receivers, and the home of every button's context menu (learn, preset, data
// source, echo, copy and paste). The presets tab is enabled only for buttons that allow presets.
// Threads: inspect and uninspect from any thread (see UIItemInspector); the rest on main.
#include "ui/items/views/UIItemInsp.h"
#include "ui/items/views/ItemInspControls.h"

#include <QPointer>

#include <memory>

class ButtonUIObject;
class CellInspectorReceiverController;
class CellInspectorEchoController;
class QMenu;

class ButtonInspector : public UIItemInspector {
public:
    enum Tab { ReceiversTab = 0, SendersTab = 1, PresetsTab = 2, EchoTab = 3 };

    ButtonInspector();
    ~ButtonInspector() override;

    // Adding a button replaces the inspected one.
    void inspectThisObject(const std::shared_ptr<MirxObject>& object) override;
    void inspectThisObjectToo(const std::shared_ptr<MirxObject>& object) override;
    void uninspectThisObject(const std::shared_ptr<MirxObject>& object) override;
    void uninspectAll() override;
    bool quietlyAddOrRemoveFromChainIfNecessary() override;
    bool refresh() override;
    void setUIItemDescription(const QString& description) override;

    void echoItemsButtonUsed();

    // ---- context menu
    QMenu* contextualMenu();
    void menuDetect(int kind);   // 0 all, 1 MIDI, 2 OSC, 3 DMX, 4 key
    void menuDetectAll() { menuDetect(0); }
    void menuCreatePreset();
    void menuDataSourcePicked(const QString& address);   // null: "Clear Receiver"
    void menuEnableEcho();
    void menuDisableEcho();
    void menuDisableAllDataSources();
    void menuCopyButton() { copyFirstInspectedObject(); }
    void menuPasteButton() { pasteFirstInspectedObject(); }

    MixedStateButton* echoItemsButton() const { return echoItemsButton_; }
    // The title the inspector view shows for a button: its title, or "title/title2" for a toggle.
    static QString titleForButton(const ButtonUIObject& button);

protected:
    QWidget* makeHeader() override;
    void makeTabs() override;
    void refreshHeader() override;

private:
    std::shared_ptr<ButtonUIObject> _button() const;   // the first inspected, when it is the only one

    std::shared_ptr<char> life_ = std::make_shared<char>(0);
    std::shared_ptr<CellInspectorReceiverController> valueController_;
    std::shared_ptr<CellInspectorEchoController> echoController_;
    QPointer<QMenu> contextualMenu_;
    QPointer<MixedStateButton> echoItemsButton_;
};
