#pragma once
// What a local-preset item asks of a view of its that pages its presets (LocalPresetUIObjectControl
// implements it): the page to show and the four button views the item binds its button items to.
// Called on main only.
#include <QtGlobal>

class PLUIObjectViewProtocol;

class LocalPresetViewProtocol {
public:
    virtual ~LocalPresetViewProtocol() = default;
    // The page that holds the preset at the index.
    virtual void showPageWithPresetAtIndex(qint32 index) = 0;
    virtual void prevPageButtonUsed() = 0;
    virtual void nextPageButtonUsed() = 0;
    // Null: the view has no such button.
    virtual PLUIObjectViewProtocol* plusButtonView() = 0;
    virtual PLUIObjectViewProtocol* editButtonView() = 0;
    virtual PLUIObjectViewProtocol* prevPageButtonView() = 0;
    virtual PLUIObjectViewProtocol* nextPageButtonView() = 0;
};
