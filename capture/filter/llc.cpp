// Tests that the link layer carries a protocol, for every link type, and the
// 802.2 LLC and SNAP tests with the 'llc' keyword family.
#include "capture/filter/compiler.h"
#include "capture/registries/arcnet_protocols.h"
#include "capture/registries/bsd_address_families.h"
#include "capture/registries/ethertypes.h"
#include "capture/registries/ipnet_families.h"
#include "capture/registries/llc_saps.h"
#include "capture/registries/nlpids.h"
#include "capture/registries/ouis.h"
#include "capture/registries/ppp_protocols.h"

#include <arpa/inet.h>
#include <byteswap.h>
#include <sys/socket.h>

namespace
{

constexpr uint32_t ETHERMTU = 1500;

bool is_sap_pair_protocol(uint32_t protocol)
{
    return protocol == llc_sap_ip || protocol == llc_sap_netbeui || protocol == llc_sap_osi;
}

// The link type alone says whether it carries the protocol.
cg_block* link_answer(compiler_state* state, bool carries)
{
    state->link_answered = 1;
    return gen_constant_test(state, carries);
}

cg_block* type_field_equals(compiler_state* state, uint32_t value)
{
    return gen_compare_eq(state, ANCHOR_LINK_TYPE, 0, BPF_H, value);
}

// The type/length field holds a length: an 802.3 frame.
cg_block* gen_8023_frame_test(compiler_state* state)
{
    cg_block* b = gen_compare_gt(state, ANCHOR_LINK_TYPE, 0, BPF_H, ETHERMTU);
    gen_negate(b);
    return b;
}

cg_block* sap_pair_test(compiler_state* state, uint32_t sap)
{
    return gen_compare_eq(state, ANCHOR_LLC, 0, BPF_H, sap << 8 | sap);
}

cg_block* raw_ip_version_test(compiler_state* state, uint32_t protocol)
{
    if (protocol == ethertype_ipv4)
        return gen_compare_masked(state, ANCHOR_LINK_HEADER, 0, BPF_B, 0x40, 0xf0);
    if (protocol == ethertype_ipv6)
        return gen_compare_masked(state, ANCHOR_LINK_HEADER, 0, BPF_B, 0x60, 0xf0);
    return link_answer(state, false);
}

cg_block* arcnet_type_test(compiler_state* state, uint32_t protocol)
{
    auto type_byte = [&](uint32_t value) { return gen_compare_eq(state, ANCHOR_LINK_TYPE, 0, BPF_B, value); };
    switch (protocol) {
    case ethertype_ipv6:
        return type_byte(arcnet_protocol_ipv6);
    case ethertype_ipv4:
        return any_of({type_byte(arcnet_protocol_ip), type_byte(arcnet_protocol_old_ip)});
    case ethertype_arp:
        return any_of({type_byte(arcnet_protocol_arp), type_byte(arcnet_protocol_old_arp)});
    case ethertype_rarp:
        return type_byte(arcnet_protocol_rarp);
    case ethertype_appletalk:
        return type_byte(arcnet_protocol_atalk);
    default:
        return link_answer(state, false);
    }
}

cg_block* frame_relay_type_test(compiler_state* state, uint32_t protocol)
{
    auto nlpid = [&](uint32_t value) {
        return gen_compare_eq(state, ANCHOR_LINK_HEADER, 2, BPF_H, FRAME_RELAY_UI << 8 | value);
    };
    switch (protocol) {
    case ethertype_ipv4:
        return nlpid(nlpid_ipv4);
    case ethertype_ipv6:
        return nlpid(nlpid_ipv6);
    case llc_sap_osi: {
        return any_of({nlpid(nlpid_clnp), nlpid(nlpid_esis), nlpid(nlpid_isis)});
    }
    default:
        return link_answer(state, false);
    }
}

cg_block* loopback_ip_test(compiler_state* state, uint32_t protocol)
{
    if (protocol == ethertype_ipv4)
        return gen_loopback_family_test(state, bsd_address_family_inet);
    if (protocol != ethertype_ipv6)
        return link_answer(state, false);
    // A live capture's family is this system's.
    if (state->handle->savefile == nullptr)
        return gen_loopback_family_test(state, AF_INET6);
    // The IPv6 family number differs between the systems that write such files.
    return any_of({gen_loopback_family_test(state, bsd_address_family_inet6_bsd),
                   gen_loopback_family_test(state, bsd_address_family_inet6_freebsd),
                   gen_loopback_family_test(state, bsd_address_family_inet6_darwin)});
}

cg_block* gen_ppp_bsdos_type_test(compiler_state* state, uint32_t protocol)
{
    if (protocol != ethertype_ipv4)
        return type_field_equals(state, ethertype_to_ppp_protocol(protocol));
    return any_of({type_field_equals(state, ppp_protocol_ip), type_field_equals(state, ppp_protocol_vj_compressed),
                   type_field_equals(state, ppp_protocol_vj_uncompressed)});
}

struct unsupported_link {
    int link_type;
    const char* message;
};

constexpr unsupported_link unsupported_links[] = {
    {DLT_MFR, "Multi-link Frame Relay link-layer type filtering not implemented"},
    {DLT_LINUX_IRDA, "IrDA link-layer type filtering not implemented"},
    {DLT_DOCSIS, "DOCSIS link-layer type filtering not implemented"},
    {DLT_MTP2_WITH_PHDR, "MTP2 link-layer type filtering not implemented"},
    {DLT_MTP2, "MTP2 link-layer type filtering not implemented"},
    {DLT_ERF, "ERF link-layer type filtering not implemented"},
    {DLT_PFSYNC, "PFSYNC link-layer type filtering not implemented"},
    {DLT_LINUX_LAPD, "LAPD link-layer type filtering not implemented"},
    {DLT_USB_FREEBSD, "USB link-layer type filtering not implemented"},
    {DLT_USB_LINUX, "USB link-layer type filtering not implemented"},
    {DLT_USB_LINUX_MMAPPED, "USB link-layer type filtering not implemented"},
    {DLT_USBPCAP, "USB link-layer type filtering not implemented"},
    {DLT_BLUETOOTH_HCI_H4, "Bluetooth link-layer type filtering not implemented"},
    {DLT_BLUETOOTH_HCI_H4_WITH_PHDR, "Bluetooth link-layer type filtering not implemented"},
    {DLT_CAN20B, "CAN link-layer type filtering not implemented"},
    {DLT_CAN_SOCKETCAN, "CAN link-layer type filtering not implemented"},
    {DLT_IEEE802_15_4_LINUX, "IEEE 802.15.4 link-layer type filtering not implemented"},
    {DLT_IEEE802_15_4, "IEEE 802.15.4 link-layer type filtering not implemented"},
    {DLT_IEEE802_15_4_NONASK_PHY, "IEEE 802.15.4 link-layer type filtering not implemented"},
    {DLT_IEEE802_15_4_NOFCS, "IEEE 802.15.4 link-layer type filtering not implemented"},
    {DLT_IEEE802_15_4_TAP, "IEEE 802.15.4 link-layer type filtering not implemented"},
    {DLT_IEEE802_16_MAC_CPS_RADIO, "IEEE 802.16 link-layer type filtering not implemented"},
    {DLT_SITA, "SITA link-layer type filtering not implemented"},
    {DLT_RAIF1, "RAIF1 link-layer type filtering not implemented"},
    {DLT_IPMB_KONTRON, "IPMB link-layer type filtering not implemented"},
    {DLT_IPMB_LINUX, "IPMB link-layer type filtering not implemented"},
    {DLT_AX25_KISS, "AX.25 link-layer type filtering not implemented"},
    {DLT_NFLOG, "NFLOG link-layer type filtering not implemented"},
};

cg_block* gen_link_type_test_by_link(compiler_state* state, uint32_t protocol)
{
    int link_type = state->link_type;
    switch (link_type) {
    case DLT_EN10MB:
    case DLT_NETANALYZER:
    case DLT_NETANALYZER_TRANSPARENT: {
        cg_block* prev = state->in_geneve ? nullptr : gen_prev_link_check(state);
        return gen_conjoin_optional(prev, gen_ethernet_type_test(state, protocol));
    }
    case DLT_C_HDLC:
    case 112:
        return type_field_equals(state, protocol == llc_sap_osi ? uint32_t{ethertype_osi} : protocol);
    case DLT_IEEE802_11:
    case DLT_PRISM_HEADER:
    case DLT_IEEE802_11_RADIO:
    case DLT_IEEE802_11_RADIO_AVS:
    case DLT_PPI:
        return all_of({gen_80211_data_frame_test(state), gen_llc_type_test(state, protocol)});
    case DLT_IEEE802:
    case DLT_FDDI:
    case DLT_ATM_RFC1483:
    case DLT_ATM_CLIP:
    case DLT_IP_OVER_FC:
        return gen_llc_type_test(state, protocol);
    case DLT_SUNATM:
        return all_of({gen_atm_field_test_internal(state, 53, 2, BPF_JEQ, 0), gen_llc_type_test(state, protocol)});
    case DLT_LINUX_SLL:
        return gen_cooked_type_test(state, protocol);
    case DLT_SLIP:
    case DLT_RAW:
    case DLT_SLIP_BSDOS:
        return raw_ip_version_test(state, protocol);
    case DLT_IPV4:
        return link_answer(state, protocol == ethertype_ipv4);
    case DLT_IPV6:
        return link_answer(state, protocol == ethertype_ipv6);
    case DLT_PPP:
    case DLT_PPP_SERIAL:
    case DLT_PPP_ETHER:
    case DLT_PPP_PPPD:
        return type_field_equals(state, ethertype_to_ppp_protocol(protocol));
    case DLT_PPP_BSDOS:
        return gen_ppp_bsdos_type_test(state, protocol);
    case DLT_NULL:
    case DLT_LOOP:
    case DLT_ENC:
        return loopback_ip_test(state, protocol);
    case DLT_PFLOG:
        // The families of the system the filter is compiled on.
        if (protocol == ethertype_ipv4)
            return gen_compare_eq(state, ANCHOR_LINK_HEADER, 1, BPF_B, AF_INET);
        if (protocol == ethertype_ipv6)
            return gen_compare_eq(state, ANCHOR_LINK_HEADER, 1, BPF_B, AF_INET6);
        return link_answer(state, false);
    case DLT_ARCNET:
    case DLT_ARCNET_LINUX:
        return arcnet_type_test(state, protocol);
    case DLT_LTALK:
        return link_answer(state, protocol == ethertype_appletalk);
    case DLT_FRELAY:
        return frame_relay_type_test(state, protocol);
    case DLT_BACNET_MS_TP:
        return gen_compare_masked(state, ANCHOR_LINK_HEADER, 0, BPF_W, 0x55ff0000, 0xffff0000);
    case DLT_IPNET:
        return gen_ipnet_family_test(state, protocol);
    default:
        break;
    }
    if (is_juniper(link_type)) {
        // Every Juniper capture starts with the same cookie, whatever it carries.
        return gen_compare_masked(state, ANCHOR_LINK_HEADER, 0, BPF_W, 0x4d474300, 0xffffff00);
    }
    for (const unsupported_link& row : unsupported_links) {
        if (row.link_type == link_type)
            cg_raise_link_error(state, "%s", row.message);
    }
    if (state->link_type_field.constant_part != NO_OFFSET)
        return type_field_equals(state, protocol);
    cg_raise_link_error(state, "%s link-layer type filtering not implemented",
                        pcap_datalink_description_or_number(link_type));
}

} // namespace

