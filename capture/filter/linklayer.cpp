// Where each link type puts its header, type field, payload and network
// header, the loads relative to them, and the run-time code for headers whose
// length is only known from the packet.
#include "capture/filter/compiler.h"

namespace
{

struct link_layout {
    uint32_t type_field;
    uint32_t payload;
    uint32_t network;
    uint32_t network_nosnap;
    bool payload_variable;
};

constexpr uint32_t N = NO_OFFSET;

struct link_layout_row {
    int link_types[6];
    link_layout layout;
};

// Link types without a row in 104..289 have no usable offsets; below 104 and
// above 289 a missing row is an error.
constexpr link_layout_row link_layouts[] = {
    {{DLT_NULL, DLT_LOOP, -1}, {0, 4, 0, 0, false}},
    {{DLT_EN10MB, -1}, {12, 14, 0, 3, false}},
    {{DLT_IEEE802, -1}, {14, 14, 8, 3, false}},
    {{DLT_ARCNET, -1}, {2, 6, 0, 0, false}},
    {{DLT_SLIP, -1}, {N, 16, 0, 0, false}},
    {{DLT_PPP, DLT_PPP_SERIAL, DLT_C_HDLC, 112, DLT_PPP_PPPD, -1}, {2, 4, 0, 0, false}},
    {{DLT_FDDI, -1}, {13, 13, 8, 3, false}},
    {{DLT_ATM_RFC1483, DLT_ATM_CLIP, -1}, {0, 0, 8, 3, false}},
    {{DLT_RAW, DLT_IPV4, DLT_IPV6, -1}, {N, 0, 0, 0, false}},
    {{DLT_SLIP_BSDOS, -1}, {N, 24, 0, 0, false}},
    {{DLT_PPP_BSDOS, -1}, {5, 24, 0, 0, false}},
    {{DLT_PPP_ETHER, -1}, {6, 8, 0, 0, false}},
    {{DLT_SYMANTEC_FIREWALL, -1}, {6, 44, 0, 0, false}},
    {{DLT_IEEE802_11, -1}, {24, 0, 8, 3, true}},
    {{DLT_FRELAY, -1}, {N, 0, 0, 0, false}},
    {{DLT_ENC, -1}, {0, 12, 0, 0, false}},
    {{DLT_LINUX_SLL, -1}, {14, 16, 0, 0, false}},
    {{DLT_LTALK, -1}, {N, 0, 0, 0, false}},
    {{DLT_PFLOG, -1}, {0, 0, 0, 0, true}},
    {{DLT_PRISM_HEADER, DLT_IEEE802_11_RADIO, DLT_IEEE802_11_RADIO_AVS, DLT_PPI, -1}, {24, 0, 8, 3, true}},
    {{DLT_IP_OVER_FC, -1}, {16, 16, 8, 3, false}},
    {{DLT_SUNATM, -1}, {4, 4, 8, 3, false}},
    {{DLT_ARCNET_LINUX, -1}, {4, 8, 0, 0, false}},
    {{DLT_JUNIPER_MLPPP, DLT_JUNIPER_MLFR, DLT_JUNIPER_MFR, DLT_JUNIPER_PPP, DLT_JUNIPER_FRELAY, DLT_JUNIPER_CHDLC},
     {4, 4, 0, N, false}},
    {{DLT_JUNIPER_ES, -1}, {6, N, N, N, false}},
    {{DLT_JUNIPER_GGSN, -1}, {6, 12, 0, N, false}},
    {{DLT_JUNIPER_ATM2, -1}, {8, 8, 0, 10, false}},
    {{DLT_JUNIPER_SERVICES, -1}, {12, N, N, N, false}},
    {{DLT_JUNIPER_ATM1, -1}, {4, 4, 0, 10, false}},
    {{DLT_APPLE_IP_OVER_IEEE1394, -1}, {16, 18, 0, 0, false}},
    {{DLT_MTP2_WITH_PHDR, DLT_MTP2, DLT_ERF, -1}, {N, N, N, N, false}},
    {{DLT_JUNIPER_MONITOR, -1}, {12, 12, 0, N, false}},
    {{DLT_BACNET_MS_TP, -1}, {N, N, N, N, false}},
    {{DLT_JUNIPER_PPPOE, DLT_JUNIPER_ETHER, -1}, {16, 14, 18, 21, false}},
    {{DLT_JUNIPER_PPPOE_ATM, -1}, {4, 6, 0, N, false}},
    {{DLT_MFR, -1}, {N, 0, 4, 0, false}},
    {{DLT_JUNIPER_VP, -1}, {18, N, N, N, false}},
    {{DLT_JUNIPER_ISM, -1}, {8, N, N, N, false}},
    {{DLT_JUNIPER_ST, -1}, {18, N, N, N, false}},
    {{DLT_AX25_KISS, -1}, {N, N, N, N, false}},
    {{DLT_IPNET, -1}, {1, 24, 0, N, false}},
    {{DLT_JUNIPER_VS, DLT_JUNIPER_SRX_E2E, DLT_JUNIPER_FIBRECHANNEL, DLT_JUNIPER_ATM_CEMIC, -1}, {8, N, N, N, false}},
    {{DLT_NETANALYZER, -1}, {16, 18, 0, 3, false}},
    {{DLT_NETANALYZER_TRANSPARENT, -1}, {24, 26, 0, 3, false}},
    {{DLT_PFSYNC, -1}, {N, 4, 0, 0, false}},
    {{DLT_LINUX_SLL2, -1}, {0, 20, 0, 0, false}},
};

constexpr int FIRST_TABLED_LINK_TYPE = 104;
constexpr int LAST_TABLED_LINK_TYPE = 289;

const link_layout* find_layout(int link_type)
{
    for (const link_layout_row& row : link_layouts) {
        for (int type : row.link_types) {
            if (type == -1)
                break;
            if (type == link_type)
                return &row.layout;
        }
    }
    return nullptr;
}

bool has_radio_header(int link_type)
{
    return link_type == DLT_PRISM_HEADER || link_type == DLT_IEEE802_11_RADIO ||
           link_type == DLT_IEEE802_11_RADIO_AVS || link_type == DLT_PPI;
}

header_offset fixed_offset(uint32_t constant)
{
    return {0, constant, -1};
}

} // namespace

