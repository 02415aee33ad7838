// Branch rewriting between blocks: an edge whose next test is already decided
// on every path through it goes straight to the decided successor, and in
// chains of "or" (and "and") tests a later test of the value the chain started
// with is pulled up in front of tests of other values. Only edges move here.
#include "capture/filter/optimize.h"

#include <algorithm>
#include <cstdlib>

namespace
{

void note_branch_change(optimizer_state* opt)
{
    opt->done = 0;
}

uint32_t end_a(const cg_edge* e)
{
    return e->predecessor->values[OPT_ATOM_A];
}

// --- Edge classes -------------------------------------------------------------------
//
// An edge e dominating ep decides ep's successor child when e's block tests the
// value of A that child tests: a true or false edge of the same comparison
// sends child to its true or false successor, a true jeq #k edge to its false
// successor when child is a jeq against another constant. The edge to take is
// the one with the least id among those whose target is free of use
// conflicts. Within a class the members that dominate ep form one path of
// the dominator tree, so each class answers for its least id on that path.

constexpr int SAME_TRUE = 0;
constexpr int SAME_FALSE = 1;
constexpr int JEQ_TRUE = 2;
constexpr int JEQ_K = BPF_JMP | BPF_JEQ | BPF_K;

size_t key_hash(int kind, uint32_t a_value, int opcode, int output)
{
    uint64_t h = uint64_t{a_value} << 32 | static_cast<uint32_t>(output);
    h ^= static_cast<uint64_t>(static_cast<uint32_t>(opcode) << 2 | static_cast<uint32_t>(kind)) << 48;
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccd;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53;
    return static_cast<size_t>(h ^ (h >> 33));
}

// The comparison a block makes (SAME_TRUE standing for both senses), or its
// jeq #k test of a value (JEQ_TRUE): the key's index, added when missing, and
// the block counted.
uint32_t count_key(optimizer_state* opt, int kind, uint32_t a_value, int opcode, int output)
{
    size_t mask = opt->class_table_size - 1;
    for (size_t slot = key_hash(kind, a_value, opcode, output) & mask;; slot = (slot + 1) & mask) {
        uint32_t index = opt->class_table[slot];
        if (index == OPT_NONE) {
            index = opt->key_count++;
            opt->class_table[slot] = index;
            opt->keys[index] = {kind, a_value, opcode, output, 1, OPT_NONE};
            return index;
        }
        opt_class_key& k = opt->keys[index];
        if (k.kind == kind && k.a_value == a_value && k.opcode == opcode && k.output == output) {
            ++k.blocks;
            return index;
        }
    }
}

// Folds a member into the least ids of the path above it.
void take_member(opt_class_member& m, const opt_class_member* above)
{
    if (above == nullptr) {
        m.best = m.id;
        m.best_output = m.output;
        m.second = OPT_NONE;
        return;
    }
    if (m.id < above->best) {
        m.best = m.id;
        m.best_output = m.output;
        m.second = above->best_output != m.output ? above->best : above->second;
    } else {
        m.best = above->best;
        m.best_output = above->best_output;
        m.second = m.output != above->best_output && m.id < above->second ? m.id : above->second;
    }
}

// Links the members of one class, sorted by preorder, to the nearest member
// that dominates each; stack holds the current path.
void link_class(opt_class_member* members, uint32_t count, uint32_t* stack)
{
    uint32_t depth = 0;
    for (uint32_t i = 0; i < count; ++i) {
        opt_class_member& m = members[i];
        while (depth > 0 && members[stack[depth - 1]].end < m.pre)
            --depth;
        if (depth == 0) {
            m.parent = OPT_NONE;
            m.depth = 0;
            m.jump = i;
            take_member(m, nullptr);
        } else {
            uint32_t parent = stack[depth - 1];
            const opt_class_member& p = members[parent];
            const opt_class_member& j = members[p.jump];
            m.parent = parent;
            m.depth = p.depth + 1;
            m.jump = p.depth - j.depth == j.depth - members[j.jump].depth ? j.jump : parent;
            take_member(m, &p);
        }
        stack[depth++] = i;
    }
}

// Keys first, one or two per block; a class only for a key of two blocks or
// more, as no edge of a block decides the block itself. Then the members, from
// the edges in preorder, so that each class's members come out sorted once
// counted into place.
void build_classes(optimizer_state* opt)
{
    opt->key_count = 0;
    opt->class_count = 0;
    // At most two keys for each block below the root's level and above 0.
    size_t table = 16;
    while (table < size_t{4} * opt->upward_count)
        table *= 2;
    opt->class_table_size = table;
    std::fill(opt->class_table, opt->class_table + table, OPT_NONE);
    // The blocks met, so that later sweeps need not reach the blocks again.
    uint32_t* met = opt->class_scratch;
    uint32_t met_count = 0;
    opt_sweep_down(opt, 1, [&](cg_block* b) {
        met[met_count++] = b->id;
        opt->block_output[b->id] = b->output_value;
        uint32_t* keys = opt->block_keys + size_t{2} * b->id;
        keys[0] = keys[1] = OPT_NONE;
        uint32_t a = b->values[OPT_ATOM_A];
        if (a == 0)
            return;
        if (b->output_value != 0)
            keys[0] = count_key(opt, SAME_TRUE, a, b->branch.opcode, b->output_value);
        if (b->branch.opcode == JEQ_K)
            keys[1] = count_key(opt, JEQ_TRUE, a, JEQ_K, 0);
    });
    uint32_t start = 0;
    for (uint32_t i = 0; i < opt->key_count; ++i) {
        opt_class_key& k = opt->keys[i];
        if (k.blocks < 2)
            continue;
        // Each block of the key gives each of its classes one edge.
        k.first_class = static_cast<uint32_t>(opt->class_count);
        for (int sense = 0; sense < (k.kind == SAME_TRUE ? 2 : 1); ++sense) {
            opt->classes[opt->class_count++] = {start, 0, 0};
            start += k.blocks;
        }
    }
    // From here on block_keys holds the blocks' first classes instead.
    for (uint32_t i = 0; i < met_count; ++i) {
        uint32_t* keys = opt->block_keys + size_t{2} * met[i];
        for (int j = 0; j < 2; ++j)
            keys[j] = keys[j] == OPT_NONE ? OPT_NONE : opt->keys[keys[j]].first_class;
    }
    // The edge with id j belongs to block j mod n_blocks, and is its true
    // edge when j < n_blocks.
    uint32_t n = opt->n_blocks;
    auto each_membership = [&](auto f) {
        for (uint32_t pre = 0; pre < opt->dom_count; ++pre) {
            uint32_t id = opt_node_edge_id(opt, opt->dom_by_pre[pre].node);
            if (id == OPT_NONE)
                continue;
            bool on_true = id < n;
            const uint32_t* classes = opt->block_keys + size_t{2} * (on_true ? id : id - n);
            if (classes[0] != OPT_NONE)
                f(id, classes[0] + (on_true ? 0 : 1), pre);
            if (on_true && classes[1] != OPT_NONE)
                f(id, classes[1], pre);
        }
    };
    each_membership([&](uint32_t id, uint32_t c, uint32_t pre) {
        opt_edge_class& into = opt->classes[c];
        opt->member_pre[into.start + into.count] = pre;
        opt_class_member& m = opt->members[into.start + into.count++];
        m.pre = pre;
        m.end = opt->dom_by_pre[pre].end;
        m.id = id;
        m.output = opt->block_output[id < n ? id : id - n];
    });
    for (size_t k = 0; k < opt->class_count; ++k)
        link_class(opt->members + opt->classes[k].start, opt->classes[k].count, opt->class_scratch);
}

// The first index in the sorted a[0..n) whose value passes x, searched
// outwards from `from`: queries of one class come in runs of nearby nodes.
size_t gallop_upper(const uint32_t* a, size_t n, size_t from, uint32_t x)
{
    if (n == 0)
        return 0;
    if (from >= n)
        from = n - 1;
    size_t lo;
    size_t hi;
    size_t step = 1;
    if (a[from] <= x) {
        lo = from + 1;
        hi = lo;
        while (hi < n && a[hi] <= x) {
            lo = hi + 1;
            hi += step;
            step *= 2;
        }
        if (hi > n)
            hi = n;
    } else {
        hi = from;
        lo = from;
        while (lo > 0 && a[lo - 1] > x) {
            hi = lo - 1;
            lo = lo > step ? lo - step : 0;
            step *= 2;
        }
    }
    return static_cast<size_t>(std::upper_bound(a + lo, a + hi, x) - a);
}

// The member of the class nearest above the node with preorder number pre
// (the node itself included), or null.
const opt_class_member* nearest_member(const optimizer_state* opt, opt_edge_class* c, uint32_t pre)
{
    if (c == nullptr)
        return nullptr;
    const opt_class_member* members = opt->members + c->start;
    const uint32_t* starts = opt->member_pre + c->start;
    size_t after = gallop_upper(starts, c->count, c->finger, pre);
    c->finger = static_cast<uint32_t>(after);
    if (after == 0)
        return nullptr;
    // The last member before the node in preorder, or one of its dominators.
    const opt_class_member* m = members + after - 1;
    while (m->end < pre) {
        if (m->parent == OPT_NONE)
            return nullptr;
        const opt_class_member* jump = members + m->jump;
        m = jump->end < pre ? jump : members + m->parent;
    }
    return m;
}

// The least id among the members of the class dominating the node, leaving
// out jeq tests against the operand `without` when it is not 0.
uint32_t least_dominating(const optimizer_state* opt, opt_edge_class* c, uint32_t pre, int without)
{
    const opt_class_member* m = nearest_member(opt, c, pre);
    if (m == nullptr)
        return OPT_NONE;
    if (without != 0 && m->best_output == without)
        return m->second;
    return m->best;
}

// The classes that can decide child's branch, by kind.
void deciding_classes(const optimizer_state* opt, const cg_block* child, uint32_t out[3])
{
    uint32_t first = opt->block_keys[2 * child->id];
    out[SAME_TRUE] = first;
    out[SAME_FALSE] = first == OPT_NONE ? OPT_NONE : first + 1;
    out[JEQ_TRUE] = opt->block_keys[2 * child->id + 1];
}

// The first edge, by increasing id, among those dominating ep that decides
// child's branch without a use conflict; its decided successor.
cg_block* first_deciding_edge(optimizer_state* opt, const cg_edge* ep, const cg_block* child)
{
    uint32_t classes[3];
    deciding_classes(opt, child, classes);
    if (classes[SAME_TRUE] == OPT_NONE && classes[SAME_FALSE] == OPT_NONE && classes[JEQ_TRUE] == OPT_NONE)
        return nullptr;
    cg_block* on_true = child->true_edge.successor;
    cg_block* on_false = child->false_edge.successor;
    bool true_free = !opt_use_conflict(ep->predecessor, on_true);
    bool false_free = !opt_use_conflict(ep->predecessor, on_false);
    uint32_t pre = opt->dom[opt_edge_node(opt, ep)].pre;
    uint32_t best = OPT_NONE;
    cg_block* target = nullptr;
    auto consider = [&](int kind, int without, cg_block* to) {
        if (classes[kind] == OPT_NONE)
            return;
        uint32_t id = least_dominating(opt, &opt->classes[classes[kind]], pre, without);
        if (id < best) {
            best = id;
            target = to;
        }
    };
    if (true_free)
        consider(SAME_TRUE, 0, on_true);
    if (false_free) {
        consider(SAME_FALSE, 0, on_false);
        // A true jeq against the same constant is a member of SAME_TRUE.
        consider(JEQ_TRUE, child->output_value, on_false);
    }
    return target;
}

} // namespace

