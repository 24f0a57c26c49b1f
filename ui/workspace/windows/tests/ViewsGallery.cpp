/*
 * Lays named views out in one grid and writes the line protocol to stdout. add() gives each new
 * section the next pair of grid columns and records the view twice: in a map for lookup by name,
 * and in a list that keeps the order of adding for printGeometry(). The printing functions are
 * static, so callbacks can report without holding the gallery.
 */
#include "tests/ViewsGallery.h"

#include <QGridLayout>
#include <QLabel>

#include <cstdio>

ViewsGallery::ViewsGallery(QWidget* parent) : WinFormatSupplierView(parent)
{
    setWindowTitle(QStringLiteral("Mirx views gallery"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, bgColor().isValid() ? bgColor() : QColor(Qt::darkGray));
    setPalette(pal);
    grid_ = new QGridLayout(this);
    grid_->setSpacing(8);
}

ViewsGallery::~ViewsGallery() = default;

void ViewsGallery::add(const QString& section, const QString& name, QWidget* view)
{
    if (!sectionColumns_.contains(section))
        sectionColumns_.insert(section, int(sectionColumns_.size()));
    // Each section takes two grid columns, caption then view: the third section has index 2, so
    // columns 4 and 5. A column not met before reads 0, its first row.
    const int column = sectionColumns_.value(section) * 2;
    const int row = columnRows_.value(column);
    columnRows_[column] = row + 1;
    auto* caption = new QLabel(name, this);
    caption->setStyleSheet(QStringLiteral("color: white"));
    grid_->addWidget(caption, row, column, Qt::AlignRight | Qt::AlignTop);
    view->setParent(this);
    grid_->addWidget(view, row, column + 1);
    views_.insert(name, view);
    order_.append(name);
}

void ViewsGallery::print(const QString& line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

void ViewsGallery::event(const QString& name, const QString& text)
{
    print(QStringLiteral("event %1 %2").arg(name, text));
}

void ViewsGallery::printGeometry() const
{
    for (const QString& name : order_) {
        const QWidget* v = views_.value(name);
        const QPoint origin = v->mapToGlobal(QPoint(0, 0));
        print(QStringLiteral("geom %1 %2 %3 %4 %5").arg(name).arg(origin.x()).arg(origin.y()).arg(v->width()).arg(v->height()));
    }
}
