#pragma once
// A sprite-kit view that only holds the layout facts of a split: its orientation, how many
// document views it has and those views (a locked array, readable from any thread).
#include "platform/basics/MutLockArray.h"
#include "platform/sprites/PLView.h"

class PLSplitView : public PLView {
public:
    explicit PLSplitView(const QRectF& frame = {}) : PLView(frame) {}
    ~PLSplitView() override;

    bool isVertical() const { return isVertical_.load(); }
    void setIsVertical(bool vertical) { isVertical_.store(vertical); }
    int documentViewCount() const { return documentViewCount_.load(); }
    void setDocumentViewCount(int count) { documentViewCount_.store(count); }
    MutLockArray<PLView::Ptr>& documentViews() { return documentViews_; }

private:
    std::atomic<bool> isVertical_{false};
    std::atomic<int> documentViewCount_{0};
    MutLockArray<PLView::Ptr> documentViews_;
};
