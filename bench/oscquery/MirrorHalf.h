#pragma once
// The mirror's half of the OSCQuery benchmark: a remote tree of 5,000 nodes populating a fresh
// mirror (parse, type checks, nodes and typed values) against QJsonDocument::fromJson of the same
// bytes, in the same run. Seconds, the median of several rounds each.
struct BenchHalf {
    double ours, baseline;
};
BenchHalf oscqueryMirrorHalf();
