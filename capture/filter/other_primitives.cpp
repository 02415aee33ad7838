// Primitives that test neither addresses, ports nor protocols: broadcast and
// multicast, the capture direction and interface, the packet-filter log
// header, 802.11 frame types and directions, and ARCnet addresses.
#include "capture/filter/compiler.h"
#include "capture/registries/ethertypes.h"

#include <cstdlib>
#include <cstring>

namespace
{

const uint8_t all_ones_mac[6] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
constexpr uint8_t ARCNET_BROADCAST = 0x00;

// Linux answers loads at these negative packet offsets from the socket
// buffer's metadata. They are absolute: the metadata has no place in the
// frame, so no link-header offset applies to them.
constexpr uint32_t ANCILLARY_PACKET_TYPE = 0xfffff004;
constexpr uint32_t ANCILLARY_INTERFACE_INDEX = 0xfffff008;
constexpr uint32_t PACKET_OUTGOING = 4;

// pflog header fields.
constexpr uint32_t PFLOG_ACTION = 2;
constexpr uint32_t PFLOG_REASON = 3;
constexpr uint32_t PFLOG_IFNAME = 4;
constexpr uint32_t PFLOG_RULESET = 20;
constexpr uint32_t PFLOG_RULENUM = 36;
constexpr uint32_t PFLOG_SUBRULENUM = 40;
constexpr uint32_t PFLOG_DIRECTION = 60;
constexpr size_t PFLOG_NAME_MAX = 15;

bool is_arcnet(int link_type)
{
    return link_type == DLT_ARCNET || link_type == DLT_ARCNET_LINUX;
}

cg_block* negated(cg_block* b)
{
    gen_negate(b);
    return b;
}

// The lowest bit of a MAC address's first byte marks a group address.
cg_block* gen_link_multicast_bit_test(compiler_state* state, uint32_t offset)
{
    return gen_byte_bits_set(state, ANCHOR_LINK_HEADER, offset, 0x01);
}

// Source address byte at 0, destination at 1.
cg_block* gen_arcnet_host_test(compiler_state* state, uint8_t address, int direction)
{
    auto at = [&](uint32_t offset) { return gen_compare_bytes(state, ANCHOR_LINK_HEADER, offset, 1, &address); };
    switch (direction) {
    case DIR_SRC:
        return at(0);
    case DIR_DST:
        return at(1);
    case DIR_DEFAULT:
    case DIR_SRC_OR_DST:
        return any_of({at(0), at(1)});
    case DIR_SRC_AND_DST:
        return all_of({at(0), at(1)});
    case DIR_ADDR1:
        cg_raise_link_error(state, "'addr1' and 'address1' are only supported on 802.11");
    case DIR_ADDR2:
        cg_raise_link_error(state, "'addr2' and 'address2' are only supported on 802.11");
    case DIR_ADDR3:
        cg_raise_link_error(state, "'addr3' and 'address3' are only supported on 802.11");
    case DIR_ADDR4:
        cg_raise_link_error(state, "'addr4' and 'address4' are only supported on 802.11");
    case DIR_RA:
        cg_raise_link_error(state, "'ra' is only supported on 802.11");
    default:
        cg_raise_link_error(state, "'ta' is only supported on 802.11");
    }
}

cg_block* gen_link_broadcast_test(compiler_state* state)
{
    const link_mac_form* form = find_link_mac_form(state->link_type);
    if (form != nullptr)
        return form->test(state, all_ones_mac, DIR_DST);
    if (is_arcnet(state->link_type))
        return gen_arcnet_host_test(state, ARCNET_BROADCAST, DIR_DST);
    cg_raise_link_error(state, "not a broadcast link");
}

// The destination address is all zeros or all ones in the host part.
cg_block* gen_ip_broadcast_test(compiler_state* state)
{
    if (state->netmask == 0xffffffff)
        cg_raise_error(state, "netmask not known, so 'ip broadcast' not supported");
    uint32_t host_mask = ~state->netmask;
    return all_of({
        gen_link_type_test(state, ethertype_ipv4),
        any_of({
            gen_compare_masked(state, ANCHOR_NETWORK, 16, BPF_W, 0, host_mask),
            gen_compare_masked(state, ANCHOR_NETWORK, 16, BPF_W, host_mask, host_mask),
        }),
    });
}

constexpr const char* link_multicast_refusal =
    "link-layer multicast filters supported only on ethernet/FDDI/token ring/ARCNET/802.11/ATM LANE/Fibre Channel";

constexpr uint32_t FC_CONTROL = 0x04;
constexpr uint32_t FC_DATA = 0x08;
constexpr uint32_t FC_TO_DS = 0x01;

cg_block* fc_bit(compiler_state* state, uint32_t byte, uint32_t bit, bool set)
{
    cg_block* b = gen_byte_bits_set(state, ANCHOR_LINK_HEADER, byte, bit);
    return set ? b : negated(b);
}

// The receiver of a data frame sent to the distribution system is address 3;
// otherwise address 1. Control frames never count.
cg_block* gen_wlan_multicast_test(compiler_state* state)
{
    cg_block* to_ds = all_of({fc_bit(state, 1, FC_TO_DS, true), gen_link_multicast_bit_test(state, 16)});
    cg_block* not_to_ds = all_of({fc_bit(state, 1, FC_TO_DS, false), gen_link_multicast_bit_test(state, 4)});
    gen_disjoin(not_to_ds, to_ds);
    cg_block* data = all_of({fc_bit(state, 0, FC_DATA, true), to_ds});
    cg_block* other = all_of({fc_bit(state, 0, FC_DATA, false), gen_link_multicast_bit_test(state, 4)});
    gen_disjoin(other, data);
    return all_of({fc_bit(state, 0, FC_CONTROL, false), data});
}

cg_block* gen_link_multicast_test(compiler_state* state)
{
    int link_type = state->link_type;
    if (is_ethernet_family(link_type)) {
        cg_block* prev = gen_prev_link_check(state);
        return gen_conjoin_optional(prev, gen_link_multicast_bit_test(state, 0));
    }
    if (link_type == DLT_IEEE802 || link_type == DLT_IP_OVER_FC)
        return gen_link_multicast_bit_test(state, 2);
    if (link_type == DLT_FDDI) {
        // The destination address follows the frame-control byte and any pad.
        return gen_link_multicast_bit_test(state, state->fddi_pad + 1);
    }
    if (is_arcnet(link_type))
        return gen_arcnet_host_test(state, ARCNET_BROADCAST, DIR_DST);
    if (is_80211_family(link_type))
        return gen_wlan_multicast_test(state);
    cg_raise_link_error(state, "%s", link_multicast_refusal);
}

cg_block* gen_direction_test_internal(compiler_state* state, int outbound)
{
    int link_type = state->link_type;
    auto byte_is = [&](uint32_t offset, uint32_t value) {
        return gen_compare_eq(state, ANCHOR_LINK_HEADER, offset, BPF_B, value);
    };
    switch (link_type) {
    case DLT_SLIP: {
        // The first byte is 0 for a packet received, anything else for one sent.
        arith_expr* first_byte = gen_packet_load_internal(state, PROTO_LINK, gen_constant_value_internal(state, 0), 1);
        return gen_relation_internal(state, BPF_JEQ, first_byte, gen_constant_value_internal(state, 0), outbound);
    }
    case DLT_LINUX_SLL: {
        cg_block* b = gen_compare_eq(state, ANCHOR_LINK_HEADER, 0, BPF_H, PACKET_OUTGOING);
        return outbound ? b : negated(b);
    }
    case DLT_PFLOG:
        return byte_is(PFLOG_DIRECTION, outbound ? 2 : 1);
    case DLT_PPP_PPPD:
        return byte_is(0, outbound ? 1 : 0);
    case DLT_IPNET:
        return gen_compare_eq(state, ANCHOR_LINK_HEADER, 2, BPF_H, outbound ? 1 : 2);
    case DLT_LINUX_SLL2: {
        cg_block* b = byte_is(10, PACKET_OUTGOING);
        return outbound ? b : negated(b);
    }
    default:
        break;
    }
    if (is_juniper(link_type))
        return gen_compare_masked(state, ANCHOR_LINK_HEADER, 3, BPF_B, outbound ? 0 : 1, 1);
    if (state->handle->savefile != nullptr)
        cg_raise_link_error(state, "inbound/outbound not supported on %s when reading savefiles",
                            pcap_datalink_description_or_number(link_type));
    cg_block* b = gen_compare_eq(state, ANCHOR_PACKET, ANCILLARY_PACKET_TYPE, BPF_H, PACKET_OUTGOING);
    return outbound ? b : negated(b);
}

void require_pflog(compiler_state* state, const char* what)
{
    if (state->link_type != DLT_PFLOG)
        cg_raise_link_error(state, "%s supported only on PF linktype", what);
}

// Names match as prefixes: no terminator is compared.
cg_block* pflog_name_test(compiler_state* state, uint32_t offset, const char* name)
{
    size_t length = strlen(name);
    if (length == 0)
        return gen_always_true(state);
    return gen_compare_bytes(state, ANCHOR_LINK_HEADER, offset, static_cast<uint32_t>(length),
                             reinterpret_cast<const uint8_t*>(name));
}

} // namespace

