#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "dissect/core/address_texts.h"
#include "dissect/core/context.h"
#include "dissect/lower/decnet.h"
#include "tests/dissect/lower/pseudo_header_test.h"
#include "tests/support/dissect_runner.h"
#include "tests/support/frames.h"

using dissect_test::options;
using dissect_test::run_cases;
using dissect_test::runner;
using frames::bytes;
using frames::concat;
using frames::from_hex;
using pseudo_header_test::le16;

namespace
{

// A message: the length field, then the routing header and what follows.
bytes decnet(const bytes& rest, std::optional<uint16_t> packet_length = {})
{
    return concat({le16(packet_length.value_or(static_cast<uint16_t>(rest.size()))), rest});
}

// Short data header from 3.1 to 1.2.
bytes short_data(const bytes& nsp, uint8_t flags = 0x02, uint8_t visits = 0x05)
{
    return concat({{flags}, le16(0x0402), le16(0x0c01), {visits}, nsp});
}

// NSP header from link 2 to link 1, then the words given.
bytes nsp(uint8_t flags, const bytes& rest = {})
{
    return concat({{flags}, le16(1), le16(2), rest});
}

bytes words(std::initializer_list<uint16_t> values)
{
    bytes out;
    for (uint16_t v : values)
        out = concat({out, le16(v)});
    return out;
}

// The default printer's hex and ASCII lines.
std::string dumped(const bytes& data)
{
    std::string out;
    for (size_t line = 0; line < data.size(); line += 16) {
        char text[32];
        snprintf(text, sizeof text, "\n\t0x%04zx:  ", line);
        std::string hex;
        std::string ascii;
        for (size_t i = line; i < data.size() && i < line + 16; ++i) {
            char byte[4];
            snprintf(byte, sizeof byte, "%02x", data[i]);
            if (i != line && (i - line) % 2 == 0)
                hex += ' ';
            hex += byte;
            ascii += (data[i] >= 0x20 && data[i] < 0x7f) ? static_cast<char>(data[i]) : '.';
        }
        hex.resize(39, ' ');
        out += text + hex + "  " + ascii;
    }
    return out;
}

struct call_case {
    const char* what;
    bytes data;
    std::string expected;
    options opts = {};
    std::optional<uint32_t> captured = {};
};

void run_call_cases(const std::vector<call_case>& cases)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        runner r(c.opts);
        const bytes kept(c.data.begin(), c.data.begin() + c.captured.value_or(static_cast<uint32_t>(c.data.size())));
        const auto length = static_cast<uint32_t>(c.data.size());
        EXPECT_EQ(r.call(kept,
                         [&](dissect_context* ctx, const uint8_t* p) {
                             decnet_print(ctx, {p, length});
                         }),
                  c.expected);
    }
}

// The text of a short data message carrying the NSP bytes.
std::string data_text(const bytes& nsp_bytes)
{
    return "3.1 > 1.2 " + std::to_string(6 + nsp_bytes.size()) + " ";
}

call_case nsp_case(const char* what, const bytes& nsp_bytes, const std::string& text)
{
    return {what, decnet(short_data(nsp_bytes)), data_text(nsp_bytes) + text};
}

} // namespace

TEST(decnet, routing_header)
{
    const options v{.verbose = 1};
    const bytes seg = nsp(0x60, words({5}));
    const bytes long_header = concat({{0x26}, bytes(6, 0), le16(0x0402), bytes(6, 0), le16(0x0c01), {0, 9}, {0, 0}});
    const bytes future = decnet(concat({{0x40}, bytes(5, 0x41)}));
    const bytes unknown = decnet(concat({{0x04}, bytes(5, 0)}));
    run_call_cases({
        {"4 bytes", bytes(4, 0), " (length 4 < 6) (invalid)"},
        {"packet length below 6", decnet(short_data(seg), 5), " (pktlen 5 < 6) (invalid)"},
        {"packet length beyond the frame", concat({decnet(short_data(seg), 100), bytes(45, 0)}),
         " (pktlen 100 > 60) (invalid)"},
        {"short header", decnet(short_data(seg)), "3.1 > 1.2 13 data 2>1 seg 5 "},
        {"short header -v", decnet(short_data(seg, 0x3a)), "3.1 > 1.2 13 RQR RTS IE 6 hops data 2>1 seg 5 ", v},
        {"trailing bytes beyond the packet length", concat({decnet(short_data(seg)), bytes(3, 0xff)}),
         "3.1 > 1.2 13 data 2>1 seg 5 "},
        {"padding -v", decnet(concat({from_hex("83 00 00"), short_data(seg)})),
         "[pad:3] 3.1 > 1.2 16 6 hops data 2>1 seg 5 ", v},
        {"padding longer than the message", decnet(from_hex("85 00 00 00 00 00")), "[pad:5]  (length 6 < 7) (invalid)",
         v},
        {"padding leaves less than a short header", decnet(from_hex("83 00 00 02 01 04 00")),
         " (length 4 < 6) (invalid)"},
        {"padding not captured", decnet(concat({from_hex("85 00 00 00 00"), short_data(seg)})), " [|decnet]", {}, 5},
        {"long header", decnet(concat({long_header, seg})), "3.1 > 1.2 28 IE 9 hops data 2>1 seg 5 ", v},
        {"long header too short", decnet(bytes(long_header.begin(), long_header.end() - 1)),
         " (length 20 < 21) (invalid)"},
        {"long header not captured", decnet(concat({long_header, seg})), " [|decnet]", {}, 20},
        {"future version", future, "future-version-decnet" + dumped(bytes(future.begin(), future.begin() + 6))},
        {"future version with -q still dumps",
         future,
         "future-version-decnet" + dumped(bytes(future.begin(), future.begin() + 6)),
         {.quiet = 1}},
        {"unknown data form", unknown,
         "unknown message flags under mask" + dumped(bytes(unknown.begin(), unknown.begin() + 6))},
    });
    run_cases({
        {"through the ethertype",
         {frames::ethernet({.type = 0x6003}, decnet(short_data(seg)))},
         {},
         "3.1 > 1.2 13 data 2>1 seg 5 \n"},
    });
}

