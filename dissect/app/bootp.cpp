// BOOTP and DHCPv4: the fixed header, the server and boot file names, and
// the vendor area (DHCP options behind the magic cookie, or the CMU block).
#include "dissect/app/bootp.h"
#include "capture/registries/arp_hardware_types.h"
#include "dissect/core/addresses.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

#include <cstring>

namespace
{

enum : uint32_t {
    bootp_op_offset = 0,
    bootp_htype_offset = 1,
    bootp_hlen_offset = 2,
    bootp_hops_offset = 3,
    bootp_xid_offset = 4,
    bootp_secs_offset = 8,
    bootp_flags_offset = 10,
    bootp_ciaddr_offset = 12,
    bootp_yiaddr_offset = 16,
    bootp_siaddr_offset = 20,
    bootp_giaddr_offset = 24,
    bootp_chaddr_offset = 28,
    bootp_sname_offset = 44,
    bootp_file_offset = 108,
    bootp_vendor_offset = 236,
};
constexpr uint32_t bootp_sname_size = 64;
constexpr uint32_t bootp_file_size = 128;
constexpr uint8_t bootp_request = 1;

constexpr uint8_t dhcp_magic_cookie[4] = {99, 130, 83, 99};
constexpr uint8_t cmu_magic[4] = {'C', 'M', 'U', 0};

constexpr value_name bootp_op_names[] = {{1, "Request"}, {2, "Reply"}, {0, nullptr}};
constexpr value_name bootp_flag_names[] = {{0x8000, "Broadcast"}, {0, nullptr}};

enum : uint8_t {
    tag_pad = 0,
    tag_netbios_node = 46,
    tag_option_overload = 52,
    tag_dhcp_message = 53,
    tag_parameter_request = 55,
    tag_client_id = 61,
    tag_user_class = 77,
    tag_client_fqdn = 81,
    tag_agent_information = 82,
    tag_classless_static_route = 121,
    tag_sztp_redirect = 143,
    tag_classless_static_route_microsoft = 249,
    tag_end = 255,
};

// The first character of each name says how the data prints.
constexpr value_name bootp_option_names[] = {
    {0, " PAD"},
    {1, "iSubnet-Mask"},
    {2, "LTime-Zone"},
    {3, "iDefault-Gateway"},
    {4, "iTime-Server"},
    {5, "iIEN-Name-Server"},
    {6, "iDomain-Name-Server"},
    {7, "iLOG"},
    {8, "iCS"},
    {9, "iLPR-Server"},
    {10, "iIM"},
    {11, "iRL"},
    {12, "aHostname"},
    {13, "sBS"},
    {14, "aDP"},
    {15, "aDomain-Name"},
    {16, "iSS"},
    {17, "aRP"},
    {18, "aEP"},
    {19, "BIPF"},
    {20, "BSRT"},
    {21, "pPF"},
    {22, "sRSZ"},
    {23, "bTTL"},
    {24, "lMTU-Timeout"},
    {25, "sMTU-Table"},
    {26, "sMTU"},
    {27, "BLSN"},
    {28, "iBR"},
    {29, "BMD"},
    {30, "BMS"},
    {31, "BRouter-Discovery"},
    {32, "iRSA"},
    {33, "pStatic-Route"},
    {34, "BUT"},
    {35, "lAT"},
    {36, "BIE"},
    {37, "bTT"},
    {38, "lKI"},
    {39, "BKG"},
    {40, "aYD"},
    {41, "iYS"},
    {42, "iNTP"},
    {43, "bVendor-Option"},
    {44, "iNetbios-Name-Server"},
    {45, "iWDD"},
    {46, "$Netbios-Node"},
    {47, "aNetbios-Scope"},
    {48, "iXFS"},
    {49, "iXDM"},
    {50, "iRequested-IP"},
    {51, "lLease-Time"},
    {52, "$OO"},
    {53, " DHCP-Message"},
    {54, "iServer-ID"},
    {55, "bParameter-Request"},
    {56, "aMSG"},
    {57, "sMSZ"},
    {58, "lRN"},
    {59, "lRB"},
    {60, "aVendor-Class"},
    {61, "$Client-ID"},
    {64, "sN+D"},
    {65, "iN+S"},
    {66, "aTFTP"},
    {67, "aBF"},
    {68, "iMH"},
    {69, "iSMTP"},
    {70, "iPOP3"},
    {71, "iNNTP"},
    {72, "iWWW"},
    {73, "iFG"},
    {74, "iIRC"},
    {75, "iSTS"},
    {76, "iSTDA"},
    {77, "$User-Class"},
    {78, "bSLP-DA"},
    {79, "bSLP-SCOPE"},
    {80, "aSLP-NA"},
    {81, "$FQDN"},
    {82, "$Agent-Information"},
    {83, "bARMT"},
    {88, "aTZSTR"},
    {89, "bFQDNS"},
    {90, "bAUTH"},
    {91, "LLast-Transaction-Time"},
    {92, "iAssociated-IP"},
    {93, "sARCH"},
    {94, "bNDI"},
    {95, "aLDAP"},
    {97, "bGUID"},
    {98, "aUAP"},
    {100, "aPOSIX-TZ"},
    {101, "aTZ-Name"},
    {112, "iNI"},
    {113, "aNITAG"},
    {114, "aURL"},
    {116, "BNOAUTO"},
    {117, "sNSSEARCH"},
    {118, "iSUBNET"},
    {121, "$Classless-Static-Route"},
    {143, "$SZTP-Redirect"},
    {150, "iTFTP-Server-Address"},
    {161, "aMUD-URL"},
    {249, "$Classless-Static-Route-Microsoft"},
    {255, " END"},
    {0, nullptr},
};

constexpr value_name dhcp_message_type_names[] = {
    {1, "Discover"},      {2, "Offer"},        {3, "Request"}, {4, "Decline"},     {5, "ACK"},
    {6, "NACK"},          {7, "Release"},      {8, "Inform"},  {10, "LeaseQuery"}, {11, "LeaseUnassigned"},
    {12, "LeaseUnknown"}, {13, "LeaseActive"}, {0, nullptr},
};

constexpr value_name netbios_node_type_names[] = {
    {1, "b-node"}, {2, "p-node"}, {4, "m-node"}, {8, "h-node"}, {0, nullptr},
};

constexpr value_name option_overload_names[] = {
    {1, "file"},
    {2, "sname"},
    {3, "file+sname"},
    {0, nullptr},
};

constexpr value_name dhcp_hardware_type_names[] = {
    {arp_hardware_ethernet, "ether"},
    {arp_hardware_ieee802, "ieee802"},
    {arp_hardware_arcnet, "arcnet"},
    {arp_hardware_frame_relay, "frelay"},
    {arp_hardware_metricom, "strip"},
    {arp_hardware_ieee1394, "ieee1394"},
    {0, nullptr},
};

constexpr value_name relay_agent_suboption_names[] = {
    {1, "Circuit-ID"},
    {2, "Remote-ID"},
    {6, "Subscriber-ID"},
    {0, nullptr},
};

// The client-FQDN flag letters, at most four.
void append_fqdn_flags(text_builder& t, uint8_t flags)
{
    if (flags & 0x01)
        t.character('S');
    if (flags & 0x02)
        t.character('O');
    if (flags & 0x04)
        t.character('E');
    if (flags & 0x08)
        t.character('N');
}

const char* bootp_option_name(uint8_t tag)
{
    return value_name_string(bootp_option_names, "?Unknown", tag);
}

// The data of one option, wholly captured. Each printer answers how many of
// its bytes it used; the rest is reported as trailing data.
struct dhcp_option {
    uint8_t tag;
    pdu_span data;
};

void quoted_text_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    ctx->print(ctx, "\"");
    print_packet_text(ctx, p, length);
    ctx->print(ctx, "\"");
}

