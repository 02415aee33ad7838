// The optimizer's entry: set-up of its tables, the two phases of passes (first
// branches only, then statements too), merging of equal blocks and settling of
// the root.
#include "capture/filter/optimize.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

void opt_raise_error(optimizer_state* opt, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(opt->errbuf, PCAP_ERRBUF_SIZE, format, arguments);
    va_end(arguments);
    throw cg_unwind{};
}

void* opt_alloc(optimizer_state* opt, size_t count, size_t size)
{
    if (count != 0 && size > SIZE_MAX / count)
        opt_raise_error(opt, "malloc");
    void* memory = malloc(count * size == 0 ? 1 : count * size);
    if (memory == nullptr)
        opt_raise_error(opt, "malloc");
    return memory;
}

namespace
{

[[noreturn]] void too_complex(optimizer_state* opt)
{
    opt_raise_error(opt, "filter is too complex to optimize");
}

template <typename T> T* alloc_array(optimizer_state* opt, size_t count)
{
    return static_cast<T*>(opt_alloc(opt, count, sizeof(T)));
}

} // namespace

void opt_setup(optimizer_state* opt, cg_program* program)
{
    opt->program = program;
    opt->n_blocks = opt_count_blocks(opt);
    opt->blocks = static_cast<cg_block**>(calloc(opt->n_blocks == 0 ? 1 : opt->n_blocks, sizeof(cg_block*)));
    if (opt->blocks == nullptr)
        opt_raise_error(opt, "malloc");
    opt_number_blocks(opt);
    if (opt->n_blocks == 0)
        opt_raise_error(opt, "filter has no instructions; please report this as a trawlkit issue");

    if (opt->n_blocks > UINT32_MAX / 2)
        too_complex(opt);
    uint32_t n = opt->n_blocks;
    // Filters are refused past the size at which dominators kept as bit sets,
    // a set of edges per block, would pass 4 GiB: the limit has always been
    // there, and the same filters compile as before.
    uint64_t node_words = n / 32 + 1;
    uint64_t edge_words = uint64_t{2} * n / 32 + 1;
    if (n * node_words > UINT32_MAX || 2 * n * edge_words > UINT32_MAX ||
        n * edge_words * sizeof(uint32_t) > OPT_MAX_FILTER_SET_BYTES)
        too_complex(opt);
    opt->n_edges = 2 * n;
    opt->edges = alloc_array<cg_edge*>(opt, opt->n_edges);
    opt->order = alloc_array<cg_block*>(opt, n);
    opt->level_start = alloc_array<uint32_t>(opt, size_t{n} + 1);
    opt->finished = alloc_array<cg_block*>(opt, n);
    opt->finished_level = alloc_array<uint32_t>(opt, n);
    opt->reached = alloc_array<cg_block*>(opt, n);
    opt->dom = alloc_array<opt_dom_node>(opt, size_t{3} * n);
    opt->dom_order = alloc_array<uint32_t>(opt, size_t{3} * n);
    opt->dom_by_pre = alloc_array<opt_pre_entry>(opt, size_t{3} * n);
    // At most three class memberships per block (kinds 0 or 1, and 2).
    opt->classes = alloc_array<opt_edge_class>(opt, size_t{2} * n);
    opt->members = alloc_array<opt_class_member>(opt, size_t{3} * n);
    opt->member_pre = alloc_array<uint32_t>(opt, size_t{3} * n);
    opt->class_scratch = alloc_array<uint32_t>(opt, size_t{3} * n);
    size_t table = 16;
    while (table < size_t{4} * n)
        table *= 2;
    opt->class_table = alloc_array<uint32_t>(opt, table);
    opt->keys = alloc_array<opt_class_key>(opt, size_t{2} * n);
    opt->block_keys = alloc_array<uint32_t>(opt, size_t{2} * n);
    opt->block_output = alloc_array<int>(opt, n);
    for (uint32_t i = 0; i < n; ++i) {
        cg_block* b = opt->blocks[i];
        b->true_edge.id = i;
        b->false_edge.id = n + i;
        for (cg_edge* e : {&b->true_edge, &b->false_edge}) {
            e->predecessor = b;
            opt->edges[e->id] = e;
        }
    }
    opt->in_degree = alloc_array<uint32_t>(opt, n);
    opt->local_jumps = alloc_array<uint8_t>(opt, n);
    // Zeroed: no note counts before the first sweep. Aligned so that a
    // block's two notes fill one cache line.
    opt->chain_note_memory = calloc(size_t{2} * n * sizeof(opt_chain_note) + 64, 1);
    if (opt->chain_note_memory == nullptr)
        opt_raise_error(opt, "malloc");
    uintptr_t at = reinterpret_cast<uintptr_t>(opt->chain_note_memory);
    opt->chain_notes = reinterpret_cast<opt_chain_note*>((at + 63) & ~uintptr_t{63});
    opt->note_marks = alloc_array<uint8_t>(opt, n);
    opt_find_local_jumps(opt);
    opt_size_value_tables(opt);
}

