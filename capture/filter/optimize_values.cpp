// Value numbering over the atoms, with constants tracked, and the statement
// rewrites it allows: constant folding, absolute loads for known indexes,
// compare-with-zero patterns, dead stores and branches decided by constants.
//
// Value 0 means unknown. A value computed from an unknown operand gets a
// number of its own that equals nothing else, since two unknowns need not be
// the same value.
#include "capture/filter/optimize.h"

#include <cstring>

namespace
{

void note_change(optimizer_state* opt)
{
    opt->done = 0;
    opt->non_branch_change = 1;
}

cg_stmt_list* next_live(cg_stmt_list* node)
{
    while (node != nullptr && node->s.opcode == OPT_NOP)
        node = node->next;
    return node;
}

[[noreturn]] void value_tables_full(optimizer_state* opt)
{
    opt_raise_error(opt, "filter is too complex to optimize");
}

uint32_t new_value(optimizer_state* opt)
{
    if (opt->last_value + 1 >= opt->value_capacity)
        value_tables_full(opt);
    ++opt->last_value;
    opt->info[opt->last_value] = {0, 0};
    return opt->last_value;
}

uint32_t constant_value(optimizer_state* opt, uint32_t c)
{
    return opt_value_number(opt, BPF_LD | BPF_IMM, c, 0);
}

// The value of an operation on values; unknown operands give a value that
// equals nothing else.
uint32_t derived_value(optimizer_state* opt, int opcode, uint32_t left, uint32_t right)
{
    if (left == 0 || right == 0)
        return new_value(opt);
    return opt_value_number(opt, opcode, left, right);
}

constexpr int alu_operation(int opcode)
{
    return opcode & 0xf0;
}

bool is_alu_operation(int operation)
{
    switch (operation) {
    case BPF_ADD:
    case BPF_SUB:
    case BPF_MUL:
    case BPF_DIV:
    case BPF_MOD:
    case BPF_AND:
    case BPF_OR:
    case BPF_XOR:
    case BPF_LSH:
    case BPF_RSH:
        return true;
    default:
        return false;
    }
}

} // namespace

// --- Value tables ---------------------------------------------------------------

void opt_size_value_tables(optimizer_state* opt)
{
    uint64_t total = 0;
    for (uint32_t i = 0; i < opt->n_blocks; ++i)
        total += cg_live_stmt_count(opt->blocks[i]->statements) + 1;
    total *= 3;
    if (total >= UINT32_MAX)
        opt_raise_error(opt, "filter is too complex to optimize");
    opt->value_capacity = static_cast<uint32_t>(total);
    opt->info = static_cast<value_info*>(opt_alloc(opt, opt->value_capacity, sizeof(value_info)));
    memset(opt->info, 0, opt->value_capacity * sizeof(value_info));
    opt->nodes = static_cast<value_node*>(opt_alloc(opt, opt->value_capacity, sizeof(value_node)));
    // One bucket for every sixteen values a pass could make: a pass makes
    // far fewer, as most values repeat.
    uint32_t buckets = 256;
    while (buckets < opt->value_capacity / 16 && buckets < (uint32_t{1} << 30))
        buckets *= 2;
    opt->bucket_mask = buckets - 1;
    opt->buckets = static_cast<value_bucket*>(opt_alloc(opt, buckets, sizeof(value_bucket)));
    memset(opt->buckets, 0, size_t{buckets} * sizeof(value_bucket));
    // Generation 0 marks the buckets never used.
    opt->value_generation = 1;
}

void opt_reset_values(optimizer_state* opt)
{
    opt->next_node = 0;
    // Every value number's entry is written when the number is handed out;
    // clearing those of the last pass is enough.
    memset(opt->info, 0, (size_t{opt->last_value} + 1) * sizeof(value_info));
    opt->last_value = 0;
    if (++opt->value_generation == 0) {
        memset(opt->buckets, 0, (size_t{opt->bucket_mask} + 1) * sizeof(value_bucket));
        opt->value_generation = 1;
    }
}

