// Graph analyses that every optimizer pass recomputes: block numbering and
// levels, dominators of blocks and of edges, and which atoms each block uses
// and defines. Every walk keeps its own stack, so no graph is too deep.
#include "capture/filter/optimize.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

void opt_walk_push(optimizer_state* opt, size_t depth, cg_block* block)
{
    if (depth >= opt->walk_capacity) {
        size_t grown = opt->walk_capacity == 0 ? 256 : opt->walk_capacity * 2;
        void* bigger = realloc(opt->walk, grown * sizeof(opt_walk_frame));
        if (bigger == nullptr)
            opt_raise_error(opt, "malloc");
        opt->walk = static_cast<opt_walk_frame*>(bigger);
        opt->walk_capacity = grown;
    }
    opt->walk[depth] = {block, 0};
}

void opt_find_local_jumps(optimizer_state* opt)
{
    for (uint32_t i = 0; i < opt->n_blocks; ++i) {
        opt->local_jumps[i] = 0;
        for (const cg_stmt_list* node = opt->blocks[i]->statements; node != nullptr; node = node->next) {
            if (node->s.opcode != OPT_NOP && (node->s.opcode & 0x07) == BPF_JMP)
                opt->local_jumps[i] = 1;
        }
    }
}

uint32_t opt_count_blocks(optimizer_state* opt)
{
    uint32_t n = 0;
    opt_walk(
        opt, opt->program->root, [&](cg_block*) { ++n; }, [](cg_block*) {});
    return n;
}

void opt_number_blocks(optimizer_state* opt)
{
    uint32_t next = 0;
    opt_walk(
        opt, opt->program->root,
        [&](cg_block* b) {
            if (next >= opt->n_blocks)
                opt_raise_error(opt, "filter is too complex to optimize");
            b->id = next;
            opt->blocks[next++] = b;
        },
        [](cg_block*) {});
}

namespace
{

void set_level(cg_block* b)
{
    if (opt_is_return(b)) {
        b->level = 0;
    } else {
        int t = b->true_edge.successor->level;
        int f = b->false_edge.successor->level;
        b->level = 1 + (t > f ? t : f);
    }
}

void block_use_def(const optimizer_state* opt, cg_block* b);

// Gives b its level and records it as the walk's next finished block.
void finish_level(optimizer_state* opt, cg_block* b, uint32_t& count)
{
    set_level(b);
    opt->finished[count] = b;
    opt->finished_level[count++] = static_cast<uint32_t>(b->level);
}

void lay_out_levels(optimizer_state* opt, uint32_t count)
{
    // A level holds its blocks latest finished first: each level's
    // stretch is filled from its end in the order the blocks finished.
    uint32_t top = static_cast<uint32_t>(opt->program->root->level);
    uint32_t* start = opt->level_start;
    std::fill(start, start + top + 1, 0);
    for (uint32_t i = 0; i < count; ++i)
        ++start[opt->finished_level[i]];
    uint32_t at_or_above = 0;
    for (uint32_t level = top + 1; level-- > 0;) {
        at_or_above += start[level];
        start[level] = at_or_above;
    }
    for (uint32_t i = 0; i < count; ++i)
        opt->order[--start[opt->finished_level[i]]] = opt->finished[i];
    opt->order_count = count;
    uint32_t upward = 0;
    for (uint32_t level = 1; level <= top; ++level) {
        for (cg_block** at = opt_order_begin(opt, level); at != opt_order_end(opt, level); ++at)
            opt->finished[upward++] = *at;
    }
    opt->upward_count = upward;
}

} // namespace

void opt_compute_levels(optimizer_state* opt)
{
    uint32_t count = 0;
    opt_walk(
        opt, opt->program->root, [](cg_block*) {}, [&](cg_block* b) { finish_level(opt, b, count); });
    lay_out_levels(opt, count);
}

