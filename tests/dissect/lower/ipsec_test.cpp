#include <gtest/gtest.h>

#include "dissect/core/context.h"
#include "dissect/lower/ipsec.h"
#include "tests/dissect/lower/tunnel_test.h"

using dissect_test::runner;
using frames::bytes;
using frames::concat;
using frames::from_hex;
using tunnel_test::printer_case;

namespace
{

// next header, payload length, reserved, SPI, sequence number, ICV
bytes ah_header(uint8_t payload_length, const std::string& reserved = "0000")
{
    bytes icv;
    for (uint32_t i = 1; (payload_length + 2u) * 4u >= 12 + i; ++i)
        icv.push_back(static_cast<uint8_t>(i));
    return concat({{253, payload_length}, from_hex(reserved), from_hex("00000100 00000005"), icv});
}

struct ah_case {
    const char* what;
    bytes data;
    dissect_test::options opts;
    std::string expected;
    int result; // what ah_print returned; -1 when it unwound
    std::optional<size_t> captured;
};

const std::string route = "IP 192.0.2.1 > 192.0.2.2: ";

std::string dissect_over_ipv4(uint8_t protocol, const bytes& payload, const dissect_test::options& opts = {})
{
    runner r(opts);
    return r.dissect({frames::ethernet({}, frames::ipv4({.protocol = protocol}, payload))});
}

// A minimal encapsulation header with its checksum filled in.
bytes minimal_encapsulation(bool with_source)
{
    bytes header = concat({from_hex(with_source ? "0480 0000" : "0400 0000"), from_hex("0a000001")});
    if (with_source)
        header = concat({header, from_hex("0a000002")});
    const uint16_t sum = frames::checksum(header);
    header[2] = static_cast<uint8_t>(sum >> 8);
    header[3] = static_cast<uint8_t>(sum);
    return header;
}

} // namespace

TEST(ipsec, authentication_header)
{
    const std::string icv = "0102030405060708090a0b0c";
    const std::vector<ah_case> cases = {
        {"24-byte header", ah_header(4), {}, "AH(spi=0x00000100,seq=0x5,icv=0x" + icv + "): ", 24, std::nullopt},
        {"-v",
         ah_header(4),
         {.verbose = 1},
         "AH(length=4(24-bytes),spi=0x00000100,seq=0x5,icv=0x" + icv + "): ",
         24,
         std::nullopt},
        // An 8-byte header has no room for the sequence number after the SPI.
        {"8-byte header", ah_header(0), {}, "AH(spi=0x00000100, (invalid)): ", 8, std::nullopt},
        {"12-byte header", ah_header(1), {}, "AH(spi=0x00000100,seq=0x5,icv=0x): ", 12, std::nullopt},
        {"reserved field set",
         ah_header(1, "00ff"),
         {},
         "AH(reserved=0xff[MustBeZero],spi=0x00000100,seq=0x5,icv=0x): ",
         12,
         std::nullopt},
        {"ICV cut", ah_header(4), {}, "AH(spi=0x00000100,seq=0x5,icv=0x0102 [|ah]", -1, 14},
        {"sequence number cut", ah_header(4), {}, "AH(spi=0x00000100, [|ah]", -1, 10},
    };
    for (const ah_case& c : cases) {
        runner r(c.opts);
        bytes data = c.data;
        if (c.captured)
            data.resize(*c.captured);
        int result = -1;
        EXPECT_EQ(r.call(data,
                         [&](dissect_context* ctx, const uint8_t* p) {
                             result = ah_print(ctx, {p, static_cast<uint32_t>(c.data.size())});
                         }),
                  c.expected)
            << c.what;
        EXPECT_EQ(result, c.result) << c.what;
    }
}

TEST(ipsec, authentication_header_in_the_ip_chain)
{
    // The demultiplexer goes on after the AH with its next header.
    const bytes payload = concat({ah_header(4), bytes(4, 0)});
    EXPECT_EQ(dissect_over_ipv4(51, payload),
              route + "AH(spi=0x00000100,seq=0x5,icv=0x0102030405060708090a0b0c):  ip-proto-253 4\n");
    // An 8-byte AH reads no sequence number from the AH after it, which still prints.
    bytes short_first = ah_header(0);
    short_first.resize(8);
    short_first[0] = 51;
    EXPECT_EQ(dissect_over_ipv4(51, concat({short_first, payload})),
              route + "AH(spi=0x00000100, (invalid)): AH(spi=0x00000100,seq=0x5,icv=0x0102030405060708090a0b0c):  "
                      "ip-proto-253 4\n");
}

