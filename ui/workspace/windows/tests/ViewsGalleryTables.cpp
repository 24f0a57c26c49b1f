// The tables section: a themed table (an editable name column and a value column) whose delegate
// answers Return, a themed outline, and a themed scroll view showing both scrollers.
//   event table return KEY                  Return or keypad Enter reached the delegate
//   event table edit-ended movement M focused F
//   event table changed ROW TEXT            a cell edit was kept
//   event table selection R,R,...           the selected rows (after every change)
//   event table layout header H row R       once themed
//   event table theme fill R G B            the theme's table fill
//   event scrollView knob X Y  / theme frame R G B   the vertical knob's centre on screen
#include "tests/ViewsGallery.h"

#include "ui/controls/models/ThemeColorStore.h"
#include "ui/controls/views/PLNSOutlineView.h"
#include "ui/controls/views/PLNSScrollView.h"
#include "ui/controls/views/PLNSTableView.h"
#include "ui/controls/views/PLScroller.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTimer>

namespace {

class GalleryTable : public PLNSTableView, public PLNSTableViewDelegate {
public:
    explicit GalleryTable(QWidget* parent = nullptr) : PLNSTableView(parent) { setTableDelegate(this); }

    bool answersReturnKeyPressed() const override { return true; }
    void tableViewReturnKeyPressed(PLNSTableView*, QKeyEvent* event) override
    {
        ViewsGallery::event(QStringLiteral("table"), QStringLiteral("return %1").arg(event->key() == Qt::Key_Enter ? "Enter" : "Return"));
    }

protected:
    void platformTextDidEndEditing(QWidget* editor, int movement) override
    {
        PLNSTableView::platformTextDidEndEditing(editor, movement);
        // Reported once the table has done all it does at the end of an edit.
        QTimer::singleShot(0, this, [this, movement] {
            ViewsGallery::event(QStringLiteral("table"), QStringLiteral("edit-ended movement %1 focused %2").arg(movement).arg(hasFocus() ? 1 : 0));
        });
    }
};

QString rgbText(const QColor& c)
{
    return QStringLiteral("%1 %2 %3").arg(c.red()).arg(c.green()).arg(c.blue());
}

QVariantMap tableTheme()
{
    return ThemeColorStore::windowColorDict().value(QStringLiteral("unlocked")).toMap().value(QStringLiteral("tableAttribs")).toMap();
}

} // namespace

void addTableViews(ViewsGallery& gallery)
{
    const QString section = QStringLiteral("tables");

    auto* model = new QStandardItemModel(6, 2, &gallery);
    model->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Value")});
    for (int r = 0; r < 6; ++r) {
        model->setItem(r, 0, new QStandardItem(QStringLiteral("item %1").arg(r)));
        auto* value = new QStandardItem(QString::number(r * 10));
        value->setEditable(false);
        model->setItem(r, 1, value);
    }
    auto* table = new GalleryTable;
    table->setModel(model);
    table->setFixedSize(260, 180);
    table->horizontalHeader()->setStretchLastSection(true);
    QObject::connect(model, &QStandardItemModel::itemChanged, table, [](QStandardItem* item) {
        ViewsGallery::event(QStringLiteral("table"), QStringLiteral("changed %1 %2").arg(item->row()).arg(item->text()));
    });
    QObject::connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, table, [table] {
        QStringList rows;
        QList<int> selected;
        for (const QModelIndex& i : table->selectionModel()->selectedRows())
            selected.append(i.row());
        std::sort(selected.begin(), selected.end());
        for (int r : selected)
            rows << QString::number(r);
        ViewsGallery::event(QStringLiteral("table"), QStringLiteral("selection %1").arg(rows.join(QLatin1Char(','))));
    });
    gallery.add(section, QStringLiteral("table"), table);
    ViewsGallery::event(QStringLiteral("table"), QStringLiteral("theme fill %1").arg(rgbText(tableTheme().value(QStringLiteral("fill")).value<QColor>())));

    auto* tree = new QStandardItemModel(&gallery);
    for (int g = 0; g < 3; ++g) {
        auto* group = new QStandardItem(QStringLiteral("group %1").arg(g));
        for (int c = 0; c < 2; ++c)
            group->appendRow(new QStandardItem(QStringLiteral("layer %1.%2").arg(g).arg(c)));
        tree->appendRow(group);
    }
    tree->setHorizontalHeaderLabels({QStringLiteral("Layers")});
    auto* outline = new PLNSOutlineView;
    outline->setModel(tree);
    outline->expand(tree->index(0, 0));
    outline->setFixedSize(260, 140);
    gallery.add(section, QStringLiteral("outline"), outline);

    auto* scroll = new PLNSScrollView;
    scroll->setWidgetResizable(false);
    auto* document = new QWidget;
    document->resize(600, 600);
    scroll->setDocumentView(document);
    scroll->setFixedSize(200, 130);
    gallery.add(section, QStringLiteral("scrollView"), scroll);
    ViewsGallery::event(QStringLiteral("scrollView"), QStringLiteral("theme frame %1").arg(rgbText(tableTheme().value(QStringLiteral("frame")).value<QColor>())));

    // Once shown and themed (before the gallery says it is ready).
    QTimer::singleShot(300, table, [table, scroll] {
        ViewsGallery::event(QStringLiteral("table"), QStringLiteral("layout header %1 row %2").arg(table->headerHeight()).arg(table->rowHeight()));
        if (auto* scroller = dynamic_cast<PLScroller*>(scroll->verticalScrollBar())) {
            const QPoint knob = scroller->mapToGlobal(scroller->knobRect().center().toPoint());
            ViewsGallery::event(QStringLiteral("scrollView"), QStringLiteral("knob %1 %2").arg(knob.x()).arg(knob.y()));
        }
    });
}
