/*
 * Keeps a column of widgets and an ISFHolderPanel in step. Reports from the panel reach _apply
 * through the relay as a bit mask: an items change throws the rows away and builds them anew, a
 * values change only moves the controls already there. In the other direction, a control's
 * callback writes to the panel by item key and leaves the rows alone. rows_ and keys_ are filled
 * together in _addRow and emptied together in _rebuild, and _showValues finds an item's controls
 * through rows_.
 */
#include "hosts/panels/ISFHolderPanelView.h"

#include "hosts/panels/HolderViewSupport.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/PLSliderControl.h"

#include <QApplication>
#include <QLabel>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using Kind = ISFPanelItem::Kind;
using namespace HolderViewSupport;

namespace {
// A Change value serves as a bit position, so one int can carry several changes: a change numbered
// 1 would give the mask 2.
constexpr int kItems = 1 << int(ISFHolderPanel::Change::Items), kValues = 1 << int(ISFHolderPanel::Change::Values);
}

ISFHolderPanelView::ISFHolderPanelView(std::shared_ptr<ISFHolderPanel> panel, ErrorTextSource errorText, QWidget* parent)
    : QWidget(parent), panel_(std::move(panel)), errorText_(std::move(errorText))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->setSizeConstraint(QLayout::SetFixedSize);   // sized to its rows
    relay_ = std::make_shared<HolderChangeRelay>(this, [this](int bits) { _apply(bits); });
    if (panel_)
        observerToken_ = panel_->addChangeRelay(relay_);
    // Comes after the relay is registered, so a change made on another thread while the rows are
    // being read is still reported and not missed.
    _rebuild();
}

ISFHolderPanelView::~ISFHolderPanelView()
{
    // The panel shares the relay, which may outlive this view while its callback holds `this`; it
    // is therefore cut off before anything else goes.
    relay_->detach();
    if (panel_)
        panel_->removeChangeObserver(observerToken_);
}

void ISFHolderPanelView::_apply(int bits)
{
    // Items take precedence over values: a rebuild reads the current values as well, so both bits
    // together need just the rebuild.
    if (bits & kItems)
        _rebuild();
    else if (bits & kValues)
        _showValues();
}

void ISFHolderPanelView::applyPendingChanges()
{
    _apply(relay_->take());
}

QStringList ISFHolderPanelView::shownKeys() const
{
    return keys_;
}

QWidget* ISFHolderPanelView::rowForKey(const QString& key) const
{
    const auto it = rows_.constFind(key);
    return it == rows_.constEnd() ? nullptr : it->widget;
}

QString ISFHolderPanelView::shownErrorText() const
{
    return errorLabel_ ? errorLabel_->text() : QString();
}

void ISFHolderPanelView::_rebuild()
{
    // Deleting a row's widget deletes the controls inside it and takes it out of the layout. The
    // pointers in rows_ dangle from here until the clear.
    for (const Row& r : std::as_const(rows_))
        delete r.widget;
    rows_.clear();
    keys_.clear();
    delete errorRow_;
    errorRow_ = nullptr;
    // The label was a child of the error row and went with it; shownErrorText() tests this
    // pointer, so it must not stay set.
    errorLabel_ = nullptr;
    if (!panel_ || panel_->deleted())
        return;

    // An error element takes the place of the item rows, so keys_ and rows_ stay empty while it is
    // shown.
    if (const auto element = panel_->compilerErrorElement()) {
        auto* button = new QToolButton;
        button->setIcon(QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning));
        button->setFixedSize(int(ISFCompilerErrorElement::kButtonSide), int(ISFCompilerErrorElement::kButtonSide));
        button->setAutoRaise(true);
        button->setToolTip(QString::fromLatin1(ISFCompilerErrorElement::kToolTip));
        // The button must not keep the element alive; a click after the element has gone does
        // nothing.
        std::weak_ptr<ISFCompilerErrorElement> weak = element;
        connect(button, &QToolButton::clicked, this, [weak] {
            if (const auto e = weak.lock())
                e->buttonClicked();
        });
        errorLabel_ = new QLabel;
        errorLabel_->setWordWrap(true);
        errorLabel_->setMaximumWidth(320);
        errorLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // The source is optional, and a message of nothing but white space counts as none: the
        // title then stands alone, without a trailing line break.
        const QString message = errorText_ ? errorText_().trimmed() : QString();
        errorLabel_->setText(message.isEmpty() ? element->title() : element->title() + QLatin1Char('\n') + message);
        errorRow_ = makeRow(this, QString(), {button, errorLabel_});
        layout()->addWidget(errorRow_);
    } else {
        for (const ISFPanelItem& item : panel_->items())
            _addRow(item);
    }
    adjustSize();
    updateGeometry();
}

