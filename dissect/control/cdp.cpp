// CDP: the header and a walk over its TLVs, each checked against the bounds
// of its row before its printer runs.
#include "dissect/control/cdp.h"
#include "capture/registries/ethertypes.h"
#include "capture/registries/llc_saps.h"
#include "capture/registries/nlpids.h"
#include "dissect/core/addresses.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

#include <iterator>

namespace
{

using cdp_value_printer = void (*)(dissect_context* ctx, pdu_span value);

struct cdp_tlv_row {
    const char* name;
    cdp_value_printer printer;
    int32_t minimum; // -1 or 0: no bound
    int32_t maximum;
};

constexpr uint32_t cdp_header_length = 4;
constexpr uint32_t cdp_tlv_header_length = 4;
constexpr uint16_t cdp_device_id_type = 1;

const value_name cdp_capability_names[] = {
    {0x01, "Router"},     {0x02, "Transparent Bridge"}, {0x04, "Source Route Bridge"}, {0x08, "L2 Switch"},
    {0x10, "L3 capable"}, {0x20, "IGMP snooping"},      {0x40, "L1 capable"},          {0, nullptr},
};

void cdp_text_print(dissect_context* ctx, pdu_span value)
{
    ctx->print(ctx, "'");
    print_packet_text_until(ctx, value.p, value.left, nullptr);
    ctx->print(ctx, "'");
}

// The version text runs over several lines; each keeps the TLV's indent.
void cdp_version_print(dissect_context* ctx, pdu_span value)
{
    ctx->print(ctx, "\n\t  ");
    uint8_t c;
    while (value.read_u8(ctx, &c)) {
        if (c == '\n')
            ctx->print(ctx, "\n\t  ");
        else
            print_escaped_char(ctx, c);
    }
}

// The fixed values below have the lengths their rows allow: a read fails
// only where the capture ends, by unwinding.
void cdp_capability_print(dissect_context* ctx, pdu_span value)
{
    uint32_t capabilities;
    if (value.read_be_u32(ctx, &capabilities))
        ctx->print(ctx, "(0x%08x): %s", capabilities, flag_names_string(cdp_capability_names, "none", capabilities));
}

void cdp_native_vlan_print(dissect_context* ctx, pdu_span value)
{
    uint16_t vlan;
    if (value.read_be_u16(ctx, &vlan))
        ctx->print(ctx, "%u", vlan);
}

void cdp_duplex_print(dissect_context* ctx, pdu_span value)
{
    uint8_t duplex;
    if (value.read_u8(ctx, &duplex))
        ctx->print(ctx, "%s", duplex != 0 ? "full" : "half");
}

void cdp_ata186_print(dissect_context* ctx, pdu_span value)
{
    const uint32_t length = value.left;
    const uint8_t* v = value.take(ctx, length);
    if (v == nullptr)
        return;
    if (length == 2)
        ctx->print(ctx, "unknown 0x%04x", load_be_u16(v));
    else
        ctx->print(ctx, "app %u, vlan %u", v[0], load_be_u16(v + 1));
}

void cdp_power_print(dissect_context* ctx, pdu_span value)
{
    uint32_t milliwatts = 0;
    uint8_t byte;
    while (value.read_u8(ctx, &byte))
        milliwatts = milliwatts << 8 | byte;
    ctx->print(ctx, "%1.2fW", milliwatts / 1000.0);
}

void cdp_mtu_print(dissect_context* ctx, pdu_span value)
{
    uint32_t mtu;
    if (value.read_be_u32(ctx, &mtu))
        ctx->print(ctx, "%u bytes", mtu);
}

void cdp_byte_print(dissect_context* ctx, pdu_span value)
{
    uint8_t byte;
    if (value.read_u8(ctx, &byte))
        ctx->print(ctx, "0x%02x", byte);
}

void cdp_location_print(dissect_context* ctx, pdu_span value)
{
    uint8_t type;
    if (!value.read_u8(ctx, &type))
        return;
    ctx->print(ctx, "0x%02x", type);
    if (value.left > 0) {
        ctx->print(ctx, "/");
        print_packet_text_until(ctx, value.p, value.left, nullptr);
    }
}

void cdp_prefixes_print(dissect_context* ctx, pdu_span value)
{
    constexpr uint32_t entry_length = 5;
    if (value.left % entry_length != 0) {
        ctx->print(ctx, " [length %u is not a multiple of 5]", value.left);
        // Asked of the capture only: the bytes left undecoded must be there.
        field_require(ctx, value.p, value.left);
        return;
    }
    ctx->print(ctx, " IPv4 Prefixes (%u):", value.left / entry_length);
    while (const uint8_t* entry = value.take(ctx, entry_length))
        ctx->print(ctx, " %u.%u.%u.%u/%u", entry[0], entry[1], entry[2], entry[3], entry[4]);
}

// The protocol field of an IPv6 entry: an 802.2 SNAP header of the IPv6
// ethertype.
constexpr uint8_t cdp_ipv6_protocol[] = {llc_sap_snap,        llc_sap_snap,         0x03, 0x00, 0x00, 0x00,
                                         ethertype_ipv6 >> 8, ethertype_ipv6 & 0xff};

bool cdp_protocol_is(dissect_context* ctx, pdu_span protocol, const uint8_t* expected, uint32_t expected_length)
{
    const uint8_t* bytes = protocol.left == expected_length ? protocol.take(ctx, expected_length) : nullptr;
    return bytes != nullptr && memcmp(bytes, expected, expected_length) == 0;
}

// Ends an address list early: the bytes it was given must still be captured.
void cdp_address_end(dissect_context* ctx, const pdu_span& rest, const char* message)
{
    ctx->print(ctx, "%s", message);
    field_require(ctx, rest.p, rest.left);
}

void cdp_address_print(dissect_context* ctx, pdu_span value)
{
    constexpr uint8_t nlpid_ip = nlpid_ipv4;
    uint32_t count;
    if (!value.read_be_u32(ctx, &count))
        return cdp_address_end(ctx, value, " (not enough space for num)");
    while (count != 0) {
        const uint8_t* protocol_header = value.take(ctx, 2);
        if (protocol_header == nullptr)
            return cdp_address_end(ctx, value, " (not enough space for PT+PL)");
        const uint8_t protocol_type = protocol_header[0];
        const uint8_t protocol_length = protocol_header[1];
        if (!value.fits(protocol_length + 2u))
            return cdp_address_end(ctx, value, " (not enough space for P+AL)");
        pdu_span protocol;
        uint16_t address_length;
        if (!value.sub(protocol_length, &protocol) || !value.read_be_u16(ctx, &address_length))
            return;
        const bool ipv4 = protocol_type == 1 && cdp_protocol_is(ctx, protocol, &nlpid_ip, 1) && address_length == 4;
        const bool ipv6 = protocol_type == 2 &&
                          cdp_protocol_is(ctx, protocol, cdp_ipv6_protocol, sizeof cdp_ipv6_protocol) &&
                          address_length == 16;
        uint8_t byte;
        if (!ipv4 && !ipv6) {
            ctx->print(ctx, "pt=0x%02x, pl=%u, pb=", protocol_type, protocol_length);
            while (protocol.read_u8(ctx, &byte))
                ctx->print(ctx, " %02x", byte);
            ctx->print(ctx, ", al=%u, a=", address_length);
        }
        pdu_span address;
        if (!value.sub(address_length, &address))
            return cdp_address_end(ctx, value, " (not enough space for A)");
        // The address lengths were checked with the protocol.
        if (ipv4)
            ctx->print(ctx, "IPv4 (%u) %s", count, ipaddr_string(ctx, address.take(ctx, 4)));
        else if (ipv6)
            ctx->print(ctx, "IPv6 (%u) %s", count, ip6addr_string(ctx, address.take(ctx, 16)));
        else
            while (address.read_u8(ctx, &byte))
                ctx->print(ctx, " %02x", byte);
        if (--count != 0)
            ctx->print(ctx, " ");
    }
    if (value.left != 0)
        ctx->print(ctx, " (%u bytes of stray data)", value.left);
}

// By type; the empty rows name no TLV but still count as known.
const cdp_tlv_row cdp_tlv_table[] = {
    {.name = nullptr, .printer = nullptr, .minimum = 0, .maximum = 0},
    {"Device-ID", cdp_text_print, -1, -1},
    {"Address", cdp_address_print, -1, -1},
    {"Port-ID", cdp_text_print, -1, -1},
    {"Capability", cdp_capability_print, 4, 4},
    {"Version String", cdp_version_print, -1, -1},
    {"Platform", cdp_text_print, -1, -1},
    {"Prefixes", cdp_prefixes_print, -1, -1},
    {.name = "Protocol-Hello option", .printer = nullptr, .minimum = -1, .maximum = -1},
    {"VTP Management Domain", cdp_text_print, -1, -1},
    {"Native VLAN ID", cdp_native_vlan_print, 2, 2},
    {"Duplex", cdp_duplex_print, 1, 1},
    {.name = nullptr, .printer = nullptr, .minimum = 0, .maximum = 0},
    {.name = nullptr, .printer = nullptr, .minimum = 0, .maximum = 0},
    {"ATA-186 VoIP VLAN assignment", cdp_ata186_print, 3, 3},
    {"ATA-186 VoIP VLAN request", cdp_ata186_print, 2, 3},
    {"power consumption", cdp_power_print, 1, 3},
    {"MTU", cdp_mtu_print, 4, 4},
    {"AVVID trust bitmap", cdp_byte_print, 1, 1},
    {"AVVID untrusted ports CoS", cdp_byte_print, 1, 1},
    {"System Name", cdp_text_print, -1, -1},
    {.name = "System Object ID (not decoded)", .printer = nullptr, .minimum = -1, .maximum = -1},
    {"Management Addresses", cdp_address_print, 4, -1},
    {"Physical Location", cdp_location_print, 1, -1},
};

bool cdp_value_fits(const cdp_tlv_row& row, uint32_t length)
{
    if (row.minimum > 0 && length < static_cast<uint32_t>(row.minimum))
        return false;
    return row.maximum <= 0 || length <= static_cast<uint32_t>(row.maximum);
}

// One TLV whose header has passed its checks; false when it was not decoded.
bool cdp_tlv_value_print(dissect_context* ctx, const cdp_tlv_row* row, uint16_t type, const pdu_span& value)
{
    if (row == nullptr)
        return false;
    if (!cdp_value_fits(*row, value.left)) {
        ctx->print(ctx, " (malformed TLV)");
        return false;
    }
    if (ctx->options.verbose == 0 && type != cdp_device_id_type)
        return true;
    if (row->printer != nullptr)
        row->printer(ctx, value);
    else
        field_require(ctx, value.p, value.left); // undecoded, but it must be captured
    return true;
}

} // namespace

