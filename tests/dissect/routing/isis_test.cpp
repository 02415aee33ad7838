#include <gtest/gtest.h>

#include "tests/dissect/routing/osi_test.h"

using frames::bytes;
using frames::concat;
using frames::from_hex;
using namespace osi_test;

namespace
{

const bytes area_tlv = tlv(1, from_hex("03 490001"));
const std::string area_text = "\n\t    Area address(es) TLV #1, length: 4\n\t      Area address (length: 3): 49.0001";
const bytes hello_tlvs = tlvs({
    area_tlv,
    tlv(129, from_hex("cc 8e")),
    tlv(132, from_hex("0a000001")),
    tlv(6, from_hex("020000000002")),
    tlv(8, bytes(6, 0)),
});
const std::string hello_tlv_text =
    area_text + "\n\t    Protocols supported TLV #129, length: 2\n\t      NLPID(s): IPv4 (0xcc), IPv6 (0x8e)"
                "\n\t    IPv4 Interface address(es) TLV #132, length: 4"
                "\n\t      IPv4 interface address: 10.0.0.1"
                "\n\t    IS Neighbor(s) TLV #6, length: 6\n\t      SNPA: 0200.0000.0002"
                "\n\t    Padding TLV #8, length: 6";
const bytes lsp_entry_tlv = tlv(9, from_hex("04af 1921680010010000 00000005 1234"));
const std::string lsp_entry_text =
    "\n\t    LSP entries TLV #9, length: 16"
    "\n\t      lsp-id: 1921.6800.1001.00-00, seq: 0x00000005, lifetime:  1199s, chksum: 0x1234";

std::string size_of(const bytes& pdu)
{
    return std::to_string(pdu.size());
}

// The -v lines of the common header.
std::string common_v(const bytes& pdu, const std::string& name, const std::string& counts = "6 (0), max-area: 3 (0)")
{
    return "IS-IS, length " + size_of(pdu) + "\n\t" + name + ", hlen: " + std::to_string(pdu[1]) +
           ", v: 1, pdu-v: 1, sys-id-len: " + counts;
}

std::string lan_hello_v(const bytes& pdu, const std::string& name, const std::string& pdu_length,
                        const std::string& counts = "6 (0), max-area: 3 (0)")
{
    return common_v(pdu, name, counts) +
           "\n\t  source-id: 1921.6800.1001,  holding time: 30s, Flags: [Level 1, Level 2]"
           "\n\t  lan-id:    1921.6800.1002.01, Priority: 64, PDU length: " +
           pdu_length;
}

std::string lsp_v(const bytes& pdu, const std::string& verdict, const std::string& flags = "L2 IS")
{
    return common_v(pdu, "L2 LSP") +
           "\n\t  lsp-id: 1921.6800.1001.00-00, seq: 0x00000005, lifetime:  1199s\n\t  chksum: " + hex16(pdu, 24) +
           verdict + ", PDU length: " + size_of(pdu) + ", Flags: [ " + flags + " ]";
}

bytes lsp_header_with(uint8_t type_block)
{
    bytes h = lsp_header();
    h[18] = type_block;
    return h;
}

bytes cut(const bytes& b, size_t from, size_t to)
{
    return bytes(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(to));
}

} // namespace