void ISFHolderPanelView::_addRow(const ISFPanelItem& item)
{
    // The callbacks outlive this call, so they capture the panel and the key by value and never
    // refer to `item`.
    const auto panel = panel_;
    const QString key = item.key;
    const QString title = item.title.isEmpty() ? key : item.title;
    Row row;
    row.kind = item.kind;
    QList<QWidget*> controls;
    QString label = title;
    switch (item.kind) {
    case Kind::MomentaryButton:
    case Kind::ToggleButton: {
        const bool toggle = item.kind == Kind::ToggleButton;
        row.button = makeButton(nullptr, toggle ? 1 : 0, title, item.title2.isEmpty() ? title : item.title2,
                                item.boolValue, [panel, key, toggle](bool on) {
                                    if (toggle)
                                        panel->setButtonState(key, on);
                                    else
                                        panel->clickButton(key);
                                });
        controls << row.button;
        // The button carries the title itself, so the row gets no label; the slider below does the
        // same with its name.
        label.clear();
        break;
    }
    case Kind::PopUp: {
        QStringList titles;
        qint64 selected = -1;
        for (const auto& [t, tag] : item.menu) {
            // The size before the append is the index this entry will get. With tags 5, 9, 12 and
            // 9 selected, `selected` is 1; picking index 2 later sends tag 12.
            if (item.hasSelection && tag == item.selectedTag)
                selected = titles.size();
            titles << t;
            row.tags << tag;
        }
        const QList<qint64> tags = row.tags;
        row.popUp = makePopUp(nullptr, titles, selected, [panel, key, tags](qint64 at) {
            if (at < tags.size())
                panel->selectPopUpTag(key, tags.at(at));
        });
        controls << row.popUp;
        break;
    }
    case Kind::Slider:
        row.sliders << makeSlider(nullptr, item.minRange, item.maxRange, item.rangedValue, title,
                                  [panel, key](double v) { panel->setSliderValue(key, v); });
        controls << row.sliders.first();
        label.clear();
        break;
    case Kind::Position: {
        // A non-empty size selects pixel mode: at 640 by 360 the sliders run to 640 and 360 over
        // pointInPixels. Otherwise both run from 0 to 1 over point. The mode stays with the row
        // until the next rebuild.
        row.pixels = !item.size.isEmpty();
        const QPointF p = row.pixels ? item.pointInPixels : item.point;
        const double w = row.pixels ? item.size.width() : 1.0, h = row.pixels ? item.size.height() : 1.0;
        const bool pixels = row.pixels;
        // Each axis writes the whole point, the other axis as the panel has it.
        auto write = [panel, key, pixels](int axis, double v) {
            ISFPanelItem now;
            // The key may have left the panel since the row was built; the write is then dropped.
            if (!panel->itemForKey(key, &now))
                return;
            QPointF q = pixels ? now.pointInPixels : now.point;
            (axis == 0 ? q.rx() : q.ry()) = v;
            if (pixels)
                panel->setPointInPixels(key, q);
            else
                panel->setPoint(key, q);
        };
        row.sliders << makeSlider(nullptr, 0.0, w, p.x(), QStringLiteral("X"), [write](double v) { write(0, v); })
                    << makeSlider(nullptr, 0.0, h, p.y(), QStringLiteral("Y"), [write](double v) { write(1, v); });
        controls << row.sliders.at(0) << row.sliders.at(1);
        break;
    }
    case Kind::ColorRGB: {
        row.swatch = new QLabel;
        row.swatch->setFixedSize(18, 18);
        showSwatch(row.swatch, item.rgba[0], item.rgba[1], item.rgba[2], item.rgba[3]);
        controls << row.swatch;
        static const char* names[] = {"R", "G", "B", "A"};
        for (int c = 0; c < 4; ++c) {
            row.sliders << makeSlider(nullptr, 0.0, 1.0, item.rgba[size_t(c)], QString::fromLatin1(names[c]),
                                      [panel, key, c](double v) {
                                          ISFPanelItem now;
                                          if (!panel->itemForKey(key, &now))
                                              return;
                                          // Only one component changes, the rest come fresh from
                                          // the panel: with 0.2, 0.4, 0.6, 1 and G moved to 0.9,
                                          // the panel gets 0.2, 0.9, 0.6, 1.
                                          now.rgba[size_t(c)] = v;
                                          panel->setColor(key, now.rgba);
                                      });
            controls << row.sliders.last();
        }
        break;
    }
    case Kind::Tap:
    case Kind::Audio:
    case Kind::AudioFFT: {
        // No tap list to choose from here: the input is named only.
        const char* what = item.kind == Kind::Tap ? "video tap" : item.kind == Kind::Audio ? "audio" : "audio FFT";
        controls << new QLabel(QStringLiteral("(%1)").arg(QString::fromLatin1(what)));
        break;
    }
    }
    // The controls were made without a parent; makeRow gives them one, and the view owns the row.
    row.widget = makeRow(this, label, controls);
    layout()->addWidget(row.widget);
    // rows_ is a hash and has no order, so the panel's order is kept here.
    keys_ << key;
    rows_.insert(key, row);
}