TEST(decnet, control_messages)
{
    const bytes init = concat({{0x01}, le16(0x0c01), {0x06}, le16(1498), {2, 0, 0}, le16(15), {0}});
    const bytes router_hello =
        concat({{0x0b, 2, 0, 0}, bytes(4, 0), le16(0x0c01), {0x61}, le16(1498), {64, 0}, le16(15), {0}});
    bytes endnode_hello = concat({{0x0d, 2, 0, 0},
                                  bytes(4, 0),
                                  le16(0x0c01),
                                  {0x03},
                                  le16(1498),
                                  bytes(13, 0),
                                  le16(0x0402),
                                  le16(10),
                                  {0, 0x08}});
    const bytes segment = concat({le16(2), le16(1), le16(5 | 2 << 10)});
    const bytes unknown = decnet(from_hex("0f 01 02 03 04 05"));
    run_call_cases({
        {"initialization", decnet(init), "init l1rout verif src 3.1blksize 1498 vers 2 eco 0 ueco 0 hello 15"},
        {"initialization too short", decnet(bytes(init.begin(), init.end() - 1)), "init  (invalid)"},
        {"initialization not captured", decnet(init), "init  [|decnet]", {}, 12},
        {"verification", decnet(from_hex("03 01 0c 0f 00 00")), "verification src 3.1 fcnval 17"},
        {"test", decnet(from_hex("05 01 0c aa 00 00")), "test src 3.1 data 252"},
        {"level-1 routing, 6 bytes after the header", decnet(concat({from_hex("07 01 0c 00"), segment})),
         "lev-1-routing src 3.1 "},
        {"level-1 routing, 8 bytes after the header", decnet(concat({from_hex("07 01 0c 00"), segment, le16(0)})),
         "lev-1-routing src 3.1 {ids 1-3 cost 5 hops 2} "},
        {"level-2 routing stops at a count above 1024",
         decnet(concat({from_hex("09 01 0c 00"), segment, le16(2000), le16(1), le16(1), segment, le16(0)})),
         "lev-2-routing src 3.1 {areas 1-3 cost 5 hops 2} "},
        {"router hello", decnet(router_hello),
         "router-hello l2rout nomcast blo vers 2 eco 0 ueco 0 src 3.1 blksize 1498 pri 64 hello 15"},
        {"router hello of 17 bytes", decnet(bytes(router_hello.begin(), router_hello.end() - 1)),
         "router-hello  (invalid)"},
        {"end-node hello", decnet(endnode_hello),
         "endnode-hello endnode vers 2 eco 0 ueco 0 src 3.1 blksize 1498 rtr 1.2 hello 10 data 10"},
        {"end-node hello cut", decnet(endnode_hello), "endnode-hello endnode  [|decnet]", {}, 20},
        {"unknown control message", unknown, "unknown control message" + dumped(from_hex("0f 01 02 03 04 05"))},
    });
}

