#pragma once
// The themed tab view of the panels. The tab bar draws nothing and takes no clicks: each tab is
// shown by a PLButton (a toggle) laid over the tab's title rectangle, so tab choices are button
// items that can be learned, driven by control data, stored and restored. The snapshot holds, for
// each tab identifier, that tab's button snapshot, and "key" when set. After the selected tab
// changes the action runs (bang) and the delegate hears tabViewElementChanged. The frame is drawn
// in the button colours' "offStrokeColor" (unselected, unsynced).
//
// Threads: main. Selecting from another thread is logged as a caller error and carried over to
// main (not waited for); bang may be called anywhere and hops to main; the buttons' actions run
// on main.
#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTabWidget>
#include <QVariantMap>

#include <functional>
#include <memory>

class PLButton;
class PLNSTabView;

class PLNSTabViewDelegate {
public:
    virtual ~PLNSTabViewDelegate() = default;
    virtual void tabViewElementChanged(PLNSTabView* tabView) { (void)tabView; }
};

class PLNSTabView : public QTabWidget {
public:
    using Action = std::function<void(PLNSTabView* sender)>;

    explicit PLNSTabView(QWidget* parent = nullptr);
    ~PLNSTabView() override;

    // A tab with an identifier (the label when none is given); rebuilds the tab buttons.
    int addTabViewItem(QWidget* page, const QString& label, const QString& identifier = QString());
    QString identifierOfTabViewItemAtIndex(int index) const;
    int indexOfTabViewItemWithIdentifier(const QString& identifier) const;   // -1 when none
    int numberOfTabViewItems() const { return count(); }

    // -1 when none is selected.
    int indexOfSelectedTabViewItem() const;
    int selectedTabViewIndex() const { return indexOfSelectedTabViewItem(); }
    QString selectedTabViewTitle() const;
    void selectTabViewItemAtIndex(int index);
    void selectTabViewWithTitle(const QString& title);

    // Tab view types: 0 tabs on top, 1 left, 2 bottom, 3 right; 4, 5, 6 without tabs (bezel,
    // line border, no border).
    void setTabViewType(int type);
    int tabViewType() const { return tabViewType_; }
    // The title rectangle of a tab in the view's coordinates (empty when there is none: a tabless
    // type, or a tab bar hidden by the view's owner).
    QRect titleRectForTabViewItem(int index) const;
    // Re-lays the tab buttons over the titles (after a resize, a move of the tab bar, a show and a
    // tab change; never from a paint, which it would re-trigger).
    void updateButtonPositions();

    // Sends the action with the tab view; nothing when deleted or without an action.
    void bang();
    // A tab button's snapshot changed: the delegate hears tabViewElementChanged.
    void paramSnapUpdated();

    // The colour dictionary the frame is drawn from (empty when the theme has none).
    static QVariantMap relevantColorDict();

    QString key() const { return key_; }
    void setKey(const QString& key) { key_ = key; }
    void setAction(Action action) { action_ = std::move(action); }
    void setDelegate(const std::shared_ptr<PLNSTabViewDelegate>& delegate) { delegate_ = delegate; }   // weak
    void setUIItemDescription(const QString& description);
    void setPreventClickInspect(bool prevent);
    // Bit i enables tab i (tabs past 32 stay enabled); a disabled selected tab moves the selection
    // to the first enabled one.
    void setButtonEnableMask(quint32 mask);
    QList<PLButton*> buttonArray() const;

    QVariantMap createSnapshot() const;   // empty when there are no tabs
    void loadSnapshot(const QVariantMap& snapshot, bool andOutput = true);
    // Every tab button back to its default, without output (the selected tab stays).
    void resetToDefault();

    void prepareToBeDeleted();
    bool deleted() const { return deleted_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class TitleTabBar;
    void createButtonsForTabs();
    void pushSelectedTabStateToButtons();
    void buttonUsed(PLButton* button);
    void _selectedTabChanged(int index);

    QList<QPointer<PLButton>> buttons_;   // children, not shown
    QStringList identifiers_;
    QString key_;
    Action action_;
    std::weak_ptr<PLNSTabViewDelegate> delegate_;
    QString uiItemDescription_;
    bool preventClickInspect_ = false;
    bool deleted_ = false;
    bool selecting_ = false;
    int tabViewType_ = 0;
};
