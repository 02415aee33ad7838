#include <gtest/gtest.h>

#include "dissect/core/dispatch.h"
#include "dissect/lower/sctp.h"
#include "tests/dissect/core/transport_fixture.h"
#include "tests/dissect/lower/tunnel_test.h"

using frames::bytes;
using frames::concat;
using frames::from_hex;

namespace
{

// A chunk: type, flags, the length of header and value, the value, padding.
bytes chunk(uint8_t type, uint8_t flags, const bytes& value, std::optional<uint16_t> length = std::nullopt)
{
    const uint16_t chunk_length = length ? *length : static_cast<uint16_t>(4 + value.size());
    bytes c =
        concat({{type, flags, static_cast<uint8_t>(chunk_length >> 8), static_cast<uint8_t>(chunk_length)}, value});
    while (c.size() % 4 != 0)
        c.push_back(0);
    return c;
}

bytes data_chunk(uint8_t flags, uint32_t ppid, const bytes& user_data)
{
    const bytes fields = concat({from_hex("00000001 0002 0003"),
                                 {static_cast<uint8_t>(ppid >> 24), static_cast<uint8_t>(ppid >> 16),
                                  static_cast<uint8_t>(ppid >> 8), static_cast<uint8_t>(ppid)},
                                 user_data});
    return chunk(0, flags, fields);
}

bytes sctp_packet(uint16_t source_port, uint16_t destination_port, const std::vector<bytes>& chunks)
{
    bytes header = {static_cast<uint8_t>(source_port >> 8), static_cast<uint8_t>(source_port),
                    static_cast<uint8_t>(destination_port >> 8), static_cast<uint8_t>(destination_port)};
    header.resize(12, 0);
    std::vector<bytes> parts = {header};
    parts.insert(parts.end(), chunks.begin(), chunks.end());
    return concat(parts);
}

struct sctp_case {
    const char* what;
    bytes sctp;
    dissect_test::options opts;
    std::string expected;
    std::optional<uint32_t> length; // handed to the printer; else the SCTP bytes
    std::optional<size_t> captured; // SCTP bytes captured; else all
    bool over_ipv6 = false;
};

void run_sctp_cases(const std::vector<sctp_case>& cases)
{
    for (const sctp_case& c : cases) {
        const bytes ip =
            c.over_ipv6 ? frames::ipv6({.next_header = 132}, c.sctp) : frames::ipv4({.protocol = 132}, c.sctp);
        const size_t ip_header_length = c.over_ipv6 ? 40 : 20;
        bytes data = ip;
        if (c.captured)
            data.resize(ip_header_length + *c.captured);
        const uint32_t length = c.length ? *c.length : static_cast<uint32_t>(c.sctp.size());
        dissect_test::runner r(c.opts);
        EXPECT_EQ(r.call(data,
                         [&](dissect_context* ctx, const uint8_t* p) {
                             sctp_print(ctx, {p + ip_header_length, length}, transport_test::carrier_of(p));
                         }),
                  c.expected)
            << c.what;
    }
}

const std::string endpoints = "192.0.2.1.1000 > 192.0.2.2.2000: sctp";

std::string default_printer_text(const bytes& data)
{
    dissect_test::runner r;
    return r.call(data, [&](dissect_context* ctx, const uint8_t* p) {
        default_payload_print(ctx, p, static_cast<uint32_t>(data.size()));
    });
}

} // namespace

