#pragma once
// The image-source element: see SrcCompositionElement.
// The menu starts with "<Direct Playback>" (no asset); at creation the first image asset after it
// is selected (without output).
//
// Threads: as SrcCompositionElement; the delegate is told on the choosing thread.
#include "ui/builder/models/SrcCompositionElement.h"

class IMGSrcElement;

class IMGSrcElementDelegate : public ElementBoxDelegate {
public:
    virtual void imgSrcElementUsed(IMGSrcElement* element) = 0;
};

class IMGSrcElement : public SrcCompositionElement {
public:
    static std::shared_ptr<IMGSrcElement> create(const QRectF& frame = QRectF());

    QString description() const override;
    // Kept only when it answers imgSrcElementUsed.
    void setDelegate(const std::shared_ptr<ElementBoxDelegate>& delegate) override;

    // An old image-style choice (its menu title) as an element snapshot: {"PUB": ...}, empty when
    // the title converts to nothing; none for a null title.
    static std::optional<QVariantMap> _convertB7MenuItemName(const QString& name);

protected:
    using SrcCompositionElement::SrcCompositionElement;
    void _tellDelegate() override;
};
