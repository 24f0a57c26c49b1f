#pragma once
// A one-line caption for the lightweight views inside sprite views: its string is drawn from a
// glyph-atlas label in the colour and font of the nearest format supplier's label attributes,
// looked up again after a theme change ("PLRedrawLabelsNotification"), a move to another
// superview or container, or formatSupplierMayHaveChanged. Background and outline stay
// transparent.
//
// Threads: strings, backing scale and theme changes on main; drawing on any thread (the sprite
// draw thread for threaded views). The colour lookup walks views, so it always runs on main: a
// draw off main that finds the colours stale asks main for them and draws nothing that frame.
// propLock_ guards needsColors_, label_ and the host seen at the last lookup (a leaf).
#include "platform/sprites/PLView.h"
#include "ui/controls/render-views/DAZezaRozedLabel.h"

#include <QString>

#include <cstdint>
#include <mutex>
#include <optional>

class FormatSupplier;

class PLStaticTextLabel : public PLView {
public:
    explicit PLStaticTextLabel(const QRectF& frame = {});
    ~PLStaticTextLabel() override;

    void setStringValue(const QString& string);
    void setLocalToBackingBoundsMultiplier(double multiplier);
    // Main thread: the theme lookup.
    void redrawNotification();
    void formatSupplierMayHaveChanged();

    bool needsColors() const;
    std::optional<DAZezaRozedLabelState> labelState() const;
    // Frames drawn with a label, and how often the lookup was handed to main from a draw.
    int drawnFrames() const;
    int deferredLookups() const;

    // The supplier of a lightweight view: a PLView up the tree that is one, else the container
    // widget's nearest supplier. Main thread.
    static FormatSupplier* nearestFormatSupplier(const PLView& view);
    // Sends formatSupplierMayHaveChanged to every label in the trees of the container (the GL
    // sprite views call it after their own theme change). Main thread.
    static void formatSupplierMayHaveChangedInTree(PLViewContainer& container);

protected:
    void drawRect(QPainter& painter, const QRectF& bounds) override;

private:
    DAZezaRozedLabelState& _labelLocked();   // made on first need; sets needsColors_

    mutable std::mutex propLock_;
    bool needsColors_ = true;
    std::optional<DAZezaRozedLabelState> label_;
    const void* hostAtLookup_ = nullptr;   // the superview or container of the last lookup
    int drawnFrames_ = 0;
    int deferredLookups_ = 0;
    std::uint64_t redrawToken_ = 0;
};
