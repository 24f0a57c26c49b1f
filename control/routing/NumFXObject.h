#pragma once
// The base of the value modifiers: objects of a value-effect chain that read the carried value
// (NumFXValueCarrier::persistentNumFXVal), compute a result from it, their parameters and, for
// some kinds, their memory of earlier values, and write the result back. Parameters are slider
// items (NumFXSlider) made in awakeFromNib; the object's enable state stands for its enable
// button (off means bypassed).
//
// Every modifier's processPassedPtr starts with the common guard (_carrierIfReady): nothing when
// deleted, bypassed, given no carrier, or missing a parameter. A modifier never writes a value
// that is not a finite number (_write): such a result leaves the carried value as it was.
//
// The memory is not in the snapshot: a copy, or an object made from a snapshot, starts with the
// initial memory; loading a snapshot into an object keeps its memory.
//
// Threads: processPassedPtr runs on the thread that evaluates the chain, serialised by the
// chain, so the modifiers' memory needs no lock; cached parameters are atomics written by
// sliderUsed (main thread or a loading snapshot). The sliders are made once in awakeFromNib,
// before the object is shared, and never replaced.
// Teardown: prepareToBeDeleted tears the sliders down, then the base (leaves the chain).
#include "control/chains/ObjectChainObject.h"
#include "control/routing/NumFXChainProtocol.h"
#include "control/routing/NumFXSlider.h"

#include <QList>

#include <atomic>
#include <memory>
#include <vector>

class NumFXChain;

class NumFXObject : public ObjectChainObject {
public:
    using Ptr = std::shared_ptr<NumFXObject>;

    explicit NumFXObject(const QString& objectName);
    ~NumFXObject() override;

    // YES for the kinds whose output changes with time alone: their chain runs on every pass.
    virtual bool evalConsistently() const { return false; }
    // The enable button's value; NO once deleted.
    bool enabled() const;
    // What using the enable button does: bypass is its inverse; the chain recomputes
    // evalConsistently and is marked needsEval.
    void enableButtonUsed(bool on);
    // The action of every parameter slider: marks the chain needsEval. Kinds that cache a
    // parameter copy the slider's normalised value first.
    virtual void sliderUsed(NumFXSlider* sender);
    // Null when deleted; otherwise a new object of this class with this one's snapshot and name.
    Ptr copy() const;

    // The base keys, "enableButton" ({"val": enabled}) and one key per slider holding its snapshot.
    QVariantMap createSnapshot() const override;
    // Loading a slider's or the button's snapshot outputs it, so sliderUsed and the button's
    // action run.
    void loadSnapshot(const QVariantMap& snapshot) override;
    // Composes "%@ -> Num. FX '%@'" (or "Num. FX '%@'" without a description) and gives it to the
    // base and to every slider.
    void setUIItemDescription(const QString& description) override;
    void prepareToBeDeleted() override;

    QList<std::shared_ptr<NumFXSlider>> sliders() const;
    std::shared_ptr<NumFXSlider> sliderNamed(const QString& name) const;
    std::shared_ptr<NumFXChain> numFXChain() const;

protected:
    // A parameter slider made by RoutingSeams::createNumFXSlider, else the plain model, its action
    // wired to sliderUsed; stored under the settings' name. Call from awakeFromNib only.
    std::shared_ptr<NumFXSlider> _addSlider(const NumFXSliderSettings& settings);
    // The carrier when the common guard lets the object run, else null.
    NumFXValueCarrier* _carrierIfReady(ObjectChainMessage* message) const;
    // As _carrierIfReady, and null too when the carried value is not a finite number; `x` gets
    // that value. For the kinds whose memory a NaN or an infinity would spoil.
    NumFXValueCarrier* _finiteCarrierIfReady(ObjectChainMessage* message, double& x) const;
    // Writes the result when it is a finite number.
    static void _write(NumFXValueCarrier& carrier, double out);
    // The slider item whose marks the mark kinds use: the carrier itself when it is one, else
    // its owner when that is one; `keep` holds the owner while it is used.
    static const NumFXSlider* _markSlider(NumFXValueCarrier& carrier, std::shared_ptr<void>& keep);

private:
    struct Slot {
        QString key;
        std::shared_ptr<NumFXSlider> slider;
    };
    std::vector<Slot> sliders_;
    bool slidersComplete_ = true;
    std::atomic<bool> enableButton_{true};
};