TEST(decnet, nsp)
{
    run_call_cases({
        nsp_case("4 bytes", bytes(4, 0), " (nsplen 4 < 5) (invalid)"),
        nsp_case("data, segment only", nsp(0x60, words({5})), "data 2>1 seg 5 "),
        nsp_case("data with both acknowledgements", nsp(0x00, words({0x8003, 0xa002, 0x0007})),
                 "data 2>1 ack 3 oack 2 seg 7 "),
        nsp_case("data with negative ones", nsp(0x20, words({0x9003, 0xb001, 0x0007})), "data 2>1 nak 3 onak 1 seg 7 "),
        nsp_case("data, the second word is the segment", nsp(0x40, words({0x8003, 0x0007})), "data 2>1 ack 3 seg 7 "),
        nsp_case("bit 15 alone makes a second word", nsp(0x00, words({0x8003, 0x8001, 0x0007})),
                 "data 2>1 ack 3 oack 1 seg 7 "),
        nsp_case("data cut after a nak", concat({nsp(0x00, words({0x9003})), {0}}), "data 2>1 nak 3  (invalid)"),
        nsp_case("data without a segment", nsp(0x00, {0}), "data 2>1  (invalid)"),
        nsp_case("data cut after two words", nsp(0x00, words({0x8003, 0xa002})), "data 2>1 ack 3 oack 2  (invalid)"),
        nsp_case("interrupt", nsp(0x30, words({0x8001, 0x8001, 0x0004})), "intr ack 1 ackdat 1 seg 4 "),
        nsp_case("interrupt, negative other", nsp(0x30, words({0x8001, 0xb002, 0x0004})), "intr ack 1 nakdat 2 seg 4 "),
        nsp_case("link service, send", nsp(0x10, concat({words({3, 0, 0}), {0x02, 4}})),
                 "link-service 2>1 seg 3 dat seg count 4 send-data "),
        nsp_case("link service, do not send", nsp(0x10, concat({words({3, 0, 0}), {0x01, 4}})),
                 "link-service 2>1 seg 3 dat seg count 4 donotsend-data "),
        nsp_case("link service, reserved modification", nsp(0x10, concat({words({3, 0, 0}), {0x03, 4}})),
                 "link-service 2>1 seg 3 dat seg count 4 reserved-fcmod? 3"),
        nsp_case("link service, interrupt request", nsp(0x10, concat({words({0x8001, 0x8002, 3}), {0x04, 4}})),
                 "link-service 2>1 ack 1 ackdat 2 seg 3 intr req count 4 "),
        nsp_case("link service, reserved interpretation", nsp(0x10, concat({words({3, 0, 0}), {0x08, 4}})),
                 "link-service 2>1 seg 3 reserved-fcval-int? 8"),
        nsp_case("link service of 12 bytes", nsp(0x10, concat({words({3, 0, 0}), {0x02}})),
                 "link-service 2>1  (invalid)"),
        nsp_case("reserved data subtype", nsp(0x50), "reserved-subtype? 50 2 > 1"),
        nsp_case("data acknowledgement", nsp(0x04, words({0x8005, 0xa006})), "data-ack 2>1 ack 5 oack 6 "),
        nsp_case("data acknowledgement without an ack", nsp(0x04, words({0x0005, 0xa006})), "data-ack 2>1 "),
        nsp_case("data acknowledgement of 8 bytes", nsp(0x04, concat({words({0x8005}), {0}})),
                 "data-ack 2>1  (invalid)"),
        nsp_case("other-data acknowledgement", nsp(0x14, words({0x9005, 0xb006})), "ils-ack 2>1 nak 5 nakdat 6 "),
        nsp_case("connect acknowledgement", nsp(0x24), "conn-ack 1"),
        nsp_case("reserved acknowledgement", nsp(0x34), "reserved-acktype? 34 2 > 1"),
        nsp_case("connect initiate", nsp(0x18, concat({{0x05, 0x02}, le16(1500)})),
                 "conn-initiate 2>1 seg ver 4.0 segsize 1500 "),
        nsp_case("retransmitted connect initiate", nsp(0x68, concat({{0x09, 0x01}, le16(1500)})),
                 "retrans-conn-initiate 2>1 msg ver 3.1 segsize 1500 "),
        nsp_case("connect initiate of 8 bytes", nsp(0x18, {0x05, 0x02, 0x00}), "conn-initiate 2>1  (invalid)"),
        nsp_case("connect confirm", nsp(0x28, concat({{0x01, 0x03}, le16(1500), {3}})),
                 "conn-confirm 2>1 ver 4.1 segsize 1500 optlen 3 "),
        nsp_case("connect confirm of 9 bytes", nsp(0x28, concat({{0x01, 0x03}, le16(1500)})),
                 "conn-confirm 2>1  (invalid)"),
        nsp_case("disconnect initiate, unnamed reason", nsp(0x38, concat({le16(40), {0}})),
                 "disconn-initiate 2>1 reason-40 "),
        nsp_case("disconnect initiate", nsp(0x38, concat({le16(9), {2}})), "disconn-initiate 2>1 user abort optlen 2 "),
        nsp_case("disconnect initiate of 7 bytes", nsp(0x38, le16(9)), "disconn-initiate 2>1  (invalid)"),
        nsp_case("disconnect confirm", nsp(0x48, le16(42)), "disconn-confirm 2>1 disconnect complete "),
        // The reason is not read from the frame's padding after the message.
        {"disconnect confirm without its reason", concat({decnet(short_data(nsp(0x48))), le16(42)}),
         data_text(nsp(0x48)) + "disconn-confirm 2>1  (invalid)"},
        nsp_case("reserved control", nsp(0x78), "reserved-ctltype? 78 2 > 1"),
        nsp_case("reserved type", nsp(0x0c), "reserved-type? c 2 > 1"),
    });
}

TEST(decnet, address_text)
{
    runner r;
    for (const auto& [address, text] :
         std::vector<std::pair<uint16_t, std::string>>{{0x0c01, "3.1"}, {0xffff, "63.1023"}, {0, "0.0"}}) {
        const char* made = dnnum_string(&r.context(), address);
        EXPECT_EQ(made, text);
        free(const_cast<char*>(made));
    }
}
