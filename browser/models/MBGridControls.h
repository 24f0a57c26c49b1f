#pragma once
// The clip grid's controls as UI-object models the view's controls bind to: the layer, pages and
// quantisation pop-ups and the next, previous, random and quantised-trigger buttons, and what
// their pop-ups do (the chosen layer becomes the current one, the chosen mode the grid's, the
// chosen page is shown). Button presses go to the grid's trigger road through the host.
//
// Threads: the controls' own rules (PLUIObject); the actions run on the control's caller's thread.
// Teardown: prepareToBeDeleted() tears the controls down; an action that outlives the grid finds
// no host and does nothing.
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class ButtonUIObject;
class MBLayerTarget;
class MBLayerTargets;
class PLMenuRep;
class PopUpButtonUIObject;

// What the controls ask of the grid that owns them. Any thread.
class MBGridControlsHost {
public:
    virtual ~MBGridControlsHost() = default;
    virtual bool isDeleted() const = 0;
    virtual std::shared_ptr<MBLayerTargets> layerTargets() const = 0;
    virtual QString currentLayerName() const = 0;
    virtual void setCurrentLayer(const std::shared_ptr<MBLayerTarget>& layer) = 0;
    virtual qint32 quantizationMode() const = 0;
    virtual void setQuantizationMode(qint32 mode) = 0;
    // The pages pop-up chose the page of this entry name.
    virtual void showPageOfEntryNamed(const QString& name) = 0;
    virtual void rowStatesNeedRefresh() = 0;
    virtual void requestRedraw() = 0;
    // A button was pressed (a toggle: turned on or off).
    virtual void playNextButtonUsed() = 0;
    virtual void playPrevButtonUsed() = 0;
    virtual void playRandButtonUsed() = 0;
    virtual void quantizedTriggerButtonUsed() = 0;
};

class MBGridControls : public std::enable_shared_from_this<MBGridControls> {
public:
    static std::shared_ptr<MBGridControls> create(std::weak_ptr<MBGridControlsHost> host);

    std::shared_ptr<PopUpButtonUIObject> layerPopUpButton() const { return layerPopUpButton_; }
    std::shared_ptr<PopUpButtonUIObject> pagesPopUpButton() const { return pagesPopUpButton_; }
    std::shared_ptr<PopUpButtonUIObject> quantizationPopUpButton() const { return quantizationPopUpButton_; }
    std::shared_ptr<ButtonUIObject> quantizedTriggerButton() const { return quantizedTriggerButton_; }
    std::shared_ptr<ButtonUIObject> playNextButton() const { return playNextButton_; }
    std::shared_ptr<ButtonUIObject> playPrevButton() const { return playPrevButton_; }
    std::shared_ptr<ButtonUIObject> playRandButton() const { return playRandButton_; }

    // The quantisation pop-up's titles; the index is the mode.
    static QStringList quantizationModeTitles();
    // Fills the quantisation pop-up and selects "Immediately".
    void fillQuantizationMenu();
    void setUIItemDescription(const QString& description);
    void prepareToBeDeleted();

    // The pop-ups' actions.
    void layerMenuUsed();
    void quantizationMenuUsed();

    // The layer pop-up: shows the active layers' menu (keeping a selection) and follows it.
    void showLayerMenu(const std::shared_ptr<PLMenuRep>& menu);
    // Selects the entry of that title (the first one); the current layer follows.
    void selectLayerTitle(const QString& title);
    void selectFirstLayerItem();
    bool layerMenuHasSelection() const;
    QString layerMenuDescription() const;
    // The pages pop-up: shows the active pages' menu with the shown page selected (none: empty).
    void showPagesMenu(const std::shared_ptr<PLMenuRep>& menu, const std::optional<QString>& shownPage);

private:
    explicit MBGridControls(std::weak_ptr<MBGridControlsHost> host);
    void wireActions();

    const std::weak_ptr<MBGridControlsHost> host_;
    std::shared_ptr<PopUpButtonUIObject> layerPopUpButton_;
    std::shared_ptr<PopUpButtonUIObject> pagesPopUpButton_;
    std::shared_ptr<PopUpButtonUIObject> quantizationPopUpButton_;
    std::shared_ptr<ButtonUIObject> quantizedTriggerButton_;
    std::shared_ptr<ButtonUIObject> playNextButton_;
    std::shared_ptr<ButtonUIObject> playPrevButton_;
    std::shared_ptr<ButtonUIObject> playRandButton_;
};