TEST(isis, summaries)
{
    const bytes l1_lan = isis(l1_lan_hello, lan_hello_header(), hello_tlvs);
    const bytes l2_lan = isis(l2_lan_hello, lan_hello_header(), hello_tlvs);
    const bytes p2p = isis(p2p_hello, p2p_hello_header(), area_tlv);
    const bytes l1 = isis(l1_lsp, lsp_header(), area_tlv);
    const bytes l2 = isis(l2_lsp, lsp_header(), area_tlv);
    const bytes l1_cs = isis(l1_csnp, csnp_header(), lsp_entry_tlv);
    const bytes l2_cs = isis(l2_csnp, csnp_header(), lsp_entry_tlv);
    const bytes l1_ps = isis(l1_psnp, psnp_header(), lsp_entry_tlv);
    const bytes l2_ps = isis(l2_psnp, psnp_header(), lsp_entry_tlv);
    const bytes unknown = isis(0x30, lan_hello_header(), {});
    const std::string lan = ", src-id 1921.6800.1001, lan-id 1921.6800.1002.01, prio 64, length ";
    const std::string lsp = ", lsp-id 1921.6800.1001.00-00, seq 0x00000005, lifetime  1199s, length ";
    const std::string snp = ", src-id 1921.6800.1001.00, length ";
    run_isoclns_cases({
        {"L1 LAN hello", l1_lan, {}, "IS-IS, L1 Lan IIH" + lan + size_of(l1_lan)},
        {"L2 LAN hello", l2_lan, {}, "IS-IS, L2 Lan IIH" + lan + size_of(l2_lan)},
        {"-e", l2_lan, {.print_link_header = 1}, "OSI NLPID IS-IS (0x83): L2 Lan IIH" + lan + size_of(l2_lan)},
        {"point-to-point hello", p2p, {}, "IS-IS, p2p IIH, src-id 1921.6800.1001, length " + size_of(p2p)},
        {"L1 LSP", l1, {}, "IS-IS, L1 LSP" + lsp + size_of(l1)},
        {"L2 LSP", l2, {}, "IS-IS, L2 LSP" + lsp + size_of(l2)},
        {"L1 CSNP", l1_cs, {}, "IS-IS, L1 CSNP" + snp + size_of(l1_cs)},
        {"L2 CSNP", l2_cs, {}, "IS-IS, L2 CSNP" + snp + size_of(l2_cs)},
        {"L1 PSNP", l1_ps, {}, "IS-IS, L1 PSNP" + snp + size_of(l1_ps)},
        {"L2 PSNP", l2_ps, {}, "IS-IS, L2 PSNP" + snp + size_of(l2_ps)},
        {"reserved bits make a type unknown", unknown, {}, "IS-IS, unknown PDU-Type 48, length 27"},
    });
}

TEST(isis, verbose_headers)
{
    const bytes l1_lan = isis(l1_lan_hello, lan_hello_header(), hello_tlvs);
    bytes p2p = isis(p2p_hello, p2p_hello_header(),
                     tlvs({tlv(240, from_hex("00 00000001 192168001002 00000002")), tlv(12, from_hex("0000"))}));
    put_osi_checksum(p2p, p2p.size() - 2, p2p.size());
    const bytes l2 = lsp_with(tlv(137, frames::text("r1")));
    const bytes csnp = isis(l2_csnp, csnp_header(), lsp_entry_tlv);
    const bytes psnp = isis(l2_psnp, psnp_header(), lsp_entry_tlv);
    const bytes unknown = isis(0x30, lan_hello_header(), {});
    const std::string hostname = "\n\t    Hostname TLV #137, length: 2\n\t      Hostname: r1";
    run_isoclns_cases({
        {"LAN hello", l1_lan, {.verbose = 1}, lan_hello_v(l1_lan, "L1 Lan IIH", size_of(l1_lan)) + hello_tlv_text},
        {"point-to-point hello with a checksum",
         p2p,
         {.verbose = 1},
         common_v(p2p, "p2p IIH") +
             "\n\t  source-id: 1921.6800.1001, holding time: 9s, Flags: [Level 2 only]"
             "\n\t  circuit-id: 0x05, PDU length: " +
             size_of(p2p) +
             "\n\t    Point-to-point Adjacency State TLV #240, length: 15\n\t      Adjacency State: Up (0)"
             "\n\t      Extended Local circuit-ID: 0x00000001\n\t      Neighbor System-ID: 1921.6800.1002"
             "\n\t      Neighbor Extended Local circuit-ID: 0x00000002"
             "\n\t    Checksum TLV #12, length: 2\n\t      checksum: " +
             hex16(p2p, p2p.size() - 2) + "  (correct)"},
        {"LSP", l2, {.verbose = 1}, lsp_v(l2, " (correct)") + hostname},
        {"CSNP",
         csnp,
         {.verbose = 1},
         common_v(csnp, "L2 CSNP") + "\n\t  source-id:    1921.6800.1001.00, PDU length: " + size_of(csnp) +
             "\n\t  start lsp-id: 0000.0000.0000.00-00\n\t  end lsp-id:   ffff.ffff.ffff.ff-ff" + lsp_entry_text},
        {"PSNP",
         psnp,
         {.verbose = 1},
         common_v(psnp, "L2 PSNP") + "\n\t  source-id:    1921.6800.1001.00, PDU length: " + size_of(psnp) +
             lsp_entry_text},
        {"-vv dumps the headers and the values",
         l2,
         {.verbose = 2},
         common_v(l2, "L2 LSP") + dump(cut(l2, 0, 8), "\n\t") +
             lsp_v(l2, " (correct)").substr(common_v(l2, "L2 LSP").size()) + dump(cut(l2, 8, 27), "\n\t  ") + hostname +
             dump(frames::text("r1"), "\n\t      ")},
        {"unknown type is dumped twice",
         unknown,
         {.verbose = 1},
         common_v(unknown, "unknown, type 48") + dump(cut(unknown, 8, 27), "\n\t  ") + dump(unknown, "\n\t")},
    });
}

