// Branch rewriting between blocks: an edge whose next test is already decided
// on every path through it goes straight to the decided successor, and in
// chains of "or" (and "and") tests a later test of the value the chain started
// with is pulled up in front of tests of other values. Only edges move here.
#include "capture/filter/optimize.h"

#include <algorithm>
#include <cstdlib>

namespace {

int magnitude(int code)
{
    return code < 0 ? -code : code;
}

void note_branch_change(optimizer_state* opt)
{
    opt->done = 0;
}

uint32_t end_a(const cg_edge* e)
{
    return e->predecessor->values[OPT_ATOM_A];
}

// --- Edge groups -------------------------------------------------------------------

void free_groups(optimizer_state* opt)
{
    for (size_t i = 0; i < opt->group_count; ++i)
        free(opt->groups[i].bits);
    free(opt->groups);
    free(opt->group_edges);
    opt->groups = nullptr;
    opt->group_edges = nullptr;
    opt->group_count = 0;
}

struct group_key {
    int kind;
    uint32_t a_value;
    int opcode;
    int output;

    bool operator<(const group_key& o) const
    {
        if (kind != o.kind)
            return kind < o.kind;
        if (a_value != o.a_value)
            return a_value < o.a_value;
        if (opcode != o.opcode)
            return opcode < o.opcode;
        return output < o.output;
    }
    bool operator==(const group_key& o) const
    {
        return kind == o.kind && a_value == o.a_value && opcode == o.opcode && output == o.output;
    }
};

struct group_entry {
    group_key key;
    uint32_t dense;
};

group_key key_of(const opt_edge_group& g)
{
    return {g.kind, g.a_value, g.opcode, g.output};
}

constexpr int JEQ_K = BPF_JMP | BPF_JEQ | BPF_K;

void build_groups(optimizer_state* opt)
{
    free_groups(opt);
    size_t capacity = size_t{2} * opt->dense_count;
    group_entry* entries = static_cast<group_entry*>(opt_alloc(opt, capacity == 0 ? 1 : capacity, sizeof(group_entry)));
    uint32_t count = 0;
    for (uint32_t d = 0; d < opt->dense_count; ++d) {
        const cg_edge* e = opt->dense_edges[d];
        const cg_block* pred = e->predecessor;
        if (opt_is_return(pred) || end_a(e) == 0)
            continue;
        if (pred->output_value != 0)
            entries[count++] = {{0, end_a(e), magnitude(e->code), pred->output_value}, d};
        if (e->code == JEQ_K)
            entries[count++] = {{1, end_a(e), JEQ_K, 0}, d};
    }
    // Dense ids are already ascending within each key.
    std::stable_sort(entries, entries + count,
                     [](const group_entry& x, const group_entry& y) { return x.key < y.key; });
    try {
        opt->group_edges = static_cast<uint32_t*>(opt_alloc(opt, count == 0 ? 1 : count, sizeof(uint32_t)));
        opt->groups = static_cast<opt_edge_group*>(opt_alloc(opt, count == 0 ? 1 : count, sizeof(opt_edge_group)));
        for (uint32_t i = 0; i < count;) {
            group_key key = entries[i].key;
            opt_edge_group g{key.kind, key.a_value, key.opcode, key.output, i, 0, nullptr};
            for (; i < count && entries[i].key == key; ++i) {
                opt->group_edges[i] = entries[i].dense;
                ++g.count;
            }
            opt->groups[opt->group_count++] = g;
        }
        // A large group is scanned word by word against the dominator set.
        for (size_t i = 0; i < opt->group_count; ++i) {
            opt_edge_group& g = opt->groups[i];
            if (g.count <= opt->dense_words)
                continue;
            g.bits = static_cast<uint32_t*>(opt_alloc(opt, opt->dense_words, sizeof(uint32_t)));
            std::fill(g.bits, g.bits + opt->dense_words, 0u);
            for (uint32_t j = g.start; j < g.start + g.count; ++j)
                g.bits[opt->group_edges[j] / 32] |= uint32_t{1} << (opt->group_edges[j] % 32);
        }
    } catch (const cg_unwind&) {
        free(entries);
        throw;
    }
    free(entries);
}

const opt_edge_group* find_group(const optimizer_state* opt, group_key key)
{
    const opt_edge_group* begin = opt->groups;
    const opt_edge_group* end = opt->groups + opt->group_count;
    const opt_edge_group* g =
        std::lower_bound(begin, end, key, [](const opt_edge_group& x, const group_key& k) { return key_of(x) < k; });
    if (g == end || !(key_of(*g) == key))
        return nullptr;
    return g;
}

// In one group, the first dominating edge (by dense id) that decides child
// without a use conflict: its dense id, or UINT32_MAX; the target in *target.
uint32_t first_in_group(optimizer_state* opt, const opt_edge_group* g, const cg_edge* ep, const cg_block* child,
                        cg_block** target)
{
    if (g == nullptr)
        return UINT32_MAX;
    auto decide = [&](uint32_t dense) {
        cg_block* t = opt_decided_successor(child, opt->dense_edges[dense]);
        if (t == nullptr || opt_use_conflict(ep->predecessor, t))
            return false;
        *target = t;
        return true;
    };
    const uint32_t* dominators = ep->dominators;
    if (g->bits != nullptr) {
        uint32_t own = opt->dense_id[ep->id];
        for (uint32_t w = 0; w < opt->dense_words; ++w) {
            uint32_t word = dominators[w] | (w == own / 32 ? uint32_t{1} << (own % 32) : 0);
            for (uint32_t bits = word & g->bits[w]; bits != 0; bits &= bits - 1) {
                uint32_t dense = w * 32 + static_cast<uint32_t>(__builtin_ctz(bits));
                if (decide(dense))
                    return dense;
            }
        }
        return UINT32_MAX;
    }
    for (uint32_t j = g->start; j < g->start + g->count; ++j) {
        uint32_t dense = opt->group_edges[j];
        if (opt_edge_dominates(opt, dense, ep) && decide(dense))
            return dense;
    }
    return UINT32_MAX;
}

// The first edge, by increasing id, among ep's dominators that decides
// child's branch without a use conflict; its decided successor. Only the
// two groups below hold edges that decide anything.
cg_block* first_deciding_edge(optimizer_state* opt, const cg_edge* ep, const cg_block* child)
{
    uint32_t a = child->values[OPT_ATOM_A];
    if (a == 0)
        return nullptr;
    cg_block* same_target = nullptr;
    cg_block* jeq_target = nullptr;
    uint32_t same = UINT32_MAX;
    if (child->output_value != 0)
        same = first_in_group(opt, find_group(opt, {0, a, child->branch.opcode, child->output_value}), ep, child,
                              &same_target);
    uint32_t known = UINT32_MAX;
    if (child->branch.opcode == JEQ_K)
        known = first_in_group(opt, find_group(opt, {1, a, JEQ_K, 0}), ep, child, &jeq_target);
    if (same == UINT32_MAX && known == UINT32_MAX)
        return nullptr;
    return same < known ? same_target : jeq_target;
}

} // namespace

