// Computed values: packet data relative to a protocol layer, the packet
// length, constants and operators, the relations between them, and the
// 'less', 'greater' and 'byte' primitives.
#include "capture/filter/compiler.h"

namespace
{

cg_stmt_list* stmt(compiler_state* state, int opcode, uint32_t k = 0)
{
    return cg_new_stmt_k(state, opcode, k);
}

uint32_t reg_k(int reg)
{
    return static_cast<uint32_t>(reg);
}

arith_expr* new_arith(compiler_state* state, cg_stmt_list* statements, int reg)
{
    arith_expr* a = static_cast<arith_expr*>(cg_pool_alloc(state, sizeof(arith_expr)));
    a->statements = statements;
    a->reg = reg;
    return a;
}

// Both sets of checks in order, or the one that exists.
cg_block* join_checks(cg_block* first, cg_block* second)
{
    if (first == nullptr)
        return second;
    if (second == nullptr)
        return first;
    gen_conjoin(first, second);
    return second;
}

int load_size(compiler_state* state, int size)
{
    switch (size) {
    case 1:
        return BPF_B;
    case 2:
        return BPF_H;
    case 4:
        return BPF_W;
    default:
        cg_raise_error(state, "data size must be 1, 2, or 4");
    }
}

// X := the index plus the variable part of the header offset, if any.
cg_stmt_list* index_into_x(compiler_state* state, header_offset* off, const arith_expr* index)
{
    cg_stmt_list* s = gen_load_offset_register(state, off);
    if (s == nullptr)
        return stmt_load_x_scratch(state, index);
    append_stmts(s, stmt_load_a_scratch(state, index));
    append_stmts(s, stmt(state, BPF_ALU | BPF_ADD | BPF_X));
    append_stmts(s, stmt(state, BPF_OP_TAX));
    return s;
}

bool is_network_layer(int protocol)
{
    switch (protocol) {
    case PROTO_IP:
    case PROTO_ARP:
    case PROTO_RARP:
    case PROTO_ATALK:
    case PROTO_DECNET:
    case PROTO_LAT:
    case PROTO_SCA:
    case PROTO_MOPRC:
    case PROTO_MOPDL:
    case PROTO_IP6:
        return true;
    default:
        return false;
    }
}

// Transport headers found behind an IPv4 header only.
bool is_ipv4_transport(int protocol)
{
    switch (protocol) {
    case PROTO_SCTP:
    case PROTO_TCP:
    case PROTO_UDP:
    case PROTO_ICMP:
    case PROTO_IGMP:
    case PROTO_IGRP:
    case PROTO_PIM:
    case PROTO_VRRP:
    case PROTO_CARP:
        return true;
    default:
        return false;
    }
}

// Only a bare constant on the right is refused: its statements are ld #k and
// the store of it. Anything computed is left to run time.
bool constant_operand(const arith_expr* a, uint32_t* k)
{
    const cg_stmt_list* s = a->statements;
    if (a->checks != nullptr || s == nullptr || s->s.opcode != (BPF_LD | BPF_IMM) || s->next == nullptr ||
        s->next->s.opcode != BPF_ST || s->next->next != nullptr)
        return false;
    *k = s->s.k;
    return true;
}

void refuse_constant_operand(compiler_state* state, int code, const arith_expr* right)
{
    uint32_t k;
    if (!constant_operand(right, &k))
        return;
    if (code == BPF_DIV && k == 0)
        cg_raise_error(state, "division by zero");
    if (code == BPF_MOD && k == 0)
        cg_raise_error(state, "modulus by zero");
    if ((code == BPF_LSH || code == BPF_RSH) && k > 31)
        cg_raise_error(state, "shift by more than 31 bits");
}

} // namespace

cg_stmt_list* stmt_load_a_scratch(compiler_state* state, const arith_expr* a)
{
    return stmt(state, BPF_LD | BPF_MEM, reg_k(a->reg));
}

cg_stmt_list* stmt_load_x_scratch(compiler_state* state, const arith_expr* a)
{
    return stmt(state, BPF_LDX | BPF_MEM, reg_k(a->reg));
}

// --- Values --------------------------------------------------------------------