uint32_t dotted_bytes_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    for (uint32_t i = 0; i < length; ++i)
        ctx->print(ctx, "%s%u", i != 0 ? "." : "", p[i]);
    return length;
}

// Whole items of `size` bytes, "," between them.
template <typename ItemPrint>
uint32_t list_print(dissect_context* ctx, const dhcp_option& o, uint32_t size, ItemPrint item)
{
    pdu_span s = o.data;
    for (const uint8_t* at; (at = s.take(ctx, size)) != nullptr;) {
        if (at != o.data.p)
            ctx->print(ctx, ",");
        item(at);
    }
    return o.data.left - s.left;
}

uint32_t named_byte_print(dissect_context* ctx, const dhcp_option& o, const value_name* names)
{
    uint8_t value;
    if (!pdu_span{o.data}.read_u8(ctx, &value)) {
        ctx->print(ctx, "[ERROR: length < 1 bytes]");
        return 0;
    }
    ctx->print(ctx, "%s", value_name_string(names, "#%d", value));
    return 1;
}

uint32_t netbios_node_print(dissect_context* ctx, const dhcp_option& o)
{
    return named_byte_print(ctx, o, netbios_node_type_names);
}

uint32_t option_overload_print(dissect_context* ctx, const dhcp_option& o)
{
    return named_byte_print(ctx, o, option_overload_names);
}

