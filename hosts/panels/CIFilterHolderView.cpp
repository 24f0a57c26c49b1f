/*
 * Shows a filter holder's UI items as a column of control rows and keeps the two in step. An edit
 * goes from a control's callback straight to the holder's setUIItemValue. Changes in the holder
 * come back through the relay as bits, and _apply turns them into either a full rebuild or a
 * refresh of the existing controls. The relay must be detached before the view goes, since its
 * callback points at the view.
 */
#include "hosts/panels/CIFilterHolderView.h"

#include "hosts/panels/HolderViewSupport.h"
#include "platform/coreimage/CIColor.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/views/PLNSTextField.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/PLSliderControl.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPointF>
#include <QRectF>
#include <QVBoxLayout>

using ItemKind = CIFilterHolder::ItemKind;
using namespace HolderViewSupport;

namespace {

// The change kind gives the bit position, so one int can carry both kinds at once.
constexpr int kItems = 1 << int(CIFilterHolder::Change::Items), kValues = 1 << int(CIFilterHolder::Change::Values);

// The holder's value as the four numbers of a colour, a point or a rectangle.
QList<double> componentsOf(ItemKind kind, const QVariant& v)
{
    // The order here is also the slider order and the index that writeComponent uses: a rectangle
    // at 10, 20 sized 300 x 40 gives {10, 20, 300, 40}, so index 2 is the width. Kinds without
    // components give an empty list.
    switch (kind) {
    case ItemKind::Color: {
        const CIColor c = v.value<CIColor>();
        return {c.red(), c.green(), c.blue(), c.alpha()};
    }
    case ItemKind::Position: {
        const QPointF p = v.toPointF();
        return {p.x(), p.y()};
    }
    case ItemKind::Rectangle: {
        const QRectF r = v.toRectF();
        return {r.x(), r.y(), r.width(), r.height()};
    }
    default: return {};
    }
}

QVariantList asList(const QList<double>& n)
{
    QVariantList out;
    for (double d : n)
        out << d;
    return out;
}

} // namespace

CIFilterHolderView::CIFilterHolderView(std::shared_ptr<CIFilterHolder> holder, QWidget* parent)
    : QWidget(parent), holder_(std::move(holder))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->setSizeConstraint(QLayout::SetFixedSize);   // sized to its rows
    relay_ = std::make_shared<HolderChangeRelay>(this, [this](int bits) { _apply(bits); });
    // Without a holder there is nothing to observe, and the view stays empty.
    if (holder_)
        observerToken_ = holder_->addChangeRelay(relay_);
    _rebuild();
}

CIFilterHolderView::~CIFilterHolderView()
{
    // The callback captures a raw this, so it is cut off before the observer is removed from the
    // holder.
    relay_->detach();
    if (holder_)
        holder_->removeChangeObserver(observerToken_);
}

QWidget* CIFilterHolderView::rowForKey(const QString& key) const
{
    const auto it = rows_.constFind(key);
    return it == rows_.constEnd() ? nullptr : it->widget;
}

void CIFilterHolderView::applyPendingChanges()
{
    // Takes the same path as a delivered change; if neither bit is set, nothing happens.
    _apply(relay_->take());
}

void CIFilterHolderView::_apply(int bits)
{
    // A rebuild reads every value afresh, so when both bits are set the value refresh would be
    // redundant.
    if (bits & kItems)
        _rebuild();
    else if (bits & kValues)
        _showValues();
}

void CIFilterHolderView::_rebuild()
{
    // The rows hold raw pointers to these widgets, so both containers are emptied right after the
    // deletion. A deleted holder then leaves the view without rows.
    for (const Row& r : std::as_const(rows_))
        delete r.widget;
    rows_.clear();
    keys_.clear();
    if (holder_ && !holder_->deleted())
        for (const QString& key : holder_->allUIItemKeys())
            _addRow(key);
    adjustSize();
    updateGeometry();
}

