#pragma once
// Draws a slider from a copy of everything one render shows (SliderPaintState): the track, the
// envelope, the fill, the head, the marks, the texts, the badges and the lock icon. Plain
// functions of the state, so they draw the same on and off screen. Render thread (any thread).
#include "ui/controls/ShapedTextLine.h"
#include "ui/controls/SliderViewGeometry.h"
#include "ui/controls/StrokedOutline.h"

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>
#include <QVariantMap>

#include <functional>

class QPainter;

// What a slider draws with from its colour dictionary, read out of it once.
struct SliderColors {
    bool fromEntries = false;   // the dictionary had any
    double radius = 0;
    QColor bg, fill, head, env, envHandle, marks, unlockedMarks, stroke, valueText, nameText;
    static SliderColors fromDictionary(const QVariantMap& dict);
};

// Everything one render draws, copied before drawing.
struct SliderPaintState {
    QSize size;                    // whole points
    QRectF bg;                     // y up
    bool dial = false;
    bool enabled = true;
    bool inspected = false;
    bool lockUI = false;
    bool marksLocked = true;
    bool learnMode = false;
    bool preventClickInspect = false;
    double value = 0.0, minEnv = 0.0, maxEnv = 1.0, fillValue = 0.0;
    QList<double> markPositions;
    bool invertValVertPos = false;
    QVariantMap colors;            // the model's colour dictionary
    // `colors` read out by a view that keeps it from render to render (null: read for this paint).
    const SliderColors* readColors = nullptr;
    QColor clearColor;
    QString valueText, nameText;
    QImage badgeN, badgeT, badgeS;   // null: not drawn
    QImage lockIcon;
    // When set, draws the marks (painter as given, draw coordinates) in place of markPositions.
    std::function<void(QPainter&)> markPainter;
    // The dial's vertices as laid out (empty: made from bg).
    SliderViewGeometry::DialVertices dialVertices;
    // A view's lines for the two texts, kept from render to render so that a text that did not
    // change is not shaped again (null: shaped for this paint only).
    ShapedTextLine* valueLine = nullptr;
    ShapedTextLine* nameLine = nullptr;
    // A view's bar outline, kept from render to render (null: stroked for this paint only).
    StrokedOutline* outline = nullptr;
};
// Draws the slider over an image of `state.size` (painter in Qt's y-down coordinates).
void paintSlider(QPainter& painter, const SliderPaintState& state);

// One mark: a 1-point line (down the whole height on the bar, a quarter of the way to the centre on
// the dial) and, while marks are unlocked, its square or dot. Any y direction; `height` is the
// image's.
void paintSliderMark(QPainter& painter, const QRectF& markRect, const QRectF& bg, bool dial, bool marksLocked,
                     const QColor& color, double height);