TEST(sctp, header_and_chunk_walk)
{
    const bytes init = chunk(1, 0, from_hex("00000001 00010000 000a 000b 00000064"));
    const bytes cookie_ack = chunk(11, 0, {});
    const bytes shutdown_complete = chunk(14, 0, {});
    run_sctp_cases({
        {"length below the common header", sctp_packet(1000, 2000, {}), {}, "truncated-sctp - 4 bytes missing!", 8},
        {"common header not captured", sctp_packet(1000, 2000, {cookie_ack}), {}, " [|sctp]", std::nullopt, 10},
        {"INIT",
         sctp_packet(1000, 2000, {init}),
         {},
         endpoints + " (1) [INIT] [init tag: 1] [rwnd: 65536] [OS: 10] [MIS: 11] [init TSN: 100] "},
        {"INIT ACK over IPv6",
         sctp_packet(1000, 2000, {chunk(2, 0, from_hex("00000001 00010000 000a 000b 00000064"))}),
         {},
         "2001:db8::1.1000 > 2001:db8::2.2000: sctp (1) [INIT ACK] [init tag: 1] [rwnd: 65536] [OS: 10] [MIS: 11] "
         "[init TSN: 100] ",
         std::nullopt,
         std::nullopt,
         true},
        {"INIT too short",
         sctp_packet(1000, 2000, {chunk(1, 0, bytes(12, 0))}),
         {},
         endpoints + " (1) [INIT] bogus chunk length 16]"},
        {"later chunks",
         sctp_packet(1000, 2000, {cookie_ack, shutdown_complete, chunk(0x40, 0, {1})}),
         {},
         endpoints + " (1) [COOKIE ACK] , (2) [SHUTDOWN COMPLETE] , (3) [Unknown chunk type: 0x40] "},
        {"-vv",
         sctp_packet(1000, 2000, {cookie_ack, shutdown_complete}),
         {.verbose = 2},
         endpoints + "\n\t1) [COOKIE ACK] \n\t2) [SHUTDOWN COMPLETE] "},
        {"descriptor cut off",
         sctp_packet(1000, 2000, {cookie_ack, from_hex("0b00")}),
         {},
         endpoints + " (1) [COOKIE ACK] , (2) [chunk descriptor cut off at end of packet]"},
        {"chunk length below 4",
         sctp_packet(1000, 2000, {chunk(11, 0, {}, 3)}),
         {},
         endpoints + " (1) [Bad chunk length 3, < size of chunk descriptor]"},
        {"padding beyond the packet",
         sctp_packet(1000, 2000, {cookie_ack, chunk(11, 0, {7})}),
         {},
         endpoints + " (1) [COOKIE ACK] , (2) [Bad chunk length 5, > remaining data in packet]",
         21},
        {"chunk header not captured",
         sctp_packet(1000, 2000, {cookie_ack, cookie_ack}),
         {},
         endpoints + " (1) [COOKIE ACK]  [|sctp]",
         std::nullopt,
         18},
        {"chunk not captured", sctp_packet(1000, 2000, {init}), {}, endpoints + " [|sctp]", std::nullopt, 30},
        {"padding not captured",
         sctp_packet(1000, 2000, {chunk(11, 0, {7}), cookie_ack}),
         {},
         endpoints + " (1) [COOKIE ACK]  [|sctp]",
         std::nullopt,
         17},
    });
}

TEST(sctp, data_chunks)
{
    const bytes user_data = from_hex("68692121");
    const std::string fields = "[TSN: 1] [SID: 2] [SSEQ 3] ";
    const bytes m3ua = data_chunk(0x03, 3, user_data);
    run_sctp_cases({
        {"flags and fields",
         sctp_packet(1000, 2000, {data_chunk(0x07, 46, user_data)}),
         {},
         endpoints + " (1) [DATA] (U)(B)(E) " + fields + "[PPID 0x2e] "},
        {"no user data",
         sctp_packet(1000, 2000, {data_chunk(0, 3, {})}),
         {},
         endpoints + " (1) [DATA] " + fields + "[PPID M3UA] bogus chunk length 16]"},
        {"shorter than its fields",
         sctp_packet(1000, 2000, {chunk(0, 0x01, bytes(8, 0))}),
         {},
         endpoints + " (1) [DATA] (E) bogus chunk length 12]"},
        {"payload with -vv",
         sctp_packet(1000, 2000, {data_chunk(0, 46, user_data)}),
         {.verbose = 2},
         endpoints + "\n\t1) [DATA] " + fields + "[PPID 0x2e] [Payload:" + default_printer_text(user_data) + "]"},
        {"payload with -vv and the default printer suppressed",
         sctp_packet(1000, 2000, {data_chunk(0, 46, user_data)}),
         {.verbose = 2, .quiet = 1},
         endpoints + "\n\t1) [DATA] " + fields + "[PPID 0x2e] [Payload]"},
        // The protocol name is "sctp" again after the M3UA and ForCES printers.
        {"M3UA with -vv",
         sctp_packet(1000, 2000, {m3ua, m3ua}),
         {.verbose = 2},
         endpoints + "\n\t1) [DATA] (B)(E) " + fields + "[PPID M3UA]  (invalid) [|sctp]",
         std::nullopt,
         12 + 20 + 19},
        {"ForCES port",
         sctp_packet(6704, 2000, {data_chunk(0, 46, user_data), data_chunk(0, 46, user_data)}),
         {.verbose = 2},
         "192.0.2.1.6704 > 192.0.2.2.2000: sctp[ForCES HP]\n\t1) [DATA] " + fields + "[PPID 0x2e]  [|forces] [|sctp]",
         std::nullopt,
         12 + 20 + 2},
        {"both ForCES ports",
         sctp_packet(6705, 6706, {}),
         {},
         "192.0.2.1.6705 > 192.0.2.2.6706: sctp[ForCES MP][ForCES LP]"},
        // Once a ForCES identifier is seen, later DATA chunks go to ForCES too.
        // A chunk that neither begins nor ends its message holds only part of
        // it: the message goes on past the chunk.
        {"ForCES identifier",
         sctp_packet(1000, 2000, {data_chunk(0, 22, user_data), data_chunk(0, 46, user_data)}),
         {.verbose = 2},
         endpoints + "\n\t1) [DATA] " + fields + "[PPID ForCES MP]  [|forces]\n\t2) [DATA] " + fields +
             "[PPID 0x2e]  [|forces]"},
        {"a ForCES message that begins and ends in its chunk, shorter than its header",
         sctp_packet(1000, 2000, {data_chunk(0x03, 22, user_data)}),
         {.verbose = 2},
         endpoints + "\n\t1) [DATA] (B)(E) " + fields + "[PPID ForCES MP]  (invalid)"},
    });
}

