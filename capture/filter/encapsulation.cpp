// Encapsulations that move the compiler's idea of where the following
// headers are: VLAN tags, MPLS labels, PPPoE sessions and Geneve tunnels.
// The moves happen as the primitives are compiled, in the order of the text,
// and are never undone within one expression.
#include "capture/filter/compiler.h"
#include "capture/registries/ethertypes.h"
#include "capture/registries/ip_protocols.h"
#include "capture/registries/ppp_protocols.h"

namespace
{

constexpr uint32_t MAX_VLAN_ID = 4095;
constexpr uint32_t MAX_MPLS_LABEL = 0xfffff;
constexpr uint32_t MAX_PPPOE_SESSION = 65535;
constexpr uint32_t MAX_GENEVE_VNI = 0xffffff;

constexpr uint32_t GENEVE_PORT = 6081;

// Linux ancillary loads: the tag taken out of the frame, and whether there was one.
constexpr uint32_t ANCILLARY_VLAN_TAG = 0xfffff02c;
constexpr uint32_t ANCILLARY_VLAN_TAG_PRESENT = 0xfffff030;

cg_stmt_list* stmt(compiler_state* state, int opcode, uint32_t k = 0)
{
    return cg_new_stmt_k(state, opcode, k);
}

uint32_t reg_k(int reg)
{
    return static_cast<uint32_t>(reg);
}

// --- VLAN ----------------------------------------------------------------------

cg_block* gen_vlan_tpid_test(compiler_state* state)
{
    return any_of({
        gen_link_type_test(state, ethertype_vlan),
        gen_link_type_test(state, ethertype_qinq),
        gen_link_type_test(state, ethertype_vlan_9100),
    });
}

// Built before the offsets move, so it reads the tag control field right
// behind the tag protocol identifier.
cg_block* gen_vlan_id_test(compiler_state* state, uint32_t vid)
{
    if (vid > MAX_VLAN_ID)
        cg_raise_error(state, "VLAN tag %u greater than maximum %u", vid, MAX_VLAN_ID);
    return gen_compare_masked(state, ANCHOR_NETWORK, 0, BPF_H, vid, 0x0fff);
}

cg_block* gen_vlan_header_test(compiler_state* state, uint32_t vid, int has_id)
{
    cg_block* t = gen_vlan_tpid_test(state);
    if (has_id)
        t = all_of({t, gen_vlan_id_test(state, vid)});
    state->link_payload.constant_part += 4;
    state->link_type_field.constant_part += 4;
    return t;
}

void add_to_offset_register(compiler_state* state, header_offset* offset, uint32_t n, stmt_builder* list)
{
    offset->is_variable = 1;
    if (offset->reg == -1)
        offset->reg = scratch_alloc(state);
    list->add(BPF_LD | BPF_MEM, reg_k(offset->reg));
    list->add(BPF_ALU | BPF_ADD | BPF_K, n);
    list->add(BPF_ST, reg_k(offset->reg));
}

// The payload and type-field offsets grow by 4 at run time, exactly when
// the in-packet tag test t runs.
void shift_offsets_for_vlan(compiler_state* state, cg_block* t)
{
    state->vlan_offset_variable = 1;
    stmt_builder shift{state};
    add_to_offset_register(state, &state->link_payload, 4, &shift);
    add_to_offset_register(state, &state->link_type_field, 4, &shift);
    cg_block* first = t->head;
    shift.tail->next = first->statements;
    first->statements = shift.head;
}

// The identifier test v reads the tag from the ancillary data when the
// kernel took it out of the frame, else from the frame.
void gen_vlan_aux_branch(compiler_state* state, cg_block* v)
{
    cg_stmt_list* own = v->statements;
    uint32_t own_count = cg_live_stmt_count(own);
    stmt_builder b{state};
    b.add(BPF_LD | BPF_B | BPF_ABS, ANCILLARY_VLAN_TAG_PRESENT);
    cg_stmt_list* tag_present = b.add(BPF_JMP | BPF_JEQ | BPF_K, 1);
    cg_stmt_list* aux_tag = b.add(BPF_LD | BPF_B | BPF_ABS, ANCILLARY_VLAN_TAG);
    b.add(BPF_JMP | BPF_JA, own_count - 1);
    tag_present->s.jump_true = aux_tag;
    tag_present->s.jump_false = own;
    b.tail->next = own;
    v->statements = b.head;
    // The optimizer does not follow jumps inside a block.
    state->no_optimize = 1;
}

cg_block* gen_vlan_aux_test(compiler_state* state, uint32_t vid, int has_id)
{
    cg_block* in_aux = cg_new_block(state, BPF_JMP | BPF_JEQ | BPF_K);
    in_aux->statements = stmt(state, BPF_LD | BPF_B | BPF_ABS, ANCILLARY_VLAN_TAG_PRESENT);
    in_aux->branch.k = 1;
    cg_block* t = gen_vlan_tpid_test(state);
    cg_block* v = has_id ? gen_vlan_id_test(state, vid) : nullptr;
    shift_offsets_for_vlan(state, t);
    gen_disjoin(in_aux, t);
    if (!has_id)
        return t;
    gen_vlan_aux_branch(state, v);
    gen_conjoin(t, v);
    return v;
}

// --- Geneve ---------------------------------------------------------------------

using port_generator = cg_block* (*)(compiler_state* state, uint32_t port, int transport, int direction);

cg_block* gen_geneve_port_vni_test(compiler_state* state, port_generator port_test, int anchor, uint32_t vni,
                                   int has_vni)
{
    cg_block* t = port_test(state, GENEVE_PORT, ip_protocol_udp, DIR_DST);
    // Version 0 in the top two bits of the first Geneve byte.
    t = all_of({t, gen_compare_masked(state, anchor, 8, BPF_B, 0, 0xc0)});
    if (has_vni) {
        if (vni > MAX_GENEVE_VNI)
            cg_raise_error(state, "Geneve VNI %u greater than maximum %u", vni, MAX_GENEVE_VNI);
        t = all_of({t, gen_compare_masked(state, anchor, 12, BPF_W, vni << 8, 0xffffff00)});
    }
    return t;
}

// Leaves in A and X the UDP header's position relative to the constant
// network-layer position.
cg_block* gen_geneve_ipv4_test(compiler_state* state, uint32_t vni, int has_vni)
{
    cg_block* t = gen_geneve_port_vni_test(state, gen_ipv4_port_test, ANCHOR_IPV4_TRANSPORT, vni, has_vni);
    cg_block* position = cg_new_block(state, BPF_JMP | BPF_JEQ | BPF_X);
    position->statements = chain_stmts(gen_load_ipv4_header_length(state), stmt(state, BPF_OP_TXA));
    return all_of({t, position});
}

cg_block* gen_geneve_ipv6_test(compiler_state* state, uint32_t vni, int has_vni)
{
    cg_block* t = gen_geneve_port_vni_test(state, gen_ipv6_port_test, ANCHOR_IPV6_TRANSPORT, vni, has_vni);
    stmt_builder b{state};
    cg_stmt_list* payload = gen_load_offset_register(state, &state->link_payload);
    if (payload != nullptr) {
        b.add(payload);
        b.add(BPF_LD | BPF_IMM, 40);
        b.add(BPF_ALU | BPF_ADD | BPF_X);
    } else {
        b.add(BPF_LD | BPF_IMM, 40);
    }
    b.add(BPF_OP_TAX);
    cg_block* position = cg_new_block(state, BPF_JMP | BPF_JEQ | BPF_X);
    position->statements = b.head;
    return all_of({t, position});
}

// Runs with A holding the UDP header's position from the test before; moves
// the link layer into the Geneve payload.
cg_stmt_list* gen_geneve_offset_code(compiler_state* state)
{
    stmt_builder b{state};
    b.add(BPF_ALU | BPF_ADD | BPF_K, state->link_payload.constant_part + state->network_offset + 8);
    b.add(BPF_OP_TAX);

    // The type-field register starts at the Geneve protocol type.
    b.add(BPF_ALU | BPF_ADD | BPF_K, 2);
    state->link_type_field = {1, 0, scratch_alloc(state)};
    b.add(BPF_ST, reg_k(state->link_type_field.reg));

    // Options are counted in 4-byte words in the low six bits of byte 0.
    b.add(BPF_LD | BPF_B | BPF_IND, 0);
    b.add(BPF_ALU | BPF_AND | BPF_K, 63);
    b.add(BPF_ALU | BPF_MUL | BPF_K, 4);
    b.add(BPF_ALU | BPF_ADD | BPF_K, 8);
    b.add(BPF_ALU | BPF_ADD | BPF_X);

    state->prev_link_type = state->link_type;
    state->prev_link_header = state->link_header;
    state->link_type = DLT_EN10MB;
    state->link_header = {1, 0, scratch_alloc(state)};
    state->in_geneve = 0;
    b.add(BPF_ST, reg_k(state->link_header.reg));
    state->no_optimize = 1;

    b.add(BPF_LD | BPF_H | BPF_IND, 2);
    b.add(BPF_LDX | BPF_MEM, reg_k(state->link_header.reg));
    cg_stmt_list* carries_ethernet = b.add(BPF_JMP | BPF_JEQ | BPF_K, ethertype_transparent_bridging);
    cg_stmt_list* ethernet = b.add(BPF_OP_TXA);
    b.add(BPF_ALU | BPF_ADD | BPF_K, 12);
    b.add(BPF_ST, reg_k(state->link_type_field.reg));
    b.add(BPF_ALU | BPF_ADD | BPF_K, 2);
    b.add(BPF_OP_TAX);

    state->link_payload = {1, 0, scratch_alloc(state)};
    state->network_offset = 0;
    cg_stmt_list* store_payload = b.add(BPF_STX, reg_k(state->link_payload.reg));
    carries_ethernet->s.jump_true = ethernet;
    carries_ethernet->s.jump_false = store_payload;
    return b.head;
}

} // namespace

