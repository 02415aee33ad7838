// ICMP over IPv4: the one-line message text, the checksum, the quoted
// datagram of error messages and the multi-part extension objects.
#include "dissect/core/icmp.h"
#include "capture/registries/ip_protocols.h"
#include "dissect/core/addresses.h"
#include "dissect/core/checksum.h"
#include "dissect/core/ip.h"
#include "dissect/core/pdu_ends.h"
#include "dissect/core/value_names.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <iterator>

namespace
{

constexpr value_name icmp_type_names[] = {
    {0, "echo reply"},
    {4, "source quench"},
    {8, "echo request"},
    {10, "router solicitation"},
    {13, "time stamp request"},
    {14, "time stamp reply"},
    {15, "information request"},
    {16, "information reply"},
    {17, "address mask request"},
    {0, nullptr},
};

constexpr value_name icmp_extension_object_names[] = {
    {1, "MPLS Stack Entry"},
    {2, "Interface Identification"},
    {0, nullptr},
};

// Codes of destination unreachable whose text takes only the quoted
// destination; the others are composed by hand.
constexpr const char* unreachable_formats[] = {
    "net %s unreachable",
    "host %s unreachable",
    nullptr, // protocol
    nullptr, // port
    nullptr, // need to frag
    "%s unreachable - source route failed",
    "net %s unreachable - unknown",
    "host %s unreachable - unknown",
    "%s unreachable - source host isolated",
    "net %s unreachable - admin prohibited",
    "host %s unreachable - admin prohibited",
    "net %s unreachable - tos prohibited",
    "host %s unreachable - tos prohibited",
    "host %s unreachable - admin prohibited filter",
    "host %s unreachable - host precedence violation",
    "host %s unreachable - precedence cutoff",
};

constexpr const char* redirect_formats[] = {
    "redirect %s to net %s",
    "redirect %s to host %s",
    "redirect-tos %s to net %s",
    "redirect-tos %s to host %s",
};

// The message text. Every write is bounded: what does not fit is cut, and a
// router advertisement with many entries simply stops growing.
struct icmp_text {
    char data[164] = "";
    size_t used = 0;

    bool full() const { return used + 1 >= sizeof data; }

    void append(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        if (full())
            return;
        va_list args;
        va_start(args, format);
        int n = vsnprintf(data + used, sizeof data - used, format, args);
        va_end(args);
        if (n < 0) {
            data[used] = '\0';
            return;
        }
        used = std::min(used + static_cast<size_t>(n), sizeof data - 1);
    }