bool is_ethernet_family(int link_type)
{
    return link_type == DLT_EN10MB || link_type == DLT_NETANALYZER || link_type == DLT_NETANALYZER_TRANSPARENT;
}

bool is_80211_header_family(int link_type)
{
    return link_type == DLT_IEEE802_11 || link_type == DLT_PRISM_HEADER || link_type == DLT_IEEE802_11_RADIO ||
           link_type == DLT_IEEE802_11_RADIO_AVS;
}

bool is_80211_family(int link_type)
{
    return link_type == DLT_IEEE802_11 || has_radio_header(link_type);
}

bool is_juniper(int link_type)
{
    switch (link_type) {
    case DLT_JUNIPER_MLPPP:
    case DLT_JUNIPER_MLFR:
    case DLT_JUNIPER_ES:
    case DLT_JUNIPER_GGSN:
    case DLT_JUNIPER_MFR:
    case DLT_JUNIPER_ATM2:
    case DLT_JUNIPER_SERVICES:
    case DLT_JUNIPER_ATM1:
    case DLT_JUNIPER_MONITOR:
    case DLT_JUNIPER_PPPOE:
    case DLT_JUNIPER_PPPOE_ATM:
    case DLT_JUNIPER_ETHER:
    case DLT_JUNIPER_PPP:
    case DLT_JUNIPER_FRELAY:
    case DLT_JUNIPER_CHDLC:
    case DLT_JUNIPER_VP:
    case DLT_JUNIPER_ISM:
    case DLT_JUNIPER_ST:
    case DLT_JUNIPER_VS:
    case DLT_JUNIPER_SRX_E2E:
    case DLT_JUNIPER_FIBRECHANNEL:
    case DLT_JUNIPER_ATM_CEMIC:
        return true;
    default:
        return false;
    }
}

