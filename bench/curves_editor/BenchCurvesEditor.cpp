// One redraw of the curve editor (PLWaveformGLView) at 400 x 200: four curves (line, hold, ramp,
// sine layouts), the first inspected so its handles show, a 4 x 4 x 4 grid and a time line, drawn
// the way the sprite draw thread draws it (performDrawing into an image, sprites already laid
// out). The baseline draws the same things with a bare QPainter into the same image: the grid
// lines, the level strip and bars, the same polylines (the 1-pixel line, or the 5-pixel line and
// the highlight for the inspected curve), the time line, a diamond per curve and the handles, with
// the values at the time evaluated in the pass as ours does. Rounds alternate ours and the
// baseline. A second figure times a redraw that also lays the sprites out again (after an edit).
// Needs an X server: xvfb-run -a build/bench/curves_editor/bench_curves_editor [rounds, default 400]
// Last line "ratio: X": our redraw / the baseline (medians).
#include "bench/common/BenchArgs.h"
#include "bench/common/BenchTiming.h"
#include "platform/foundation/PLExitWork.h"
#include "plugins/timing/models/PLWaveform.h"
#include "plugins/timing/models/PLWaveformNode.h"
#include "plugins/timing/views/PLWaveformGLView.h"
#include "plugins/timing/views/PLWaveformInsp.h"
#include "plugins/timing/views/PLWaveformViewGeometry.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>

namespace G = PLWaveformViewGeometry;

namespace {

class Source : public WaveformViewDataSourceProtocol {
public:
    QList<std::shared_ptr<PLWaveform>> curves;
    QList<std::shared_ptr<PLWaveform>> waveformsForView(QWidget*) override { return curves; }
    int numberOfDivisionsForView(QWidget*) override { return 4; }
    int numberOfSubdivisionsForView(QWidget*) override { return 4; }
    int numberOfRowsForView(QWidget*) override { return 4; }
    double timeForWaveform(QWidget*) override { return 0.37; }
    QString labelString() override { return QStringLiteral("All Tracks"); }
};

constexpr int kW = 400;
constexpr int kH = 200;

// The bare drawing of the same picture (y flipped the same way).
void bareDraw(QPainter& p, const QList<std::shared_ptr<PLWaveform>>& curves, const QList<QPolygonF>& lines,
              const QList<QList<QRectF>>& handles)
{
    p.save();
    p.translate(0, kH);
    p.scale(1, -1);
    const QRectF plot(28, 0, kW - 28, kH);
    const G::GridLines grid = G::gridLines(plot, 4, 4, 4);
    p.setPen(QPen(Qt::yellow, 1));
    p.drawLines(grid.columns);
    p.drawLines(grid.rows);
    const QRectF strip(0, 0, 28, kH);
    p.fillRect(strip, Qt::black);
    QList<double> values;
    for (const auto& c : curves)
        values.append(c->evaluateAtTime(0.37));
    for (const G::LevelBar& bar : G::editorLevelBars(strip, values)) {
        p.fillRect(bar.fill, Qt::gray);
        p.setPen(QPen(Qt::gray, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(bar.outline);
    }
    for (int i = 0; i < curves.size(); ++i) {
        if (i == 0) {
            p.setPen(QPen(Qt::magenta, 5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
            p.drawPolyline(lines[i]);
            p.setPen(QPen(Qt::white, 1));
            p.drawPolyline(lines[i]);
        } else {
            p.setPen(QPen(Qt::magenta, 1));
            p.drawPolyline(lines[i]);
        }
    }
    const double x = plot.width() * 0.37 + plot.x();
    p.setPen(QPen(Qt::green, 1));
    p.drawLine(QLineF(x, 0, x, kH));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::green);
    for (const auto& c : curves) {
        const double cy = c->evaluateAtTime(0.37) * kH;
        const QPointF d[4] = {{x, cy - 4}, {x + 4, cy}, {x, cy + 4}, {x - 4, cy}};
        p.drawPolygon(d, 4);
    }
    for (const auto& list : handles) {
        for (const QRectF& r : list) {
            p.fillRect(r, Qt::magenta);
            p.setPen(QPen(Qt::white, 1));
            p.setBrush(Qt::NoBrush);
            p.drawRect(r);
        }
    }
    p.restore();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    PLExitWork::BeforeTheApplicationGoes exitWork;   // before the application object goes
    const BenchArgs args = benchArgs(argc, argv);
    const int rounds = std::max(20, int(args.number(0, 400)));
    PLWaveformInspector::classSetUp();

    auto source = std::make_shared<Source>();
    for (qint64 kind : {0, 1, 2, 3}) {
        auto c = PLWaveform::create();
        c->resetToDefaultForType(kind);
        source->curves.append(c);
    }
    QWidget window;
    window.resize(kW, kH);
    auto* editor = new PLWaveformGLView(source, &window);
    editor->setGeometry(0, 0, kW, kH);
    window.show();
    app.processEvents();
    PLWaveform::inspectThisObject(source->curves.first());
    editor->refreshLocalCopies();

    QImage image(kW, kH, QImage::Format_ARGB32_Premultiplied);
    const QRectF bounds(0, 0, kW, kH);
    const auto ours = [&](bool relayout) {
        if (relayout)
            editor->setSpritesNeedUpdate(true);
        image.fill(Qt::black);
        QPainter p(&image);
        editor->performDrawing(p, bounds);
    };
    ours(true);

    // The same polylines and handles as the editor has laid out.
    QList<QPolygonF> lines;
    const QRectF plot = editor->plotArea();
    for (const auto& c : source->curves)
        lines.append(PLWaveformViewCore::curveLine(*c, plot, 0.5));
    QList<QList<QRectF>> handles;
    QList<QRectF> first;
    for (const auto& n : source->curves.first()->pointsArray().lockCreateArrayCopy())
        first.append(G::handleRect(plot, kH, n->point(), 9));
    handles.append(first);
    const auto bare = [&] {
        image.fill(Qt::black);
        QPainter p(&image);
        bareDraw(p, source->curves, lines, handles);
    };

    std::vector<double> oursMs, relayoutMs, bareMs;
    for (int r = 0; r < rounds; ++r) {
        if (!args.baselineOnly) {
            auto t0 = std::chrono::steady_clock::now();
            ours(false);
            oursMs.push_back(benchMsSince(t0));
            t0 = std::chrono::steady_clock::now();
            ours(true);
            relayoutMs.push_back(benchMsSince(t0));
        }
        const auto t0 = std::chrono::steady_clock::now();
        bare();
        bareMs.push_back(benchMsSince(t0));
    }
    const double o = benchMedian(oursMs);
    const double b = benchMedian(bareMs);
    std::printf("bench_curves_editor: %dx%d, 4 curves (one inspected, %lld handles), %d rounds (medians)\n", kW, kH,
                (long long)first.size(), rounds);
    if (!args.baselineOnly) {
        std::printf("  editor redraw:               %.3f ms (aim < 2 ms)\n", o);
        std::printf("  redraw after a layout:       %.3f ms (sprites and lines rebuilt)\n", benchMedian(relayoutMs));
    }
    std::printf("  bare QPainter, same picture: %.3f ms\n", b);
    benchPrintRatio(args.baselineOnly || b <= 0 ? 0.0 : o / b, "ratio = editor redraw / bare QPainter drawing");
    return 0;
}
