#include <gtest/gtest.h>

#include "dissect/core/context.h"
#include "dissect/core/packet_types.h"
#include "dissect/lower/pgm.h"
#include "tests/dissect/core/transport_fixture.h"
#include "tests/support/dissect_runner.h"

using frames::bytes;
using frames::concat;
using frames::from_hex;

namespace
{

// Ports 1000 > 2000, the type, the options byte, a zero checksum, the source
// identifier 01:02:03:04:05:06 and the TSDU length, then the rest.
bytes pgm(uint8_t type, uint8_t options, uint16_t tsdu_length, const std::string& rest_hex)
{
    return concat({from_hex("03e8 07d0"),
                   {type, options, 0, 0},
                   from_hex("010203040506"),
                   {static_cast<uint8_t>(tsdu_length >> 8), static_cast<uint8_t>(tsdu_length)},
                   from_hex(rest_hex)});
}

// An option: its type byte, its length, two reserved bytes and the fields.
std::string option(uint8_t type, const std::string& fields_hex)
{
    const bytes fields = from_hex(fields_hex);
    char head[16];
    snprintf(head, sizeof head, "%02x%02x0000", type, static_cast<unsigned>(4 + fields.size()));
    return head + fields_hex;
}

// OPT_LENGTH with the total of all options, then the options.
std::string options(const std::vector<std::string>& list)
{
    std::string all;
    for (const std::string& o : list)
        all += o;
    const size_t total = 4 + from_hex(all).size();
    char head[16];
    snprintf(head, sizeof head, "0004%04x", static_cast<unsigned>(total));
    return head + all;
}

struct pgm_case {
    const char* what;
    bytes pgm;
    dissect_test::options opts;
    std::string expected;
    std::optional<size_t> captured; // PGM bytes captured; else all
    uint8_t ip_protocol = 113;      // 17: carried in UDP
    bool over_ipv6 = false;
};

// Calls the printer on an IP header followed by the PGM bytes (the UDP
// header, when there is one, is left out: only the protocol field counts).
std::string run_pgm(const pgm_case& c, std::string* protocol_name = nullptr)
{
    const bytes ip = c.over_ipv6 ? frames::ipv6({.next_header = c.ip_protocol}, c.pgm)
                                 : frames::ipv4({.protocol = c.ip_protocol, .transport_checksum = 0}, c.pgm);
    const size_t ip_header_length = c.over_ipv6 ? 40 : 20;
    bytes data = ip;
    if (c.captured)
        data.resize(ip_header_length + *c.captured);
    dissect_test::runner r(c.opts);
    const std::string text = r.call(data, [&](dissect_context* ctx, const uint8_t* p) {
        pgm_print(ctx, {p + ip_header_length, static_cast<uint32_t>(c.pgm.size())}, transport_test::carrier_of(p));
    });
    if (protocol_name != nullptr)
        *protocol_name = r.context().protocol_name;
    return text;
}

void run_pgm_cases(const std::vector<pgm_case>& cases)
{
    for (const pgm_case& c : cases)
        EXPECT_EQ(run_pgm(c), c.expected) << c.what;
}

const std::string route = "192.0.2.1.1000 > 192.0.2.2.2000: ";
const std::string gsi = " 0x010203040506 ";
const dissect_test::options v = {.verbose = 1};
const std::string odata_fields = "00000007 00000003";

} // namespace

TEST(pgm, header)
{
    const bytes odata = pgm(4, 0, 4, odata_fields + "61626364");
    run_pgm_cases({
        {"ports not captured", odata, {}, "192.0.2.1 > 192.0.2.2: [|pgm]", 3, 17},
        {"over IP", odata, {}, route + "PGM, length 4"},
        {"over UDP", odata, {}, "1000 > 2000: PGM, length 4", std::nullopt, 17},
        {"over IPv6", odata, {}, "2001:db8::1.1000 > 2001:db8::2.2000: PGM, length 4", std::nullopt, 113, true},
        {"common header not captured", odata, {}, route + " [|pgm]", 15},
    });
}