uint32_t client_id_print(dissect_context* ctx, const dhcp_option& o)
{
    pdu_span s = o.data;
    uint8_t type;
    if (!s.read_u8(ctx, &type)) {
        ctx->print(ctx, "[ERROR: length < 1 bytes]");
        return 0;
    }
    if (type == 0) {
        quoted_text_print(ctx, s.p, s.left);
        return o.data.left;
    }
    ctx->print(ctx, "%s ", value_name_string(dhcp_hardware_type_names, "hardware-type %u,", type));
    const char* separator = "";
    for (uint8_t byte; s.read_u8(ctx, &byte); separator = ":")
        ctx->print(ctx, "%s%02x", separator, byte);
    return o.data.left;
}

uint32_t user_class_print(dissect_context* ctx, const dhcp_option& o)
{
    pdu_span s = o.data;
    if (!s.fits(2)) {
        ctx->print(ctx, "[ERROR: length < 2 bytes]");
        return o.data.left;
    }
    uint8_t length;
    pdu_span text;
    for (uint32_t instance = 1; s.read_u8(ctx, &length); ++instance) {
        ctx->print(ctx, "\n\t      instance#%u: ", instance);
        if (length == 0) {
            ctx->print(ctx, "[ERROR: suboption length must be non-zero]");
            return o.data.left;
        }
        if (!s.sub(length, &text)) {
            ctx->print(ctx, "[ERROR: invalid option]");
            return o.data.left;
        }
        quoted_text_print(ctx, text.p, text.left);
        ctx->print(ctx, ", length %u", length);
    }
    return o.data.left;
}

uint32_t client_fqdn_print(dissect_context* ctx, const dhcp_option& o)
{
    pdu_span s = o.data;
    uint8_t flags, rcode1, rcode2;
    if (!s.read_u8(ctx, &flags) || !s.read_u8(ctx, &rcode1) || !s.read_u8(ctx, &rcode2)) {
        ctx->print(ctx, "[ERROR: length < 3 bytes]");
        return o.data.left;
    }
    if (flags & 0xf0)
        ctx->print(ctx, "[ERROR: MBZ nibble 0x%x != 0] ", (flags >> 4) & 0xfu);
    if (flags & 0x0f) {
        char letters[sizeof "SOEN"];
        text_builder t(letters);
        append_fqdn_flags(t, flags);
        t.character('\0');
        ctx->print(ctx, "[%s] ", letters);
    }
    if (rcode1 != 0 || rcode2 != 0)
        ctx->print(ctx, "%u/%u ", rcode1, rcode2);
    quoted_text_print(ctx, s.p, s.left);
    return o.data.left;
}

uint32_t agent_information_print(dissect_context* ctx, const dhcp_option& o)
{
    pdu_span s = o.data;
    uint16_t header;
    pdu_span value;
    while (s.read_be_u16(ctx, &header)) {
        const uint32_t code = header >> 8;
        const uint32_t length = header & 0xff;
        const char* name = value_name_string(relay_agent_suboption_names, "Unknown", code);
        if (!s.sub(length, &value)) {
            ctx->print(ctx, "\n\t      %s SubOption %u, length %u: length goes past end of option", name, code, length);
            return o.data.left;
        }
        ctx->print(ctx, "\n\t      %s SubOption %u, length %u: ", name, code, length);
        if (code == 1 || code == 2 || code == 6)
            print_packet_text(ctx, value.p, value.left);
        else
            print_unknown_data(ctx, value.p, "\n\t\t", value.left);
    }
    return o.data.left - s.left;
}