// --- Threading ------------------------------------------------------------------------

int opt_use_conflict(const cg_block* b, const cg_block* s)
{
    // What s and the blocks after it read must hold the same values at the
    // end of b; an unknown value is never known to be the same.
    uint32_t atoms = s->in_use | s->out_use;
    for (int atom = 0; atoms != 0; ++atom, atoms >>= 1) {
        if (!(atoms & 1))
            continue;
        if (b->values[atom] == 0 || b->values[atom] != s->values[atom])
            return 1;
    }
    return 0;
}

cg_block* opt_decided_successor(const cg_block* child, const cg_edge* e)
{
    int code = magnitude(e->code);
    bool sense = e->code > 0;
    const cg_block* pred = e->predecessor;
    uint32_t a = child->values[OPT_ATOM_A];
    if (child->branch.opcode != code || a == 0 || a != pred->values[OPT_ATOM_A])
        return nullptr;
    if (child->output_value != 0 && child->output_value == pred->output_value)
        return sense ? child->true_edge.successor : child->false_edge.successor;
    if (sense && code == (BPF_JMP | BPF_JEQ | BPF_K))
        return child->false_edge.successor;
    return nullptr;
}

void opt_thread_edge(optimizer_state* opt, cg_edge* ep)
{
    cg_block* child = ep->successor;
    if (opt_is_return(child) || opt_has_local_jumps(opt, child))
        return;
    cg_block* only = child->true_edge.successor;
    if (only == child->false_edge.successor && !opt_use_conflict(ep->predecessor, only)) {
        ep->successor = only;
        opt->done = 0;
        opt->non_branch_change = 1;
    }
    for (;;) {
        child = ep->successor;
        if (opt_is_return(child) || opt_has_local_jumps(opt, child))
            return;
        cg_block* target = first_deciding_edge(opt, ep, child);
        if (target == nullptr)
            return;
        ep->successor = target;
        note_branch_change(opt);
    }
}

