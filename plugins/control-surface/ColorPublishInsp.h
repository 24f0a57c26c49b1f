#pragma once
// The colour item panes of the control surface and the OSCQuery client: the element's label and
// two check boxes for its publish type bits (1: the RGBA components, 2: the HSV ones). Turning the
// label off greys the field but leaves its text until the next refresh.
//
// Base: the item pane class (CSItemInsp or one above it); Element: the colour element. Subclasses
// read and write the element's publish type. Threads: as Base.
#include "plugins/control-surface/CSItemInsp.h"

#include <QCheckBox>
#include <QPointer>
#include <QSignalBlocker>
#include <QVBoxLayout>

template <class Base, class Element>
class ColorPublishInsp : public Base {
public:
    QCheckBox* publishRGBButton() const { return publishRGBButton_.data(); }
    QCheckBox* publishHSVButton() const { return publishHSVButton_.data(); }
    // Either box: the element takes both bits.
    void publishButtonUsed()
    {
        const auto e = this->template _first<Element>();
        if (!e || this->deleted() || !publishRGBButton_ || !publishHSVButton_)
            return;
        _setPublishType(*e, (publishRGBButton_->isChecked() ? 1 : 0) + (publishHSVButton_->isChecked() ? 2 : 0));
    }

protected:
    using LabelItem = typename Base::LabelItem;

    ColorPublishInsp(const char* className, const QString& paneName, const QString& rgbTitle, const QString& hsvTitle)
        : Base(className, paneName), rgbTitle_(rgbTitle), hsvTitle_(hsvTitle)
    {
    }
    virtual int _publishType(const Element& element) const = 0;
    virtual void _setPublishType(Element& element, int type) const = 0;

    std::optional<LabelItem> _labelItem() const override
    {
        const auto e = this->template _first<Element>();
        return e ? std::optional(Base::_elementLabelItem(e)) : std::nullopt;
    }
    void _buildKindControls(QWidget* panel, QVBoxLayout* layout) override
    {
        publishRGBButton_ = Base::_addCheckBox(panel, layout, "publishRGBButton", rgbTitle_);
        publishHSVButton_ = Base::_addCheckBox(panel, layout, "publishHSVButton", hsvTitle_);
        for (QCheckBox* b : {publishRGBButton_.data(), publishHSVButton_.data()})
            QObject::connect(b, &QCheckBox::clicked, panel, [this] { publishButtonUsed(); });
    }
    void _refreshKind() override
    {
        const auto e = this->template _first<Element>();
        if (!e || !publishRGBButton_ || !publishHSVButton_)
            return;
        const int type = _publishType(*e);
        const QSignalBlocker quietRGB(publishRGBButton_);
        const QSignalBlocker quietHSV(publishHSVButton_);
        publishRGBButton_->setChecked(type & 1);
        publishHSVButton_->setChecked(type & 2);
    }
    bool _emptiesFieldOnLabelOff() const override { return false; }

private:
    const QString rgbTitle_, hsvTitle_;
    QPointer<QCheckBox> publishRGBButton_, publishHSVButton_;
};
