/*
 * Backs control tests with items that keep their state in public fields and run the bound action
 * directly inside the call. A value setter first drops input it can't take, then stores the value
 * and calls note(), which goes on to fire() when output is asked for. Once prepareToBeDeleted has
 * run, value and selection changes are ignored and no action goes out. FakeItemSeams makes
 * controls build these fakes, and fake() leads from an interface pointer back to the concrete
 * type, so that a test can read the fields.
 */
#pragma once
// Small stand-ins for the UI items (the real ones live above this folder): they keep plain values,
// bind views as the items do (addView detaches the view from its previous item first) and record
// the output flag of the last value call and how many actions fired.
#include "ui/controls/models/ButtonUIObjectProtocol.h"
#include "ui/controls/models/ControlsSeams.h"
#include "ui/controls/PLUIObjectControl.h"
#include "ui/controls/models/PopUpButtonUIObjectProtocol.h"
#include "ui/controls/models/SliderUIObjectProtocol.h"

#include <QList>

#include <algorithm>
#include <cmath>

// The base is virtual so that a fake joining this class with a specific item interface has a
// single PLUIObjectProtocol, whose functions are answered here. Instances must be owned by a
// shared_ptr, because addView calls shared_from_this.
class FakeItem : public virtual PLUIObjectProtocol, public std::enable_shared_from_this<FakeItem> {
public:
    bool deleted() const override { return deleted_; }
    void prepareToBeDeleted() override
    {
        // Walks a copy, since removeView takes entries out of views during the loop.
        for (auto* v : QList<PLUIObjectControl*>(views))
            removeView(v);
        // Set last: removeView does nothing on a deleted item, so an earlier flag would leave the
        // views bound.
        deleted_ = true;
    }
    void addView(PLUIObjectViewProtocol* v) override
    {
        auto* view = dynamic_cast<PLUIObjectControl*>(v);
        if (!view || deleted_)
            return;
        // Must come before setMyObject: the old item's removeView sets the view's object to null
        // and would wipe out the new binding. Adding a view to the item it already has skips this
        // and makes no second entry.
        if (auto previous = view->myUIObject(); previous && previous.get() != this)
            previous->removeView(view);
        view->setMyObject(std::dynamic_pointer_cast<PLUIObjectProtocol>(shared_from_this()));
        if (!views.contains(view))
            views.append(view);
    }
    void removeView(PLUIObjectViewProtocol* v) override
    {
        auto* view = dynamic_cast<PLUIObjectControl*>(v);
        if (!view || deleted_)
            return;
        if (views.removeAll(view) > 0)
            view->setMyObject(nullptr);
    }
    void setTarget(const std::shared_ptr<MirxObject>& t) override { target = t; }
    void setAction(PLUIAction a) override { action = std::move(a); }
    void setObjToPassWithTarget(PLUIObjectViewProtocol* c) override { passed = c ? dynamic_cast<QWidget*>(c->viewObject()) : nullptr; }
    void bang() override { fire(); }
    bool enabled() const override { return true; }
    void setEnabled(bool) override {}
    bool triggerOnMain() const override { return onMain; }
    void setTriggerOnMain(bool m) override { onMain = m; }
    QString key() const override { return key_; }
    void setKey(const QString& k) override { key_ = k; }
    QString uiItemDescription() const override { return {}; }
    void setUIItemDescription(const QString&) override {}
    bool preventClickInspect() const override { return prevent; }
    void setPreventClickInspect(bool p) override { prevent = p; }
    bool inspected() const override { return inspected_; }
    void setInspected(bool i) override { inspected_ = i; }
    std::shared_ptr<PLNodeReceiver> createNewReceiver() override { return nullptr; }
    bool usingAReceiver() const override { return false; }
    QVariantMap createSnapshot() const override { return {{"key", key_}}; }
    void loadSnapshot(const QVariantMap&, bool) override {}
    bool defaultState() const override { return true; }
    QVariantMap relevantColorDict() const override { return colors; }

    // The action goes out only with a live target and a control to pass.
    void fire()
    {
        // Set before the checks, so a bang() without an action still shows as an output request
        // while fired stays the same.
        lastOutput = true;
        if (deleted_ || !action || !passed)
            return;
        ++fired;
        // Runs on the caller's thread whatever onMain says. An expired target arrives as null.
        action(target.lock(), PLUISender{passed.data(), nullptr});
    }
    // Setters call this after storing, so an action that reads the item back sees the new value.
    void note(bool andOutput)
    {
        lastOutput = andOutput;
        if (andOutput)
            fire();
    }