uint32_t classless_static_route_print(dissect_context* ctx, const dhcp_option& o)
{
    pdu_span s = o.data;
    if (!s.fits(5)) {
        ctx->print(ctx, "[ERROR: length < 5 bytes]");
        return o.data.left;
    }
    uint8_t width;
    for (bool first = true; s.read_u8(ctx, &width); first = false) {
        if (!first)
            ctx->print(ctx, ",");
        if (width > 32) {
            ctx->print(ctx, "[ERROR: Mask width (%u) > 32]", width);
            return o.data.left;
        }
        uint32_t significant = (width + 7u) / 8;
        const uint8_t* route = s.take(ctx, significant + 4);
        if (route == nullptr) {
            ctx->print(ctx, "[ERROR: Remaining length (%u) < %u bytes]", s.left, significant + 4);
            return o.data.left;
        }
        ctx->print(ctx, "(");
        if (width == 0) {
            ctx->print(ctx, "default");
        } else {
            dotted_bytes_print(ctx, route, significant);
            for (uint32_t i = significant; i < 4; ++i)
                ctx->print(ctx, ".0");
            ctx->print(ctx, "/%u", width);
        }
        ctx->print(ctx, ":%s)", ipaddr_string(ctx, route + significant));
    }
    return o.data.left;
}

uint32_t sztp_redirect_print(dissect_context* ctx, const dhcp_option& o)
{
    pdu_span s = o.data;
    uint16_t length;
    pdu_span text;
    while (s.read_be_u16(ctx, &length)) {
        ctx->print(ctx, "\n\t\t    length %u: ", length);
        if (!s.sub(length, &text)) {
            ctx->print(ctx, "length goes past end of option");
            return o.data.left;
        }
        quoted_text_print(ctx, text.p, text.left);
    }
    if (s.left != 0)
        ctx->print(ctx, "[ERROR: length < 2 bytes]");
    return o.data.left;
}

struct dhcp_option_decoder {
    uint8_t tag;
    uint32_t (*print)(dissect_context* ctx, const dhcp_option& o);
};

constexpr dhcp_option_decoder dhcp_option_decoders[] = {
    {tag_netbios_node, netbios_node_print},
    {tag_option_overload, option_overload_print},
    {tag_client_id, client_id_print},
    {tag_user_class, user_class_print},
    {tag_client_fqdn, client_fqdn_print},
    {tag_agent_information, agent_information_print},
    {tag_classless_static_route, classless_static_route_print},
    {tag_sztp_redirect, sztp_redirect_print},
    {tag_classless_static_route_microsoft, classless_static_route_print},
};

uint32_t option_by_letter_print(dissect_context* ctx, char letter, const dhcp_option& o)
{
    if (letter == '?')
        letter = (o.data.left & 1) ? 'b' : (o.data.left & 2) ? 's' : 'l';
    switch (letter) {
    case 'i':
        return list_print(ctx, o, 4, [&](const uint8_t* p) { ctx->print(ctx, "%s", ipaddr_string(ctx, p)); });
    case 'l':
        return list_print(ctx, o, 4, [&](const uint8_t* p) { ctx->print(ctx, "%u", load_be_u32(p)); });
    case 'L':
        return list_print(ctx, o, 4,
                          [&](const uint8_t* p) { ctx->print(ctx, "%d", static_cast<int32_t>(load_be_u32(p))); });
    case 's':
        return list_print(ctx, o, 2, [&](const uint8_t* p) { ctx->print(ctx, "%u", load_be_u16(p)); });
    case 'p':
        return list_print(ctx, o, 8, [&](const uint8_t* p) {
            ctx->print(ctx, "(%s:", ipaddr_string(ctx, p));
            ctx->print(ctx, "%s)", ipaddr_string(ctx, p + 4));
        });
    case 'B':
        return list_print(ctx, o, 1, [&](const uint8_t* p) {
            if (p[0] <= 1)
                ctx->print(ctx, "%s", p[0] ? "Y" : "N");
            else
                ctx->print(ctx, "%u?", p[0]);
        });
    case 'a':
        quoted_text_print(ctx, o.data.p, o.data.left);
        return o.data.left;
    case '$':
        for (const dhcp_option_decoder& d : dhcp_option_decoders)
            if (d.tag == o.tag)
                return d.print(ctx, o);
        return 0;
    default:
        return dotted_bytes_print(ctx, o.data.p, o.data.left);
    }
}

uint32_t parameter_request_print(dissect_context* ctx, const dhcp_option& o)
{
    pdu_span s = o.data;
    uint8_t tag;
    for (uint32_t i = 0; s.read_u8(ctx, &tag); ++i) {
        ctx->print(ctx, "%s", i % 4 == 0 ? "\n\t      " : ", ");
        ctx->print(ctx, "%s (%u)", bootp_option_name(tag) + 1, tag);
    }
    return o.data.left;
}

