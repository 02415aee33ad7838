// TIPC: the payload, internal and link-configuration layouts of the header.
#include <gtest/gtest.h>

#include "dissect/lower/tipc.h"
#include "tests/dissect/lower/tunnel_test.h"

using frames::bytes;
using frames::from_hex;
using tunnel_test::printer_case;

namespace
{

void run_tipc_cases(const std::vector<printer_case>& cases)
{
    tunnel_test::run_printer_cases(cases, tipc_print);
}

// Version 2. Previous node 1.2.3, ports 1000 and 2000, nodes 4.5.6 and 7.8.9.
const bytes short_data = from_hex("40c00064 60000000 00070008 01002003 000003e8 000007d0");
const bytes long_data =
    from_hex("45400064 40000009 00070008 01002003 000003e8 000007d0 04005006 07008009 00000000 00000000");
const bytes link_state =
    from_hex("4f400028 40010005 000a000b 01002003 000c000d 000e0000 04005006 07008009 0000000f 00100011");
const bytes neighbor = from_hex("5ac00018 2000abcd 01001000 01002003 00001267 00000105");

} // namespace

TEST(tipc, layouts)
{
    const std::string short_text = "TIPC v2.0 1.2.3:1000 > 2000, headerlength 24 bytes, MessageSize 100 bytes, "
                                   "Low Importance Data payload, messageType DIRECT_MSG";
    const std::string long_text = "TIPC v2.0 4.5.6:1000 > 7.8.9:2000, headerlength 40 bytes, MessageSize 100 bytes, "
                                  "High Importance Data payload, messageType NAMED_MSG";
    const std::string link_state_text = "TIPC v2.0 4.5.6 > 7.8.9, headerlength 40 bytes, MessageSize 40 bytes, "
                                        "Link State Protocol internal, messageType NAMED_MSG (0x40010005)";
    const std::string neighbor_text = "TIPC v2.0 1.2.3 > 1.1.0, headerlength 24 bytes, MessageSize 24 bytes, "
                                      "Neighbor Detection Protocol internal, messageType Link response";
    run_tipc_cases({
        {"short data header", short_data, {}, short_text},
        {"short data header has no second line", short_data, {.verbose = 1}, short_text},
        {"long data header", long_data, {}, long_text},
        {"long data header under -v",
         long_data,
         {.verbose = 1},
         long_text + "\n\tPrevious Node 1.2.3, Broadcast Ack 9, Link Ack 7, Link Sequence 8"},
        {"link state", link_state, {}, link_state_text},
        {"link state under -v",
         link_state,
         {.verbose = 1},
         link_state_text + "\n\tPrevious Node 1.2.3, Session No. 14, Broadcast Ack 5, Sequence Gap 1,  Broadcast "
                           "Gap After 10, Broadcast Gap To 11, Last Sent Packet No. 12, Next sent Packet No. 13, "
                           "Transport Sequence 15, msg_count 16, Link Tolerance 17"},
        {"neighbor detection", neighbor, {}, neighbor_text},
        {"neighbor detection under -v",
         neighbor,
         {.verbose = 1},
         neighbor_text + "\n\tNodeSignature 43981, network_id 4711, media_id 5"},
        {"unnamed link configuration type",
         from_hex("5ac00018 6000abcd 01001000 01002003"),
         {},
         "TIPC v2.0 1.2.3 > 1.1.0, headerlength 24 bytes, MessageSize 24 bytes, "
         "Neighbor Detection Protocol internal, messageType Unknown"},
        {"user 9 prints nothing", from_hex("52000000"), {.verbose = 1}, ""},
    });
}

TEST(tipc, cut_headers_print_only_the_marker)
{
    run_tipc_cases({
        {"internal header with 24 bytes", link_state, {}, " [|tipc]", std::nullopt, 24},
        {"short data header without its destination port", short_data, {}, " [|tipc]", std::nullopt, 20},
        {"long data header without its nodes", long_data, {}, " [|tipc]", std::nullopt, 24},
        {"second line cut",
         neighbor,
         {.verbose = 1},
         "TIPC v2.0 1.2.3 > 1.1.0, headerlength 24 bytes, MessageSize 24 bytes, "
         "Neighbor Detection Protocol internal, messageType Link response [|tipc]",
         std::nullopt,
         20},
        {"no first word", short_data, {}, " [|tipc]", std::nullopt, 2},
    });
}

// The message size ends the message: a word past it is not read from the
// bytes after it.
TEST(tipc, message_size_ends_the_header)
{
    const bytes link_state_of_24 =
        from_hex("4f400018 40010005 000a000b 01002003 000c000d 000e0000 04005006 07008009 0000000f 00100011");
    const bytes long_data_of_28 =
        from_hex("4540001c 40000009 00070008 01002003 000003e8 000007d0 04005006 07008009 00000000 00000000");
    const bytes neighbor_of_20 = from_hex("5ac00014 2000abcd 01001000 01002003 00001267 00000105");
    run_tipc_cases({
        {"a frame that ends inside the first word", from_hex("40c0"), {}, " (invalid)"},
        {"an internal message of 24 bytes has no nodes", link_state_of_24, {}, " (invalid)"},
        {"a long data header of 28 bytes has no destination node", long_data_of_28, {}, " (invalid)"},
        {"a link configuration message of 20 bytes has no media under -v",
         neighbor_of_20,
         {.verbose = 1},
         "TIPC v2.0 1.2.3 > 1.1.0, headerlength 24 bytes, MessageSize 20 bytes, "
         "Neighbor Detection Protocol internal, messageType Link response (invalid)"},
        {"a size beyond the frame leaves the frame's end", short_data, {}, " (invalid)", 20},
    });
}

TEST(tipc, reached_by_its_ethertype)
{
    dissect_test::run_cases({
        {"ethertype 0x88ca",
         {frames::ethernet({.type = 0x88ca}, short_data), 1},
         {},
         "TIPC v2.0 1.2.3:1000 > 2000, headerlength 24 bytes, MessageSize 100 bytes, "
         "Low Importance Data payload, messageType DIRECT_MSG\n"},
    });
}
