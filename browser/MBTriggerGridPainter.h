#pragma once
// How the clip grid draws: the background, each cell's icon and title in the media-bin theme
// colours, the selection, the players and parked tints, the row-receiver labels and the drop
// marker; and the texts and tooltips the cells show. Main thread (the view's paint).
#include "ui/controls/ShownText.h"

#include "media/library/PLFile.h"

#include <QFont>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

class MediaBrowserTriggerView;
class PLSprite;
class QPainter;

class MBTriggerGridPainter {
public:
    explicit MBTriggerGridPainter(MediaBrowserTriggerView& view);

    void drawRect(QPainter& painter, const QRectF& dirty);
    void drawFileSprite(PLSprite& sprite, QPainter& painter);
    // The clips' titles as the cells draw them.
    QList<ShownTextEntry> shownTexts() const;

    // What a row receiver's label says: the last component of a key, OSC or MIDI source (a
    // note's name when natural note names are on), else the whole address.
    static QString receiverLabelText(int sourceKind, const QString& sourceAddress, int midiStatus,
                                     bool useNaturalNoteNames);
    struct LabelBox {
        QRectF box;
        double fontSize = 0;
        double subFontSize = 12;
        QPointF textOrigin;      // baseline-top of the text line, view coordinates (y down)
        QPointF subtextOrigin;
    };
    // The label box of a row receiver over a cell; `measure` gives the size of the text (or the
    // subtext) at a font size.
    static LabelBox receiverLabelBox(const QRectF& cell, bool hasText, bool hasSubtext,
                                     const std::function<QSizeF(double fontSize, bool subtext)>& measure);
    // The tooltip of a file: its name and the last component of its path.
    static QString toolTipForFile(const PLFilePtr& file);
    // A clip's title in a cell `width` wide: up to two lines, the second elided in the middle.
    static QStringList titleLines(const QString& title, const QFont& font, double width);
    // The cell width the longest word of the files' titles needs (icons with titles), 0 for none.
    double titleWordWidth(const PLFileArray& files) const;
    // The point size of the title font of the colour dictionary, 11 without one.
    static double titlePointSize(const QVariantMap& colorDict);

private:
    void drawFile(QPainter& painter, const PLFilePtr& file, const QRectF& rect);
    void drawTriggerOverlay(QPainter& painter, const QString& text, const QString& subtext, const QRectF& rect);

    MediaBrowserTriggerView& view_;
};
