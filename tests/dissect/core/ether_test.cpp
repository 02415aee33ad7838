#include <gtest/gtest.h>

#include "dissect/core/ether.h"
#include "dissect/core/fields.h"
#include "tests/dissect/core/network_frames.h"

using dissect_test::dissect_case;
using dissect_test::packet;
using dissect_test::run_cases;
using dissect_test::runner;
using frames::bytes;
using namespace network_frames;

namespace
{

const std::string addresses = std::string(mac1) + " > " + mac2;

bytes arp_frame(std::vector<frames::vlan_tag> vlans = {})
{
    return frames::ethernet({.vlans = vlans, .type = 0x0806}, arp_request());
}

// An LLC UI frame to SAP 0xf0, which nothing decodes, so the LLC printer
// asks for its bytes to be dumped.
bytes netbeui_llc(size_t data)
{
    return frames::concat({frames::from_hex("f0 f0 03"), filler(data, 'A')});
}

} // namespace

TEST(ether, header_forms)
{
    const std::string vlan_text = "vlan 100, p 1, DEI, ";
    run_cases({
        {"decoded payload alone", {arp_frame()}, {}, std::string("ARP, ") + arp_request_text + "\n"},
        {"-e",
         {arp_frame()},
         {.print_link_header = 1},
         addresses + ", ethertype ARP (0x0806), length 42: " + arp_request_text + "\n"},
        {"-e -q names the type only",
         {arp_frame()},
         {.quiet = 1, .print_link_header = 1},
         addresses + ", ARP, length 42: " + arp_request_text + "\n"},
        {"-e with a tag",
         {arp_frame({{0x8100, 0x3064}})},
         {.print_link_header = 1},
         addresses + ", ethertype 802.1Q (0x8100), length 46: " + vlan_text + "ethertype ARP (0x0806), " +
             arp_request_text + "\n"},
        {"-e -q with a tag",
         {arp_frame({{0x8100, 0x3064}})},
         {.quiet = 1, .print_link_header = 1},
         addresses + ", 802.1Q, length 46: " + vlan_text + "ARP, " + arp_request_text + "\n"},
        {"-e with stacked tags",
         {arp_frame({{0x88a8, 10}, {0x8100, 20}})},
         {.print_link_header = 1},
         addresses + ", ethertype 802.1Q-QinQ (0x88a8), length 50: vlan 10, p 0, ethertype 802.1Q (0x8100), " +
             "vlan 20, p 0, ethertype ARP (0x0806), " + arp_request_text + "\n"},
        {"-e with the 0x9100 and 0x9200 tags",
         {arp_frame({{0x9100, 1}, {0x9200, 2}})},
         {.print_link_header = 1},
         addresses + ", ethertype 802.1Q-9100 (0x9100), length 50: vlan 1, p 0, ethertype 802.1Q-9200 (0x9200), " +
             "vlan 2, p 0, ethertype ARP (0x0806), " + arp_request_text + "\n"},
    });
}

TEST(ether, tags_count_as_link_header)
{
    // -x once dumps what follows the link header: the tags are part of it.
    const std::string dump = hex_dumped(arp_request());
    run_cases({
        {"untagged", {arp_frame()}, {.hex_dump = 1}, std::string("ARP, ") + arp_request_text + dump + "\n"},
        {"two tags",
         {arp_frame({{0x88a8, 10}, {0x8100, 20}})},
         {.hex_dump = 1},
         std::string("ARP, ") + arp_request_text + dump + "\n"},
    });
}

TEST(ether, unknown_types_are_dumped_with_the_header)
{
    const bytes payload = frames::text("0123456789");
    const std::string dump = dumped(payload);
    run_cases({
        {"0x0600 is a type",
         {frames::ethernet({.type = 0x0600}, payload)},
         {},
         addresses + ", ethertype NS (0x0600), length 24: " + dump + "\n"},
        {"1501 is a type too",
         {frames::ethernet({.type = 1501}, payload)},
         {},
         addresses + ", ethertype Unknown (0x05dd), length 24: " + dump + "\n"},
        {"-e prints the header once",
         {frames::ethernet({.type = 0x1234}, payload)},
         {.print_link_header = 1},
         addresses + ", ethertype Unknown (0x1234), length 24: " + dump + "\n"},
        {"-e -q",
         {frames::ethernet({.type = 0x1234}, payload)},
         {.quiet = 1, .print_link_header = 1},
         addresses + ", Unknown Ethertype (0x1234), length 24: \n"},
        {"header only",
         {frames::ethernet({.type = 0x1234}, {})},
         {},
         addresses + ", ethertype Unknown (0x1234), length 14: \n"},
        {"-q leaves the payload undumped",
         {frames::ethernet({.type = 0x1234}, payload)},
         {.quiet = 1},
         addresses + ", Unknown Ethertype (0x1234), length 24: \n"},
    });
}