cg_block* gen_vlan_test(compiler_state* state, uint32_t id, int has_id)
{
    return cg_entry(state, [&]() -> cg_block* {
        if (state->mpls_depth > 0)
            cg_raise_error(state, "no VLAN match after MPLS");
        cg_block* t;
        if (is_ethernet_family(state->link_type)) {
            bool aux_possible = state->vlan_depth == 0 && !state->link_header.is_variable &&
                                state->link_header.constant_part == state->outermost_link_header.constant_part &&
                                (state->handle->codegen_flags & PCAP_CODEGEN_VLAN_AUX) != 0;
            t = aux_possible ? gen_vlan_aux_test(state, id, has_id) : gen_vlan_header_test(state, id, has_id);
        } else if (is_80211_header_family(state->link_type)) {
            t = gen_vlan_header_test(state, id, has_id);
        } else {
            cg_raise_link_error(state, "no VLAN support for %s", pcap_datalink_description_or_number(state->link_type));
        }
        state->vlan_depth += 1;
        return t;
    });
}

cg_block* gen_mpls_test(compiler_state* state, uint32_t label, int has_label)
{
    return cg_entry(state, [&]() -> cg_block* {
        cg_block* t;
        if (state->mpls_depth > 0) {
            // The label before is not the bottom of the stack.
            t = gen_compare_masked(state, ANCHOR_PREV_MPLS_HEADER, 2, BPF_B, 0, 0x01);
        } else if (is_ethernet_family(state->link_type) || state->link_type == DLT_C_HDLC || state->link_type == 112) {
            t = gen_link_type_test(state, ethertype_mpls_unicast);
        } else if (state->link_type == DLT_PPP) {
            t = gen_link_type_test(state, ppp_protocol_mpls_unicast);
        } else {
            cg_raise_link_error(state, "no MPLS support for %s", pcap_datalink_description_or_number(state->link_type));
        }
        if (has_label) {
            if (label > MAX_MPLS_LABEL)
                cg_raise_error(state, "MPLS label %u greater than maximum %u", label, MAX_MPLS_LABEL);
            t = all_of({t, gen_compare_masked(state, ANCHOR_NETWORK, 0, BPF_W, label << 12, 0xfffff000)});
        }
        state->network_offset += 4;
        state->network_offset_nosnap += 4;
        state->mpls_depth += 1;
        return t;
    });
}

