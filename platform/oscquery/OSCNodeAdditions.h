#pragma once
// What the program's own OSCQuery server says about a node of its address space: the node's JSON
// description (attributes in the order FULL_PATH, DESCRIPTION, TAGS, TYPE, EXTENDED_TYPE, VALUE,
// RANGE, CLIPMODE, UNIT, CONTENTS; missing ones left out, never null), the reply to a query, and
// the delegate counts that tell which nodes are still bound to something.
// Any thread: every node field is read under the node's own lock, child lists from a copy, and no
// lock is held across two nodes, so a reply is built while other threads edit the tree.
#include "platform/oscquery/DIZAZQuery.h"
#include "platform/oscquery/DIZAZQueryReply.h"
#include "platform/oscquery/PLOrderedJSONWriter.h"
#include "platform/osc/OSCNode.h"

#include <QList>
#include <optional>

class OSCNodeAdditions {
public:
    // The node's JSON; with `recursively` CONTENTS describes the whole subtree, else there is no
    // CONTENTS. None for a node without a full address (in no address space).
    static std::optional<PLOrderedJSONObject> createJSONObjectForOSCQueryRecursively(const OSCNode& node, bool recursively);
    // The node's JSON and one level of children, each without CONTENTS of its own.
    static std::optional<PLOrderedJSONObject> createJSONObjectForOSCQuery(const OSCNode& node);
    // Without parameters the whole subtree (404 for a node without a full address); with them,
    // only the attributes they name, taken from the whole subtree when CONTENTS is among them,
    // else from the one-level JSON. Parameter values are never looked at; an attribute the node
    // lacks is left out, so the answer may be {}.
    static DIZAZQueryReply createReplyForOSCQuery(const OSCNode& node, const DIZAZQuery& query);
    // The same selection as the reply's, for callers that want the object.
    static std::optional<PLOrderedJSONObject> createJSONObjectForQueryParams(const OSCNode& node, const DIZAZQuery& query);
    // The children's current values by name (OSCNode::createValDict).
    static QVariantMap createValDict(const OSCNode& node) { return node.createValDict(); }
    // Delegates that still exist.
    static int numberOfDelegates(const OSCNode& node);
    // The direct children with a live delegate on themselves or anywhere below them.
    static QList<OSCNode::Ptr> subNodesWithDescendantDelegates(const OSCNode& node);
};
