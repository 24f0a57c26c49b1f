/*
 * Paints the clip grid and works out the texts its cells show. drawRect fills the background and
 * asks the view's sprites in the touched rows to draw; drawFileSprite then builds up one cell in
 * layers, from the clip through drawFile to the frame, the receiver label and the drop marker.
 * Colours and the title font are looked up in the view's colour dictionary at each use, with
 * defaults for some missing entries. shownTexts and titleWordWidth repeat the insets and text
 * margins of the drawing code, so a change to those numbers has to be made in all of them
 * together.
 */
#include "browser/MBTriggerGridPainter.h"

#include "browser/MediaBrowserTriggerView.h"
#include "browser/models/MBGridGeometry.h"
#include "browser/models/MBLayerItem.h"
#include "browser/models/MBTriggerReceiver.h"
#include "browser/models/MBTriggerRows.h"
#include "browser/models/MediaBrowserTriggerViewModel.h"

#include "app/services/TheApplication.h"
#include "control/input/M5MIDIManager.h"
#include "media/library/PLFileClip.h"
#include "platform/gpu/COM_PALUND_PLOPENSOURCE_PLSizingTool.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>

#include <cmath>

namespace {

// Both tints are a quarter opaque, so the title or picture they are laid over stays readable.
const QColor kWarningTint = QColor::fromRgbF(1, 0.86f, 0, 0.25f);
const QColor kParkedTint = QColor::fromRgbF(1, 0.5f, 0.1f, 0.25f);

// A value of another type counts as absent. Callers that give no fallback get an invalid QColor
// for a missing key.
QColor dictColor(const QVariantMap& dict, const char* key, const QColor& fallback = QColor())
{
    const QVariant v = dict.value(QString::fromLatin1(key));
    return v.typeId() == QMetaType::QColor ? v.value<QColor>() : fallback;
}

// A missing entry gives an empty map, so the lookups made in it fall through to their own
// defaults.
QVariantMap titleAttribs(const QVariantMap& dict)
{
    return dict.value(QStringLiteral("titleFontAttribs")).toMap();
}

// The default size of 11 has to match the one in titlePointSize: the glyphs come from this font,
// but the strip height is computed from that size.
QFont titleFont(const QVariantMap& dict)
{
    const QVariant f = titleAttribs(dict).value(QStringLiteral("NSFont"));
    if (f.typeId() == QMetaType::QFont)
        return f.value<QFont>();
    QFont font = QApplication::font();
    font.setPointSizeF(11);
    return font;
}

// The name shown in mode 2: without its extension.
QString baseName(const QString& name)
{
    // "clip.mov" becomes "clip" and "a.b.mov" becomes "a.b". A name whose only dot comes first,
    // such as ".mov", is kept whole, since cutting it would leave nothing to show.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

} // namespace

MBTriggerGridPainter::MBTriggerGridPainter(MediaBrowserTriggerView& view) : view_(view) {}

double MBTriggerGridPainter::titlePointSize(const QVariantMap& colorDict)
{
    const QVariant f = titleAttribs(colorDict).value(QStringLiteral("NSFont"));
    if (f.typeId() != QMetaType::QFont)
        return 11;
    // Qt reports -1 for a font whose size was set in pixels; the 11 stands in for that too.
    const double size = f.value<QFont>().pointSizeF();
    return size > 0 ? size : 11;
}

QString MBTriggerGridPainter::receiverLabelText(int sourceKind, const QString& sourceAddress, int midiStatus,
                                                   bool useNaturalNoteNames)
{
    // Other source kinds show their address uncut.
    if (sourceKind != PLNodeReceiver::SrcKey && sourceKind != PLNodeReceiver::SrcOSC
        && sourceKind != PLNodeReceiver::SrcMIDI)
        return sourceAddress;
    // Section -1 is the part after the last slash, or the whole string when it has no slash.
    const QString last = sourceAddress.section(QLatin1Char('/'), -1);
    // 0x90 and 0x80 are the MIDI note-on and note-off statuses. The number in other messages is
    // not a note, so they keep their text.
    if (sourceKind == PLNodeReceiver::SrcMIDI && useNaturalNoteNames && (midiStatus == 0x90 || midiStatus == 0x80)) {
        // "note [60]": the number from the 7th character on.
        const QString tail = last.mid(6);
        // For "note [60]" the tail is "60]"; two digits are counted and the bracket is left out,
        // giving note 60.
        qsizetype n = 0;
        while (n < tail.size() && tail[n].isDigit())
            ++n;
        // Without digits toInt gets an empty string and clears ok. Then, as for numbers outside 0
        // to 127, the component is returned as it stands.
        bool ok = false;
        const int note = tail.left(n).toInt(&ok);
        if (ok && note >= 0 && note <= 127)
            return M5MIDIManager::naturalNameForMIDINoteValue(note);
    }
    return last;
}

// Works on numbers alone, so the layout can be computed without a painter. For a cell 100 wide and
// 80 high with a text 30 wide and no subtext, the font size is 33.6, the width is raised to 45,
// and the box is 51 wide and 36.6 high.
MBTriggerGridPainter::LabelBox MBTriggerGridPainter::receiverLabelBox(
    const QRectF& cell, bool hasText, bool hasSubtext, const std::function<QSizeF(double, bool)>& measure)
{
    LabelBox out;
    double fs = hasText ? std::max(12.0, cell.height() * 0.42) : 0;
    double subFs = 12;
    double tw = hasText ? measure(fs, false).width() : 0;
    QSizeF sub = hasSubtext ? measure(subFs, true) : QSizeF();
    double width = std::max(tw, sub.width());
    // Three cases: a label narrower than 45% of the cell is widened to that, one wider than the
    // cell is shrunk, and one in between keeps its measured width.
    if (cell.width() * 0.45 > width) {
        width = cell.width() * 0.45;
    } else if (width > cell.width() && cell.width() > 0) {
        // The extra 1.2 shrinks the text somewhat more than the bare fit needs. With a width of
        // 150 in a cell of 100 the ratio is 1.8, so 33.6 becomes about 18.7. Both texts must then
        // be measured again, because the box is built from their new sizes.
        const double ratio = 1.2 * width / cell.width();
        if (hasText)
            fs = std::max(8.0, fs / ratio);
        subFs = 8;
        tw = hasText ? measure(fs, false).width() : 0;
        sub = hasSubtext ? measure(subFs, true) : QSizeF();
        width = std::max(tw, sub.width());
    }
    const double sh = hasSubtext ? sub.height() : 0;
    out.fontSize = fs;
    out.subFontSize = subFs;
    // The box hangs from the cell's top right corner and grows leftwards. The 6 added to the width
    // is the left margin that textOrigin skips.
    out.box = QRectF(cell.right() - (width + 6), cell.top(), width + 6, fs + 3 + sh);
    out.textOrigin = QPointF(out.box.left() + 6, cell.top());
    out.subtextOrigin = QPointF(out.box.left() + 4, cell.top() + fs + 1);
    return out;
}

QString MBTriggerGridPainter::toolTipForFile(const PLFilePtr& file)
{
    // An empty string means there is no tooltip text.
    if (!file || file->isEmptyFile())
        return {};
    const QString name = file->fileName();
    PLFilePtr subject = file;
    QString path = file->filePath();
    // A clip keeps its own name for the first line, but status and path are taken from the media
    // it plays. Without a media file the clip itself is asked.
    if (const auto clip = std::dynamic_pointer_cast<PLFileClip>(file)) {
        subject = clip->mediaFile() ? clip->mediaFile() : file;
        path = clip->mediaFilePath();
    }
    QString detail;
    // Missing files are included because their path still tells which file is wanted. Sources
    // without an absolute path have no file name to cut out and use the subject's name below.
    if ((subject->isDiskBased() || subject->status() == PLFile::statusMissing) && QDir::isAbsolutePath(path))
        detail = QFileInfo(path).fileName();
    // Also catches a path ending in a slash, for which QFileInfo gives an empty file name.
    if (detail.isEmpty())
        detail = subject->fileName();
    if (name.isEmpty())
        return detail;
    // A clip named "Intro" that plays "/clips/a.mov" shows "Intro" above "a.mov".
    if (!detail.isEmpty())
        return name + QLatin1Char('\n') + detail;
    return name;
}

void MBTriggerGridPainter::drawRect(QPainter& painter, const QRectF& dirty)
{
    if (view_.deleted())
        return;
    const QVariantMap& dict = MediaBrowserTriggerView::_mediaBrowserColorDict();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(view_.rect(), dictColor(dict, "bg", Qt::black));
    // Only the cells under the dirty rectangle: a page may hold thousands.
    if (const auto manager = view_.spriteManager(); manager && view_.layout_.columns > 0 && view_.layout_.cellHeight > 0) {
        // The loop walks a copy of the list, so a change to the manager's own array while drawing
        // does not disturb the indexes.
        const QList<PLSpriteManager::SpritePtr> sprites = manager->spriteArrayCopy();
        // With cells 100 high, 5 columns and a dirty area from 150 to 320, rows 1 to 3 are
        // touched, which are sprites 5 to 19. The upper end is cut to the last sprite; with no
        // sprites it is -1 and the loop does not run.
        const int firstRow = std::max(0, int(std::floor(dirty.top() / view_.layout_.cellHeight)));
        const int lastRow = int(std::floor(dirty.bottom() / view_.layout_.cellHeight));
        const int first = firstRow * view_.layout_.columns;
        const int last = std::min(int(sprites.size()) - 1, (lastRow + 1) * view_.layout_.columns - 1);
        for (int i = first; i <= last; ++i)
            sprites[i]->draw(painter);
    }
    // The learn colour is added to the finished cells instead of covering them. The mode has to go
    // back to SourceOver, or later drawing with this painter would be added as well.
    if (TheApplication::hardwareLearnFlag()) {
        painter.setCompositionMode(QPainter::CompositionMode_Plus);
        painter.fillRect(view_.rect(), TheApplication::hlmColor());
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    // A full refresh asked for goes out with the paint, not a draw pass later.
    if (const auto rows = view_.model_ ? view_.model_->rows() : nullptr; rows && rows->statesNeedRefresh())
        rows->updateAllReceiverStates();
}

// Holds the two-line limit for both drawFile and shownTexts, so the reported lines are the ones
// painted.
QStringList MBTriggerGridPainter::titleLines(const QString& title, const QFont& font, double width)
{
    return ShownText::wrapped(title, QFontMetricsF(font), width, 2);
}

double MBTriggerGridPainter::titleWordWidth(const PLFileArray& files) const
{
    // Only mode 2 wraps titles at spaces, so only there does the longest word set a width.
    if (view_.deleted() || !view_.model_ || view_.model_->displayMode() != 2)
        return 0;
    const QFontMetricsF fm(titleFont(MediaBrowserTriggerView::_mediaBrowserColorDict()));
    // A widest word of 60.3 gives 61 + 8 + 3 = 72. Of that cell drawFile has 72 - 8 - 2 = 62 left
    // for text, so the word fits on a line.
    double widest = 0;
    for (const PLFilePtr& file : files)
        if (file && !file->isEmptyFile())
            for (const QString& word : baseName(file->fileName()).split(QLatin1Char(' '), Qt::SkipEmptyParts))
                widest = std::max(widest, fm.horizontalAdvance(word));
    // As drawFileSprite insets the cell and drawTitle the text.
    return widest > 0 ? std::ceil(widest) + 2 * 4 + 2 + 1 : 0;
}

QList<ShownTextEntry> MBTriggerGridPainter::shownTexts() const
{
    QList<ShownTextEntry> out;
    const int mode = view_.model_ ? view_.model_->displayMode() : 0;
    // The other modes paint no titles, so there is nothing to report.
    if (view_.deleted() || (mode != 1 && mode != 2))
        return out;
    const QFont font = titleFont(MediaBrowserTriggerView::_mediaBrowserColorDict());
    const QFontMetricsF fm(font);
    // The position in cellFiles_ is also the cell number that cellRect turns into a place in the
    // grid.
    for (int i = 0; i < view_.cellFiles_.size(); ++i) {
        const PLFilePtr& file = view_.cellFiles_[i];
        if (!file || file->isEmptyFile() || file->fileName().isEmpty())
            continue;
        // As drawFileSprite insets the cell.
        const QRectF r = MBGridGeometry::cellRect(i, view_.layout_).toAlignedRect().adjusted(4, 4, -4, -4);
        ShownTextEntry e;
        e.text = mode == 2 ? baseName(file->fileName()) : file->fileName();
        // Wrapping comes first and each line is then shortened by itself, in the same order as
        // drawFile and drawTitle.
        QStringList shown = mode == 2 ? titleLines(e.text, font, r.width() - 2) : QStringList{e.text};
        for (QString& line : shown)
            line = ShownText::fitted(line, fm, r.width() - 2, Qt::ElideMiddle);
        e.shown = shown.join(QLatin1Char('\n'));
        // An ellipsis (U+2026) in the joined text means the title was cut; one shortened line is
        // enough.
        e.fits = !e.shown.contains(QChar(0x2026));
        e.rect = r.toAlignedRect();
        out.append(e);
    }
    return out;
}

void MBTriggerGridPainter::drawFileSprite(PLSprite& sprite, QPainter& painter)
{
    const QVariantMap& dict = MediaBrowserTriggerView::_mediaBrowserColorDict();
    // Rounding out to whole pixels keeps the frame crisp with antialiasing off. shownTexts rounds
    // the same way.
    const QRectF r = sprite.rect().toAlignedRect();
    // The sprite carries just its cell number; the file, the selection, the receiver and the drop
    // marker are all looked up by it.
    const int index = sprite.userInfo().toInt();
    const PLFilePtr file = view_.cellFile(index);
    const QRectF inset = r.adjusted(4, 4, -4, -4);
    const bool hasClip = file && !file->isEmptyFile();
    if (hasClip) {
        // Confines the clip rectangle and the pens and fonts set by drawFile to this block. The
        // frame, label and marker below reach outside the inset and would be cut off without the
        // restore.
        painter.save();
        painter.setClipRect(inset);
        drawFile(painter, file, inset);
        // A selection still being dragged out looks the same as a made one. The tint must follow
        // drawFile to lie over the picture, and the clip keeps it inside the inset.
        if (view_.selectedIndexes_.contains(index) || view_.proposedSelectedIndexes_.contains(index))
            painter.fillRect(r, dictColor(dict, "sel"));
        painter.restore();
    }
    QPen outline(dictColor(dict, "frame", Qt::gray));
    outline.setJoinStyle(Qt::RoundJoin);
    // Dashes mark a cell without a clip.
    if (!hasClip)
        outline.setDashPattern({5, 2});
    painter.setPen(outline);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(inset.translated(-1, 0));

    // Receivers are shifted against the cells by the transpose: with a transpose of 4, cell 12
    // shows receiver 8.
    const auto rows = view_.model_->rows();
    // The row over this cell only, not a copy of every row per cell.
    if (const auto rec = rows ? rows->rowReceiverAtIndex(index - rows->transpose()) : nullptr) {
        if (rec->enabled()) {
            const QString layerName = rec->layerName();
            const QString subtext = layerName.isEmpty() ? QString() : QStringLiteral("L:'%1'").arg(layerName);
            const QString text = receiverLabelText(rec->srcType(), rec->srcString(), rec->midiSrcType(),
                                                   view_.model_->useNaturalNoteNames());
            drawTriggerOverlay(painter, text, subtext, r);
        }
    }
    // A drop index names the gap before a cell. Index 5 is the left edge of cell 5 and the right
    // edge of cell 4, so with five columns the marker shows at the end of one row and the start of
    // the next.
    if (view_.dragDrop_.draggingEntered() && (view_.dragDrop_.proposedDropIndex() == index || view_.dragDrop_.proposedDropIndex() == index + 1)) {
        QPen marker(QColor(Qt::red));
        marker.setWidthF(3);
        painter.setPen(marker);
        const double x = view_.dragDrop_.proposedDropIndex() == index ? r.left() : r.right();
        painter.drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
    }
}

// Needs a non-empty file and a painter clipped to `rect`, as drawFileSprite provides. Mode 0 shows
// the icon, mode 1 the title and mode 2 both; the player, parked and status marks follow in each
// mode.
void MBTriggerGridPainter::drawFile(QPainter& painter, const PLFilePtr& file, const QRectF& rect)
{
    const QVariantMap& dict = MediaBrowserTriggerView::_mediaBrowserColorDict();
    const int mode = view_.model_->displayMode();
    const qint64 status = file->status();
    if (status != PLFile::statusMissing)
        painter.fillRect(rect, dictColor(dict, "iconBG", QColor::fromRgbF(0, 0, 0, 0.5f)));
    const QImage icon = file->copyLockRetainedIcon();
    const QString name = file->fileName();
    const bool warning = file->showWarning();
    const double pt = titlePointSize(dict);
    const double strip = MBGridGeometry::titleStripHeight(pt);
    const QFont font = titleFont(dict);
    const QColor titleColor = titleAttribs(dict).value(QStringLiteral("NSColor")).value<QColor>();
    const QColor layerTextColor = dictColor(dict, "layerSelText", Qt::white);
    const int sizing = int(file->displaySizeMode());
    // The icon follows the file's own size mode, while the caution image is fitted whole, 12 in
    // from each side, and is drawn even when there is no icon.
    const auto drawIcon = [&](const QRectF& into) {
        if (!icon.isNull())
            painter.drawImage(COM_PALUND_PLOPENSOURCE_PLSizingTool::rectThatFitsRect(QRectF(icon.rect()), into, sizing), icon);
        if (warning) {
            const QImage caution = PLFile::cautionImage();
            if (!caution.isNull())
                painter.drawImage(COM_PALUND_PLOPENSOURCE_PLSizingTool::rectThatFitsRect(
                                      QRectF(caution.rect()), into.adjusted(12, 12, -12, -12),
                                      COM_PALUND_PLOPENSOURCE_PLSizingTool::Fit),
                                  caution);
        }
    };
    // Icons with titles wrap a name to two lines where one is too short for it.
    const QStringList lines = mode == 2 ? titleLines(baseName(name), font, rect.width() - 2) : QStringList{name};
    // With a strip of 15, a two-line name in an inner height of 92 takes 30 and leaves 62 for the
    // icon. The cap keeps the strip inside very low cells, and the 1 covers an empty list of
    // lines.
    const double stripHeight = std::min(rect.height(), strip * std::max<qsizetype>(1, lines.size()));
    const QRectF stripRect(rect.left(), rect.bottom() - stripHeight, rect.width(), stripHeight);
    const auto drawTitle = [&](bool centred) {
        painter.fillRect(stripRect, dictColor(dict, "titleBG"));
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setFont(font);
        painter.setPen(titleColor.isValid() ? titleColor : QColor(Qt::white));
        const QFontMetricsF fm(font);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString text = ShownText::fitted(lines[i], fm, rect.width() - 2, Qt::ElideMiddle);
            const double tw = fm.horizontalAdvance(text);
            // A text 50 wide centred in 92 starts 21 from the left. Text wider than the margins
            // allow starts at the left edge, so its beginning stays visible.
            const double x = centred && tw <= rect.width() - 2 ? rect.left() + rect.width() / 2 - tw / 2 : rect.left() + 1;
            painter.drawText(QRectF(x, stripRect.top() + i * strip, rect.right() - x, strip), Qt::AlignLeft | Qt::AlignVCenter, text);
        }
    };
    if (mode == 2) {
        drawIcon(QRectF(rect.left(), rect.top(), rect.width(), rect.height() - stripHeight));
        if (!name.isEmpty())
            drawTitle(true);
    } else if (mode == 1) {
        if (!name.isEmpty()) {
            drawTitle(false);
            // This mode draws no icon and so no caution image; the tint carries the warning
            // instead.
            if (warning)
                painter.fillRect(stripRect, kWarningTint);
        }
    } else if (mode == 0) {
        drawIcon(rect);
    }
    const QStringList players = file->delegateDisplayNames();
    if (!players.isEmpty()) {
        // SourceAtop puts the tint only where something is already painted. The mode must be reset
        // before the names are drawn.
        painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        painter.fillRect(rect, dictColor(dict, "layerSel"));
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        if (mode == 0 || mode == 2) {
            painter.setFont(font);
            painter.setPen(layerTextColor);
            const double lineHeight = pt + 1;
            int line = 1;
            // Runs from the last name back to the first and stops at the first line that would not
            // fit whole. At 11 points the lines are 12 high and start at 1, 13 and 25; in a height
            // of 40 a fourth would end at 49, so three names show.
            for (qsizetype i = players.size() - 1; i >= 0; --i, ++line) {
                const double top = rect.top() + (line - 1) * lineHeight + 1;
                if (top + lineHeight > rect.bottom() || top < rect.top())
                    break;
                painter.drawText(QRectF(rect.left() + 1, top, rect.width() - 2, lineHeight),
                                 Qt::AlignLeft | Qt::AlignTop,
                                 QFontMetricsF(font).elidedText(players[i], Qt::ElideMiddle, rect.width() - 2));
            }
        }
    }
    // The item is looked up by path, so cells that show the same file are tinted alike. The border
    // repeats the translucent tint over the fill and therefore looks denser.
    if (const auto item = view_.model_->layerItemForFilePath(file->filePath()); item && item->waitingForTrigger() && item->active()) {
        painter.fillRect(rect, kParkedTint);
        QPen pen(kParkedTint);
        pen.setWidthF(2);
        painter.setPen(pen);
        painter.drawRect(rect);
    }
    // Both queued states get a red dot and a cached file a green one; other states get none.
    if (status == PLFile::statusCacheQueued || status == PLFile::statusLoadAndCacheQueued || status == PLFile::statusCached) {
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(status == PLFile::statusCached ? QColor(Qt::green) : QColor(Qt::red));
        painter.drawEllipse(QRectF(rect.right() - 13, rect.top() + 1, 10, 10));
        painter.setBrush(Qt::NoBrush);
    }
    // drawTitle and the dot turn smoothing on; this goes back to the setting drawRect chose.
    painter.setRenderHint(QPainter::Antialiasing, false);
}

void MBTriggerGridPainter::drawTriggerOverlay(QPainter& painter, const QString& text, const QString& subtext,
                                                 const QRectF& rect)
{
    const QVariantMap& dict = MediaBrowserTriggerView::_mediaBrowserColorDict();
    const QColor trig = dictColor(dict, "trig", Qt::yellow);
    // The label depends on the titles setting and on having something to say, whereas the border
    // below is drawn regardless.
    if (view_.model_->drawReceiverTitles() && (!text.isEmpty() || !subtext.isEmpty())) {
        // receiverLabelBox returns size 0 when there is no text, and Qt does not accept point
        // sizes of zero or less, hence the floor of 1.
        const auto fontAt = [](double size) {
            QFont f(QStringLiteral("Lucida Grande"));
            f.setPointSizeF(std::max(1.0, size));
            return f;
        };
        const auto measure = [&](double size, bool isSub) {
            const QFontMetricsF m(fontAt(size));
            return QSizeF(m.horizontalAdvance(isSub ? subtext : text), m.height());
        };
        const LabelBox box = receiverLabelBox(rect, !text.isEmpty(), !subtext.isEmpty(), measure);
        painter.fillRect(box.box, dictColor(dict, "trigBG"));
        painter.setPen(trig);
        painter.drawRect(box.box);
        // The black copy, 2 to the right and down, must come first so that the coloured text lies
        // on top of it.
        const auto drawShadowed = [&](const QPointF& at, double size, const QString& s) {
            painter.setFont(fontAt(size));
            const QRectF r(at, QSizeF(box.box.right() - at.x(), QFontMetricsF(fontAt(size)).height()));
            painter.setPen(Qt::black);
            painter.drawText(r.translated(2, 2), Qt::AlignLeft | Qt::AlignTop, s);
            painter.setPen(trig);
            painter.drawText(r, Qt::AlignLeft | Qt::AlignTop, s);
        };
        if (!text.isEmpty())
            drawShadowed(box.textOrigin, box.fontSize, text);
        if (!subtext.isEmpty())
            drawShadowed(box.subtextOrigin, box.subFontSize, subtext);
    }
    // Drawn after the label so the frame stays unbroken where the two meet.
    QPen border(trig);
    border.setWidthF(3);
    painter.setPen(border);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect);
}
