// Branch rewriting between blocks: an edge whose next test is already decided
// on every path through it goes straight to the decided successor, and in
// chains of "or" (and "and") tests a later test of the value the chain started
// with is pulled up in front of tests of other values. Only edges move here.
#include "capture/filter/optimize.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr uint32_t A_BIT = uint32_t{1} << OPT_ATOM_A;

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

bool key_less(uint32_t a_value, int opcode, uint32_t other_a, int other_opcode)
{
    return a_value != other_a ? a_value < other_a : opcode < other_opcode;
}

void build_groups(optimizer_state* opt)
{
    free_groups(opt);
    uint32_t count = 0;
    opt->group_edges = static_cast<uint32_t*>(opt_alloc(opt, opt->n_edges, sizeof(uint32_t)));
    for (int level = opt->program->root->level; level >= 1; --level) {
        for (cg_block* b = opt->levels[level]; b != nullptr; b = b->link) {
            if (b->values[OPT_ATOM_A] == 0)
                continue;
            opt->group_edges[count++] = b->true_edge.id;
            opt->group_edges[count++] = b->false_edge.id;
        }
    }
    cg_edge** edges = opt->edges;
    std::sort(opt->group_edges, opt->group_edges + count, [edges](uint32_t x, uint32_t y) {
        const cg_edge* e = edges[x];
        const cg_edge* f = edges[y];
        if (end_a(e) != end_a(f) || magnitude(e->code) != magnitude(f->code))
            return key_less(end_a(e), magnitude(e->code), end_a(f), magnitude(f->code));
        return x < y;
    });
    opt->groups = static_cast<opt_edge_group*>(opt_alloc(opt, count == 0 ? 1 : count, sizeof(opt_edge_group)));
    for (uint32_t i = 0; i < count;) {
        const cg_edge* first = edges[opt->group_edges[i]];
        opt_edge_group g{end_a(first), magnitude(first->code), i, 0, nullptr};
        while (i < count && end_a(edges[opt->group_edges[i]]) == g.a_value &&
               magnitude(edges[opt->group_edges[i]]->code) == g.opcode) {
            ++g.count;
            ++i;
        }
        opt->groups[opt->group_count++] = g;
    }
    // A large group is scanned word by word against the dominator set.
    for (size_t i = 0; i < opt->group_count; ++i) {
        opt_edge_group& g = opt->groups[i];
        if (g.count <= opt->edge_words)
            continue;
        g.bits = static_cast<uint32_t*>(opt_alloc(opt, opt->edge_words, sizeof(uint32_t)));
        std::fill(g.bits, g.bits + opt->edge_words, 0u);
        for (uint32_t j = g.start; j < g.start + g.count; ++j) {
            uint32_t id = opt->group_edges[j];
            g.bits[id / 32] |= uint32_t{1} << (id % 32);
        }
    }
}

const opt_edge_group* find_group(const optimizer_state* opt, uint32_t a_value, int opcode)
{
    const opt_edge_group* begin = opt->groups;
    const opt_edge_group* end = opt->groups + opt->group_count;
    const opt_edge_group* g = std::lower_bound(begin, end, 0, [&](const opt_edge_group& x, int) {
        return key_less(x.a_value, x.opcode, a_value, opcode);
    });
    if (g == end || g->a_value != a_value || g->opcode != opcode)
        return nullptr;
    return g;
}

// The first edge, by increasing id, among ep's dominators that decides
// child's branch without a use conflict; its decided successor.
cg_block* first_deciding_edge(optimizer_state* opt, const cg_edge* ep, const cg_block* child)
{
    const opt_edge_group* g = find_group(opt, child->values[OPT_ATOM_A], child->branch.opcode);
    if (g == nullptr)
        return nullptr;
    auto decide = [&](uint32_t id) -> cg_block* {
        cg_block* target = opt_decided_successor(child, opt->edges[id]);
        if (target != nullptr && !opt_use_conflict(ep->predecessor, target))
            return target;
        return nullptr;
    };
    const uint32_t* dominators = ep->dominators;
    if (g->bits != nullptr) {
        for (uint32_t w = 0; w < opt->edge_words; ++w) {
            for (uint32_t bits = dominators[w] & g->bits[w]; bits != 0; bits &= bits - 1) {
                cg_block* target = decide(w * 32 + static_cast<uint32_t>(__builtin_ctz(bits)));
                if (target != nullptr)
                    return target;
            }
        }
        return nullptr;
    }
    for (uint32_t j = g->start; j < g->start + g->count; ++j) {
        uint32_t id = opt->group_edges[j];
        if (dominators[id / 32] & (uint32_t{1} << (id % 32))) {
            cg_block* target = decide(id);
            if (target != nullptr)
                return target;
        }
    }
    return nullptr;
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