arith_expr* gen_constant_value_internal(compiler_state* state, uint32_t n)
{
    int reg = scratch_alloc(state);
    cg_stmt_list* s = stmt(state, BPF_LD | BPF_IMM, n);
    append_stmts(s, stmt(state, BPF_ST, reg_k(reg)));
    return new_arith(state, s, reg);
}

arith_expr* gen_packet_load_internal(compiler_state* state, int protocol, arith_expr* index, int size)
{
    int reg = scratch_alloc(state);
    scratch_free(state, index->reg);
    int width = load_size(state, size);
    cg_stmt_list* s;
    if (protocol == PROTO_LINK) {
        s = index_into_x(state, &state->link_header, index);
        append_stmts(s, stmt(state, BPF_LD | BPF_IND | width, state->link_header.constant_part));
    } else if (is_network_layer(protocol)) {
        require_network_layer(state);
        s = index_into_x(state, &state->link_payload, index);
        append_stmts(s,
                     stmt(state, BPF_LD | BPF_IND | width, state->link_payload.constant_part + state->network_offset));
        index->checks = join_checks(index->checks, gen_protocol_keyword_test(state, protocol));
    } else if (is_ipv4_transport(protocol)) {
        s = gen_load_ipv4_header_length(state);
        append_stmts(s, stmt_load_a_scratch(state, index));
        append_stmts(s, stmt(state, BPF_ALU | BPF_ADD | BPF_X));
        append_stmts(s, stmt(state, BPF_OP_TAX));
        append_stmts(s,
                     stmt(state, BPF_LD | BPF_IND | width, state->link_payload.constant_part + state->network_offset));
        // Checked in the order IPv4, the index's checks, the protocol, not a later fragment.
        cg_block* transport = all_of({gen_protocol_keyword_test(state, protocol), gen_first_fragment_test(state)});
        cg_block* checks = join_checks(index->checks, transport);
        index->checks = join_checks(gen_protocol_keyword_test(state, PROTO_IP), checks);
    } else if (protocol == PROTO_ICMP6) {
        // The fixed header only: extension headers are not skipped.
        require_network_layer(state);
        s = index_into_x(state, &state->link_payload, index);
        append_stmts(
            s, stmt(state, BPF_LD | BPF_IND | width, state->link_payload.constant_part + state->network_offset + 40));
        cg_block* next_header = gen_compare_eq(state, ANCHOR_NETWORK, 6, BPF_B, 58);
        cg_block* icmp6 = join_checks(gen_protocol_keyword_test(state, PROTO_IP6), next_header);
        index->checks = join_checks(index->checks, icmp6);
    } else if (protocol == PROTO_RADIO) {
        int link_type = state->link_type;
        if (link_type != DLT_IEEE802_11_RADIO_AVS && link_type != DLT_IEEE802_11_RADIO && link_type != DLT_PRISM_HEADER)
            cg_raise_link_error(state, "radio information not present in capture");
        s = stmt_load_x_scratch(state, index);
        append_stmts(s, stmt(state, BPF_LD | BPF_IND | width, 0));
    } else {
        cg_raise_error(state, "unsupported index operation");
    }
    index->statements = chain_stmts(index->statements, s);
    append_stmts(index->statements, stmt(state, BPF_ST, reg_k(reg)));
    index->reg = reg;
    return index;
}

cg_block* gen_relation_internal(compiler_state* state, int code, arith_expr* a0, arith_expr* a1, int reversed)
{
    cg_stmt_list* s = chain_stmts(a0->statements, a1->statements);
    append_stmts(s, stmt_load_x_scratch(state, a1));
    append_stmts(s, stmt_load_a_scratch(state, a0));
    cg_block* b;
    if (code == BPF_JEQ) {
        append_stmts(s, stmt(state, BPF_ALU | BPF_SUB | BPF_X));
        b = cg_new_block(state, BPF_JMP | BPF_JEQ | BPF_K);
        b->branch.k = 0;
    } else {
        b = cg_new_block(state, BPF_JMP | code | BPF_X);
    }
    b->statements = s;
    if (reversed)
        gen_negate(b);
    scratch_free(state, a0->reg);
    scratch_free(state, a1->reg);
    cg_block* checks = join_checks(a0->checks, a1->checks);
    return gen_conjoin_optional(checks, b);
}

