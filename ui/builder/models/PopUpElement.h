#pragma once
// One pop-up menu for one keyed input: the host fills the pop-up item and reads the choice back as
// its index (indexNumber) or, with outputAsString, its title (indexString). A choice tells the
// delegate popUpElementUsed. The builder's font menu is one of these, outputting titles.
// Snapshot: the box's keys and "PUB" (the pop-up's snapshot); outputAsString is not stored.
// Old form: {"titleOfSelectedItem": title}.
//
// Threads: any (see ElementBox); the getters read the pop-up item, which locks its selection, so
// hosts call them on their render threads. The delegate is told on the choosing thread.
#include "ui/builder/models/ElementBoxWithPopUp.h"

class PopUpElement;

class PopUpElementDelegate : public ElementBoxDelegate {
public:
    virtual void popUpElementUsed(PopUpElement* element) = 0;
};

class PopUpElement : public ElementBoxWithPopUp {
public:
    static std::shared_ptr<PopUpElement> create(const QRectF& frame = QRectF());

    QString description() const override;

    // The choice as its leaf index (-1: none); none once deleted.
    std::optional<qint64> indexNumber() const;
    // The choice as its title; null once deleted.
    QString indexString() const;
    bool outputAsString() const { return outputAsString_.load(); }
    void setOutputAsString(bool flag) { outputAsString_.store(flag); }

    // Tells the delegate, unless deleted.
    void bang();
    // Ignored once deleted.
    void setDelegate(const std::shared_ptr<ElementBoxDelegate>& delegate) override;

    QVariantMap createSnapshot() const override;
    // The box's keys, then "PUB" into the pop-up with output; without "PUB" the choice stays.
    void loadSnapshot(const QVariantMap& snapshot) override;

    static bool _isB7SnapDict(const QVariantMap& snapshot);
    // Null for a dictionary of the current form.
    static std::optional<QVariantMap> _convertB7SnapDict(const QVariantMap& snapshot);

protected:
    using ElementBoxWithPopUp::ElementBoxWithPopUp;
    void popUpButtonUsed(const PLUISender& sender) override;

private:
    std::atomic<bool> outputAsString_{false};
};
