#pragma once
// One page of the Assets tab: a library's category list on the left (the fixed groupings, its
// favourite lists, its categories), its assets on the right (a check box for the enabled flag,
// names editable for user-made assets, missing ones in red, broken shaders marked with their
// error, whose compile log a button reveals), a search field with its mode, the commands, and a
// line about the selected asset.
// Assets are dragged out as "com.Palund.ASSETREFDRAGTYPE" (onto a favourite row, or onto a
// layer's effect chain); a favourite row takes only the library's own assets (AssetLibBrowser).
//
// Made by the tab; reaches its library through AssetLibBrowser and rebuilds on the library's
// list-changed notification. Main thread.
#include "assets/AssetLibBrowser.h"

#include "platform/foundation/NotificationCenter.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

class AssetMgrVidFX;

class AssetLibPage : public QWidget {
public:
    AssetLibPage(AssetTypeController* library, const QString& title, QWidget* parent = nullptr);
    ~AssetLibPage() override;

    AssetLibBrowser& browser() { return browser_; }
    QListWidget* categoryList() const { return categories_; }
    QListWidget* assetList() const { return assets_; }
    QLineEdit* searchField() const { return search_; }
    QComboBox* searchModeButton() const { return searchMode_; }
    QLabel* infoLabel() const { return info_; }
    QList<AssetRef::Ptr> selectedAssets() const;

    // Rebuilds both lists from the library, keeping the selections that still exist.
    void reload();
    // The page became the shown one.
    void madeCurrent();

    // The line shown for an asset: its kind, state and description.
    static QString infoText(const AssetRef::Ptr& asset);

private:
    class CatList;
    class ItemList;
    void _reloadAssets();
    void _scheduleReload();
    void _categoryChosen();
    void _assetChanged(QListWidgetItem* item);
    void _selectionChanged();
    QPushButton* _button(const QString& title, const char* name, void (AssetLibPage::*action)());
    void _newFavorite();
    void _deleteFavorite();
    void _duplicate();
    void _delete();
    void _removeFromFavorite();
    void _cleanMissing();
    void _showCompileLog();
    void _newChain();
    void _turnAllFXOn() { _turnAllFX(true); }
    void _turnAllFXOff() { _turnAllFX(false); }
    void _turnAllFX(bool on);
    AssetMgrVidFX* _vidFX() const;
    void _enableAll() { browser_.setShownEnabled(true); _reloadAssets(); }
    void _disableAll() { browser_.setShownEnabled(false); _reloadAssets(); }

    AssetLibBrowser browser_;
    QPointer<QListWidget> categories_;
    QPointer<QListWidget> assets_;
    QPointer<QLineEdit> search_;
    QPointer<QComboBox> searchMode_;
    QPointer<QLabel> info_;
    QPointer<QPushButton> showLog_;
    PLObserverToken changed_;
    bool reloading_ = false;
    bool reloadPending_ = false;
};
