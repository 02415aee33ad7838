// Flow-graph blocks, boolean combination through exit lists, and the
// comparison primitives every generator rests on.
#include "capture/filter/compiler.h"

cg_block* cg_new_block(compiler_state* state, int opcode)
{
    cg_block* block = static_cast<cg_block*>(cg_pool_alloc(state, sizeof(cg_block)));
    block->branch.opcode = opcode;
    block->head = block;
    return block;
}

cg_stmt_list* cg_new_stmt(compiler_state* state, int opcode)
{
    cg_stmt_list* node = static_cast<cg_stmt_list*>(cg_pool_alloc(state, sizeof(cg_stmt_list)));
    node->s.opcode = opcode;
    return node;
}

cg_stmt_list* cg_new_stmt_k(compiler_state* state, int opcode, uint32_t k)
{
    cg_stmt_list* node = cg_new_stmt(state, opcode);
    node->s.k = k;
    return node;
}

cg_block* gen_return_block(compiler_state* state, uint32_t k)
{
    cg_block* block = cg_new_block(state, BPF_RET | BPF_K);
    block->branch.k = k;
    return block;
}

void append_stmts(cg_stmt_list* list, cg_stmt_list* more)
{
    while (list->next != nullptr)
        list = list->next;
    list->next = more;
}

cg_stmt_list* chain_stmts(cg_stmt_list* list, cg_stmt_list* more)
{
    if (list == nullptr)
        return more;
    append_stmts(list, more);
    return list;
}

// --- Exit lists -----------------------------------------------------------------
//
// An unresolved exit holds the next block of its list instead of a target. The
// success slot of a block is its true successor when sense is 0, else its
// false successor.

static cg_block** success_slot(cg_block* block)
{
    return block->sense ? &block->false_edge.successor : &block->true_edge.successor;
}

void cg_patch_exits(cg_block* list, cg_block* target)
{
    while (list != nullptr) {
        cg_block** slot = success_slot(list);
        cg_block* next = *slot;
        *slot = target;
        list = next;
    }
}

void cg_merge_exits(cg_block* list, cg_block* other)
{
    cg_block** slot = &list;
    while (*slot != nullptr)
        slot = success_slot(*slot);
    *slot = other;
}

void gen_negate(cg_block* b)
{
    b->sense = !b->sense;
}

void gen_conjoin(cg_block* b0, cg_block* b1)
{
    cg_patch_exits(b0, b1->head);
    b0->sense = !b0->sense;
    b1->sense = !b1->sense;
    cg_merge_exits(b1, b0);
    b1->sense = !b1->sense;
    b1->head = b0->head;
}

void gen_disjoin(cg_block* b0, cg_block* b1)
{
    b0->sense = !b0->sense;
    cg_patch_exits(b0, b1->head);
    b0->sense = !b0->sense;
    cg_merge_exits(b1, b0);
    b1->head = b0->head;
}

cg_block* gen_conjoin_optional(cg_block* b0, cg_block* b1)
{
    if (b0 != nullptr)
        gen_conjoin(b0, b1);
    return b1;
}

cg_block* all_of(std::initializer_list<cg_block*> tests)
{
    cg_block* result = nullptr;
    for (cg_block* b : tests)
        result = gen_conjoin_optional(result, b);
    return result;
}

cg_block* any_of(std::initializer_list<cg_block*> tests)
{
    cg_block* result = nullptr;
    for (cg_block* b : tests) {
        if (result != nullptr)
            gen_disjoin(result, b);
        result = b;
    }
    return result;
}

int cg_finish_parse(compiler_state* state, cg_block* p)
{
    try {
        cg_insert_offset_code(state, p->head);
        cg_block* ppi = gen_ppi_inner_type_check(state);
        if (ppi != nullptr) {
            gen_conjoin(ppi, p);
        }
        cg_patch_exits(p, gen_return_block(state, static_cast<uint32_t>(state->snapshot_length)));
        p->sense = !p->sense;
        cg_patch_exits(p, gen_return_block(state, 0));
        state->program.root = p->head;
        return 0;
    } catch (const cg_unwind&) {
        return -1;
    }
}

// --- Comparisons ------------------------------------------------------------------

