// SunATM pseudo-header fields, ATM circuit types and signalling messages,
// LANE, and the SS7 MTP2 signal-unit types and MTP3 routing-label fields.
#include "capture/filter/compiler.h"

namespace
{

enum : int {
    ATM_FIELD_VPI = 51,
    ATM_FIELD_VCI = 52,
    ATM_FIELD_PROTOTYPE = 53,
    ATM_FIELD_MSGTYPE = 54,
};

enum : int {
    ATM_METAC = 22,
    ATM_BCC = 23,
    ATM_OAMF4SC = 24,
    ATM_OAMF4EC = 25,
    ATM_SC = 26,
    ATM_ILMIC = 27,
    ATM_OAM = 28,
    ATM_OAMF4 = 29,
    ATM_LANE = 30,
    ATM_CONNECTMSG = 70,
    ATM_METACONNECT = 71,
};

enum : int {
    MTP2_FISU = 22,
    MTP2_LSSU = 23,
    MTP2_MSU = 24,
    MTP2_HFISU = 25,
    MTP2_HLSSU = 26,
    MTP2_HMSU = 27,
};

enum : int {
    MTP3_SIO = 1,
    MTP3_OPC = 2,
    MTP3_DPC = 3,
    MTP3_SLS = 4,
    MTP3_HSIO = 5,
    MTP3_HOPC = 6,
    MTP3_HDPC = 7,
    MTP3_HSLS = 8,
};

// SunATM protocol types.
constexpr uint32_t PROTOTYPE_LANE = 1;
constexpr uint32_t PROTOTYPE_LLC = 2;

// Q.2931 message types.
constexpr uint32_t MSG_CALL_PROCEEDING = 0x02;
constexpr uint32_t MSG_SETUP = 0x05;
constexpr uint32_t MSG_CONNECT = 0x07;
constexpr uint32_t MSG_CONNECT_ACK = 0x0f;
constexpr uint32_t MSG_RELEASE = 0x4d;
constexpr uint32_t MSG_RELEASE_COMPLETE = 0x5a;

// A reversed comparison is the negation of the plain one, equality included.
cg_block* compare_reversible(compiler_state* state, int anchor, uint32_t offset, int size, uint32_t mask, int jump_kind,
                             int reversed, uint32_t value)
{
    cg_block* b = gen_compare(state, anchor, offset, size, mask, jump_kind, reversed, value);
    if (reversed && jump_kind == BPF_JEQ)
        gen_negate(b);
    return b;
}

cg_block* atm_field_equals(compiler_state* state, int field, uint32_t value)
{
    return gen_atm_field_test_internal(state, field, value, BPF_JEQ, 0);
}

cg_block* vc_test(compiler_state* state, uint32_t vpi, uint32_t vci)
{
    return all_of({atm_field_equals(state, ATM_FIELD_VPI, vpi), atm_field_equals(state, ATM_FIELD_VCI, vci)});
}

cg_block* gen_atm_metasignalling_vc_test(compiler_state* state)
{
    return vc_test(state, 0, 1);
}

cg_block* gen_atm_signalling_vc_test(compiler_state* state)
{
    return vc_test(state, 0, 5);
}

cg_block* gen_atm_message_type_test(compiler_state* state, uint32_t type)
{
    return atm_field_equals(state, ATM_FIELD_MSGTYPE, type);
}

// Each later type is tested before the ones already joined: the first two
// keep their order, and the last is tested first.
cg_block* message_type_set(compiler_state* state, std::initializer_list<uint32_t> types)
{
    cg_block* result = nullptr;
    cg_block* first = nullptr;
    for (uint32_t type : types) {
        cg_block* b = gen_atm_message_type_test(state, type);
        if (first == nullptr) {
            first = b;
        } else if (result == nullptr) {
            gen_disjoin(first, b);
            result = b;
        } else {
            gen_disjoin(b, result);
        }
    }
    return result != nullptr ? result : first;
}

void require_atm(compiler_state* state, const char* keyword)
{
    if (!state->is_atm)
        cg_raise_link_error(state, "'%s' supported only on raw ATM", keyword);
}

// Following primitives address the Ethernet frame behind the 2-byte LANE
// header.
void switch_to_lane(compiler_state* state)
{
    state->prev_link_type = state->link_type;
    state->prev_link_header = state->link_header;
    state->link_type = DLT_EN10MB;
    state->link_header = {0, state->atm_payload_offset + 2, -1};
    state->in_geneve = 0;
    state->link_type_field.constant_part = state->link_header.constant_part + 12;
    state->link_payload.constant_part = state->link_header.constant_part + 14;
    state->network_offset = 0;
    state->network_offset_nosnap = 3;
}

cg_block* gen_atm_type_test_internal(compiler_state* state, int type)
{
    switch (type) {
    case ATM_METAC:
        require_atm(state, "metac");
        return vc_test(state, 0, 1);
    case ATM_BCC:
        require_atm(state, "bcc");
        return vc_test(state, 0, 2);
    case ATM_OAMF4SC:
        require_atm(state, "oam4sc");
        return vc_test(state, 0, 3);
    case ATM_OAMF4EC:
        require_atm(state, "oam4ec");
        return vc_test(state, 0, 4);
    case ATM_SC:
        require_atm(state, "sc");
        return vc_test(state, 0, 5);
    case ATM_ILMIC:
        require_atm(state, "ilmic");
        return vc_test(state, 0, 16);
    default: {
        require_atm(state, "lane");
        cg_block* b = atm_field_equals(state, ATM_FIELD_PROTOTYPE, PROTOTYPE_LANE);
        switch_to_lane(state);
        return b;
    }
    }
}

cg_block* gen_atm_signalling_test_internal(compiler_state* state, int type)
{
    switch (type) {
    case ATM_OAM:
    case ATM_OAMF4:
        require_atm(state, type == ATM_OAM ? "oam" : "oamf4");
        return all_of({
            atm_field_equals(state, ATM_FIELD_VPI, 0),
            any_of({atm_field_equals(state, ATM_FIELD_VCI, 3), atm_field_equals(state, ATM_FIELD_VCI, 4)}),
        });
    case ATM_CONNECTMSG:
        require_atm(state, "connectmsg");
        return all_of({
            gen_atm_signalling_vc_test(state),
            message_type_set(state, {MSG_SETUP, MSG_CALL_PROCEEDING, MSG_CONNECT, MSG_CONNECT_ACK, MSG_RELEASE,
                                     MSG_RELEASE_COMPLETE}),
        });
    default:
        require_atm(state, "metaconnect");
        return all_of({
            gen_atm_metasignalling_vc_test(state),
            message_type_set(state, {MSG_SETUP, MSG_CALL_PROCEEDING, MSG_CONNECT, MSG_RELEASE, MSG_RELEASE_COMPLETE}),
        });
    }
}

// --- SS7 ------------------------------------------------------------------------

cg_block* li_test(compiler_state* state, int jump_kind, uint32_t value)
{
    return gen_compare(state, ANCHOR_PACKET, state->mtp2_li_offset, BPF_B, 0x3f, jump_kind, 0, value);
}

cg_block* hsl_li_test(compiler_state* state, int jump_kind, uint32_t value)
{
    return gen_compare(state, ANCHOR_PACKET, state->mtp2_li_hsl_offset, BPF_H, 0xff80, jump_kind, 0, value);
}

cg_block* negated(cg_block* b)
{
    gen_negate(b);
    return b;
}

bool has_mtp2(int link_type)
{
    return link_type == DLT_MTP2 || link_type == DLT_ERF || link_type == DLT_MTP2_WITH_PHDR;
}

cg_block* gen_mtp2_type_test_internal(compiler_state* state, int type)
{
    static constexpr const char* keywords[] = {"fisu", "lssu", "msu", "hfisu", "hlssu", "hmsu"};
    if (!has_mtp2(state->link_type)) {
        const char* keyword = keywords[type - MTP2_FISU];
        cg_raise_link_error(state, "'%s' supported only on %s", keyword, type >= MTP2_HFISU ? "MTP2_HSL" : "MTP2");
    }
    switch (type) {
    case MTP2_FISU:
        return li_test(state, BPF_JEQ, 0);
    case MTP2_LSSU:
        return all_of({li_test(state, BPF_JGT, 0), negated(li_test(state, BPF_JGT, 2))});
    case MTP2_MSU:
        return li_test(state, BPF_JGT, 2);
    case MTP2_HFISU:
        return hsl_li_test(state, BPF_JEQ, 0);
    case MTP2_HLSSU:
        return all_of({hsl_li_test(state, BPF_JGT, 0), negated(hsl_li_test(state, BPF_JGT, 0x100))});
    default:
        return hsl_li_test(state, BPF_JGT, 0x100);
    }
}

struct mtp3_field {
    uint32_t compiler_state::*offset;
    const char* keyword;
    uint32_t limit;
    int size;
    uint32_t mask;
};

// Point codes lie in the little-endian routing label: DPC in its first 14
// bits, OPC in the next 14, SLS in the top 4 bits of byte 3, seen here
// through big-endian loads.
uint32_t routing_label_value(int field, uint32_t v)
{
    switch (field) {
    case MTP3_OPC:
        return ((v & 0x3c00) >> 10) + ((v & 0x3fc) << 6) + ((v & 3) << 22);
    case MTP3_DPC:
        return ((v & 0xff) << 24) + ((v & 0x3f00) << 8);
    case MTP3_SLS:
        return v << 4;
    default:
        return v;
    }
}

cg_block* gen_mtp3_field_test_internal(compiler_state* state, int field, uint32_t value, int jump_kind, int reversed)
{
    static constexpr mtp3_field fields[] = {
        {&compiler_state::mtp3_sio_offset, "sio", 255, BPF_B, 0xffffffff},
        {&compiler_state::mtp3_opc_offset, "opc", 16383, BPF_W, 0x00c0ff0f},
        {&compiler_state::mtp3_dpc_offset, "dpc", 16383, BPF_W, 0xff3f0000},
        {&compiler_state::mtp3_sls_offset, "sls", 15, BPF_B, 0xf0},
    };
    bool high_speed = field >= MTP3_HSIO;
    int plain = high_speed ? field - (MTP3_HSIO - MTP3_SIO) : field;
    const mtp3_field& row = fields[plain - MTP3_SIO];
    uint32_t offset = state->*row.offset;
    if (offset == NO_OFFSET)
        cg_raise_link_error(state, "'%s' supported only on SS7", row.keyword);
    if (value > row.limit)
        cg_raise_error(state, "%s value %u too big; max value = %u", row.keyword, value, row.limit);
    if (high_speed)
        offset += 3;
    return compare_reversible(state, ANCHOR_PACKET, offset, row.size, row.mask, jump_kind, reversed,
                              routing_label_value(plain, value));
}

} // namespace

