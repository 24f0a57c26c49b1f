#pragma once
// The drawn view of a pop-up item (PopUpButtonUIObjectProtocol): a rounded button with the item's
// display string and a down arrow at its right end, the item's preset buttons to its left. It is
// on the pop-up render list: the UI-item render pass draws it offscreen and paintEvent only shows
// the image. A press opens
// the item's menu, made from its menu model each time (through ControlsSeams::menuFromMenuRep); a choice selects the
// entry with output. The item's extra items (shownMenuExtraItems) go below the entries; choosing one
// runs its own action. After the display string changes the view shows its transition colours for
// one displayed render.
//
// Threads as ButtonUIObjectControl.
#include "ui/controls/ButtonUIObjectControl.h"
#include "ui/controls/ShownText.h"
#include "ui/controls/models/PopUpButtonUIObjectProtocol.h"

#include <QImage>

#include <limits>
#include <QMenu>
#include <QPointer>
#include <QPolygonF>

class QAction;

namespace PopUpLook {

struct Paths {
    QRectF outline;   // the rounded outline's rectangle (radius below)
    double radius = 0;
    QPolygonF arrow;      // the down-pointing triangle, h/2 wide and h/3 high, h/2 from the right
    QRectF arrowCircle;   // the disc behind it: radius h/4 + 2 around the arrow's centre
};
// From the background rectangle: the outline inset by half the stroke, the arrow and its disc
// placed on the rectangle itself.
Paths layout(const QRectF& bgRect, double strokeWidth, double radius);
// Where a custom arrow image goes: the square at the right end of the background.
QRectF customArrowRect(const QRectF& bgRect);
// Where the shown title goes: from the left inset to the arrow's disc (or the custom arrow).
QRectF titleRect(const QRectF& bgRect, bool customArrow);
// The width beside a title that the insets and the arrow of a pop-up `height` high take.
double widthBesideTitle(double height);

// The background sprite of a pop-up, read once per render.
struct Background {
    QRectF rect;        // the background sprite
    QVariantMap leaf;   // empty: nothing is drawn
    bool flash = false;
    QString displayString;
    QImage customArrow;
};
void drawBackground(QPainter& painter, const Background& bg);

} // namespace PopUpLook

class PopUpButtonUIObjectControl : public PLUIObjectControl, public ShownTextSource {
public:
    explicit PopUpButtonUIObjectControl(QWidget* parent = nullptr);
    ~PopUpButtonUIObjectControl() override;

    // Wide enough for every entry's title whole (at least the shown one), one line high.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QList<ShownTextEntry> shownTexts() const override;

    std::shared_ptr<PopUpButtonUIObjectProtocol> popUpItem() const;

    // ---- forwarded to the item (nothing, null, 0 or NotFound when deleted or unbound); any thread
    static constexpr qint64 NotFound = std::numeric_limits<qint64>::max();
    void addItemWithTitle(const QString& title, const QVariant& representedObject = QVariant());
    void addItemsWithTitles(const QStringList& titles);
    void addSeparatorItem();
    void removeAllItems();
    void updateButtonMenuRepWithContentsOfMenuRep(const std::shared_ptr<PLMenuRep>& menu);
    int menuItemCount() const;
    qint64 indexOfSelectedItem() const;
    qint64 selectedItemIndex() const { return indexOfSelectedItem(); }
    void selectItemAtIndex(qint64 index, bool andOutput = true);
    void selectItemWithTitle(const QString& title, bool andOutput = true);
    void selectItem(const std::shared_ptr<PLMenuItemRep>& item, bool andOutput = true);
    QString titleOfSelectedItem() const;
    std::shared_ptr<PLMenuItemRep> selectedItem() const;
    QString lastSelectedItemName() const;
    void resetToDefault(bool andOutput = true) override;


    // Drawn in place of the arrow; a null image brings the arrow back. Any thread.
    void setCustomArrowImage(const QImage& image);
    QImage customArrowImage() const;


    // ---- the shown menu (main thread)
    // Opens the item's menu under the view; nothing when deleted, unbound, disabled or open.
    void showMenu();
    // A press on the control: opens the menu, unless this press is the one that just closed it.
    void showMenuFromPress();
    bool isTrackingMenu() const { return !shownMenu_.isNull(); }
    QMenu* shownMenu() const { return shownMenu_.data(); }

    // Main thread: a press on the view, or on a child that stands for it (same coordinates).
    void handlePress(QMouseEvent* event);

    void prepareToBeDeleted() override;

protected:
    void itemDidChange() override;
    // Re-reads its theme copy and display string on main after each item change.
    bool followsItemChangesOnMain() const override { return true; }
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void drawBgSprite(PLSprite& sprite, QPainter& painter) override;
    void drawPresetSprite(PLSprite& sprite, QPainter& painter) override;
    void actionBgSprite(PLSprite& sprite) override;
    // The base's trigger; in hardware-learn mode the inspector then shows the preset.
    void actionPresetSprite(PLSprite& sprite) override;
    void _bgAction(int actionType);
    void copyTheme();
    QVariantMap colorLeaf(const std::shared_ptr<PLUIObjectProtocol>& item) const;

private:
    void _menuActionChosen(QAction* action);
    void _appendExtraItems(const PopUpButtonUIObjectProtocol& item, QMenu* menu);

    ButtonLikePress press_;   // main only
    QPointer<QMenu> shownMenu_;   // main only: open while set
    bool closedThisTurn_ = false;   // main only: a menu hid in this turn of the event loop
    std::shared_ptr<PLMenuRep> shownExtraItems_;   // main only: the shown menu's extra items, kept for their actions
    QString lastDisplayString_;   // main only
    QStringList sizedTitles_;     // main only: the titles the size hint was last given for
    bool displayStringSeen_ = false;

    mutable std::mutex stateLock_;   // a leaf: the theme copy and the custom arrow
    ButtonLook::ThemeCopy theme_;
    QImage customArrow_;
};
