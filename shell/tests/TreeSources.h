#pragma once
// The program's own sources of the tree (no tests, benchmarks, test support or build trees), read
// for the checks that hold the tree to its docs: each as its path relative to the tree and its
// text with the comments blanked (string literals kept, lines kept).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRegularExpression>
#include <QString>


namespace treesources {

struct Source {
    QString path;   // relative to the tree
    QString code;   // comments blanked
};

inline bool isTestPath(const QString& relative)
{
    static const QRegularExpression test(QStringLiteral(R"((^|/)tests?/|^bench/|^platform/testing/|_(gl|audio)?test\.cpp$|_fuzz\.cpp$)"));
    return relative.contains(test);
}

inline QString withoutComments(const QString& text)
{
    static const QRegularExpression tokens(QStringLiteral(R"re(("(?:\\.|[^"\\\n])*")|//[^\n]*|/\*.*?\*/)re"),
                                           QRegularExpression::DotMatchesEverythingOption);
    QString out;
    out.reserve(text.size());
    qsizetype at = 0;
    for (auto it = tokens.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out += QStringView(text).mid(at, m.capturedStart() - at);
        if (m.capturedLength(1) > 0)
            out += m.captured(1);
        else
            for (const QChar c : m.capturedView())
                out += c == QLatin1Char('\n') ? c : QLatin1Char(' ');
        at = m.capturedEnd();
    }
    out += QStringView(text).mid(at);
    return out;
}

// Calls `visit(relative path, text)` for every .h and .cpp under root, tests too; build trees
// (folders with a CMakeCache.txt) and hidden folders are left out.
template <typename Visit>
void forEachSourceFile(const QString& root, Visit&& visit)
{
    const QDir top(root);
    QList<QString> folders{top.absolutePath()};
    while (!folders.isEmpty()) {
        const QDir here(folders.takeFirst());
        if (here.exists(QStringLiteral("CMakeCache.txt")))
            continue;
        for (const QFileInfo& f : here.entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
            if (f.isDir()) {
                if (!f.fileName().startsWith(QLatin1Char('.')))
                    folders.append(f.absoluteFilePath());
                continue;
            }
            if (f.suffix() != QLatin1String("h") && f.suffix() != QLatin1String("cpp"))
                continue;
            QFile file(f.absoluteFilePath());
            if (file.open(QIODevice::ReadOnly))
                visit(QDir::cleanPath(top.relativeFilePath(f.absoluteFilePath())), QString::fromUtf8(file.readAll()));
        }
    }
}

// Every program source under root.
inline QList<Source> programSources(const QString& root)
{
    QList<Source> out;
    forEachSourceFile(root, [&](const QString& relative, const QString& text) {
        if (!isTestPath(relative))
            out.append(Source{relative, withoutComments(text)});
    });
    return out;
}

} // namespace treesources