// --- Threading ------------------------------------------------------------------------

bool opt_use_conflict(const cg_block* b, const cg_block* s)
{
    // What s and the blocks after it read must hold the same values at the
    // end of b; an unknown value is never known to be the same.
    uint32_t atoms = s->in_use | s->out_use;
    for (int atom = 0; atoms != 0; ++atom, atoms >>= 1) {
        if (!(atoms & 1))
            continue;
        if (b->values[atom] == 0 || b->values[atom] != s->values[atom])
            return true;
    }
    return false;
}

void opt_thread_edge(optimizer_state* opt, cg_edge* ep)
{
    cg_block* child = ep->successor;
    if (opt_is_return(child) || opt_has_local_jumps(opt, child))
        return;
    cg_block* only = child->true_edge.successor;
    if (only == child->false_edge.successor && !opt_use_conflict(ep->predecessor, only)) {
        ep->successor = only;
        opt->edges_moved = 1;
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
        opt->edges_moved = 1;
        note_branch_change(opt);
    }
}

// --- Pull-ups ---------------------------------------------------------------------------

namespace
{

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

void pull_up(optimizer_state* opt, cg_block* b, chain_sides side, opt_chain_note* notes, uint8_t mark)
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
    // Only a pull-up reached through top's onward edge leaves a note on top.
    opt_chain_note* note = diff == &(top->*side.onward).successor ? &notes[size_t{2} * top->id] : nullptr;
    uint32_t sweep = opt->pull_sweep;
    cg_block* exit = (b->*side.shared).successor;
    auto leave_dead = [&]() {
        if (note != nullptr) {
            *note = {sweep, val, exit->id, b->id, OPT_NONE, OPT_NONE, OPT_NONE, OPT_NONE};
            opt->note_marks[top->id] |= mark;
        }
    };
    // A member below b is dominated by b while every member down to it has
    // one incoming edge (see opt_count_incoming).
    auto member = [&](const cg_block* c) {
        return c != nullptr && (c->*side.shared).successor == exit && (c == b || opt->in_degree[c->id] == 1);
    };
    // The note below b holds while b's onward successor is where it starts
    // and the blocks it names still follow one another.
    const opt_chain_note* below = &notes[size_t{2} * b->id];
    cg_block* onward = (b->*side.onward).successor;
    bool known = (opt->note_marks[b->id] & mark) && below->sweep == sweep && below->exit == exit->id &&
                 below->start == onward->id;
    bool below_dead = below->tail == OPT_NONE;
    cg_block* below_tail = nullptr;
    cg_block* below_before = nullptr;
    if (known && !below_dead) {
        below_tail = opt->blocks[below->tail];
        below_before = opt->blocks[below->before];
        known = (below_tail->*side.onward).successor->id == below->stop &&
                (below_before->*side.onward).successor->id == below->resume;
    }
    uint32_t own = b->values[OPT_ATOM_A];