int cg_setup_link_layer(compiler_state* state, pcap_t* handle)
{
    int link_type = handle->link_type;
    state->fddi_pad = static_cast<uint32_t>(handle->fddi_pad);
    state->link_type = state->prev_link_type = state->outermost_link_type = link_type;
    state->link_header = state->prev_link_header = state->outermost_link_header = fixed_offset(0);
    state->link_payload = state->link_type_field = fixed_offset(0);
    state->is_atm = state->in_geneve = state->vlan_offset_variable = 0;
    state->mpls_depth = state->vlan_depth = 0;
    state->vpi_offset = state->vci_offset = state->atm_proto_offset = state->atm_payload_offset = NO_OFFSET;
    state->mtp2_li_offset = state->mtp2_li_hsl_offset = state->mtp3_sio_offset = NO_OFFSET;
    state->mtp3_opc_offset = state->mtp3_dpc_offset = state->mtp3_sls_offset = NO_OFFSET;

    static constexpr link_layout no_layout = {N, N, N, N, false};
    const link_layout* layout = find_layout(link_type);
    if (layout == nullptr) {
        if (link_type < FIRST_TABLED_LINK_TYPE || link_type > LAST_TABLED_LINK_TYPE) {
            cg_record_error(state, "unknown data link type %d (min %d, max %d)", link_type, FIRST_TABLED_LINK_TYPE,
                            LAST_TABLED_LINK_TYPE);
            state->error_on_link_type = 1;
            return -1;
        }
        layout = &no_layout;
    }
    state->link_type_field.constant_part = layout->type_field;
    state->link_payload.constant_part = layout->payload;
    state->link_payload.is_variable = layout->payload_variable;
    state->network_offset = layout->network;
    state->network_offset_nosnap = layout->network_nosnap;

    if (link_type == DLT_FDDI) {
        state->link_type_field.constant_part += state->fddi_pad;
        state->link_payload.constant_part += state->fddi_pad;
    }
    if (has_radio_header(link_type))
        state->link_header.is_variable = 1;
    if (link_type == DLT_NETANALYZER)
        state->link_header.constant_part = 4;
    if (link_type == DLT_NETANALYZER_TRANSPARENT)
        state->link_header.constant_part = 12;
    if (link_type == DLT_SUNATM) {
        state->is_atm = 1;
        state->vpi_offset = 1;
        state->vci_offset = 2;
        state->atm_proto_offset = 0;
        state->atm_payload_offset = 4;
    }
    struct ss7_offsets {
        int link_type;
        uint32_t li, li_hsl, sio, opc, dpc, sls;
    };
    static constexpr ss7_offsets ss7_rows[] = {
        {DLT_MTP2, 2, 4, 3, 4, 4, 7},
        {DLT_MTP2_WITH_PHDR, 6, 8, 7, 8, 8, 11},
        {DLT_ERF, 22, 24, 23, 24, 24, 27},
    };
    for (const ss7_offsets& row : ss7_rows) {
        if (row.link_type != link_type)
            continue;
        state->mtp2_li_offset = row.li;
        state->mtp2_li_hsl_offset = row.li_hsl;
        state->mtp3_sio_offset = row.sio;
        state->mtp3_opc_offset = row.opc;
        state->mtp3_dpc_offset = row.dpc;
        state->mtp3_sls_offset = row.sls;
    }
    state->prev_link_header = state->link_header;
    state->outermost_link_header = state->link_header;
    return 0;
}

// --- Loads ----------------------------------------------------------------------

cg_stmt_list* gen_load_offset_register(compiler_state* state, header_offset* off)
{
    if (!off->is_variable)
        return nullptr;
    if (off->reg == -1)
        off->reg = scratch_alloc(state);
    return cg_new_stmt_k(state, BPF_LDX | BPF_MEM, static_cast<uint32_t>(off->reg));
}

cg_stmt_list* gen_load_at_offset(compiler_state* state, header_offset* off, uint32_t offset, int size)
{
    uint32_t k = off->constant_part + offset;
    cg_stmt_list* x = gen_load_offset_register(state, off);
    if (x != nullptr)
        return chain_stmts(x, cg_new_stmt_k(state, BPF_LD | BPF_IND | size, k));
    return cg_new_stmt_k(state, BPF_LD | BPF_ABS | size, k);
}

