#pragma once
// The tabs of a UI item's inspector (receivers, senders, presets, echo) are run by small controller
// objects; the inspector that holds them (the owner) is reached through CellInspectorOwner.
// Threads: main, except setTablesNeedRefresh (any thread).
#include <QList>
#include <QString>

#include <memory>

class InspectorObject;
class QWidget;

class CellInspectorOwner {
public:
    virtual ~CellInspectorOwner();
    // The inspector itself: its inspected objects, in order, and the first of them.
    virtual InspectorObject& ownerInspector() = 0;
    // The owner's own description text (tabs build their controls' descriptions from it).
    virtual QString uiItemDescription() const = 0;
    // True asks the owner to run its tab refresh again soon. Any thread.
    virtual void setTablesNeedRefresh(bool needsRefresh) = 0;
};

class CellInspectorTab {
public:
    enum class Kind { Receivers, Senders, Presets, Echo, Other };

    virtual ~CellInspectorTab();
    virtual Kind tabKind() const = 0;
    // The tab's page (table and buttons), made on the first call; the owner's tab view takes it.
    virtual QWidget* tabPage() = 0;

    // What the owner calls when it refreshes with this tab visible: refresh (the senders tab
    // reloads its table), then popLatentTableSelectionIndex and pushTableSelectionToInspector
    // (not for the echo tab).
    virtual void refresh() = 0;
    virtual void popLatentTableSelectionIndex() {}
    virtual void pushTableSelectionToInspector() {}
    // The tab is not the visible one: what it showed leaves its inspectors (the receiver, sender
    // or preset inspector is given no index).
    virtual void hideFromInspectors() {}
    // With the application's hardware-learn flag on and no row selected: the receivers tab gives
    // the item a receiver when it has none and selects row 0; the presets tab selects row 0 when
    // the item has presets.
    virtual void hardwareLearnSelectFirstRow() {}
    virtual void setUIItemDescription(const QString& description) { (void)description; }
};
