// RADIUS (authentication, accounting and dynamic authorization): the header
// and the attribute walk, each attribute's value printed by its kind.
#include "dissect/app/radius.h"
#include "dissect/core/addresses.h"
#include "dissect/core/dumps.h"
#include "dissect/core/span.h"
#include "dissect/core/tables.h"
#include "dissect/core/timestamps.h"
#include "dissect/lower/eap.h"

#include <ctime>

namespace
{

constexpr uint32_t radius_header_length = 20;
constexpr const char* value_prefix = "\n\t    ";

constexpr value_name radius_code_names[] = {
    {1, "Access-Request"},
    {2, "Access-Accept"},
    {3, "Access-Reject"},
    {4, "Accounting-Request"},
    {5, "Accounting-Response"},
    {11, "Access-Challenge"},
    {12, "Status-Server"},
    {13, "Status-Client"},
    {40, "Disconnect-Request"},
    {41, "Disconnect-ACK"},
    {42, "Disconnect-NAK"},
    {43, "CoA-Request"},
    {44, "CoA-ACK"},
    {45, "CoA-NAK"},
    {255, "Reserved"},
    {0, nullptr},
};

constexpr value_name radius_tag_names[] = {{49, "Tagged"}, {50, "Untagged"}, {0, nullptr}};

constexpr value_name radius_error_cause_names[] = {
    {201, "Residual Session Context Removed"},
    {202, "Invalid EAP Packet (Ignored)"},
    {401, "Unsupported Attribute"},
    {402, "Missing Attribute"},
    {403, "NAS Identification Mismatch"},
    {404, "Invalid Request"},
    {405, "Unsupported Service"},
    {406, "Unsupported Extension"},
    {407, "Invalid Attribute Value"},
    {501, "Administratively Prohibited"},
    {502, "Request Not Routable (Proxy)"},
    {503, "Session Context Not Found"},
    {504, "Session Context Not Removable"},
    {505, "Other Proxy Processing Error"},
    {506, "Resources Unavailable"},
    {507, "Request Initiated"},
    {508, "Multiple Session Selection Unsupported"},
    {509, "Location Info Required"},
    {0, nullptr},
};

constexpr value_name radius_operator_namespace_names[] = {
    {48, "TADIG"}, {49, "REALM"}, {50, "E212"}, {51, "ICC"}, {0, nullptr},
};
constexpr value_name radius_location_code_names[] = {{0, "Civic"}, {1, "Geospatial"}, {0, nullptr}};
constexpr value_name radius_location_entity_names[] = {{0, "User"}, {1, "RADIUS"}, {0, nullptr}};
constexpr value_name radius_location_policy_flag_names[] = {
    {0x8000, "Retransmission Allowed"},
    {0x4000, "MBZ-1"},
    {0x2000, "MBZ-2"},
    {0x1000, "MBZ-3"},
    {0x0800, "MBZ-4"},
    {0x0400, "MBZ-5"},
    {0x0200, "MBZ-6"},
    {0x0100, "MBZ-7"},
    {0x0080, "MBZ-8"},
    {0x0040, "MBZ-9"},
    {0x0020, "MBZ-10"},
    {0x0010, "MBZ-11"},
    {0x0008, "MBZ-12"},
    {0x0004, "MBZ-13"},
    {0x0002, "MBZ-14"},
    {0x0001, "MBZ-15"},
    {0, nullptr},
};

struct feature_row {
    uint64_t mask;
    const char* name;
};
constexpr feature_row radius_feature_vector_names[] = {
    {uint64_t{1} << 0, "MIP6_INTEGRATED"},
    {uint64_t{1} << 1, "LOCAL_HOME_AGENT_ASSIGNMENT"},
    {uint64_t{1} << 40, "PMIP6_SUPPORTED"},
    {uint64_t{1} << 41, "IP4_HOA_SUPPORTED"},
    {uint64_t{1} << 42, "LOCAL_MAG_ROUTING_SUPPORTED"},
    {uint64_t{1} << 43, "ASSIGN_LOCAL_IP"},
    {uint64_t{1} << 44, "MIP4_SUPPORTED"},
    {uint64_t{1} << 45, "OPTIMIZED_IDLE_MODE_MOBILITY"},
    {uint64_t{1} << 46, "GTPv2_SUPPORTED"},
    {uint64_t{1} << 47, "IP4_TRANSPORT_SUPPORTED"},
    {uint64_t{1} << 48, "IP4_HOA_ONLY_SUPPORTED"},
    {uint64_t{1} << 49, "INTER_MAG_ROUTING_SUPPORTED"},
};

// Value names, indexed by the value from the first named one.
constexpr const char* service_type_values[] = {
    "Login",
    "Framed",
    "Callback Login",
    "Callback Framed",
    "Outbound",
    "Administrative",
    "NAS Prompt",
    "Authenticate Only",
    "Callback NAS Prompt",
    "Call Check",
    "Callback Administrative",
    "Voice",
    "Fax",
    "Modem Relay",
    "IAPP-Register",
    "IAPP-AP-Check",
    "Authorize Only",
    "Framed-Management",
    "Additional-Authorization",
};
constexpr const char* framed_protocol_values[] = {
    "PPP", "SLIP", "ARAP", "Gandalf proprietary", "Xylogics IPX/SLIP", "X.75 Synchronous", "GPRS PDP Context",
};
constexpr const char* framed_routing_values[] = {"None", "Send", "Listen", "Send&Listen"};
constexpr const char* framed_compression_values[] = {"None", "VJ TCP/IP", "IPX", "Stac-LZS"};
constexpr const char* login_service_values[] = {
    "Telnet",   "Rlogin",     "TCP Clear",  "PortMaster(proprietary)", "LAT",
    "X.25-PAD", "X.25-T3POS", "Unassigned", "TCP Clear Quiet",
};
constexpr const char* termination_action_values[] = {"Default", "RADIUS-Request"};
constexpr const char* acct_status_type_values[] = {
    "Start",
    "Stop",
    "Interim-Update",
    "Unassigned",
    "Unassigned",
    "Unassigned",
    "Accounting-On",
    "Accounting-Off",
    "Tunnel-Start",
    "Tunnel-Stop",
    "Tunnel-Reject",
    "Tunnel-Link-Start",
    "Tunnel-Link-Stop",
    "Tunnel-Link-Reject",
    "Failed",
};
constexpr const char* acct_authentic_values[] = {"RADIUS", "Local", "Remote", "Diameter"};
constexpr const char* acct_terminate_cause_values[] = {
    "User Request",        "Lost Carrier",
    "Lost Service",        "Idle Timeout",
    "Session Timeout",     "Admin Reset",
    "Admin Reboot",        "Port Error",
    "NAS Error",           "NAS Request",
    "NAS Reboot",          "Port Unneeded",
    "Port Preempted",      "Port Suspended",
    "Service Unavailable", "Callback",
    "User Error",          "Host Request",
    "Supplicant Restart",  "Reauthentication Failure",
    "Port Reinitialized",  "Port Administratively Disabled",
    "Lost Power",
};
constexpr const char* ingress_filters_values[] = {"Enabled", "Disabled"};
constexpr const char* nas_port_type_values[] = {
    "Async",
    "Sync",
    "ISDN Sync",
    "ISDN Async V.120",
    "ISDN Async V.110",
    "Virtual",
    "PIAFS",
    "HDLC Clear Channel",
    "X.25",
    "X.75",
    "G.3 Fax",
    "SDSL",
    "ADSL-CAP",
    "ADSL-DMT",
    "ISDN-DSL",
    "Ethernet",
    "xDSL",
    "Cable",
    "Wireless - Other",
    "Wireless - IEEE 802.11",
    "Token-Ring",
    "FDDI",
    "Wireless - CDMA200",
    "Wireless - UMTS",
    "Wireless - 1X-EV",
    "IAPP",
    "FTTP",
    "Wireless - IEEE 802.16",
    "Wireless - IEEE 802.20",
    "Wireless - IEEE 802.22",
    "PPPoA",
    "PPPoEoA",
    "PPPoEoE",
    "PPPoEoVLAN",
    "PPPoEoQinQ",
    "xPON",
    "Wireless - XGP",
    "WiMAX Pre-Release 8 IWK Function",
    "WIMAX-WIFI-IWK",
    "WIMAX-SFF",
    "WIMAX-HA-LMA",
    "WIMAX-DHCP",
    "WIMAX-LBS",
    "WIMAX-WVS",
};
constexpr const char* tunnel_type_values[] = {
    "PPTP", "L2F", "L2TP", "ATMP", "VTP", "AH", "IP-IP", "MIN-IP-IP", "ESP", "GRE", "DVS", "IP-in-IP Tunneling", "VLAN",
};
constexpr const char* tunnel_medium_type_values[] = {
    "IPv4", "IPv6",      "NSAP",      "HDLC",         "BBN 1822",
    "802",  "E.163",     "E.164",     "F.69",         "X.121",
    "IPX",  "Appletalk", "Decnet IV", "Banyan Vines", "E.164 with NSAP subaddress",
};
constexpr const char* arap_zone_access_values[] = {
    "Only access to dfl zone",
    "Use zone filter inc.",
    "Not used",
    "Use zone filter exc.",
};
constexpr const char* prompt_values[] = {"No Echo", "Echo"};

struct named_values {
    const char* const* names;
    uint32_t count;
    uint32_t first;
};

template <size_t N> constexpr named_values values_from(uint32_t first, const char* const (&names)[N])
{
    return {names, N, first};
}

// The value is everything the attribute declares after its header.
// False when the capture cut the value and the printer marked it: the walk
// dumps what is captured of it and ends there.
using radius_value_printer = bool (*)(dissect_context* ctx, pdu_span value, uint8_t type);

struct radius_attribute_entry {
    const char* name;
    named_values values;
    radius_value_printer print;
};

void print_tag(dissect_context* ctx, uint8_t tag)
{
    if (tag != 0)
        ctx->print(ctx, "Tag[%u] ", tag);
    else
        ctx->print(ctx, "Tag[Unused] ");
}

// Bytes 32 to 126 as themselves, others as ".".
void printable_byte_print(dissect_context* ctx, uint8_t c)
{
    ctx->print(ctx, "%c", (c >= 32 && c <= 126) ? c : '.');
}

bool length_is(dissect_context* ctx, uint32_t length, uint32_t wanted, const char* error = "ERROR")
{
    if (length == wanted)
        return true;
    ctx->print(ctx, "%s: length %u != %u", error, length, wanted);
    return false;
}

// Bytes up to a NUL, as printable_byte_print shows them.
void printable_text_print(dissect_context* ctx, pdu_span s)
{
    uint8_t c;
    while (s.read_u8(ctx, &c) && c != 0)
        printable_byte_print(ctx, c);
}

bool radius_attr_text_print(dissect_context* ctx, pdu_span value, uint8_t type)
{
    if (!value.has_or_mark(ctx, value.left))
        return false;
    pdu_span s = value;
    uint8_t tag;
    switch (type) {
    case 58:
        if (s.read_u8(ctx, &tag))
            ctx->print(ctx, "%s (0x%02x) ", value_name_string(radius_tag_names, "Unknown tag", tag), tag);
        break;
    case 66:
    case 67:
    case 81:
    case 82:
    case 90:
    case 91: {
        // A first byte up to 0x1f is a tag, anything else is text.
        pdu_span after_tag = s;
        if (after_tag.read_u8(ctx, &tag) && tag <= 0x1f) {
            print_tag(ctx, tag);
            s = after_tag;
        }
        break;
    }
    case 69: {
        // tag, salt
        // The value is captured: one too short for these is a bad length.
        const uint8_t* fixed = s.take(ctx, 3);
        if (fixed == nullptr) {
            ctx->print(ctx, "ERROR: length %u < 3", value.left);
            return true;
        }
        if (fixed[0] >= 1 && fixed[0] <= 0x1f)
            ctx->print(ctx, "Tag[%u] ", fixed[0]);
        else
            ctx->print(ctx, "Tag[Unused] ");
        ctx->print(ctx, "Salt %u ", load_be_u16(fixed + 1));
        break;
    }
    case 79:
        eap_print(ctx, value);
        return true;
    default:
        break;
    }
    printable_text_print(ctx, s);
    return true;
}

bool radius_attr_vendor_print(dissect_context* ctx, pdu_span value, uint8_t)
{
    // A value too short for the enterprise number is a bad length when it
    // is captured, the marker when it is not.
    if (value.left < 4) {
        if (!value.has_or_mark(ctx, value.left))
            return false;
        ctx->print(ctx, "ERROR: length %u < 4", value.left);
        return true;
    }
    uint32_t enterprise = 0;
    (void)value.read_be_u32(ctx, &enterprise); // declared: a cut value unwinds
    ctx->print(ctx, "Vendor: %s (%u)", value_name_string(enterprise_names, "Unknown", enterprise), enterprise);
    uint8_t sub_type, sub_length;
    while (value.fits(2) && value.read_u8(ctx, &sub_type) && value.read_u8(ctx, &sub_length)) {
        if (sub_length < 2) {
            ctx->print(ctx, "\n\t    Vendor Attribute: %u, Length: %u (bogus, must be >= 2)", sub_type, sub_length);
            return true;
        }
        pdu_span data;
        if (!value.sub(sub_length - 2u, &data)) {
            ctx->print(ctx,
                       "\n\t    Vendor Attribute: %u, Length: %u (bogus, goes past end of vendor-specific attribute)",
                       sub_type, sub_length);
            return true;
        }
        if (!data.has_or_mark(ctx, data.left))
            return false;
        ctx->print(ctx, "\n\t    Vendor Attribute: %u, Length: %u, Value: ", sub_type, data.left);
        uint8_t c;
        while (data.read_u8(ctx, &c))
            printable_byte_print(ctx, c);
    }
    return true;
}

bool radius_attr_number_print(dissect_context* ctx, pdu_span value, uint8_t type);

void duration_print(dissect_context* ctx, uint32_t seconds)
{
    if (seconds < 60)
        ctx->print(ctx, "%02u secs", seconds);
    else if (seconds < 3600)
        ctx->print(ctx, "%02u:%02u min", seconds / 60, seconds % 60);
    else
        ctx->print(ctx, "%02u:%02u:%02u hours", seconds / 3600, seconds % 3600 / 60, seconds % 60);
}

bool radius_attr_ipv4_print(dissect_context* ctx, pdu_span value, uint8_t type)
{
    if (!length_is(ctx, value.left, 4))
        return true;
    const uint8_t* at = value.take(ctx, 4);
    const uint32_t address = load_be_u32(at);
    if ((type == 8 || type == 14) && address == 0xffffffff)
        ctx->print(ctx, "User Selected");
    else if ((type == 8 || type == 14) && address == 0xfffffffe)
        ctx->print(ctx, "NAS Select");
    else
        ctx->print(ctx, "%s", ipaddr_string(ctx, at));
    return true;
}

bool radius_attr_ipv6_print(dissect_context* ctx, pdu_span value, uint8_t)
{
    if (length_is(ctx, value.left, 16))
        ctx->print(ctx, "%s", ip6addr_string(ctx, value.take(ctx, 16)));
    return true;
}

bool radius_attr_ipv6_prefix_print(dissect_context* ctx, pdu_span value, uint8_t)
{
    if (value.left < 2 || value.left > 18) {
        ctx->print(ctx, "ERROR: length %u not in range (2..18)", value.left);
        return true;
    }
    if (!value.has_or_mark(ctx, value.left))
        return false;
    // reserved, prefix length, the prefix's bytes
    const uint8_t prefix_length = value.take(ctx, 2)[1];
    if (prefix_length > 128) {
        ctx->print(ctx, "ERROR: netmask %u not in range (0..128)", prefix_length);
        return true;
    }
    uint8_t address[16] = {};
    const uint32_t prefix_bytes = value.left;
    memcpy(address, value.p, prefix_bytes);
    ctx->print(ctx, "%s/%u", ip6addr_string(ctx, address), prefix_length);
    if (prefix_length > prefix_bytes * 8)
        ctx->print(ctx, " (inconsistent prefix length)");
    return true;
}

bool radius_attr_home_link_prefix_print(dissect_context* ctx, pdu_span value, uint8_t)
{
    if (!length_is(ctx, value.left, 17))
        return true;
    if (!value.has_or_mark(ctx, value.left))
        return false;
    const uint8_t* fixed = value.take(ctx, 17);
    if (fixed[0] > 128) {
        ctx->print(ctx, "ERROR: netmask %u not in range (0..128)", fixed[0]);
        return true;
    }
    ctx->print(ctx, "%s/%u", ip6addr_string(ctx, fixed + 1), fixed[0]);
    return true;
}

bool radius_attr_operator_name_print(dissect_context* ctx, pdu_span value, uint8_t)
{
    if (!value.has_or_mark(ctx, value.left))
        return false;
    uint8_t name_space;
    if (!value.fits(2) || !value.read_u8(ctx, &name_space)) {
        ctx->print(ctx, "ERROR: length %u < 2", value.left);
        return true;
    }
    ctx->print(ctx, "[%s] ", value_name_string(radius_operator_namespace_names, "unknown namespace %u", name_space));
    print_packet_text_until(ctx, value.p, value.left, nullptr);
    return true;
}

bool radius_attr_location_info_print(dissect_context* ctx, pdu_span value, uint8_t)
{
    if (!value.has_or_mark(ctx, value.left))
        return false;
    // index, code, entity, sighting time, time to live; a method must follow
    const uint8_t* fixed;
    if (!value.fits(21) || (fixed = value.take(ctx, 20)) == nullptr) {
        ctx->print(ctx, "ERROR: length %u < 21", value.left);
        return true;
    }
    ctx->print(ctx, "index %u, code %s, entity %s, ", load_be_u16(fixed),
               value_name_string(radius_location_code_names, "Unknown (%u)", fixed[2]),
               value_name_string(radius_location_entity_names, "Unknown (%u)", fixed[3]));
    ctx->print(ctx, "sighting time ");
    ntp_timestamp_print(ctx, fixed + 4);
    ctx->print(ctx, ", time to live ");
    ntp_timestamp_print(ctx, fixed + 12);
    ctx->print(ctx, ", method \"");
    print_packet_text_until(ctx, value.p, value.left, nullptr);
    ctx->print(ctx, "\"");
    return true;
}

bool radius_attr_location_data_print(dissect_context* ctx, pdu_span value, uint8_t)
{
    if (!value.has_or_mark(ctx, value.left))
        return false;
    uint16_t index;
    if (!value.fits(3) || !value.read_be_u16(ctx, &index)) {
        ctx->print(ctx, "ERROR: length %u < 3", value.left);
        return true;
    }
    ctx->print(ctx, "index %u, location", index);
    print_hex_ascii_dump(ctx, value_prefix, value.p, value.left);
    return true;
}

bool radius_attr_location_rules_print(dissect_context* ctx, pdu_span value, uint8_t)
{
    if (!value.has_or_mark(ctx, value.left))
        return false;
    // flags, retention expiry
    const uint8_t* fixed = value.take(ctx, 10);
    if (fixed == nullptr) {
        ctx->print(ctx, "ERROR: length %u < 10", value.left);
        return true;
    }
    ctx->print(ctx, "flags [%s], ", flag_names_string(radius_location_policy_flag_names, "none", load_be_u16(fixed)));
    ctx->print(ctx, "retention expires ");
    ntp_timestamp_print(ctx, fixed + 2);
    if (value.left > 0) {
        ctx->print(ctx, ", note well \"");
        print_packet_text_until(ctx, value.p, value.left, nullptr);
        ctx->print(ctx, "\"");
    }
    return true;
}

bool radius_attr_time_print(dissect_context* ctx, pdu_span value, uint8_t)
{
    uint32_t stamp;
    if (!length_is(ctx, value.left, 4) || !value.read_be_u32(ctx, &stamp))
        return true;
    const time_t seconds = stamp;
    struct tm broken_down;
    char text[64];
    // The layout of ctime() without its newline; a failed conversion prints
    // its whole explanation.
    ctx->print(ctx, "%s",
               nd_format_time(text, sizeof text, "%a %b %e %H:%M:%S %Y", localtime_r(&seconds, &broken_down)));
    return true;
}

bool radius_attr_feature_vector_print(dissect_context* ctx, pdu_span value, uint8_t)
{
    uint64_t features;
    if (!length_is(ctx, value.left, 8) || !value.read_be_u64(ctx, &features))
        return true;
    const char* separator = "";
    ctx->print(ctx, "[");
    for (const feature_row& row : radius_feature_vector_names) {
        if (features & row.mask) {
            ctx->print(ctx, "%s%s", separator, row.name);
            separator = ", ";
        }
    }
    ctx->print(ctx, "]");
    return true;
}

// Byte by byte, so that a cut value prints what is captured of it.
void upper_hex_print(dissect_context* ctx, pdu_span* s, uint32_t n)
{
    uint8_t c;
    for (uint32_t i = 0; i < n && s->read_u8(ctx, &c); ++i)
        ctx->print(ctx, "%02X", c);
}

bool radius_attr_special_print(dissect_context* ctx, pdu_span value, uint8_t type)
{
    uint8_t flag;
    switch (type) {
    case 70:
        if (!length_is(ctx, value.left, 16))
            return true;
        ctx->print(ctx, "User_challenge (");
        upper_hex_print(ctx, &value, 8);
        ctx->print(ctx, ") User_resp(");
        upper_hex_print(ctx, &value, 8);
        ctx->print(ctx, ")");
        break;
    case 71:
        if (!length_is(ctx, value.left, 14) || !value.read_u8(ctx, &flag))
            return true;
        ctx->print(ctx, "User %s change password", flag != 0 ? "can" : "cannot");
        if (!value.read_u8(ctx, &flag))
            return true;
        ctx->print(ctx, ", Min password length: %u", flag);
        ctx->print(ctx, ", created at: ");
        upper_hex_print(ctx, &value, 4);
        ctx->print(ctx, ", expires in: ");
        upper_hex_print(ctx, &value, 4);
        ctx->print(ctx, ", Current Time: ");
        upper_hex_print(ctx, &value, 4);
        break;
    case 84:
        if (!value.fits(8)) {
            ctx->print(ctx, "ERROR: length %u != 8", value.left);
            return true;
        }
        upper_hex_print(ctx, &value, 8);
        break;
    case 101: {
        uint32_t cause;
        if (!length_is(ctx, value.left, 4, "Error") || !value.read_be_u32(ctx, &cause))
            return true;
        ctx->print(ctx, "Error cause %u: %s", cause,
                   value_name_string(radius_error_cause_names, "Error-Cause %u not known", cause));
        break;
    }
    default:
        break;
    }
    return true;
}

constexpr radius_value_printer text = radius_attr_text_print;
constexpr radius_value_printer number = radius_attr_number_print;
constexpr radius_value_printer ipv4 = radius_attr_ipv4_print;
constexpr radius_value_printer ipv6 = radius_attr_ipv6_print;
constexpr radius_value_printer ipv6_prefix = radius_attr_ipv6_prefix_print;
constexpr radius_value_printer special = radius_attr_special_print;
constexpr named_values no_values = {nullptr, 0, 0};

// Indexed by the type. A row without a printer shows its value only in the
// dump that -vv adds to every attribute.
constexpr radius_attribute_entry radius_attribute_table[] = {
    {.name = nullptr, .values = no_values, .print = nullptr},
    {"User-Name", no_values, text},
    {.name = "User-Password", .values = no_values, .print = nullptr},
    {.name = "CHAP-Password", .values = no_values, .print = nullptr},
    {"NAS-IP-Address", no_values, ipv4},
    {"NAS-Port", no_values, number},
    {"Service-Type", values_from(1, service_type_values), number},
    {"Framed-Protocol", values_from(1, framed_protocol_values), number},
    {"Framed-IP-Address", no_values, ipv4},
    {"Framed-IP-Netmask", no_values, ipv4},
    {"Framed-Routing", values_from(0, framed_routing_values), number},
    {"Filter-Id", no_values, text},
    {"Framed-MTU", no_values, number},
    {"Framed-Compression", values_from(0, framed_compression_values), number},
    {"Login-IP-Host", no_values, ipv4},
    {"Login-Service", values_from(0, login_service_values), number},
    {"Login-TCP-Port", no_values, number},
    {.name = "Unassigned", .values = no_values, .print = nullptr},
    {"Reply-Message", no_values, text},
    {"Callback-Number", no_values, text},
    {"Callback-Id", no_values, text},
    {.name = "Unassigned", .values = no_values, .print = nullptr},
    {"Framed-Route", no_values, text},
    {"Framed-IPX-Network", no_values, number},
    {"State", no_values, text},
    {"Class", no_values, text},
    {"Vendor-Specific", no_values, radius_attr_vendor_print},
    {"Session-Timeout", no_values, number},
    {"Idle-Timeout", no_values, number},
    {"Termination-Action", values_from(0, termination_action_values), number},
    {"Called-Station-Id", no_values, text},
    {"Calling-Station-Id", no_values, text},
    {"NAS-Identifier", no_values, text},
    {"Proxy-State", no_values, text},
    {"Login-LAT-Service", no_values, text},
    {"Login-LAT-Node", no_values, text},
    {"Login-LAT-Group", no_values, text},
    {"Framed-AppleTalk-Link", no_values, number},
    {"Framed-AppleTalk-Network", no_values, number},
    {"Framed-AppleTalk-Zone", no_values, text},
    {"Acct-Status-Type", values_from(1, acct_status_type_values), number},
    {"Acct-Delay-Time", no_values, number},
    {"Acct-Input-Octets", no_values, number},
    {"Acct-Output-Octets", no_values, number},
    {"Acct-Session-Id", no_values, text},
    {"Acct-Authentic", values_from(1, acct_authentic_values), number},
    {"Acct-Session-Time", no_values, number},
    {"Acct-Input-Packets", no_values, number},
    {"Acct-Output-Packets", no_values, number},
    {"Acct-Terminate-Cause", values_from(1, acct_terminate_cause_values), number},
    {"Acct-Multi-Session-Id", no_values, text},
    {"Acct-Link-Count", no_values, number},
    {"Acct-Input-Gigawords", no_values, number},
    {"Acct-Output-Gigawords", no_values, number},
    {.name = "Unassigned", .values = no_values, .print = nullptr},
    {"Event-Timestamp", no_values, radius_attr_time_print},
    {"Egress-VLANID", no_values, number},
    {"Ingress-Filters", values_from(1, ingress_filters_values), number},
    {"Egress-VLAN-Name", no_values, text},
    {.name = "User-Priority-Table", .values = no_values, .print = nullptr},
    {"CHAP-Challenge", no_values, text},
    {"NAS-Port-Type", values_from(0, nas_port_type_values), number},
    {"Port-Limit", no_values, number},
    {"Login-LAT-Port", no_values, text},
    {"Tunnel-Type", values_from(1, tunnel_type_values), number},
    {"Tunnel-Medium-Type", values_from(1, tunnel_medium_type_values), number},
    {"Tunnel-Client-Endpoint", no_values, text},
    {"Tunnel-Server-Endpoint", no_values, text},
    {"Acct-Tunnel-Connection", no_values, text},
    {"Tunnel-Password", no_values, text},
    {"ARAP-Password", no_values, special},
    {"ARAP-Features", no_values, special},
    {"ARAP-Zone-Access", values_from(1, arap_zone_access_values), number},
    {"ARAP-Security", no_values, text},
    {"ARAP-Security-Data", no_values, text},
    {"Password-Retry", no_values, number},
    {"Prompt", values_from(0, prompt_values), number},
    {"Connect-Info", no_values, text},
    {"Configuration-Token", no_values, text},
    {"EAP-Message", no_values, text},
    {"Message-Authenticator", no_values, text},
    {"Tunnel-Private-Group-ID", no_values, text},
    {"Tunnel-Assignment-ID", no_values, text},
    {"Tunnel-Preference", no_values, number},
    {"ARAP-Challenge-Response", no_values, special},
    {"Acct-Interim-Interval", no_values, number},
    {"Acct-Tunnel-Packets-Lost", no_values, number},
    {"NAS-Port-Id", no_values, text},
    {"Framed-Pool", no_values, text},
    {"CUI", no_values, text},
    {"Tunnel-Client-Auth-ID", no_values, text},
    {"Tunnel-Server-Auth-ID", no_values, text},
    {"NAS-Filter-Rule", no_values, text},
    {.name = "Unassigned", .values = no_values, .print = nullptr},
    {.name = "Originating-Line-Info", .values = no_values, .print = nullptr},
    {"NAS-IPv6-Address", no_values, ipv6},
    {.name = "Framed-Interface-ID", .values = no_values, .print = nullptr},
    {"Framed-IPv6-Prefix", no_values, ipv6_prefix},
    {"Login-IPv6-Host", no_values, ipv6},
    {"Framed-IPv6-Route", no_values, text},
    {"Framed-IPv6-Pool", no_values, text},
    {"Error-Cause", no_values, special},
    {.name = "EAP-Key-Name", .values = no_values, .print = nullptr},
    {"Digest-Response", no_values, text},
    {"Digest-Realm", no_values, text},
    {"Digest-Nonce", no_values, text},
    {"Digest-Response-Auth", no_values, text},
    {"Digest-Nextnonce", no_values, text},
    {"Digest-Method", no_values, text},
    {"Digest-URI", no_values, text},
    {"Digest-Qop", no_values, text},
    {"Digest-Algorithm", no_values, text},
    {"Digest-Entity-Body-Hash", no_values, text},
    {"Digest-CNonce", no_values, text},
    {"Digest-Nonce-Count", no_values, text},
    {"Digest-Username", no_values, text},
    {"Digest-Opaque", no_values, text},
    {"Digest-Auth-Param", no_values, text},
    {"Digest-AKA-Auts", no_values, text},
    {"Digest-Domain", no_values, text},
    {"Digest-Stale", no_values, text},
    {"Digest-HA1", no_values, text},
    {"SIP-AOR", no_values, text},
    {"Delegated-IPv6-Prefix", no_values, ipv6_prefix},
    {"MIP6-Feature-Vector", no_values, radius_attr_feature_vector_print},
    {"MIP6-Home-Link-Prefix", no_values, radius_attr_home_link_prefix_print},
    {"Operator-Name", no_values, radius_attr_operator_name_print},
    {"Location-Information", no_values, radius_attr_location_info_print},
    {"Location-Data", no_values, radius_attr_location_data_print},
    {"Basic-Location-Policy-Rules", no_values, radius_attr_location_rules_print},
};
constexpr uint32_t radius_attribute_count = sizeof radius_attribute_table / sizeof radius_attribute_table[0];
static_assert(radius_attribute_count == 130);

bool radius_attr_number_print(dissect_context* ctx, pdu_span value, uint8_t type)
{
    if (!length_is(ctx, value.left, 4))
        return true;
    const named_values& names = radius_attribute_table[type].values;
    uint8_t tag;
    uint32_t number;
    if (names.names != nullptr) {
        if (type == 64 || type == 65) {
            if (!value.read_u8(ctx, &tag))
                return true;
            print_tag(ctx, tag);
            if (!value.read_be_u24(ctx, &number))
                return true;
        } else if (!value.read_be_u32(ctx, &number)) {
            return true;
        }
        if (number >= names.first && number - names.first < names.count)
            ctx->print(ctx, "%s", names.names[number - names.first]);
        else
            ctx->print(ctx, "#%u", number);
        return true;
    }
    switch (type) {
    case 56:
        if (!value.read_u8(ctx, &tag))
            return true;
        ctx->print(ctx, "%s (0x%02x) ", value_name_string(radius_tag_names, "Unknown tag", tag), tag);
        if (value.read_be_u24(ctx, &number))
            ctx->print(ctx, "%u", number);
        return true;
    case 83:
        if (!value.read_u8(ctx, &tag))
            return true;
        print_tag(ctx, tag);
        if (value.read_be_u24(ctx, &number))
            ctx->print(ctx, "%u", number);
        return true;
    default:
        break;
    }
    if (!value.read_be_u32(ctx, &number))
        return true;
    switch (type) {
    case 23:
        if (number == 0xfffffffe)
            ctx->print(ctx, "NAS Select");
        else
            ctx->print(ctx, "%u", number);
        break;
    case 27:
    case 28:
    case 41:
    case 46:
    case 85:
        duration_print(ctx, number);
        break;
    case 37:
    case 38:
        if (number == 0)
            ctx->print(ctx, "%s", type == 37 ? "Unnumbered" : "NAS assigned");
        else
            ctx->print(ctx, "%u", number);
        break;
    default:
        ctx->print(ctx, "%u", number);
        break;
    }
    return true;
}

void radius_attributes_print(dissect_context* ctx, pdu_span attributes)
{
    while (attributes.left != 0) {
        // A header cut by the capture ends the walk with the marker; one the
        // packet's length cuts is malformed.
        uint8_t type, attribute_length;
        if (!attributes.has_or_mark(ctx, 2, {.short_text = " (invalid)"}) || !attributes.read_u8(ctx, &type) ||
            !attributes.read_u8(ctx, &attribute_length))
            return;
        const char* name = (type >= 1 && type < radius_attribute_count) ? radius_attribute_table[type].name : "Unknown";
        ctx->print(ctx, "\n\t  %s Attribute (%u), length: %u", name, type, attribute_length);
        if (attribute_length < 2) {
            ctx->print(ctx, " (bogus, must be >= 2)");
            return;
        }
        pdu_span value;
        if (!attributes.sub(attribute_length - 2u, &value)) {
            ctx->print(ctx, " (bogus, goes past end of packet)");
            return;
        }
        ctx->print(ctx, ", Value: ");
        const bool captured = type >= radius_attribute_count || value.left == 0 ||
                              radius_attribute_table[type].print == nullptr ||
                              radius_attribute_table[type].print(ctx, value, type);
        if (ctx->options.verbose > 1)
            print_unknown_data(ctx, value.p, value_prefix, value.left);
        // The value's printer marked it cut: its dump shows what the capture
        // holds, and nothing after it is captured to mark again.
        if (!captured)
            return;
    }
}

} // namespace

