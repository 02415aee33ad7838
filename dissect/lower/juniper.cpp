// Juniper router captures: the common pseudo-header (magic, flags, extension
// TLVs and the per-PIC cookie) and the link printers that read it and hand
// the frame behind it on.
#include "dissect/lower/juniper.h"
#include "dissect/core/addresses.h"
#include "dissect/core/ether.h"
#include "dissect/core/ip.h"
#include "dissect/core/ip6.h"
#include "dissect/core/llc.h"
#include "dissect/core/nlpid.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"
#include "dissect/lower/atm.h"
#include "dissect/lower/chdlc.h"
#include "dissect/lower/frame_relay.h"
#include "dissect/lower/mpls.h"
#include "dissect/lower/ppp.h"

namespace
{

constexpr uint32_t juniper_magic = 0x4d4743; // "MGC"
constexpr uint8_t flag_extensions = 0x80;
constexpr uint8_t flag_no_l2 = 0x02;
constexpr uint8_t flag_direction = 0x01;
constexpr uint32_t no_tlv_value = 0xffffffff;
constexpr size_t maximum_cookie_length = 8;

struct juniper_header_info {
    uint32_t length; // declared bytes from the end of the pseudo-header on
    uint32_t pictype;
    uint8_t direction;
    uint32_t header_length;
    uint8_t cookie_length;
    uint8_t cookie_kind;
    uint8_t cookie[maximum_cookie_length];
    uint32_t bundle;
    uint16_t protocol;
    uint8_t flags;
};

// Reads what a PIC's cookie leaves of the pseudo-header behind it: `rest` is
// the frame from the cookie's end on.
using cookie_reader = void (*)(dissect_context* ctx, pdu_span rest, juniper_header_info* info);

struct juniper_cookie_row {
    uint32_t pictype;
    uint8_t cookie_length;
    const char* name;
    cookie_reader read_rest;
};

using extension_value_printer = void (*)(dissect_context* ctx, uint32_t value);

struct extension_tlv_row {
    uint8_t type;
    const char* name;
    extension_value_printer print_value;
};

// What follows the pseudo-header when a cookie or a header names its protocol.
using payload_printer = void (*)(dissect_context* ctx, pdu_span payload);

struct protocol_row {
    uint16_t protocol;
    payload_printer print;
};

struct es_type_row {
    uint8_t type;
    const char* name;
    bool tunnel; // the header names the SPI and the tunnel's ends, and the packet follows it
};

constexpr value_name juniper_direction_names[] = {{1, "In"}, {0, "Out"}, {0, nullptr}};

constexpr value_name juniper_flag_names[] = {
    {0x80, "Ext"}, {0x40, "Filter"}, {0x04, "IIF"}, {0x02, "no-L2"}, {0x01, "In"}, {0, nullptr},
};

constexpr value_name juniper_media_type_names[] = {
    {1, "Ethernet"},
    {2, "FDDI"},
    {3, "Token-Ring"},
    {4, "PPP"},
    {57, "PPP-Subordinate"},
    {5, "Frame-Relay"},
    {6, "Cisco-HDLC"},
    {7, "SMDS-DXI"},
    {8, "ATM-PVC"},
    {9, "PPP-CCC"},
    {10, "Frame-Relay-CCC"},
    {48, "Extended FR-CCC"},
    {11, "IP-over-IP"},
    {12, "GRE"},
    {13, "PIM-Encapsulator"},
    {14, "PIM-Decapsulator"},
    {15, "Cisco-HDLC-CCC"},
    {16, "VLAN-CCC"},
    {32, "Extended-VLAN-CCC"},
    {17, "Multilink-PPP"},
    {18, "Multilink-FR"},
    {39, "Multilink-FR-UNI-NNI"},
    {19, "Multilink"},
    {40, "LinkService"},
    {20, "LSI"},
    {22, "ATM-CCC-Cell-Relay"},
    {23, "IPSEC-over-IP"},
    {24, "GGSN"},
    {27, "PPP-TCC"},
    {28, "Frame-Relay-TCC"},
    {49, "Extended FR-TCC"},
    {29, "Cisco-HDLC-TCC"},
    {30, "Ethernet-CCC"},
    {31, "VPN-Loopback-tunnel"},
    {33, "Ethernet-over-ATM"},
    {46, "Ethernet-VPLS-over-ATM"},
    {34, "Monitor"},
    {35, "Ethernet-TCC"},
    {36, "VLAN-TCC"},
    {37, "Extended-VLAN-TCC"},
    {38, "Controller"},
    {41, "VPLS"},
    {42, "VLAN-VPLS"},
    {43, "Extended-VLAN-VPLS"},
    {44, "Logical-tunnel"},
    {45, "General-Services"},
    {56, "PPPoE"},
    {52, "Flexible-Ethernet-Services"},
    {50, "Flexible-FrameRelay"},
    {53, "Flow-collection"},
    {60, "PIC Peer"},
    {59, "Dynamic-Flow-Capture"},
    {0, nullptr},
};

constexpr value_name juniper_encapsulation_names[] = {
    {59, "Aggregator"},
    {9, "CCC over ATM"},
    {32, "ATM CCC Cell Relay"},
    {26, "CISCO compatible NLPID"},
    {56, "Ethernet over ATM CCC"},
    {41, "Ethernet over ATM LLC"},
    {53, "Ethernet VPLS over ATM LLC"},
    {5, "ATM LLC"},
    {55, "MLPPP over ATM LLC"},
    {3, "ATM NLPID"},
    {61, "PPPoE over ATM LLC"},
    {8, "PPP over FUNI"},
    {7, "PPP over ATM LLC"},
    {6, "PPP over ATM VCMUX"},
    {2, "ATM SNAP"},
    {43, "ATM SNAP TCC"},
    {35, "ATM VCMUX TCC"},
    {4, "ATM VCMUX"},
    {18, "C-HDLC"},
    {25, "C-HDLC CCC"},
    {65, "C-HDLC via dialer"},
    {38, "C-HDLC TCC"},
    {58, "Collector"},
    {33, "Crypto"},
    {14, "Ethernet"},
    {39, "Ethernet CCC"},
    {51, "Extended VLAN VPLS"},
    {62, "PPPoE over Ethernet"},
    {45, "Ethernet TCC"},
    {50, "VLAN VPLS"},
    {49, "VPLS"},
    {42, "Extended VLAN CCC"},
    {47, "Extended VLAN TCC"},
    {13, "FR CCC"},
    {10, "FR NLPID"},
    {54, "FR CCC"},
    {12, "FR PPP"},
    {11, "FR SNAP"},
    {36, "FR TCC"},
    {34, "GGSN"},
    {22, "GRE NULL"},
    {23, "PPP over GRE"},
    {20, "IPIP"},
    {60, "LAPD"},
    {30, "LSI Null"},
    {57, "LT VLAN"},
    {48, "MFR"},
    {29, "MLFR"},
    {28, "MLPPP"},
    {44, "Monitor"},
    {24, "PIMd"},
    {21, "PIM Null"},
    {17, "PPP"},
    {63, "PPPoE"},
    {19, "PPP CCC"},
    {64, ""},
    {37, "PPP TCC"},
    {52, "General Services"},
    {27, "VLAN CCC"},
    {46, "VLAN TCC"},
    {40, "VT"},
    {0, nullptr},
};

constexpr value_name juniper_protocol_names[] = {{1, "Null"}, {2, "IPv4"}, {6, "IPv6"}, {0, nullptr}};

constexpr es_type_row es_type_rows[] = {
    {1, "ESP ENCR-AUTH", false}, {2, "ESP ENCR-AH AUTH", false}, {3, "ESP AUTH", true},
    {4, "AH AUTH", true},        {5, "ESP ENCR", true},
};

// Lengths here come from the packet header or the packet; none may wrap.
uint32_t less(uint32_t length, uint32_t by)
{
    return length > by ? length - by : 0;
}

uint32_t more(uint32_t length, uint32_t by)
{
    return length > UINT32_MAX - by ? UINT32_MAX : length + by;
}

// The span n bytes on, empty when it holds fewer.
pdu_span past(pdu_span s, uint32_t n)
{
    return {s.p + n, less(s.left, n)};
}

void consume(juniper_header_info* info, uint32_t n)
{
    info->header_length += n;
    info->length = less(info->length, n);
}

// The value of a TLV whose `length` bytes at p are captured.
uint32_t juniper_tlv_value_read(const uint8_t* p, uint8_t type, uint8_t length)
{
    const bool little_endian = type < 128;
    switch (length) {
    case 1:
        return p[0];
    case 2:
        return little_endian ? load_le_u16(p) : load_be_u16(p);
    case 3:
        return little_endian ? load_le_u24(p) : load_be_u24(p);
    case 4:
        return little_endian ? load_le_u32(p) : load_be_u32(p);
    default:
        return no_tlv_value;
    }
}

bool juniper_ip_guess(dissect_context* ctx, pdu_span payload)
{
    const uint8_t first = payload.at(ctx, 0, 1)[0];
    if (first >= 0x45 && first <= 0x4f) {
        ip_print(ctx, payload);
        return true;
    }
    if (first >= 0x60 && first <= 0x6f) {
        ip6_print(ctx, payload);
        return true;
    }
    return false;
}

// Protocol fields that mark a frame as PPP when nothing else names it.
constexpr uint16_t guessed_ppp_protocols[] = {
    ppp_protocol_ip,     ppp_protocol_osi,          ppp_protocol_multilink,
    ppp_protocol_ipv6,   ppp_protocol_mpls_unicast, ppp_protocol_mpls_multicast,
    ppp_protocol_ipcp,   ppp_protocol_osicp,        ppp_protocol_ip6cp,
    ppp_protocol_mplscp, ppp_protocol_lcp,          ppp_protocol_pap,
    ppp_protocol_chap,
};

bool juniper_ppp_guess(dissect_context* ctx, pdu_span payload)
{
    const uint16_t protocol = load_be_u16(payload.at(ctx, 0, 2));
    for (const uint16_t guessed : guessed_ppp_protocols) {
        if (guessed == protocol) {
            ppp_print(ctx, payload);
            return true;
        }
    }
    return false;
}

void decimal_value_print(dissect_context* ctx, uint32_t value)
{
    ctx->print(ctx, "%u", value);
}

// The interface name is text: no number is shown for it.
void unshown_value_print(dissect_context*, uint32_t) {}

void media_type_value_print(dissect_context* ctx, uint32_t value)
{
    ctx->print(ctx, "%s (%u)", value_name_string(juniper_media_type_names, "Unknown", value), value);
}

void encapsulation_value_print(dissect_context* ctx, uint32_t value)
{
    ctx->print(ctx, "%s (%u)", value_name_string(juniper_encapsulation_names, "Unknown", value), value);
}

constexpr extension_tlv_row extension_tlv_rows[] = {
    {1, "Device Interface Index", decimal_value_print},
    {2, "Device Interface Name", unshown_value_print},
    {3, "Device Media Type", media_type_value_print},
    {4, "Logical Interface Index", decimal_value_print},
    {5, "Logical Unit Number", decimal_value_print},
    {6, "Logical Interface Encapsulation", encapsulation_value_print},
    {7, "TTP derived Device Media Type", media_type_value_print},
    {8, "TTP derived Logical Interface Encapsulation", encapsulation_value_print},
};

constexpr extension_tlv_row unknown_extension_tlv = {0, "Unknown", decimal_value_print};

const extension_tlv_row& extension_tlv_row_for(uint8_t type)
{
    for (const extension_tlv_row& row : extension_tlv_rows) {
        if (row.type == type)
            return row;
    }
    return unknown_extension_tlv;
}

// False when the TLVs overrun their announced total.
bool extensions_print(dissect_context* ctx, pdu_span s)
{
    (void)s.has(ctx, s.left); // captured whole before any of it is shown
    while (s.left > 2) {
        const uint8_t type = s.p[0];
        const uint8_t length = s.p[1];
        if (type == 0 || length == 0)
            break;
        pdu_span tlv;
        if (!s.sub(uint32_t{length} + 2, &tlv)) {
            ctx->print(ctx, " [%s %u %s %u]", "extension_length", s.left, "<", uint32_t{length} + 2);
            print_invalid_marker(ctx);
            return false;
        }
        const extension_tlv_row& row = extension_tlv_row_for(type);
        if (ctx->options.verbose >= 2)
            ctx->print(ctx, "\n\t  %s Extension TLV #%u, length %u, value ", row.name, type, length);
        const uint32_t value = juniper_tlv_value_read(tlv.p + 2, type, length);
        if (value != no_tlv_value && ctx->options.verbose >= 2)
            row.print_value(ctx, value);
    }
    if (ctx->options.verbose >= 2)
        ctx->print(ctx, "\n\t-----original packet-----\n\t");
    return true;
}

void bundle_from_g_cookie(juniper_header_info* info)
{
    info->bundle = (load_be_u16(info->cookie + 6) >> 3) & 0xfff;
    info->protocol = info->cookie[5] & 0x70;
}

// Multilink cookies: the bundle, and for the 'T' form of MLFR and MFR (and
// plain MLFR) a protocol word that belongs to the pseudo-header.
void multilink_cookie_read(dissect_context* ctx, pdu_span rest, juniper_header_info* info)
{
    if (info->cookie_kind == 'T') {
        info->bundle = info->cookie[1];
        if (info->pictype != 130) {
            info->protocol = load_be_u16(rest.at(ctx, 0, 2));
            consume(info, 2);
        }
    } else if (info->cookie_kind == 'G') {
        bundle_from_g_cookie(info);
    } else {
        info->bundle = info->cookie[0];
        if (info->pictype == 131)
            consume(info, 2);
    }
}

// The control word that may follow an ATM2 cookie: part of the header only
// when it has one of the known values.
void atm2_control_word_read(dissect_context* ctx, pdu_span rest, juniper_header_info* info)
{
    if (info->cookie[7] & 0x70) {
        const uint32_t control_word = load_be_u32(rest.at(ctx, 0, 4));
        if (control_word == 0 || control_word == 0x08000000 || control_word == 0x08380000)
            consume(info, 4);
        if (ctx->options.print_link_header)
            ctx->print(ctx, "control-word 0x%08x ", control_word);
    } else {
        rest.require(ctx, 4);
    }
}

constexpr juniper_cookie_row juniper_cookie_table[] = {
    {137, 4, "ATM1", nullptr},
    {135, 8, "ATM2", atm2_control_word_read},
    {130, 2, "MLPPP", multilink_cookie_read},
    {131, 2, "MLFR", multilink_cookie_read},
    {134, 4, "MFR", multilink_cookie_read},
    {167, 0, "PPPoE", nullptr},
    {168, 0, "PPPoE ATM", nullptr},
    {133, 8, "GGSN", nullptr},
    {164, 8, "MONITOR", nullptr},
    {136, 8, "AS", nullptr},
    {132, 0, "ES", nullptr},
    {0, 0, nullptr, nullptr},
};

const juniper_cookie_row* cookie_row_find(uint32_t pictype)
{
    for (const juniper_cookie_row* row = juniper_cookie_table; row->name != nullptr; ++row)
        if (row->pictype == pictype)
            return row;
    return nullptr;
}

// True when the frame goes on at its start + header length.
bool parse_juniper_header(dissect_context* ctx, pdu_span frame, juniper_header_info* info)
{
    info->header_length = 0;
    info->cookie_length = 0;
    info->protocol = 0;
    info->length = frame.left;
    const uint8_t* magic = frame.at(ctx, 0, 4);
    info->flags = magic[3];
    info->direction = info->flags & flag_direction;

    if (load_be_u24(magic) != juniper_magic) {
        ctx->print(ctx, "no magic-number found!");
        return false;
    }
    if (ctx->options.print_link_header)
        ctx->print(ctx, "%3s ", value_name_string(juniper_direction_names, "---", info->direction));
    if (ctx->options.verbose >= 2)
        ctx->print(ctx, "\n\tJuniper PCAP Flags [%s]", flag_names_string(juniper_flag_names, "none", info->flags));

    uint32_t pseudo_length = 4;
    if (info->flags & flag_extensions) {
        const uint16_t total = load_be_u16(frame.at(ctx, 4, 2));
        pseudo_length = 6u + total;
        if (ctx->options.verbose >= 2)
            ctx->print(ctx, ", PCAP Extension(s) total length %u", total);
        if (!extensions_print(ctx, {frame.p + 6, total}))
            return false;
    }

    if (info->flags & flag_no_l2) {
        if (ctx->options.print_link_header)
            ctx->print(ctx, "no-L2-hdr, ");
        if (!juniper_ip_guess(ctx, past(frame, pseudo_length + 4)))
            ctx->print(ctx, "no IP-hdr found!");
        info->header_length = pseudo_length + 4;
        return false;
    }

    consume(info, pseudo_length);
    const pdu_span cookie_start = past(frame, pseudo_length);

    const juniper_cookie_row* row = cookie_row_find(info->pictype);
    if (row != nullptr) {
        uint32_t cookie_length = row->cookie_length;
        // Rows without a cookie have no first cookie byte to test: the frame
        // itself starts there.
        if (cookie_length != 0) {
            const uint8_t first = cookie_start.at(ctx, 0, 1)[0];
            if (first == 'T') {
                info->cookie_kind = 'T';
                cookie_length += 2;
            } else if (first == 'G') {
                info->cookie_kind = 'G';
                cookie_length = 8;
            }
            // An MFR child link carries no cookie.
            if (info->pictype == 134 && (first & 0xc0) == 0xc0)
                cookie_length = 0;
        }
        consume(info, cookie_length);
        if (ctx->options.print_link_header)
            ctx->print(ctx, "%s-PIC, cookie-len %u", row->name, cookie_length);
        if (cookie_length > maximum_cookie_length) {
            print_invalid_marker(ctx);
            return false;
        }
        info->cookie_length = static_cast<uint8_t>(cookie_length);
        if (cookie_length != 0) {
            memcpy(info->cookie, cookie_start.at(ctx, 0, cookie_length), cookie_length);
            if (ctx->options.print_link_header) {
                ctx->print(ctx, ", cookie 0x");
                for (uint32_t i = 0; i < cookie_length; ++i)
                    ctx->print(ctx, "%02x", info->cookie[i]);
            }
        }
        if (ctx->options.print_link_header)
            ctx->print(ctx, ": ");
        info->protocol = load_be_u16(cookie_start.at(ctx, cookie_length, 2));
        if (row->read_rest != nullptr)
            row->read_rest(ctx, past(cookie_start, cookie_length), info);
    }

    if (ctx->options.print_link_header)
        ctx->print(ctx, "hlen %u, proto 0x%04x, ", info->header_length, info->protocol);
    return true;
}

// What follows the pseudo-header; the result is more link-level header.
using juniper_body = uint32_t (*)(dissect_context* ctx, const juniper_header_info& info, pdu_span payload);
uint32_t ether_body(dissect_context* ctx, const juniper_header_info&, pdu_span payload);

uint32_t juniper_frame_print(dissect_context* ctx, pdu_span frame, const char* name, uint32_t pictype,
                             juniper_body body)
{
    ctx->protocol_name = name;
    juniper_header_info info{};
    info.pictype = pictype;
    if (!parse_juniper_header(ctx, frame, &info))
        return info.header_length;
    const pdu_span payload{frame.p + info.header_length, info.length};
    // Only the Ethernet body counts the header of what it hands on: behind
    // the others the link header ends with the pseudo-header.
    if (body != ether_body)
        note_link_payload(ctx, payload.p);
    const uint32_t more_header = print_nested(ctx, [&] { return body(ctx, info, payload); });
    return info.header_length + more_header;
}

uint32_t ether_body(dissect_context* ctx, const juniper_header_info&, pdu_span payload)
{
    return ether_print(ctx, payload, nullptr, nullptr);
}

uint32_t pppoe_body(dissect_context* ctx, const juniper_header_info&, pdu_span payload)
{
    ether_print(ctx, payload, nullptr, nullptr);
    return 0;
}

uint32_t ppp_body(dissect_context* ctx, const juniper_header_info&, pdu_span payload)
{
    ppp_print(ctx, payload);
    return 0;
}

uint32_t frelay_body(dissect_context* ctx, const juniper_header_info&, pdu_span payload)
{
    fr_print(ctx, payload);
    return 0;
}

uint32_t chdlc_body(dissect_context* ctx, const juniper_header_info&, pdu_span payload)
{
    chdlc_print(ctx, payload);
    return 0;
}

uint32_t pppoe_atm_body(dissect_context* ctx, const juniper_header_info&, pdu_span payload)
{
    const uint16_t type = load_be_u16(payload.at(ctx, 0, 2));
    if (!ethertype_print(ctx, type, past(payload, 2), nullptr, nullptr))
        ctx->print(ctx, "unknown ethertype 0x%04x", type);
    return 0;
}

template <size_t N>
bool protocol_print(dissect_context* ctx, const protocol_row (&rows)[N], uint16_t protocol, pdu_span payload)
{
    for (const protocol_row& row : rows) {
        if (row.protocol == protocol) {
            row.print(ctx, payload);
            return true;
        }
    }
    return false;
}

constexpr protocol_row ggsn_protocol_rows[] = {{2, print_pdu<ip_print>}, {6, print_pdu<ip6_print>}};

uint32_t ggsn_body(dissect_context* ctx, const juniper_header_info& info, pdu_span payload)
{
    const uint8_t protocol = info.cookie[2];
    if (ctx->options.print_link_header)
        ctx->print(ctx, "proto %s (%u), vlan %u: ", value_name_string(juniper_protocol_names, "Unknown", protocol),
                   protocol, load_be_u16(info.cookie + 4));
    if (!protocol_print(ctx, ggsn_protocol_rows, protocol, payload) && !ctx->options.print_link_header)
        ctx->print(ctx, "unknown GGSN proto (%u)", protocol);
    return 0;
}

const es_type_row* es_type_row_find(uint8_t type)
{
    for (const es_type_row& row : es_type_rows) {
        if (row.type == type)
            return &row;
    }
    return nullptr;
}

uint32_t es_body(dissect_context* ctx, const juniper_header_info&, pdu_span payload)
{
    constexpr uint32_t es_header_length = 16;
    const uint8_t* p = payload.at(ctx, 0, es_header_length);
    const uint8_t type = p[3];
    const es_type_row* row = es_type_row_find(type);
    if (row == nullptr) {
        ctx->print(ctx, "ES Invalid type %u, length %u", type, payload.left);
        return 0;
    }
    const pdu_span packet = row->tunnel ? past(payload, es_header_length) : payload;
    if (ctx->options.print_link_header) {
        if (!row->tunnel)
            ctx->print(ctx, "ES SA, index %u, ttl %u type %s (%u), length %u\n", load_be_u16(p), p[2], row->name, type,
                       packet.left);
        else
            ctx->print(ctx, "ES SA, index %u, ttl %u type %s (%u), spi %u, Tunnel %s > %s, length %u\n", load_be_u16(p),
                       p[2], row->name, type, load_be_u32(p + 4), ipaddr_string(ctx, p + 8), ipaddr_string(ctx, p + 12),
                       packet.left);
    }
    ip_print(ctx, packet);
    return 0;
}

// The monitor and services headers sit in front of the IP packet, so the
// guess starts behind them.
constexpr uint32_t service_header_length = 8;

uint32_t monitor_body(dissect_context* ctx, const juniper_header_info&, pdu_span payload)
{
    const uint8_t* p = payload.at(ctx, 0, service_header_length);
    if (ctx->options.print_link_header)
        ctx->print(ctx, "service-id %u, iif %u, pkt-type %u: ", load_be_u32(p + 4), load_be_u16(p + 2), p[0]);
    juniper_ip_guess(ctx, past(payload, service_header_length));
    return 0;
}

uint32_t services_body(dissect_context* ctx, const juniper_header_info&, pdu_span payload)
{
    const uint8_t* p = payload.at(ctx, 0, service_header_length);
    if (ctx->options.print_link_header)
        ctx->print(ctx, "service-id %u flags 0x%02x service-set-id 0x%04x iif %u: ", p[0], p[1], load_be_u16(p + 2),
                   load_be_u24(p + 5));
    juniper_ip_guess(ctx, past(payload, service_header_length));
    return 0;
}

// Payloads of multilink bundles whose cookie names the network protocol.
constexpr protocol_row bundle_protocol_rows[] = {
    {0x10, print_pdu<ip6_print>}, {0x20, print_pdu<mpls_print>}, {0x30, print_pdu<isoclns_print>}};

uint32_t mlppp_body(dissect_context* ctx, const juniper_header_info& info, pdu_span payload)
{
    const uint16_t first_word = load_be_u16(info.cookie);
    if (ctx->options.print_link_header && first_word != 0x0023 && first_word != 0xff03)
        ctx->print(ctx, "Bundle-ID %u: ", info.bundle);
    if (info.protocol == 0) {
        if (info.cookie[4] == 12)
            ppp_print(ctx, payload);
        else
            ip_print(ctx, payload);
    } else if (!protocol_print(ctx, bundle_protocol_rows, info.protocol, payload)) {
        // The protocol word is the PPP protocol field itself.
        if (first_word == 0x0023)
            ppp_print(ctx, {payload.p - 2, more(payload.left, 2)});
        else
            ppp_print(ctx, payload);
    }
    return 0;
}

// The protocol word of a Frame Relay bundle: the UI control byte, then the NLPID.
constexpr uint16_t q922_ui = 0x03;

bool osi_nlpid_protocol(uint16_t protocol)
{
    return protocol == (q922_ui << 8 | nlpid_q933) || protocol == (q922_ui << 8 | nlpid_ipv6) ||
           protocol == (q922_ui << 8 | nlpid_ipv4);
}

uint32_t mfr_body(dissect_context* ctx, const juniper_header_info& info, pdu_span payload)
{
    if (info.cookie_length == 0) {
        mfr_print(ctx, payload);
        return 0;
    }
    if (info.cookie_length == 8) {
        if (info.protocol == 0)
            ip_print(ctx, payload);
        else
            protocol_print(ctx, bundle_protocol_rows, info.protocol, payload);
        return 0;
    }
    if (ctx->options.print_link_header && load_be_u32(info.cookie) != 1)
        ctx->print(ctx, "Bundle-ID %u, ", info.bundle);
    if (info.protocol == ethertype_osi) {
        payload.require(ctx, 1);
        isoclns_print(ctx, past(payload, 1));
    } else if (osi_nlpid_protocol(info.protocol)) {
        isoclns_print(ctx, {payload.p - 1, more(payload.left, 1)});
    } else {
        ctx->print(ctx, "unknown protocol 0x%04x, length %u", info.protocol, payload.left);
    }
    return 0;
}

uint32_t mlfr_body(dissect_context* ctx, const juniper_header_info& info, pdu_span payload)
{
    if (ctx->options.print_link_header && load_be_u32(info.cookie) != 1)
        ctx->print(ctx, "Bundle-ID %u, ", info.bundle);
    if (info.protocol == 0x0003 || info.protocol == 0x0300)
        isoclns_print(ctx, payload);
    else if (osi_nlpid_protocol(info.protocol))
        isoclns_print(ctx, {payload.p - 1, more(payload.left, 1)});
    else
        ctx->print(ctx, "unknown protocol 0x%04x, length %u", info.protocol, payload.left);
    return 0;
}

// True when an LLC header was printed.
bool atm_llc_taken(dissect_context* ctx, pdu_span payload)
{
    const uint32_t start = load_be_u24(payload.at(ctx, 0, 3));
    if (start != 0xfefe03 && start != 0xaaaa03)
        return false;
    return llc_print(ctx, payload, nullptr, nullptr) > 0;
}

uint32_t atm1_body(dissect_context* ctx, const juniper_header_info& info, pdu_span payload)
{
    if (info.cookie[0] == 0x80) {
        oam_print(ctx, payload, 0);
        return 0;
    }
    if (atm_llc_taken(ctx, payload))
        return 0;
    if (payload.at(ctx, 0, 1)[0] == 0x03)
        isoclns_print(ctx, past(payload, 1));
    else
        juniper_ip_guess(ctx, payload);
    return 0;
}

uint32_t atm2_body(dissect_context* ctx, const juniper_header_info& info, pdu_span payload)
{
    if (info.cookie[7] & 0x70) {
        oam_print(ctx, payload, 0);
        return 0;
    }
    if (atm_llc_taken(ctx, payload))
        return 0;
    if (info.direction == 0 && (load_be_u32(info.cookie) & 0x3f) != 0) {
        ether_print(ctx, payload, nullptr, nullptr);
        return 0;
    }
    if (payload.at(ctx, 0, 1)[0] == 0x03)
        isoclns_print(ctx, past(payload, 1));
    else if (!juniper_ppp_guess(ctx, payload))
        juniper_ip_guess(ctx, payload);
    return 0;
}

} // namespace