// --- Pull-ups ---------------------------------------------------------------------------

namespace {

// The or-chain pull-up with `shared` the successor all members share (true
// for "or") and `onward` the one the chain follows.
struct chain_sides {
    cg_edge cg_block::*shared;
    cg_edge cg_block::*onward;
};

void move_edge(optimizer_state* opt, cg_block** slot, cg_block* to)
{
    --opt->in_degree[(*slot)->id];
    ++opt->in_degree[to->id];
    *slot = to;
}

void pull_up(optimizer_state* opt, cg_block* b, chain_sides side)
{
    cg_edge* first = b->incoming;
    if (first == nullptr || b->mark != opt->reachable_mark)
        return;
    uint32_t val = end_a(first);
    if (val == 0)
        return;
    for (const cg_edge* e = first->next; e != nullptr; e = e->next) {
        if (end_a(e) != val)
            return;
    }
    cg_block* top = first->predecessor;
    cg_block** diff;
    if ((top->*side.shared).successor == b)
        diff = &(top->*side.shared).successor;
    else if ((top->*side.onward).successor == b)
        diff = &(top->*side.onward).successor;
    else
        return; // an edge moved since the incoming lists were made
    cg_block* exit = (b->*side.shared).successor;
    // A member below b is dominated by b while every member down to it has
    // one incoming edge (see opt_count_incoming).
    auto member = [&](const cg_block* c) {
        return c != nullptr && (c->*side.shared).successor == exit && (c == b || opt->in_degree[c->id] == 1);
    };
    bool at_top = true;
    for (;;) {
        cg_block* d = *diff;
        if (!member(d))
            return;
        if (d->values[OPT_ATOM_A] != val)
            break;
        diff = &(d->*side.onward).successor;
        at_top = false;
    }
    cg_block** same = &((*diff)->*side.onward).successor;
    for (;;) {
        cg_block* s = *same;
        if (!member(s) || s == b)
            return;
        if (s->values[OPT_ATOM_A] == val)
            break;
        same = &(s->*side.onward).successor;
    }
    cg_block* pull = *same;
    move_edge(opt, same, (pull->*side.onward).successor);
    move_edge(opt, &(pull->*side.onward).successor, *diff);
    if (at_top) {
        for (cg_edge* e = b->incoming; e != nullptr; e = e->next) {
            cg_block* p = e->predecessor;
            cg_block** slot = p->true_edge.successor == b ? &p->true_edge.successor
                              : p->false_edge.successor == b ? &p->false_edge.successor
                                                             : nullptr;
            if (slot == nullptr)
                continue;
            if (p->mark == opt->reachable_mark)
                move_edge(opt, slot, pull);
            else
                *slot = pull;
        }
    } else {
        move_edge(opt, diff, pull);
    }
    note_branch_change(opt);
}

} // namespace

void opt_pull_up_or_chain(optimizer_state* opt, cg_block* b)
{
    pull_up(opt, b, {&cg_block::true_edge, &cg_block::false_edge});
}

void opt_pull_up_and_chain(optimizer_state* opt, cg_block* b)
{
    pull_up(opt, b, {&cg_block::false_edge, &cg_block::true_edge});
}

void opt_rewrite_branches(optimizer_state* opt)
{
    int top = opt->program->root->level;
    build_groups(opt);
    for (int level = 1; level <= top; ++level) {
        for (cg_block* b = opt->levels[level]; b != nullptr; b = b->link) {
            opt_thread_edge(opt, &b->true_edge);
            opt_thread_edge(opt, &b->false_edge);
        }
    }
    free_groups(opt);
    opt_link_incoming_edges(opt);
    opt_count_incoming(opt);
    for (int level = 1; level <= top; ++level) {
        for (cg_block* b = opt->levels[level]; b != nullptr; b = b->link) {
            opt_pull_up_or_chain(opt, b);
            opt_pull_up_and_chain(opt, b);
        }
    }
}
