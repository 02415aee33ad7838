#include <gtest/gtest.h>

#include "tests/dissect/lower/serial_link_test.h"

using dissect_test::options;
using frames::bytes;
using frames::concat;
using frames::from_hex;
using frames::text;
using serial_link_test::be16;
using serial_link_test::printer_case;
using serial_link_test::run_ppp_cases;

namespace
{

// A PPP frame (compressed address and control) of a control protocol: code,
// identifier, the encoded length of the given options, the options.
bytes control(const char* protocol, uint8_t code, const bytes& body, int encoded_length = -1)
{
    const uint32_t length = encoded_length >= 0 ? static_cast<uint32_t>(encoded_length) : 4 + body.size();
    return concat({from_hex(protocol), {code, 1}, be16(length), body});
}

// The control packet's two header lines under -v.
std::string header(const char* name, const char* code, uint8_t code_value, size_t body_size)
{
    char line[160];
    snprintf(line, sizeof line, "%s, %s (0x%02x), id 1, length %zu\n\tencoded length %zu (=Option(s) length %zu)", name,
             code, code_value, body_size + 6, body_size + 4, body_size);
    return line;
}

const options v{.verbose = 1};
const options vv{.verbose = 2};

} // namespace

TEST(ppp_control, header_and_encoded_length)
{
    run_ppp_cases({
        {"summary line only without -v", control("c0 21", 1, {}), {}, "LCP, Conf-Request (0x01), id 1, length 6"},
        {"-v adds the encoded length", control("c0 21", 1, {}), v,
         "LCP, Conf-Request (0x01), id 1, length 6\n\tencoded length 4 (=Option(s) length 0)"},
        {"encoded length below 4", control("c0 21", 1, {}, 3), v,
         "LCP, Conf-Request (0x01), id 1, length 6\n\tencoded length 3 (< 4))"},
        {"encoded length beyond the packet", control("c0 21", 1, {}, 9), v,
         "LCP, Conf-Request (0x01), id 1, length 6\n\tencoded length 9 (> packet length 4))"},
        {"unknown code", control("80 21", 99, {}), {}, "IPCP, Unknown Opcode (0x63), id 1, length 6"},
        {"shorter than the header", from_hex("c0 21 01 01 00"), {}, "LCP,  (invalid)"},
        {"code and identifier not captured",
         from_hex("c0 21 01 01 00 04"),
         {},
         "LCP, [|LCP]",
         std::nullopt,
         std::nullopt,
         3},
        {"encoded length not captured", from_hex("c0 21 01 01 00 04"), v,
         "LCP, Conf-Request (0x01), id 1, length 6 [|ppp]", std::nullopt, std::nullopt, 5},
        {"OSICP has no option printer", control("80 23", 1, from_hex("01 04 05 dc")), v,
         header("OSICP", "Conf-Request", 1, 4)},
        {"-vv dumps the header", control("80 23", 1, from_hex("01 04 05 dc")), vv,
         header("OSICP", "Conf-Request", 1, 4) + "\n\t0x0000:  8023 0101 0008"},
    });
}