uint32_t juniper_ether_link_print(dissect_context* ctx, pdu_span frame)
{
    return juniper_frame_print(ctx, frame, "juniper_ether", 178, ether_body);
}

uint32_t juniper_pppoe_link_print(dissect_context* ctx, pdu_span frame)
{
    return juniper_frame_print(ctx, frame, "juniper_pppoe", 167, pppoe_body);
}

uint32_t juniper_ppp_link_print(dissect_context* ctx, pdu_span frame)
{
    return juniper_frame_print(ctx, frame, "juniper_ppp", 179, ppp_body);
}

uint32_t juniper_frelay_link_print(dissect_context* ctx, pdu_span frame)
{
    return juniper_frame_print(ctx, frame, "juniper_frelay", 180, frelay_body);
}

uint32_t juniper_chdlc_link_print(dissect_context* ctx, pdu_span frame)
{
    return juniper_frame_print(ctx, frame, "juniper_chdlc", 181, chdlc_body);
}

uint32_t juniper_pppoe_atm_link_print(dissect_context* ctx, pdu_span frame)
{
    return juniper_frame_print(ctx, frame, "juniper_pppoe_atm", 168, pppoe_atm_body);
}

uint32_t juniper_ggsn_link_print(dissect_context* ctx, pdu_span frame)
{
    return juniper_frame_print(ctx, frame, "juniper_ggsn", 133, ggsn_body);
}

