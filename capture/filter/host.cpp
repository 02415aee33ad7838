// 'host' and 'net' over IPv4, ARP, RARP and IPv6, and DECnet node addresses.
#include "capture/filter/compiler.h"
#include "capture/registries/ethertypes.h"

namespace
{

// Directions 5 to 10 belong to 802.11 MAC addresses only.
constexpr const char* address_direction_errors[] = {
    "'addr1' and 'address1' are not valid qualifiers for addresses other than 802.11 MAC addresses",
    "'addr2' and 'address2' are not valid qualifiers for addresses other than 802.11 MAC addresses",
    "'addr3' and 'address3' are not valid qualifiers for addresses other than 802.11 MAC addresses",
    "'addr4' and 'address4' are not valid qualifiers for addresses other than 802.11 MAC addresses",
    "'ra' is not a valid qualifier for addresses other than 802.11 MAC addresses",
    "'ta' is not a valid qualifier for addresses other than 802.11 MAC addresses",
};

// Source, destination or both, through a builder of one side; each side
// repeats the protocol check.
template <typename Side> cg_block* by_direction(compiler_state* state, int direction, Side side)
{
    switch (direction) {
    case DIR_SRC:
        return side(true);
    case DIR_DST:
        return side(false);
    case DIR_DEFAULT:
    case DIR_SRC_OR_DST:
        return any_of({side(true), side(false)});
    case DIR_SRC_AND_DST:
        return all_of({side(true), side(false)});
    default:
        cg_raise_error(state, "%s", address_direction_errors[direction - DIR_ADDR1]);
    }
}

const char* kind_word(int kind)
{
    return kind == KIND_NET ? "net" : "host";
}

uint32_t big_endian_word(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
           static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

} // namespace

cg_block* gen_ipv4_address_test(compiler_state* state, uint32_t address, uint32_t mask, int direction,
                                uint32_t protocol, uint32_t source, uint32_t destination)
{
    return by_direction(state, direction, [&](bool is_source) {
        return all_of({
            gen_link_type_test(state, protocol),
            gen_compare_masked(state, ANCHOR_NETWORK, is_source ? source : destination, BPF_W, address, mask),
        });
    });
}

cg_block* gen_ipv6_address_test(compiler_state* state, const uint8_t* address, const uint8_t* mask, int direction,
                                uint32_t protocol, uint32_t source, uint32_t destination)
{
    return by_direction(state, direction, [&](bool is_source) {
        uint32_t offset = is_source ? source : destination;
        cg_block* b = gen_link_type_test(state, protocol);
        for (uint32_t word = 0; word < 4; ++word) {
            cg_block* w = gen_compare_masked(state, ANCHOR_NETWORK, offset + 4 * word, BPF_W,
                                             big_endian_word(address + 4 * word), big_endian_word(mask + 4 * word));
            gen_conjoin(b, w);
            b = w;
        }
        return b;
    });
}

cg_block* gen_host_test(compiler_state* state, uint32_t address, uint32_t mask, int protocol, int direction, int kind)
{
    const char* what = kind_word(kind);
    switch (protocol) {
    case PROTO_DEFAULT:
        if (state->mpls_depth != 0)
            return gen_ipv4_address_test(state, address, mask, direction, ethertype_ipv4, 12, 16);
        return any_of({
            gen_ipv4_address_test(state, address, mask, direction, ethertype_ipv4, 12, 16),
            gen_ipv4_address_test(state, address, mask, direction, ethertype_arp, 14, 24),
            gen_ipv4_address_test(state, address, mask, direction, ethertype_rarp, 14, 24),
        });
    case PROTO_IP:
        return gen_ipv4_address_test(state, address, mask, direction, ethertype_ipv4, 12, 16);
    case PROTO_ARP:
        return gen_ipv4_address_test(state, address, mask, direction, ethertype_arp, 14, 24);
    case PROTO_RARP:
        return gen_ipv4_address_test(state, address, mask, direction, ethertype_rarp, 14, 24);
    case PROTO_DECNET:
        return gen_decnet_address_test(state, address, direction);
    case PROTO_LINK:
        cg_raise_error(state, "link-layer modifier applied to %s", what);
    case PROTO_ATALK:
        cg_raise_error(state, "AppleTalk host filtering not implemented");
    case PROTO_LAT:
        cg_raise_error(state, "LAT host filtering not implemented");
    case PROTO_SCA:
        cg_raise_error(state, "SCA host filtering not implemented");
    case PROTO_MOPRC:
        cg_raise_error(state, "MOPRC host filtering not implemented");
    case PROTO_MOPDL:
        cg_raise_error(state, "MOPDL host filtering not implemented");
    case PROTO_IP6:
        cg_raise_error(state, "'ip6' modifier applied to ip host");
    case PROTO_AARP:
        cg_raise_error(state, "AARP host filtering not implemented");
    case PROTO_ISO:
        cg_raise_error(state, "ISO host filtering not implemented");
    case PROTO_IPX:
        cg_raise_error(state, "IPX host filtering not implemented");
    default:
        // The transport and IS-IS qualifiers, 'radio' and 'carp'.
        cg_raise_error(state, "'%s' modifier applied to %s", protocol_keywords[protocol], what);
    }
}

cg_block* gen_host6_test(compiler_state* state, const uint8_t* address, const uint8_t* mask, int protocol,
                         int direction, int kind)
{
    const char* what = kind_word(kind);
    switch (protocol) {
    case PROTO_DEFAULT:
    case PROTO_IP6:
        return gen_ipv6_address_test(state, address, mask, direction, ethertype_ipv6, 8, 24);
    case PROTO_LINK:
        cg_raise_error(state, "link-layer modifier applied to ip6 %s", what);
    case PROTO_ATALK:
        cg_raise_error(state, "AppleTalk modifier applied to ip6 %s", what);
    default:
        cg_raise_error(state, "'%s' modifier applied to ip6 %s", protocol_keywords[protocol], what);
    }
}

// The routing header: a 2-byte length, then the flags byte, optionally behind
// one pad byte 0x81. The node address is stored little-endian.
cg_block* gen_decnet_address_test(compiler_state* state, uint32_t address, int direction)
{
    uint32_t swapped = (address & 0xff) << 8 | (address >> 8 & 0xff);
    auto node_at = [&](uint32_t offset) { return gen_compare_eq(state, ANCHOR_NETWORK, offset, BPF_H, swapped); };
    auto padded_form = [&](uint32_t form) {
        return gen_compare_masked(state, ANCHOR_NETWORK, 2, BPF_H, 0x8100 | form, 0xff07);
    };
    auto plain_form = [&](uint32_t form) { return gen_compare_masked(state, ANCHOR_NETWORK, 2, BPF_B, form, 0x07); };
    constexpr uint32_t LONG_FORM = 6;
    constexpr uint32_t SHORT_FORM = 2;
    return by_direction(state, direction, [&](bool is_source) {
        uint32_t short_offset = is_source ? 3 : 1;
        uint32_t long_offset = is_source ? 15 : 7;
        return all_of({
            gen_link_type_test(state, ethertype_decnet),
            any_of({
                all_of({padded_form(LONG_FORM), node_at(3 + long_offset)}),
                all_of({plain_form(LONG_FORM), node_at(2 + long_offset)}),
                all_of({padded_form(SHORT_FORM), node_at(3 + short_offset)}),
                all_of({plain_form(SHORT_FORM), node_at(2 + short_offset)}),
            }),
        });
    });
}