uint32_t opt_value_number(optimizer_state* opt, int opcode, uint32_t left, uint32_t right)
{
    uint64_t key = uint64_t{left} << 32 ^ uint64_t { right } << 11 ^ static_cast<uint32_t>(opcode);
    key *= 0x9e3779b97f4a7c15;
    uint32_t hash = static_cast<uint32_t>(key >> 32) & opt->bucket_mask;
    value_bucket& bucket = opt->buckets[hash];
    value_node* head = bucket.generation == opt->value_generation ? &opt->nodes[bucket.head] : nullptr;
    for (value_node* p = head; p != nullptr; p = p->next) {
        if (p->opcode == opcode && p->left == left && p->right == right)
            return p->value;
    }
    if (opt->next_node >= opt->value_capacity)
        value_tables_full(opt);
    uint32_t value = new_value(opt);
    if ((opcode & 0xe0) == BPF_IMM && ((opcode & 0x07) == BPF_LD || (opcode & 0x07) == BPF_LDX))
        opt->info[value] = {left, 1};
    value_node* node = &opt->nodes[opt->next_node++];
    *node = {opcode, left, right, value, head};
    bucket = {opt->value_generation, opt->next_node - 1};
    return value;
}

bool opt_is_constant(const optimizer_state* opt, uint32_t value)
{
    return value != 0 && opt->info[value].is_constant;
}

uint32_t opt_constant_of(const optimizer_state* opt, uint32_t value)
{
    return opt->info[value].constant;
}

void opt_assign_value(cg_stmt* s, uint32_t* slot, uint32_t value, int rewriting)
{
    if (rewriting && value != 0 && *slot == value)
        s->opcode = OPT_NOP;
    else
        *slot = value;
}

void opt_fold_constants(optimizer_state* opt, cg_stmt* s, uint32_t left, uint32_t right)
{
    uint32_t a = opt_constant_of(opt, left);
    uint32_t b = opt_constant_of(opt, right);
    uint32_t result = 0;
    switch (alu_operation(s->opcode)) {
    case BPF_ADD:
        result = a + b;
        break;
    case BPF_SUB:
        result = a - b;
        break;
    case BPF_MUL:
        result = a * b;
        break;
    case BPF_DIV:
        if (b == 0)
            opt_raise_error(opt, "division by zero");
        result = a / b;
        break;
    case BPF_MOD:
        if (b == 0)
            opt_raise_error(opt, "modulus by zero");
        result = a % b;
        break;
    case BPF_AND:
        result = a & b;
        break;
    case BPF_OR:
        result = a | b;
        break;
    case BPF_XOR:
        result = a ^ b;
        break;
    case BPF_LSH:
        result = b >= 32 ? 0 : a << b;
        break;
    case BPF_RSH:
        result = b >= 32 ? 0 : a >> b;
        break;
    default:
        return;
    }
    s->opcode = BPF_LD | BPF_IMM;
    s->k = result;
    note_change(opt);
}

// --- Statements -------------------------------------------------------------------

