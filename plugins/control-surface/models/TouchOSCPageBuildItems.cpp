/*
 * Turns one parsed item description into a class tag and a nested settings map. The entry function
 * reads the fields shared by all kinds first, then takes one branch per kind, which sets the tag
 * and fills the map. Receivers come from small helpers that build on each other and listen under
 * "/OSC" plus the item's address. Single controls hold their receivers directly, while banks,
 * grids and pads put them in one child map per slider, button or axis. An early return leaves both
 * tag and map empty, so a caller has to test the tag first.
 */
#include "plugins/control-surface/models/TouchOSCPageBuildItems.h"

#include "plugins/control-surface/models/MultiGroupGrid.h"
#include "plugins/control-surface/models/TouchOSCParser.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLSnapshotValue.h"

#include <QRectF>

#include <algorithm>

namespace {

using namespace TouchOSCLayout;

// Seventeen significant digits are enough for a double to be read back unchanged, and whole values
// stay short: 3.0 gives "3".
QString num(double v) { return QString::number(v, 'g', 17); }
QString rectString(const QRectF& r)
{
    // All four parts go through one arg() call, so they are replaced in a single pass. QRectF(1,
    // 2, 3, 1) gives "{{1, 2}, {3, 1}}".
    return QStringLiteral("{{%1, %2}, {%3, %4}}").arg(num(r.x()), num(r.y()), num(r.width()), num(r.height()));
}

// An integer from the item description, within what the groups can hold.
std::optional<int> itemInt(const QVariantMap& item, const QString& key)
{
    const auto v = PLSnapshotValue::integer(item.value(key), -1000000, 1000000);
    if (!v)
        return std::nullopt;
    return int(*v);
}

// The echo flag and the echo name are independent: the name is written whenever it is not null,
// even when echo is false.
QVariantMap receiver(const QString& src, const TouchOSCImportOptions& o, bool echo)
{
    QVariantMap r{{QStringLiteral("src"), src}, {QStringLiteral("wantsEnbl"), true}};
    if (echo)
        r.insert(QStringLiteral("echo"), true);
    if (!o.echoOutputName.isNull())
        r.insert(QStringLiteral("echNm2"), o.echoOutputName);
    return r;
}

// An encoder flips three settings together: norm and endF are on and skDp is off. For other
// controls norm is false, skDp is true and endF is left out.
QVariantMap valueReceiver(const QString& src, const TouchOSCImportOptions& o, bool echo, bool encoder = false)
{
    QVariantMap r = receiver(src, o, echo);
    r.insert(QStringLiteral("norm"), encoder);
    if (encoder)
        r.insert(QStringLiteral("endF"), true);
    r.insert(QStringLiteral("useNFX"), false);
    r.insert(QStringLiteral("NFX"), QVariantMap());
    r.insert(QStringLiteral("skDp"), !encoder);
    return r;
}

QVariantMap buttonReceiver(const QString& src, const TouchOSCImportOptions& o)
{
    QVariantMap r = receiver(src, o, o.enableEcho);
    r.insert(QStringLiteral("thr"), 0.5f);
    r.insert(QStringLiteral("ltch"), false);
    r.insert(QStringLiteral("tog"), false);
    return r;
}

// Both axes listen to the same source, so LII (0 for X, 1 for Y) is what tells them apart, and
// only index 1 gets inv. The import options are not passed in, so no echo settings appear here.
QVariantMap positionReceiver(const QString& src, int index)
{
    QVariantMap r{{QStringLiteral("src"), src}, {QStringLiteral("wantsEnbl"), true}, {QStringLiteral("norm"), false},
                  {QStringLiteral("useNFX"), false}, {QStringLiteral("NFX"), QVariantMap()}, {QStringLiteral("skDp"), true},
                  {QStringLiteral("LII"), index}};
    if (index == 1)
        r.insert(QStringLiteral("inv"), true);
    return r;
}

}   // namespace

