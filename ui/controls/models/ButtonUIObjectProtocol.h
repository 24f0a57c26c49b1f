#pragma once
// The button item as its controls and their owners see it (ButtonUIObject, ui/items, implements
// it). A toggle (button type 1) latches its value; a momentary button (type 0) only fires on press
// and its value stays off. Numbers become the boolean as the item says: an integer above 0, or a
// double of at least 0.5, is on.
//
// Threads: any thread (see PLUIObjectProtocol).
#include "ui/controls/models/PLUIObjectProtocol.h"

#include <QImage>
#include <QSizeF>

class ButtonUIObjectProtocol : public virtual PLUIObjectProtocol {
public:
    virtual bool boolValue() const = 0;
    virtual int intValue() const = 0;
    virtual double doubleValue() const = 0;
    virtual void setBoolValue(bool value, bool andOutput = true) = 0;
    virtual void setIntValue(int value, bool andOutput = true) = 0;
    virtual void setFloatValue(double value, bool andOutput = true) = 0;
    // A toggle flips and outputs; a momentary button fires.
    virtual void toggle() = 0;
    virtual bool defaultValue() const = 0;
    virtual void setDefaultValue(bool value) = 0;

    virtual qint64 buttonType() const = 0;   // 0 momentary, 1 toggle
    virtual void setButtonType(qint64 type) = 0;
    virtual QString title() const = 0;       // shown while off
    virtual void setTitle(const QString& title) = 0;
    virtual QString title2() const = 0;      // shown while on
    virtual void setTitle2(const QString& title) = 0;

    // How the view shapes its background: 0 standalone, 1 left end, 2 middle, 3 right end of a
    // segmented row.
    virtual qint64 buttonDrawType() const { return 0; }
    // A press in the view: the item keeps the value for soft takeover, then sets it with output.
    virtual void setLastReceivedMouseValue(bool value) { setBoolValue(value, true); }
    // Asked on the release of a press; the item decides by its soft-takeover settings.
    virtual void setSoftTakeoverFlag(bool flag) { (void)flag; }
    // The or of the source types of the enabled receivers without toggle-on-input; -1 for none.
    virtual qint32 enabledReceiverSrcMask() const { return -1; }
    // A view of the item was shown: an item that ignores its receivers while hidden sends its
    // controllers its state again, now that it listens.
    virtual void viewBecameVisible() {}
    // The strip of three tiles (off, transition, on) the view draws in place of the titles, for
    // the item's state; null when it has none. A tile's size and how it is fitted
    // (COM_PALUND_PLOPENSOURCE_PLSizingTool's modes).
    virtual QImage allocSafelyGetImgTiles() const { return {}; }
    virtual QSizeF imgTileSize() const { return {}; }
    virtual qint64 imgTileSizingMode() const { return 0; }
};