namespace
{

void simplify_alu_constant(optimizer_state* opt, cg_stmt* s, uint32_t* values, int rewriting)
{
    uint32_t& a = values[OPT_ATOM_A];
    int operation = alu_operation(s->opcode);
    if (rewriting && s->k == 0) {
        switch (operation) {
        case BPF_ADD:
        case BPF_OR:
        case BPF_XOR:
        case BPF_LSH:
        case BPF_RSH:
            s->opcode = OPT_NOP;
            return;
        case BPF_MUL:
        case BPF_AND:
            s->opcode = BPF_LD | BPF_IMM;
            opt_assign_value(s, &a, constant_value(opt, 0), rewriting);
            return;
        case BPF_DIV:
            opt_raise_error(opt, "division by zero");
        case BPF_MOD:
            opt_raise_error(opt, "modulus by zero");
        default:
            break;
        }
    }
    if (rewriting && opt_is_constant(opt, a)) {
        opt_fold_constants(opt, s, a, constant_value(opt, s->k));
        opt_assign_value(s, &a, constant_value(opt, s->k), rewriting);
        return;
    }
    a = derived_value(opt, s->opcode, a, constant_value(opt, s->k));
}

void simplify_alu_x(optimizer_state* opt, cg_stmt* s, uint32_t* values, int rewriting)
{
    uint32_t& a = values[OPT_ATOM_A];
    uint32_t x = values[OPT_ATOM_X];
    int operation = alu_operation(s->opcode);
    if (rewriting && opt_is_constant(opt, x)) {
        if (opt_is_constant(opt, a)) {
            opt_fold_constants(opt, s, a, x);
            opt_assign_value(s, &a, constant_value(opt, s->k), rewriting);
            return;
        }
        uint32_t c = opt_constant_of(opt, x);
        if ((operation == BPF_LSH || operation == BPF_RSH) && c > 31)
            opt_raise_error(opt, "shift by more than 31 bits");
        // A constant divisor of 0 would make a program the validator refuses.
        if (operation == BPF_DIV && c == 0)
            opt_raise_error(opt, "division by zero");
        if (operation == BPF_MOD && c == 0)
            opt_raise_error(opt, "modulus by zero");
        s->opcode = BPF_ALU | operation | BPF_K;
        s->k = c;
        note_change(opt);
        a = derived_value(opt, s->opcode, a, constant_value(opt, c));
        return;
    }
    if (rewriting && opt_is_constant(opt, a) && opt_constant_of(opt, a) == 0) {
        switch (operation) {
        case BPF_ADD:
        case BPF_OR:
        case BPF_XOR:
            s->opcode = BPF_OP_TXA;
            opt_assign_value(s, &a, x, rewriting);
            return;
        case BPF_MUL:
        case BPF_AND:
        case BPF_LSH:
        case BPF_RSH:
            s->opcode = BPF_LD | BPF_IMM;
            s->k = 0;
            opt_assign_value(s, &a, constant_value(opt, 0), rewriting);
            return;
        default:
            // Division and modulus by an X of 0 reject the packet; they stay.
            break;
        }
    }
    a = derived_value(opt, s->opcode, a, x);
}

void load_scratch(optimizer_state* opt, cg_stmt* s, uint32_t* values, int target, int rewriting)
{
    if (s->k >= BPF_MEMWORDS) {
        values[target] = new_value(opt);
        return;
    }
    uint32_t v = values[s->k];
    if (rewriting && opt_is_constant(opt, v)) {
        s->opcode = (target == OPT_ATOM_A ? BPF_LD : BPF_LDX) | BPF_IMM;
        s->k = opt_constant_of(opt, v);
        note_change(opt);
    }
    opt_assign_value(s, &values[target], v, rewriting);
}

} // namespace

void opt_simplify_statement(optimizer_state* opt, cg_stmt* s, uint32_t* values, int rewriting)
{
    uint32_t& a = values[OPT_ATOM_A];
    uint32_t& x = values[OPT_ATOM_X];
    int opcode = s->opcode;
    switch (opcode) {
    case BPF_LD | BPF_W | BPF_ABS:
    case BPF_LD | BPF_H | BPF_ABS:
    case BPF_LD | BPF_B | BPF_ABS:
        opt_assign_value(s, &a, opt_value_number(opt, opcode, s->k, 0), rewriting);
        return;
    case BPF_LD | BPF_W | BPF_IND:
    case BPF_LD | BPF_H | BPF_IND:
    case BPF_LD | BPF_B | BPF_IND: {
        uint32_t v;
        if (rewriting && opt_is_constant(opt, x)) {
            s->opcode = BPF_LD | (opcode & 0x18) | BPF_ABS;
            s->k += opt_constant_of(opt, x);
            note_change(opt);
            v = opt_value_number(opt, s->opcode, s->k, 0);
        } else {
            v = x == 0 ? new_value(opt) : opt_value_number(opt, opcode, s->k, x);
        }
        opt_assign_value(s, &a, v, rewriting);
        return;
    }
    case BPF_LD | BPF_LEN:
        opt_assign_value(s, &a, opt_value_number(opt, opcode, 0, 0), rewriting);
        return;
    case BPF_LD | BPF_IMM:
        opt_assign_value(s, &a, constant_value(opt, s->k), rewriting);
        return;
    case BPF_LDX | BPF_IMM:
        opt_assign_value(s, &x, constant_value(opt, s->k), rewriting);
        return;
    case BPF_LDX | BPF_MSH | BPF_B:
        opt_assign_value(s, &x, opt_value_number(opt, opcode, s->k, 0), rewriting);
        return;
    case BPF_ALU | BPF_NEG:
        if (rewriting && opt_is_constant(opt, a)) {
            s->opcode = BPF_LD | BPF_IMM;
            s->k = 0 - opt_constant_of(opt, a);
            opt_assign_value(s, &a, constant_value(opt, s->k), rewriting);
        } else {
            a = a == 0 ? new_value(opt) : opt_value_number(opt, opcode, a, 0);
        }
        return;
    case BPF_OP_TXA:
        opt_assign_value(s, &a, x, rewriting);
        return;
    case BPF_OP_TAX:
        opt_assign_value(s, &x, a, rewriting);
        return;
    case BPF_LD | BPF_MEM:
        load_scratch(opt, s, values, OPT_ATOM_A, rewriting);
        return;
    case BPF_LDX | BPF_MEM:
        load_scratch(opt, s, values, OPT_ATOM_X, rewriting);
        return;
    case BPF_ST:
    case BPF_STX:
        if (s->k < BPF_MEMWORDS)
            opt_assign_value(s, &values[s->k], opcode == BPF_ST ? a : x, rewriting);
        return;
    default:
        break;
    }
    if ((opcode & 0x07) == BPF_ALU && is_alu_operation(alu_operation(opcode))) {
        if (opcode & BPF_X)
            simplify_alu_x(opt, s, values, rewriting);
        else
            simplify_alu_constant(opt, s, values, rewriting);
        return;
    }
    // Anything else that writes an atom leaves a value nothing else has.
    int written = opt_atom_written(s);
    if (written >= 0 && written < CG_ATOM_COUNT)
        values[written] = new_value(opt);
}