// A link type without the field refuses the load rather than wrap the offset.
void require_offset(compiler_state* state, uint32_t offset, const char* what)
{
    if (offset == NO_OFFSET)
        cg_raise_link_error(state, "no such offset: %s has no %s",
                            pcap_datalink_description_or_number(state->link_type), what);
}

void require_network_layer(compiler_state* state)
{
    require_offset(state, state->link_payload.constant_part, "link-layer payload");
    require_offset(state, state->network_offset, "network-layer header");
}

cg_stmt_list* gen_load_ipv4_header_length(compiler_state* state)
{
    require_network_layer(state);
    uint32_t k = state->link_payload.constant_part + state->network_offset;
    cg_stmt_list* s = gen_load_offset_register(state, &state->link_payload);
    if (s == nullptr)
        return cg_new_stmt_k(state, BPF_LDX | BPF_MSH | BPF_B, k);
    append_stmts(s, cg_new_stmt_k(state, BPF_LD | BPF_IND | BPF_B, k));
    append_stmts(s, cg_new_stmt_k(state, BPF_ALU | BPF_AND | BPF_K, 0xf));
    append_stmts(s, cg_new_stmt_k(state, BPF_ALU | BPF_LSH | BPF_K, 2));
    append_stmts(s, cg_new_stmt(state, BPF_ALU | BPF_ADD | BPF_X));
    append_stmts(s, cg_new_stmt(state, BPF_OP_TAX));
    return s;
}

cg_stmt_list* gen_load_relative(compiler_state* state, int anchor, uint32_t offset, int size)
{
    switch (anchor) {
    case ANCHOR_PACKET:
        return cg_new_stmt_k(state, BPF_LD | BPF_ABS | size, offset);
    case ANCHOR_LINK_HEADER:
        return gen_load_at_offset(state, &state->link_header, offset, size);
    case ANCHOR_PREV_LINK_HEADER:
        return gen_load_at_offset(state, &state->prev_link_header, offset, size);
    case ANCHOR_LLC:
        require_offset(state, state->link_payload.constant_part, "link-layer payload");
        return gen_load_at_offset(state, &state->link_payload, offset, size);
    case ANCHOR_PREV_MPLS_HEADER:
        require_network_layer(state);
        return gen_load_at_offset(state, &state->link_payload, state->network_offset - 4 + offset, size);
    case ANCHOR_LINK_TYPE:
        require_offset(state, state->link_type_field.constant_part, "link-layer type field");
        return gen_load_at_offset(state, &state->link_type_field, offset, size);
    case ANCHOR_NETWORK:
        require_network_layer(state);
        return gen_load_at_offset(state, &state->link_payload, state->network_offset + offset, size);
    case ANCHOR_NETWORK_NOSNAP:
        require_offset(state, state->link_payload.constant_part, "link-layer payload");
        require_offset(state, state->network_offset_nosnap, "network-layer header");
        return gen_load_at_offset(state, &state->link_payload, state->network_offset_nosnap + offset, size);
    case ANCHOR_IPV4_TRANSPORT: {
        cg_stmt_list* s = gen_load_ipv4_header_length(state);
        uint32_t k = state->link_payload.constant_part + state->network_offset + offset;
        return chain_stmts(s, cg_new_stmt_k(state, BPF_LD | BPF_IND | size, k));
    }
    case ANCHOR_IPV6_TRANSPORT:
        require_network_layer(state);
        return gen_load_at_offset(state, &state->link_payload, state->network_offset + 40 + offset, size);
    default:
        return nullptr;
    }
}

// --- Run-time header lengths -------------------------------------------------------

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

cg_stmt_list* gen_pflog_header_length(compiler_state* state)
{
    if (state->link_payload.reg == -1)
        return nullptr;
    stmt_builder b{state};
    b.add(BPF_LD | BPF_B | BPF_ABS, 0);
    b.add(BPF_ALU | BPF_ADD | BPF_K, 3);
    b.add(BPF_ALU | BPF_AND | BPF_K, 0xfffffffc);
    b.add(BPF_ST, reg_k(state->link_payload.reg));
    b.add(BPF_OP_TAX);
    return b.head;
}

