#include <gtest/gtest.h>

#include "dissect/app/ber_internal.h"
#include "dissect/core/span.h"
#include "tests/dissect/app/ber_builders.h"
#include "tests/support/dissect_runner.h"

using frames::bytes;
using frames::from_hex;

namespace
{

struct element_case {
    const char* what;
    bytes data;
    std::string expected;              // what the parse prints, then the element when it parsed
    std::optional<uint32_t> remaining; // else the data size
    std::optional<size_t> captured;
    int names = 0; // 1 for symbolic object names
};

void run_elements(const std::vector<element_case>& cases)
{
    for (const element_case& c : cases) {
        SCOPED_TRACE(c.what);
        dissect_test::options o;
        o.no_name_lookup = c.names ? 0 : 1;
        dissect_test::runner r(o);
        bytes data = c.data;
        if (c.captured)
            data.resize(*c.captured);
        uint32_t remaining = c.remaining ? *c.remaining : static_cast<uint32_t>(c.data.size());
        std::string text = r.call(data, [&](dissect_context* ctx, const uint8_t* p) {
            ctx->protocol_name = "snmp";
            ber_element elem;
            pdu_span r{p, remaining};
            if (ber_parse(ctx, &r, &elem))
                ber_print(ctx, &elem);
        });
        EXPECT_EQ(text, c.expected);
    }
}

} // namespace

TEST(ber, integers_and_counters)
{
    run_elements({
        {"INTEGER of length 0", from_hex("02 00"), "[asnlen=0]"},
        {"0xff is -1", from_hex("02 01 ff"), "-1"},
        {"two bytes, sign extended", from_hex("02 02 80 00"), "-32768"},
        {"five bytes keep their low 32 bits", from_hex("02 05 01 00 00 00 2a"), "42"},
        {"five bytes reaching the top of 32 bits", from_hex("02 05 ff 7f ff ff ff"), "2147483647"},
        {"nine bytes", from_hex("02 09 7f ff ff ff ff 80 00 00 01"), "-2147483647"},
        {"Counter", from_hex("41 02 01 00"), "256"},
        {"TimeTicks of five bytes", from_hex("43 05 01 ff ff ff ff"), "4294967295"},
        {"Counter64", from_hex("46 08 ff ff ff ff ff ff ff ff"), "18446744073709551615"},
    });
}

TEST(ber, kinds)
{
    run_elements({
        {"printable string", from_hex("04 02 41 42"), "\"AB\""},
        {"empty string", from_hex("04 00"), "\"\""},
        {"string with a NUL byte", from_hex("04 02 00 41"), "00_41"},
        {"indefinite length reads as 0", from_hex("04 80"), "\"\""},
        {"Boolean is named, then shown as octets", from_hex("01 01 01"), "[P/U/Boolean]_01"},
        {"Opaque", from_hex("44 02 0a 0b"), "[P/A/Opaque]_0a_0b"},
        {"private primitive", from_hex("c0 01 07"), "[P/P/P-0]_07"},
        {"constructed Set", from_hex("31 00"), "C/U/Set"},
        {"constructed application", from_hex("61 01 05"), "C/A/Counter_05"},
        {"sequence", from_hex("30 03 02 01 00"), "Seq(3)"},
        {"PDU", from_hex("a2 00"), "GetResponse(0)"},
        {"null", from_hex("05 00"), ""},
        {"IpAddress", from_hex("40 04 0a 00 00 01"), "10.0.0.1"},
        {"IpAddress of 5 bytes", from_hex("40 05 0a 00 00 01 02"), "[inetaddr len!=4]10.0.0.1.2"},
        {"noSuchObject", from_hex("80 00"), "[noSuchObject]"},
        {"endOfMibView", from_hex("82 00"), "[endOfMibView]"},
        {"context tag 5 is no exception", from_hex("85 00"), "[BE_ANY!?]"},
    });
}

TEST(ber, malformed)
{
    run_elements({
        {"nothing left", from_hex("04 00"), "[nothing to parse]", 0},
        {"no length byte", from_hex("04"), "[no asnlen]"},
        {"0x82 with one byte left", from_hex("04 82 05"), "[asnlen? 1<2]"},
        {"length past the message", from_hex("04 05 41"), "[len1<asnlen5]"},
        {"length past the enclosing object", from_hex("04 02 41 42"), "[len1<asnlen2]", 3},
        {"long length of five bytes does not wrap", from_hex("04 85 01 00 00 00 01 41"), "[len1<asnlen4294967297]"},
        {"longest four-byte length", from_hex("04 84 ff ff ff ff"), "[len0<asnlen4294967295]"},
        {"universal tag 20", from_hex("14 00"), "[id?P/U/20]"},
        {"long-form tag", from_hex("3f 81 00 00"), "[id?C/U/128]"},
        {"long-form tag cut", from_hex("1f 81"), "[Xtagfield?]"},
        {"long-form tag with leading zero groups", from_hex("1f 80 80 01 01 ff"), "[P/U/Boolean]_ff"},
        {"long-form tag that would wrap to Boolean", from_hex("1f 81 80 80 80 80 01 00"), "[id?P/U/65535]"},
        {"content not captured", from_hex("04 04 41 42 43 44"), " [|snmp]", std::nullopt, 4},
        {"long length not captured", from_hex("04 82 00 01 41"), " [|snmp]", std::nullopt, 3},
        {"identifier not captured", from_hex("04 00"), " [|snmp]", std::nullopt, 0},
    });
}