TouchOSCItemBuild touchOSCItemBuild(const QVariantMap& item, const TouchOSCImportOptions& o)
{
    TouchOSCItemBuild out;
    const auto kind = PLSnapshotValue::string(item.value(kItemType));
    if (!kind)
        return out;
    // An unreadable frame does not stop the item; it falls back to an empty rectangle at the
    // origin.
    const QRectF frame = PLSnapshotValue::rect(item.value(kItemFrame)).value_or(QRectF());
    const auto label = PLSnapshotValue::string(item.value(kItemLabel));
    const QString address = PLSnapshotValue::string(item.value(kItemOSCAddress)).value_or(QString());
    const auto minR = PLSnapshotValue::number(item.value(kItemMinRange));
    const auto maxR = PLSnapshotValue::number(item.value(kItemMaxRange));
    // A range counts only when both ends are readable; a single end is ignored.
    const bool ranged = minR && maxR;
    const QString src = QStringLiteral("/OSC") + address;

    QVariantMap s{{QStringLiteral("grdFrm"), rectString(frame)}};
    if (label)
        s.insert(QStringLiteral("label"), *label);
    // Marks whichever map it is given. Sliders and buttons mark the item itself, a bank or grid
    // marks its group and every child, and a pad marks each axis.
    auto hidden = [&](QVariantMap& m) {
        if (o.ignoreIfHidden)
            m.insert(QStringLiteral("NoRcrNoVis"), true);
    };

    if (*kind == kTypeSlider) {
        const bool encoder = PLSnapshotValue::boolean(item.value(kItemEncoder)).value_or(false);
        out.classTag = QStringLiteral("Slider");
        s.insert(QStringLiteral("publishNorm"), true);
        s.insert(QStringLiteral("sendEnabled"), true);
        if (ranged) {
            s.insert(QStringLiteral("minRange"), *minR);
            s.insert(QStringLiteral("maxRange"), *maxR);
        }
        hidden(s);
        if (o.createReceivers)
            s.insert(QStringLiteral("rcvrs"), QVariantList{valueReceiver(src, o, o.enableEcho && !encoder, encoder)});
    } else if (*kind == kTypeMultiSlider) {
        out.classTag = QStringLiteral("MultiSliderElement");
        const bool horizontal = PLSnapshotValue::string(item.value(kItemOrientation)).value_or(QString()) == QLatin1String("h");
        int count = 1;
        // No count leaves one slider, a count below 1 gives five, and a larger one is held to
        // kMaxSide.
        if (const auto n = itemInt(item, kItemSliderCount))
            count = *n < 1 ? 5 : std::min(*n, TouchOSCParser::kMaxSide);
        s.insert(QStringLiteral("publishNorm"), true);
        s.insert(QStringLiteral("sendEnabled"), true);
        QVariantMap g;
        if (ranged) {
            s.insert(QStringLiteral("min"), *minR);
            s.insert(QStringLiteral("max"), *maxR);
            g.insert(QStringLiteral("min"), *minR);
            g.insert(QStringLiteral("max"), *maxR);
        }
        if (itemInt(item, kItemCentered).value_or(0) > 0) {
            s.insert(QStringLiteral("fill"), 0.5);
            g.insert(QStringLiteral("fill"), 0.5);
        }
        hidden(g);
        g.insert(QStringLiteral("title"), false);
        // The size is columns by rows. A horizontal bank of 4 is QSize(1, 4), written "{1, 4}",
        // and a vertical one is QSize(4, 1).
        g.insert(QStringLiteral("sldrCount"), MultiGroupGrid::countsText(horizontal ? QSize(1, count) : QSize(count, 1)));
        QVariantList sliders;
        // Slider addresses count from 1, so the first one listens at the item's address plus "/1".
        for (int i = 1; i <= count; ++i) {
            QVariantMap one;
            hidden(one);
            if (o.createReceivers)
                one.insert(QStringLiteral("rcvrs"), QVariantList{valueReceiver(src + QStringLiteral("/%1").arg(i), o, o.enableEcho)});
            sliders.append(one);
        }
        g.insert(QStringLiteral("sldrs"), sliders);
        s.insert(QStringLiteral("msg"), g);
    } else if (*kind == kTypeMultiButton) {
        out.classTag = QStringLiteral("MultiButtonElement");
        const int cols = std::clamp(itemInt(item, kItemColumns).value_or(1), 1, TouchOSCParser::kMaxSide);
        int rows = std::clamp(itemInt(item, kItemRows).value_or(1), 1, TouchOSCParser::kMaxSide);
        // Columns are kept and rows give way, so cols * rows stays within kMaxCells. The inner max
        // keeps at least one row even if the division gives 0.
        rows = std::min(rows, std::max(1, TouchOSCParser::kMaxCells / cols));
        // Only the presence of the key matters here, not its value.
        const bool indexNaming = item.contains(kItemGridNaming);
        s.insert(QStringLiteral("sendEnabled"), true);
        s.insert(QStringLiteral("pubType"), 2);
        QVariantMap g;
        hidden(g);
        g.insert(QStringLiteral("toggle"), true);
        g.insert(QStringLiteral("mutex"), PLSnapshotValue::boolean(item.value(kItemExclusive)).value_or(false));
        g.insert(QStringLiteral("title"), false);
        g.insert(QStringLiteral("btnCount"), MultiGroupGrid::countsText(QSize(cols, rows)));
        QVariantList buttons;
        // Buttons are appended row by row, and their place in the list is their place in the grid.
        // With 3 columns, column 1 of row 2 is the fourth button: numbered naming gives (2 - 1) *
        // 3 + 1 = 4, the other form "/1/2", column first.
        for (int r = 1; r <= rows; ++r)
            for (int c = 1; c <= cols; ++c) {
                QVariantMap one;
                hidden(one);
                if (o.createReceivers) {
                    const QString cell = indexNaming ? src + QStringLiteral("/%1").arg((r - 1) * cols + c)
                                                     : src + QStringLiteral("/%1/%2").arg(c).arg(r);
                    one.insert(QStringLiteral("rcvrs"), QVariantList{buttonReceiver(cell, o)});
                }
                buttons.append(one);
            }
        g.insert(QStringLiteral("btns"), buttons);
        s.insert(QStringLiteral("mbg"), g);
    } else if (*kind == kTypePopUpButton) {
        out.classTag = QStringLiteral("PopUpElement");
        // A missing count becomes 0 here and so shares the path of an invalid one, which logs and
        // uses two choices.
        int count = itemInt(item, kItemPopUpItemCount).value_or(0);
        if (count < 1) {
            PLLog("%s - missing/invalid kCSImportTouchOSCItemPopUpItemCount, defaulting to 2",
                  "-[ControlSurfaceView loadTouchOSCImportLayoutPage:createReceivers:ignoreIfHidden:enableEcho:useEchoOutputNamed:]");
            count = 2;
        }
        count = std::min(count, TouchOSCParser::kMaxCells);
        QStringList names;
        for (int i = 1; i <= count; ++i)
            names.append(QStringLiteral("Item %1").arg(i));
        QVariantMap pub{{QStringLiteral("sendEnabled"), true}, {QStringLiteral("itemNames"), names}};
        hidden(pub);
        // The whole group has one receiver, stored as a plain map and not in a list as for the
        // other kinds.
        if (o.createReceivers)
            pub.insert(QStringLiteral("indexReceiver"), valueReceiver(src, o, o.enableEcho));
        s.insert(QStringLiteral("PUB"), pub);
    } else if (*kind == kTypeButton) {
        out.classTag = QStringLiteral("Button");
        s.insert(QStringLiteral("sendEnabled"), true);
        s.insert(QStringLiteral("toggle"), true);
        s.insert(QStringLiteral("mtxFlg"), false);
        hidden(s);
        if (o.createReceivers)
            s.insert(QStringLiteral("rcvrs"), QVariantList{buttonReceiver(src, o)});
    } else if (*kind == kTypeXYPad) {
        // A pad without a full range is dropped before the tag is set, so the caller sees it like
        // a kind that is not imported.
        if (!ranged)
            return out;
        out.classTag = QStringLiteral("PositionElement");
        s.insert(QStringLiteral("pubNorm"), true);
        s.insert(QStringLiteral("sendEnabled"), true);
        s.insert(QStringLiteral("width"), *maxR);
        s.insert(QStringLiteral("height"), *maxR);
        for (int axis = 0; axis < 2; ++axis) {
            QVariantMap a{{QStringLiteral("minRange"), *minR}, {QStringLiteral("maxRange"), *maxR}};
            hidden(a);
            if (o.createReceivers)
                a.insert(QStringLiteral("rcvrs"), QVariantList{positionReceiver(src, axis)});
            s.insert(axis == 0 ? QStringLiteral("X") : QStringLiteral("Y"), a);
        }
    } else {
        PLLog("%s - unsupported type %s",
              "-[ControlSurfaceView loadTouchOSCImportLayoutPage:createReceivers:ignoreIfHidden:enableEcho:useEchoOutputNamed:]",
              qPrintable(*kind));
        return out;
    }
    // The map is handed over only here, so no early return can leave a half-filled snapshot
    // behind.
    out.snapshot = s;
    return out;
}

