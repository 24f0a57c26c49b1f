#pragma once
// Chooses which named video tap feeds one image input: a tap reader (PLTapReceive) fills the
// pop-up with the taps of its type mask and follows the chosen one; hosts pull the reader's newest
// frame while rendering and hand it to the input named by the key. No delegate: a choice takes
// effect on the next render. AudioElement and AudioFFTElement choose audio taps the same way.
// Snapshot: the box's keys and "rTap" (the reader's snapshot: "name" and the pop-up's under
// "pop"). Loading without "rTap" takes "PUB" (what the old form converts to) into the pop-up,
// whose choice the reader then follows. Old form: {"menuController": {"lastSelectedName": title}}.
//
// Threads: any (see ElementBox). The reader serialises its name and frames itself, so hosts read
// it on their render threads while the user chooses on main.
#include "ui/builder/models/ElementBoxWithPopUp.h"

class PLTapReceive;

class TapElement : public ElementBoxWithPopUp {
public:
    static std::shared_ptr<TapElement> create(const QRectF& frame = QRectF());

    QString description() const override;

    ~TapElement() override;

    std::shared_ptr<PLTapReceive> receiver() const { return receiver_; }

    // The pop-up's teardown, the reader's, then the box's.
    void prepareToBeDeleted() override;

    QVariantMap createSnapshot() const override;
    void loadSnapshot(const QVariantMap& snapshot) override;

    static bool _isB7SnapDict(const QVariantMap& snapshot);
    // Null for a dictionary of the current form; else at most "PUB".
    static std::optional<QVariantMap> _convertB7SnapDict(const QVariantMap& snapshot);

protected:
    using ElementBoxWithPopUp::ElementBoxWithPopUp;
    void generalInit() override;
    // Runs once in generalInit, before the reader is given the pop-up. Nothing here.
    virtual void configureReceiver() {}
    // The audio kinds' first choice: `preferred` when a tap of the mask has that name, else the
    // first such tap; the reader keeps no name when there is none.
    void chooseFirstTap(qint64 mask, const QString& preferred);

private:
    std::shared_ptr<PLTapReceive> receiver_;
};
