// CDP: the header and a walk over its TLVs, each checked against the bounds
// of its row before its printer runs.
#include "dissect/core/dissect.h"

#include <iterator>

namespace
{

using cdp_value_printer = void (*)(dissect_context* ctx, const uint8_t* p, uint32_t length);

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

void cdp_text_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    ctx->print(ctx, "'");
    print_packet_text_until(ctx, p, length, nullptr);
    ctx->print(ctx, "'");
}

// The version text runs over several lines; each keeps the TLV's indent.
void cdp_version_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    ctx->print(ctx, "\n\t  ");
    for (uint32_t i = 0; i < length; ++i) {
        const uint8_t c = fetch_u8(ctx, p + i);
        if (c == '\n')
            ctx->print(ctx, "\n\t  ");
        else
            print_escaped_char(ctx, c);
    }
}

void cdp_capability_print(dissect_context* ctx, const uint8_t* p, uint32_t)
{
    const uint32_t capabilities = fetch_be_u32(ctx, p);
    ctx->print(ctx, "(0x%08x): %s", capabilities, flag_names_string(cdp_capability_names, "none", capabilities));
}

void cdp_native_vlan_print(dissect_context* ctx, const uint8_t* p, uint32_t)
{
    ctx->print(ctx, "%u", fetch_be_u16(ctx, p));
}

void cdp_duplex_print(dissect_context* ctx, const uint8_t* p, uint32_t)
{
    ctx->print(ctx, "%s", fetch_u8(ctx, p) != 0 ? "full" : "half");
}

void cdp_ata186_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    if (length == 2)
        ctx->print(ctx, "unknown 0x%04x", fetch_be_u16(ctx, p));
    else
        ctx->print(ctx, "app %u, vlan %u", fetch_u8(ctx, p), fetch_be_u16(ctx, p + 1));
}

void cdp_power_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    uint32_t milliwatts = 0;
    for (uint32_t i = 0; i < length; ++i)
        milliwatts = milliwatts << 8 | fetch_u8(ctx, p + i);
    ctx->print(ctx, "%1.2fW", milliwatts / 1000.0);
}

void cdp_mtu_print(dissect_context* ctx, const uint8_t* p, uint32_t)
{
    ctx->print(ctx, "%u bytes", fetch_be_u32(ctx, p));
}

void cdp_byte_print(dissect_context* ctx, const uint8_t* p, uint32_t)
{
    ctx->print(ctx, "0x%02x", fetch_u8(ctx, p));
}

void cdp_location_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    ctx->print(ctx, "0x%02x", fetch_u8(ctx, p));
    if (length >= 2) {
        ctx->print(ctx, "/");
        print_packet_text_until(ctx, p + 1, length - 1, nullptr);
    }
}

void cdp_prefixes_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    constexpr uint32_t entry_length = 5;
    if (length % entry_length != 0) {
        ctx->print(ctx, " [length %u is not a multiple of 5]", length);
        field_require(ctx, p, length);
        return;
    }
    ctx->print(ctx, " IPv4 Prefixes (%u):", length / entry_length);
    for (uint32_t i = 0; i < length; i += entry_length) {
        uint8_t entry[entry_length];
        fetch_copy(ctx, entry, p + i, entry_length);
        ctx->print(ctx, " %u.%u.%u.%u/%u", entry[0], entry[1], entry[2], entry[3], entry[4]);
    }
}

// The protocol field of an IPv6 entry: an 802.2 SNAP header of ethertype 0x86dd.
constexpr uint8_t cdp_ipv6_protocol[] = {0xaa, 0xaa, 0x03, 0x00, 0x00, 0x00, 0x86, 0xdd};

bool cdp_protocol_is(dissect_context* ctx, const uint8_t* p, uint32_t length, const uint8_t* expected,
                     uint32_t expected_length)
{
    if (length != expected_length)
        return false;
    field_require(ctx, p, length);
    return memcmp(p, expected, length) == 0;
}

// Ends an address list early: the bytes it was given must still be captured.
void cdp_address_end(dissect_context* ctx, const uint8_t* p, uint32_t left, const char* message)
{
    ctx->print(ctx, "%s", message);
    field_require(ctx, p, left);
}

void cdp_address_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    constexpr uint8_t nlpid_ip = 0xcc;
    uint32_t left = length;
    if (left < 4)
        return cdp_address_end(ctx, p, left, " (not enough space for num)");
    uint32_t count = fetch_be_u32(ctx, p);
    p += 4;
    left -= 4;
    while (count != 0) {
        if (left < 2)
            return cdp_address_end(ctx, p, left, " (not enough space for PT+PL)");
        const uint8_t protocol_type = fetch_u8(ctx, p);
        const uint8_t protocol_length = fetch_u8(ctx, p + 1);
        p += 2;
        left -= 2;
        if (left < protocol_length + 2u)
            return cdp_address_end(ctx, p, left, " (not enough space for P+AL)");
        const uint16_t address_length = fetch_be_u16(ctx, p + protocol_length);
        const bool ipv4 =
            protocol_type == 1 && cdp_protocol_is(ctx, p, protocol_length, &nlpid_ip, 1) && address_length == 4;
        const bool ipv6 = protocol_type == 2 &&
                          cdp_protocol_is(ctx, p, protocol_length, cdp_ipv6_protocol, sizeof cdp_ipv6_protocol) &&
                          address_length == 16;
        if (!ipv4 && !ipv6) {
            ctx->print(ctx, "pt=0x%02x, pl=%u, pb=", protocol_type, protocol_length);
            for (uint32_t i = 0; i < protocol_length; ++i)
                ctx->print(ctx, " %02x", fetch_u8(ctx, p + i));
            ctx->print(ctx, ", al=%u, a=", address_length);
        }
        p += protocol_length + 2u;
        left -= protocol_length + 2u;
        if (left < address_length)
            return cdp_address_end(ctx, p, left, " (not enough space for A)");
        if (ipv4)
            ctx->print(ctx, "IPv4 (%u) %s", count, fetch_ipaddr_string(ctx, p));
        else if (ipv6)
            ctx->print(ctx, "IPv6 (%u) %s", count, fetch_ip6addr_string(ctx, p));
        else
            for (uint32_t i = 0; i < address_length; ++i)
                ctx->print(ctx, " %02x", fetch_u8(ctx, p + i));
        p += address_length;
        left -= address_length;
        if (--count != 0)
            ctx->print(ctx, " ");
    }
    if (left != 0)
        ctx->print(ctx, " (%u bytes of stray data)", left);
}

