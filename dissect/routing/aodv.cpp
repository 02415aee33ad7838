// AODV on UDP port 654: route requests, replies, errors and acknowledgments
// in the IPv4 form, the IPv6 form with the same type numbers and the
// alternative IPv6 form (types 16 to 19), with the HELLO extension.
#include "dissect/routing/aodv.h"
#include "dissect/core/addresses.h"
#include "dissect/core/span.h"

namespace
{

enum aodv_type : uint32_t {
    route_request = 1,
    route_reply = 2,
    route_error = 3,
    route_reply_ack = 4,
    alt_route_request = 16,
    alt_route_reply = 17,
    alt_route_error = 18,
    alt_route_reply_ack = 19,
};

constexpr uint32_t extension_hello = 1;

// Where each field of a request or reply sits in one of the three forms.
// The last word is the originator's sequence number in a request, the
// lifetime in a reply.
struct aodv_route_layout {
    uint32_t size;
    uint32_t address_size;
    uint32_t destination;
    uint32_t destination_seq;
    uint32_t originator;
    uint32_t last;
    const char* name;
};

constexpr aodv_route_layout request_v4{24, 4, 8, 12, 16, 20, " rreq"};
constexpr aodv_route_layout request_v6{48, 16, 8, 24, 28, 44, " v6 rreq"};
constexpr aodv_route_layout request_alt{48, 16, 16, 8, 32, 12, " rreq"};

constexpr aodv_route_layout reply_v4{20, 4, 4, 8, 12, 16, " rrep"};
constexpr aodv_route_layout reply_v6{44, 16, 4, 20, 24, 40, " rrep"};
constexpr aodv_route_layout reply_alt{44, 16, 8, 4, 24, 40, " rrep"};

const char* address_text(dissect_context* ctx, const uint8_t* p, uint32_t size)
{
    return size == 4 ? ipaddr_string(ctx, p) : ip6addr_string(ctx, p);
}

// A field past the message's length is malformed; one the capture cuts is
// marked.
const uint8_t* take_field(dissect_context* ctx, pdu_span& message, uint32_t n)
{
    return message.take_or_mark(ctx, n, {.short_text = " (invalid)"});
}

// Only the first extension after the fixed part is shown.
void aodv_extension_print(dissect_context* ctx, pdu_span extension)
{
    const uint8_t* header = take_field(ctx, extension, 2);
    if (header == nullptr)
        return;
    const uint32_t type = header[0];
    const uint32_t length = header[1];
    if (type != extension_hello) {
        ctx->print(ctx, "\n\text %u %u", type, length);
        return;
    }
    // The interval is read only where the extension's length and the
    // message both hold it; a whole extension without it has a bad length.
    if (length <= 3 || !extension.fits(4)) {
        ctx->print(ctx, "\n\text HELLO - bad length %u", length);
        return;
    }
    const uint8_t* interval = take_field(ctx, extension, 4);
    if (interval == nullptr)
        return;
    ctx->print(ctx, "\n\text HELLO %u ms", load_be_u32(interval));
}

// The line of a request or of a reply, from its fixed part and the two
// address texts.
using route_line_printer = void (*)(dissect_context* ctx, const uint8_t* p, uint32_t length,
                                    const aodv_route_layout& form, const char* destination, const char* originator);

void request_line_print(dissect_context* ctx, const uint8_t* p, uint32_t length, const aodv_route_layout& form,
                        const char* destination, const char* originator)
{
    const uint32_t flags = p[1];
    ctx->print(ctx, "%s %u %s%s%s%s%shops %u id 0x%08x\n\tdst %s seq %u src %s seq %u", form.name, length,
               (flags & 0x80) ? "[J]" : "", (flags & 0x40) ? "[R]" : "", (flags & 0x20) ? "[G]" : "",
               (flags & 0x10) ? "[D]" : "", (flags & 0x08) ? "[U] " : " ", p[3], load_be_u32(p + 4), destination,
               load_be_u32(p + form.destination_seq), originator, load_be_u32(p + form.last));
}

void reply_line_print(dissect_context* ctx, const uint8_t* p, uint32_t length, const aodv_route_layout& form,
                      const char* destination, const char* originator)
{
    const uint32_t flags = p[1];
    ctx->print(ctx, "%s %u %s%sprefix %u hops %u\n\tdst %s dseq %u src %s %u ms", form.name, length,
               (flags & 0x80) ? "[R]" : "", (flags & 0x40) ? "[A] " : " ", p[2] & 0x1fu, p[3], destination,
               load_be_u32(p + form.destination_seq), originator, load_be_u32(p + form.last));
}

// A request or a reply: its fixed part, then the extension when at least 2
// bytes follow.
void route_print(dissect_context* ctx, pdu_span message, const aodv_route_layout& form, route_line_printer line)
{
    const uint32_t length = message.left;
    const uint8_t* p = take_field(ctx, message, form.size);
    if (p == nullptr)
        return;
    const char* destination = address_text(ctx, p + form.destination, form.address_size);
    const char* originator = address_text(ctx, p + form.originator, form.address_size);
    line(ctx, p, length, form, destination, originator);
    if (message.fits(2))
        aodv_extension_print(ctx, message);
}

void error_print(dissect_context* ctx, pdu_span message, uint32_t address_size)
{
    const uint32_t length = message.left;
    const uint8_t* p = take_field(ctx, message, 4);
    if (p == nullptr)
        return;
    const uint32_t count = p[3];
    ctx->print(ctx, " rerr %s [items %u] [%u]:", (p[1] & 0x80) ? "[D]" : "", count, length);
    const uint32_t entry_size = address_size + 4;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* entry = take_field(ctx, message, entry_size);
        if (entry == nullptr)
            return;
        const char* address = address_text(ctx, entry, address_size);
        ctx->print(ctx, " {%s}(%u)", address, load_be_u32(entry + address_size));
    }
}

} // namespace

void aodv_print(dissect_context* ctx, pdu_span message, bool is_ipv6)
{
    ctx->protocol_name = "aodv";
    const uint8_t* p = message.p;
    const uint32_t length = message.left;
    // The type is read before anything prints: a message without it ends
    // the packet as malformed.
    message.require(ctx, 1);
    const uint32_t type = p[0];
    ctx->print(ctx, " aodv");
    switch (type) {
    case route_request:
        route_print(ctx, message, is_ipv6 ? request_v6 : request_v4, request_line_print);
        return;
    case route_reply:
        route_print(ctx, message, is_ipv6 ? reply_v6 : reply_v4, reply_line_print);
        return;
    case route_error:
        error_print(ctx, message, is_ipv6 ? 16 : 4);
        return;
    case alt_route_request:
        route_print(ctx, message, request_alt, request_line_print);
        return;
    case alt_route_reply:
        route_print(ctx, message, reply_alt, reply_line_print);
        return;
    case alt_route_error:
        error_print(ctx, message, 16);
        return;
    case route_reply_ack:
    case alt_route_reply_ack:
        ctx->print(ctx, " rrep-ack %u", length);
        return;
    default:
        ctx->print(ctx, " type %u %u", type, length);
        return;
    }
}