    // Not owned: a view has to be removed before it is destroyed, or prepareToBeDeleted would call
    // into a dead object.
    QList<PLUIObjectControl*> views;
    std::weak_ptr<MirxObject> target;
    PLUIAction action;
    // Turns null by itself when the widget is destroyed, and fire() then sends nothing.
    QPointer<QWidget> passed;
    int fired = 0;
    bool lastOutput = false;
    bool onMain = false, prevent = false, inspected_ = false, deleted_ = false;
    QString key_;
    QVariantMap colors;
};

class FakeSlider : public FakeItem, public SliderUIObjectProtocol {
public:
    void setDelegate(const std::shared_ptr<PLSliderDelegateProtocol>&) override {}
    std::shared_ptr<PLSliderDelegateProtocol> delegate() const override { return nullptr; }
    double doubleValue() const override { return value; }
    // NaN and infinities are dropped before anything is recorded. Other values are clamped, so
    // with limits 0.2 and 0.8 a 1.5 is stored as 0.8; std::clamp needs minE <= maxE. An unchanged
    // value is still noted and can fire.
    void setDoubleValue(double v, bool andOutput) override
    {
        if (deleted_ || !std::isfinite(v))
            return;
        value = std::clamp(v, minE, maxE);
        note(andOutput);
    }
    double defaultValue() const override { return def; }
    void setDefaultValue(double v) override { def = v; }
    double rangedValue() const override { return convertValToRanged(value); }
    void setValueWithRangedValue(double r, bool o) override { setDoubleValue(convertRangedToVal(r), o); }
    // With minR 10 and maxR 30, 0.25 becomes 10 + 0.25 * 20 = 15, and convertRangedToVal turns 15
    // back into 0.25. Neither direction clamps.
    double convertValToRanged(double v) const override { return minR + v * (maxR - minR); }
    // An empty range answers 0 instead of dividing by zero.
    double convertRangedToVal(double r) const override { return maxR == minR ? 0 : (r - minR) / (maxR - minR); }
    double minEnv() const override { return minE; }
    double maxEnv() const override { return maxE; }
    // Sets the current value again to pull it inside the new limit: 0.1 becomes 0.3 when the
    // minimum rises to 0.3. With output on, the action fires even if the value didn't move.
    void setMinEnv(double v, bool o) override
    {
        minE = v;
        setDoubleValue(value, o);
    }
    void setMaxEnv(double v, bool o) override
    {
        maxE = v;
        setDoubleValue(value, o);
    }
    double minRange() const override { return minR; }
    double maxRange() const override { return maxR; }
    void setMinRange(double v) override { minR = v; }
    void setMaxRange(double v) override { maxR = v; }
    qint64 sliderMode() const override { return 0; }
    void setSliderMode(qint64) override {}
    double fillValue() const override { return fill; }
    void setFillValue(double v) override { fill = v; }
    std::shared_ptr<SliderUIObjectMark> createMarkWithRangedValue(double) override { return nullptr; }
    void deleteAllMarks() override {}
    QList<std::shared_ptr<SliderUIObjectMark>> markArray() const override { return {}; }
    std::shared_ptr<SliderUIObjectMark> findMarkClosestToVal(double, double) const override { return nullptr; }
    std::shared_ptr<SliderUIObjectMark> findMarkClosestToRangedVal(double, double) const override { return nullptr; }
    QString sliderName() const override { return name; }
    void setSliderName(const QString& n) override { name = n; }
    QString displayValueString() const override { return QString::number(rangedValue(), 'f', 2); }
    void resetToDefault(bool o) override { setDoubleValue(def, o); }

    double value = 0, def = 0, minE = 0, maxE = 1, minR = 0, maxR = 1, fill = 0;
    QString name;
};