// The pseudo-header always starts the packet; reading it from the packet
// start keeps it in reach after 'lane' moved the link header.
cg_block* gen_atm_field_test_internal(compiler_state* state, int field, uint32_t value, int jump_kind, int reversed)
{
    switch (field) {
    case ATM_FIELD_VPI:
        require_atm(state, "vpi");
        return compare_reversible(state, ANCHOR_PACKET, state->vpi_offset, BPF_B, 0xffffffff, jump_kind, reversed,
                                  value);
    case ATM_FIELD_VCI:
        require_atm(state, "vci");
        return compare_reversible(state, ANCHOR_PACKET, state->vci_offset, BPF_H, 0xffffffff, jump_kind, reversed,
                                  value);
    case ATM_FIELD_PROTOTYPE:
        return compare_reversible(state, ANCHOR_PACKET, state->atm_proto_offset, BPF_B, 0x0f, jump_kind, reversed,
                                  value);
    default:
        return compare_reversible(state, ANCHOR_PACKET, state->atm_payload_offset + 5, BPF_B, 0xffffffff, jump_kind,
                                  reversed, value);
    }
}

cg_block* gen_atm_field_test(compiler_state* state, int field, uint32_t value, int jump_kind, int reversed)
{
    return cg_entry(state, [&] { return gen_atm_field_test_internal(state, field, value, jump_kind, reversed); });
}

// LLC-multiplexed traffic; after 'lane', link-layer tests return to the
// SunATM link type.
cg_block* gen_atm_llc_test(compiler_state* state)
{
    cg_block* b = atm_field_equals(state, ATM_FIELD_PROTOTYPE, PROTOTYPE_LLC);
    state->link_type = state->prev_link_type;
    return b;
}

cg_block* gen_atm_type_test(compiler_state* state, int type)
{
    return cg_entry(state, [&] { return gen_atm_type_test_internal(state, type); });
}

cg_block* gen_atm_signalling_test(compiler_state* state, int type)
{
    return cg_entry(state, [&] { return gen_atm_signalling_test_internal(state, type); });
}

cg_block* gen_mtp2_type_test(compiler_state* state, int type)
{
    return cg_entry(state, [&] { return gen_mtp2_type_test_internal(state, type); });
}

cg_block* gen_mtp3_field_test(compiler_state* state, int field, uint32_t value, int jump_kind, int reversed)
{
    return cg_entry(state, [&] { return gen_mtp3_field_test_internal(state, field, value, jump_kind, reversed); });
}
