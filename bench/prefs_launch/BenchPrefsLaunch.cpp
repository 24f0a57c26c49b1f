// bench_prefs_launch: what launch spends on preferences. Each round makes the preferences window,
// which makes every pane, loads its settings from a store holding every key and applies them, and
// then destroys it. The baseline, in the same run and alternating round by round: bare Qt making
// as many widgets (labels, check boxes, fields) in a QStackedWidget inside a window and reading the
// same keys, with the same values, from a QSettings file.
//
// Needs an X server: xvfb-run -a build/bench/prefs_launch/bench_prefs_launch [rounds, default 40]
// Last line "ratio: X": the window / the bare baseline (medians).
#include "bench/common/BenchArgs.h"
#include "bench/common/BenchTiming.h"
#include "platform/foundation/UserDefaults.h"
#include "prefs/M6PrefsPaneController.h"
#include "prefs/M6PrefsWindowController.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Every pane restored once, so the store holds each key a pane writes.
QStringList fillEveryKey()
{
    M6PrefsWindowController window;
    QStringList keys;
    for (M6PrefsPaneController* pane : window.prefsListController()->panesArray()) {
        pane->resetToDefaults();
        keys += pane->paneKeys();
    }
    UserDefaults::standardUserDefaults().synchronize();
    return keys;
}

double roundPrefs(int* widgets)
{
    const auto t0 = Clock::now();
    {
        M6PrefsWindowController window;
        if (widgets)
            *widgets = int(window.window()->findChildren<QWidget*>().size());
    }
    return benchMsSince(t0);
}

double roundBaseline(const QString& iniPath, const QStringList& keys, int widgets)
{
    const auto t0 = Clock::now();
    {
        QSettings settings(iniPath, QSettings::IniFormat);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* stack = new QStackedWidget(&window);
        layout->addWidget(stack);
        const int pages = 25;
        const int perPage = std::max(1, widgets / pages);
        volatile int read = 0;
        int k = 0;
        for (int p = 0; p < pages; ++p) {
            auto* page = new QWidget(stack);
            auto* column = new QVBoxLayout(page);
            for (int i = 0; i < perPage; ++i) {
                QWidget* w = nullptr;
                switch (i % 3) {
                case 0: w = new QLabel(QStringLiteral("Label"), page); break;
                case 1: w = new QCheckBox(QStringLiteral("Box"), page); break;
                default: w = new QLineEdit(page); break;
                }
                column->addWidget(w);
            }
            stack->addWidget(page);
            // Each key read once over the pages.
            for (; k < keys.size() * (p + 1) / pages; ++k)
                read = read + settings.value(keys[k]).toString().size();
        }
    }
    return benchMsSince(t0);
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir scratch;
    for (const char* name : {"HOME", "MIRX_CONFIG_DIR", "MIRX_SUPPORT_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
        const QString path = scratch.path() + QLatin1Char('/') + QLatin1String(name);
        QDir().mkpath(path);
        qputenv(name, path.toLocal8Bit());
    }
    QApplication app(argc, argv);
    const BenchArgs args = benchArgs(argc, argv);
    const int rounds = int(args.number(0, 40));

    const QStringList keys = fillEveryKey();
    const QString iniPath = scratch.path() + QStringLiteral("/baseline.ini");
    {
        QSettings ini(iniPath, QSettings::IniFormat);
        for (const QString& key : keys)
            ini.setValue(key, UserDefaults::standardUserDefaults().objectForKey(key));
    }
    int widgets = 0;
    roundPrefs(&widgets);

    std::vector<double> prefs, bare;
    for (int r = 0; r < rounds; ++r) {
        if (!args.baselineOnly)
            prefs.push_back(roundPrefs(nullptr));
        bare.push_back(roundBaseline(iniPath, keys, widgets));
    }
    const double p = benchMedian(prefs), b = benchMedian(bare);
    std::printf("keys: %lld, widgets: %d, rounds: %d\n", static_cast<long long>(keys.size()), widgets, rounds);
    std::printf("preferences window (all panes made, loaded, applied): median %.2f ms\n", p);
    std::printf("bare Qt (as many widgets in a QStackedWidget, keys by QSettings): median %.2f ms\n", b);
    benchPrintRatio(args.baselineOnly || b <= 0 ? 0 : p / b, "the window / bare Qt (medians)");
    return 0;
}