void ISFHolderPanelView::_showValues()
{
    if (!panel_)
        return;
    for (const ISFPanelItem& item : panel_->items()) {
        const auto it = rows_.find(item.key);
        // The panel's items may already differ from the rows while a rebuild is still pending; an
        // item with no row, or a row of another kind, is left to that rebuild.
        if (it == rows_.end() || it->kind != item.kind)
            continue;
        Row& row = *it;
        switch (item.kind) {
        case Kind::ToggleButton:
            if (row.button && row.button->boolValue() != item.boolValue)
                row.button->setBoolValue(item.boolValue, false);
            break;
        case Kind::PopUp: {
            // With no selection, or a tag the row's menu lacks, `at` is -1 and the pop-up stays as
            // it is.
            const qint64 at = item.hasSelection ? row.tags.indexOf(item.selectedTag) : -1;
            if (row.popUp && at >= 0 && row.popUp->indexOfSelectedItem() != at)
                row.popUp->selectItemAtIndex(at, false);
            break;
        }
        // value(0) gives null for a row without sliders, which showSliderValue ignores.
        case Kind::Slider: showSliderValue(row.sliders.value(0), item.rangedValue); break;
        case Kind::Position: {
            if (row.pixels && row.sliders.size() == 2) {
                // The range has to grow before the value moves, since showSliderValue clamps to
                // it: when the width goes from 640 to 1280, a point at 1000 would otherwise stop
                // at 640.
                row.sliders[0]->setMaxRange(item.size.width());
                row.sliders[1]->setMaxRange(item.size.height());
            }
            const QPointF p = row.pixels ? item.pointInPixels : item.point;
            showSliderValue(row.sliders.value(0), p.x());
            showSliderValue(row.sliders.value(1), p.y());
            break;
        }
        case Kind::ColorRGB:
            for (int c = 0; c < 4 && c < row.sliders.size(); ++c)
                showSliderValue(row.sliders[c], item.rgba[size_t(c)]);
            showSwatch(row.swatch, item.rgba[0], item.rgba[1], item.rgba[2], item.rgba[3]);
            break;
        // Momentary buttons, taps and audio inputs show no value that could go stale.
        default: break;
        }
    }
}
