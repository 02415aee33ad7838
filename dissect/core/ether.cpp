// Ethernet II and IEEE 802.3 framing, VLAN tags, and the ethertype
// demultiplexer that every link type carrying an ethertype shares.
#include "dissect/core/ether.h"
#include "dissect/core/addresses.h"
#include "dissect/core/llc.h"
#include "dissect/core/pdu_ends.h"
#include "dissect/core/tables.h"

namespace
{

constexpr uint32_t mac_addresses_length = 12;
constexpr uint32_t ether_header_length = 14;
constexpr uint16_t maximum_8023_length = 1500;

// Where the frame walk stands: the frame's start and the declared bytes left.
struct frame_walk {
    const uint8_t* start;
    pdu_span rest;

    // The link-header bytes passed so far.
    uint32_t consumed() const { return static_cast<uint32_t>(rest.p - start); }
    // The declared bytes left that are captured: a MACsec short length can
    // lower the declared end below the capture's.
    uint32_t captured(const dissect_context* ctx) const { return rest.captured(ctx); }
    void skip(dissect_context* ctx, uint32_t n)
    {
        // A header longer than the frame makes it malformed.
        if (rest.take(ctx, n) == nullptr)
            malformed_unwind(ctx);
    }
};

// What every ethertype of one frame prints from: the length its line shows,
// and its addresses.
struct ether_frame {
    uint32_t entry_length;
    link_address_ref source;
    link_address_ref destination;
};

uint32_t ether_types_print(dissect_context* ctx, frame_walk& w, const ether_frame& f);
uint32_t ether_macsec_print(dissect_context* ctx, frame_walk& w, const ether_frame& f);
uint32_t ether_type_print(dissect_context* ctx, frame_walk& w, const ether_frame& f, uint16_t type, bool type_printed,
                          bool* again);

bool is_vlan_tpid(uint16_t type)
{
    return type == ethertype_vlan || type == ethertype_vlan_9100 || type == ethertype_vlan_9200 ||
           type == ethertype_qinq;
}

// ", length N: "
void print_entry_length(dissect_context* ctx, uint32_t length)
{
    char text[24];
    print_composed(ctx, text, text_builder(text).literal(", length ").decimal(length).literal(": "));
}

void print_frame_length(dissect_context* ctx, bool* type_printed, uint32_t length)
{
    if (*type_printed) {
        print_literal(ctx, ", ");
    } else {
        print_entry_length(ctx, length);
        *type_printed = true;
    }
}

void dump_undecoded(dissect_context* ctx, const frame_walk& w)
{
    if (ctx->suppress_default_print == 0)
        ctx->default_print(ctx, w.rest.p, w.captured(ctx));
}

// Hands an LLC frame to llc_print and dumps what it did not decode; the
// result is the LLC/SNAP header size.
uint32_t print_llc_payload(dissect_context* ctx, const frame_walk& w, const link_address_ref* source,
                           const link_address_ref* destination)
{
    return llc_print_or_dump(ctx, w.rest, source, destination);
}

void print_unknown_frame(dissect_context* ctx, uint16_t type, uint32_t entry_length, const frame_walk& w)
{
    if (!ctx->options.print_link_header) {
        print_ether_addresses(ctx, w.start + 6, w.start);
        print_ethertype_field(ctx, type);
        print_entry_length(ctx, entry_length);
    }
    dump_undecoded(ctx, w);
}

} // namespace

void print_ether_addresses(dissect_context* ctx, const uint8_t* source, const uint8_t* destination)
{
    const char* source_text = fetch_etheraddr_string(ctx, source);
    const char* destination_text = fetch_etheraddr_string(ctx, destination);
    print_string(ctx, source_text);
    print_literal(ctx, " > ");
    print_string(ctx, destination_text);
    print_literal(ctx, ", ");
}

void print_ethertype_field(dissect_context* ctx, uint16_t type)
{
    if (ctx->options.quiet) {
        print_string(ctx, value_name_string(ethertype_names, "Unknown Ethertype (0x%04x)", type));
        return;
    }
    // Table names and "Unknown" are short.
    char text[160];
    text_builder t(text);
    t.literal("ethertype ").string(value_name_string(ethertype_names, "Unknown", type));
    print_composed(ctx, text, t.literal(" (0x").hex(type, 4).character(')'));
}