TEST(ppp_control, packets_other_than_configure)
{
    const bytes magic = from_hex("11 22 33 44");
    const bytes echo_trailing = concat({magic, from_hex("aa bb cc dd")});
    run_ppp_cases({
        {"Echo-Request", control("c0 21", 9, magic), v,
         header("LCP", "Echo-Request", 9, 4) + "\n\t  Magic-Num 0x11223344"},
        {"Echo-Reply with trailing data", control("c0 21", 10, echo_trailing), v,
         header("LCP", "Echo-Reply", 10, 8) + "\n\t  Magic-Num 0x11223344\n\t  -----trailing data-----"
                                              "\n\t  0x0000:  aabb ccdd"},
        {"trailing data not captured", control("c0 21", 9, echo_trailing), v,
         header("LCP", "Echo-Request", 9, 8) + "\n\t  Magic-Num 0x11223344\n\t  -----trailing data-----[|LCP]",
         std::nullopt, std::nullopt, 13},
        {"Ident message that ends the capture", control("c0 21", 12, concat({magic, text("hello")})), v,
         header("LCP", "Ident", 12, 9) + "\n\t  Magic-Num 0x11223344\n\t  Message\n\t    hello"},
        {"Ident message cut by the capture", control("c0 21", 12, concat({magic, text("hello")})), v,
         header("LCP", "Ident", 12, 9) + "\n\t  Magic-Num 0x11223344\n\t  Message\n\t    hel[|LCP]", std::nullopt,
         std::nullopt, 13},
        {"Time-Rem", control("c0 21", 13, concat({magic, from_hex("00 00 00 3c")})), v,
         header("LCP", "Time-Rem", 13, 8) + "\n\t  Magic-Num 0x11223344, Seconds-Remaining 60s"},
        {"Time-Rem too short prints nothing more", control("c0 21", 13, magic), v, header("LCP", "Time-Rem", 13, 4)},
        {"Prot-Reject with the rejected packet", control("c0 21", 8, from_hex("80 21 01 02 00 04")), v,
         header("LCP", "Prot-Reject", 8, 6) +
             "\n\t  Rejected IPCP Protocol (0x8021)\n\t  Rejected Packet\n\t    0x0000:  0102 0004"},
        {"Vendor-Extension", control("c0 21", 0, from_hex("11 22 33 44 12 34 56")), v,
         header("LCP", "Vendor-Extension", 0, 7) + "\n\t  Magic-Num 0x11223344 Vendor: Unknown (1193046)"},
        {"Term-Request prints no body", control("c0 21", 5, from_hex("aa bb")), v, header("LCP", "Term-Request", 5, 2)},
        {"Reset-Req is dumped from the protocol field", control("80 fd", 14, from_hex("aa bb")), v,
         header("CCP", "Reset-Req", 14, 2) + "\n\t  0x0000:  80fd 0e01 0006 aabb"},
        {"... and only the header dump at -vv", control("80 fd", 14, from_hex("aa bb")), vv,
         header("CCP", "Reset-Req", 14, 2) + "\n\t0x0000:  80fd 0e01 0006"},
    });
}

