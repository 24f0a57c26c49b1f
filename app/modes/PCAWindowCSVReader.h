#pragma once
// The lines of an output-layout CSV file (fifteen fields a line, no header) as output window
// snapshots, and the line the export writes for a window. The reader is the CSV parser's
// delegate: each line whose name, source rectangle and output rectangle are given becomes one
// snapshot, placed on the screen the line names among the frames it was given (y up). A line
// with a field longer than kMaxFieldLength, a number that is not finite, or a rectangle with an
// edge past the range of doubles once placed, is skipped. Made, run and read on one thread; holds no window.
#include "platform/basics/PLCSVParser.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QVariantMap>

class PCAWindowCSVReader : public PLCSVParserDelegate {
public:
    explicit PCAWindowCSVReader(QList<QRectF> screenFrames) : screens_(std::move(screenFrames)) {}

    // The snapshots of the lines read, in file order.
    const QList<QVariantMap>& windows() const { return windows_; }
    // The line where a malformed document stopped the reading; 0 when it read to the end.
    qint64 failedLine() const { return failedLine_; }

    // One exported line, newline included: the source quoted with inner quotes doubled, screen
    // 0 bottom-left, the rectangles cut to whole numbers, no crop.
    static QString csvLine(const QString& source, const QRectF& sourceRect, const QRectF& frame, qint64 sizingMode,
                           bool flipH, bool flipV);

    // The longest field a layout line may hold; a longer one drops its line.
    static constexpr qsizetype kMaxFieldLength = 4096;

    void parserDidBeginLine(PLCSVParser* parser, qint64 line) override;
    void parserDidReadField(PLCSVParser* parser, const QString& field, qint64 atIndex) override;
    void parserDidEndLine(PLCSVParser* parser, qint64 line) override;
    void parserDidFailWithError(PLCSVParser* parser, const PLError& error) override;

private:
    void resetLineState();

    QList<QRectF> screens_;
    QList<QVariantMap> windows_;
    qint64 failedLine_ = 0;

    // The line being read.
    QString parsedSrcName;
    QRectF parsedSrcRect;
    qint64 parsedOutDisplay = 0;
    qint64 parsedOutOrigin = 0;
    QRectF parsedOutRect;
    qint64 parsedSrcSizingMode = 2;
    bool parsedCropWin = false;
    bool parsedFlipH = false;
    bool parsedFlipV = false;
    bool parsedLineBad = false;   // a number that is not finite, or an over-long field
};
