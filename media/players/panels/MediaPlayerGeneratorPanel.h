#pragma once
// The panel of a generator player: the holder's controls (its UI builder's view) in a scroll
// area, the local-preset item's buttons and the inspect button, which shows the builder in the
// builder inspector. A shader that fails to compile shows its error among the controls. The
// buttons show the player's own items, so the panel may go at any time.
// Main thread.
#include "ui/builder/UIBuilderView.h"
#include "ui/controls/PLButton.h"

#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include <memory>

class ButtonUIObject;
class LocalPresetUIObject;
class MediaPlayerCI;
class MediaPlayerISF;

class MediaPlayerGeneratorPanel : public QWidget {
public:
    // `builderView` (may be null) goes into the scroll area.
    MediaPlayerGeneratorPanel(UIBuilderView* builderView, const std::shared_ptr<LocalPresetUIObject>& presetItem,
                              const std::shared_ptr<ButtonUIObject>& inspectButton, QWidget* parent = nullptr);
    static MediaPlayerGeneratorPanel* create(const std::shared_ptr<MediaPlayerCI>& player, QWidget* parent = nullptr);
    static MediaPlayerGeneratorPanel* create(const std::shared_ptr<MediaPlayerISF>& player, QWidget* parent = nullptr);

    QScrollArea* scrollView() const { return scroll_.data(); }
    UIBuilderView* builderView() const { return builderView_.data(); }
    PLButton* inspectButton() const { return inspect_.data(); }
    // plus, edit, previous page, next page
    QList<PLButton*> presetButtons() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<QScrollArea> scroll_;
    QPointer<UIBuilderView> builderView_;
    QPointer<PLButton> inspect_;
    QList<QPointer<PLButton>> presetButtons_;
};