TEST(ppp_control, lcp_options)
{
    const auto lcp = [](const char* options_hex) { return control("c0 21", 1, from_hex(options_hex)); };
    const auto lines = [](size_t size, const std::string& text) {
        return header("LCP", "Conf-Request", 1, size) + text;
    };
    run_ppp_cases({
        {"MRU and Magic-Num", lcp("01 04 05 dc 05 06 12 34 56 78"), v,
         lines(10, "\n\t  MRU Option (0x01), length 4: 1500\n\t  Magic-Num Option (0x05), length 6: 0x12345678")},
        {"-vv dumps every value", lcp("01 04 05 dc 05 06 12 34 56 78"), vv,
         lines(10, "\n\t0x0000:  c021 0101 000e\n\t  MRU Option (0x01), length 4: 1500\n\t    0x0000:  05dc"
                   "\n\t  Magic-Num Option (0x05), length 6: 0x12345678\n\t    0x0000:  1234 5678")},
        {"bad Magic-Num length ends the walk", lcp("05 05 12 34 56 01 04 05 dc"), v,
         lines(9, "\n\t  Magic-Num Option (0x05), length 5 (length bogus, should be = 6)")},
        {"bad MRU length goes on", lcp("01 05 05 dc 00 07 02"), v,
         lines(7, "\n\t  MRU Option (0x01), length 5 (length bogus, should be = 4)\n\t  PFC Option (0x07), length 2")},
        {"type above 30 is skipped", lcp("28 03 aa 08 02"), v,
         lines(5, "\n\tunknown LCP option 0x28\n\t  ACFC Option (0x08), length 2")},
        {"option longer than the options left", lcp("09 08 01 02"), v,
         lines(4, "\n\t  FCS-Alt Option (0x09), length 8 [remaining options length 4 < 8] (invalid)")},
        {"option length byte past the options", control("c0 21", 1, from_hex("01 04 05 dc 01 04"), 9), v,
         "LCP, Conf-Request (0x01), id 1, length 12\n\tencoded length 9 (=Option(s) length 5)"
         "\n\t  MRU Option (0x01), length 4: 1500 (invalid)"},
        {"option longer than the packet ends the walk quietly", lcp("09 09 01 02"), v, lines(4, "")},
        {"option length below 2", lcp("01 01 01 04 05 dc"), v,
         lines(6, "\n\t  MRU Option (0x01), length 1 (length bogus, should be >= 2)")},
        {"undecoded type is dumped", lcp("0b 04 aa bb"), v,
         lines(4, "\n\t  Num-Mode Option (0x0b), length 4\n\t    0x0000:  aabb")},
        {"vendor extension", lcp("00 06 12 34 56 00"), v,
         lines(6, "\n\t  Vend-Ext Option (0x00), length 6: Vendor: Unknown (1193046)")},
        {"ACCM", lcp("02 06 00 0a 00 00"), v, lines(6, "\n\t  ACCM Option (0x02), length 6: 0x000a0000")},
        {"CHAP with MD5", lcp("03 05 c2 23 05"), v, lines(5, "\n\t  Auth-Prot Option (0x03), length 5: CHAP, MD5")},
        {"CHAP with an unknown algorithm", lcp("03 05 c2 23 07"), v,
         lines(5, "\n\t  Auth-Prot Option (0x03), length 5: CHAP, Unknown Auth Alg 7")},
        {"CHAP without room for its algorithm", lcp("03 04 c2 23 01 04 05 dc"), v,
         lines(8, "\n\t  Auth-Prot Option (0x03), length 4: CHAP (length bogus, should be >= 5)"
                  "\n\t  MRU Option (0x01), length 4: 1500")},
        {"PAP", lcp("03 04 c0 23"), v, lines(4, "\n\t  Auth-Prot Option (0x03), length 4: PAP")},
        {"unknown authentication protocol", lcp("03 04 12 34"), v,
         lines(4, "\n\t  Auth-Prot Option (0x03), length 4: Unknown Auth Proto (0x04x)\n\t0x0000:  0304 1234")},
        {"quality protocol", lcp("04 04 c0 25 04 04 12 34"), v,
         lines(8, "\n\t  Qual-Prot Option (0x04), length 4: LQR\n\t  Qual-Prot Option (0x04), length 4: unknown")},
        {"call-back", lcp("0d 03 06"), v,
         lines(3, "\n\t  Call-Back Option (0x0d), length 3: Callback Operation CBCP (6)")},
        {"MRRU", lcp("11 04 05 dc"), v, lines(4, "\n\t  MRRU Option (0x11), length 4: 1500")},
        {"link discriminator", lcp("17 04 00 2a"), v, lines(4, "\n\t  Link-Disc Option (0x17), length 4: 0x002a")},
        {"endpoint discriminator, IPv4", lcp("13 07 02 c0 00 02 01"), v,
         lines(7, "\n\t  End-Disc Option (0x13), length 7: IPv4 192.0.2.1")},
        {"endpoint discriminator, MAC", lcp("13 09 03 02 00 00 00 00 01"), v,
         lines(9, "\n\t  End-Disc Option (0x13), length 9: MAC 02:00:00:00:00:01")},
        {"endpoint discriminator, IPv4 of the wrong length", lcp("13 04 02 c0 07 02"), v,
         lines(6, "\n\t  End-Disc Option (0x13), length 4 (length bogus, should be = 7)")},
        {"endpoint discriminator, null and unknown classes", lcp("13 03 00 13 03 09"), v,
         lines(6,
               "\n\t  End-Disc Option (0x13), length 3: Null\n\t  End-Disc Option (0x13), length 3: Unknown class 9")},
        {"option header not captured", lcp("01 04 05 dc 05 06"), v,
         lines(6, "\n\t  MRU Option (0x01), length 4: 1500[|lcp]"), std::nullopt, std::nullopt, 10},
    });
}