    // The most common text, without formatting; it starts the empty text.
    void append_echo(const char* kind, uint16_t id, uint16_t sequence)
    {
        text_builder t(data);
        t.string(kind).literal(", id ").decimal(id).literal(", seq ").decimal(sequence);
        used = static_cast<size_t>(t.at - data);
        t.character('\0');
    }
};

constexpr uint32_t quoted_protocol_offset = 17;
constexpr uint32_t quoted_destination_offset = 24;
constexpr uint32_t extension_offset = 136;

bool is_error_type(uint8_t type)
{
    return type == 3 || type == 4 || type == 5 || type == 11 || type == 12;
}

// Each composer fills in the text; false means a field the text needs could
// not be read, and the composer has printed why: the truncation marker where
// the capture (or, in a quote, the message) ends first, " (invalid)" where
// the message's own end does.
bool cut(dissect_context* ctx)
{
    print_truncation_marker(ctx);
    return false;
}

// The message's first `size` bytes, asked of its span: both its end and the
// capture's decide. A capture that ends first unwinds, as a fetch does.
const uint8_t* message_fields(dissect_context* ctx, pdu_span m, uint32_t size)
{
    if (m.has(ctx, size))
        return m.p;
    print_cut_or_invalid(ctx, m.p, size);
    return nullptr;
}

// As message_fields, ending with the marker rather than an unwind where the
// capture ends first.
const uint8_t* message_fields_or_stop(dissect_context* ctx, pdu_span m, uint32_t size)
{
    if (m.available(ctx, size))
        return m.p;
    print_cut_or_invalid(ctx, m.p, size);
    return nullptr;
}

// The quoted datagram lies past the 8-byte header, which the caller has
// found within the message: its fields are held to the capture, and the
// port to the quoted datagram's own length.
bool compose_unreachable(dissect_context* ctx, pdu_span m, uint8_t code, icmp_text& text)
{
    const uint8_t* p = m.p;
    const uint8_t* quoted_destination = p + quoted_destination_offset;
    if (code < std::size(unreachable_formats) && unreachable_formats[code] != nullptr) {
        text.append(unreachable_formats[code], fetch_ipaddr_string(ctx, quoted_destination));
        return true;
    }
    switch (code) {
    case 2:
        text.append("%s protocol %u unreachable", fetch_ipaddr_string(ctx, quoted_destination),
                    fetch_u8(ctx, p + quoted_protocol_offset));
        return true;
    case 3: {
        if (!field_available(ctx, p + quoted_protocol_offset, 1))
            return cut(ctx);
        uint8_t protocol = p[quoted_protocol_offset];
        uint32_t header_length = (fetch_u8(ctx, p + 8) & 0x0f) * 4u;
        // The error quotes the start of a datagram whose length is the
        // original's: one too short for its ports is malformed.
        if (fetch_be_u16(ctx, p + 10) < header_length + 4) {
            print_invalid_marker(ctx);
            return false;
        }
        uint16_t port = fetch_be_u16(ctx, p + 8 + header_length + 2);
        const char* destination = fetch_ipaddr_string(ctx, quoted_destination);
        if (protocol == ip_protocol_tcp)
            text.append("%s tcp port %s unreachable", destination, tcpport_string(ctx, port));
        else if (protocol == ip_protocol_udp)
            text.append("%s udp port %s unreachable", destination, udpport_string(ctx, port));
        else
            text.append("%s protocol %u port %u unreachable", destination, protocol, port);
        return true;
    }
    case 4: {
        const char* destination = fetch_ipaddr_string(ctx, quoted_destination);
        const uint8_t* h = message_fields(ctx, m, 8);
        if (h == nullptr)
            return false;
        uint16_t mtu = load_be_u16(h + 6);
        if (mtu != 0)
            text.append("%s unreachable - need to frag (mtu %u)", destination, mtu);
        else
            text.append("%s unreachable - need to frag", destination);
        return true;
    }
    default:
        text.append("%s unreachable - #%u", fetch_ipaddr_string(ctx, quoted_destination), code);
        return true;
    }
}

bool compose_redirect(dissect_context* ctx, pdu_span m, uint8_t code, icmp_text& text)
{
    const char* destination = fetch_ipaddr_string(ctx, m.p + quoted_destination_offset);
    const uint8_t* h = message_fields(ctx, m, 8);
    if (h == nullptr)
        return false;
    const char* gateway = ipaddr_string(ctx, h + 4);
    if (code < std::size(redirect_formats))
        text.append(redirect_formats[code], destination, gateway);
    else
        text.append("redirect-#%u %s to %s", code, destination, gateway);
    return true;
}

bool compose_router_advertisement(dissect_context* ctx, pdu_span m, icmp_text& text)
{
    text.append("router advertisement");
    const uint8_t* p = message_fields_or_stop(ctx, m, 8);
    if (p == nullptr)
        return false;
    uint32_t lifetime = load_be_u16(p + 6);
    text.append(" lifetime ");
    if (lifetime < 60)
        text.append("%u", lifetime);
    else if (lifetime < 3600)
        text.append("%u:%02u", lifetime / 60, lifetime % 60);
    else
        text.append("%u:%02u:%02u", lifetime / 3600, lifetime / 60 % 60, lifetime % 60);
    uint8_t count = p[4];
    uint8_t entry_size = p[5];
    text.append(" %u:", count);
    if (entry_size != 2) {
        text.append(" [size %u]", entry_size);
        return true;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (message_fields_or_stop(ctx, m, 16 + 8 * i) == nullptr)
            return false;
        const uint8_t* entry = p + 8 + 8 * i;
        // Once the text is full only the capture of the entries still matters;
        // their names (perhaps a reverse look-up) would be thrown away.
        if (!text.full())
            text.append(" {%s %u}", ipaddr_string(ctx, entry), load_be_u32(entry + 4));
    }
    return true;
}

bool compose_time_exceeded(dissect_context* ctx, const uint8_t* p, uint8_t code, icmp_text& text)
{
    if (!field_available(ctx, p + quoted_destination_offset, 4))
        return cut(ctx);
    if (code == 0)
        text.append("time exceeded in-transit");
    else if (code == 1)
        text.append("ip reassembly time exceeded");
    else
        text.append("time exceeded-#%u", code);
    return true;
}

bool compose_timestamp_reply(dissect_context* ctx, pdu_span m, icmp_text& text)
{
    const uint8_t* p = message_fields_or_stop(ctx, m, 20);
    if (p == nullptr)
        return false;
    char time_text[icmp_timestamp_text_size];
    text.append("time stamp reply id %u seq %u: org %s", load_be_u16(p + 4), load_be_u16(p + 6),
                icmp_timestamp_string(time_text, load_be_u32(p + 8)));
    text.append(", recv %s", icmp_timestamp_string(time_text, load_be_u32(p + 12)));
    text.append(", xmit %s", icmp_timestamp_string(time_text, load_be_u32(p + 16)));
    return true;
}

bool compose_text(dissect_context* ctx, pdu_span m, uint8_t type, uint8_t code, icmp_text& text)
{
    const uint8_t* h;
    switch (type) {
    case 0:
    case 8:
        if ((h = message_fields(ctx, m, 8)) == nullptr)
            return false;
        text.append_echo(type == 8 ? "echo request" : "echo reply", load_be_u16(h + 4), load_be_u16(h + 6));
        return true;
    case 3:
        return compose_unreachable(ctx, m, code, text);
    case 5:
        return compose_redirect(ctx, m, code, text);
    case 9:
        return compose_router_advertisement(ctx, m, text);
    case 11:
        return compose_time_exceeded(ctx, m.p, code, text);
    case 12:
        if (code != 0) {
            text.append("parameter problem - code %u", code);
            return true;
        }
        if ((h = message_fields(ctx, m, 5)) == nullptr)
            return false;
        text.append("parameter problem - octet %u", h[4]);
        return true;
    case 13:
        if ((h = message_fields(ctx, m, 8)) == nullptr)
            return false;
        text.append("time stamp query id %u seq %u", load_be_u16(h + 4), load_be_u16(h + 6));
        return true;
    case 14:
        return compose_timestamp_reply(ctx, m, text);
    case 18:
        if ((h = message_fields(ctx, m, 12)) == nullptr)
            return false;
        text.append("address mask is 0x%08x", load_be_u32(h + 8));
        return true;
    default:
        text.append("%s", value_name_string(icmp_type_names, "type-#%u", type));
        return true;
    }
}

void quoted_datagram_print(dissect_context* ctx, const uint8_t* p, const carrier_claim& claim)
{
    ctx->print(ctx, "\n\t");
    const uint8_t* quoted = p + 8;
    uint16_t quoted_length = fetch_be_u16(ctx, p + 10);
    // The error quotes only the start of the datagram, whose own length
    // declares its end.
    print_partial(ctx, claim, {quoted, quoted_length}, [&](pdu_span) {
        print_nested(ctx, [&] { ip_print(ctx, {quoted, quoted_length}); });
    });
    ctx->protocol_name = "icmp";
}

uint16_t checksum_over(const uint8_t* p, uint32_t length)
{
    checksum_piece piece{p, length};
    return internet_checksum(&piece, 1);
}

bool may_carry_extension(uint8_t type)
{
    return type == 3 || type == 11 || type == 12;
}

// No extension begins inside an error's own 8 bytes: 0 says there is none.
constexpr uint32_t no_extension = 0;
constexpr uint32_t extension_header_size = 4;

// Where an error's quote ends and its extension begins, from the message
// alone, so that the quote's printers never read an extension as more of the
// datagram nor an extension is made of quoted bytes.
struct error_layout {
    uint32_t quote_end;
    uint32_t extension; // no_extension where the message shows none
};

// The length attribute (byte 5, in 32-bit words) ends the quote; it places
// an extension only at the fixed offset or past it, and with room for the
// extension's header. Without it an extension can only begin at the fixed
// offset: a message captured whole shows one by the checksum over the bytes
// from there on, one that is cut (or goes on past a first fragment) by a
// header there of version 2 with its reserved bits clear. A router that
// quotes more than 128 bytes sets no attribute, and its quote runs on.
error_layout error_layout_of(dissect_context* ctx, pdu_span message, uint8_t type)
{
    const uint8_t* p = message.p;
    const error_layout quote_only{message.left, no_extension};
    if (!may_carry_extension(type) || !message.available(ctx, 6))
        return quote_only;
    if (p[5] != 0) {
        const uint32_t start = 8 + 4u * p[5];
        const bool shown = start >= extension_offset && message.may_hold(start + extension_header_size);
        return {std::min(start, message.left), shown ? start : no_extension};
    }
    // Without -v nothing past the quote's first bytes is read: the checksum
    // is spared.
    if (ctx->options.verbose == 0 || !message.may_hold(extension_offset + extension_header_size + 1))
        return quote_only;
    bool shown;
    if (message.whole(ctx))
        shown = checksum_over(p + extension_offset, message.left - extension_offset) == 0;
    else
        shown = message.available(ctx, extension_offset + 2) && load_be_u16(p + extension_offset) == 0x2000;
    return shown ? error_layout{extension_offset, extension_offset} : quote_only;
}

// A message cut short (by the capture, or going on past a first fragment)
// is marked once: not again where the quote's printer has marked the cut.
void mark_cut(dissect_context* ctx, pdu_span message, bool quote_marked)
{
    if (!quote_marked && (!message.ends_with_message() || !declared_part_captured(ctx)))
        print_truncation_marker(ctx);
}

// RFC 4884 extension structure with RFC 4950 label stack objects, from
// `start` on.
void extension_print(dissect_context* ctx, pdu_span message, uint32_t start, bool quote_marked)
{
    const uint8_t* p = message.p;
    // Its header, and the first byte after it where the message may hold
    // one: an extension of no objects is whole with its header alone.
    const uint32_t needed = start + extension_header_size + (message.may_hold(start + 5) ? 1 : 0);
    if (!field_available(ctx, p, needed)) {
        mark_cut(ctx, message, quote_marked);
        return;
    }
    const uint8_t* extension = p + start;
    uint8_t version = extension[0] >> 4;
    ctx->print(ctx, "\n\tICMP Multi-Part extension v%u", version);
    if (version != 2) {
        ctx->print(ctx, " packet not supported");
        return;
    }
    if (message.whole(ctx)) {
        const uint32_t extension_length = message.left - start;
        ctx->print(ctx, ", checksum 0x%04x (%scorrect), length %u", load_be_u16(extension + 2),
                   checksum_over(extension, extension_length) != 0 ? "in" : "", extension_length);
    }

    pdu_span objects = message;
    (void)objects.skip(start + extension_header_size); // captured, as checked above
    while (objects.left > 4 || (!objects.ends_with_message() && objects.left > 0)) {
        const uint8_t* header = objects.take_or_mark(ctx, 4);
        if (header == nullptr)
            return;
        uint16_t object_length = load_be_u16(header);
        uint8_t class_number = header[2];
        uint8_t class_type = header[3];
        ctx->print(ctx, "\n\t  %s Object (%u), Class-Type: %u, length %u",
                   value_name_string(icmp_extension_object_names, "unknown", class_number), class_number, class_type,
                   object_length);
        if (class_number == 0 || object_length < 4)
            break;
        // The length covers the object header as well. An object longer than
        // the extension is held to it and ends the walk.
        pdu_span data;
        const bool crosses = !objects.sub(object_length - 4u, &data);
        if (crosses)
            data = objects;
        if (class_number == 1 && class_type == 1) {
            uint32_t entry;
            if (!data.read_be_u32(ctx, &entry)) {
                print_invalid_marker(ctx);
            } else {
                ctx->print(ctx, "\n\t    label %u, tc %u", entry >> 12, (entry >> 9) & 7);
                if (entry & 0x100)
                    ctx->print(ctx, ", [S]");
                ctx->print(ctx, ", ttl %u", entry & 0xff);
            }
        } else {
            print_unknown_data(ctx, data.p, "\n\t    ", data.left);
        }
        if (crosses)
            break;
    }
}

} // namespace