namespace
{

// The capture end is not narrowed to the frame: a bridged frame behind a
// MACsec short length declares less than is captured, and its payloads read
// past that.
uint32_t ether_frame_print(dissect_context* ctx, pdu_span frame, switch_tag_printer tag_printer, uint32_t tag_length)
{
    const uint8_t* p = frame.p;
    const ether_frame f{frame.left, {etheraddr_string, p + 6}, {etheraddr_string, p}};
    frame_walk w{p, frame};
    w.skip(ctx, mac_addresses_length);

    if (ctx->options.print_link_header)
        print_ether_addresses(ctx, p + 6, p);
    if (tag_printer != nullptr)
        tag_printer(ctx, w.rest.p);
    w.skip(ctx, tag_length);
    return ether_types_print(ctx, w, f);
}

} // namespace

uint32_t ether_common_print(dissect_context* ctx, pdu_span frame, switch_tag_printer tag_printer, uint32_t tag_length,
                            prefix_printer prefix, const void* prefix_argument)
{
    if (!frame.available(ctx, uint64_t{ether_header_length} + tag_length)) {
        frame.print_stop(ctx, uint64_t{ether_header_length} + tag_length);
        return frame.captured(ctx);
    }
    if (prefix != nullptr)
        prefix(ctx, prefix_argument);
    return ether_frame_print(ctx, frame, tag_printer, tag_length);
}

namespace
{

// The ethertype fields from w on, each read afresh after an Arista header.
uint32_t ether_types_print(dissect_context* ctx, frame_walk& w, const ether_frame& f)
{
    for (;;) {
        const uint8_t* field = w.rest.p;
        w.skip(ctx, 2);
        uint16_t type = load_be_u16(field);
        bool type_printed = false;
        bool again = false;
        uint32_t consumed;
        if (type == ethertype_macsec)
            consumed = ether_macsec_print(ctx, w, f);
        else
            consumed = ether_type_print(ctx, w, f, type, type_printed, &again);
        if (!again)
            return consumed;
    }
}

uint32_t ether_macsec_print(dissect_context* ctx, frame_walk& w, const ether_frame& f)
{
    constexpr uint16_t type = ethertype_macsec;
    bool type_printed = false;
    if (ctx->options.print_link_header) {
        print_ethertype_field(ctx, type);
        print_entry_length(ctx, f.entry_length);
        type_printed = true;
    }
    switch (ether_inner_headers.macsec(ctx, &w.rest, &f.source, &f.destination)) {
    case macsec_ended:
        // Nothing more to print: the rest of what is captured is passed.
        return w.consumed() + w.captured(ctx);
    case macsec_opaque:
        dump_undecoded(ctx, w);
        return w.consumed();
    case macsec_inner:
        break;
    }
    // The check value ends the captured frame: the payload never sees it. An
    // Arista header inside may lead to another tag, so each level counts.
    return print_nested(ctx, [&] {
        return print_before_trailer(ctx, w.rest.p, w.rest.left, macsec_icv_length, [&] {
            const uint32_t captured = w.captured(ctx);
            if (captured < 2) {
                ctx->print(ctx, " [%s %u %s %u]", "caplen", captured, "<", 2u);
                return w.consumed();
            }
            const uint16_t inner_type = load_be_u16(w.rest.p);
            w.skip(ctx, 2);
            bool again = false;
            const uint32_t consumed = ether_type_print(ctx, w, f, inner_type, type_printed, &again);
            return again ? ether_types_print(ctx, w, f) : consumed;
        });
    });
}

// One ethertype and what it leads to; *again when an Arista header was
// passed and another ethertype follows.
uint32_t ether_type_print(dissect_context* ctx, frame_walk& w, const ether_frame& f, uint16_t type, bool type_printed,
                          bool* again)
{
    const uint32_t entry_length = f.entry_length;
    const link_address_ref& source = f.source;
    const link_address_ref& destination = f.destination;
    while (is_vlan_tpid(type)) {
        if (!w.rest.available(ctx, 4)) {
            ctx->protocol_name = "vlan";
            w.rest.print_stop(ctx, 4);
            return w.consumed() + w.captured(ctx);
        }
        if (ctx->options.print_link_header) {
            uint16_t tci = load_be_u16(w.rest.p);
            print_ethertype_field(ctx, type);
            print_frame_length(ctx, &type_printed, entry_length);
            print_string(ctx, vlan_tci_string(tci));
            print_literal(ctx, ", ");
        }
        type = load_be_u16(w.rest.p + 2);
        w.skip(ctx, 4);
    }

    if (type <= maximum_8023_length) {
        // The length field hides the link padding from everything inside.
        // Where a carrier holds only the start of the frame, it is the
        // payload's own end, past the carrier's.
        pdu_span rest = w.rest;
        pdu_span payload;
        if (rest.sub(type, &payload))
            w.rest = payload;
        return print_narrowed(ctx, w.rest.p, w.rest.left, [&] {
            if (ctx->options.print_link_header) {
                print_literal(ctx, "802.3");
                print_frame_length(ctx, &type_printed, w.rest.left);
            }
            return w.consumed() + print_llc_payload(ctx, w, &source, &destination);
        });
    }

    if (type == ethertype_jumbo)
        return w.consumed() + print_llc_payload(ctx, w, &source, &destination);

    if (type == ethertype_arista) {
        if (!w.rest.available(ctx, 2)) {
            w.rest.print_stop(ctx, 2, {.marker_name = "arista", .marker_lead = ""});
            return w.consumed() + w.captured(ctx);
        }
        print_ethertype_field(ctx, type);
        print_entry_length(ctx, entry_length);
        const int header_size = ether_inner_headers.arista(ctx, w.rest);
        if (header_size > 0) {
            w.skip(ctx, static_cast<uint32_t>(header_size));
            *again = true;
            return 0;
        }
        print_unknown_frame(ctx, type, entry_length, w);
        return w.consumed();
    }

    if (ctx->options.print_link_header) {
        print_ethertype_field(ctx, type);
        print_frame_length(ctx, &type_printed, entry_length);
    }
    if (!ethertype_print(ctx, type, w.rest, &source, &destination))
        print_unknown_frame(ctx, type, entry_length, w);
    return w.consumed();
}

} // namespace