TEST(ether, length_field_hides_the_padding)
{
    // 38 bytes of LLC in a 60-byte frame: the 8 bytes of padding are neither
    // decoded nor dumped.
    const bytes llc = netbeui_llc(35);
    const bytes frame = frames::concat({frames::ethernet({.type = 38}, llc), filler(8, 0xee)});
    ASSERT_EQ(frame.size(), 60u);
    const std::string llc_line = "Unnumbered, ui, Flags [Command], length 38";
    const std::string dump = dumped(llc);
    // -x once starts after the 14-byte header and the 3-byte LLC header.
    const std::string x_dump = hex_dumped(bytes(frame.begin() + 17, frame.end()));
    run_cases({
        {"without -e", {frame}, {}, addresses + " NetBeui " + llc_line + dump + "\n"},
        {"-e",
         {frame},
         {.print_link_header = 1},
         addresses +
             ", 802.3, length 38: LLC, dsap NetBeui (0xf0) Individual, ssap NetBeui (0xf0) Command, "
             "ctrl 0x03: " +
             llc_line + dump + "\n"},
        {"-x dumps after the LLC header", {frame}, {.hex_dump = 1}, addresses + " NetBeui " + llc_line + x_dump + "\n"},
    });
}

TEST(ether, tagged_8023_and_jumbo_llc)
{
    const bytes llc = netbeui_llc(35);
    const std::string dump = dumped(llc);
    const std::string llc_header = "LLC, dsap NetBeui (0xf0) Individual, ssap NetBeui (0xf0) Command, ctrl 0x03: ";
    const std::string llc_line = "Unnumbered, ui, Flags [Command], length 38";
    run_cases({
        {"-e: a tag before the length",
         {frames::ethernet({.vlans = {{0x8100, 5}}, .type = 38}, llc)},
         {.print_link_header = 1},
         addresses + ", ethertype 802.1Q (0x8100), length 56: vlan 5, p 0, 802.3, " + llc_header + llc_line + dump +
             "\n"},
        {"jumbo LLC type",
         {frames::ethernet({.type = 0x8870}, llc)},
         {},
         addresses + " NetBeui " + llc_line + dump + "\n"},
        {"-e jumbo LLC type prints no type field",
         {frames::ethernet({.type = 0x8870}, llc)},
         {.print_link_header = 1},
         addresses + ", " + llc_header + llc_line + dump + "\n"},
    });
}

TEST(ether, short_frames)
{
    const bytes frame = arp_frame({{0x8100, 100}});
    run_cases({
        {"shorter than the addresses and type", {frame, 1, 13u}, {}, " [|ether]\n"},
        {"tag cut", {frame, 1, 16u}, {}, " [|vlan]\n"},
        {"-e: tag cut after the addresses", {frame, 1, 16u}, {.print_link_header = 1}, addresses + ",  [|vlan]\n"},
        {"ARP cut", {frame, 1, 30u}, {}, " [|arp]\n"},
        // The same lengths as frames captured whole are malformed.
        {"whole frame shorter than the addresses and type",
         {bytes(frame.begin(), frame.begin() + 13)},
         {},
         " (invalid)\n"},
        {"whole frame ending inside its tag", {bytes(frame.begin(), frame.begin() + 16)}, {}, " (invalid)\n"},
        {"Arista header cut",
         {frames::ethernet({.type = 0xd28b}, frames::from_hex("0001")), 1, 15u},
         {},
         "[|arista]\n"},
        {"whole frame ending inside the Arista header",
         {frames::ethernet({.type = 0xd28b}, frames::from_hex("00"))},
         {},
         " (invalid)\n"},
    });
}

TEST(ether, length_below_caplen_is_invalid)
{
    runner r;
    const bytes arp = arp_frame();
    const bytes frame(arp.begin(), arp.begin() + 20);
    uint32_t consumed = 0;
    std::string out = r.call(frame, [&](dissect_context* ctx, const uint8_t* p) {
        consumed = inner_ether_print(ctx, {p, 10});
    });
    EXPECT_EQ(out, "[length 10 < caplen 20] (invalid)");
    EXPECT_EQ(consumed, 10u);
}

