// Token Ring and FDDI frames, and the header lengths their printers answer.
#include <gtest/gtest.h>

#include <optional>

#include "dissect/core/span.h"
#include "dissect/lower/fddi.h"
#include "dissect/lower/token_ring.h"
#include "tests/dissect/lower/pseudo_header_test.h"
#include "tests/support/dissect_runner.h"
#include "tests/support/frames.h"

using dissect_test::options;
using dissect_test::packet;
using dissect_test::run_cases;
using frames::bytes;
using frames::concat;
using frames::from_hex;
using pseudo_header_test::inner_ipv4;

namespace
{

const std::string source_text = "02:00:00:00:00:01";
const std::string destination_text = "02:00:00:00:00:02";
const bytes destination = from_hex("020000000002");
const bytes routed_source = from_hex("820000000001");
const bytes plain_source = from_hex("020000000001");
const bytes snap_ip = from_hex("aa aa 03 000000 0800");
// What the LLC printer adds under -e for snap_ip and inner_ipv4().
const std::string llc_e = "LLC, dsap SNAP (0xaa) Individual, ssap SNAP (0xaa) Command, ctrl 0x03: oui Ethernet "
                          "(0x000000), ethertype IPv4 (0x0800), length 24: ";

std::string ip_text(const options& o = {})
{
    return pseudo_header_test::ip_text(inner_ipv4(), o);
}

bytes token_ring(uint8_t fc, const bytes& source, const bytes& routing, const bytes& payload)
{
    return concat({{0x10, fc}, destination, source, routing, payload});
}

bytes fddi(uint8_t fc, const bytes& payload)
{
    return concat({{fc}, destination, plain_source, payload});
}

struct result_case {
    const char* what;
    bytes data;
    std::string expected;
    uint32_t result;
    std::optional<size_t> captured = std::nullopt;
};

void run_result_cases(const std::vector<result_case>& cases, uint32_t (*printer)(dissect_context*, pdu_span))
{
    for (const result_case& c : cases) {
        dissect_test::runner r({.hex_dump = 1});
        bytes data = c.data;
        if (c.captured)
            data.resize(*c.captured);
        uint32_t result = 0;
        const std::string text = r.call(data, [&](dissect_context* ctx, const uint8_t* p) {
            result = printer(ctx, {p, static_cast<uint32_t>(c.data.size())});
        });
        EXPECT_EQ(text, c.expected) << c.what;
        EXPECT_EQ(result, c.result) << c.what;
    }
}

} // namespace

TEST(token_ring, frames)
{
    const options v{.verbose = 1};
    const options e{.print_link_header = 1};
    const bytes route = from_hex("8630 0011 0020");
    const bytes routed = token_ring(0x40, routed_source, route, concat({snap_ip, inner_ipv4()}));
    const bytes plain = token_ring(0x40, plain_source, {}, concat({snap_ip, inner_ipv4()}));
    const bytes mac_frame = token_ring(0x01, plain_source, {}, from_hex("abcd"));
    const std::string e_line = source_text + " > " + destination_text + ", length ";
    run_cases({
        {"source route with -v", {routed, 6}, v, "All-routes Forward [1:1] [2:0] (4472) " + ip_text(v) + "\n"},
        {"source route without -v", {routed, 6}, {}, "rt = 8630:11:20 (4472) " + ip_text() + "\n"},
        {"source route under -e: the route bit is cleared in the address",
         {routed, 6},
         e,
         "10 40 " + e_line + std::to_string(routed.size()) + ": rt = 8630:11:20 (4472) " + llc_e + ip_text(e) + "\n"},
        {"route of the control word alone, backward, single-route",
         {token_ring(0x40, routed_source, from_hex("c2f0"), concat({snap_ip, inner_ipv4()})), 6},
         v,
         "Single-route Backward (?\?) " + ip_text(v) + "\n"},
        {"no route", {plain, 6}, {}, ip_text() + "\n"},
        {"no route under -e",
         {plain, 6},
         e,
         "10 40 " + e_line + std::to_string(plain.size()) + ": " + llc_e + ip_text(e) + "\n"},
        {"-e -q leaves out AC and FC",
         {plain, 6},
         {.quiet = 1, .print_link_header = 1},
         e_line + std::to_string(plain.size()) + ": " + llc_e + ip_text({.quiet = 1, .print_link_header = 1}) + "\n"},
        {"MAC frame: the header line and a dump",
         {mac_frame, 6},
         {},
         "10 01 " + e_line + "16: \n\t0x0000:  abcd                                     ..\n"},
        {"MAC frame with a route: the whole length",
         {token_ring(0x00, routed_source, from_hex("0230"), from_hex("abcd")), 6},
         {.hex_dump = 1},
         "rt = 230 (4472) 10 00 " + e_line + "18: \n\t0x0000:  abcd\n"},
        {"route not captured under -e",
         {routed, 6, 15},
         e,
         "10 40 " + e_line + std::to_string(routed.size()) + ":  [|token-ring]\n"},
        {"header not captured", {routed, 6, 10}, {}, " [|token-ring]\n"},
    });
}

