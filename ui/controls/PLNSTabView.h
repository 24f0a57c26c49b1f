#pragma once
// The tab view of the panels: a plain tab widget whose tab choices are button items, one PLButton
// (toggle, not shown) per tab, so that a tab can be chosen from control data, stored and restored.
// The snapshot holds, for each tab identifier, that tab's button snapshot, and "key" when set.
// After the selected tab changes the action runs and the delegate hears tabViewElementChanged.
//
// Threads: main. Selecting from another thread is re-sent to main (not waited for); the tab
// buttons' actions run on main.
#include <QList>
#include <QPointer>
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

private:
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
};
