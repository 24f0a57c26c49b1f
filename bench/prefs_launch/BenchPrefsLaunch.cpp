// bench_prefs_launch: what launch spends on preferences. Each round makes the preferences window,
// which makes every pane, loads its settings from a store holding every key and applies them, and
// then destroys it. The baseline, in the same run and alternating round by round: bare Qt making
// as many widgets of the same kinds (labels, check boxes, fields, pop-ups, sliders, tables...) in a
// QStackedWidget inside a window and, as the panes do with the user defaults, reading the same keys
// with the same values from settings already in memory (a QSettings opened once, as the user
// defaults are), storing each value back, telling an observer of each change and writing the file
// once at the end.
//
// Needs an X server: xvfb-run -a build/bench/prefs_launch/bench_prefs_launch [rounds, default 40]
// Last line "ratio: X": the window / the bare baseline (medians).
#include "bench/common/BenchArgs.h"
#include "bench/common/BenchTiming.h"
#include "platform/foundation/PLExitWork.h"
#include "platform/foundation/UserDefaults.h"
#include "prefs/M6PrefsPaneController.h"
#include "prefs/M6PrefsWindowController.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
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

enum class Kind { Plain, Label, Check, Field, PopUp, Slider, Spin, Button, Radio, Group, List, Table, Tabs, Scroll };

Kind kindOf(const QWidget* w)
{
    if (qobject_cast<const QLabel*>(w)) return Kind::Label;
    if (qobject_cast<const QCheckBox*>(w)) return Kind::Check;
    if (qobject_cast<const QRadioButton*>(w)) return Kind::Radio;
    if (qobject_cast<const QPushButton*>(w)) return Kind::Button;
    if (qobject_cast<const QLineEdit*>(w)) return Kind::Field;
    if (qobject_cast<const QComboBox*>(w)) return Kind::PopUp;
    if (qobject_cast<const QSlider*>(w)) return Kind::Slider;
    if (qobject_cast<const QDoubleSpinBox*>(w)) return Kind::Spin;
    if (qobject_cast<const QGroupBox*>(w)) return Kind::Group;
    if (qobject_cast<const QListWidget*>(w)) return Kind::List;
    if (qobject_cast<const QTableWidget*>(w)) return Kind::Table;
    if (qobject_cast<const QTabWidget*>(w)) return Kind::Tabs;
    if (qobject_cast<const QScrollArea*>(w)) return Kind::Scroll;
    return Kind::Plain;
}

// The widgets a window's code made: not the parts Qt makes inside pop-ups, spin boxes, scroll
// areas (tables and lists among them) and tab widgets.
std::vector<Kind> madeKinds(const QWidget* window)
{
    std::vector<Kind> kinds;
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        const QWidget* p = w->parentWidget();
        if (qobject_cast<const QAbstractSpinBox*>(p) || qobject_cast<const QComboBox*>(p) ||
            qobject_cast<const QAbstractScrollArea*>(p) || qobject_cast<const QTabWidget*>(p))
            continue;
        kinds.push_back(kindOf(w));
    }
    return kinds;
}

QWidget* make(Kind kind, QWidget* parent)
{
    switch (kind) {
    case Kind::Label: return new QLabel(QStringLiteral("Label"), parent);
    case Kind::Check: return new QCheckBox(QStringLiteral("Box"), parent);
    case Kind::Radio: return new QRadioButton(QStringLiteral("Row"), parent);
    case Kind::Button: return new QPushButton(QStringLiteral("Button"), parent);
    case Kind::Field: return new QLineEdit(parent);
    case Kind::PopUp: {
        auto* box = new QComboBox(parent);
        box->addItems({QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")});
        return box;
    }
    case Kind::Slider: return new QSlider(Qt::Horizontal, parent);
    case Kind::Spin: return new QDoubleSpinBox(parent);
    case Kind::Group: return new QGroupBox(QStringLiteral("Group"), parent);
    case Kind::List: return new QListWidget(parent);
    case Kind::Table: {
        auto* table = new QTableWidget(0, 2, parent);
        table->setHorizontalHeaderLabels({QStringLiteral("One"), QStringLiteral("Two")});
        return table;
    }
    case Kind::Tabs: return new QTabWidget(parent);
    case Kind::Scroll: return new QScrollArea(parent);
    case Kind::Plain: break;
    }
    return new QWidget(parent);
}

double roundPrefs(std::vector<Kind>* kinds)
{
    const auto t0 = Clock::now();
    {
        M6PrefsWindowController window;
        if (kinds)
            *kinds = madeKinds(window.window());
    }
    return benchMsSince(t0);
}

// The observer a stored value is announced to.
class Observer : public QObject {
    Q_OBJECT
public:
    int seen = 0;
signals:
    void changed(const QString& key);
};

double roundBaseline(QSettings& settings, Observer& observer, const QStringList& keys, const std::vector<Kind>& kinds)
{
    const auto t0 = Clock::now();
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* stack = new QStackedWidget(&window);
        layout->addWidget(stack);
        const size_t pages = 25;
        volatile int read = 0;
        size_t made = 0;
        qsizetype k = 0;
        for (size_t p = 0; p < pages; ++p) {
            auto* page = new QWidget(stack);
            auto* column = new QVBoxLayout(page);
            for (const size_t end = kinds.size() * (p + 1) / pages; made < end; ++made)
                column->addWidget(make(kinds[made], page));
            stack->addWidget(page);
            // Each key read once over the pages.
            for (; k < keys.size() * qsizetype(p + 1) / qsizetype(pages); ++k) {
                const QVariant v = settings.value(keys[k]);
                read = read + v.toString().size();
                settings.setValue(keys[k], v);
                emit observer.changed(keys[k]);
            }
        }
        settings.sync();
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
    PLExitWork::BeforeTheApplicationGoes exitWork;   // before the application object goes
    const BenchArgs args = benchArgs(argc, argv);
    const int rounds = int(args.number(0, 40));

    const QStringList keys = fillEveryKey();
    const QString iniPath = scratch.path() + QStringLiteral("/baseline.ini");
    {
        QSettings ini(iniPath, QSettings::IniFormat);
        for (const QString& key : keys)
            ini.setValue(key, UserDefaults::standardUserDefaults().objectForKey(key));
    }
    QSettings settings(iniPath, QSettings::IniFormat);
    Observer observer;
    QObject::connect(&observer, &Observer::changed, &observer, [&observer] { ++observer.seen; });
    std::vector<Kind> kinds;
    roundPrefs(&kinds);

    std::vector<double> prefs, bare;
    // Which side goes first alternates by round.
    for (int r = 0; r < rounds; ++r) {
        if (r % 2)
            bare.push_back(roundBaseline(settings, observer, keys, kinds));
        if (!args.baselineOnly)
            prefs.push_back(roundPrefs(nullptr));
        if (!(r % 2))
            bare.push_back(roundBaseline(settings, observer, keys, kinds));
    }
    const double p = benchMedian(prefs), b = benchMedian(bare);
    std::printf("keys: %lld, widgets: %zu, rounds: %d\n", static_cast<long long>(keys.size()), kinds.size(), rounds);
    std::printf("preferences window (all panes made, loaded, applied): median %.2f ms\n", p);
    std::printf("bare Qt (as many widgets of the same kinds in a QStackedWidget, keys by QSettings in memory, each "
                "stored back and announced, one write): median %.2f ms\n", b);
    benchPrintRatio(args.baselineOnly || b <= 0 ? 0 : p / b, "the window / bare Qt (medians)");
    return 0;
}

#include "BenchPrefsLaunch.moc"