TEST(pgm, packet_types)
{
    const std::string ipv4_nla = "0001 0000 0a000001";
    const std::string ipv6_nla = "0002 0000 20010db8000000000000000000000005";
    run_pgm_cases({
        {"ODATA", pgm(4, 0, 4, odata_fields + "61626364"), v,
         route + "PGM, length 4" + gsi + "ODATA trail 3 seq 7 [28]"},
        {"RDATA", pgm(5, 0, 0, odata_fields), v, route + "PGM, length 0" + gsi + "RDATA trail 3 seq 7 [24]"},
        {"ODATA cut", pgm(4, 0, 4, odata_fields), v, route + "PGM, length 4" + gsi + " [|pgm]", 23},
        {"SPM", pgm(0, 0, 0, "00000001 00000002 00000003" + ipv4_nla), v,
         route + "PGM, length 0" + gsi + "SPM seq 1 trail 2 lead 3 nla 10.0.0.1 [36]"},
        {"SPM with an IPv6 NLA", pgm(0, 0, 0, "00000001 00000002 00000003" + ipv6_nla), v,
         route + "PGM, length 0" + gsi + "SPM seq 1 trail 2 lead 3 nla 2001:db8::5 [48]"},
        {"SPM with NLA family 3", pgm(0, 0, 0, "00000001 00000002 00000003 0003 0000 0a000001"), v,
         route + "PGM, length 0" + gsi + " (invalid)"},
        {"SPM with NLA family 3, the capture cut after it",
         pgm(0, 0, 0, "00000001 00000002 00000003 0003 0000 0a000001"), v, route + "PGM, length 0" + gsi + " (invalid)",
         32},
        {"SPM address cut", pgm(0, 0, 0, "00000001 00000002 00000003" + ipv4_nla), v,
         route + "PGM, length 0" + gsi + " [|pgm]", 34},
        {"POLL", pgm(1, 0, 0, "00000005 0002 0000" + ipv4_nla + "00000064 deadbeef 0000ffff"), v,
         route + "PGM, length 0" + gsi + "POLL seq 5 round 2 nla 10.0.0.1 ivl 100 rnd 0xdeadbeef mask 0x0000ffff [44]"},
        {"POLL mask cut", pgm(1, 0, 0, "00000005 0002 0000" + ipv4_nla + "00000064 deadbeef 0000ffff"), v,
         route + "PGM, length 0" + gsi + " [|pgm]", 43},
        {"POLR", pgm(2, 0, 0, "00000005 0002 0000"), v, route + "PGM, length 0" + gsi + "POLR seq 5 round 2 [24]"},
        {"NAK", pgm(8, 0, 0, "00000009" + ipv4_nla + "0001 0000 ef010101"), v,
         route + "PGM, length 0" + gsi + "NAK (10.0.0.1 -> 239.1.1.1), seq 9 [36]"},
        {"NNAK", pgm(9, 0, 0, "00000009" + ipv6_nla + "0001 0000 ef010101"), v,
         route + "PGM, length 0" + gsi + "NNAK (2001:db8::5 -> 239.1.1.1), seq 9 [48]"},
        {"NCF with an unknown group family", pgm(10, 0, 0, "00000009" + ipv4_nla + "0007 0000 ef010101"), v,
         route + "PGM, length 0" + gsi + " (invalid)"},
        {"ACK", pgm(11, 0, 0, "00000004 000000ff"), v, route + "PGM, length 0" + gsi + "ACK seq 4 [24]"},
        {"SPMR", pgm(12, 0, 0, ""), v, route + "PGM, length 0" + gsi + "SPMR [16]"},
        {"unknown type", pgm(3, 0, 0, ""), v, route + "PGM, length 0" + gsi + "UNKNOWN type 0x03 [16]"},
    });
}