// --- Peephole ---------------------------------------------------------------------------

namespace
{

bool reads_x(const cg_stmt* s)
{
    int atom = opt_atom_read(s);
    return atom == OPT_ATOM_X || atom == OPT_ATOM_A_AND_X;
}

// X is read after node, in the block, before anything writes it again.
bool x_read_later(const cg_block* b, cg_stmt_list* node)
{
    for (cg_stmt_list* s = next_live(node->next); s != nullptr; s = next_live(s->next)) {
        if (reads_x(&s->s))
            return true;
        if (opt_atom_written(&s->s) == OPT_ATOM_X)
            return false;
    }
    return (b->branch.opcode & 0x07) == BPF_JMP && reads_x(&b->branch);
}

bool is_indirect_load(int opcode)
{
    return (opcode & 0x07) == BPF_LD && (opcode & 0xe0) == BPF_IND;
}

void peephole_pairs(optimizer_state* opt, cg_block* b, cg_stmt_list** last_out)
{
    cg_stmt_list* last = b->statements;
    for (cg_stmt_list* s = next_live(b->statements); s != nullptr;) {
        cg_stmt_list* next = next_live(s->next);
        if (next == nullptr)
            break;
        last = next;
        if (s->s.opcode == BPF_ST && next->s.opcode == (BPF_LDX | BPF_MEM) && s->s.k == next->s.k) {
            next->s.opcode = BPF_OP_TAX;
            note_change(opt);
        }
        if (s->s.opcode == (BPF_LD | BPF_IMM) && next->s.opcode == BPF_OP_TAX) {
            s->s.opcode = BPF_LDX | BPF_IMM;
            next->s.opcode = BPF_OP_TXA;
            note_change(opt);
        }
        // ld #k; [ldxb]; add x; tax; ld [x + j] reads at X + k + j: the
        // load takes k itself when X is not wanted afterwards.
        if (s->s.opcode == (BPF_LD | BPF_IMM) && !(b->out_use & (uint32_t{1} << OPT_ATOM_X))) {
            cg_stmt_list* add = next;
            if (add->s.opcode == (BPF_LDX | BPF_MSH | BPF_B))
                add = next_live(add->next);
            if (add != nullptr && add->s.opcode == (BPF_ALU | BPF_ADD | BPF_X)) {
                cg_stmt_list* tax = next_live(add->next);
                if (tax != nullptr && tax->s.opcode == BPF_OP_TAX) {
                    cg_stmt_list* load = next_live(tax->next);
                    if (load != nullptr && is_indirect_load(load->s.opcode) && !x_read_later(b, load)) {
                        load->s.k += s->s.k;
                        s->s.opcode = OPT_NOP;
                        add->s.opcode = OPT_NOP;
                        tax->s.opcode = OPT_NOP;
                        note_change(opt);
                    }
                }
            }
        }
        s = next;
    }
    *last_out = last;
}

void swap_successors(cg_block* b)
{
    cg_block* t = b->true_edge.successor;
    b->true_edge.successor = b->false_edge.successor;
    b->false_edge.successor = t;
}

bool branch_outcome(int opcode, uint32_t a, uint32_t k)
{
    switch (opcode & 0xf0) {
    case BPF_JEQ:
        return a == k;
    case BPF_JGT:
        return a > k;
    case BPF_JGE:
        return a >= k;
    default:
        return (a & k) != 0;
    }
}

} // namespace

