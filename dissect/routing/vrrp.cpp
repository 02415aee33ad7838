// VRRP (versions 2 and 3) and CARP advertisements: both ride directly on IP
// as protocol 112, and -T carp picks which one a packet is read as.
#include "dissect/routing/vrrp.h"
#include "dissect/core/addresses.h"
#include "dissect/core/checksum.h"
#include "dissect/core/ip.h"
#include "dissect/core/ip6.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

#include <cinttypes>

namespace
{

constexpr value_name vrrp_type_names[] = {{1, "Advertisement"}, {0, nullptr}};
constexpr value_name vrrp_auth_type_names[] = {{0, "none"}, {1, "simple"}, {2, "ah"}, {0, nullptr}};

constexpr uint32_t advertisement = 1;
// Senders must use this TTL; anything else has crossed a router.
constexpr uint32_t required_ttl = 255;

bool message_checksum_bad(const uint8_t* p, uint32_t length)
{
    const checksum_piece piece{p, length};
    return internet_checksum(&piece, 1) != 0;
}

bool vrrp_checksum_bad(dissect_context* ctx, const uint8_t* p, uint32_t length, const ip_carrier& ip, uint32_t version)
{
    if (version == 2)
        return message_checksum_bad(p, length);
    if (ip.version == 4)
        return ip_pseudo_checksum(ctx, ip.header, p, length, length, ip_protocol_vrrp) != 0;
    return ip6_pseudo_checksum(ctx, ip.header, p, length, length, ip_protocol_vrrp) != 0;
}

} // namespace

void vrrp_print(dissect_context* ctx, pdu_span pdu, const ip_carrier& ip)
{
    ctx->protocol_name = "vrrp";
    const uint8_t* p = pdu.p;
    const uint32_t length = pdu.left;
    print_protocol_name_upper(ctx);
    // Each field prints as it is read.
    pdu.require(ctx, 1);
    const uint32_t version_type = p[0];
    const uint32_t version = version_type >> 4;
    const uint32_t type = version_type & 0x0f;
    ctx->print(ctx, "v%u, %s", version, value_name_string(vrrp_type_names, "unknown type (%u)", type));
    if (ip.ttl != required_ttl)
        ctx->print(ctx, ", (ttl %u)", ip.ttl);
    if ((version != 2 && version != 3) || type != advertisement)
        return;

    pdu.require(ctx, 3);
    ctx->print(ctx, ", vrid %u, prio %u", p[1], p[2]);
    pdu.require(ctx, 5);
    const uint32_t auth_type = p[4];
    if (version == 2) {
        ctx->print(ctx, ", authtype %s", value_name_string(vrrp_auth_type_names, nullptr, auth_type));
        pdu.require(ctx, 6);
        ctx->print(ctx, ", intvl %us, length %u", p[5], length);
    } else {
        pdu.require(ctx, 6);
        ctx->print(ctx, ", intvl %ucs, length %u", load_be_u16(p + 4) & 0x0fffu, length);
    }
    if (ctx->options.verbose == 0)
        return;

    const uint32_t count = p[3];
    // A partial carrier's end is not the message's: the checksum covers more.
    if (pdu.whole(ctx) && vrrp_checksum_bad(ctx, p, length, ip, version)) {
        pdu.require(ctx, 8);
        ctx->print(ctx, ", (bad vrrp cksum %x)", load_be_u16(p + 6));
    }
    ctx->print(ctx, ", addrs");
    if (count > 1)
        ctx->print(ctx, "(%u)", count);
    ctx->print(ctx, ":");
    const uint32_t address_size = ip.version == 4 ? 4 : 16;
    // Version 2 ends with 8 bytes of authentication data: a count that runs
    // into them, or past the message, is malformed. The text follows the
    // addresses counted. Past a partial carrier's end the message goes on,
    // and where its addresses end is not known: they run as far as counted.
    const uint32_t trailer = version == 2 ? 8 : 0;
    pdu_span message = pdu;
    if (!message.skip(8) || !message.may_hold(trailer)) {
        print_invalid_marker(ctx);
        return;
    }
    pdu_span addresses = message;
    if (message.ends_with_message())
        (void)message.sub(message.left - trailer, &addresses); // it fits, as just asked
    constexpr span_stop past_message{.short_text = " (invalid)"};
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* address = addresses.take_or_mark(ctx, address_size, past_message);
        if (address == nullptr)
            return;
        const char* text = ip.version == 4 ? ipaddr_string(ctx, address) : ip6addr_string(ctx, address);
        ctx->print(ctx, "%c%s", i == 0 ? ' ' : ',', text);
    }
    if (version == 2 && auth_type == 1) {
        ctx->print(ctx, " auth \"");
        print_packet_padded_text(ctx, addresses.p, 8);
        ctx->print(ctx, "\"");
    }
}

void carp_print(dissect_context* ctx, pdu_span pdu, uint32_t ttl)
{
    ctx->protocol_name = "carp";
    const uint8_t* p = pdu.p;
    const uint32_t length = pdu.left;
    print_protocol_name_upper(ctx);
    // Each field prints as it is read.
    pdu.require(ctx, 1);
    const uint32_t version_type = p[0];
    const uint32_t version = version_type >> 4;
    const uint32_t type = version_type & 0x0f;
    ctx->print(ctx, "v%u-%s %u: ", version, type == advertisement ? "advertise" : "unknown", length);
    if (ttl != required_ttl)
        ctx->print(ctx, "[ttl=%u!] ", ttl);
    if (version != 2 || type != advertisement)
        return;

    pdu.require(ctx, 6);
    ctx->print(ctx, "vhid=%u advbase=%u advskew=%u authlen=%u ", p[1], p[5], p[2], p[3]);
    // A partial carrier's end is not the message's: the checksum covers more.
    if (ctx->options.verbose != 0 && pdu.whole(ctx) && message_checksum_bad(p, length)) {
        pdu.require(ctx, 8);
        ctx->print(ctx, " (bad carp cksum %x!)", load_be_u16(p + 6));
    }
    pdu.require(ctx, 16);
    ctx->print(ctx, "counter=%" PRIu64, load_be_u64(p + 8));
}
