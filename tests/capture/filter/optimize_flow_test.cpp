// Dominators of blocks and edges on hand-built graphs, against their
// definition: d dominates x when every path from the root to x passes d, so
// taking d out of the graph leaves x unreachable.
#include "capture/filter/optimize.h"
#include "tests/capture/filter/filter_fixture.h"

#include <random>
#include <string>
#include <vector>

using namespace filter_test;

namespace
{

constexpr int JEQ = BPF_JMP | BPF_JEQ | BPF_K;

// A graph given as successor pairs: entry i is block i's true and false
// successor; -1 and -2 are the two return blocks. Block 0 is the root.
struct shape {
    const char* what;
    std::vector<std::pair<int, int>> successors;
};

struct built {
    compiler_fixture f;
    std::vector<cg_block*> blocks;
    optimizer_state opt{};

    explicit built(const shape& s)
    {
        cg_block* returns[2] = {gen_return_block(&f.state, 1), gen_return_block(&f.state, 0)};
        for (size_t i = 0; i < s.successors.size(); ++i) {
            cg_block* b = cg_new_block(&f.state, JEQ);
            b->branch.k = static_cast<uint32_t>(i);
            blocks.push_back(b);
        }
        auto at = [&](int i) { return i < 0 ? returns[-i - 1] : blocks[static_cast<size_t>(i)]; };
        for (size_t i = 0; i < s.successors.size(); ++i) {
            blocks[i]->true_edge.successor = at(s.successors[i].first);
            blocks[i]->false_edge.successor = at(s.successors[i].second);
        }
        blocks.push_back(returns[0]);
        blocks.push_back(returns[1]);
        f.state.program.root = blocks[0];
        opt.errbuf = f.handle->errbuf;
        opt_setup(&opt, &f.state.program);
        opt_compute_levels(&opt);
        opt_compute_edge_dominators(&opt);
    }
    ~built() { opt_release(&opt); }

    // Nodes of blocks and of edges, as the optimizer numbers them.
    uint32_t nodes() const { return 3 * opt.n_blocks; }

    bool is_edge(uint32_t node) const { return opt_node_edge_id(&opt, node) != OPT_NONE; }

    const cg_edge* edge(uint32_t node) const { return opt.edges[opt_node_edge_id(&opt, node)]; }

    // Whether node x is reachable from the root without passing node d.
    bool reachable_without(uint32_t d, uint32_t x) const
    {
        std::vector<bool> seen(opt.n_blocks);
        std::vector<const cg_block*> stack;
        auto enter = [&](const cg_block* b) {
            if (opt_block_node(b) != d && !seen[b->id]) {
                seen[b->id] = true;
                stack.push_back(b);
            }
        };
        enter(f.state.program.root);
        while (!stack.empty()) {
            const cg_block* b = stack.back();
            stack.pop_back();
            if (opt_block_node(b) == x)
                return true;
            if (opt_is_return(b))
                continue;
            for (const cg_edge* e : {&b->true_edge, &b->false_edge}) {
                uint32_t node = opt_edge_node(&opt, e);
                if (node == d)
                    continue;
                if (node == x)
                    return true;
                enter(e->successor);
            }
        }
        return false;
    }

    bool in_graph(uint32_t node) const
    {
        if (!is_edge(node))
            return reachable_without(OPT_NONE, node);
        const cg_edge* e = edge(node);
        return !opt_is_return(e->predecessor) && reachable_without(OPT_NONE, opt_block_node(e->predecessor));
    }
};

void expect_dominators_by_definition(const shape& s)
{
    built g(s);
    for (uint32_t d = 0; d < g.nodes(); ++d) {
        if (!g.in_graph(d))
            continue;
        for (uint32_t x = 0; x < g.nodes(); ++x) {
            if (!g.in_graph(x))
                continue;
            bool expected = d == x || !g.reachable_without(d, x);
            EXPECT_EQ(opt_dominates(&g.opt, d, x), expected)
                << s.what << ": node " << d << " over node " << x << " (" << g.opt.n_blocks << " blocks)";
        }
    }
}

} // namespace

TEST(FilterOptimizerFlow, DominatorsOfBlocksAndEdgesMatchTheirDefinition)
{
    const shape shapes[] = {
        {"a single test", {{-1, -2}}},
        {"a diamond", {{1, 2}, {3, -2}, {3, -2}, {-1, -2}}},
        {"both edges to one block", {{1, 1}, {-1, -2}}},
        {"an or-chain sharing its true exit", {{4, 1}, {4, 2}, {4, 3}, {4, -2}, {-1, -2}}},
        {"an and-chain sharing its false exit", {{1, 4}, {2, 4}, {3, 4}, {-1, 4}, {-1, -2}}},
        {"a join below a join", {{1, 2}, {3, 4}, {3, 4}, {5, -2}, {5, 6}, {-1, 6}, {-1, -2}}},
        {"an edge that skips a level", {{1, 3}, {2, 3}, {3, -1}, {-1, -2}}},
    };
    for (const shape& s : shapes)
        expect_dominators_by_definition(s);
}

TEST(FilterOptimizerFlow, DominatorsOfRandomAcyclicGraphsMatchTheirDefinition)
{
    std::mt19937 rng(28);
    for (int round = 0; round < 200; ++round) {
        int count = 2 + static_cast<int>(rng() % 14);
        shape s{"random", {}};
        // Successors only ever point forward, or to a return block.
        auto pick = [&](int i) {
            int choice = static_cast<int>(rng() % static_cast<uint32_t>(count - i + 1));
            return i + 1 + choice >= count ? -1 - static_cast<int>(rng() % 2) : i + 1 + choice;
        };
        for (int i = 0; i < count; ++i)
            s.successors.push_back({pick(i), pick(i)});
        std::string what = "random graph " + std::to_string(round);
        s.what = what.c_str();
        expect_dominators_by_definition(s);
    }
}