TEST(ether, prefix_printer_runs_once_first)
{
    runner r;
    auto prefix = [](dissect_context* ctx, const void* argument) {
        ctx->print(ctx, "%s", static_cast<const char*>(argument));
    };
    const bytes frame = frames::ethernet({.type = 0x1234}, {});
    std::string out = r.call(frame, [&](dissect_context* ctx, const uint8_t* p) {
        ether_print(ctx, {p, 14}, prefix, "LEC 7 ");
    });
    EXPECT_EQ(out, "LEC 7 " + addresses + ", ethertype Unknown (0x1234), length 14: ");
}

TEST(ether, switch_tag_is_skipped_after_its_printer)
{
    runner r;
    auto tag = [](dissect_context* ctx, const uint8_t* p) { ctx->print(ctx, "tag %02x, ", fetch_u8(ctx, p)); };
    // Addresses, a 4-byte switch tag, then the ethertype.
    const bytes frame = frames::concat(
        {frames::mac_address(mac2), frames::mac_address(mac1), frames::from_hex("aa bb cc dd 0806"), arp_request()});
    uint32_t consumed = 0;
    std::string out = r.call(frame, [&](dissect_context* ctx, const uint8_t* p) {
        consumed = ether_with_tag_print(ctx, {p, static_cast<uint32_t>(frame.size())}, tag, 4);
    });
    EXPECT_EQ(out, std::string("tag aa, ARP, ") + arp_request_text);
    EXPECT_EQ(consumed, 18u);
}

TEST(ether, netanalyzer_pseudo_headers)
{
    const bytes dump = arp_request();
    const std::string x_dump = hex_dumped(dump);
    const bytes frame = arp_frame();
    run_cases({
        {"4-byte header",
         {frames::concat({filler(4, 0x11), frame}), 240},
         {.hex_dump = 1},
         std::string("ARP, ") + arp_request_text + x_dump + "\n"},
        {"12-byte header",
         {frames::concat({filler(12, 0x11), frame}), 241},
         {.hex_dump = 1},
         std::string("ARP, ") + arp_request_text + x_dump + "\n"},
        {"shorter than its header", {filler(3, 0x11), 240}, {}, " (invalid)\n"},
        {"shorter than the transparent header", {filler(11, 0x11), 241}, {}, " (invalid)\n"},
        {"header cut by the capture", {frames::concat({filler(4, 0x11), frame}), 240, 3}, {}, " [|netanalyzer]\n"},
        {"transparent header cut by the capture",
         {frames::concat({filler(12, 0x11), frame}), 241, 11},
         {},
         " [|netanalyzer_transparent]\n"},
    });
}

TEST(ethertype, table_rows_of_this_layer)
{
    const bytes ip = frames::ipv4({.protocol = 253}, filler(4, 0));
    const bytes ip6 = frames::ipv6({.next_header = 253}, filler(4, 0));
    run_cases({
        {"IPv4", {frames::ethernet({.type = 0x0800}, ip)}, {}, "IP 192.0.2.1 > 192.0.2.2:  ip-proto-253 4\n"},
        {"IPv6", {frames::ethernet({.type = 0x86dd}, ip6)}, {}, "IP6 2001:db8::1 > 2001:db8::2:  ip-proto-253 4\n"},
        {"reverse ARP",
         {frames::ethernet({.type = 0x8035}, arp_request())},
         {},
         std::string("ARP, ") + arp_request_text + "\n"},
        {"OSI without a byte", {frames::ethernet({.type = 0xfefe}, {})}, {}, " (invalid)\n"},
        {"OSI byte not captured", {frames::ethernet({.type = 0xfefe}, filler(4, 0)), 1, 14}, {}, " [|isoclns]\n"},
        {"PPP without a byte prints nothing", {frames::ethernet({.type = 0x880b}, {})}, {}, "\n"},
    });
}

TEST(ethertype, types_handled_by_the_frame_printer_are_not_keys)
{
    runner r;
    const bytes payload = filler(8, 0);
    for (uint16_t type : {0x8100, 0x88a8, 0x9100, 0x9200, 0x88e5, 0x8870, 0xd28b, 0x1234}) {
        int result = -1;
        std::string out = r.call(payload, [&](dissect_context* ctx, const uint8_t* p) {
            result = ethertype_print(ctx, type, {p, 8}, nullptr, nullptr);
        });
        EXPECT_EQ(result, 0) << type;
        EXPECT_EQ(out, "") << type;
    }
}

TEST(ethertype, field_text)
{
    runner plain;
    std::string out = plain.call({0}, [](dissect_context* ctx, const uint8_t*) {
        print_ethertype_field(ctx, 0x86dd);
        ctx->print(ctx, "|");
        print_ethertype_field(ctx, 0x4242);
    });
    EXPECT_EQ(out, "ethertype IPv6 (0x86dd)|ethertype Unknown (0x4242)");
}