cg_block* gen_pppoe_discovery_test(compiler_state* state)
{
    return cg_entry(state, [&] { return gen_link_type_test(state, ethertype_pppoe_discovery); });
}

cg_block* gen_pppoe_session_test(compiler_state* state, uint32_t session, int has_session)
{
    return cg_entry(state, [&] {
        cg_block* t = gen_link_type_test(state, ethertype_pppoe_session);
        if (has_session) {
            if (session > MAX_PPPOE_SESSION)
                cg_raise_error(state, "PPPoE session number %u greater than maximum %u", session, MAX_PPPOE_SESSION);
            t = all_of({t, gen_compare_masked(state, ANCHOR_NETWORK, 0, BPF_W, session, 0xffff)});
        }
        // The PPP header's offsets share the payload's run-time part, so the
        // payload needs its register now: copies made without one would each
        // get a register that nothing fills.
        if (state->link_payload.is_variable && state->link_payload.reg == -1)
            state->link_payload.reg = scratch_alloc(state);
        state->prev_link_type = state->link_type;
        state->prev_link_header = state->link_header;
        state->link_type = DLT_PPP;
        state->link_header = {state->link_payload.is_variable,
                              state->link_payload.constant_part + state->network_offset + 6, state->link_payload.reg};
        state->in_geneve = 0;
        state->link_type_field = state->link_header;
        state->link_payload.constant_part = state->link_header.constant_part + 2;
        state->network_offset = 0;
        state->network_offset_nosnap = 0;
        return t;
    });
}

cg_block* gen_geneve_test(compiler_state* state, uint32_t vni, int has_vni)
{
    return cg_entry(state, [&] {
        cg_block* t = any_of({gen_geneve_ipv4_test(state, vni, has_vni), gen_geneve_ipv6_test(state, vni, has_vni)});
        cg_stmt_list* s = gen_geneve_offset_code(state);
        cg_block* offsets = gen_always_true(state);
        offsets->statements = chain_stmts(s, offsets->statements);
        t = all_of({t, offsets});
        state->in_geneve = 1;
        return t;
    });
}

// True when the Geneve packet carried an Ethernet frame: only then did the
// offset code move the payload past an inner Ethernet header.
cg_block* gen_geneve_inner_link_check(compiler_state* state)
{
    cg_block* b = cg_new_block(state, BPF_JMP | BPF_JEQ | BPF_X);
    b->statements = stmt(state, BPF_LD | BPF_MEM, reg_k(state->link_header.reg));
    append_stmts(b->statements, stmt(state, BPF_LDX | BPF_MEM, reg_k(state->link_payload.reg)));
    gen_negate(b);
    return b;
}
