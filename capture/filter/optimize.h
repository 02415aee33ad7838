// The optimizer's own state and passes. Internal to capture/filter/optimize*.cpp
// and their tests.
#pragma once

#include "capture/filter/compiler.h"

#include <cstddef>
#include <cstdint>

// Atoms: scratch slots 0 to 15, then A and X; a statement that reads both A
// and X reports the pseudo-atom 18.
constexpr int OPT_ATOM_A = 16;
constexpr int OPT_ATOM_X = 17;
constexpr int OPT_ATOM_A_AND_X = 18;
constexpr int OPT_NO_ATOM = -1;
constexpr int OPT_NOP = -1;
// Passes that only move branches back and forth end after this many.
constexpr int OPT_BRANCH_ONLY_PASS_LIMIT = 100;
constexpr uint32_t OPT_NONE = UINT32_MAX;
constexpr uint64_t OPT_MAX_FILTER_SET_BYTES = uint64_t{4} << 30;

struct value_info {
    uint32_t constant;
    int is_constant;
};

struct value_node {
    int32_t opcode;
    uint32_t left;
    uint32_t right;
    uint32_t value;
    value_node* next;
};

// The head of a chain of value nodes (an index into the pool), valid only in
// the pass of its generation.
struct value_bucket {
    uint32_t generation;
    uint32_t head;
};

// One frame of a depth-first walk: the block and how far its visit got.
struct opt_walk_frame {
    cg_block* block;
    int stage;
};

// A node of the dominator tree over blocks and edges: block i is node 3i,
// its true edge node 3i + 1 and its false edge node 3i + 2, an edge's parent
// its own block. jump is a skew-binary jump pointer towards the root while
// the tree grows; pre and end bound the node's subtree in preorder, so a
// dominates b when pre(a) <= pre(b) <= end(a).
struct opt_dom_node {
    uint32_t parent;
    uint32_t jump;
    uint32_t depth;
    uint32_t pre;
    uint32_t end;
};

struct opt_pre_entry {
    uint32_t node;
    uint32_t end;
};

// The edges that can decide a branch, in classes: kind 0 (1) holds the true
// (false) edges of blocks making one comparison (value of A, opcode and
// operand value), kind 2 the true edges of jeq #k tests of one value of A. A
// class is a run of members sorted by preorder.
struct opt_edge_class {
    uint32_t start;
    uint32_t count;
    // Where the last search in the class ended.
    uint32_t finger;
};

// A comparison some blocks make, or a value some blocks test with jeq #k; its
// classes follow first_class (kind 0 and 1 for a comparison, 2 for a jeq
// value) when two blocks or more share the key.
struct opt_class_key {
    int kind;
    uint32_t a_value;
    int opcode;
    int output;
    uint32_t blocks;
    uint32_t first_class;
};

// A member is linked to the nearest member of its class that dominates it
// (parent, and a skew-binary jump); best is the least edge id on that path of
// members, and second the least whose block compares with another operand
// than best's.
struct opt_class_member {
    uint32_t pre;
    uint32_t end;
    uint32_t parent;
    uint32_t jump;
    uint32_t depth;
    uint32_t id;
    int output;
    uint32_t best;
    int best_output;
    uint32_t second;
};

// What a pull-up found below the block `top` above it on its chain, for the
// pull-up of top that follows in the same sweep: the blocks from top's
// onward successor `start` down to `tail` compare the value `label` and share
// `exit`, `stop` follows tail and compares another value, and the blocks after
// stop down to `before` compare other values too, `resume` following before.
// Dead (tail OPT_NONE): no pull-up can be made below top for label. Members
// below top have one incoming edge each, so only pull-ups along the chain
// itself move their edges; the sweep goes up the chain, and each pull-up
// leaves the record for the next. Blocks are named by id, so that a block's
// two notes share a cache line.
struct opt_chain_note {
    uint32_t sweep;
    uint32_t label;
    uint32_t exit;
    uint32_t start;
    uint32_t tail;
    uint32_t stop;
    uint32_t before;
    uint32_t resume;
};

struct optimizer_state {
    char* errbuf;
    cg_program* program;
    int done;
    int non_branch_change;
    // Set when an edge moves after the pass linked the incoming lists, which
    // must then be linked again.
    int edges_moved;
    // Each block's def, kill and local_use stand as its last simplification
    // left its code, which no other rewrite of a pass touches.
    int local_use_known;

