#pragma once
// The mirror's half of the OSCQuery benchmark: a remote tree of 5,000 nodes populating a fresh
// mirror (parse, type checks, nodes and typed values) against the same work done plainly in the
// same run: QJsonDocument::fromJson of the same bytes, and a tree of plain structs built from it
// (each node's description, type, access, value and range, its children by name in a hash).
// Seconds, the median of several rounds each.
struct BenchHalf {
    double ours, baseline;
};
BenchHalf oscqueryMirrorHalf();