cg_block* gen_broadcast_test(compiler_state* state, int protocol)
{
    return cg_entry(state, [&]() -> cg_block* {
        switch (protocol) {
        case PROTO_DEFAULT:
        case PROTO_LINK:
            return gen_link_broadcast_test(state);
        case PROTO_IP:
            return gen_ip_broadcast_test(state);
        default:
            cg_raise_error(state, "only link-layer/IP broadcast filters supported");
        }
    });
}

cg_block* gen_multicast_test(compiler_state* state, int protocol)
{
    return cg_entry(state, [&]() -> cg_block* {
        switch (protocol) {
        case PROTO_DEFAULT:
        case PROTO_LINK:
            return gen_link_multicast_test(state);
        case PROTO_IP:
            return all_of(
                {gen_link_type_test(state, ethertype_ipv4), gen_compare_ge(state, ANCHOR_NETWORK, 16, BPF_B, 224)});
        case PROTO_IP6:
            return all_of(
                {gen_link_type_test(state, ethertype_ipv6), gen_compare_eq(state, ANCHOR_NETWORK, 24, BPF_B, 255)});
        default:
            cg_raise_link_error(state, "%s", link_multicast_refusal);
        }
    });
}

cg_block* gen_ifindex_test(compiler_state* state, uint32_t index)
{
    return cg_entry(state, [&]() -> cg_block* {
        if (state->link_type == DLT_LINUX_SLL2)
            return gen_compare_eq(state, ANCHOR_LINK_HEADER, 4, BPF_W, index);
        if (state->handle->savefile != nullptr)
            cg_raise_link_error(state, "ifindex not supported on %s when reading savefiles",
                                pcap_datalink_description_or_number(state->link_type));
        return gen_compare_eq(state, ANCHOR_PACKET, ANCILLARY_INTERFACE_INDEX, BPF_W, index);
    });
}