void cdp_print(dissect_context* ctx, pdu_span tlvs)
{
    ctx->protocol_name = "cdp";
    const uint8_t* p = tlvs.p;
    const uint32_t length = tlvs.left;
    if (!tlvs.fits(cdp_header_length)) {
        ctx->print(ctx, " (packet length %u < %u)", length, cdp_header_length);
        return print_invalid_end(ctx, p, length);
    }
    // Within the header a take fails only by unwinding; the checksum is
    // taken only where it is shown.
    const uint8_t version = *tlvs.take(ctx, 1);
    const uint8_t ttl = *tlvs.take(ctx, 1);
    ctx->print(ctx, "CDPv%u, ttl: %us", version, ttl);
    if (ctx->options.verbose != 0)
        ctx->print(ctx, ", checksum: 0x%04x (unverified), length %u", load_be_u16(tlvs.take(ctx, 2)), length);
    else
        (void)tlvs.skip(2);

    while (tlvs.left != 0) {
        const pdu_span tlv = tlvs;
        const uint8_t* header = tlvs.take(ctx, cdp_tlv_header_length);
        if (header == nullptr) {
            ctx->print(ctx, " (remaining packet length %u < %u)", tlv.left, cdp_tlv_header_length);
            return print_invalid_end(ctx, tlv.p, tlv.left);
        }
        const uint16_t type = load_be_u16(header);
        const uint16_t tlv_length = load_be_u16(header + 2);
        const cdp_tlv_row* row = type < std::size(cdp_tlv_table) ? &cdp_tlv_table[type] : nullptr;
        const char* name = row != nullptr && row->name != nullptr ? row->name : "unknown field type";
        if (tlv_length < cdp_tlv_header_length) {
            if (ctx->options.verbose != 0)
                ctx->print(ctx, "\n\t%s (0x%02x), TLV length: %u byte%s (too short)", name, type, tlv_length,
                           tlv_length == 1 ? "" : "s");
            else
                ctx->print(ctx, ", %s TLV length %u too short", name, tlv_length);
            return print_invalid_end(ctx, tlv.p, tlv.left);
        }
        pdu_span value;
        if (!tlvs.sub(tlv_length - cdp_tlv_header_length, &value)) {
            ctx->print(ctx, " (TLV length %u > %u)", tlv_length, tlv.left);
            return print_invalid_end(ctx, tlv.p, tlv.left);
        }
        if (ctx->options.verbose != 0)
            ctx->print(ctx, "\n\t%s (0x%02x), value length: %u byte%s: ", name, type, value.left,
                       value.left == 1 ? "" : "s");
        else if (type == cdp_device_id_type)
            ctx->print(ctx, ", Device-ID ");
        if (!cdp_tlv_value_print(ctx, row, type, value) && ctx->options.verbose != 0 && value.has(ctx, value.left))
            print_unknown_data(ctx, value.p, "\n\t  ", value.left);
    }
    if (ctx->options.verbose == 0)
        ctx->print(ctx, ", length %u", length);
}