uint32_t juniper_es_link_print(dissect_context* ctx, pdu_span frame)
{
    return juniper_frame_print(ctx, frame, "juniper_es", 132, es_body);
}

uint32_t juniper_monitor_link_print(dissect_context* ctx, pdu_span frame)
{
    return juniper_frame_print(ctx, frame, "juniper_monitor", 164, monitor_body);
}

uint32_t juniper_services_link_print(dissect_context* ctx, pdu_span frame)
{
    return juniper_frame_print(ctx, frame, "juniper_services", 136, services_body);
}

uint32_t juniper_mlppp_link_print(dissect_context* ctx, pdu_span frame)
{
    return juniper_frame_print(ctx, frame, "juniper_mlppp", 130, mlppp_body);
}

uint32_t juniper_mfr_link_print(dissect_context* ctx, pdu_span frame)
{
    return juniper_frame_print(ctx, frame, "juniper_mfr", 134, mfr_body);
}

uint32_t juniper_mlfr_link_print(dissect_context* ctx, pdu_span frame)
{
    return juniper_frame_print(ctx, frame, "juniper_mlfr", 131, mlfr_body);
}

uint32_t juniper_atm1_link_print(dissect_context* ctx, pdu_span frame)
{
    return juniper_frame_print(ctx, frame, "juniper_atm1", 137, atm1_body);
}

uint32_t juniper_atm2_link_print(dissect_context* ctx, pdu_span frame)
{
    return juniper_frame_print(ctx, frame, "juniper_atm2", 135, atm2_body);
}
