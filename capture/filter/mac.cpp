// MAC address operands and the link-level address tests of each framing.
#include "capture/filter/compiler.h"

#include <cstdlib>

namespace
{

constexpr uint32_t MAC_LENGTH = 6;

// Messages for the 802.11-only directions 5 to 10, by framing.
constexpr const char* ethernet_direction_errors[] = {
    "'addr1' and 'address1' are only supported on 802.11 with 802.11 headers",
    "'addr2' and 'address2' are only supported on 802.11 with 802.11 headers",
    "'addr3' and 'address3' are only supported on 802.11 with 802.11 headers",
    "'addr4' and 'address4' are only supported on 802.11 with 802.11 headers",
    "'ra' is only supported on 802.11 with 802.11 headers",
    "'ta' is only supported on 802.11 with 802.11 headers",
};

constexpr const char* fddi_direction_errors[] = {
    "'addr1' and 'address1' are only supported on 802.11",
    "'addr2' and 'address2' are only supported on 802.11",
    "'addr3' and 'address3' are only supported on 802.11",
    "'addr4' and 'address4' are only supported on 802.11",
    "'ra' is only supported on 802.11",
    "'ta' is only supported on 802.11",
};

cg_block* mac_at(compiler_state* state, uint32_t offset, const uint8_t* mac)
{
    return gen_compare_bytes(state, ANCHOR_LINK_HEADER, offset, MAC_LENGTH, mac);
}

cg_block* fixed_mac_test(compiler_state* state, const uint8_t* mac, int direction, uint32_t source,
                         uint32_t destination, const char* const* direction_errors)
{
    switch (direction) {
    case DIR_SRC:
        return mac_at(state, source, mac);
    case DIR_DST:
        return mac_at(state, destination, mac);
    case DIR_DEFAULT:
    case DIR_SRC_OR_DST:
        return any_of({mac_at(state, source, mac), mac_at(state, destination, mac)});
    case DIR_SRC_AND_DST:
        return all_of({mac_at(state, source, mac), mac_at(state, destination, mac)});
    default:
        cg_raise_link_error(state, "%s", direction_errors[direction - DIR_ADDR1]);
    }
}

// 802.11 frame-control bits: byte 0 holds the type, byte 1 the DS flags.
cg_block* fc_bit(compiler_state* state, uint32_t byte, uint32_t bit, bool set)
{
    cg_block* b = gen_byte_bits_set(state, ANCHOR_LINK_HEADER, byte, bit);
    if (!set)
        gen_negate(b);
    return b;
}

cg_block* fc0_masked_is_not(compiler_state* state, uint32_t mask, uint32_t value)
{
    cg_block* b = gen_compare_masked(state, ANCHOR_LINK_HEADER, 0, BPF_B, value, mask);
    gen_negate(b);
    return b;
}

constexpr uint32_t FC_CONTROL = 0x04;
constexpr uint32_t FC_DATA = 0x08;
constexpr uint32_t FC_TO_DS = 0x01;
constexpr uint32_t FC_FROM_DS = 0x02;

cg_block* wlan_source_test(compiler_state* state, const uint8_t* mac)
{
    return all_of({
        fc_bit(state, 0, FC_CONTROL, false),
        any_of({
            all_of({fc_bit(state, 0, FC_DATA, false), mac_at(state, 10, mac)}),
            all_of({
                fc_bit(state, 0, FC_DATA, true),
                any_of({
                    all_of({fc_bit(state, 1, FC_FROM_DS, false), mac_at(state, 10, mac)}),
                    all_of(
                        {fc_bit(state, 1, FC_FROM_DS, true), fc_bit(state, 1, FC_TO_DS, true), mac_at(state, 24, mac)}),
                    all_of({fc_bit(state, 1, FC_FROM_DS, true), fc_bit(state, 1, FC_TO_DS, false),
                            mac_at(state, 16, mac)}),
                }),
            }),
        }),
    });
}

cg_block* wlan_destination_test(compiler_state* state, const uint8_t* mac)
{
    return all_of({
        fc_bit(state, 0, FC_CONTROL, false),
        any_of({
            all_of({fc_bit(state, 0, FC_DATA, false), mac_at(state, 4, mac)}),
            all_of({
                fc_bit(state, 0, FC_DATA, true),
                any_of({
                    all_of({fc_bit(state, 1, FC_TO_DS, true), mac_at(state, 16, mac)}),
                    all_of({fc_bit(state, 1, FC_TO_DS, false), mac_at(state, 4, mac)}),
                }),
            }),
        }),
    });
}

// Frames that carry a transmitter address: all but CTS and ACK control frames.
cg_block* wlan_has_address2(compiler_state* state)
{
    return any_of({
        fc0_masked_is_not(state, 0x0c, 0x04),
        all_of({fc0_masked_is_not(state, 0xf0, 0xc0), fc0_masked_is_not(state, 0xf0, 0xd0)}),
    });
}

cg_block* ethernet_mac_test(compiler_state* state, const uint8_t* mac, int direction)
{
    return fixed_mac_test(state, mac, direction, 6, 0, ethernet_direction_errors);
}

cg_block* fddi_mac_test(compiler_state* state, const uint8_t* mac, int direction)
{
    return fixed_mac_test(state, mac, direction, state->fddi_pad + 7, state->fddi_pad + 1, fddi_direction_errors);
}

cg_block* token_ring_mac_test(compiler_state* state, const uint8_t* mac, int direction)
{
    return fixed_mac_test(state, mac, direction, 8, 2, fddi_direction_errors);
}

cg_block* ip_over_fc_mac_test(compiler_state* state, const uint8_t* mac, int direction)
{
    return fixed_mac_test(state, mac, direction, 10, 2, fddi_direction_errors);
}

cg_block* wlan_mac_test(compiler_state* state, const uint8_t* mac, int direction)
{
    switch (direction) {
    case DIR_SRC:
        return wlan_source_test(state, mac);
    case DIR_DST:
        return wlan_destination_test(state, mac);
    case DIR_DEFAULT:
    case DIR_SRC_OR_DST:
        return any_of({wlan_source_test(state, mac), wlan_destination_test(state, mac)});
    case DIR_SRC_AND_DST:
        return all_of({wlan_source_test(state, mac), wlan_destination_test(state, mac)});
    case DIR_ADDR1:
        return mac_at(state, 4, mac);
    case DIR_ADDR2:
        return all_of({wlan_has_address2(state), mac_at(state, 10, mac)});
    case DIR_ADDR3:
        return all_of({fc0_masked_is_not(state, 0x0c, 0x04), mac_at(state, 16, mac)});
    case DIR_ADDR4:
        return all_of({gen_compare_masked(state, ANCHOR_LINK_HEADER, 1, BPF_B, 3, 3), mac_at(state, 24, mac)});
    case DIR_RA:
        return all_of({fc_bit(state, 0, FC_DATA, true), mac_at(state, 4, mac)});
    case DIR_TA:
    default:
        return all_of({all_of({fc_bit(state, 0, FC_DATA, true), wlan_has_address2(state)}), mac_at(state, 10, mac)});
    }
}

cg_block* ethernet_link_mac_test(compiler_state* state, const uint8_t* mac, int direction)
{
    cg_block* previous = gen_prev_link_check(state);
    return gen_conjoin_optional(previous, ethernet_mac_test(state, mac, direction));
}

constexpr const char* unknown_ether_host = "unknown ether host '%s'";
constexpr const char* unknown_wlan_host = "unknown 802.11 host '%s'";

constexpr link_mac_form link_mac_forms[] = {
    {DLT_EN10MB, ethernet_link_mac_test, unknown_ether_host},
    {DLT_NETANALYZER, ethernet_link_mac_test, unknown_ether_host},
    {DLT_NETANALYZER_TRANSPARENT, ethernet_link_mac_test, unknown_ether_host},
    {DLT_FDDI, fddi_mac_test, "unknown FDDI host '%s'"},
    {DLT_IEEE802, token_ring_mac_test, "unknown token ring host '%s'"},
    {DLT_IEEE802_11, wlan_mac_test, unknown_wlan_host},
    {DLT_PRISM_HEADER, wlan_mac_test, unknown_wlan_host},
    {DLT_IEEE802_11_RADIO, wlan_mac_test, unknown_wlan_host},
    {DLT_IEEE802_11_RADIO_AVS, wlan_mac_test, unknown_wlan_host},
    {DLT_PPI, wlan_mac_test, unknown_wlan_host},
    {DLT_IP_OVER_FC, ip_over_fc_mac_test, "unknown Fibre Channel host '%s'"},
};

} // namespace