// A first fragment holds only the start of its datagram: a header it cuts
// goes on in another packet.
TEST(ipsec, headers_a_first_fragment_cuts)
{
    auto first_fragment = [](uint8_t protocol, const bytes& payload, size_t held) {
        return frames::ethernet({}, frames::ipv4({.protocol = protocol, .flags_offset = 0x2000},
                                                 bytes(payload.begin(), payload.begin() + held)));
    };
    const bytes ah = concat({ah_header(4), bytes(4, 0)});
    dissect_test::run_cases({
        {"authentication header", {first_fragment(51, ah, 10)}, {}, route + "AH(spi=0x00000100, [|ah]\n"},
        {"what follows it",
         {first_fragment(51, ah, 26)},
         {},
         route + "AH(spi=0x00000100,seq=0x5,icv=0x0102030405060708090a0b0c):  ip-proto-253 2\n"},
        {"minimal encapsulation", {first_fragment(55, minimal_encapsulation(false), 6)}, {}, route + " [|mobile]\n"},
    });
}

TEST(ipsec, transport_ports_cut_behind_the_authentication_header)
{
    // Behind other headers the addresses belong to another layer: with its
    // ports cut, TCP still names them and UDP does not.
    struct transport_case {
        uint8_t protocol;
        std::string expected;
    };
    const std::vector<transport_case> cases = {
        {6, "192.0.2.1 > 192.0.2.2: [|tcp]"},
        {17, " [|udp]"},
    };
    for (const transport_case& c : cases) {
        bytes header = ah_header(4);
        header[0] = c.protocol;
        const bytes frame = frames::ethernet({}, frames::ipv4({.protocol = 51}, concat({header, bytes(8, 0)})));
        runner r;
        EXPECT_EQ(r.dissect({.data = frame, .captured_length = static_cast<uint32_t>(14 + 20 + 24 + 2)}),
                  route + "AH(spi=0x00000100,seq=0x5,icv=0x0102030405060708090a0b0c): " + c.expected + "\n")
            << int{c.protocol};
    }
}

TEST(ipsec, esp_ipcomp_and_minimal_encapsulation)
{
    const bytes esp = from_hex("00001000 00000002 aa");
    tunnel_test::run_printer_cases(
        {
            {"8 bytes captured", esp, {}, " [|esp]", 40, 8},
            {"9 bytes captured", esp, {}, "ESP(spi=0x00001000,seq=0x2), length 40", 40},
        },
        [](dissect_context* ctx, const uint8_t* p, uint32_t length) {
            esp_print(ctx, {p, length});
        });

    tunnel_test::run_printer_cases(
        {
            {"CPI", from_hex("04 00 1234"), {}, "IPComp(cpi=0x1234)"},
            {"CPI cut", from_hex("04 00 1234"), {}, " [|ipcomp]", std::nullopt, 3},
            {"a header that ends inside the CPI", from_hex("04 00 12"), {}, " (invalid)"},
        },
        [](dissect_context* ctx, const uint8_t* p, uint32_t length) {
            ipcomp_print(ctx, {p, length});
        });

    const bytes short_form = concat({minimal_encapsulation(false), from_hex("45000000")});
    const bytes long_form = minimal_encapsulation(true);
    bytes flipped = short_form;
    flipped[5] ^= 0x01;
    const uint32_t received = static_cast<uint32_t>(short_form[2] << 8 | short_form[3]);
    tunnel_test::run_printer_cases(
        {
            {"no source address", short_form, {}, "mobile: [] "},
            {"no source address, -v", short_form, {.verbose = 1}, "mobile: [] > 10.0.0.1 (oproto=4)"},
            {"source address", long_form, {}, "mobile: [S] "},
            {"source address, -v", long_form, {.verbose = 1}, "mobile: [S] 10.0.0.2 > 10.0.0.1 (oproto=4)"},
            {"a flipped header bit", flipped, {}, "mobile: []  (bad checksum " + std::to_string(received) + ")"},
            {"only the short form captured", short_form, {}, " [|mobile]", 8, 8},
            {"length below 8", short_form, {}, " (invalid)", 7},
        },
        [](dissect_context* ctx, const uint8_t* p, uint32_t length) {
            mobile_print(ctx, {p, length});
        });
}

TEST(ipsec, reached_by_ip_protocol)
{
    EXPECT_EQ(dissect_over_ipv4(50, from_hex("00001000 00000002 aabbccdd")),
              route + "ESP(spi=0x00001000,seq=0x2), length 12\n");
    EXPECT_EQ(dissect_over_ipv4(108, from_hex("04 00 1234 aabbccdd")), route + "IPComp(cpi=0x1234)\n");
    EXPECT_EQ(dissect_over_ipv4(55, concat({minimal_encapsulation(true)})), route + "mobile: [S] \n");
}