cg_block* gen_direction_test(compiler_state* state, int outbound)
{
    return cg_entry(state, [&] { return gen_direction_test_internal(state, outbound); });
}

cg_block* gen_pflog_ifname_test(compiler_state* state, const char* name)
{
    return cg_entry(state, [&]() -> cg_block* {
        require_pflog(state, "ifname");
        if (strlen(name) > PFLOG_NAME_MAX)
            cg_raise_error(state, "ifname interface names can only be %d characters", static_cast<int>(PFLOG_NAME_MAX));
        return pflog_name_test(state, PFLOG_IFNAME, name);
    });
}

cg_block* gen_pflog_ruleset_test(compiler_state* state, const char* name)
{
    return cg_entry(state, [&]() -> cg_block* {
        require_pflog(state, "ruleset");
        if (strlen(name) > PFLOG_NAME_MAX)
            cg_raise_error(state, "ruleset names can only be %ld characters", static_cast<long>(PFLOG_NAME_MAX));
        return pflog_name_test(state, PFLOG_RULESET, name);
    });
}

cg_block* gen_pflog_rulenum_test(compiler_state* state, uint32_t number)
{
    return cg_entry(state, [&] {
        require_pflog(state, "rnr");
        return gen_compare_eq(state, ANCHOR_LINK_HEADER, PFLOG_RULENUM, BPF_W, number);
    });
}

cg_block* gen_pflog_subrulenum_test(compiler_state* state, uint32_t number)
{
    return cg_entry(state, [&] {
        require_pflog(state, "srnr");
        return gen_compare_eq(state, ANCHOR_LINK_HEADER, PFLOG_SUBRULENUM, BPF_W, number);
    });
}

cg_block* gen_pflog_reason_test(compiler_state* state, int code)
{
    return cg_entry(state, [&] {
        require_pflog(state, "reason");
        return gen_compare_eq(state, ANCHOR_LINK_HEADER, PFLOG_REASON, BPF_B, static_cast<uint32_t>(code));
    });
}

cg_block* gen_pflog_action_test(compiler_state* state, int code)
{
    return cg_entry(state, [&] {
        require_pflog(state, "action");
        return gen_compare_eq(state, ANCHOR_LINK_HEADER, PFLOG_ACTION, BPF_B, static_cast<uint32_t>(code));
    });
}

cg_block* gen_wlan_type_test(compiler_state* state, uint32_t value, uint32_t mask)
{
    return cg_entry(state, [&] {
        if (!is_80211_header_family(state->link_type))
            cg_raise_link_error(state, "802.11 link-layer types supported only on 802.11");
        return gen_compare_masked(state, ANCHOR_LINK_HEADER, 0, BPF_B, value, mask);
    });
}

cg_block* gen_wlan_dir_test(compiler_state* state, uint32_t direction)
{
    return cg_entry(state, [&] {
        if (!is_80211_header_family(state->link_type))
            cg_raise_link_error(state, "frame direction supported only with 802.11 headers");
        return gen_compare_masked(state, ANCHOR_LINK_HEADER, 1, BPF_B, direction, 3);
    });
}

cg_block* gen_arcnet_operand(compiler_state* state, const char* text, qualifier_set q)
{
    return cg_entry(state, [&] {
        if (!is_arcnet(state->link_type))
            cg_raise_link_error(state, "aid supported only on ARCnet");
        if ((q.kind != KIND_DEFAULT && q.kind != KIND_HOST) || q.protocol != PROTO_LINK)
            cg_raise_error(state, "ARCnet address used in non-arc expression");
        uint8_t* address = parse_mac_address(text[0] == '$' ? text + 1 : text);
        state->pending_mac = address;
        if (address == nullptr)
            cg_raise_error(state, "malloc");
        cg_block* b = gen_arcnet_host_test(state, address[0], q.direction);
        free(address);
        state->pending_mac = nullptr;
        return b;
    });
}
