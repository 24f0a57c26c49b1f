#pragma once
// The variable names of a grid's cells, "<key>_<column>_<row>" in cell order, made again only when
// the key or the counts change: a grid publishes every cell on each use, and formatting 64 names
// each time cost more than the rest of the publish. Any thread (a leaf lock).
#include <QSize>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <mutex>

class CSCellVariableNames {
public:
    QStringList names(const QString& key, const QSize& counts, qsizetype cells) const
    {
        std::lock_guard g(lock_);
        if (key != key_ || counts != counts_ || cells != names_.size()) {
            const int cols = std::max(1, counts.width());
            names_.clear();
            names_.reserve(cells);
            for (qsizetype i = 0; i < cells; ++i)
                names_.append(QStringLiteral("%1_%2_%3").arg(key).arg(i % cols).arg(i / cols));
            key_ = key;
            counts_ = counts;
        }
        return names_;
    }

private:
    mutable std::mutex lock_;
    mutable QString key_;
    mutable QSize counts_;
    mutable QStringList names_;
};