// The reader moves the caller's span past an element it reads, and leaves
// it where it was when it refuses one: the SNMP walk reads on from there.
TEST(ber, parse_moves_the_span_past_the_element)
{
    struct span_case {
        const char* what;
        bytes data;
        uint32_t remaining;
        bool parsed;
        uint32_t left_after;
    };
    const span_case cases[] = {
        {"plain element, more after it", from_hex("02 01 05 04 00"), 5, true, 2},
        {"long-form length", from_hex("04 81 02 41 42"), 5, true, 0},
        {"long-form tag, read the slow way", from_hex("1f 80 80 01 01 ff 05 00"), 8, true, 2},
        {"element with a note", from_hex("01 01 01"), 3, true, 0},
        {"length past the enclosing object", from_hex("04 02 41 42"), 3, false, 3},
        {"unnamed tag", from_hex("14 00"), 2, false, 2},
    };
    for (const span_case& c : cases) {
        SCOPED_TRACE(c.what);
        dissect_test::runner r;
        r.call(c.data, [&](dissect_context* ctx, const uint8_t* p) {
            ctx->protocol_name = "snmp";
            pdu_span s{p, c.remaining};
            ber_element elem;
            EXPECT_EQ(ber_parse(ctx, &s, &elem), c.parsed);
            EXPECT_EQ(s.left, c.left_after);
            EXPECT_EQ(s.p, p + (c.remaining - c.left_after));
        });
    }
}

TEST(ber, object_identifiers)
{
    using ber_build::oid;
    run_elements({
        {"mib prefix", oid("1.3.6.1.2.1.1.5.0"), "system.sysName.0", std::nullopt, std::nullopt, 1},
        {"mib prefix under -n", oid("1.3.6.1.2.1.1.5.0"), ".1.3.6.1.2.1.1.5.0"},
        {"enterprises", oid("1.3.6.1.4.1.9.9"), "E:cisco.9", std::nullopt, std::nullopt, 1},
        {"enterprises under -n", oid("1.3.6.1.4.1.9.9"), ".1.3.6.1.4.1.9.9"},
        {"largest enterprise number", oid("1.3.6.1.4.1.136.1"), "E:ccur.1", std::nullopt, std::nullopt, 1},
        {"arc above 255 never names a node", oid("1.3.6.1.4.1.265"), "E:265", std::nullopt, std::nullopt, 1},
        {"experimental", oid("1.3.6.1.3.5.1"), "X:5.1", std::nullopt, std::nullopt, 1},
        {"snmpModules", oid("1.3.6.1.6.3.15.1.1.4.0"), "S:snmpUsmMIB.usmMIBObjects.usmStats.usmStatsUnknownEngineIDs.0",
         std::nullopt, std::nullopt, 1},
        {"no prefix: names from the root", oid("1.3.6.1.6.1"), ".iso.org.dod.internet.snmpV2.1", std::nullopt,
         std::nullopt, 1},
        {"unnamed arc leaves the rest as numbers", oid("1.3.6.1.2.1.99.1"), "99.1", std::nullopt, std::nullopt, 1},
        {"first arc above 2", oid("2.100.3"), ".2.100.3", std::nullopt, std::nullopt, 1},
        {"two bytes try no prefix", oid("1.3.6"), ".iso.org.dod", std::nullopt, std::nullopt, 1},
        {"open subidentifier at the end", from_hex("06 02 2b 86"), ".1.3"},
        {"multi-byte subidentifier", oid("1.3.6.1.4.1.2021.4"), "E:2021.4", std::nullopt, std::nullopt, 1},
    });
}

// Texts longer than the printer composes in one piece: what goes out first
// and what follows must keep their order and lose nothing.
TEST(ber, texts_of_many_pieces)
{
    using ber_build::oid;
    using ber_build::tlv;
    std::string arcs;
    for (int i = 0; i < 100; ++i)
        arcs += "." + std::to_string(100000 + i);
    std::string hex = "01";
    std::string opaque = "[P/A/Opaque]";
    for (int i = 1; i < 200; ++i) {
        hex += "_01";
        opaque += "_ab";
    }
    opaque += "_ab";
    const std::string long_text(300, 'a');
    run_elements({
        {"OID of 100 six-digit arcs", oid("1.3" + arcs), ".1.3" + arcs},
        {"... after named arcs", oid("1.3.6.1.2.1.1" + arcs), "system" + arcs, std::nullopt, std::nullopt, 1},
        {"printable string of 300 bytes", tlv(0x04, frames::text(long_text)), "\"" + long_text + "\""},
        {"string of 200 unprintable bytes", tlv(0x04, bytes(200, 0x01)), hex},
        {"Opaque of 200 bytes", tlv(0x44, bytes(200, 0xab)), opaque},
    });
}