// The options after the magic cookie, up to the message's end.
void bootp_options_print(dissect_context* ctx, const uint8_t* cookie, pdu_span area)
{
    ctx->print(ctx, "\n\t  Vendor-rfc1048 Extensions");
    ctx->print(ctx, "\n\t    Magic Cookie 0x%08x", load_be_u32(cookie));
    // The options run to the message's end: a capture that ends first is
    // shown, wherever it falls.
    while (area.left != 0) {
        uint8_t tag;
        if (!area.read_u8(ctx, &tag))
            return;
        if (ctx->options.verbose <= 2) {
            if (tag == tag_pad)
                continue;
            if (tag == tag_end)
                return;
        }
        const char* name = bootp_option_name(tag);
        uint8_t length = 0;
        if (tag != tag_pad && tag != tag_end && !area.read_u8(ctx, &length))
            return print_invalid_marker(ctx);
        ctx->print(ctx, "\n\t    %s (%u), length %u%s", name + 1, tag, length, length != 0 ? ": " : "");
        if (tag == tag_pad) {
            uint32_t count = 1;
            for (; area.available(ctx, 1) && *area.p == tag_pad; (void)area.skip(1))
                ++count;
            if (count > 1)
                ctx->print(ctx, ", occurs %u", count);
            continue;
        }
        dhcp_option o{tag, {}};
        if (!area.sub(length, &o.data))
            return print_invalid_marker(ctx);
        if (!o.data.has_or_mark(ctx, length))
            return;
        uint32_t used;
        if (tag == tag_dhcp_message && length == 1) {
            ctx->print(ctx, "%s", value_name_string(dhcp_message_type_names, "Unknown (%u)", o.data.p[0]));
            used = 1;
        } else if (tag == tag_parameter_request) {
            used = parameter_request_print(ctx, o);
        } else {
            used = option_by_letter_print(ctx, name[0], o);
        }
        if (used < length)
            ctx->print(ctx, "\n\t  trailing data length %u", length - used);
    }
}

// The CMU vendor area, from its magic on.
void bootp_cmu_print(dissect_context* ctx, pdu_span area)
{
    ctx->print(ctx, " vend-cmu");
    if (!area.available(ctx, 5))
        return area.print_stop(ctx, 5);
    uint8_t flags = area.p[4];
    if (flags > 1)
        ctx->print(ctx, " F:0x%x", flags);
    static constexpr struct {
        uint32_t offset;
        const char* label;
    } fields[] = {
        {12, "DG"}, {8, nullptr}, {16, "NS1"}, {20, "NS2"}, {24, "IEN1"}, {28, "IEN2"}, {32, "TS1"}, {36, "TS2"},
    };
    for (const auto& f : fields) {
        if (!area.available(ctx, f.offset + 4))
            return area.print_stop(ctx, f.offset + 4);
        const uint8_t* address = area.p + f.offset;
        if (load_host_u32(address) == 0)
            continue;
        // A null label is the subnet mask, starred when its valid bit is clear.
        const char* label = f.label != nullptr ? f.label : (flags & 0x01) ? "SM" : "SM*";
        ctx->print(ctx, " %s:%s", label, ipaddr_string(ctx, address));
    }
}

// A NUL-terminated name in the fixed field of `size` bytes at `offset`; false
// when no NUL ends it within the field or the message (" (invalid)") or the
// capture (the marker).
bool bootp_name_field_print(dissect_context* ctx, const char* label, pdu_span message, uint32_t offset, uint32_t size)
{
    if (!message.has(ctx, offset + 1)) {
        print_invalid_marker(ctx);
        return false;
    }
    const uint8_t* p = message.p + offset;
    if (p[0] == 0)
        return true;
    ctx->print(ctx, "\n\t  %s \"", label);
    // What the message declares of the field: a NUL past it is not looked for.
    const uint32_t declared = message.left - offset < size ? message.left - offset : size;
    if (print_packet_cstring_captured(ctx, p, declared) == 0) {
        ctx->print(ctx, "\"");
        if (declared < size || field_available(ctx, p, size))
            print_invalid_marker(ctx);
        else
            print_truncation_marker(ctx);
        return false;
    }
    ctx->print(ctx, "\"");
    return true;
}

} // namespace