cg_block* gen_link_type_test(compiler_state* state, uint32_t protocol)
{
    if (state->mpls_depth != 0)
        return gen_mpls_payload_test(state, protocol);
    if (state->link_stand_in != 0) {
        // One field no expression reads, so that two protocols still exclude
        // each other as they do in a type field.
        constexpr uint32_t stand_in_offset = 0xfffffff0;
        return gen_compare_eq(state, ANCHOR_PACKET, stand_in_offset, BPF_W, protocol);
    }
    return gen_link_type_test_by_link(state, protocol);
}

cg_block* gen_ethernet_type_test(compiler_state* state, uint32_t protocol)
{
    if (is_sap_pair_protocol(protocol))
        return all_of({gen_8023_frame_test(state), sap_pair_test(state, protocol)});
    if (protocol == llc_sap_ipx) {
        // 802.2 with the IPX SAP, raw 802.3 ("Novell") or SNAP, all with a
        // length field; or Ethernet II.
        return any_of({
            all_of({
                gen_8023_frame_test(state),
                any_of({
                    gen_compare_eq(state, ANCHOR_LLC, 0, BPF_B, llc_sap_ipx),
                    gen_compare_eq(state, ANCHOR_LLC, 0, BPF_H, 0xffff),
                    gen_snap_test(state, oui_encapsulated_ethernet, ethertype_ipx),
                }),
            }),
            type_field_equals(state, ethertype_ipx),
        });
    }
    if (protocol == ethertype_appletalk || protocol == ethertype_aarp) {
        uint32_t oui = protocol == ethertype_appletalk ? oui_appletalk : oui_encapsulated_ethernet;
        return any_of({
            all_of({gen_8023_frame_test(state), gen_snap_test(state, oui, protocol)}),
            type_field_equals(state, protocol),
        });
    }
    if (protocol <= ETHERMTU)
        return all_of({gen_8023_frame_test(state), gen_compare_eq(state, ANCHOR_LINK_TYPE, 2, BPF_B, protocol)});
    return type_field_equals(state, protocol);
}

