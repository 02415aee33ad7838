#include <gtest/gtest.h>

#include "dissect/core/arp.h"
#include "dissect/core/context.h"
#include "tests/dissect/core/network_frames.h"

using dissect_test::packet;
using dissect_test::run_cases;
using frames::bytes;
using namespace network_frames;

namespace
{

const char* mac3 = "02:00:00:00:00:03";

packet arp_packet(const bytes& body, uint16_t ethertype = 0x0806)
{
    return packet{frames::ethernet({.type = ethertype}, body)};
}

// An ARP packet with free header fields; addresses are given as raw bytes.
bytes arp_raw(const std::string& fixed_hex, const std::vector<bytes>& fields)
{
    std::vector<bytes> parts{frames::from_hex(fixed_hex)};
    parts.insert(parts.end(), fields.begin(), fields.end());
    return frames::concat(parts);
}

// ATM ARP: the fixed part, then sender number, subaddress, protocol address,
// target number, subaddress, protocol address.
bytes atmarp(uint16_t op, const bytes& sender_number, const bytes& sender_subaddress, const bytes& target_number)
{
    bytes fixed = frames::from_hex("0013 0800");
    fixed.push_back(static_cast<uint8_t>(sender_number.size()));
    fixed.push_back(static_cast<uint8_t>(sender_subaddress.size()));
    fixed.push_back(static_cast<uint8_t>(op >> 8));
    fixed.push_back(static_cast<uint8_t>(op));
    fixed.push_back(4);
    // The type bits above the length are ignored.
    fixed.push_back(static_cast<uint8_t>(0x40 | target_number.size()));
    fixed.push_back(0);
    fixed.push_back(4);
    return frames::concat({fixed, sender_number, sender_subaddress, frames::ipv4_address("192.0.2.1"), target_number,
                           frames::ipv4_address("192.0.2.2")});
}

} // namespace

TEST(arp, opcodes)
{
    const bytes unknown_op = arp(5, mac1, "192.0.2.1", mac3, "192.0.2.3");
    run_cases({
        {"request", arp_packet(arp_request()), {}, std::string("ARP, ") + arp_request_text + "\n"},
        {"request naming the target",
         arp_packet(arp(1, mac1, "192.0.2.1", mac3, "192.0.2.3")),
         {},
         std::string("ARP, Request who-has 192.0.2.3 (") + mac3 + ") tell 192.0.2.1, length 28\n"},
        {"reply",
         arp_packet(arp(2, mac2, "192.0.2.2", mac1, "192.0.2.1")),
         {},
         std::string("ARP, Reply 192.0.2.2 is-at ") + mac2 + ", length 28\n"},
        {"reverse request",
         arp_packet(arp(3, mac1, "0.0.0.0", mac3, "0.0.0.0"), 0x8035),
         {},
         std::string("ARP, Reverse Request who-is ") + mac3 + " tell " + mac1 + ", length 28\n"},
        {"reverse reply",
         arp_packet(arp(4, mac1, "192.0.2.1", mac3, "192.0.2.3"), 0x8035),
         {},
         std::string("ARP, Reverse Reply ") + mac3 + " at 192.0.2.3, length 28\n"},
        {"inverse request",
         arp_packet(arp(8, mac1, "192.0.2.1", mac3, "0.0.0.0")),
         {},
         std::string("ARP, Inverse Request who-is ") + mac3 + " tell " + mac1 + ", length 28\n"},
        {"inverse reply",
         arp_packet(arp(9, mac1, "192.0.2.1", mac3, "192.0.2.3")),
         {},
         std::string("ARP, Inverse Reply ") + mac1 + " at 192.0.2.1, length 28\n"},
        {"unknown opcode dumps and has no length",
         arp_packet(unknown_op),
         {},
         "ARP, Unknown (5) " + dumped(unknown_op) + "\n"},
        {"-e drops the ARP prefix",
         arp_packet(arp_request()),
         {.print_link_header = 1},
         std::string(mac1) + " > " + mac2 + ", ethertype ARP (0x0806), length 42: " + arp_request_text + "\n"},
        {"-v shows the header line",
         arp_packet(arp_request()),
         {.verbose = 1},
         std::string("ARP, Ethernet (len 6), IPv4 (len 4), ") + arp_request_text + "\n"},
        {"names of addresses without -n",
         arp_packet(arp(2, "ff:ff:ff:ff:ff:ff", "192.0.2.2", mac1, "192.0.2.1")),
         {.no_name_lookup = 0},
         "ARP, Reply 192.0.2.2 is-at ff:ff:ff:ff:ff:ff (oui Unknown), length 28\n"},
    });
}