TEST(isis, lsp_flags_and_checksum)
{
    const bytes attached = isis(l2_lsp, lsp_header_with(0x0b), {});
    const bytes overloaded = isis(l2_lsp, lsp_header_with(0x85), {});
    const bytes all_metrics = isis(l2_lsp, lsp_header_with(0x7a), {});
    const bytes no_checksum = isis(l2_lsp, lsp_header(), area_tlv, {.lsp_checksum = false});
    const bytes good = lsp_with(area_tlv);
    bytes bad = good;
    bad[25] ^= 0x01;
    run_isoclns_cases({
        {"attached by default metric",
         attached,
         {.verbose = 1},
         lsp_v(attached, " (correct)", "default ATT bit set, L2 IS")},
        {"overload and partition repair",
         overloaded,
         {.verbose = 1},
         lsp_v(overloaded, " (correct)", "Overload bit set, P bit set, L1 IS")},
        {"every attached bit",
         all_metrics,
         {.verbose = 1},
         lsp_v(all_metrics, " (correct)", "default delay expense error ATT bit set, Unused 0x2 (invalid)")},
        {"checksum 0", no_checksum, {.verbose = 1}, lsp_v(no_checksum, " (unverified)") + area_text},
        {"bad checksum", bad, {.verbose = 1}, lsp_v(bad, " (incorrect should be " + hex16(good, 24) + ")") + area_text},
        {"PDU not all captured",
         good,
         {.verbose = 1},
         lsp_v(good, " (unverified)") + "\n\t    Area address(es) TLV #1, length: 4 [|isis]",
         {},
         good.size() - 1},
    });
}

TEST(isis, rejected_headers_are_dumped)
{
    const bytes hello = isis(l1_lan_hello, lan_hello_header(), area_tlv);
    const bytes v2 = isis(l1_lan_hello, lan_hello_header(), area_tlv, {.version = 2});
    const bytes id4 = isis(l1_lan_hello, lan_hello_header(), area_tlv, {.id_length = 4});
    const bytes pdu_v2 = isis(l1_lan_hello, lan_hello_header(), area_tlv, {.pdu_version = 2});
    const bytes li5 = isis(l1_lan_hello, lan_hello_header(), area_tlv, {.li = 5});
    const bytes areas255 = isis(l1_lan_hello, lan_hello_header(), area_tlv, {.max_areas = 255});
    const bytes li19 = isis(l1_lan_hello, lan_hello_header(), area_tlv, {.li = 19});
    const bytes psnp19 = isis(l2_psnp, psnp_header(), lsp_entry_tlv, {.li = 19});
    run_isoclns_cases({
        {"version", v2, {}, "IS-ISversion 2 packet not supported" + dump(v2, "\n\t")},
        {"system ID length 4", id4, {}, "IS-ISsystem ID length of 4 is not supported" + dump(id4, "\n\t")},
        {"PDU version", pdu_v2, {}, "IS-ISversion 2 packet not supported" + dump(pdu_v2, "\n\t")},
        {"fixed header longer than the PDU",
         hello,
         {},
         "IS-ISfixed header length 27 > packet length 20" + dump(cut(hello, 0, 20), "\n\t"),
         20},
        {"fixed header shorter than the common header",
         li5,
         {},
         "IS-ISfixed header length 5 < minimum header size 8" + dump(li5, "\n\t")},
        {"255 areas", areas255, {}, "IS-ISbad packet -- 255 areas" + dump(areas255, "\n\t")},
        {"LAN hello with a 19-byte fixed header",
         li19,
         {},
         "IS-IS, L1 Lan IIH, bogus fixed header length 19 should be 27" + dump(li19, "\n\t")},
        {"PSNP with a 19-byte fixed header",
         psnp19,
         {},
         "IS-IS, L2 PSNP- bogus fixed header length 19 should be 17" + dump(psnp19, "\n\t")},
    });
}

TEST(isis, identifier_lengths_and_areas)
{
    const bytes six = isis(l1_lan_hello, lan_hello_header(), {}, {.id_length = 6, .max_areas = 2});
    EXPECT_EQ(isoclns_text(six, {.verbose = 1}), lan_hello_v(six, "L1 Lan IIH", "27", "6 (6), max-area: 2 (2)"));
}

