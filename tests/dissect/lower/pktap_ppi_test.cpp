// PKTAP and PPI: pseudo-headers that name the link type of the packet after
// them. The inner packet must print exactly as a capture of its own link
// type would, and the link header counts the pseudo-header once.
#include <gtest/gtest.h>

#include "tests/dissect/lower/pseudo_header_test.h"

using dissect_test::options;
using dissect_test::packet;
using dissect_test::run_cases;
using frames::bytes;
using network_frames::dumped;
using network_frames::hex_dumped;
using namespace pseudo_header_test;

namespace
{

bytes pktap(uint32_t header_length, uint32_t record_type, uint32_t link_type, const bytes& payload)
{
    bytes header = frames::concat({le32(header_length), le32(record_type), le32(link_type)});
    header.resize(header_length, 0);
    return frames::concat({header, payload});
}

bytes ppi(uint16_t header_length, uint32_t link_type, const bytes& payload, size_t pad_to = 0)
{
    bytes header = frames::concat({{0, 0}, le16(header_length), le32(link_type)});
    header.resize(std::max<size_t>(8, pad_to ? pad_to : header_length), 0);
    return frames::concat({header, payload});
}

} // namespace

TEST(pktap, records)
{
    const bytes ip = inner_ipv4();
    const bytes frame = frames::ethernet({}, ip);
    const bytes tapped = pktap(108, 1, 1, frame);
    const bytes other = frames::from_hex("01 02 03 04");
    const bytes unknown = pktap(108, 1, 9999, other);
    const options e{.print_link_header = 1};
    const options eq{.quiet = 1, .print_link_header = 1};
    run_cases({
        {"Ethernet inside prints as an Ethernet capture", {tapped, 258}, {}, link_text(frame, 1) + "\n"},
        {"with -e", {tapped, 258}, e, "DLT EN10MB (1) len 108" + length_text(tapped) + link_text(frame, 1, e) + "\n"},
        {"with -e -q", {tapped, 258}, eq, "EN10MB" + length_text(tapped) + link_text(frame, 1, eq) + "\n"},
        {"link type 149 reaches the same printer", {tapped, 149}, {}, link_text(frame, 1) + "\n"},
        {"the -x dump starts after both headers",
         {pktap(120, 1, 1, frame), 258},
         {.hex_dump = 1},
         link_text(frame, 1) + hex_dumped(ip) + "\n"},
        {"record without data", {pktap(108, 0, 1, frame), 258}, {}, "no data\n"},
        {"other record types print nothing", {pktap(108, 2, 1, frame), 258}, {}, "\n"},
        {"unknown inner link type",
         {unknown, 258},
         {},
         "DLT UNKNOWN (9999) len 108" + length_text(unknown) + dumped(other) + "\n"},
        {"packet too short", {bytes(100, 0), 258}, {}, " (packet too short, 100 < 108) (invalid)\n"},
        {"header length too big",
         {frames::concat({le32(4000), bytes(2996, 0)}), 258},
         {},
         " (pkt_len too big, 4000 > 3000) (invalid)\n"},
        {"header length below 108",
         {frames::concat({le32(100), bytes(200, 0)}), 258},
         {},
         " (pkt_len too small, 100 < 108) (invalid)\n"},
        {"header not captured", {pktap(120, 1, 1, frame), 258, 110}, e, " [|pktap]\n"},
    });
}

TEST(ppi, headers)
{
    const bytes ip = inner_ipv4();
    const bytes frame = frames::ethernet({}, ip);
    const bytes wrapped = ppi(8, 1, frame);
    const bytes other = frames::from_hex("01 02 03 04");
    const bytes unknown = ppi(8, 9999, other);
    const options e{.print_link_header = 1};
    run_cases({
        {"Ethernet inside prints as an Ethernet capture", {wrapped, 192}, {}, link_text(frame, 1) + "\n"},
        {"with -e",
         {wrapped, 192},
         e,
         "V.0 DLT EN10MB (1) len 8" + length_text(wrapped) + link_text(frame, 1, e) + "\n"},
        {"with -e -q",
         {wrapped, 192},
         {.quiet = 1, .print_link_header = 1},
         "EN10MB" + length_text(wrapped) + link_text(frame, 1, {.quiet = 1, .print_link_header = 1}) + "\n"},
        {"the -x dump starts after both headers",
         {ppi(20, 1, frame), 192},
         {.hex_dump = 1},
         link_text(frame, 1) + hex_dumped(ip) + "\n"},
        {"unknown inner link type",
         {unknown, 192},
         {},
         "V.0 DLT UNKNOWN (9999) len 8" + length_text(unknown) + dumped(other) + "\n"},
        {"header length 7", {ppi(7, 1, frame), 192}, {}, " [length 7 < 8 or > 65532] (invalid)\n"},
        {"header length 65533", {ppi(65533, 1, frame, 8), 192}, {}, " [length 65533 < 8 or > 65532] (invalid)\n"},
        {"header length 65532 is accepted: here longer than the frame",
         {ppi(65532, 1, frame, 8), 192},
         {},
         " (invalid)\n"},
        {"... or cut by the capture", {ppi(65532, 1, frame, 8), 192, std::nullopt, 70000}, {}, " [|ppi]\n"},
        {"7 bytes captured", {wrapped, 192, 7}, {}, " [|ppi]\n"},
    });
}

TEST(ppi, nested_headers_are_bounded)
{
    // Each header names PPI again; the chain ends as truncated instead of
    // exhausting the stack.
    bytes nested = frames::ethernet({}, inner_ipv4());
    for (int i = 0; i < 40; ++i)
        nested = ppi(8, 192, nested);
    run_cases({
        {"40 levels", {nested, 192}, {}, " [|ppi]\n"},
        {"2 levels",
         {ppi(8, 192, ppi(8, 1, frames::ethernet({}, inner_ipv4()))), 192},
         {},
         link_text(frames::ethernet({}, inner_ipv4()), 1) + "\n"},
    });
}