// A Prism capture may carry AVS headers instead; the AVS magic decides.
cg_stmt_list* gen_prism_header_length(compiler_state* state)
{
    state->no_optimize = 1;
    if (state->link_header.reg == -1)
        return nullptr;
    stmt_builder b{state};
    b.add(BPF_LD | BPF_W | BPF_ABS, 0);
    b.add(BPF_ALU | BPF_AND | BPF_K, 0xfffff000);
    cg_stmt_list* is_avs = b.add(BPF_JMP | BPF_JEQ | BPF_K, 0x80211000);
    cg_stmt_list* avs_length = b.add(BPF_LD | BPF_W | BPF_ABS, 4);
    cg_stmt_list* skip = b.add(BPF_JMP | BPF_JA, 1);
    cg_stmt_list* prism_length = b.add(BPF_LD | BPF_IMM, 144);
    cg_stmt_list* store = b.add(BPF_ST, reg_k(state->link_header.reg));
    b.add(BPF_OP_TAX);
    is_avs->s.jump_true = avs_length;
    is_avs->s.jump_false = prism_length;
    skip->s.jump_false = store;
    return b.head;
}

cg_stmt_list* gen_avs_header_length(compiler_state* state)
{
    if (state->link_header.reg == -1)
        return nullptr;
    stmt_builder b{state};
    b.add(BPF_LD | BPF_W | BPF_ABS, 4);
    b.add(BPF_ST, reg_k(state->link_header.reg));
    b.add(BPF_OP_TAX);
    return b.head;
}

// Radiotap and PPI both start with a 16-bit little-endian length at offset 2.
cg_stmt_list* gen_radiotap_header_length(compiler_state* state)
{
    if (state->link_header.reg == -1)
        return nullptr;
    stmt_builder b{state};
    b.add(BPF_LD | BPF_B | BPF_ABS, 3);
    b.add(BPF_ALU | BPF_LSH | BPF_K, 8);
    b.add(BPF_OP_TAX);
    b.add(BPF_LD | BPF_B | BPF_ABS, 2);
    b.add(BPF_ALU | BPF_OR | BPF_X);
    b.add(BPF_ST, reg_k(state->link_header.reg));
    b.add(BPF_OP_TAX);
    return b.head;
}

cg_stmt_list* gen_ppi_header_length(compiler_state* state)
{
    return gen_radiotap_header_length(state);
}

void set_targets(cg_stmt_list* jump, cg_stmt_list* if_true, cg_stmt_list* if_false)
{
    jump->s.jump_true = if_true;
    jump->s.jump_false = if_false;
}

