/*
 * Compiles expression texts with ExprTk and runs publish passes over them, with one map by name
 * holding the latest value of items and expressions alike. The constructor works out which items
 * each expression depends on, directly or through earlier expressions, so a pass evaluates just
 * the expressions its changes touch. Results go back into the map, where later expressions pick
 * them up, so the order of the keys is the evaluation order.
 */
#include "BareSurface.h"

#define exprtk_disable_caseinsensitivity
#include <exprtk.hpp>

#include <oscpack/osc/OscOutboundPacketStream.h>

#include <algorithm>
#include <set>
#include <unordered_map>

struct BareSurface::Impl {
    struct Expr {
        std::string key, address;
        exprtk::symbol_table<double> table;
        exprtk::expression<double> expression;
        std::vector<std::string> inputNames;
        std::vector<double> inputs;  // bound to the table
        std::set<std::string> reach;  // item names whose change reaches it
    };
    std::vector<std::unique_ptr<Expr>> exprs;
    std::vector<std::string> itemNames, itemAddresses;
    std::unordered_map<std::string, double> values;
    std::vector<char> marked;
    char buffer[1024];
    bool ok = true;
};

BareSurface::BareSurface(const std::vector<std::string>& keys, const std::vector<std::string>& texts,
                         const std::vector<std::string>& itemNames)
    : _impl(std::make_unique<Impl>())
{
    auto& d = *_impl;
    d.itemNames = itemNames;
    for (const auto& n : itemNames) {
        d.itemAddresses.push_back("/CS/" + n);
        d.values[n] = 0.0;
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
        auto e = std::make_unique<Impl::Expr>();
        e->key = keys[i];
        e->address = "/CS/" + keys[i];
        // The names the text reads, collected as the library does.
        std::vector<std::string> names;
        exprtk::collect_variables(texts[i], names);
        e->inputNames = names;
        // Sized before the names are bound: the table keeps references to these elements, so
        // resizing the vector later would leave them dangling.
        e->inputs.assign(names.size(), 1.0);
        for (std::size_t n = 0; n < names.size(); ++n)
            e->table.add_variable(names[n], e->inputs[n]);
        e->table.add_constants();
        e->expression.register_symbol_table(e->table);
        exprtk::parser<double> parser;
        // After one failure the flag stays false and the remaining texts are not compiled.
        d.ok = d.ok && parser.compile(texts[i], e->expression);
        // Reach: the items it reads, and those of the expressions it reads.
        for (const auto& n : names) {
            if (std::find(itemNames.begin(), itemNames.end(), n) != itemNames.end())
                e->reach.insert(n);
            // Sets of earlier expressions are already complete, so one level of copying covers the
            // whole chain: with e2 reading e1, s4 and s5, and e1 already reaching s0 to s3, e2
            // reaches s0 to s5.
            for (const auto& earlier : d.exprs)
                if (earlier->key == n)
                    e->reach.insert(earlier->reach.begin(), earlier->reach.end());
        }
        d.values[keys[i]] = 0.0;
        d.exprs.push_back(std::move(e));
    }
}

BareSurface::~BareSurface() = default;

bool BareSurface::compiled() const
{
    return _impl->ok;
}

double BareSurface::pass(const std::vector<int>& changedItems, const std::vector<double>& values)
{
    auto& d = *_impl;
    double sum = 0;
    d.marked.assign(d.exprs.size(), 0);
    // All changes are stored before anything evaluates, so an expression reached by several items
    // runs once and sees every new value. The indexes must lie within the item names, and values
    // needs an entry for each.
    for (std::size_t c = 0; c < changedItems.size(); ++c) {
        const int item = changedItems[c];
        d.values[d.itemNames[std::size_t(item)]] = values[c];
        osc::OutboundPacketStream p(d.buffer, sizeof(d.buffer));
        p << osc::BeginMessage(d.itemAddresses[std::size_t(item)].c_str()) << float(values[c]) << osc::EndMessage;
        // Packed bytes count towards the checksum: "/CS/s5" pads to 8, the type tag to 4 and the
        // float takes 4, giving 16.
        sum += double(p.Size());
        for (std::size_t i = 0; i < d.exprs.size(); ++i)
            if (d.exprs[i]->reach.count(d.itemNames[std::size_t(item)]))
                d.marked[i] = 1;
    }
    for (std::size_t i = 0; i < d.exprs.size(); ++i) {
        if (!d.marked[i])
            continue;
        auto& e = *d.exprs[i];
        // A name missing from the map keeps its previous input value.
        for (std::size_t n = 0; n < e.inputNames.size(); ++n)
            if (const auto it = d.values.find(e.inputNames[n]); it != d.values.end())
                e.inputs[n] = it->second;
        const double v = e.expression.value();
        // Stored before the next expression runs, since that one may read it in this same pass.
        d.values[e.key] = v;
        osc::OutboundPacketStream p(d.buffer, sizeof(d.buffer));
        p << osc::BeginMessage(e.address.c_str()) << float(v) << osc::EndMessage;
        sum += v + double(p.Size());
    }
    return sum;
}