// Both successors are done before a block in the walk's post-order, so the
// uses flowing back from them are final by then. The blocks' incoming lists
// are emptied on the way.
void opt_compute_levels_and_use_def(optimizer_state* opt)
{
    uint32_t count = 0;
    uint32_t reached = 0;
    uint32_t known = opt->reached_count;
    opt_walk(
        opt, opt->program->root,
        [&](cg_block* b) {
            if (reached + 16 < known) {
                const cg_block* ahead = opt->reached[reached + 16];
                __builtin_prefetch(&ahead->true_edge);
                __builtin_prefetch(&ahead->mark);
                __builtin_prefetch(&ahead->local_use);
            }
            opt->reached[reached++] = b;
        },
        [&](cg_block* b) {
            finish_level(opt, b, count);
            b->incoming = nullptr;
            block_use_def(opt, b);
            if (b->level > 0) {
                b->out_use = b->true_edge.successor->in_use | b->false_edge.successor->in_use;
                b->in_use |= b->out_use & ~b->kill;
            }
        });
    opt->reached_count = reached;
    lay_out_levels(opt, count);
}

// --- Block dominators ------------------------------------------------------------
//
// Only the pull-ups ask whether a block b dominates another, and only about a
// block c on b's own chain: reached from b by the chain's onward edges, every
// block on the way sharing b's exit. Another predecessor of such a block that
// b dominated would lie on the chain above it or lead back through the shared
// exit, which the graph's being acyclic rules out; so b dominates c exactly
// when every block after b down to c has one incoming edge. The pull-ups keep
// these counts as they move edges, which answers each question at once where
// recomputing dominators after every move would not.

// Edges only ever move to blocks further down the level order, so one sweep
// down the lists meets every block after its predecessors and marks what the
// root still reaches.
void opt_count_incoming(optimizer_state* opt)
{
    memset(opt->in_degree, 0, opt->n_blocks * sizeof(uint32_t));
    int mark = ++opt->program->current_mark;
    cg_block* root = opt->program->root;
    root->mark = mark;
    opt_sweep_down(opt, 1, [&](cg_block* b) {
        if (b->mark != mark)
            return;
        for (cg_block* s : {b->true_edge.successor, b->false_edge.successor}) {
            ++opt->in_degree[s->id];
            s->mark = mark;
        }
    });
    opt->reachable_mark = mark;
}

// --- Edge dominators --------------------------------------------------------------
//
// One tree serves both blocks and edges: each edge is a node between its block
// and its successor, so the edges that dominate an edge are its ancestors in
// the tree. The graph is acyclic and the level order puts every block after all
// its predecessors, so one sweep down the levels finds each block's immediate
// dominator as the nearest common ancestor of its incoming edges.

namespace
{

void attach(optimizer_state* opt, uint32_t v, uint32_t parent)
{
    opt_dom_node* dom = opt->dom;
    opt_dom_node& n = dom[v];
    n.parent = parent;
    // The size of the node's subtree, so far.
    n.end = 1;
    if (parent == OPT_NONE) {
        n.depth = 0;
        n.jump = v;
    } else {
        const opt_dom_node& p = dom[parent];
        const opt_dom_node& j = dom[p.jump];
        n.depth = p.depth + 1;
        // Jumps of lengths 1, 1, 3, 1, 1, 3, 7, ...: any ancestor is
        // reached in a logarithmic number of steps.
        n.jump = p.depth - j.depth == j.depth - dom[j.jump].depth ? j.jump : parent;
    }
    opt->dom_order[opt->dom_count++] = v;
}

uint32_t common_ancestor(const optimizer_state* opt, uint32_t u, uint32_t v)
{
    const opt_dom_node* dom = opt->dom;
    // Blocks that many paths join are often dominated by the root alone.
    if (dom[u].depth < dom[v].depth)
        std::swap(u, v);
    if (dom[v].depth == 0)
        return v;
    uint32_t depth = dom[v].depth;
    while (dom[u].depth > depth)
        u = dom[dom[u].jump].depth >= depth ? dom[u].jump : dom[u].parent;
    // At equal depths the jumps lead to equal depths too.
    while (u != v) {
        if (dom[u].jump != dom[v].jump) {
            u = dom[u].jump;
            v = dom[v].jump;
        } else {
            u = dom[u].parent;
            v = dom[v].parent;
        }
    }
    return u;
}

// Preorder intervals: subtree sizes from the leaves up (attach counted each
// node itself), then each child takes the next free stretch of its parent's
// interval. The tree is built, so jump holds the next free number instead.
void number_tree(optimizer_state* opt)
{
    opt_dom_node* dom = opt->dom;
    for (uint32_t i = opt->dom_count; i-- > 1;) {
        const opt_dom_node& n = dom[opt->dom_order[i]];
        dom[n.parent].end += n.end;
    }
    for (uint32_t i = 0; i < opt->dom_count; ++i) {
        opt_dom_node& n = dom[opt->dom_order[i]];
        if (n.parent == OPT_NONE) {
            n.pre = 0;
        } else {
            n.pre = dom[n.parent].jump;
            dom[n.parent].jump += n.end;
        }
        n.jump = n.pre + 1;
        n.end = n.pre + n.end - 1;
        opt->dom_by_pre[n.pre] = {opt->dom_order[i], n.end};
    }
}

} // namespace

