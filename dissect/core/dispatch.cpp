// dissect_packet, the one place a truncation lands; after every packet it
// puts back what a printer may have left changed (bounds, option counters,
// nesting depth, buffer stack), so no printer has to clean up when a packet
// ends early.
#include "dissect/core/dispatch.h"
#include "dissect/core/dumps.h"
#include "dissect/core/span.h"
#include "dissect/core/timestamps.h"

#include "dissect/core/name_cache.h"

#include <cassert>

// Prints the reasons a header cannot be dissected; true when there were any.
static bool print_invalid_header(dissect_context* ctx, const pcap_packet_header* header)
{
    uint32_t caplen = header->captured_length;
    uint32_t len = header->original_length;
    bool opened = false;
    auto item = [&]() {
        ctx->print(ctx, "%s", opened ? "," : "[Invalid header:");
        opened = true;
    };
    if (caplen == 0) {
        ctx->print(ctx, "[Invalid header: caplen==0");
        opened = true;
    }
    if (len == 0) {
        item();
        ctx->print(ctx, " len==0");
    } else if (len < caplen) {
        item();
        ctx->print(ctx, " len(%u) < caplen(%u)", len, caplen);
    }
    if (caplen > maximum_snapshot_length) {
        item();
        ctx->print(ctx, " caplen(%u) > %u", caplen, maximum_snapshot_length);
    }
    if (len > maximum_snapshot_length) {
        item();
        ctx->print(ctx, " len(%u) > %u", len, maximum_snapshot_length);
    }
    if (opened)
        ctx->print(ctx, "]\n");
    return opened;
}

static void print_requested_dump(dissect_context* ctx, const uint8_t* bytes, uint32_t caplen,
                                 uint32_t link_header_length)
{
    int32_t count = ctx->options.hex_ascii_dump ? ctx->options.hex_ascii_dump
                    : ctx->options.hex_dump     ? ctx->options.hex_dump
                                                : ctx->options.ascii_dump;
    if (count == 0)
        return;
    const uint8_t* from = bytes;
    uint32_t length = caplen;
    if (count == 1) {
        if (link_header_length >= caplen)
            return;
        from += link_header_length;
        length -= link_header_length;
    }
    if (ctx->options.hex_ascii_dump)
        print_hex_ascii_dump(ctx, "\n\t", from, length);
    else if (ctx->options.hex_dump)
        print_hex_dump(ctx, "\n\t", from, length);
    else
        print_ascii_dump(ctx, from, length);
}

// What the link printer noted of its header before it handed its payload
// on; 0, the whole packet, where it noted nothing in the captured bytes.
static uint32_t noted_link_header_length(const dissect_context* ctx, const uint8_t* bytes, uint32_t caplen)
{
    const auto payload = reinterpret_cast<uintptr_t>(ctx->link_payload);
    const auto start = reinterpret_cast<uintptr_t>(bytes);
    if (payload < start || payload - start > caplen)
        return 0;
    return static_cast<uint32_t>(payload - start);
}

void print_unwind_end(dissect_context* ctx)
{
    switch (ctx->unwound_by) {
    case unwind_reason::malformed:
        print_invalid_marker(ctx);
        return;
    case unwind_reason::too_deep:
        ++ctx->marks;
        ++ctx->excused_marks;
        ctx->marker_printed = true;
        ctx->print(ctx, " [|%s]", ctx->protocol_name);
        return;
    case unwind_reason::cut:
    case unwind_reason::carrier_end:
        print_truncation_marker(ctx);
        return;
    }
}

// In line mode every packet's text leaves as soon as it is complete.
static void packet_line_done(dissect_context* ctx)
{
    if (ctx->output.line_mode)
        flush_output(ctx);
}

void dissect_packet(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes,
                    uint32_t packet_number)
{
    ++name_cache_packet;
    if (ctx->print_packet_number)
        ctx->print(ctx, "%5u  ", packet_number);
    if (print_invalid_header(ctx, header)) {
        packet_line_done(ctx);
        return;
    }

    timestamp_value ts{header->seconds, header->subseconds};
    print_timestamp(ctx, &ts);

    uint32_t caplen = header->captured_length;
    auto reset_bounds = [&]() {
        ctx->packet_start = bytes;
        ctx->snapshot_end = bytes + caplen;
    };
    reset_bounds();
    // The frame's wire length is the outermost declared end.
    ctx->declared_end = reinterpret_cast<uintptr_t>(bytes) + header->original_length;
    ctx->protocol_name = "";
    ctx->nesting_depth = 0;
    ctx->marks = 0;
    ctx->excused_marks = 0;
    ctx->marker_printed = false;
    ctx->held_payloads = 0;
    ctx->link_payload = nullptr;
#ifndef NDEBUG
    ctx->payload_handed_on = false;
#endif

    const dissect_options saved = ctx->options;
    const pdu_span frame{bytes, header->original_length};
    uint32_t link_header_length = 0; // stays 0 when the capture's cut unwinds: it is dumped whole
    const bool completed = run_armed(ctx, [&] { link_header_length = ctx->link_print(ctx, frame); });
    ctx->options = saved;
    // A packet that ends well is dumped from where its link payload was
    // noted, so that a carrier's end leaves out the same header; and one
    // whose payload a row handed on past a link header was noted. Builds
    // with assertions check it on every packet the tests and the fuzzer
    // dissect.
    assert(!completed || ctx->link_payload == nullptr ||
           reinterpret_cast<uintptr_t>(ctx->link_payload) - reinterpret_cast<uintptr_t>(bytes) == link_header_length);
    assert(!completed || !ctx->payload_handed_on || link_header_length == 0 || link_header_length >= caplen ||
           ctx->link_payload != nullptr);
    if (!completed) {
        print_unwind_end(ctx);
        // Only an unwind leaves a carrier's count standing.
        ctx->partial_carriers = 0;
        // A carrier's end cuts nothing of the capture: the dump leaves out
        // the link header as after a packet that ends well. In a frame
        // captured whole every cut is a carrier's, the plain fetchers' too.
        if (ctx->unwound_by == unwind_reason::carrier_end ||
            (ctx->unwound_by == unwind_reason::cut && caplen >= header->original_length))
            link_header_length = noted_link_header_length(ctx, bytes, caplen);
    }

    buffer_stack_pop_all(ctx);
    reset_bounds();
    ctx->nesting_depth = 0;

    // A dump cut short by the captured length ends with its own marker. The
    // jump point costs a packet's worth of small work: armed only for a dump.
    const bool dumping = ctx->options.hex_ascii_dump != 0 || ctx->options.hex_dump != 0 || ctx->options.ascii_dump != 0;
    if (dumping && !run_armed(ctx, [&] { print_requested_dump(ctx, bytes, caplen, link_header_length); }))
        print_truncation_marker(ctx);
    print_char(ctx, '\n');
    packet_line_done(ctx);
    packet_pool_free_all(ctx);
}