TEST(ppp_control, other_option_families)
{
    const auto packet = [](const char* protocol, const char* options_hex) {
        return control(protocol, 1, from_hex(options_hex));
    };
    const auto lines = [](const char* name, size_t size, const std::string& text) {
        return header(name, "Conf-Request", 1, size) + text;
    };
    const bytes hc = packet("80 21", "02 12 00 61 00 0f 00 10 00 11 00 12 00 13 01 02 02 02");
    run_ppp_cases({
        {"IPCP address", packet("80 21", "03 06 c0 00 02 01"), v,
         lines("IPCP", 6, "\n\t  IP-Addr Option (0x03), length 6: 192.0.2.1")},
        {"IPCP address pair", packet("80 21", "01 0a c0 00 02 01 c0 00 02 02"), v,
         lines("IPCP", 10, "\n\t  IP-Addrs Option (0x01), length 10: src 192.0.2.1, dst 192.0.2.2")},
        {"IPCP DNS of the wrong length", packet("80 21", "81 05 c0 00 02"), v,
         lines("IPCP", 5, "\n\t  Pri-DNS Option (0x81), length 5 (length bogus, should be = 6)")},
        {"IPCP VJ compression", packet("80 21", "02 06 00 2d 0f 01"), v,
         lines("IPCP", 6, "\n\t  IP-Comp Option (0x02), length 6: VJ-Comp (0x2d):")},
        {"IPCP header compression with suboptions", hc, v,
         lines("IPCP", 18,
               "\n\t  IP-Comp Option (0x02), length 18: IP Header Compression (0x61):"
               "\n\t    TCP Space 15, non-TCP Space 16, maxPeriod 17, maxTime 18, maxHdr 19"
               "\n\t      Suboptions, length 4\n\t\tRTP-Compression Suboption #1, length 2"
               "\n\t\tEnhanced RTP-Compression Suboption #2, length 2")},
        {"IPCP header compression ending the capture is whole",
         packet("80 21", "02 0e 00 61 00 0f 00 10 00 11 00 12 00 13"), v,
         lines("IPCP", 14,
               "\n\t  IP-Comp Option (0x02), length 14: IP Header Compression (0x61):"
               "\n\t    TCP Space 15, non-TCP Space 16, maxPeriod 17, maxTime 18, maxHdr 19")},
        {"IPCP header compression too short", packet("80 21", "02 0c 00 61 00 0f 00 10 00 11 00 12"), v,
         lines(
             "IPCP", 12,
             "\n\t  IP-Comp Option (0x02), length 12: IP Header Compression (0x61): (length bogus, should be >= 14)")},
        {"IPCP suboption too long", packet("80 21", "02 10 00 61 00 0f 00 10 00 11 00 12 00 13 01 05"), v,
         lines("IPCP", 16,
               "\n\t  IP-Comp Option (0x02), length 16: IP Header Compression (0x61):"
               "\n\t    TCP Space 15, non-TCP Space 16, maxPeriod 17, maxTime 18, maxHdr 19"
               "\n\t      Suboptions, length 2\n\t\tRTP-Compression Suboption #1, length 5"
               " [remaining suboptions length 2 < 5] (invalid)")},
        {"IPCP unknown option", packet("80 21", "05 03 aa"), v,
         lines("IPCP", 3, "\n\t  unknown Option (0x05), length 3\n\t    0x0000:  aa")},
        {"IP6CP interface identifier", packet("80 57", "01 0a 02 00 00 ff fe 00 00 01"), v,
         lines("IP6CP", 10, "\n\t  Interface-ID Option (0x01), length 10: 0200:00ff:fe00:0001")},
        {"IP6CP interface identifier not captured", packet("80 57", "01 0a 02 00 00 ff fe 00 00 01"), v,
         lines("IP6CP", 10, "\n\t  Interface-ID Option (0x01), length 10[|ip6cp]"), std::nullopt, std::nullopt, 15},
        {"CCP BSD compression, MVRCA and Deflate", packet("80 fd", "15 03 2f 18 04 a5 03 1a 04 78 00"), v,
         lines("CCP", 11,
               "\n\t  BSD-Comp Option (0x15), length 3: Version: 1, Dictionary Bits: 15"
               "\n\t  MVRCA Option (0x18), length 4: Features: 2, PxP: Enabled, History: 5, #CTX-ID: 3"
               "\n\t  Deflate Option (0x1a), length 4: Window: 7K, Method: zlib (0x8), MBZ: 0, CHK: 0")},
        {"CCP unknown option", packet("80 fd", "fe 02"), v, lines("CCP", 2, "\n\t  Unknown Option (0xfe), length 2")},
        {"BACP favored peer", packet("c0 2b", "01 06 12 34 56 78"), v,
         lines("BACP", 6, "\n\t  Favored-Peer Option (0x01), length 6: Magic-Num 0x12345678")},
    });
}