// By type; the empty rows name no TLV but still count as known.
const cdp_tlv_row cdp_tlv_table[] = {
    {nullptr, nullptr, 0, 0},
    {"Device-ID", cdp_text_print, -1, -1},
    {"Address", cdp_address_print, -1, -1},
    {"Port-ID", cdp_text_print, -1, -1},
    {"Capability", cdp_capability_print, 4, 4},
    {"Version String", cdp_version_print, -1, -1},
    {"Platform", cdp_text_print, -1, -1},
    {"Prefixes", cdp_prefixes_print, -1, -1},
    {"Protocol-Hello option", nullptr, -1, -1},
    {"VTP Management Domain", cdp_text_print, -1, -1},
    {"Native VLAN ID", cdp_native_vlan_print, 2, 2},
    {"Duplex", cdp_duplex_print, 1, 1},
    {nullptr, nullptr, 0, 0},
    {nullptr, nullptr, 0, 0},
    {"ATA-186 VoIP VLAN assignment", cdp_ata186_print, 3, 3},
    {"ATA-186 VoIP VLAN request", cdp_ata186_print, 2, 3},
    {"power consumption", cdp_power_print, 1, 3},
    {"MTU", cdp_mtu_print, 4, 4},
    {"AVVID trust bitmap", cdp_byte_print, 1, 1},
    {"AVVID untrusted ports CoS", cdp_byte_print, 1, 1},
    {"System Name", cdp_text_print, -1, -1},
    {"System Object ID (not decoded)", nullptr, -1, -1},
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
bool cdp_tlv_value_print(dissect_context* ctx, const cdp_tlv_row* row, uint16_t type, const uint8_t* value,
                         uint32_t length)
{
    if (row == nullptr)
        return false;
    if (!cdp_value_fits(*row, length)) {
        ctx->print(ctx, " (malformed TLV)");
        return false;
    }
    if (ctx->options.verbose == 0 && type != cdp_device_id_type)
        return true;
    if (row->printer != nullptr)
        row->printer(ctx, value, length);
    else
        field_require(ctx, value, length);
    return true;
}

} // namespace

void cdp_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    ctx->protocol_name = "cdp";
    if (length < cdp_header_length) {
        ctx->print(ctx, " (packet length %u < %u)", length, cdp_header_length);
        return print_invalid_end(ctx, p, length);
    }
    const uint8_t version = fetch_u8(ctx, p);
    const uint8_t ttl = fetch_u8(ctx, p + 1);
    ctx->print(ctx, "CDPv%u, ttl: %us", version, ttl);
    if (ctx->options.verbose != 0)
        ctx->print(ctx, ", checksum: 0x%04x (unverified), length %u", fetch_be_u16(ctx, p + 2), length);

    const uint8_t* q = p + cdp_header_length;
    uint32_t remaining = length - cdp_header_length;
    while (remaining != 0) {
        if (remaining < cdp_tlv_header_length) {
            ctx->print(ctx, " (remaining packet length %u < %u)", remaining, cdp_tlv_header_length);
            return print_invalid_end(ctx, q, remaining);
        }
        const uint16_t type = fetch_be_u16(ctx, q);
        const uint16_t tlv_length = fetch_be_u16(ctx, q + 2);
        const cdp_tlv_row* row = type < std::size(cdp_tlv_table) ? &cdp_tlv_table[type] : nullptr;
        const char* name = row != nullptr && row->name != nullptr ? row->name : "unknown field type";
        if (tlv_length < cdp_tlv_header_length) {
            if (ctx->options.verbose != 0)
                ctx->print(ctx, "\n\t%s (0x%02x), TLV length: %u byte%s (too short)", name, type, tlv_length,
                           tlv_length == 1 ? "" : "s");
            else
                ctx->print(ctx, ", %s TLV length %u too short", name, tlv_length);
            return print_invalid_end(ctx, q, remaining);
        }
        if (tlv_length > remaining) {
            ctx->print(ctx, " (TLV length %u > %u)", tlv_length, remaining);
            return print_invalid_end(ctx, q, remaining);
        }
        q += cdp_tlv_header_length;
        remaining -= cdp_tlv_header_length;
        const uint32_t value_length = tlv_length - cdp_tlv_header_length;
        if (ctx->options.verbose != 0)
            ctx->print(ctx, "\n\t%s (0x%02x), value length: %u byte%s: ", name, type, value_length,
                       value_length == 1 ? "" : "s");
        else if (type == cdp_device_id_type)
            ctx->print(ctx, ", Device-ID ");
        if (!cdp_tlv_value_print(ctx, row, type, q, value_length) && ctx->options.verbose != 0) {
            field_require(ctx, q, value_length);
            print_unknown_data(ctx, q, "\n\t  ", value_length);
        }
        q += value_length;
        remaining -= value_length;
    }
    if (ctx->options.verbose == 0)
        ctx->print(ctx, ", length %u", length);
}
