// BGP extended communities (attribute 16): one line per 8-byte community
// with its type and flag bits, then the value by type.
#include "dissect/core/addresses.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"
#include "dissect/routing/bgp_internal.h"
#include "dissect/routing/bgp_prefix.h"

namespace
{

constexpr value_name extended_community_flag_names[] = {
    {0x8000, "vendor-specific"},
    {0x4000, "non-transitive"},
    {0, nullptr},
};

constexpr value_name extended_community_type_names[] = {
    {0x0002, "target"},
    {0x0102, "target"},
    {0x0202, "target"},
    {0x0003, "origin"},
    {0x0103, "origin"},
    {0x0203, "origin"},
    {0x4004, "link-BW"},
    {0x0005, "ospf-domain"},
    {0x0105, "ospf-domain"},
    {0x0205, "ospf-domain"},
    {0x8005, "ospf-domain"},
    {0x0306, "ospf-route-type"},
    {0x8000, "ospf-route-type"},
    {0x0107, "ospf-router-id"},
    {0x8001, "ospf-router-id"},
    {0x800a, "layer2-info"},
    {0x8800, "eigrp-general-route (flag, tag)"},
    {0x8801, "eigrp-route-metric (AS, delay)"},
    {0x8802, "eigrp-route-metric (reliability, nexthop, bandwidth)"},
    {0x8803, "eigrp-route-metric (load, MTU)"},
    {0x8804, "eigrp-external-route (remote-AS, remote-ID)"},
    {0x8805, "eigrp-external-route (remote-proto, remote-metric)"},
    {0x0009, "source-AS"},
    {0x010b, "vrf-route-import"},
    {0x000a, "l2vpn-id"},
    {0xf10a, "l2vpn-id"},
    {0x030c, "encapsulation"},
    {0, nullptr},
};

constexpr value_name tunnel_encapsulation_names[] = {
    {1, "L2TPv3 over IP"},
    {2, "GRE"},
    {3, "Transmit Tunnel"},
    {4, "IPsec"},
    {5, "IP in IP with IPsec"},
    {6, "MPLS in IP with IPsec"},
    {7, "IP in IP"},
    {8, "VXLAN"},
    {9, "NVGRE"},
    {10, "MPLS"},
    {11, "MPLS in GRE"},
    {12, "VXLAN GPE"},
    {13, "MPLS in UDP"},
    {14, "IPv6"},
    {15, "SR TE"},
    {16, "Bare"},
    {17, "SR"},
    {0, nullptr},
};

constexpr value_name bgp_ospf_route_type_names[] = {
    {1, "Router"},        {2, "Network"},         {3, "Summary"}, {5, "External"},
    {7, "NSSA External"}, {129, "MPLS-VPN Sham"}, {0, nullptr},
};

constexpr value_name l2_encapsulation_names[] = {
    {0, "Reserved"},
    {1, "Frame Relay"},
    {2, "ATM AAL5 SDU VCC transport"},
    {3, "ATM transparent cell transport"},
    {4, "Ethernet (VLAN) Tagged Mode"},
    {5, "Ethernet Raw Mode"},
    {6, "Cisco HDLC"},
    {7, "PPP"},
    {8, "SONET/SDH Circuit Emulation Service over MPLS"},
    {9, "ATM n-to-one VCC cell transport"},
    {10, "ATM n-to-one VPC cell transport"},
    {11, "IP layer 2 transport"},
    {15, "Frame Relay Port mode"},
    {17, "Structure-agnostic E1 over packet"},
    {18, "Structure-agnostic T1 (DS1) over packet"},
    {19, "VPLS"},
    {20, "Structure-agnostic T3 (DS3) over packet"},
    {21, "Nx64kbit/s Basic Service using Structure-aware"},
    {25, "Frame Relay DLCI"},
    {40, "Structure-agnostic E3 over packet"},
    {41, "Octet-aligned playload for Structure-agnostic DS1 circuits"},
    {42, "E1 Nx64kbit/s with CAS using Structure-aware"},
    {43, "DS1 (ESF) Nx64kbit/s with CAS using Structure-aware"},
    {44, "DS1 (SF) Nx64kbit/s with CAS using Structure-aware"},
    {0, nullptr},
};

// The value of the 8 community bytes at p, captured.
void extended_community_value_print(dissect_context* ctx, const uint8_t* p)
{
    char as_text[as_number_text_size];
    const uint16_t type = load_be_u16(p);
    switch (type) {
    case 0x0002:
    case 0x0003:
    case 0x000a:
        ctx->print(ctx, "%u:%u (= %s)", load_be_u16(p + 2), load_be_u32(p + 4), ipaddr_string(ctx, p + 4));
        break;
    case 0x0102:
    case 0x0103:
    case 0x010b:
    case 0xf10a:
        ctx->print(ctx, "%s:%u", ipaddr_string(ctx, p + 2), load_be_u16(p + 6));
        break;
    case 0x0202:
    case 0x0203:
        ctx->print(ctx, "%s:%u", as_number_string(ctx, as_text, sizeof as_text, load_be_u32(p + 2)),
                   load_be_u16(p + 6));
        break;
    case 0x0005:
    case 0x0105:
    case 0x0205:
    case 0x8005:
    case 0x0107:
    case 0x8001:
        ctx->print(ctx, "%s", ipaddr_string(ctx, p + 2));
        break;
    case 0x0009:
        ctx->print(ctx, "AS %u", load_be_u16(p + 2));
        break;
    case 0x0306:
    case 0x8000:
        // An external route with the metric bit set shows both "E2" and "E1".
        ctx->print(ctx, "area:%s, router-type:%s, metric-type:%s%s", ipaddr_string(ctx, p + 2),
                   value_name_string(bgp_ospf_route_type_names, "unknown (0x%02x)", p[6]), (p[7] & 0x01) ? "E2" : "",
                   (p[6] == 5 || p[6] == 7) ? "E1" : "");
        break;
    case 0x030c:
        ctx->print(ctx, "Tunnel type: %s",
                   value_name_string(tunnel_encapsulation_names, "unknown encaps", load_be_u16(p + 6)));
        break;
    case 0x4004: {
        ctx->print(ctx, "bandwidth: %.3f Mbps", static_cast<double>(load_bandwidth_mbps(p + 4)));
        break;
    }
    case 0x800a:
        ctx->print(ctx, "%s Control Flags [0x%02x]:MTU %u",
                   value_name_string(l2_encapsulation_names, "unknown encaps", p[2]), p[3], load_be_u16(p + 4));
        break;
    default:
        ctx->print(ctx, "%02x%02x%02x%02x%02x%02x", p[2], p[3], p[4], p[5], p[6], p[7]);
        break;
    }
}

} // namespace

bool extended_communities_print(dissect_context* ctx, pdu_span communities)
{
    if (communities.left % 8 != 0)
        ctx->print(ctx, "invalid len");
    // A community the attribute's length cuts short is not read: the
    // length was called invalid above. Past the capture, the caller reports
    // truncation.
    while (communities.fits(2)) {
        if (!communities.available(ctx, 2))
            return false;
        const uint16_t type = load_be_u16(communities.p);
        ctx->print(ctx, "\n\t    %s (0x%04x), Flags [%s]",
                   value_name_string(extended_community_type_names, "unknown extd community typecode", type), type,
                   flag_names_string(extended_community_flag_names, "none", type));
        if (!communities.fits(8))
            break;
        const uint8_t* community = communities.take_available(ctx, 8);
        if (community == nullptr)
            return false;
        ctx->print(ctx, ": ");
        extended_community_value_print(ctx, community);
    }
    return true;
}
