// Bare protocol keywords ('ip', 'tcp', 'l1' ...) and the protocol-number test
// behind them.
#include "capture/filter/compiler.h"
#include "capture/registries/ethertypes.h"
#include "capture/registries/ip_protocols.h"
#include "capture/registries/isis_pdu_types.h"
#include "capture/registries/llc_saps.h"
#include "capture/registries/nlpids.h"

#include <initializer_list>

namespace
{

cg_block* number_test(compiler_state* state, uint32_t number, int protocol)
{
    return gen_protocol_number_test(state, number, protocol, DIR_DEFAULT);
}

// Any of the listed IS-IS PDU types, in the listed order.
cg_block* isis_pdu_test(compiler_state* state, std::initializer_list<isis_pdu_type_number> types)
{
    cg_block* result = nullptr;
    for (uint32_t type : types) {
        cg_block* b = number_test(state, type, PROTO_ISIS);
        if (result != nullptr)
            gen_disjoin(result, b);
        result = b;
    }
    return result;
}

} // namespace

const char* const protocol_keywords[PROTO_LAST + 1] = {
    "",        "link",  "ip",     "arp",  "rarp", "sctp",  "tcp",   "udp",  "icmp",  "igmp",
    "igrp",    "atalk", "decnet", "lat",  "sca",  "moprc", "mopdl", "ip6",  "icmp6", "ah",
    "esp",     "pim",   "vrrp",   "aarp", "iso",  "esis",  "isis",  "clnp", "stp",   "ipx",
    "netbeui", "l1",    "l2",     "iih",  "snp",  "csnp",  "psnp",  "lsp",  "radio", "carp",
};

cg_block* gen_protocol_number_test(compiler_state* state, uint32_t number, int protocol, int direction)
{
    if (direction != DIR_DEFAULT)
        cg_raise_error(state, "direction applied to 'proto'");
    switch (protocol) {
    case PROTO_DEFAULT: {
        cg_block* b0 = gen_protocol_number_test(state, number, PROTO_IP, DIR_DEFAULT);
        cg_block* b1 = gen_protocol_number_test(state, number, PROTO_IP6, DIR_DEFAULT);
        gen_disjoin(b0, b1);
        return b1;
    }
    case PROTO_LINK:
        return gen_link_type_test(state, number);
    case PROTO_IP: {
        cg_block* b0 = gen_link_type_test(state, ethertype_ipv4);
        cg_block* b1 = gen_compare_eq(state, ANCHOR_NETWORK, 9, BPF_B, number);
        gen_conjoin(b0, b1);
        return b1;
    }
    case PROTO_IP6: {
        cg_block* ip6 = gen_link_type_test(state, ethertype_ipv6);
        cg_block* direct = gen_compare_eq(state, ANCHOR_NETWORK, 6, BPF_B, number);
        cg_block* fragment = gen_compare_eq(state, ANCHOR_NETWORK, 6, BPF_B, ip_protocol_fragment);
        cg_block* after_fragment = gen_compare_eq(state, ANCHOR_NETWORK, 40, BPF_B, number);
        gen_conjoin(fragment, after_fragment);
        gen_disjoin(direct, after_fragment);
        gen_conjoin(ip6, after_fragment);
        return after_fragment;
    }
    case PROTO_ISO: {
        cg_block* b0;
        cg_block* b1;
        switch (state->link_type) {
        case DLT_C_HDLC:
        case 112:
            b0 = gen_link_type_test(state, ethertype_osi);
            b1 = gen_compare_eq(state, ANCHOR_NETWORK_NOSNAP, 1, BPF_B, number);
            break;
        case DLT_FRELAY:
            return gen_compare_eq(state, ANCHOR_LINK_HEADER, 2, BPF_H, FRAME_RELAY_UI << 8 | number);
        default:
            b0 = gen_link_type_test(state, llc_sap_osi);
            b1 = gen_compare_eq(state, ANCHOR_NETWORK_NOSNAP, 0, BPF_B, number);
            break;
        }
        gen_conjoin(b0, b1);
        return b1;
    }
    case PROTO_ISIS: {
        cg_block* b0 = gen_protocol_number_test(state, nlpid_isis, PROTO_ISO, DIR_DEFAULT);
        cg_block* b1 = gen_compare_eq(state, ANCHOR_NETWORK_NOSNAP, 4, BPF_B, number);
        gen_conjoin(b0, b1);
        return b1;
    }
    case PROTO_ARP:
        cg_raise_error(state, "arp does not encapsulate another protocol");
    case PROTO_RARP:
        cg_raise_error(state, "rarp does not encapsulate another protocol");
    case PROTO_ATALK:
        cg_raise_error(state, "AppleTalk encapsulation is not specifiable");
    case PROTO_DECNET:
        cg_raise_error(state, "DECNET encapsulation is not specifiable");
    case PROTO_LAT:
        cg_raise_error(state, "LAT does not encapsulate another protocol");
    case PROTO_SCA:
        cg_raise_error(state, "SCA does not encapsulate another protocol");
    case PROTO_MOPRC:
        cg_raise_error(state, "MOPRC does not encapsulate another protocol");
    case PROTO_MOPDL:
        cg_raise_error(state, "MOPDL does not encapsulate another protocol");
    case PROTO_CLNP:
        cg_raise_error(state, "'clnp proto' is not supported");
    default:
        if (protocol > PROTO_DEFAULT && protocol <= PROTO_LAST)
            cg_raise_error(state, "'%s proto' is bogus", protocol_keywords[protocol]);
        cg_raise_error(state, "'proto' with an unknown qualifier");
    }
}

