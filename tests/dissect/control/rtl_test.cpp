#include "dissect/control/rtl.h"
#include "dissect/core/span.h"
#include "tests/dissect/control/control_test_support.h"

using app_test::payload_case;
using dissect_test::run_cases;
using frames::bytes;
using frames::concat;
using frames::from_hex;

namespace
{

// Without link addresses, as a link type that has none would call it.
void rtl_without_addresses(dissect_context* ctx, pdu_span pdu)
{
    rtl_print(ctx, pdu, nullptr, nullptr);
}

const bytes hello_query = from_hex("01 00 2379");
const bytes hello_reply = from_hex("01 80 2379 01 02 001122334455 5988 10ec8316");
const bytes get_reply = from_hex("01 81 2379 0002 78563412 aabbccdd 11223344");
const std::string hello_reply_text = "RRCP reply: hello, auth=0x2379 downlink_port=1, uplink_port=2, "
                                     "uplink_mac=00:11:22:33:44:55, vendor_id=10ec8316 ,chip_id=5988 ";

bytes frame(const bytes& payload)
{
    return frames::ethernet({.destination = "ff:ff:ff:ff:ff:ff", .type = 0x8899}, payload);
}

} // namespace

TEST(rtl, types_and_rrcp)
{
    app_test::run(
        rtl_without_addresses,
        {
            {"hello query", hello_query, "RRCP query: hello, auth=0x2379"},
            {"hello reply", hello_reply, hello_reply_text},
            {"get reply", get_reply,
             "RRCP reply: get addr=0x0200, data=0x12345678, auth=0x2379, cookie=0x11223344aabbccdd "},
            {"set query", from_hex("01 02 0000 1000 01000000 00000001 00000002"),
             "RRCP query: set addr=0x0010, data=0x00000001, auth=0x0000, cookie=0x0000000200000001 "},
            {"opcode 5", from_hex("01 05 2379"), "RRCP query: unknown opcode (0x05), auth=0x2379"},
            {"a 1-byte RRCP frame", {0x01}, " (invalid)"},
            {"a 1-byte RRCP frame, the rest not captured", hello_query, " [|rrcp]", {}, 1},
            // The bytes after the declared end are there, and not read.
            {"a hello reply whose length leaves out the vendor id",
             hello_reply,
             "RRCP reply: hello, auth=0x2379 (invalid)",
             {},
             std::nullopt,
             17},
            {"a get reply whose length leaves out the cookie",
             get_reply,
             "RRCP reply: get addr=0x0200, data=0x12345678, auth=0x2379 (invalid)",
             {},
             std::nullopt,
             14},
            {"a get reply whose length leaves out the data",
             get_reply,
             "RRCP reply: get (invalid)",
             {},
             std::nullopt,
             8},
            {"a get reply cut in its cookie",
             get_reply,
             "RRCP reply: get addr=0x0200, data=0x12345678, auth=0x2379 [|rrcp]",
             {},
             17},
            {"a hello reply cut in its vendor id", hello_reply, "RRCP reply: hello, auth=0x2379 [|rrcp]", {}, 17},
            {"REP", {0x02}, "REP"},
            {"RLDP", {0x03}, "RLDP"},
            {"RLDP, the other type", {0x23}, "RLDP"},
            {"8-byte DSA tag", {0x04}, "Realtek 8-byte DSA tag"},
            {"RTL8306 tag, first", {0x90}, "Realtek RTL8306 4-byte DSA tag"},
            {"RTL8306 tag, last", {0x9f}, "Realtek RTL8306 4-byte DSA tag"},
            {"RTL8366RB tag, first", {0xa0}, "Realtek RTL8366RB 4-byte DSA tag"},
            {"RTL8366RB tag, last", {0xaf}, "Realtek RTL8366RB 4-byte DSA tag"},
            {"unknown type", {0xb0}, "Realtek unknown type 0xb0"},
            {"nothing captured", hello_query, " [|rtl]", {}, 0},
            {"nothing at all", {}, " (invalid)"},
        });
}

TEST(rtl, link_addresses)
{
    run_cases({
        {"the addresses lead",
         {frame(hello_query)},
         {},
         "02:00:00:00:00:01 > ff:ff:ff:ff:ff:ff, RRCP query: hello, auth=0x2379\n"},
        {"with -e the link header is printed as well",
         {frame({0x02})},
         {.print_link_header = 1},
         "02:00:00:00:00:01 > ff:ff:ff:ff:ff:ff, ethertype Realtek protocols (0x8899), length 15: "
         "02:00:00:00:00:01 > ff:ff:ff:ff:ff:ff, REP\n"},
    });
}

// Once the type byte is there, every cut of an RRCP frame ends in the RRCP marker.
TEST(rtl, every_cut_is_marked)
{
    for (const bytes& frame : {hello_reply, get_reply})
        for (size_t n = 1; n < frame.size(); ++n) {
            dissect_test::runner r;
            const std::string text =
                r.call(bytes(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(n)),
                       [&](dissect_context* ctx, const uint8_t* p) {
                           rtl_print(ctx, {p, static_cast<uint32_t>(frame.size())}, nullptr, nullptr);
                       });
            EXPECT_TRUE(text.ends_with(" [|rrcp]")) << n << " bytes captured: " << text;
        }
}