TEST(pgm, options)
{
    const std::string head = route + "PGM, length 0" + gsi + "SPMR";
    // SPMR has no fields, so its options start right after the header.
    const auto spmr = [](const std::string& options_hex) { return pgm(12, 1, 0, options_hex); };
    const std::string last_nak_list = option(0x82, "00000005 00000006");
    run_pgm_cases({
        {"first option not OPT_LENGTH", spmr(option(1, "00000001 00000002 00000003")), v,
         head + "[First option bad, should be PGM_OPT_LENGTH, is 1]"},
        {"OPT_LENGTH of length 5", spmr("0005001000"), v, head + "[Bad OPT_LENGTH option, length 5 != 4]"},
        {"total below 4", spmr("00040003"), v, head + "[Bad total option length 3 < 4]"},
        {"option header not captured", spmr("00040004"), v, head + " [|pgm]", 19},
        {"NAK list ending the chain", spmr(options({last_nak_list, option(0x0d, "")})), v,
         head + " OPTS LEN 20 NAK LIST 5 6 [36]"},
        {"NAK list not a multiple of 4", spmr(options({"020a0000 00000005 0000"})), v,
         head + " OPTS LEN 14 NAK LIST 5[Option length not a multiple of 4]"},
        {"unknown option ending the chain", spmr(options({option(0x86, "00000000"), option(0x0d, "")})), v,
         head + " OPTS LEN 16 OPT_86 [8]  [32]"},
        {"fixed options",
         spmr(options({option(1, "00000001 00000002 00000003"), option(4, "00000004 00000005"),
                       option(5, "00000006 00000007"), option(8, "00000008"), option(9, "00000009"),
                       option(10, "0000000a"), option(11, ""), option(12, "0102"), option(13, ""), option(14, ""),
                       option(15, ""), option(16, "01"), option(17, ""), "00040063", option(3, "0000000b")})),
         v,
         head + " OPTS LEN 111 FRAG seq 1 off 2 len 3 BACKOFF ivl 4 ivlseq 5 BACKOFF max 6 min 7 PARITY MAXTGS 8"
                " PARITY GROUP 9 PARITY ATGS 10 NBR_UNREACH PATH_NLA [6] SYN FIN RST CR CRQST OPTS LEN (extra?) 99"
                " JOIN 11 [127]"},
        {"addresses",
         spmr(options({option(7, "0001 0000 0a000002"),
                       option(18, "00000007 0002 0000 20010db8000000000000000000000005"),
                       option(19, "00000008 0001 0000 0a000003")})),
         v, head + " OPTS LEN 60 REDIRECT 10.0.0.2 PGMCC DATA 7 2001:db8::5 PGMCC FEEDBACK 8 10.0.0.3 [76]"},
        {"bad option length", spmr(options({"03020000"})), v, head + " OPTS LEN 8[Bad option, length 2 < 4] [24]"},
        {"no room for a final option", spmr("00040006 0000"), v,
         head + " OPTS LEN 6[Total option length leaves no room for final option]"},
        {"option longer than the total", spmr("00040008 0d080000"), v,
         head + " OPTS LEN 8[Total option length leaves no room for final option]"},
        {"option not captured", spmr(options({option(3, "0000000b")})), v, head + " OPTS LEN 12 [|pgm]", 26},
    });

    struct bad_option {
        const char* what;
        std::string option;
        std::string text;
    };
    const std::vector<bad_option> bad_options = {
        {"OPT_LENGTH", option(0, "00"), "[Bad OPT_LENGTH option, length 5 != 4]"},
        {"OPT_FRAGMENT", option(1, "00000001"), "[Bad OPT_FRAGMENT option, length 8 != 16]"},
        {"OPT_JOIN", option(3, "0000"), "[Bad OPT_JOIN option, length 6 != 8]"},
        {"OPT_NAK_BO_IVL", option(4, "00000001"), "[Bad OPT_NAK_BO_IVL option, length 8 != 12]"},
        {"OPT_NAK_BO_RNG", option(5, "00000001"), "[Bad OPT_NAK_BO_RNG option, length 8 != 12]"},
        {"OPT_PARITY_PRM", option(8, ""), "[Bad OPT_PARITY_PRM option, length 4 != 8]"},
        {"OPT_PARITY_GRP", option(9, ""), "[Bad OPT_PARITY_GRP option, length 4 != 8]"},
        {"OPT_CURR_TGSIZE", option(10, ""), "[Bad OPT_CURR_TGSIZE option, length 4 != 8]"},
        {"OPT_NBR_UNREACH", option(11, "00"), "[Bad OPT_NBR_UNREACH option, length 5 != 4]"},
        {"OPT_SYN", option(13, "00"), "[Bad OPT_SYN option, length 5 != 4]"},
        {"OPT_FIN", option(14, "00"), "[Bad OPT_FIN option, length 5 != 4]"},
        {"OPT_RST", option(15, "00"), "[Bad OPT_RST option, length 5 != 4]"},
        {"OPT_CRQST", option(17, "00"), "[Bad OPT_CRQST option, length 5 != 4]"},
        {"OPT_REDIRECT too short", option(7, "00"), "[Bad OPT_REDIRECT option, length 5 < 8]"},
        {"OPT_REDIRECT of the wrong size", option(7, "0001 0000 0a000002 00"),
         "[Bad OPT_REDIRECT option, length 13 != 8 + address size]"},
        {"OPT_REDIRECT of an unknown family", option(7, "0003 0000 0a000002"), " (invalid)"},
        {"OPT_PGMCC_DATA too short", option(18, "00000007 00"), "[Bad OPT_PGMCC_DATA option, length 9 < 12]"},
        {"OPT_PGMCC_DATA of the wrong size", option(18, "00000007 0002 0000 0a000002"),
         "[Bad OPT_PGMCC_DATA option, length 16 != 12 + address size]"},
        {"OPT_PGMCC_FEEDBACK too short", option(19, "00000007 00"),
         "[Bad PGM_OPT_PGMCC_FEEDBACK option, length 9 < 12]"},
        {"OPT_PGMCC_FEEDBACK of the wrong size", option(19, "00000007 0001 0000 0a000002 00"),
         "[Bad OPT_PGMCC_FEEDBACK option, length 17 != 12 + address size]"},
        {"OPT_PGMCC_FEEDBACK of an unknown family", option(19, "00000007 0000 0000 0a000002"), " (invalid)"},
    };
    for (const bad_option& b : bad_options) {
        const bytes packet = spmr(options({b.option}));
        const std::string total = std::to_string(packet.size() - 16);
        EXPECT_EQ(run_pgm({b.what, packet, v, ""}), head + " OPTS LEN " + total + b.text) << b.what;
    }
}