cg_block* gen_protocol_keyword_test(compiler_state* state, int protocol)
{
    switch (protocol) {
    case PROTO_LINK:
        cg_raise_error(state, "link layer applied in wrong context");
    case PROTO_IP:
        return gen_link_type_test(state, ethertype_ipv4);
    case PROTO_ARP:
        return gen_link_type_test(state, ethertype_arp);
    case PROTO_RARP:
        return gen_link_type_test(state, ethertype_rarp);
    case PROTO_SCTP:
        return number_test(state, ip_protocol_sctp, PROTO_DEFAULT);
    case PROTO_TCP:
        return number_test(state, ip_protocol_tcp, PROTO_DEFAULT);
    case PROTO_UDP:
        return number_test(state, ip_protocol_udp, PROTO_DEFAULT);
    case PROTO_ICMP:
        return number_test(state, ip_protocol_icmp, PROTO_IP);
    case PROTO_IGMP:
        return number_test(state, ip_protocol_igmp, PROTO_IP);
    case PROTO_IGRP:
        return number_test(state, ip_protocol_igrp, PROTO_IP);
    case PROTO_ATALK:
        return gen_link_type_test(state, ethertype_appletalk);
    case PROTO_DECNET:
        return gen_link_type_test(state, ethertype_decnet);
    case PROTO_LAT:
        return gen_link_type_test(state, ethertype_lat);
    case PROTO_SCA:
        return gen_link_type_test(state, ethertype_sca);
    case PROTO_MOPRC:
        return gen_link_type_test(state, ethertype_mop_remote_console);
    case PROTO_MOPDL:
        return gen_link_type_test(state, ethertype_mop_dump_load);
    case PROTO_IP6:
        return gen_link_type_test(state, ethertype_ipv6);
    case PROTO_ICMP6:
        return number_test(state, ip_protocol_icmp6, PROTO_IP6);
    case PROTO_AH:
        return number_test(state, ip_protocol_ah, PROTO_DEFAULT);
    case PROTO_ESP:
        return number_test(state, ip_protocol_esp, PROTO_DEFAULT);
    case PROTO_PIM:
        return number_test(state, ip_protocol_pim, PROTO_DEFAULT);
    case PROTO_VRRP:
    case PROTO_CARP:
        return number_test(state, ip_protocol_vrrp, PROTO_IP);
    case PROTO_AARP:
        return gen_link_type_test(state, ethertype_aarp);
    case PROTO_ISO:
        return gen_link_type_test(state, llc_sap_osi);
    case PROTO_STP:
        return gen_link_type_test(state, llc_sap_stp);
    case PROTO_IPX:
        return gen_link_type_test(state, llc_sap_ipx);
    case PROTO_NETBEUI:
        return gen_link_type_test(state, llc_sap_netbeui);
    case PROTO_ESIS:
        return number_test(state, nlpid_esis, PROTO_ISO);
    case PROTO_ISIS:
        return number_test(state, nlpid_isis, PROTO_ISO);
    case PROTO_CLNP:
        return number_test(state, nlpid_clnp, PROTO_ISO);
    case PROTO_L1:
        return isis_pdu_test(state, {isis_pdu_type_l1_lan_hello, isis_pdu_type_p2p_hello, isis_pdu_type_l1_lsp,
                                     isis_pdu_type_l1_csnp, isis_pdu_type_l1_psnp});
    case PROTO_L2:
        return isis_pdu_test(state, {isis_pdu_type_l2_lan_hello, isis_pdu_type_p2p_hello, isis_pdu_type_l2_lsp,
                                     isis_pdu_type_l2_csnp, isis_pdu_type_l2_psnp});
    case PROTO_IIH:
        return isis_pdu_test(state, {isis_pdu_type_l1_lan_hello, isis_pdu_type_l2_lan_hello, isis_pdu_type_p2p_hello});
    case PROTO_SNP:
        return isis_pdu_test(
            state, {isis_pdu_type_l1_csnp, isis_pdu_type_l2_csnp, isis_pdu_type_l1_psnp, isis_pdu_type_l2_psnp});
    case PROTO_CSNP:
        return isis_pdu_test(state, {isis_pdu_type_l1_csnp, isis_pdu_type_l2_csnp});
    case PROTO_PSNP:
        return isis_pdu_test(state, {isis_pdu_type_l1_psnp, isis_pdu_type_l2_psnp});
    case PROTO_LSP:
        return isis_pdu_test(state, {isis_pdu_type_l1_lsp, isis_pdu_type_l2_lsp});
    case PROTO_RADIO:
        cg_raise_error(state, "'radio' is not a valid protocol type");
    default:
        cg_raise_error(state, "unknown protocol qualifier");
    }
}

cg_block* gen_protocol_keyword(compiler_state* state, int protocol)
{
    return cg_entry(state, [&] { return gen_protocol_keyword_test(state, protocol); });
}
