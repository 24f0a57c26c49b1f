#pragma once
// The text-source element: see SrcCompositionElement.
// At creation the first text source is selected (without output).
//
// Threads: as SrcCompositionElement; the delegate is told on the choosing thread.
#include "ui/builder/models/SrcCompositionElement.h"

class TXTSrcElement;

class TXTSrcElementDelegate : public ElementBoxDelegate {
public:
    virtual void txtSrcElementUsed(TXTSrcElement* element) = 0;
};

class TXTSrcElement : public SrcCompositionElement {
public:
    static std::shared_ptr<TXTSrcElement> create(const QRectF& frame = QRectF());

    QString description() const override;
    // Kept only when it answers txtSrcElementUsed.
    void setDelegate(const std::shared_ptr<ElementBoxDelegate>& delegate) override;

protected:
    using SrcCompositionElement::SrcCompositionElement;
    void _tellDelegate() override;
};
