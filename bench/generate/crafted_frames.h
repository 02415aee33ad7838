// Ethernet frames of the captures that once made printing slow out of all
// proportion: keys that collided under the fixed hashes of the address caches
// and the TCP connection table, many distinct keys for their fixed bucket
// counts, and DNS names that follow long chains of compression pointers; and
// of those whose keys never repeat, under which memory once grew without end.
// Frame i of a kind depends only on i, so a benchmark can ask for keys it has
// not used before. Used by generate_capture and the dissection benchmark.
#pragma once

#include <cstdint>

#include "tests/support/frames.h"

namespace crafted
{

// ACK segments between ports 40000 and 80, each from its own address (client
// i): every one is a new connection of one port pair.
frames::bytes tcp_port_pair(uint32_t i);
frames::bytes tcp6_port_pair(uint32_t i);
// A new connection of ordinary traffic each: a random client and port to one
// of 250 servers on port 80 or 443.
frames::bytes tcp_distinct(uint32_t i);
// UDP from IPv4 addresses that all shared a bucket of the IPv4 cache when it
// took the top 12 bits of the address word times 0x9e3779b1.
frames::bytes ipv4_crafted(uint32_t i);
// UDP from 10.0.0.0 + i.
frames::bytes ipv4_distinct(uint32_t i);
// UDP from 2001:db8::a00:0 + i.
frames::bytes ipv6_distinct(uint32_t i);
// The first message of an IKEv1 exchange (responder cookie zero) between two
// fixed hosts: each with an initiator cookie of its own, or one of 20 cookies
// in turn, as many as the initiator cookie cache holds.
frames::bytes isakmp_distinct(uint32_t i);
frames::bytes isakmp_recurring(uint32_t i);
// ARP replies from MAC addresses that all shared a bucket of the MAC cache,
// ((b2 ^ b4) & 0x0f) << 8 | (b3 ^ b5).
frames::bytes arp_crafted(uint32_t i);
// ARP replies from random MAC addresses.
frames::bytes arp_plain(uint32_t i);
// A 64 KiB DNS query whose questions are chains of compression pointers;
// chain_questions (three pointers each) sets how long the chains grow.
frames::bytes dns_pointer_chains(uint32_t chain_questions);
// The longest chains pointers can make (they reach offsets below 0x4000), and
// chains of 127 pointers, as long as a name may follow.
constexpr uint32_t longest_chain_questions = (0x4000 - 19) / 6;
constexpr uint32_t chain_questions_127 = 42;

} // namespace crafted