uint32_t ether_with_tag_print(dissect_context* ctx, pdu_span frame, switch_tag_printer tag_printer, uint32_t tag_length)
{
    return ether_common_print(ctx, frame, tag_printer, tag_length, nullptr, nullptr);
}

namespace
{

uint32_t ether_print_body(dissect_context* ctx, pdu_span frame, prefix_printer prefix, const void* prefix_argument)
{
    ctx->protocol_name = "ether";
    return ether_common_print(ctx, frame, nullptr, 0, prefix, prefix_argument);
}

} // namespace

uint32_t ether_print(dissect_context* ctx, pdu_span frame, prefix_printer prefix, const void* prefix_argument)
{
    return print_nested(ctx, [&] { return ether_print_body(ctx, frame, prefix, prefix_argument); });
}

uint32_t inner_ether_print(dissect_context* ctx, pdu_span frame)
{
    return print_nested(ctx, [&] {
        ctx->protocol_name = "ether";
        // Only a carrier can leave more captured than the frame declares: a
        // link frame cannot, and a bridged frame behind a MACsec short length
        // is read past its end on purpose.
        const uint32_t captured = bytes_available_after(ctx, frame.p);
        if (frame.left < captured) {
            ctx->print(ctx, "[length %u < caplen %u]", frame.left, captured);
            print_invalid_marker(ctx);
            return frame.left;
        }
        return ether_common_print(ctx, frame, nullptr, 0, nullptr, nullptr);
    });
}

uint32_t ether_link_print(dissect_context* ctx, pdu_span frame)
{
    ctx->protocol_name = "ether";
    return ether_print(ctx, frame, nullptr, nullptr);
}

namespace
{
// The pseudo-header is consumed silently; the Ethernet frame follows it.
uint32_t netanalyzer_common_print(dissect_context* ctx, pdu_span frame, uint32_t pseudo_header_length)
{
    if (frame.take(ctx, pseudo_header_length) == nullptr)
        malformed_unwind(ctx);
    return pseudo_header_length + ether_print(ctx, frame, nullptr, nullptr);
}
} // namespace

uint32_t netanalyzer_link_print(dissect_context* ctx, pdu_span frame)
{
    ctx->protocol_name = "netanalyzer";
    return netanalyzer_common_print(ctx, frame, 4);
}

uint32_t netanalyzer_transparent_link_print(dissect_context* ctx, pdu_span frame)
{
    ctx->protocol_name = "netanalyzer_transparent";
    return netanalyzer_common_print(ctx, frame, 12);
}

bool ethertype_print(dissect_context* ctx, uint16_t ethertype, pdu_span payload, const link_address_ref* source,
                     const link_address_ref* destination)
{
    for (const ethertype_row& row : ethertype_rows) {
        if (row.type == ethertype) {
            note_link_payload(ctx, payload.p);
            row.print(ctx, ether_payload{payload, source, destination});
            return true;
        }
    }
    return false;
}
