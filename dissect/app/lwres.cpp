// The lightweight resolver protocol: a 28-byte header and the request and
// response bodies of its three look-ups.
#include "dissect/app/lwres.h"
#include "dissect/app/dns_internal.h"
#include "dissect/core/addresses.h"
#include "dissect/core/pdu_ends.h"
#include "dissect/core/timestamps.h"
#include "dissect/core/value_names.h"

namespace
{

constexpr uint32_t lwres_header_length = 28;
constexpr uint16_t lwres_flag_response = 0x0001;
enum : uint32_t {
    lwres_noop = 0,
    lwres_getaddrsbyname = 0x10001,
    lwres_getnamebyaddr = 0x10002,
    lwres_getrdatabyname = 0x10003,
};
enum : uint32_t { lwres_family_ipv4 = 1, lwres_family_ipv6 = 2 };

constexpr value_name lwres_opcode_names[] = {
    {lwres_noop, "noop"},
    {lwres_getaddrsbyname, "getaddrsbyname"},
    {lwres_getnamebyaddr, "getnamebyaddr"},
    {lwres_getrdatabyname, "getrdatabyname"},
    {0, nullptr},
};

// A body walk ends at an offset from the packet start, or fails on a short
// address record.
constexpr int64_t lwres_invalid = -1;

// The variable part of a body from `offset` on. The packet's length ends it
// through the context's ends; where the walk stops is compared with that
// length after.
pdu_span lwres_rest(const uint8_t* p, uint32_t offset)
{
    return undeclared_span(p + offset);
}

int64_t lwres_reached(const uint8_t* p, const pdu_span& rest)
{
    return rest.p - p;
}

void lwres_name_print(dissect_context* ctx, pdu_span* s, uint32_t n)
{
    ctx->print(ctx, " ");
    print_packet_text(ctx, s->p, n);
    uint8_t nul;
    if (s->skip(n) && s->read_u8(ctx, &nul) && nul != 0)
        ctx->print(ctx, " (not NUL-terminated!)");
}

void lwres_counted_name_print(dissect_context* ctx, pdu_span* s)
{
    uint16_t n;
    if (s->read_be_u16(ctx, &n))
        lwres_name_print(ctx, s, n);
}

void lwres_counted_bytes_print(dissect_context* ctx, pdu_span* s)
{
    uint16_t n;
    if (s->read_be_u16(ctx, &n)) {
        print_packet_hex(ctx, s->p, n);
        (void)s->skip(n); // the bytes were captured: the dump above unwinds otherwise
    }
}

// False for an address too short for its family.
bool lwres_address_print(dissect_context* ctx, pdu_span* s)
{
    uint32_t family;
    uint16_t length;
    const uint8_t* address = nullptr;
    if (!s->read_be_u32(ctx, &family) || !s->read_be_u16(ctx, &length) || (address = s->take(ctx, length)) == nullptr)
        return false;
    if (family == lwres_family_ipv4) {
        if (length < 4)
            return false;
        ctx->print(ctx, " %s", ipaddr_string(ctx, address));
    } else if (family == lwres_family_ipv6) {
        if (length < 16)
            return false;
        ctx->print(ctx, " %s", ip6addr_string(ctx, address));
    } else {
        ctx->print(ctx, " %u/", family);
        print_packet_hex(ctx, address, length);
    }
    return true;
}

// The flags word that begins every body, and the fixed fields up to `fixed`
// from the packet's start: held to the packet's length, then loaded at their
// offsets.
void lwres_body_start(dissect_context* ctx, pdu_span message, uint32_t fixed)
{
    message.require(ctx, fixed);
    if (ctx->options.verbose >= 3)
        ctx->print(ctx, " flags:0x%x", load_be_u32(message.p + lwres_header_length));
}

void lwres_type_class_print(dissect_context* ctx, const uint8_t* p)
{
    uint16_t rr_class = load_be_u16(p + 32);
    ctx->print(ctx, " %s", value_name_string(dns_type_names, "Type%u", load_be_u16(p + 34)));
    if (rr_class != 1)
        ctx->print(ctx, " %s", value_name_string(dns_class_names, "Class%u", rr_class));
}

int64_t lwres_request_print(dissect_context* ctx, pdu_span message, uint32_t opcode)
{
    const uint8_t* p = message.p;
    pdu_span rest;
    switch (opcode) {
    case lwres_getaddrsbyname: {
        lwres_body_start(ctx, message, 38);
        uint32_t types = load_be_u32(p + 32);
        static constexpr const char* family_texts[] = {"", " IPv4", " IPv6", " IPv4/6"};
        ctx->print(ctx, "%s", family_texts[types & 0x3]);
        if (types > 3)
            ctx->print(ctx, "[0x%x]", types);
        rest = lwres_rest(p, 36);
        lwres_counted_name_print(ctx, &rest);
        return lwres_reached(p, rest);
    }
    case lwres_getnamebyaddr:
        lwres_body_start(ctx, message, 32);
        rest = lwres_rest(p, 32);
        return lwres_address_print(ctx, &rest) ? lwres_reached(p, rest) : lwres_invalid;
    case lwres_getrdatabyname:
        lwres_body_start(ctx, message, 38);
        lwres_type_class_print(ctx, p);
        rest = lwres_rest(p, 36);
        lwres_counted_name_print(ctx, &rest);
        return lwres_reached(p, rest);
    default:
        return lwres_header_length;
    }
}

int64_t lwres_response_print(dissect_context* ctx, pdu_span message, uint32_t opcode)
{
    const uint8_t* p = message.p;
    pdu_span rest;
    switch (opcode) {
    case lwres_getaddrsbyname: {
        lwres_body_start(ctx, message, 38);
        uint32_t aliases = load_be_u16(p + 32);
        uint32_t addresses = load_be_u16(p + 34);
        ctx->print(ctx, " %u/%u", aliases, addresses);
        rest = lwres_rest(p, 36);
        lwres_counted_name_print(ctx, &rest);
        for (uint32_t i = 0; i < aliases; ++i)
            lwres_counted_name_print(ctx, &rest);
        for (uint32_t i = 0; i < addresses; ++i)
            if (!lwres_address_print(ctx, &rest))
                return lwres_invalid;
        return lwres_reached(p, rest);
    }
    case lwres_getnamebyaddr: {
        lwres_body_start(ctx, message, 36);
        uint32_t aliases = load_be_u16(p + 32);
        ctx->print(ctx, " %u", aliases);
        rest = lwres_rest(p, 34);
        lwres_counted_name_print(ctx, &rest);
        for (uint32_t i = 0; i < aliases; ++i)
            lwres_counted_name_print(ctx, &rest);
        return lwres_reached(p, rest);
    }
    case lwres_getrdatabyname: {
        lwres_body_start(ctx, message, 46);
        lwres_type_class_print(ctx, p);
        ctx->print(ctx, " TTL ");
        print_relative_time(ctx, load_be_u32(p + 36));
        uint32_t rdatas = load_be_u16(p + 40);
        uint32_t signatures = load_be_u16(p + 42);
        ctx->print(ctx, " %u/%u", rdatas, signatures);
        rest = lwres_rest(p, 44);
        lwres_counted_name_print(ctx, &rest);
        for (uint32_t i = 0; i < rdatas + signatures; ++i)
            lwres_counted_bytes_print(ctx, &rest);
        return lwres_reached(p, rest);
    }
    default:
        return lwres_header_length;
    }
}

} // namespace