void opt_iterate(optimizer_state* opt, int rewriting)
{
    int branch_only_passes = 0;
    for (;;) {
        opt->done = 1;
        opt->non_branch_change = 0;
        opt_compute_levels_and_use_def(opt);
        // Only branch threading reads the edge dominators, and branches are
        // rewritten only while statements are not.
        if (!rewriting)
            opt_compute_edge_dominators(opt);
        opt_pass(opt, rewriting);
        if (opt->done)
            return;
        if (opt->non_branch_change) {
            branch_only_passes = 0;
        } else if (++branch_only_passes >= OPT_BRANCH_ONLY_PASS_LIMIT) {
            opt->done = 1;
            return;
        }
    }
}

// --- Merging equal blocks ------------------------------------------------------------

namespace
{

const cg_stmt_list* next_live(const cg_stmt_list* node)
{
    while (node != nullptr && node->s.opcode == OPT_NOP)
        node = node->next;
    return node;
}

bool same_code(const cg_block* a, const cg_block* b)
{
    if (a->branch.opcode != b->branch.opcode || a->branch.k != b->branch.k ||
        a->true_edge.successor != b->true_edge.successor || a->false_edge.successor != b->false_edge.successor)
        return false;
    const cg_stmt_list* s = next_live(a->statements);
    const cg_stmt_list* t = next_live(b->statements);
    while (s != nullptr && t != nullptr) {
        if (s->s.opcode != t->s.opcode || s->s.k != t->s.k)
            return false;
        s = next_live(s->next);
        t = next_live(t->next);
    }
    return s == nullptr && t == nullptr;
}

uint64_t mix(uint64_t h, uint64_t v)
{
    h ^= v + 0x9e3779b97f4a7c15 + (h << 6) + (h >> 2);
    return h;
}

// Successors are hashed by id, not address, so a program is merged by the
// same steps in every run.
uint64_t successor_key(const cg_block* s)
{
    return s == nullptr ? 0 : uint64_t{s->id} + 1;
}

uint64_t code_hash(const cg_block* b)
{
    uint64_t h = mix(static_cast<uint32_t>(b->branch.opcode), b->branch.k);
    h = mix(h, successor_key(b->true_edge.successor));
    h = mix(h, successor_key(b->false_edge.successor));
    for (const cg_stmt_list* s = next_live(b->statements); s != nullptr; s = next_live(s->next))
        h = mix(mix(h, static_cast<uint32_t>(s->s.opcode)), s->s.k);
    return h;
}

// One sweep, from the leaves up: each block first moves its successors onto
// their representatives, then every class of blocks with the same code
// within a level (equal code means equal successors, hence equal levels) is
// represented by its highest id. True when a successor moved.
bool merge_sweep(optimizer_state* opt, uint32_t* table, size_t table_size)
{
    opt_compute_levels(opt);
    cg_block** blocks = opt->order;
    cg_block** blocks_end = opt->order + opt->order_count;
    for (cg_block** at = blocks; at != blocks_end; ++at)
        (*at)->link = nullptr;
    for (size_t i = 0; i < table_size; ++i)
        table[i] = UINT32_MAX;
    bool moved = false;
    for (int level = 0; level <= opt->program->root->level; ++level) {
        cg_block** first = opt_order_begin(opt, level);
        cg_block** end = opt_order_end(opt, level);
        for (cg_block** at = first; at != end; ++at) {
            cg_block* b = *at;
            if (opt_is_return(b))
                continue;
            for (cg_block** slot : {&b->true_edge.successor, &b->false_edge.successor}) {
                if ((*slot)->link != nullptr) {
                    *slot = (*slot)->link;
                    moved = true;
                }
            }
        }
        for (int step = 0; step < 2; ++step) {
            for (cg_block** at = first; at != end; ++at) {
                cg_block* b = *at;
                if (opt_has_local_jumps(opt, b))
                    continue;
                size_t slot = code_hash(b) & (table_size - 1);
                while (table[slot] != UINT32_MAX && !same_code(opt->blocks[table[slot]], b))
                    slot = (slot + 1) & (table_size - 1);
                if (step == 0) {
                    if (table[slot] == UINT32_MAX || table[slot] < b->id)
                        table[slot] = b->id;
                } else if (table[slot] != b->id) {
                    b->link = opt->blocks[table[slot]];
                }
            }
        }
    }
    return moved;
}

} // namespace