void opt_compute_edge_dominators(optimizer_state* opt)
{
    opt->dom_count = 0;
    int seen = ++opt->program->current_mark;
    cg_block* root = opt->program->root;
    root->mark = seen;
    opt->dom[opt_block_node(root)].parent = OPT_NONE;
    opt_sweep_down(opt, 0, [&](cg_block* b) {
        // Until b joins the tree, its parent holds the common ancestor of
        // the incoming edges met so far.
        uint32_t node = opt_block_node(b);
        attach(opt, node, opt->dom[node].parent);
        if (opt_is_return(b))
            return;
        for (cg_edge* e : {&b->true_edge, &b->false_edge}) {
            uint32_t edge = opt_edge_node(opt, e);
            attach(opt, edge, node);
            cg_block* s = e->successor;
            uint32_t& pending = opt->dom[opt_block_node(s)].parent;
            if (s->mark != seen) {
                s->mark = seen;
                pending = edge;
            } else {
                pending = common_ancestor(opt, pending, edge);
            }
        }
    });
    number_tree(opt);
}

// --- Use and definition of atoms ------------------------------------------------------

namespace
{

uint32_t atom_bit(int atom)
{
    return uint32_t{1} << atom;
}

void note_read(int atom, uint32_t def, uint32_t* used)
{
    if (atom == OPT_ATOM_A_AND_X) {
        note_read(OPT_ATOM_A, def, used);
        note_read(OPT_ATOM_X, def, used);
    } else if (atom >= 0 && atom < CG_ATOM_COUNT && !(def & atom_bit(atom))) {
        *used |= atom_bit(atom);
    }
}

} // namespace

uint32_t opt_block_local_use(const optimizer_state* opt, cg_block* b)
{
    uint32_t used = 0, def = 0, kill = 0;
    // Statements that a local jump may skip neither hide a read nor kill.
    bool straight = !opt_has_local_jumps(opt, b);
    for (cg_stmt_list* node = b->statements; node != nullptr; node = node->next) {
        if (node->s.opcode == OPT_NOP)
            continue;
        note_read(opt_atom_read(&node->s), straight ? def : 0, &used);
        int written = opt_atom_written(&node->s);
        if (written >= 0 && written < CG_ATOM_COUNT) {
            if (straight && !(used & atom_bit(written)))
                kill |= atom_bit(written);
            def |= atom_bit(written);
        }
    }
    if ((b->branch.opcode & 0x07) == BPF_JMP)
        note_read(opt_atom_read(&b->branch), straight ? def : 0, &used);
    b->def = def;
    b->kill = kill;
    return used;
}

namespace
{

void block_use_def(const optimizer_state* opt, cg_block* b)
{
    b->in_use = opt->local_use_known ? b->local_use : opt_block_local_use(opt, b);
    b->out_use = 0;
}

} // namespace

void opt_link_block_edges(cg_block* b)
{
    for (cg_edge* e : {&b->true_edge, &b->false_edge}) {
        e->next = e->successor->incoming;
        e->successor->incoming = e;
    }
}

void opt_link_incoming_edges(optimizer_state* opt)
{
    opt_sweep_down(opt, 1, opt_link_block_edges);
}