void lwres_print(dissect_context* ctx, pdu_span pdu)
{
    ctx->protocol_name = "lwres";
    // The header's fields are read at their offsets.
    const uint8_t* p = pdu.p;
    pdu.require(ctx, lwres_header_length);
    uint32_t declared = load_be_u32(p);
    uint16_t version = load_be_u16(p + 4);
    uint16_t flags = load_be_u16(p + 6);
    uint32_t opcode = load_be_u32(p + 12);
    ctx->print(ctx, " lwres");
    if (ctx->options.verbose || version != 0)
        ctx->print(ctx, " v%u", version);

    int64_t reached = declared;
    bool supported = true;
    if (version != 0) {
        field_require(ctx, p, declared);
    } else {
        bool response = (flags & lwres_flag_response) != 0;
        ctx->print(ctx, " %s%s", value_name_string(lwres_opcode_names, "#0x%x", opcode), response ? "" : "?");
        if (flags > lwres_flag_response)
            ctx->print(ctx, "[0x%x]", flags);
        if (ctx->options.verbose >= 2) {
            ctx->print(ctx, " (serial:0x%x result:0x%x recvlen:%u", load_be_u32(p + 8), load_be_u32(p + 16),
                       load_be_u32(p + 20));
            if (ctx->options.verbose >= 3)
                ctx->print(ctx, " authtype:0x%x authlen:%u", load_be_u16(p + 24), load_be_u16(p + 26));
            ctx->print(ctx, ")");
        }
        supported = opcode == lwres_noop || opcode == lwres_getaddrsbyname || opcode == lwres_getnamebyaddr ||
                    opcode == lwres_getrdatabyname;
        // The packet's own length ends the body, whatever the datagram holds after it.
        reached = print_narrowed(ctx, p, declared, [&] {
            const pdu_span message{p, declared};
            return response ? lwres_response_print(ctx, message, opcode) : lwres_request_print(ctx, message, opcode);
        });
        if (reached == lwres_invalid) {
            print_invalid_marker(ctx);
            return;
        }
    }
    if (declared != pdu.left)
        ctx->print(ctx, " [len: %u != %u]", declared, pdu.left);
    if (supported && reached < declared)
        ctx->print(ctx, "[extra]");
}