const char* icmp_timestamp_string(char (&buffer)[icmp_timestamp_text_size], uint32_t milliseconds)
{
    snprintf(buffer, sizeof buffer, "%02u:%02u:%02u.%03u", milliseconds / 3600000, milliseconds / 60000 % 60,
             milliseconds / 1000 % 60, milliseconds % 1000);
    return buffer;
}

void icmp_print(dissect_context* ctx, pdu_span message, const ip_carrier& ip)
{
    const uint8_t* p = message.p;
    const uint32_t length = message.left;
    ctx->protocol_name = "icmp";
    const uint8_t* head = message_fields(ctx, message, 2);
    if (head == nullptr)
        return;
    uint8_t type = head[0];
    uint8_t code = head[1];

    icmp_text text;
    const bool error = is_error_type(type);
    // An error's first 8 bytes are its own, held to every declared end (the
    // frame's wire length included); the datagram it quotes follows, and
    // only its start: a read past the message's end there is a cut. A
    // message that a first fragment cuts goes on in another packet.
    pdu_span quote = message;
    if (error && (!quote.skip(8) || !within_declared_end(ctx, p, 8))) {
        message.print_stop(ctx, 8);
        return;
    }
    const error_layout layout = error ? error_layout_of(ctx, message, type) : error_layout{length, no_extension};
    const bool quote_ends_early = layout.quote_end < length;
    if (quote_ends_early)
        quote = {p + 8, layout.quote_end - 8};
    auto compose = [&] { return compose_text(ctx, message, type, code, text); };
    const carrier_claim claim{carrier_kind::icmp_error_quote, ip.header, p};
    if (!(error ? print_partial(ctx, claim, quote, [&](pdu_span) { return compose(); }) : compose()))
        return;
    print_literal(ctx, "ICMP ");
    print_text(ctx, text.data, strlen(text.data));
    print_length_field(ctx, length);

    if (ctx->options.verbose == 0)
        return;
    // Verified even under -K.
    if (message.whole(ctx)) {
        uint16_t sum = checksum_over(p, length);
        if (sum != 0) {
            if (message_fields(ctx, message, 4) == nullptr)
                return;
            uint16_t received = load_be_u16(p + 2);
            ctx->print(ctx, " (wrong icmp cksum %x (->%x)!)", received, internet_checksum_expected(received, sum));
        }
    }
    bool quote_marked = false;
    if (error)
        quote_marked = marker_printed_by(
            ctx, [&] { print_partial(ctx, claim, quote, [&](pdu_span) { quoted_datagram_print(ctx, p, claim); }); });
    // A quote that runs to the message's end marks the message's cut; one
    // that ends before it marks it only where the cut lies inside it.
    quote_marked = quote_marked && (!quote_ends_early || !field_available(ctx, quote.p, quote.left));
    if (!may_carry_extension(type))
        return;
    if (layout.extension != no_extension)
        extension_print(ctx, message, layout.extension, quote_marked);
    else if (length > extension_offset || !message.ends_with_message())
        mark_cut(ctx, message, quote_marked); // the bytes a cut lacks may be an extension
}