void radius_print(dissect_context* ctx, pdu_span message)
{
    ctx->protocol_name = "radius";
    // The header is asked of the capture before any length is judged: it
    // declares the length that counts.
    const uint8_t* header = undeclared_span(message.p).take_or_mark(ctx, radius_header_length);
    if (header == nullptr)
        return;
    // A length that does not cover the header is malformed.
    const uint32_t header_length = load_be_u16(header + 2);
    if (header_length < radius_header_length) {
        print_invalid_marker(ctx);
        return;
    }
    const uint8_t code = header[0];
    const uint32_t shown = header_length < message.left ? header_length : message.left;
    // A length past the datagram is malformed, however much of the message
    // is captured; past what a partial carrier holds it is not.
    const bool past_datagram = header_length > message.left && !within_declared_end(ctx, message.p, header_length);
    const char* code_name = value_name_string(radius_code_names, "Unknown Command", code);
    if (!ctx->options.verbose) {
        ctx->print(ctx, "RADIUS, %s (%u), id: 0x%02x length: %u", code_name, code, header[1], shown);
        if (past_datagram)
            print_invalid_marker(ctx);
        return;
    }
    ctx->print(ctx, "RADIUS, length: %u\n\t%s (%u), id: 0x%02x, Authenticator: ", shown, code_name, code, header[1]);
    for (uint32_t i = 4; i < radius_header_length; ++i)
        ctx->print(ctx, "%02x", header[i]);
    if (past_datagram) {
        print_invalid_marker(ctx);
        return;
    }
    pdu_span attributes{message.p, shown};
    if (attributes.skip(radius_header_length) && attributes.left > 0)
        radius_attributes_print(ctx, attributes);
}
