#pragma once
// The scroll view that hosts a chain view: whenever it is resized, its document view (when it
// is an ObjectChainView) takes the visible size as its minimum, so a chain view always fills the
// visible width and at least the visible height. Main thread only.
#include "ui/controls/views/PLNSScrollView.h"

class ObjectChainScrollView : public PLNSScrollView {
public:
    explicit ObjectChainScrollView(QWidget* parent = nullptr);

    bool allowDrop() const { return allowDrop_; }
    void setAllowDrop(bool allow) { allowDrop_ = allow; }
    // Gives the document view the visible size as its minimum.
    void fitDocumentView();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool allowDrop_ = true;
};