cg_block* gen_cooked_type_test(compiler_state* state, uint32_t protocol)
{
    constexpr uint32_t LLC_FRAME = 4;
    constexpr uint32_t RAW_8023_FRAME = 1;
    if (is_sap_pair_protocol(protocol))
        return all_of({type_field_equals(state, LLC_FRAME), sap_pair_test(state, protocol)});
    if (protocol == llc_sap_ipx) {
        return any_of({
            all_of({
                type_field_equals(state, LLC_FRAME),
                any_of({gen_compare_eq(state, ANCHOR_LLC, 0, BPF_B, llc_sap_ipx),
                        gen_snap_test(state, oui_encapsulated_ethernet, ethertype_ipx)}),
            }),
            type_field_equals(state, RAW_8023_FRAME),
            type_field_equals(state, ethertype_ipx),
        });
    }
    if (protocol == ethertype_appletalk || protocol == ethertype_aarp) {
        uint32_t oui = protocol == ethertype_appletalk ? oui_appletalk : oui_encapsulated_ethernet;
        return any_of({
            all_of({type_field_equals(state, LLC_FRAME), gen_snap_test(state, oui, protocol)}),
            type_field_equals(state, protocol),
        });
    }
    if (protocol <= ETHERMTU) {
        return all_of({
            type_field_equals(state, LLC_FRAME),
            gen_compare_eq(state, ANCHOR_LINK_HEADER, state->link_payload.constant_part, BPF_B, protocol),
        });
    }
    return type_field_equals(state, protocol);
}