// The 802.11 payload offset: 24 bytes after the header start (in X), 2 more
// for QoS data frames, and for radiotap data frames rounded up to 4 when the
// data pad flag is set.
cg_stmt_list* gen_80211_header_length(compiler_state* state, cg_stmt_list* s, cg_stmt_list* continuation)
{
    if (state->link_payload.reg == -1)
        return s;
    state->no_optimize = 1;
    uint32_t payload = reg_k(state->link_payload.reg);
    stmt_builder b{state};
    if (s == nullptr)
        b.add(BPF_LDX | BPF_IMM, state->outermost_link_header.constant_part);
    b.add(BPF_OP_TXA);
    b.add(BPF_ALU | BPF_ADD | BPF_K, 24);
    b.add(BPF_ST, payload);
    b.add(BPF_LD | BPF_IND | BPF_B, 0);
    cg_stmt_list* data_frame = b.add(BPF_JMP | BPF_JSET | BPF_K, 0x08);
    cg_stmt_list* reserved_type = b.add(BPF_JMP | BPF_JSET | BPF_K, 0x04);
    cg_stmt_list* qos_frame = b.add(BPF_JMP | BPF_JSET | BPF_K, 0x80);
    cg_stmt_list* qos_add = b.add(BPF_LD | BPF_MEM, payload);
    b.add(BPF_ALU | BPF_ADD | BPF_K, 2);
    b.add(BPF_ST, payload);
    set_targets(data_frame, reserved_type, continuation);
    set_targets(reserved_type, continuation, qos_frame);

    cg_stmt_list* after_qos = continuation;
    if (state->link_type == DLT_IEEE802_11_RADIO) {
        cg_stmt_list* first_present = b.add(BPF_LD | BPF_W | BPF_ABS, 4);
        cg_stmt_list* flags_present = b.add(BPF_JMP | BPF_JSET | BPF_K, 0x2000000);
        cg_stmt_list* extended = b.add(BPF_JMP | BPF_JSET | BPF_K, 0x80);
        cg_stmt_list* tsft_present = b.add(BPF_JMP | BPF_JSET | BPF_K, 0x1000000);
        cg_stmt_list* flags_after_tsft = b.add(BPF_LD | BPF_B | BPF_ABS, 16);
        cg_stmt_list* pad_after_tsft = b.add(BPF_JMP | BPF_JSET | BPF_K, 0x20);
        cg_stmt_list* flags_without_tsft = b.add(BPF_LD | BPF_B | BPF_ABS, 8);
        cg_stmt_list* pad_without_tsft = b.add(BPF_JMP | BPF_JSET | BPF_K, 0x20);
        cg_stmt_list* round_up = b.add(BPF_LD | BPF_MEM, payload);
        b.add(BPF_ALU | BPF_ADD | BPF_K, 3);
        b.add(BPF_ALU | BPF_AND | BPF_K, 0xfffffffc);
        b.add(BPF_ST, payload);
        set_targets(flags_present, extended, continuation);
        set_targets(extended, continuation, tsft_present);
        set_targets(tsft_present, flags_after_tsft, flags_without_tsft);
        set_targets(pad_after_tsft, round_up, continuation);
        set_targets(pad_without_tsft, round_up, continuation);
        after_qos = first_present;
    }
    set_targets(qos_frame, qos_add, after_qos);
    return chain_stmts(s, b.head);
}

} // namespace

void cg_insert_offset_code(compiler_state* state, cg_block* entry)
{
    if (state->link_payload.reg != -1 && state->link_header.is_variable && state->link_header.reg == -1)
        state->link_header.reg = scratch_alloc(state);

    cg_stmt_list* s = nullptr;
    switch (state->outermost_link_type) {
    case DLT_PRISM_HEADER:
        s = gen_prism_header_length(state);
        break;
    case DLT_IEEE802_11_RADIO_AVS:
        s = gen_avs_header_length(state);
        break;
    case DLT_IEEE802_11_RADIO:
        s = gen_radiotap_header_length(state);
        break;
    case DLT_PPI:
        s = gen_ppi_header_length(state);
        break;
    default:
        break;
    }
    if (is_80211_family(state->outermost_link_type))
        s = gen_80211_header_length(state, s, entry->statements);
    else if (state->outermost_link_type == DLT_PFLOG)
        s = gen_pflog_header_length(state);

    if (s == nullptr && state->vlan_offset_variable) {
        if (state->link_payload.reg == -1)
            state->link_payload.reg = scratch_alloc(state);
        if (state->link_type_field.reg == -1)
            state->link_type_field.reg = scratch_alloc(state);
        s = stmt(state, BPF_LD | BPF_IMM, 0);
        append_stmts(s, stmt(state, BPF_ST, reg_k(state->link_payload.reg)));
        append_stmts(s, stmt(state, BPF_ST, reg_k(state->link_type_field.reg)));
    }
    if (s != nullptr)
        entry->statements = chain_stmts(s, entry->statements);
}

cg_block* gen_ppi_inner_type_check(compiler_state* state)
{
    if (state->link_type != DLT_PPI)
        return nullptr;
    cg_block* b = cg_new_block(state, BPF_JMP | BPF_JEQ | BPF_K);
    b->statements = stmt(state, BPF_LD | BPF_W | BPF_ABS, 4);
    b->branch.k = 0x69000000;
    return b;
}
