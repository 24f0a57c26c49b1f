// docs/threads.md names every thread and queue the program makes: each name a thread gives itself
// (pthread_setname_np) and each queue's label (SerialQueue) is in its table, and each name the
// table's first column gives is still one the sources spell.
#include "shell/tests/TreeSources.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// The names a source gives its threads and queues, with the first line each is on.
QHash<QString, int> threadAndQueueNames(const QString& code)
{
    static const QRegularExpression named(QStringLiteral(R"re(\bpthread_setname_np\s*\([^,;]+,\s*"([^"]+)")re"));
    // A queue made with a literal label: SerialQueue q(...), q{...}, new SerialQueue(...),
    // make_unique<SerialQueue>(...). A pointer, a reference or a seam's type is no queue.
    static const QRegularExpression queue(QStringLiteral(R"re(\bSerialQueue\b>?[^;{}"*&()<>]*[({]\s*(?:QStringLiteral\s*\(\s*)?"([^"]+)")re"));
    QHash<QString, int> out;
    for (const QRegularExpression* re : {&named, &queue})
        for (auto it = re->globalMatch(code); it.hasNext();) {
            const auto m = it.next();
            if (!out.contains(m.captured(1)))
                out.insert(m.captured(1), int(code.left(m.capturedStart()).count(QLatin1Char('\n'))) + 1);
        }
    return out;
}

// The quoted names of the table's first column that look like names (no spaces).
QStringList documentedNames(const QString& doc)
{
    static const QRegularExpression quoted(QStringLiteral(R"re("([^"\s|]+)")re"));
    QStringList out;
    for (const QString& line : doc.split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1String("| ")))
            continue;
        const QString first = line.section(QLatin1Char('|'), 1, 1);
        for (auto it = quoted.globalMatch(first); it.hasNext();)
            out.append(it.next().captured(1));
    }
    return out;
}

QSet<QString> literalsIn(const QString& code)
{
    static const QRegularExpression literal(QStringLiteral(R"re("((?:\\.|[^"\\\n])*)")re"));
    QSet<QString> out;
    for (auto it = literal.globalMatch(code); it.hasNext();)
        out.insert(it.next().captured(1));
    return out;
}

} // namespace

TEST(ThreadsDoc, TheScanFindsNamedThreadsAndLabelledQueuesOnly)
{
    const QString code = treesources::withoutComments(QStringLiteral(R"src(
        pthread_setname_np(pthread_self(), "Worker");
        static SerialQueue* q = new SerialQueue(QStringLiteral("com.example.first"));
        SerialQueue queue_{QStringLiteral("Braced")};
        auto p = std::make_unique<SerialQueue>(QStringLiteral("Made"));
        inline const PLSeam<SerialQueue*()> tickQueue{"Canvas.tickQueue"};
        inline const PLSeam<std::shared_ptr<SerialQueue>()> sharedQueue{"Canvas.sharedQueue"};
        // SerialQueue commented(QStringLiteral("Commented"));
        SerialQueue& queue() { return other; } void f() { log("not a label"); }
    )src"));
    const QHash<QString, int> names = threadAndQueueNames(code);
    EXPECT_EQ(QSet<QString>(names.keyBegin(), names.keyEnd()),
              (QSet<QString>{"Worker", "com.example.first", "Braced", "Made"}));
    EXPECT_EQ(names.value("Worker"), 2);
    EXPECT_EQ(documentedNames(QStringLiteral("| \"A\" and \"B.c\" (one \"per thing\") | \"Not\" |\n| `x` \"D\" | y |\n")),
              (QStringList{"A", "B.c", "D"}));
}

TEST(ThreadsDoc, NamesEveryThreadAndQueueOfTheTreeAndNoneItLacks)
{
    QFile file(QStringLiteral(MIRX_SOURCE_DIR "/docs/threads.md"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString doc = QString::fromUtf8(file.readAll());
    const QList<treesources::Source> sources = treesources::programSources(QStringLiteral(MIRX_SOURCE_DIR));
    ASSERT_GT(sources.size(), 100);

    QSet<QString> literals;
    int found = 0;
    for (const treesources::Source& s : sources) {
        literals.unite(literalsIn(s.code));
        const QHash<QString, int> names = threadAndQueueNames(s.code);
        for (auto it = names.cbegin(); it != names.cend(); ++it) {
            ++found;
            // Quoted as the table quotes it; a label built on (a prefix, then a name) is quoted
            // up to where it goes on.
            EXPECT_TRUE(doc.contains(QLatin1Char('"') + it.key()))
                << s.path.toStdString() << ":" << it.value() << ": the thread or queue \"" << it.key().toStdString()
                << "\" has no line in docs/threads.md";
        }
    }
    EXPECT_GT(found, 30) << "the scan finds the tree's threads and queues";
    for (const QString& name : documentedNames(doc)) {
        bool spelled = literals.contains(name);
        for (auto it = literals.cbegin(); !spelled && it != literals.cend(); ++it)
            spelled = !it->isEmpty() && name.startsWith(*it) && name.mid(it->size()).startsWith(QLatin1Char('<'));
        EXPECT_TRUE(spelled) << "docs/threads.md names \"" << name.toStdString() << "\", which no source spells";
    }
}