cg_block* gen_length_test(compiler_state* state, int jump_kind, uint32_t n)
{
    cg_block* b = cg_new_block(state, BPF_JMP | jump_kind | BPF_K);
    b->statements = stmt(state, BPF_LD | BPF_W | BPF_LEN);
    b->branch.k = n;
    return b;
}

// --- Grammar entries ----------------------------------------------------------------

arith_expr* gen_packet_load(compiler_state* state, int protocol, arith_expr* index, int size)
{
    return cg_entry(state, [&] { return gen_packet_load_internal(state, protocol, index, size); });
}

cg_block* gen_relation(compiler_state* state, int code, arith_expr* a0, arith_expr* a1, int reversed)
{
    return cg_entry(state, [&] { return gen_relation_internal(state, code, a0, a1, reversed); });
}

arith_expr* gen_packet_length_value(compiler_state* state)
{
    return cg_entry(state, [&] {
        int reg = scratch_alloc(state);
        cg_stmt_list* s = stmt(state, BPF_LD | BPF_W | BPF_LEN);
        append_stmts(s, stmt(state, BPF_ST, reg_k(reg)));
        return new_arith(state, s, reg);
    });
}

arith_expr* gen_constant_value(compiler_state* state, uint32_t n)
{
    return cg_entry(state, [&] { return gen_constant_value_internal(state, n); });
}

arith_expr* gen_arith_negate(compiler_state* state, arith_expr* a)
{
    return cg_entry(state, [&] {
        append_stmts(a->statements, stmt_load_a_scratch(state, a));
        append_stmts(a->statements, stmt(state, BPF_ALU | BPF_NEG));
        append_stmts(a->statements, stmt(state, BPF_ST, reg_k(a->reg)));
        return a;
    });
}

arith_expr* gen_arith_binary(compiler_state* state, int code, arith_expr* a0, arith_expr* a1)
{
    return cg_entry(state, [&] {
        refuse_constant_operand(state, code, a1);
        cg_stmt_list* s = chain_stmts(a0->statements, a1->statements);
        append_stmts(s, stmt_load_x_scratch(state, a1));
        append_stmts(s, stmt_load_a_scratch(state, a0));
        append_stmts(s, stmt(state, BPF_ALU | code | BPF_X));
        scratch_free(state, a0->reg);
        scratch_free(state, a1->reg);
        a0->reg = scratch_alloc(state);
        append_stmts(s, stmt(state, BPF_ST, reg_k(a0->reg)));
        a0->statements = s;
        a0->checks = join_checks(a0->checks, a1->checks);
        return a0;
    });
}

cg_block* gen_length_at_least(compiler_state* state, uint32_t n)
{
    return cg_entry(state, [&] { return gen_length_test(state, BPF_JGE, n); });
}

cg_block* gen_length_at_most(compiler_state* state, uint32_t n)
{
    return cg_entry(state, [&] {
        cg_block* b = gen_length_test(state, BPF_JGT, n);
        gen_negate(b);
        return b;
    });
}

cg_block* gen_byte_test(compiler_state* state, int op, uint32_t offset, uint32_t value)
{
    return cg_entry(state, [&]() -> cg_block* {
        switch (op) {
        case '=':
            return gen_compare_eq(state, ANCHOR_LINK_HEADER, offset, BPF_B, value);
        case '<':
            return gen_compare_lt(state, ANCHOR_LINK_HEADER, offset, BPF_B, value);
        case '>':
            return gen_compare_gt(state, ANCHOR_LINK_HEADER, offset, BPF_B, value);
        case '&':
        case '|': {
            cg_stmt_list* s = gen_load_relative(state, ANCHOR_LINK_HEADER, offset, BPF_B);
            append_stmts(s, stmt(state, BPF_ALU | (op == '&' ? BPF_AND : BPF_OR) | BPF_K, value));
            cg_block* b = cg_new_block(state, BPF_JMP | BPF_JEQ | BPF_K);
            b->statements = s;
            b->branch.k = 0;
            gen_negate(b);
            return b;
        }
        default:
            cg_syntax_error(state);
        }
    });
}