TEST(sctp, sack_chunks)
{
    const bytes fixed = from_hex("000003e8 00001000");
    run_sctp_cases({
        {"gap block and duplicate",
         sctp_packet(1000, 2000, {chunk(3, 0, concat({fixed, from_hex("0001 0001 0002 0004 00000009")}))}),
         {},
         endpoints + " (1) [SACK] [cum ack 1000] [a_rwnd 4096] [#gap acks 1] [#dup tsns 1] "
                     "\n\t\t[gap ack block #1: start = 1002, end = 1004] \n\t\t[dup TSN #1: 9] "},
        {"offsets wrap past 2^32",
         sctp_packet(1000, 2000, {chunk(3, 0, concat({from_hex("ffffffff 00001000 0001 0000 0001 0002")}))}),
         {},
         endpoints + " (1) [SACK] [cum ack 4294967295] [a_rwnd 4096] [#gap acks 1] [#dup tsns 0] "
                     "\n\t\t[gap ack block #1: start = 0, end = 1] "},
        {"block cut short",
         sctp_packet(1000, 2000, {chunk(3, 0, concat({fixed, from_hex("0002 0000 0002 0004 0006")}))}),
         {},
         endpoints + " (1) [SACK] [cum ack 1000] [a_rwnd 4096] [#gap acks 2] [#dup tsns 0] "
                     "\n\t\t[gap ack block #1: start = 1002, end = 1004] bogus chunk length 22]"},
        {"more blocks announced than present",
         sctp_packet(1000, 2000, {chunk(3, 0, concat({fixed, from_hex("0005 0000")}))}),
         {},
         endpoints + " (1) [SACK] [cum ack 1000] [a_rwnd 4096] [#gap acks 5] [#dup tsns 0] "},
        {"too short",
         sctp_packet(1000, 2000, {chunk(3, 0, fixed)}),
         {},
         endpoints + " (1) [SACK] bogus chunk length 12]"},
    });
}

// A packet runs to its datagram's end: a first fragment's end is where the
// capture of it ends, whichever chunk it falls in.
TEST(sctp, first_fragment)
{
    const bytes init = chunk(1, 0, from_hex("00000001 00010000 000a 000b 00000064"));
    const bytes cookie_ack = chunk(11, 0, {});
    const bytes packet = sctp_packet(1000, 2000, {cookie_ack, init, cookie_ack});
    const std::string fragment = "IP (tos 0x0, ttl 64, id 1, offset 0, flags [+], proto SCTP (132), length ";
    dissect_test::run_cases({
        {"ending inside the common header",
         {frames::ip_first_fragment(132, packet, 8)},
         {.verbose = 1},
         fragment + "28)\n     [|sctp]\n"},
        {"ending between chunks",
         {frames::ip_first_fragment(132, packet, 16)},
         {.verbose = 1},
         fragment + "36)\n    " + endpoints + " (1) [COOKIE ACK]  [|sctp]\n"},
        {"ending inside a chunk",
         {frames::ip_first_fragment(132, packet, 24)},
         {.verbose = 1},
         fragment + "44)\n    " + endpoints + " (1) [COOKIE ACK]  [|sctp]\n"},
        {"over IPv6, ending inside a chunk",
         {frames::ip_first_fragment(132, packet, 32, true)},
         {},
         "IP6 2001:db8::1 > 2001:db8::2: frag (0|32) 2001:db8::1.1000 > 2001:db8::2.2000: sctp (1) [COOKIE ACK]  "
         "[|sctp]\n"},
    });
}