class FakeButton : public FakeItem, public ButtonUIObjectProtocol {
public:
    bool boolValue() const override { return on; }
    int intValue() const override { return on ? 1 : 0; }
    double doubleValue() const override { return on ? 1.0 : 0.0; }
    // Type 1 keeps its state. Other types leave the on field untouched and report only true, so
    // setBoolValue(false, true) there neither fires nor changes lastOutput.
    void setBoolValue(bool v, bool andOutput) override
    {
        if (deleted_)
            return;
        if (type == 1)
            on = v;
        if (type == 1 || v)
            note(andOutput);
    }
    void setIntValue(int v, bool o) override { setBoolValue(v > 0, o); }
    // 0.5 counts as on; 0.49 and NaN count as off.
    void setFloatValue(double v, bool o) override { setBoolValue(v >= 0.5, o); }
    // Outside type 1 there is no state to flip, so it sends true each time.
    void toggle() override { setBoolValue(type == 1 ? !on : true, true); }
    bool defaultValue() const override { return def; }
    void setDefaultValue(bool v) override { def = v; }
    qint64 buttonType() const override { return type; }
    void setButtonType(qint64 t) override { type = t; }
    QString title() const override { return t1; }
    void setTitle(const QString& t) override { t1 = t; }
    QString title2() const override { return t2; }
    void setTitle2(const QString& t) override { t2 = t; }
    void resetToDefault(bool o) override { setBoolValue(def, o); }

    bool on = false, def = false;
    qint64 type = 0;
    QString t1, t2;
};

class FakePopUp : public FakeItem, public PopUpButtonUIObjectProtocol {
public:
    std::shared_ptr<PLMenuRep> buttonMenuRep() const override { return nullptr; }
    void addItemWithTitle(const QString& t, const QVariant&) override { titles.append(t); }
    // A separator is an empty title and takes up an index like any item.
    void addSeparatorItem() override { titles.append(QString()); }
    void removeAllItems() override
    {
        titles.clear();
        // Without this, titleOfSelectedItem could index a list that is now empty. No note() here,
        // so the change is silent.
        selected = -1;
    }
    void updateButtonMenuRepWithContentsOfMenuRep(const std::shared_ptr<PLMenuRep>&) override {}
    qint64 numberOfItems() const override { return titles.size(); }
    QStringList leafTitles() const override { return titles; }
    qint64 indexOfSelectedItem() const override { return selected; }
    std::shared_ptr<PLMenuItemRep> selectedItem() const override { return nullptr; }
    QString titleOfSelectedItem() const override { return selected < 0 ? QStringLiteral("-") : titles.at(selected); }
    qint64 indexOfItemWithTitle(const QString& t) const override { return titles.indexOf(t); }
    void selectItemAtIndex(qint64 i, bool andOutput) override
    {
        // -1 is allowed and means no selection. Separators can't be chosen: with A, separator, B,
        // index 1 is refused and 2 selects B.
        if (deleted_ || i < -1 || i >= titles.size() || (i >= 0 && titles.at(i).isEmpty()))
            return;
        selected = i;
        note(andOutput);
    }
    void selectItemWithTitle(const QString& t, bool o) override
    {
        // The first of several equal titles wins; an unknown one leaves the selection and
        // lastOutput alone.
        if (titles.contains(t))
            selectItemAtIndex(titles.indexOf(t), o);
    }
    void selectItem(const std::shared_ptr<PLMenuItemRep>&, bool) override {}
    void resetToDefault(bool o) override { selectItemAtIndex(-1, o); }

    QStringList titles;
    qint64 selected = -1;
};

// Makes the controls build their own items from the fakes while it lives.
struct FakeItemSeams {
    // Has to run before a control builds its item, so a fixture declares this member ahead of its
    // controls; they are then destroyed before the seams are reset.
    FakeItemSeams()
    {
        ControlsSeams::makeSliderUIObject.set([] { return std::shared_ptr<SliderUIObjectProtocol>(std::make_shared<FakeSlider>()); });
        ControlsSeams::makeButtonUIObject.set([] { return std::shared_ptr<ButtonUIObjectProtocol>(std::make_shared<FakeButton>()); });
        ControlsSeams::makePopUpButtonUIObject.set([] { return std::shared_ptr<PopUpButtonUIObjectProtocol>(std::make_shared<FakePopUp>()); });
    }
    ~FakeItemSeams() { PLSeams::resetAll(); }
};

// Gives null for a null item or one of another type, otherwise a pointer that shares ownership.
// The cast is dynamic because a static one can't go down from a virtual base such as
// PLUIObjectProtocol.
template <class Fake, class Item> std::shared_ptr<Fake> fake(const std::shared_ptr<Item>& item)
{
    return std::dynamic_pointer_cast<Fake>(item);
}