cg_block* gen_loopback_family_test(compiler_state* state, uint32_t family)
{
    if (state->link_type != DLT_LOOP) {
        // Stored in the byte order of the capturing host.
        if (state->handle->savefile != nullptr && state->handle->swapped)
            family = bswap_32(family);
        family = htonl(family);
    }
    return gen_compare_eq(state, ANCHOR_LINK_HEADER, 0, BPF_W, family);
}

cg_block* gen_ipnet_family_test(compiler_state* state, uint32_t protocol)
{
    if (protocol == ethertype_ipv4)
        return gen_compare_eq(state, ANCHOR_LINK_TYPE, 0, BPF_B, ipnet_family_inet);
    if (protocol == ethertype_ipv6)
        return gen_compare_eq(state, ANCHOR_LINK_TYPE, 0, BPF_B, ipnet_family_inet6);
    return link_answer(state, false);
}

cg_block* gen_llc_type_test(compiler_state* state, uint32_t protocol)
{
    if (is_sap_pair_protocol(protocol))
        return sap_pair_test(state, protocol);
    if (protocol == llc_sap_ipx)
        return gen_compare_eq(state, ANCHOR_LLC, 0, BPF_B, llc_sap_ipx);
    if (protocol == ethertype_appletalk)
        return gen_snap_test(state, oui_appletalk, ethertype_appletalk);
    if (protocol <= ETHERMTU)
        return gen_compare_eq(state, ANCHOR_LLC, 0, BPF_B, protocol);
    return gen_compare_eq(state, ANCHOR_LLC, 6, BPF_H, protocol);
}

uint32_t ethertype_to_ppp_protocol(uint32_t protocol)
{
    struct mapping {
        uint32_t ethertype, ppp;
    };
    static constexpr mapping mappings[] = {
        {ethertype_ipv4, ppp_protocol_ip},        {ethertype_ipv6, ppp_protocol_ipv6},
        {ethertype_decnet, ppp_protocol_decnet},  {ethertype_appletalk, ppp_protocol_appletalk},
        {ethertype_ns, ppp_protocol_ns},          {llc_sap_osi, ppp_protocol_osi},
        {llc_sap_stp, ppp_protocol_bridging_pdu}, {llc_sap_ipx, ppp_protocol_ipx},
    };
    for (const mapping& row : mappings) {
        if (row.ethertype == protocol)
            return row.ppp;
    }
    return protocol;
}