const link_mac_form* find_link_mac_form(int link_type)
{
    for (const link_mac_form& form : link_mac_forms)
        if (form.link_type == link_type)
            return &form;
    return nullptr;
}

cg_block* gen_mac_operand(compiler_state* state, const char* text, qualifier_set q)
{
    return cg_entry(state, [&]() -> cg_block* {
        if ((q.kind != KIND_DEFAULT && q.kind != KIND_HOST) || q.protocol != PROTO_LINK)
            cg_raise_error(state, "ethernet address used in non-ether expression");
        uint8_t* mac = parse_mac_address(text);
        state->pending_mac = mac;
        if (mac == nullptr)
            cg_raise_error(state, "malloc");
        const link_mac_form* form = find_link_mac_form(state->link_type);
        if (form == nullptr) {
            free(mac);
            state->pending_mac = nullptr;
            cg_raise_link_error(
                state, "ethernet addresses supported only on ethernet/FDDI/token ring/802.11/ATM LANE/Fibre Channel");
        }
        cg_block* b = form->test(state, mac, q.direction);
        free(mac);
        state->pending_mac = nullptr;
        return b;
    });
}

int hex_digit_value(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return c - 55;
}

namespace
{

bool is_hex_digit(int c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

} // namespace

uint8_t* parse_mac_address(const char* text)
{
    uint8_t* mac = static_cast<uint8_t*>(malloc(MAC_LENGTH));
    if (mac == nullptr)
        return nullptr;
    uint32_t stored = 0;
    while (*text != '\0' && stored < MAC_LENGTH) {
        if (*text == ':' || *text == '.' || *text == '-') {
            ++text;
            continue;
        }
        int value = hex_digit_value(static_cast<unsigned char>(*text++));
        if (is_hex_digit(static_cast<unsigned char>(*text)))
            value = value << 4 | hex_digit_value(static_cast<unsigned char>(*text++));
        mac[stored++] = static_cast<uint8_t>(value);
    }
    return mac;
}