TEST(token_ring, header_lengths)
{
    const bytes llc_payload = concat({snap_ip, inner_ipv4()});
    run_result_cases(
        {
            {"10 bytes", token_ring(0x40, plain_source, {}, llc_payload), " [|token-ring]", 14, 10},
            {"routed: 20 plus the SNAP header",
             token_ring(0x40, routed_source, from_hex("8630 0011 0020"), llc_payload),
             "rt = 8630:11:20 (4472) " + ip_text(), 28},
            {"control word only", token_ring(0x00, routed_source, from_hex("0230"), {}),
             "rt = 230 (4472) 10 00 " + source_text + " > " + destination_text + ", length 16: ", 16},
            {"control word not captured", token_ring(0x40, routed_source, from_hex("0230"), {}), " [|token-ring]", 14,
             15},
            {"route longer than captured", token_ring(0x40, routed_source, from_hex("0a30 0011 0020 0030 0040"), {}),
             " [|token-ring]", 24, 18},
            {"route longer than the frame", token_ring(0x40, routed_source, from_hex("0a30 0011"), {}), " (invalid)",
             24},
        },
        token_ring_print);
}

TEST(fddi, frames)
{
    const options e{.print_link_header = 1};
    const options ex{.print_link_header = 1, .hex_dump = 1};
    const bytes async = fddi(0x51, concat({snap_ip, inner_ipv4()}));
    const std::string e_line = source_text + " > " + destination_text + ", length ";
    std::vector<dissect_test::dissect_case> cases = {
        {"asynchronous LLC", {async, 10}, {}, ip_text() + "\n"},
        {"asynchronous LLC under -e",
         {async, 10},
         e,
         "async1 " + e_line + std::to_string(async.size()) + ": " + llc_e + ip_text(e) + "\n"},
        {"-e -q leaves out the frame control",
         {async, 10},
         {.quiet = 1, .print_link_header = 1},
         e_line + std::to_string(async.size()) + ": " + llc_e + ip_text({.quiet = 1, .print_link_header = 1}) + "\n"},
        {"station management",
         {fddi(0x41, from_hex("ab")), 10},
         {.hex_dump = 1},
         "<SMT printer not yet implemented>\n\t0x0000:  ab\n"},
        {"other frames: the header line and a dump",
         {fddi(0xc2, from_hex("ab")), 10},
         {},
         "beacon " + e_line + "14: \n\t0x0000:  ab                                       .\n"},
        {"header not captured", {async, 10, 12}, {}, " [|fddi]\n"},
    };
    struct fc_row {
        uint8_t fc;
        const char* word;
    };
    const fc_row words[] = {
        {0x40, "void"}, {0x4f, "nsa"},  {0x80, "nrt"},   {0xc0, "rt"},         {0xc3, "claim"},
        {0xc5, "mac5"}, {0x47, "smt7"}, {0xd3, "sync3"}, {0x6a, "imp_asynca"}, {0xe1, "imp_sync1"},
        {0x20, "20"},   {0x81, "81"},   {0x0f, "0f"},
    };
    for (const fc_row& w : words) {
        const bool smt = (w.fc & 0xf0) == 0x40;
        cases.push_back({w.word,
                         {fddi(w.fc, from_hex("ab")), 10},
                         ex,
                         std::string(w.word) + " " + e_line +
                             "14: " + (smt ? "<SMT printer not yet implemented>" : "") + "\n\t0x0000:  ab\n"});
    }
    run_cases(cases);
}

TEST(fddi, header_lengths)
{
    run_result_cases(
        {
            {"12 bytes", fddi(0x51, from_hex("aa")), " [|fddi]", 12, 12},
            {"station management", fddi(0x41, {}), "<SMT printer not yet implemented>", 13},
            {"LLC adds its header", fddi(0x50, concat({snap_ip, inner_ipv4()})), ip_text(), 21},
        },
        fddi_print);
}

TEST(fddi, bridged_frames_nest_only_so_deep)
{
    // Each level is an FDDI frame whose LLC/SNAP header announces another
    // bridged FDDI frame after three pad bytes.
    const bytes level = concat({fddi(0x50, {}), from_hex("aa aa 03 0080c2 000a 000000")});
    const bytes last = fddi(0x50, concat({snap_ip, inner_ipv4()}));
    auto nested = [&](size_t depth) {
        std::vector<bytes> levels(depth, level);
        levels.push_back(last);
        return concat(levels);
    };
    run_cases({
        {"a few levels", {nested(5), 10}, {}, ip_text() + "\n"},
        {"too many levels end as truncated", {nested(40), 10}, {}, " [|snap]\n"},
    });
}