cg_block* gen_prev_link_check(compiler_state* state)
{
    if (state->in_geneve)
        return gen_geneve_inner_link_check(state);
    if (state->prev_link_type == DLT_SUNATM) {
        // Not a LANE control frame.
        cg_block* b = gen_compare_eq(state, ANCHOR_PREV_LINK_HEADER, 4, BPF_H, 0xff00);
        gen_negate(b);
        return b;
    }
    return nullptr;
}

cg_block* gen_snap_test(compiler_state* state, uint32_t oui, uint32_t type)
{
    const uint8_t header[8] = {
        0xaa,
        0xaa,
        0x03,
        static_cast<uint8_t>(oui >> 16),
        static_cast<uint8_t>(oui >> 8),
        static_cast<uint8_t>(oui),
        static_cast<uint8_t>(type >> 8),
        static_cast<uint8_t>(type),
    };
    return gen_compare_bytes(state, ANCHOR_LLC, 0, sizeof header, header);
}

cg_block* gen_80211_data_frame_test(compiler_state* state)
{
    cg_block* not_control = gen_byte_bits_set(state, ANCHOR_LINK_HEADER, 0, 0x04);
    gen_negate(not_control);
    return all_of({not_control, gen_byte_bits_set(state, ANCHOR_LINK_HEADER, 0, 0x08)});
}

cg_block* gen_llc_present(compiler_state* state)
{
    switch (state->link_type) {
    case DLT_EN10MB: {
        cg_block* frame_8023 = gen_8023_frame_test(state);
        cg_block* not_raw = gen_compare_eq(state, ANCHOR_LLC, 0, BPF_H, 0xffff);
        gen_negate(not_raw);
        return all_of({frame_8023, not_raw});
    }
    case DLT_IEEE802:
    case DLT_FDDI:
    case DLT_ATM_RFC1483:
        return gen_always_true(state);
    case DLT_SUNATM:
        return gen_atm_llc_test(state);
    default:
        if (is_80211_family(state->link_type))
            return gen_80211_data_frame_test(state);
        cg_raise_link_error(state, "'llc' not supported for %s", pcap_datalink_description_or_number(state->link_type));
    }
}

cg_block* gen_mpls_payload_test(compiler_state* state, uint32_t protocol)
{
    uint32_t version;
    if (protocol == ethertype_ipv4)
        version = 0x40;
    else if (protocol == ethertype_ipv6)
        version = 0x60;
    else
        cg_raise_error(state, "unsupported protocol over mpls");
    cg_block* bottom_of_stack = gen_compare_masked(state, ANCHOR_NETWORK, static_cast<uint32_t>(-2), BPF_B, 1, 1);
    return all_of({bottom_of_stack, gen_compare_masked(state, ANCHOR_NETWORK, 0, BPF_B, version, 0xf0)});
}

// --- 'llc' keywords ---------------------------------------------------------------

namespace
{

constexpr uint32_t LLC_CONTROL = 2;

cg_block* llc_control_test(compiler_state* state, uint32_t value, uint32_t mask)
{
    return all_of({gen_llc_present(state), gen_compare_masked(state, ANCHOR_LLC, LLC_CONTROL, BPF_B, value, mask)});
}

} // namespace

cg_block* gen_llc_keyword(compiler_state* state)
{
    return cg_entry(state, [&] { return gen_llc_present(state); });
}

cg_block* gen_llc_i_keyword(compiler_state* state)
{
    return cg_entry(state, [&] {
        cg_block* present = gen_llc_present(state);
        cg_block* bit0 = gen_byte_bits_set(state, ANCHOR_LLC, LLC_CONTROL, 1);
        gen_negate(bit0);
        return all_of({present, bit0});
    });
}

cg_block* gen_llc_s_keyword(compiler_state* state)
{
    return cg_entry(state, [&] { return llc_control_test(state, 1, 3); });
}

cg_block* gen_llc_u_keyword(compiler_state* state)
{
    return cg_entry(state, [&] { return llc_control_test(state, 3, 3); });
}

cg_block* gen_llc_s_subtype(compiler_state* state, uint32_t subtype)
{
    return cg_entry(state, [&] { return llc_control_test(state, subtype, 0x0f); });
}

cg_block* gen_llc_u_subtype(compiler_state* state, uint32_t subtype)
{
    return cg_entry(state, [&] { return llc_control_test(state, subtype, 0xef); });
}
