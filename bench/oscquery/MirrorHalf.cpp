/*
 * Measures how long a JSON tree takes to become a tree in memory, done two ways from the same
 * bytes: by M5OSCQueryMirrorUpdate into a new M5OSCAddressSpace, and by QJsonDocument into
 * PlainNode structs. The bytes are built once, outside the timing, and both sides then run in each
 * of nine rounds. The medians go back to the caller in seconds, and the printed node counts show
 * how much of the tree each side really built.
 */
#include "bench/oscquery/MirrorHalf.h"

#include "control/input/M5OSCQueryMirrorUpdate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QVariantList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kGroups = 50, kLeaves = 99;   // 50 groups + 4,950 leaves = 5,000 nodes

QByteArray remoteTree()
{
    QJsonObject groups;
    for (int g = 0; g < kGroups; ++g) {
        QJsonObject leaves;
        for (int l = 0; l < kLeaves; ++l) {
            const QString path = QStringLiteral("/group%1/param%2").arg(g).arg(l);
            QJsonObject leaf{{"FULL_PATH", path}, {"ACCESS", 3}, {"DESCRIPTION", QStringLiteral("parameter %1").arg(l)}};
            // The 99 leaves split evenly, 33 of each type; the "T" leaves carry no RANGE.
            if (l % 3 == 0) {
                leaf["TYPE"] = "f";
                leaf["VALUE"] = QJsonArray{0.5};
                leaf["RANGE"] = QJsonArray{QJsonObject{{"MIN", 0.0}, {"MAX", 1.0}}};
            } else if (l % 3 == 1) {
                leaf["TYPE"] = "i";
                leaf["VALUE"] = QJsonArray{3};
                leaf["RANGE"] = QJsonArray{QJsonObject{{"MIN", 0}, {"MAX", 1000}}};
            } else {
                leaf["TYPE"] = "T";
                leaf["VALUE"] = QJsonArray{true};
            }
            // The object is stored by value, so a field set on leaf after this line would not
            // reach the tree.
            leaves[QStringLiteral("param%1").arg(l)] = leaf;
        }
        const QString path = QStringLiteral("/group%1").arg(g);
        groups[QStringLiteral("group%1").arg(g)] = QJsonObject{{"FULL_PATH", path}, {"CONTENTS", leaves}};
    }
    return QJsonDocument(QJsonObject{{"FULL_PATH", "/"}, {"CONTENTS", groups}}).toJson(QJsonDocument::Compact);
}

// The baseline's mirror: what a plain program keeps of each node.
struct PlainNode {
    QString description, type;
    int access = 3;
    QVariantList value, range;
    // Each node owns its children, so releasing the root frees the whole tree.
    std::unordered_map<QString, std::unique_ptr<PlainNode>> children;
};

const QString kContents = QStringLiteral("CONTENTS"), kType = QStringLiteral("TYPE"),
              kValue = QStringLiteral("VALUE"), kRange = QStringLiteral("RANGE"),
              kDescription = QStringLiteral("DESCRIPTION"), kAccess = QStringLiteral("ACCESS"),
              kFullPath = QStringLiteral("FULL_PATH");

int fillPlain(PlainNode& node, const QJsonObject& obj)
{
    node.description = obj.value(kDescription).toString();
    node.type = obj.value(kType).toString();
    // Groups and the root carry no ACCESS and get 3 here, as their absent TYPE, VALUE and RANGE
    // become empty.
    node.access = obj.value(kAccess).toInt(3);
    node.value = obj.value(kValue).toArray().toVariantList();
    node.range = obj.value(kRange).toArray().toVariantList();
    // Counts the node itself, so the full tree gives 1 + 50 * (1 + 99) = 5,001.
    int count = 1;
    const QJsonObject contents = obj.value(kContents).toObject();
    for (auto it = contents.begin(); it != contents.end(); ++it) {
        const QJsonObject child = it.value().toObject();
        // A child without a string FULL_PATH is left out together with everything below it.
        if (!child.value(kFullPath).isString())
            continue;
        auto& slot = node.children[it.key()];
        slot = std::make_unique<PlainNode>();
        count += fillPlain(*slot, child);
    }
    return count;
}

// Whatever f creates locally is also destroyed inside the measured time, such as the parsed
// document.
template <class F>
double timeOnce(F&& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Needs at least one time. The copy is sorted, not the caller's vector; of nine times it returns
// index 4, the fifth smallest.
double median(std::vector<double> t)
{
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

} // namespace

BenchHalf oscqueryMirrorHalf()
{
    const QByteArray bytes = remoteTree();
    constexpr int kRounds = 9;
    // Every round's mirror lives to the end, so that no round times the teardown of the last.
    std::vector<M5OSCAddressSpace::Ptr> mirrors;
    // With room for every round, emplace_back never moves the earlier mirrors while the clock
    // runs.
    mirrors.reserve(kRounds);
    std::vector<std::unique_ptr<PlainNode>> plainMirrors;
    int plainNodes = 0;
    // The rounds alternate the two sides, so that neither has the quieter half of the run.
    std::vector<double> ourTimes, baseTimes;
    for (int r = 0; r < kRounds; ++r) {
        ourTimes.push_back(timeOnce([&] {
            const M5OSCAddressSpace::Ptr& as = mirrors.emplace_back(M5OSCAddressSpace::createWithName());
            // A failed parse leaves this round's mirror unpopulated; in the last round that shows
            // as a low node count.
            const std::optional<QJsonObject> reply = M5OSCQueryMirrorUpdate::parseReply(bytes);
            if (reply)
                M5OSCQueryMirrorUpdate::populateOSCNodeWithOSCQueryJSONObj(*as, *reply);
        }));
        baseTimes.push_back(timeOnce([&] {
            const QJsonDocument doc = QJsonDocument::fromJson(bytes);
            plainNodes = fillPlain(*plainMirrors.emplace_back(std::make_unique<PlainNode>()), doc.object());
        }));
    }
    const double ours = median(ourTimes), baseline = median(baseTimes);
    const M5OSCAddressSpace::Ptr& as = mirrors.back();
    int nodes = 0;
    // Adds each group and its direct children but not the root, so a full mirror prints 5,000
    // beside the plain tree's 5,001.
    for (int g = 0; g < kGroups; ++g)
        if (const OSCNode::Ptr n = as->findNodeForAddress(QStringLiteral("/group%1").arg(g)))
            nodes += 1 + int(n->nodeContents().lockCreateArrayCopy().size());
    std::printf("mirror: %d nodes from %lld bytes in %.2f ms; fromJson and a plain tree %.2f ms (%d nodes)\n", nodes,
                qlonglong(bytes.size()), ours * 1e3, baseline * 1e3, plainNodes);
    return {ours, baseline};
}