void opt_merge_duplicate_blocks(optimizer_state* opt)
{
    size_t table_size = 16;
    while (table_size < size_t{2} * opt->n_blocks)
        table_size *= 2;
    uint32_t* table = alloc_array<uint32_t>(opt, table_size);
    try {
        while (merge_sweep(opt, table, table_size)) {
        }
    } catch (const cg_unwind&) {
        free(table);
        throw;
    }
    free(table);
}

// The root's statements run before whatever becomes the root. Every block
// stepped over keeps its statements too: a later block may need what they
// compute.
void opt_settle_root(optimizer_state* opt)
{
    cg_block* root = opt->program->root;
    cg_stmt_list* taken = root->statements;
    root->statements = nullptr;
    while ((root->branch.opcode & 0x07) == BPF_JMP && root->true_edge.successor == root->false_edge.successor) {
        root = root->true_edge.successor;
        taken = chain_stmts(taken, root->statements);
        root->statements = nullptr;
    }
    root->statements = taken;
    if ((root->branch.opcode & 0x07) == BPF_RET)
        root->statements = nullptr;
    opt->program->root = root;
}

void opt_release(optimizer_state* opt)
{
    free(opt->nodes);
    free(opt->info);
    free(opt->buckets);
    free(opt->edges);
    free(opt->dom);
    free(opt->dom_order);
    free(opt->order);
    free(opt->level_start);
    free(opt->finished);
    free(opt->finished_level);
    free(opt->reached);
    free(opt->blocks);
    free(opt->walk);
    free(opt->in_degree);
    free(opt->local_jumps);
    free(opt->chain_note_memory);
    free(opt->note_marks);
    free(opt->classes);
    free(opt->members);
    free(opt->member_pre);
    free(opt->class_table);
    free(opt->class_scratch);
    free(opt->keys);
    free(opt->block_keys);
    free(opt->block_output);
    free(opt->dom_by_pre);
    *opt = optimizer_state{};
}

int cg_optimize(cg_program* program, char* errbuf)
{
    optimizer_state opt{};
    opt.errbuf = errbuf;
    opt.program = program;
    opt.non_branch_change = 0;
    try {
        opt_setup(&opt, program);
        opt_iterate(&opt, 0);
        opt_iterate(&opt, 1);
        opt_merge_duplicate_blocks(&opt);
        opt_settle_root(&opt);
    } catch (const cg_unwind&) {
        opt_release(&opt);
        return -1;
    }
    opt_release(&opt);
    return 0;
}
