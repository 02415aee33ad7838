// Graph analyses that every optimizer pass recomputes: block numbering and
// levels, dominators of blocks and of edges, and which atoms each block uses
// and defines. Every walk keeps its own stack, so no graph is too deep.
#include "capture/filter/optimize.h"

#include <cstdlib>
#include <cstring>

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

int opt_is_return(const cg_block* b)
{
    return b->true_edge.successor == nullptr;
}

int opt_has_local_jumps(const cg_block* b)
{
    for (const cg_stmt_list* node = b->statements; node != nullptr; node = node->next) {
        if (node->s.opcode != OPT_NOP && (node->s.opcode & 0x07) == BPF_JMP)
            return 1;
    }
    return 0;
}

void cg_mark_reachable(optimizer_state* opt)
{
    opt_walk(opt, opt->program->root, [](cg_block*) {}, [](cg_block*) {});
}

uint32_t opt_count_blocks(optimizer_state* opt)
{
    uint32_t n = 0;
    opt_walk(opt, opt->program->root, [&](cg_block*) { ++n; }, [](cg_block*) {});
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

void opt_compute_levels(optimizer_state* opt)
{
    memset(opt->levels, 0, opt->n_blocks * sizeof(cg_block*));
    opt_walk(opt, opt->program->root, [](cg_block*) {},
             [&](cg_block* b) {
                 if (opt_is_return(b)) {
                     b->level = 0;
                 } else {
                     int t = b->true_edge.successor->level;
                     int f = b->false_edge.successor->level;
                     b->level = 1 + (t > f ? t : f);
                 }
                 b->link = opt->levels[b->level];
                 opt->levels[b->level] = b;
             });
}

// --- Block dominators ------------------------------------------------------------
//
// Only the pull-ups ask whether one block dominates another, and they move
// blocks between their questions; the tree is rebuilt from the graph as it
// then is whenever it went stale.

void opt_compute_dominators(optimizer_state* opt)
{
    opt->dom.stale = 1;
}

namespace {

constexpr uint32_t NONE = UINT32_MAX;

// Nearest common dominator of two blocks already placed in the tree; order
// positions grow away from the root.
uint32_t common_dominator(const opt_dominator_tree& t, uint32_t a, uint32_t b)
{
    while (a != b) {
        while (t.position[a] > t.position[b])
            a = t.idom[a];
        while (t.position[b] > t.position[a])
            b = t.idom[b];
    }
    return a;
}

void build_dominator_tree(optimizer_state* opt)
{
    opt_dominator_tree& t = opt->dom;
    uint32_t n = opt->n_blocks;
    for (uint32_t i = 0; i < n; ++i) {
        t.idom[i] = NONE;
        t.position[i] = NONE;
    }
    // Reverse completion order of a depth-first walk puts every block after
    // all of its predecessors.
    uint32_t count = 0;
    opt_walk(opt, opt->program->root, [](cg_block*) {}, [&](cg_block* b) { t.order[count++] = b->id; });
    for (uint32_t i = 0; i < count / 2; ++i) {
        uint32_t swap = t.order[i];
        t.order[i] = t.order[count - 1 - i];
        t.order[count - 1 - i] = swap;
    }
    for (uint32_t i = 0; i < count; ++i)
        t.position[t.order[i]] = i;
    uint32_t root = opt->program->root->id;
    for (uint32_t i = 0; i < count; ++i) {
        cg_block* b = opt->blocks[t.order[i]];
        if (opt_is_return(b))
            continue;
        for (cg_block* s : {b->true_edge.successor, b->false_edge.successor}) {
            uint32_t& d = t.idom[s->id];
            if (d == NONE)
                d = b->id;
            else if (d != root)
                d = common_dominator(t, b->id, d);
        }
    }
    // Entry and exit times over the tree: children listed by counting.
    uint32_t* first_child = t.scratch;
    uint32_t* next_sibling = t.scratch + n;
    uint32_t* stack = t.scratch + 2 * n;
    for (uint32_t i = 0; i < n; ++i)
        first_child[i] = next_sibling[i] = NONE;
    for (uint32_t i = count; i-- > 1;) {
        uint32_t id = t.order[i];
        next_sibling[id] = first_child[t.idom[id]];
        first_child[t.idom[id]] = id;
    }
    uint32_t clock = 0;
    size_t depth = 0;
    stack[depth++] = root;
    t.enter[root] = clock++;
    while (depth > 0) {
        uint32_t top = stack[depth - 1];
        uint32_t child = first_child[top];
        if (child != NONE) {
            first_child[top] = next_sibling[child];
            t.enter[child] = clock++;
            stack[depth++] = child;
        } else {
            t.leave[top] = clock++;
            --depth;
        }
    }
    t.stale = 0;
}

} // namespace

int opt_dominates(optimizer_state* opt, const cg_block* dominator, const cg_block* block)
{
    if (opt->dom.stale)
        build_dominator_tree(opt);
    const opt_dominator_tree& t = opt->dom;
    if (t.position[dominator->id] == NONE || t.position[block->id] == NONE)
        return 0;
    return t.enter[dominator->id] <= t.enter[block->id] && t.leave[block->id] <= t.leave[dominator->id];
}

// --- Edge dominators --------------------------------------------------------------

namespace {

void set_bit(uint32_t* set, uint32_t n)
{
    set[n / 32] |= uint32_t{1} << (n % 32);
}

void intersect(uint32_t* into, const uint32_t* with, uint32_t words)
{
    for (uint32_t i = 0; i < words; ++i)
        into[i] &= with[i];
}

} // namespace

void opt_compute_edge_dominators(optimizer_state* opt)
{
    uint32_t words = opt->edge_words;
    for (uint32_t i = 0; i < opt->n_edges; ++i)
        memset(opt->edges[i]->dominators, 0xff, words * sizeof(uint32_t));
    cg_block* root = opt->program->root;
    memset(root->true_edge.dominators, 0, words * sizeof(uint32_t));
    memset(root->false_edge.dominators, 0, words * sizeof(uint32_t));
    for (int level = root->level; level >= 0; --level) {
        for (cg_block* b = opt->levels[level]; b != nullptr; b = b->link) {
            for (cg_edge* e : {&b->true_edge, &b->false_edge}) {
                set_bit(e->dominators, e->id);
                if (e->successor == nullptr)
                    continue;
                intersect(e->successor->true_edge.dominators, e->dominators, words);
                intersect(e->successor->false_edge.dominators, e->dominators, words);
            }
        }
    }
}

// --- Use and definition of atoms ------------------------------------------------------

int opt_atom_read(const cg_stmt* s)
{
    int opcode = s->opcode;
    switch (opcode & 0x07) {
    case BPF_LD:
    case BPF_LDX:
        switch (opcode & 0xe0) {
        case BPF_IND:
            return OPT_ATOM_X;
        case BPF_MEM:
            return static_cast<int>(s->k);
        default:
            return OPT_NO_ATOM;
        }
    case BPF_ST:
        return OPT_ATOM_A;
    case BPF_STX:
        return OPT_ATOM_X;
    case BPF_ALU:
    case BPF_JMP:
        return (opcode & BPF_X) ? OPT_ATOM_A_AND_X : OPT_ATOM_A;
    case BPF_RET:
        if ((opcode & 0x18) == BPF_A)
            return OPT_ATOM_A;
        if ((opcode & 0x18) == BPF_X)
            return OPT_ATOM_X;
        return OPT_NO_ATOM;
    default: // misc
        return (opcode & 0xf8) == BPF_TXA ? OPT_ATOM_X : OPT_ATOM_A;
    }
}

int opt_atom_written(const cg_stmt* s)
{
    switch (s->opcode & 0x07) {
    case BPF_LD:
    case BPF_ALU:
        return OPT_ATOM_A;
    case BPF_LDX:
        return OPT_ATOM_X;
    case BPF_ST:
    case BPF_STX:
        return static_cast<int>(s->k);
    case BPF_MISC:
        return (s->opcode & 0xf8) == BPF_TAX ? OPT_ATOM_X : OPT_ATOM_A;
    default:
        return OPT_NO_ATOM;
    }
}

namespace {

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

void block_use_def(cg_block* b)
{
    uint32_t used = 0, def = 0, kill = 0;
    // Statements that a local jump may skip neither hide a read nor kill.
    bool straight = !opt_has_local_jumps(b);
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
    b->in_use = used;
    b->out_use = 0;
}

} // namespace

void opt_compute_use_def(optimizer_state* opt)
{
    int top = opt->program->root->level;
    for (int level = top; level >= 0; --level) {
        for (cg_block* b = opt->levels[level]; b != nullptr; b = b->link)
            block_use_def(b);
    }
    for (int level = 1; level <= top; ++level) {
        for (cg_block* b = opt->levels[level]; b != nullptr; b = b->link) {
            b->out_use |= b->true_edge.successor->in_use | b->false_edge.successor->in_use;
            b->in_use |= b->out_use & ~b->kill;
        }
    }
}

void opt_link_incoming_edges(optimizer_state* opt)
{
    for (uint32_t i = 0; i < opt->n_blocks; ++i)
        opt->blocks[i]->incoming = nullptr;
    for (int level = opt->program->root->level; level >= 1; --level) {
        for (cg_block* b = opt->levels[level]; b != nullptr; b = b->link) {
            for (cg_edge* e : {&b->true_edge, &b->false_edge}) {
                e->next = e->successor->incoming;
                e->successor->incoming = e;
            }
        }
    }
}