void CIFilterHolderView::_addRow(const QString& key)
{
    Row row;
    // A key whose kind the holder can't give gets no row, and rowForKey returns null for it.
    if (!holder_->uiItemKind(key, &row.kind))
        return;
    // The control callbacks capture this shared pointer, not the view, so the holder lives at
    // least as long as they do.
    const auto holder = holder_;
    const QString title = holder->uiItemTitle(key);
    const QVariant value = holder->uiItemValue(key);
    QString label = title;
    QList<QWidget*> controls;
    // A component of a point, rectangle or colour writes the whole value, the rest as the holder has it.
    auto writeComponent = [holder, key, kind = row.kind](int at, double v) {
        // The value is read at the moment of the edit, so changes made elsewhere since the row was
        // built are kept. With {10, 20, 300, 40}, at 2 and v 500, the holder is given {10, 20,
        // 500, 40}.
        QList<double> n = componentsOf(kind, holder->uiItemValue(key));
        if (at >= n.size())
            return;
        n[at] = v;
        holder->setUIItemValue(key, asList(n));
    };
    switch (row.kind) {
    case ItemKind::Slider: {
        // This range stands if the holder doesn't fill in its own.
        double lo = 0.0, hi = 1.0;
        holder->uiItemRange(key, &lo, &hi);
        row.sliders << makeSlider(nullptr, lo, hi, value.toDouble(), title,
                                  [holder, key](double v) { holder->setUIItemValue(key, v); });
        controls << row.sliders.first();
        // The slider is given the title itself, so the row label is emptied to avoid showing it
        // twice.
        label.clear();
        break;
    }
    case ItemKind::Toggle:
        row.button = makeButton(nullptr, 1, title, title, value.toBool(),
                                [holder, key](bool on) { holder->setUIItemValue(key, on); });
        controls << row.button;
        label.clear();
        break;
    case ItemKind::PopUp: {
        // Titles and values are matched by position. The row keeps the values so that _showValues
        // can turn a value back into an index.
        row.choices = holder->uiItemChoiceValues(key);
        const QVariantList choices = row.choices;
        row.popUp = makePopUp(nullptr, holder->uiItemChoiceTitles(key), choices.indexOf(value), [holder, key, choices](qint64 at) {
            if (at < choices.size())
                holder->setUIItemValue(key, choices.at(at));
        });
        controls << row.popUp;
        break;
    }
    case ItemKind::FontMenu: {
        const QStringList families = QFontDatabase::families();
        for (const QString& f : families)
            row.choices << f;
        row.popUp = makePopUp(nullptr, families, families.indexOf(value.toString()), [holder, key, families](qint64 at) {
            if (at < families.size())
                holder->setUIItemValue(key, families.at(at));
        });
        controls << row.popUp;
        break;
    }
    case ItemKind::Position:
    case ItemKind::Rectangle: {
        // In pixels of the render size.
        const QSizeF size = holder->size();
        const QList<double> n = componentsOf(row.kind, value);
        static const char* names[] = {"X", "Y", "W", "H"};
        for (int c = 0; c < n.size(); ++c) {
            // Even components (X, W) run along the width, odd ones (Y, H) along the height: at
            // 1920 x 1080, W goes to 1920 and H to 1080. A position has only the first two.
            const double extent = c % 2 == 0 ? size.width() : size.height();
            row.sliders << makeSlider(nullptr, 0.0, extent, n[c], QString::fromLatin1(names[c]),
                                      [writeComponent, c](double v) { writeComponent(c, v); });
            controls << row.sliders.last();
        }
        break;
    }
    case ItemKind::Color: {
        const QList<double> n = componentsOf(row.kind, value);
        row.swatch = new QLabel;
        row.swatch->setFixedSize(18, 18);
        // componentsOf returns four numbers for a colour whatever the variant holds, so these
        // indexes are in range.
        showSwatch(row.swatch, n[0], n[1], n[2], n[3]);
        controls << row.swatch;
        static const char* names[] = {"R", "G", "B", "A"};
        for (int c = 0; c < 4; ++c) {
            row.sliders << makeSlider(nullptr, 0.0, 1.0, n[c], QString::fromLatin1(names[c]),
                                      [writeComponent, c](double v) { writeComponent(c, v); });
            controls << row.sliders.last();
        }
        break;
    }
    case ItemKind::String: {
        row.field = new PLNSTextField;
        row.field->setMinimumWidth(160);
        row.field->setStringValue(value.toString());
        row.field->setAction([holder, key](PLNSTextField* f) { holder->setUIItemValue(key, f->stringValue()); });
        controls << row.field;
        break;
    }
    case ItemKind::Tap:
        // No tap list to choose from here: the input is named only.
        label = key;
        controls << new QLabel(QStringLiteral("(video tap)"));
        break;
    }
    row.widget = makeRow(this, label, controls);
    layout()->addWidget(row.widget);
    // keys_ keeps the holder's order; rows_ serves lookup by key.
    keys_ << key;
    rows_.insert(key, row);
}

// Refreshes the controls in place. Buttons, pop-ups and text fields are written only when they
// differ, so a field that already shows the holder's text is left alone.
void CIFilterHolderView::_showValues()
{
    if (!holder_)
        return;
    for (auto it = rows_.begin(); it != rows_.end(); ++it) {
        Row& row = *it;
        const QVariant v = holder_->uiItemValue(it.key());
        switch (row.kind) {
        case ItemKind::Slider: showSliderValue(row.sliders.value(0), v.toDouble()); break;
        case ItemKind::Toggle:
            if (row.button && row.button->boolValue() != v.toBool())
                row.button->setBoolValue(v.toBool(), false);
            break;
        case ItemKind::PopUp:
        case ItemKind::FontMenu: {
            // Font choices were stored as strings, so the value is compared as one. A value not
            // among the choices gives -1 and leaves the selection as it was.
            const qint64 at = row.choices.indexOf(row.kind == ItemKind::FontMenu ? QVariant(v.toString()) : v);
            if (row.popUp && at >= 0 && row.popUp->indexOfSelectedItem() != at)
                row.popUp->selectItemAtIndex(at, false);
            break;
        }
        case ItemKind::Position:
        case ItemKind::Rectangle:
        case ItemKind::Color: {
            const QList<double> n = componentsOf(row.kind, v);
            for (int c = 0; c < n.size() && c < row.sliders.size(); ++c)
                showSliderValue(row.sliders[c], n[c]);
            if (row.kind == ItemKind::Color && n.size() == 4)
                showSwatch(row.swatch, n[0], n[1], n[2], n[3]);
            break;
        }
        case ItemKind::String:
            if (row.field && row.field->stringValue() != v.toString())
                row.field->setStringValue(v.toString());
            break;
        case ItemKind::Tap: break;
        }
    }
}