TEST(ppp_control, chap_and_pap)
{
    const bytes value = from_hex("00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f");
    const bytes challenge = concat({from_hex("c2 23 01 01 00 19 10"), value, text("peer")});
    const bytes auth_request = concat({from_hex("c0 23 01 02 00 0e 04"), text("user"), from_hex("04"), text("pass")});
    run_ppp_cases({
        {"CHAP challenge",
         challenge,
         {},
         "CHAP, Challenge (0x01), id 1, Value 000102030405060708090a0b0c0d0e0f, Name peer"},
        {"CHAP success",
         concat({from_hex("c2 23 03 07 00 07"), text("OK!")}),
         {},
         "CHAP, Success (0x03), id 7, Msg OK!"},
        {"CHAP unknown code", from_hex("c2 23 09 01 00 04"), {}, "CHAP, unknown (0x09), id 1"},
        {"CHAP value longer than the packet", from_hex("c2 23 01 01 00 08 09 aa"), {}, "CHAP, Challenge (0x01), id 1"},
        {"CHAP length below what was read runs to the packet's end",
         concat({from_hex("c2 23 02 01 00 04 01 aa"), text("x")}),
         {},
         "CHAP, Response (0x02), id 1, Value aa, Name x (invalid)"},
        // The name is held to the PPP payload, not to the bytes after it.
        {"CHAP name past the payload, more bytes after it",
         concat({from_hex("c2 23 01 01 00 1c 10"), value, text("peer"), text("zzz")}),
         {},
         "CHAP, Challenge (0x01), id 1, Value 000102030405060708090a0b0c0d0e0f, Name peer (invalid)",
         std::nullopt,
         2 + 21 + 4},
        {"CHAP name cut by the capture",
         challenge,
         {},
         "CHAP, Challenge (0x01), id 1, Value 000102030405060708090a0b0c0d0e0f, Name pe [|ppp]",
         std::nullopt,
         std::nullopt,
         challenge.size() - 2},
        {"CHAP message past the payload, more bytes after it",
         concat({from_hex("c2 23 04 07 00 09"), text("OK!"), text("zz")}),
         {},
         "CHAP, Fail (0x04), id 7, Msg OK! (invalid)",
         std::nullopt,
         2 + 4 + 3},
        {"CHAP empty", from_hex("c2 23"), {}, " (invalid)"},
        {"CHAP shorter than its header", from_hex("c2 23 01 01"), {}, " (invalid)"},
        {"PAP request", auth_request, {}, "PAP, Auth-Req (0x01), id 2, Peer user, Name pass"},
        {"PAP length beyond the payload",
         from_hex("c0 23 01 02 00 20 04"),
         {},
         "PAP, Auth-Req (0x01), id 2, length 32 > packet size"},
        {"PAP length below the header",
         from_hex("c0 23 01 02 00 03"),
         {},
         "PAP, Auth-Req (0x01), id 2, length 3 < PAP header length"},
        {"PAP request too short", from_hex("c0 23 01 02 00 05 00"), {}, "PAP, Auth-Req (0x01), id 2 (invalid)"},
        {"PAP password longer than the packet",
         concat({from_hex("c0 23 01 02 00 0a 04"), text("user"), from_hex("05")}),
         {},
         "PAP, Auth-Req (0x01), id 2, Peer user"},
        {"PAP acknowledgement",
         concat({from_hex("c0 23 02 02 00 07 02"), text("ok")}),
         {},
         "PAP, Auth-ACK (0x02), id 2, Msg ok"},
        {"PAP acknowledgement too short", from_hex("c0 23 03 02 00 04"), {}, "PAP, Auth-NACK (0x03), id 2 (invalid)"},
        {"PAP shorter than its header", from_hex("c0 23 01"), {}, " (invalid)"},
        {"PAP empty", from_hex("c0 23"), {}, " (invalid)"},
    });
}