    uint32_t n_blocks;
    cg_block** blocks;
    uint32_t n_edges;
    cg_edge** edges;
    // The blocks of each level of the current pass, from the root's level
    // down to 0, each level latest finished by the walk first: level L
    // fills [level_start[L], level_start[L - 1]) (level 0 up to
    // order_count), as level_start[L] counts the blocks above level L.
    // Sweeps read the array rather than follow links, so that the blocks'
    // fetches overlap.
    cg_block** order;
    uint32_t* level_start;
    uint32_t order_count;
    // The walk's blocks in the order they were finished, with their levels;
    // once the levels are laid out, `finished` holds the blocks of levels 1
    // up to the root's instead, each level in the same order.
    cg_block** finished;
    uint32_t* finished_level;
    uint32_t upward_count;
    // The blocks in the order the last walk of the levels first reached
    // them: the next walk meets much the same ones, and fetches them ahead.
    cg_block** reached;
    uint32_t reached_count;
    // Dominator tree of the current pass, 3 × n_blocks nodes; order lists
    // the nodes in the order they joined the tree, each after its parent.
    opt_dom_node* dom;
    uint32_t* dom_order;
    // By preorder number: the node, and the end of its subtree.
    opt_pre_entry* dom_by_pre;
    uint32_t dom_count;

    // Incoming edges of each block from reachable blocks, for the pull-ups.
    uint32_t* in_degree;
    int reachable_mark;
    // Notes of the pull-ups, the or-chain's at twice the block id and the
    // and-chain's next to it, so that both of a block share their fetch; a
    // note counts in the sweep it was left in.
    opt_chain_note* chain_notes;
    void* chain_note_memory;
    // Which notes of each block were left in the current sweep (1 for the
    // or-chain's, 2 for the and-chain's): small enough to stay in cache
    // where the notes themselves do not.
    uint8_t* note_marks;
    uint32_t pull_sweep;
    uint8_t* local_jumps;

    // Keys and classes of the current pass; keys found through an
    // open-addressed table of key indexes. block_keys holds each block's two
    // keys (its comparison and its jeq value), then their first classes.
    opt_class_key* keys;
    uint32_t key_count;
    uint32_t* block_keys;
    // Each block's output value, copied where the members are made.
    int* block_output;
    opt_edge_class* classes;
    size_t class_count;
    opt_class_member* members;
    // The members' preorder numbers alone, for searching.
    uint32_t* member_pre;
    uint32_t* class_table;
    size_t class_table_size;
    uint32_t* class_scratch;

    // Chains of value nodes, a power of two of them sized for the pool so
    // that chains stay short; a bucket counts only when its generation is
    // the current pass's, which empties the table without touching it.
    value_bucket* buckets;
    uint32_t bucket_mask;
    uint32_t value_generation;
    value_info* info;
    value_node* nodes;
    uint32_t value_capacity;
    uint32_t next_node;
    uint32_t last_value;

    opt_walk_frame* walk;
    size_t walk_capacity;
};

// --- Driver (optimize.cpp) -----------------------------------------------------

[[noreturn]] void opt_raise_error(optimizer_state* opt, const char* format, ...) __attribute__((format(printf, 2, 3)));
void opt_setup(optimizer_state* opt, cg_program* program);
void opt_iterate(optimizer_state* opt, int rewriting);
void opt_merge_duplicate_blocks(optimizer_state* opt);
void opt_settle_root(optimizer_state* opt);
void opt_release(optimizer_state* opt);
// malloc that raises "malloc" on failure; count × size checked for overflow.
void* opt_alloc(optimizer_state* opt, size_t count, size_t size);

// --- Flow analysis (optimize_flow.cpp) -------------------------------------------