// Through a frame the datagram's end is declared: an option that crosses it
// is malformed, and only bytes the capture lacks are marked.
TEST(pgm, in_a_frame)
{
    const std::string head = "IP (tos 0x0, ttl 64, id 1, offset 0, flags [none], proto PGM (113), length 46)\n"
                             "    192.0.2.1 > 192.0.2.2: " +
                             route + "PGM, length 0" + gsi + "SPMR OPTS LEN 12";
    const bytes crossing = pgm(12, 1, 0, "0004000c 03080000 0000");
    const bytes whole = pgm(12, 1, 0, "0004000c 03080000 0000000b");
    auto in_frame = [](const bytes& packet) {
        return frames::ethernet({}, frames::ipv4({.protocol = 113, .transport_checksum = 0}, packet));
    };
    const bytes spm_family_3 = pgm(0, 0, 0, "00000001 00000002 00000003 0003 0000 0a000001");
    dissect_test::run_cases({
        {"an NLA of an unknown family, the capture cut after it",
         {in_frame(spm_family_3), 1, 14 + 20 + 34},
         v,
         "IP (tos 0x0, ttl 64, id 1, offset 0, flags [none], proto PGM (113), length 56)\n    192.0.2.1 > 192.0.2.2: " +
             route + "PGM, length 0" + gsi + " (invalid)\n"},
        {"an option crossing the datagram", {in_frame(crossing)}, v, head + " (invalid)\n"},
        {"an option cut by the capture",
         {in_frame(whole), 1, 14 + 20 + 26},
         v,
         "IP (tos 0x0, ttl 64, id 1, offset 0, flags [none], proto PGM (113), length 48)\n    192.0.2.1 > 192.0.2.2: " +
             route + "PGM, length 0" + gsi + "SPMR OPTS LEN 12 [|pgm]\n"},
    });
}

TEST(pgm, zmtp1_payloads)
{
    // Only ODATA and RDATA under -T pgm_zmtp1 reach the ZMTP/1.0 printer,
    // which leaves its protocol name behind.
    struct zmtp_case {
        const char* what;
        bytes pgm;
        int packet_type;
        const char* protocol;
    };
    const std::vector<zmtp_case> cases = {
        {"RDATA", pgm(5, 0, 2, odata_fields + "0100"), PT_PGM_ZMTP1, "zmtp1"},
        {"ODATA with options", pgm(4, 1, 2, odata_fields + options({option(0x8d, "")}) + "0100"), PT_PGM_ZMTP1,
         "zmtp1"},
        {"RDATA under -T pgm", pgm(5, 0, 2, odata_fields + "0100"), PT_PGM, "pgm"},
        {"SPMR", pgm(12, 0, 0, ""), PT_PGM_ZMTP1, "pgm"},
    };
    for (const zmtp_case& c : cases) {
        std::string protocol;
        run_pgm({c.what, c.pgm, {.verbose = 1, .packet_type = c.packet_type}, "", std::nullopt, 17}, &protocol);
        EXPECT_EQ(protocol, c.protocol) << c.what;
    }
}

TEST(pgm, in_udp_and_ip)
{
    const bytes odata = pgm(4, 0, 4, odata_fields + "61626364");
    const std::vector<dissect_test::dissect_case> cases = {
        {"-T pgm",
         {frames::ethernet({}, frames::ipv4({}, frames::udp({.source_port = 1000, .destination_port = 2000}, odata)))},
         {.packet_type = PT_PGM},
         "IP 192.0.2.1.1000 > 192.0.2.2.2000: 1000 > 2000: PGM, length 4\n"},
        {"IP protocol 113",
         {frames::ethernet({}, frames::ipv4({.protocol = 113}, odata))},
         {},
         "IP 192.0.2.1 > 192.0.2.2: " + route + "PGM, length 4\n"},
        // The packet's length in brackets is its carrier's.
        {"IP protocol 113, a first fragment ending in the data",
         {frames::ip_first_fragment(113, odata, 26)},
         v,
         "IP (tos 0x0, ttl 64, id 1, offset 0, flags [+], proto PGM (113), length 46)\n    192.0.2.1 > 192.0.2.2: " +
             route + "PGM, length 4" + gsi + "ODATA trail 3 seq 7 [26]\n"},
    };
    dissect_test::run_cases(cases);
}