TEST(arp, unusual_headers)
{
    const bytes no_hardware =
        arp_raw("0001 0800 00 04 0001", {frames::ipv4_address("192.0.2.1"), frames::ipv4_address("192.0.2.2")});
    const bytes other_protocol =
        arp_raw("0001 1234 06 04 0001", {frames::mac_address(mac1), frames::ipv4_address("192.0.2.1"),
                                         frames::mac_address(mac3), frames::ipv4_address("192.0.2.3")});
    const bytes long_protocol = arp_raw(
        "0001 0800 06 06 0001", {frames::mac_address(mac1), filler(6, 1), frames::mac_address(mac3), filler(6, 2)});
    const bytes short_hardware =
        arp_raw("0006 0800 02 04 0002", {frames::from_hex("0a0b"), frames::ipv4_address("192.0.2.1"),
                                         frames::from_hex("0000"), frames::ipv4_address("192.0.2.2")});
    run_cases({
        {"no hardware address", arp_packet(no_hardware), {}, "ARP, Ethernet (len 0), IPv4 (len 4), length 16\n"},
        {"other protocol",
         arp_packet(other_protocol),
         {},
         "ARP, Ethernet (len 6), Unknown Protocol (0x1234) (len 4), length 28\n"},
        {"other protocol, -v",
         arp_packet(other_protocol),
         {.verbose = 1},
         std::string("ARP, Ethernet (len 6), Unknown Protocol (0x1234) (len 4), Request who-has ") +
             "<wrong proto type> (" + mac3 + ") tell <wrong proto type>, length 28\n"},
        {"protocol addresses of 6 bytes, -v",
         arp_packet(long_protocol),
         {.verbose = 1},
         std::string("ARP, Ethernet (len 6), IPv4 (len 6), Request who-has <wrong len> (") + mac3 +
             ") tell <wrong len>, length 32\n"},
        {"two-byte hardware addresses",
         arp_packet(short_hardware),
         {},
         "ARP, Reply 192.0.2.1 is-at 0a:0b, length 20\n"},
    });
}

TEST(arp, truncation_before_anything_is_printed)
{
    const bytes frame = frames::ethernet({.type = 0x0806}, arp_request());
    run_cases({
        {"fixed part cut", {frame, 1, 14u + 7}, {}, " [|arp]\n"},
        {"last address cut", {frame, 1, 14u + 27}, {}, " [|arp]\n"},
        {"unknown hardware type still needs the whole packet",
         {frames::ethernet({.type = 0x0806}, frames::from_hex("0099 0800 06 04 0001 0000 0000 0000"
                                                              "0000 0000 0000 0000 0000 0000 0000 0000")),
          1, 14u + 12},
         {},
         " [|arp]\n"},
        {"addresses past the end of a frame captured whole",
         {frames::ethernet({.type = 0x0806}, frames::from_hex("0099 0800 06 04"
                                                              "0001 0000"))},
         {},
         " (invalid)\n"},
    });
}

// A carrier that hands ARP less than the frame holds: the addresses past
// that length are not read from what follows.
TEST(arp, held_to_the_length_handed_in)
{
    const struct {
        const char* what;
        bytes message;
        uint32_t length;
        std::string expected;
    } cases[] = {
        {"request whose target address the length leaves out", arp_request(), 24, " (invalid)"},
        {"request shorter than the fixed part", arp_request(), 6, " (invalid)"},
        {"ATM ARP whose target address the length leaves out", atmarp(1, frames::from_hex("47 00 01"), {}, {}), 20,
         " (invalid)"},
        {"request whole", arp_request(), 28, "ARP, Request who-has 192.0.2.2 tell 192.0.2.1, length 28"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dissect_test::runner r;
        EXPECT_EQ(r.call(c.message,
                         [&](dissect_context* ctx, const uint8_t* p) {
                             arp_print(ctx, {p, c.length});
                         }),
                  c.expected);
    }
}

TEST(arp, atm)
{
    const bytes number = frames::from_hex("47 00 01");
    const bytes subaddress = frames::from_hex("01 02");
    const bytes unknown_op = atmarp(3, number, {}, {});
    run_cases({
        {"request without a target number",
         arp_packet(atmarp(1, number, {}, {})),
         {},
         "ARP, Request who-has 192.0.2.2 tell 192.0.2.1, length 23\n"},
        {"request with a target number",
         arp_packet(atmarp(1, number, {}, subaddress)),
         {},
         "ARP, Request who-has 192.0.2.2 (01:02) tell 192.0.2.1, length 25\n"},
        {"reply with a subaddress",
         arp_packet(atmarp(2, number, subaddress, {})),
         {},
         "ARP, Reply 192.0.2.1 is-at 47:00:01,01:02, length 25\n"},
        {"inverse request",
         arp_packet(atmarp(8, number, {}, {})),
         {},
         "ARP, Inverse Request who-is <No address> tell 47:00:01, length 23\n"},
        {"inverse reply",
         arp_packet(atmarp(9, number, {}, {})),
         {},
         "ARP, Inverse Reply 47:00:01 at 192.0.2.1, length 23\n"},
        {"NACK", arp_packet(atmarp(10, number, {}, {})), {}, "ARP, NACK Reply for 192.0.2.1, length 23\n"},
        {"-v",
         arp_packet(atmarp(10, number, {}, {})),
         {.verbose = 1},
         "ARP, ATM, IPv4 (len 4/4), NACK Reply for 192.0.2.1, length 23\n"},
        {"reverse ARP is not decoded", arp_packet(unknown_op), {}, "ARP, Reverse Request " + dumped(unknown_op) + "\n"},
        {"target protocol address cut",
         {frames::ethernet({.type = 0x0806}, atmarp(1, number, {}, {})), 1, 14u + 19},
         {},
         " [|arp]\n"},
    });
}

TEST(arp, atm_wrong_protocol_lengths)
{
    bytes wrong = atmarp(2, frames::from_hex("47"), {}, {});
    wrong[8] = 2; // sender protocol length
    wrong.erase(wrong.begin() + 13, wrong.begin() + 15);
    run_cases({
        {"header line only", arp_packet(wrong), {}, "ARP, ATM, IPv4 (len 2/4), length 19\n"},
        {"-v",
         arp_packet(wrong),
         {.verbose = 1},
         "ARP, ATM, IPv4 (len 2/4), Reply <wrong splen> is-at 47, length 19\n"},
    });
}