TEST(isis, lengths_and_truncation)
{
    const bytes short_pdu = isis(l1_lan_hello, lan_hello_header(), area_tlv, {.pdu_length = 20});
    const bytes long_field = isis(l1_lan_hello, lan_hello_header(), area_tlv, {.pdu_length = 200});
    const bytes trimmed =
        isis(l1_lan_hello, lan_hello_header(), concat({area_tlv, tlv(137, frames::text("x"))}), {.pdu_length = 27 + 6});
    const bytes too_long_tlv = isis(l1_lan_hello, lan_hello_header(), from_hex("01 32 03490001"));
    const bytes cut_by_pdu_length = isis(l1_lan_hello, lan_hello_header(),
                                         concat({area_tlv, tlv(137, frames::text("x"))}), {.pdu_length = 27 + 6 + 2});
    const bytes split_header = isis(l1_lan_hello, lan_hello_header(), concat({area_tlv, from_hex("01")}));
    const bytes hello = isis(l1_lan_hello, lan_hello_header(), area_tlv);
    const bytes lsp_to_seq = isis(l2_lsp, lsp_header(), area_tlv, {.pdu_length = 23});
    const bytes lsp_to_checksum = isis(l2_lsp, lsp_header(), area_tlv, {.pdu_length = 24});
    run_isoclns_cases({
        {"PDU length ends in the LAN ID", short_pdu, {}, "IS-IS, L1 Lan IIH [packet length 20 < 27] (invalid)"},
        {"PDU length ends in the LSP sequence number",
         lsp_to_seq,
         {},
         "IS-IS, L2 LSP [packet length 23 < 27] (invalid)"},
        {"PDU length holds the summary's fields",
         lsp_to_checksum,
         {},
         "IS-IS, L2 LSP, lsp-id 1921.6800.1001.00-00, seq 0x00000005, lifetime  1199s, length " +
             size_of(lsp_to_checksum)},
        {"PDU length below the fixed header",
         short_pdu,
         {.verbose = 1},
         lan_hello_v(short_pdu, "L1 Lan IIH", "20") + " [packet length 20 < 27] (invalid)"},
        {"PDU length above the received length",
         long_field,
         {.verbose = 1},
         lan_hello_v(long_field, "L1 Lan IIH", "200") + area_text},
        {"PDU length trims the TLVs", trimmed, {.verbose = 1}, lan_hello_v(trimmed, "L1 Lan IIH", "33") + area_text},
        // A TLV that runs past the PDU's length is invalid, not cut: the
        // capture lacks nothing.
        {"TLV longer than the PDU",
         too_long_tlv,
         {.verbose = 1},
         lan_hello_v(too_long_tlv, "L1 Lan IIH", size_of(too_long_tlv)) +
             "\n\t    Area address(es) TLV #1, length: 50 (invalid)"},
        {"a TLV the PDU length cuts is not read from the bytes after it",
         cut_by_pdu_length,
         {.verbose = 1},
         lan_hello_v(cut_by_pdu_length, "L1 Lan IIH", "35") + area_text +
             "\n\t    Hostname TLV #137, length: 1 (invalid)"},
        {"one byte after the last TLV",
         split_header,
         {.verbose = 1},
         lan_hello_v(split_header, "L1 Lan IIH", size_of(split_header)) + area_text + " (invalid)"},
        {"common header cut", hello, {}, " [|isis]", {}, 6},
        {"length below the common header", hello, {}, " (invalid)", 7},
        {"length below the PDU-type header",
         hello,
         {},
         "IS-ISfixed header length 27 > packet length 20" + dump(bytes(hello.begin(), hello.begin() + 20), "\n\t"),
         20},
        {"PDU-type header cut", hello, {}, "IS-IS, L1 Lan IIH [|isis]", {}, 20},
        {"PDU-type header cut, -v", hello, {.verbose = 1}, common_v(hello, "L1 Lan IIH") + " [|isis]", {}, 20},
    });
}

TEST(isis, tlvs_without_a_decoder)
{
    const bytes decnet = tlv(42, from_hex("0102"));
    EXPECT_EQ(tlv_text(decnet), "\n\t    DECnet Phase IV TLV #42, length: 2" + dump(from_hex("0102"), "\n\t\t"));
    EXPECT_EQ(tlv_text(decnet, {.verbose = 2}),
              "\n\t    DECnet Phase IV TLV #42, length: 2" + dump(from_hex("0102"), "\n\t      "));
    EXPECT_EQ(tlv_text(tlv(133, from_hex("ff"))),
              "\n\t    IPv4 authentication (deprecated) TLV #133, length: 1" + dump(from_hex("ff"), "\n\t\t"));
    EXPECT_EQ(tlv_text(tlv(99, {})), "\n\t    unknown TLV #99, length: 0");
}