void opt_peephole(optimizer_state* opt, cg_block* b)
{
    cg_stmt_list* last = nullptr;
    if (b->statements != nullptr)
        peephole_pairs(opt, b, &last);
    if ((b->branch.opcode & 0x07) != BPF_JMP)
        return;
    uint32_t* values = b->values;
    cg_stmt* branch = &b->branch;

    if (branch->opcode == (BPF_JMP | BPF_JEQ | BPF_K) && !(b->out_use & (uint32_t{1} << OPT_ATOM_A)) &&
        last != nullptr) {
        bool moved = false;
        cg_stmt* s = &last->s;
        if (s->opcode == (BPF_ALU | BPF_SUB | BPF_X)) {
            if (opt_is_constant(opt, values[OPT_ATOM_X])) {
                branch->k += opt_constant_of(opt, values[OPT_ATOM_X]);
                s->opcode = OPT_NOP;
                moved = true;
            } else if (branch->k == 0) {
                s->opcode = OPT_NOP;
                branch->opcode = BPF_JMP | BPF_JEQ | BPF_X;
                moved = true;
            }
        } else if (s->opcode == (BPF_ALU | BPF_SUB | BPF_K)) {
            s->opcode = OPT_NOP;
            branch->k += s->k;
            moved = true;
        } else if (s->opcode == (BPF_ALU | BPF_AND | BPF_K) && branch->k == 0) {
            branch->opcode = BPF_JMP | BPF_JSET | BPF_K;
            branch->k = s->k;
            s->opcode = OPT_NOP;
            swap_successors(b);
            moved = true;
        }
        if (moved) {
            // The branch now looks at A from before the removed statement,
            // whose value was not recorded: nothing may match it.
            values[OPT_ATOM_A] = new_value(opt);
            note_change(opt);
        }
    }

    // jset #0 is never true. (jset with all bits is not always true: A may
    // be 0.)
    if (branch->opcode == (BPF_JMP | BPF_JSET | BPF_K) && branch->k == 0)
        b->true_edge.successor = b->false_edge.successor;

    if ((branch->opcode & BPF_X) && opt_is_constant(opt, values[OPT_ATOM_X])) {
        branch->opcode &= ~BPF_X;
        branch->k = opt_constant_of(opt, values[OPT_ATOM_X]);
    }

    if (!(branch->opcode & BPF_X) && opt_is_constant(opt, values[OPT_ATOM_A])) {
        bool outcome = branch_outcome(branch->opcode, opt_constant_of(opt, values[OPT_ATOM_A]), branch->k);
        if (b->true_edge.successor != b->false_edge.successor)
            note_change(opt);
        if (outcome)
            b->false_edge.successor = b->true_edge.successor;
        else
            b->true_edge.successor = b->false_edge.successor;
    }
}

void opt_remove_dead_stores(optimizer_state* opt, cg_block* b)
{
    // pending[atom] counts only while the atom's bit is set in `waiting`.
    cg_stmt* pending[CG_ATOM_COUNT];
    uint32_t waiting = 0;
    auto read = [&](const cg_stmt* s) {
        int atom = opt_atom_read(s);
        if (atom == OPT_ATOM_A_AND_X)
            waiting &= ~(uint32_t{1} << OPT_ATOM_A | uint32_t{1} << OPT_ATOM_X);
        else if (atom >= 0 && atom < CG_ATOM_COUNT)
            waiting &= ~(uint32_t{1} << atom);
    };
    for (cg_stmt_list* node = next_live(b->statements); node != nullptr; node = next_live(node->next)) {
        read(&node->s);
        int written = opt_atom_written(&node->s);
        if (written < 0 || written >= CG_ATOM_COUNT)
            continue;
        if (waiting & (uint32_t{1} << written)) {
            pending[written]->opcode = OPT_NOP;
            note_change(opt);
        }
        pending[written] = &node->s;
        waiting |= uint32_t{1} << written;
    }
    if ((b->branch.opcode & 0x07) == BPF_JMP)
        read(&b->branch);
    for (uint32_t dead = waiting & ~b->out_use; dead != 0; dead &= dead - 1) {
        int atom = __builtin_ctz(dead);
        pending[atom]->opcode = OPT_NOP;
        b->values[atom] = 0;
        note_change(opt);
    }
}

// --- Blocks and passes ------------------------------------------------------------------