void bootp_print(dissect_context* ctx, pdu_span pdu)
{
    ctx->protocol_name = "bootp";
    // The fixed fields are loaded at their offsets once the message is known
    // to hold them; each prints before the next is asked for.
    const uint8_t* p = pdu.p;
    if (!pdu.has(ctx, bootp_op_offset + 1))
        return print_invalid_marker(ctx);
    uint8_t op = p[bootp_op_offset];
    ctx->print(ctx, "BOOTP/DHCP, %s", value_name_string(bootp_op_names, "unknown (0x%02x)", op));
    // The length is asked for only when the type is Ethernet's.
    auto is_ethernet = [p] { return p[bootp_htype_offset] == arp_hardware_ethernet && p[bootp_hlen_offset] == 6; };
    if (op == bootp_request) {
        if (!pdu.has(ctx, bootp_htype_offset + 1) ||
            (p[bootp_htype_offset] == arp_hardware_ethernet && !pdu.has(ctx, bootp_hlen_offset + 1)))
            return print_invalid_marker(ctx);
        if (is_ethernet()) {
            if (!pdu.has(ctx, bootp_chaddr_offset + 6))
                return print_invalid_marker(ctx);
            ctx->print(ctx, " from %s", etheraddr_string(ctx, p + bootp_chaddr_offset));
        }
    }
    ctx->print(ctx, ", length %u", pdu.left);
    if (ctx->options.verbose == 0)
        return;

    if (!pdu.available(ctx, bootp_secs_offset + 2))
        return pdu.print_stop(ctx, bootp_secs_offset + 2);
    uint8_t htype = p[bootp_htype_offset];
    uint8_t hlen = p[bootp_hlen_offset];
    const bool ethernet = is_ethernet();
    if (htype != arp_hardware_ethernet)
        ctx->print(ctx, ", htype %u", htype);
    if (!ethernet)
        ctx->print(ctx, ", hlen %u", hlen);
    uint8_t hops = p[bootp_hops_offset];
    if (hops != 0)
        ctx->print(ctx, ", hops %u", hops);
    uint32_t xid = load_be_u32(p + bootp_xid_offset);
    if (xid != 0)
        ctx->print(ctx, ", xid 0x%x", xid);
    uint16_t secs = load_be_u16(p + bootp_secs_offset);
    if (secs != 0)
        ctx->print(ctx, ", secs %u", secs);
    if (!pdu.has(ctx, bootp_flags_offset + 2))
        return print_invalid_marker(ctx);
    uint16_t flags = load_be_u16(p + bootp_flags_offset);
    ctx->print(ctx, ", Flags [%s]", flag_names_string(bootp_flag_names, "none", flags));
    if (ctx->options.verbose >= 2)
        ctx->print(ctx, " (0x%04x)", flags);

    static constexpr struct {
        uint32_t offset;
        const char* label;
    } addresses[] = {
        {bootp_ciaddr_offset, "Client-IP"},
        {bootp_yiaddr_offset, "Your-IP"},
        {bootp_siaddr_offset, "Server-IP"},
        {bootp_giaddr_offset, "Gateway-IP"},
    };
    for (const auto& a : addresses) {
        if (!pdu.has(ctx, a.offset + 4))
            return print_invalid_marker(ctx);
        if (load_host_u32(p + a.offset) != 0)
            ctx->print(ctx, "\n\t  %s %s", a.label, ipaddr_string(ctx, p + a.offset));
    }
    if (ethernet) {
        if (!pdu.has(ctx, bootp_chaddr_offset + 6))
            return print_invalid_marker(ctx);
        ctx->print(ctx, "\n\t  Client-Ethernet-Address %s", etheraddr_string(ctx, p + bootp_chaddr_offset));
    }

    if (!bootp_name_field_print(ctx, "sname", pdu, bootp_sname_offset, bootp_sname_size))
        return;
    if (!bootp_name_field_print(ctx, "file", pdu, bootp_file_offset, bootp_file_size))
        return;

    if (!pdu.available(ctx, bootp_vendor_offset + 4))
        return pdu.print_stop(ctx, bootp_vendor_offset + 4);
    pdu_span vendor = pdu;
    (void)vendor.skip(bootp_vendor_offset); // held above
    const uint8_t* magic = vendor.p;
    if (memcmp(magic, dhcp_magic_cookie, 4) == 0) {
        (void)vendor.skip(4); // held above
        bootp_options_print(ctx, magic, vendor);
    } else if (memcmp(magic, cmu_magic, 4) == 0) {
        bootp_cmu_print(ctx, vendor);
    } else if (load_be_u32(magic) != 0) {
        ctx->print(ctx, "\n\t  Vendor-#0x%x", load_be_u32(magic));
    }
}