    bool at_top = true;
    cg_block** same;
    cg_block* same_owner;
    if (known && own == val && below->label == val) {
        // b, then the run of val below it, then stop; the search for the
        // next val resumes where the last one ended.
        if (below_dead || !member(opt->blocks[below->stop])) {
            leave_dead();
            return;
        }
        at_top = false;
        diff = &(below_tail->*side.onward).successor;
        same_owner = below_before;
        same = &(below_before->*side.onward).successor;
    } else if (known && own != val && below->label == own && !below_dead) {
        // b leads a run of its own value: no val down to its tail.
        same_owner = below_tail;
        same = &(below_tail->*side.onward).successor;
    } else {
        for (;;) {
            cg_block* d = *diff;
            if (!member(d)) {
                leave_dead();
                return;
            }
            if (d->values[OPT_ATOM_A] != val)
                break;
            diff = &(d->*side.onward).successor;
            at_top = false;
        }
        same_owner = *diff;
        same = &((*diff)->*side.onward).successor;
    }
    for (;;) {
        cg_block* s = *same;
        if (!member(s) || s == b) {
            leave_dead();
            return;
        }
        if (s->values[OPT_ATOM_A] == val)
            break;
        same_owner = s;
        same = &(s->*side.onward).successor;
    }
    cg_block* pull = *same;
    cg_block* stop = *diff;
    cg_block* resume = (pull->*side.onward).successor;
    move_edge(opt, same, resume);
    move_edge(opt, &(pull->*side.onward).successor, stop);
    if (at_top) {
        for (cg_edge* e = b->incoming; e != nullptr; e = e->next) {
            cg_block* p = e->predecessor;
            cg_block** slot = p->true_edge.successor == b    ? &p->true_edge.successor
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
    if (note != nullptr) {
        // The run of val below top now ends at pull. Its first block must
        // have one incoming edge to belong to top's chain.
        cg_block* start = (top->*side.onward).successor;
        if ((start == b || start == pull) && opt->in_degree[start->id] == 1) {
            *note = {sweep, val, exit->id, start->id, pull->id, stop->id, same_owner->id, resume->id};
            opt->note_marks[top->id] |= mark;
        } else {
            note->sweep = 0;
        }
    }
    note_branch_change(opt);
}

} // namespace

void opt_pull_up_or_chain(optimizer_state* opt, cg_block* b)
{
    pull_up(opt, b, {&cg_block::true_edge, &cg_block::false_edge}, opt->chain_notes, 1);
}

void opt_pull_up_and_chain(optimizer_state* opt, cg_block* b)
{
    pull_up(opt, b, {&cg_block::false_edge, &cg_block::true_edge}, opt->chain_notes + 1, 2);
}

void opt_rewrite_branches(optimizer_state* opt)
{
    build_classes(opt);
    opt_sweep_up(opt, [&](cg_block* b) {
        opt_thread_edge(opt, &b->true_edge);
        opt_thread_edge(opt, &b->false_edge);
    });
    if (opt->edges_moved) {
        opt_sweep_down(opt, 0, [](cg_block* b) { b->incoming = nullptr; });
        opt_link_incoming_edges(opt);
        opt_count_incoming(opt);
    }
    // Otherwise the lists, counts and marks of the pass stand: every block
    // in the level order is still reached.
    ++opt->pull_sweep;
    std::fill(opt->note_marks, opt->note_marks + opt->n_blocks, uint8_t{0});
    opt_sweep_up(
        opt,
        [&](cg_block* b) {
            opt_pull_up_or_chain(opt, b);
            opt_pull_up_and_chain(opt, b);
        },
        [](const cg_block* b) {
            // A pull-up starts from the value of A its first predecessor
            // leaves.
            opt_fetch_successors(b);
            if (b->incoming != nullptr)
                __builtin_prefetch(&b->incoming->predecessor->values[OPT_ATOM_A]);
        });
}