namespace
{

void entry_values(const cg_block* b, uint32_t* values)
{
    const cg_edge* first = b->incoming;
    if (first == nullptr) {
        memset(values, 0, CG_ATOM_COUNT * sizeof(uint32_t));
        return;
    }
    memcpy(values, first->predecessor->values, CG_ATOM_COUNT * sizeof(uint32_t));
    for (const cg_edge* e = first->next; e != nullptr; e = e->next) {
        for (int atom = 0; atom < CG_ATOM_COUNT; ++atom) {
            if (values[atom] != e->predecessor->values[atom])
                values[atom] = 0;
        }
    }
}

bool returns_constant(const cg_block* b)
{
    return b->branch.opcode == (BPF_RET | BPF_K);
}

void simplify_statements(optimizer_state* opt, cg_block* b, int rewriting);

void finish_block(optimizer_state* opt, cg_block* b)
{
    if (!(b->branch.opcode & BPF_X))
        b->output_value = static_cast<int>(constant_value(opt, b->branch.k));
    else
        b->output_value = static_cast<int>(b->values[OPT_ATOM_X]);
    b->true_edge.code = b->branch.opcode;
    b->false_edge.code = -b->branch.opcode;
}

} // namespace

void opt_simplify_block(optimizer_state* opt, cg_block* b, int rewriting)
{
    // Nothing reads the values of a return block that neither has
    // statements nor returns a register, and it has nothing to simplify.
    if (opt_is_return(b) && b->statements == nullptr && b->in_use == 0) {
        finish_block(opt, b);
        b->local_use = 0;
        return;
    }
    cg_block* on_true = b->true_edge.successor;
    cg_block* on_false = b->false_edge.successor;
    simplify_statements(opt, b, rewriting);
    if (b->true_edge.successor != on_true || b->false_edge.successor != on_false)
        opt->edges_moved = 1;
    // The code is final for this pass; it is still in cache.
    b->local_use = opt_block_local_use(opt, b);
}

namespace
{

void simplify_statements(optimizer_state* opt, cg_block* b, int rewriting)
{
    uint32_t* values = b->values;
    entry_values(b, values);
    uint32_t a_entry = values[OPT_ATOM_A];
    uint32_t x_entry = values[OPT_ATOM_X];

    // Jumps inside the list make its statements conditional: the block is
    // left as it is, and what it writes is unknown afterwards.
    if (opt_has_local_jumps(opt, b)) {
        for (cg_stmt_list* node = next_live(b->statements); node != nullptr; node = next_live(node->next)) {
            int written = opt_atom_written(&node->s);
            if (written >= 0 && written < CG_ATOM_COUNT)
                values[written] = new_value(opt);
        }
        finish_block(opt, b);
        return;
    }

    for (cg_stmt_list* node = b->statements; node != nullptr; node = node->next) {
        if (node->s.opcode != OPT_NOP)
            opt_simplify_statement(opt, &node->s, values, rewriting);
    }

    bool unchanged = b->out_use == 0 && a_entry != 0 && values[OPT_ATOM_A] == a_entry && x_entry != 0 &&
                     values[OPT_ATOM_X] == x_entry;
    if (rewriting && (unchanged || (opt_is_return(b) && returns_constant(b)))) {
        if (b->statements != nullptr) {
            b->statements = nullptr;
            note_change(opt);
        }
    } else {
        opt_peephole(opt, b);
        opt_remove_dead_stores(opt, b);
    }
    finish_block(opt, b);
}

} // namespace

void opt_pass(optimizer_state* opt, int rewriting)
{
    opt_reset_values(opt);
    opt->edges_moved = 0;
    // The incoming lists are made in the same sweep: a block's predecessors
    // all come before it, and its edges are linked before its own rewrites
    // can move them. The branch rewriting counts the incoming edges of the
    // blocks still reached; until an edge moves, those are all of them.
    int mark = ++opt->program->current_mark;
    opt->reachable_mark = mark;
    if (!rewriting)
        memset(opt->in_degree, 0, opt->n_blocks * sizeof(uint32_t));
    opt_sweep_down(opt, 0, [&](cg_block* b) {
        b->mark = mark;
        if (b->level >= 1) {
            opt_link_block_edges(b);
            if (!rewriting) {
                ++opt->in_degree[b->true_edge.successor->id];
                ++opt->in_degree[b->false_edge.successor->id];
            }
        }
        opt_simplify_block(opt, b, rewriting);
    });
    // Every block the next pass reaches was simplified here.
    opt->local_use_known = 1;
    if (!rewriting)
        opt_rewrite_branches(opt);
}