// Depth-first from the root, true successor first, each block once; pre runs
// when a block is first reached, post when both its successors are done.
template <typename Pre, typename Post> void opt_walk(optimizer_state* opt, cg_block* root, Pre pre, Post post);
void opt_walk_push(optimizer_state* opt, size_t depth, cg_block* block);
uint32_t opt_count_blocks(optimizer_state* opt);
void opt_number_blocks(optimizer_state* opt);
// Levels, laid out in the order array.
void opt_compute_levels(optimizer_state* opt);
// Levels (laid out in the order array), then use and definition of atoms,
// in one walk that also empties the incoming lists.
void opt_compute_levels_and_use_def(optimizer_state* opt);
void opt_count_incoming(optimizer_state* opt);
// Where a level's blocks end and begin in the order array.
inline cg_block** opt_order_end(const optimizer_state* opt, int level)
{
    return opt->order + (level == 0 ? opt->order_count : opt->level_start[level - 1]);
}
inline cg_block** opt_order_begin(const optimizer_state* opt, int level)
{
    return opt->order + opt->level_start[level];
}
inline void opt_fetch_successors(const cg_block* b)
{
    __builtin_prefetch(b->true_edge.successor);
    __builtin_prefetch(b->false_edge.successor);
}
// Calls f on each block of [at, end), fetching the blocks ahead and then, a
// little later, what `fetch` fetches from them.
template <typename F, typename Fetch> void opt_sweep(cg_block** at, cg_block** end, F f, Fetch fetch)
{
    for (; at != end; ++at) {
        if (end - at > 16) {
            __builtin_prefetch(at[16]);
            __builtin_prefetch(&at[16]->incoming);
        }
        if (end - at > 8)
            fetch(at[8]);
        f(*at);
    }
}
// Calls f on each block of the levels from the root's down to `lowest`.
template <typename F> void opt_sweep_down(const optimizer_state* opt, int lowest, F f)
{
    opt_sweep(opt->order, opt_order_end(opt, lowest), f, opt_fetch_successors);
}
// Calls f on each block of the levels from 1 up to the root's.
template <typename F, typename Fetch = void (*)(const cg_block*)>
void opt_sweep_up(const optimizer_state* opt, F f, Fetch fetch = opt_fetch_successors)
{
    opt_sweep(opt->finished, opt->finished + opt->upward_count, f, fetch);
}
void opt_compute_edge_dominators(optimizer_state* opt);
// Dominator tree nodes of a block and of an edge.
// A block's node and its edges' nodes come in a row, so that the walks that
// meet the three together fetch them together.
inline uint32_t opt_block_node(const cg_block* b)
{
    return 3 * b->id;
}
inline uint32_t opt_edge_node(const optimizer_state* opt, const cg_edge* e)
{
    return e->id < opt->n_blocks ? 3 * e->id + 1 : 3 * (e->id - opt->n_blocks) + 2;
}
// The id of the edge a node stands for, or OPT_NONE for a block's node.
inline uint32_t opt_node_edge_id(const optimizer_state* opt, uint32_t node)
{
    uint32_t block = node / 3;
    switch (node % 3) {
    case 1:
        return block;
    case 2:
        return opt->n_blocks + block;
    default:
        return OPT_NONE;
    }
}
// Whether node a dominates node b (every node dominates itself).
inline bool opt_dominates(const optimizer_state* opt, uint32_t a, uint32_t b)
{
    const opt_dom_node& n = opt->dom[a];
    uint32_t at = opt->dom[b].pre;
    return n.pre <= at && at <= n.end;
}
// Sets the block's def and kill from its code; returns the atoms it reads
// before writing them.
uint32_t opt_block_local_use(const optimizer_state* opt, cg_block* b);
// The lists of the blocks in the level order must be empty; those of other
// blocks are never read.
void opt_link_incoming_edges(optimizer_state* opt);
// Puts a block's two edges at the head of their successors' lists.
void opt_link_block_edges(cg_block* b);
inline int opt_atom_read(const cg_stmt* s)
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

inline int opt_atom_written(const cg_stmt* s)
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

// A jump inside the statement list: such blocks are left as they are.
// Recorded once by opt_setup, as the optimizer never adds or removes one.
inline bool opt_has_local_jumps(const optimizer_state* opt, const cg_block* b)
{
    return opt->local_jumps[b->id];
}
void opt_find_local_jumps(optimizer_state* opt);
inline bool opt_is_return(const cg_block* b)
{
    return b->true_edge.successor == nullptr;
}

// --- Values and statements (optimize_values.cpp) -------------------------------------

void opt_size_value_tables(optimizer_state* opt);
void opt_reset_values(optimizer_state* opt);
uint32_t opt_value_number(optimizer_state* opt, int opcode, uint32_t left, uint32_t right);
bool opt_is_constant(const optimizer_state* opt, uint32_t value);
uint32_t opt_constant_of(const optimizer_state* opt, uint32_t value);
void opt_pass(optimizer_state* opt, int rewriting);
void opt_simplify_block(optimizer_state* opt, cg_block* b, int rewriting);
void opt_simplify_statement(optimizer_state* opt, cg_stmt* s, uint32_t* values, int rewriting);
void opt_fold_constants(optimizer_state* opt, cg_stmt* s, uint32_t left, uint32_t right);
void opt_assign_value(cg_stmt* s, uint32_t* slot, uint32_t value, int rewriting);
void opt_peephole(optimizer_state* opt, cg_block* b);
void opt_remove_dead_stores(optimizer_state* opt, cg_block* b);

// --- Branches (optimize_branches.cpp) ---------------------------------------------------

void opt_rewrite_branches(optimizer_state* opt);
void opt_thread_edge(optimizer_state* opt, cg_edge* ep);
bool opt_use_conflict(const cg_block* b, const cg_block* s);
void opt_pull_up_or_chain(optimizer_state* opt, cg_block* b);
void opt_pull_up_and_chain(optimizer_state* opt, cg_block* b);

// --- Walk template ----------------------------------------------------------------------

template <typename Pre, typename Post> void opt_walk(optimizer_state* opt, cg_block* root, Pre pre, Post post)
{
    if (root == nullptr)
        return;
    int mark = ++opt->program->current_mark;
    size_t depth = 0;
    root->mark = mark;
    opt_walk_push(opt, depth++, root);
    pre(root);
    while (depth > 0) {
        opt_walk_frame& top = opt->walk[depth - 1];
        cg_block* b = top.block;
        if (top.stage < 2) {
            cg_block* next = top.stage == 0 ? b->true_edge.successor : b->false_edge.successor;
            ++top.stage;
            if (next != nullptr && next->mark != mark) {
                next->mark = mark;
                opt_walk_push(opt, depth++, next);
                pre(next);
            }
            continue;
        }
        --depth;
        post(b);
    }
}