cg_block* gen_compare(compiler_state* state, int anchor, uint32_t offset, int size, uint32_t mask, int jump_kind,
                      int reverse, uint32_t value)
{
    cg_stmt_list* s = gen_load_relative(state, anchor, offset, size);
    if (mask != 0xffffffff)
        s = chain_stmts(s, cg_new_stmt_k(state, BPF_ALU | BPF_AND | BPF_K, mask));
    cg_block* b = cg_new_block(state, BPF_JMP | jump_kind | BPF_K);
    b->statements = s;
    b->branch.k = value;
    if (reverse && (jump_kind == BPF_JGT || jump_kind == BPF_JGE))
        gen_negate(b);
    return b;
}

cg_block* gen_compare_eq(compiler_state* state, int anchor, uint32_t offset, int size, uint32_t value)
{
    return gen_compare(state, anchor, offset, size, 0xffffffff, BPF_JEQ, 0, value);
}

cg_block* gen_compare_gt(compiler_state* state, int anchor, uint32_t offset, int size, uint32_t value)
{
    return gen_compare(state, anchor, offset, size, 0xffffffff, BPF_JGT, 0, value);
}

cg_block* gen_compare_ge(compiler_state* state, int anchor, uint32_t offset, int size, uint32_t value)
{
    return gen_compare(state, anchor, offset, size, 0xffffffff, BPF_JGE, 0, value);
}

cg_block* gen_compare_lt(compiler_state* state, int anchor, uint32_t offset, int size, uint32_t value)
{
    return gen_compare(state, anchor, offset, size, 0xffffffff, BPF_JGE, 1, value);
}

cg_block* gen_compare_le(compiler_state* state, int anchor, uint32_t offset, int size, uint32_t value)
{
    return gen_compare(state, anchor, offset, size, 0xffffffff, BPF_JGT, 1, value);
}

cg_block* gen_compare_masked(compiler_state* state, int anchor, uint32_t offset, int size, uint32_t value,
                             uint32_t mask)
{
    return gen_compare(state, anchor, offset, size, mask, BPF_JEQ, 0, value);
}

static uint32_t big_endian_value(const uint8_t* bytes, int count)
{
    uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | bytes[i];
    return value;
}

cg_block* gen_compare_bytes(compiler_state* state, int anchor, uint32_t offset, uint32_t length, const uint8_t* bytes)
{
    cg_block* result = nullptr;
    uint32_t n = length;
    while (n >= 4) {
        cg_block* b = gen_compare_eq(state, anchor, offset + n - 4, BPF_W, big_endian_value(bytes + n - 4, 4));
        result = gen_conjoin_optional(result, b);
        n -= 4;
    }
    while (n >= 2) {
        cg_block* b = gen_compare_eq(state, anchor, offset + n - 2, BPF_H, big_endian_value(bytes + n - 2, 2));
        result = gen_conjoin_optional(result, b);
        n -= 2;
    }
    if (n == 1)
        result = gen_conjoin_optional(result, gen_compare_eq(state, anchor, offset, BPF_B, bytes[0]));
    return result;
}

cg_block* gen_byte_bits_set(compiler_state* state, int anchor, uint32_t offset, uint32_t bits)
{
    cg_block* b = cg_new_block(state, BPF_JMP | BPF_JSET | BPF_K);
    b->statements = gen_load_relative(state, anchor, offset, BPF_B);
    b->branch.k = bits;
    return b;
}

cg_block* gen_constant_test(compiler_state* state, int truth)
{
    cg_block* b = cg_new_block(state, BPF_JMP | BPF_JEQ | BPF_K);
    b->statements = cg_new_stmt_k(state, BPF_LD | BPF_IMM, truth ? 0 : 1);
    b->branch.k = 0;
    return b;
}

cg_block* gen_always_true(compiler_state* state)
{
    return gen_constant_test(state, 1);
}

cg_block* gen_always_false(compiler_state* state)
{
    return gen_constant_test(state, 0);
}

// --- Scratch registers --------------------------------------------------------------

int scratch_alloc(compiler_state* state)
{
    for (int probe = 0; probe < BPF_MEMWORDS; ++probe) {
        if (!state->reg_used[state->next_reg]) {
            state->reg_used[state->next_reg] = 1;
            return state->next_reg;
        }
        state->next_reg = (state->next_reg + 1) % BPF_MEMWORDS;
    }
    cg_raise_error(state, "too many registers needed to evaluate expression");
}

void scratch_free(compiler_state* state, int reg)
{
    state->reg_used[reg] = 0;
}

void scratch_reset(compiler_state* state)
{
    for (int& used : state->reg_used)
        used = 0;
    state->next_reg = 0;
}
