#include "tests/capture/filter/filter_fixture.h"

#include "capture/filter/scanner.h"

#include <string>

using namespace filter_test;

namespace
{

std::string token_text(int token, const token_value& value)
{
    auto text = [&](const char* kind) { return std::string(kind) + "(" + (value.text ? value.text : "null") + ")"; };
    switch (token) {
    case TOKEN_NUMBER:
        return "NUMBER(" + std::to_string(value.number) + ")";
    case TOKEN_NAME:
        return text("NAME");
    case TOKEN_MAC_TEXT:
        return text("MAC");
    case TOKEN_IPV4_TEXT:
        return text("IPV4");
    case TOKEN_IPV6_TEXT:
        return text("IPV6");
    case TOKEN_ARCNET_TEXT:
        return text("ARCNET");
    case TOKEN_SCAN_ERROR:
        return "ERROR";
    case TOKEN_GE:
        return ">=";
    case TOKEN_LE:
        return "<=";
    case TOKEN_NE:
        return "!=";
    case TOKEN_LSH:
        return "<<";
    case TOKEN_RSH:
        return ">>";
    case TOKEN_AND:
        return "AND";
    case TOKEN_OR:
        return "OR";
    case TOKEN_HOST:
        return "HOST";
    case TOKEN_LEN:
        return "LEN";
    case TOKEN_RNR:
        return "RNR";
    case protocol_token(PROTO_IP):
        return "IP";
    case protocol_token(PROTO_ICMP):
        return "ICMP";
    case protocol_token(PROTO_TCP):
        return "TCP";
    case protocol_token(PROTO_LINK):
        return "LINK";
    case protocol_token(PROTO_ESIS):
        return "ESIS";
    default:
        if (token < 256)
            return std::string(1, static_cast<char>(token));
        return "T" + std::to_string(token);
    }
}

// The tokens of text, blank-separated, and the recorded error after " | ".
std::string scan_all(const char* text)
{
    compiler_fixture f;
    filter_scanner scanner;
    filter_scanner_init(&scanner, text, &f.state);
    std::string result;
    token_value value{};
    for (int token; (token = scan_filter_token(&value, &scanner)) != TOKEN_END;) {
        if (!result.empty())
            result += ' ';
        result += token_text(token, value);
    }
    if (f.state.error_set)
        result += std::string(" | ") + f.handle->errbuf;
    return result;
}

} // namespace

TEST(FilterScanner, LongestMatchThenRuleOrder)
{
    struct row {
        const char* input;
        const char* tokens;
    };
    const row rows[] = {
        {"HOST Tcp host tcp", "NAME(HOST) NAME(Tcp) HOST TCP"},
        {"hosts ip6x", "NAME(hosts) NAME(ip6x)"},
        {"tcp[13]", "TCP [ NUMBER(13) ]"},
        {"ether link wlan es-is esis", "LINK LINK LINK ESIS ESIS"},
        {"123456789012", "MAC(123456789012)"},
        {"1234567890123", "ERROR | number 1234567890123 overflows 32 bits"},
        {"1.2.3.4.5.6 11.22.33.44.55.66", "MAC(1.2.3.4.5.6) MAC(11.22.33.44.55.66)"},
        {"1.2.3.4.5", "NAME(1.2.3.4.5)"},
        {"1.2 1.2.3 10.0.0.0/8", "IPV4(1.2) IPV4(1.2.3) IPV4(10.0.0.0) / NUMBER(8)"},
        {"1:2:3:4:5:6", "MAC(1:2:3:4:5:6)"},
        {"0a-1b-2c-3d-4e-5f 000a.0b0c.0d0e", "MAC(0a-1b-2c-3d-4e-5f) MAC(000a.0b0c.0d0e)"},
        {"1:2:3:4:5:6:7:8 1::", "IPV6(1:2:3:4:5:6:7:8) IPV6(1::)"},
        {"1:2:3:4:5:6:7", "MAC(null) NUMBER(7) | bogus ethernet address 1:2:3:4:5:6:"},
        {"aa:bb:cc:dd:ee:ff:", "MAC(null) | bogus ethernet address aa:bb:cc:dd:ee:ff:"},
        {"::ffff:1.2.3.4 ::", "IPV6(::ffff:1.2.3.4) IPV6(::)"},
        {"fe80::1%eth0", "IPV6(fe80::1) % NAME(eth0)"},
        {"1:2:3:4:5:6:7:8:9", "MAC(null) NUMBER(9) | bogus ethernet address 1:2:3:4:5:6:7:8:"},
        {"08", "ERROR | number 08 contains non-octal digit"},
        {"4294967295 0xffffffff 03777777777", "NUMBER(4294967295) NUMBER(4294967295) NUMBER(536870911)"},
        // Twelve digits are a MAC address, even when they read as octal.
        {"037777777777", "MAC(037777777777)"},
        {"4294967296", "ERROR | number 4294967296 overflows 32 bits"},
        {"0x100000000", "ERROR | number 0x100000000 overflows 32 bits"},
        {"0 00 0x0", "NUMBER(0) NUMBER(0) NUMBER(0)"},
        {"0x 0xg 123abc", "NAME(0x) NAME(0xg) NAME(123abc)"},
        {"a_", "NAME(a) ERROR"},
        {"a- b. c-d", "NAME(a) - NAME(b.) NAME(c-d)"},
        {"icmp-echo icmp-echox icmp", "NUMBER(8) NAME(icmp-echox) ICMP"},
        {"icmp6-multicastrouterterm tcp-cwr tcpflags", "NUMBER(153) NUMBER(128) NUMBER(13)"},
        {"\\host \\1.2.3.4 \\a(b", "NAME(host) NAME(1.2.3.4) NAME(a) ( NAME(b)"},
        {"\\ $ _", "ERROR ERROR ERROR"},
        {"$1f $abc", "ARCNET($1f) ARCNET($ab) NAME(c)"},
        {"== = != ! not && and || or", "= = != ! ! AND AND OR OR"},
        {">= <= << >> > <", ">= <= << >> > <"},
        {"len length rulenum rnr", "LEN LEN RNR RNR"},
        {" \t\r\nip\n", "IP"},
        {"\x80", "ERROR"},
    };
    for (const row& r : rows)
        EXPECT_EQ(scan_all(r.input), r.tokens) << r.input;
}

TEST(FilterScanner, OnlyTheFirstErrorIsKept)
{
    EXPECT_EQ(scan_all("08 09"), "ERROR ERROR | number 08 contains non-octal digit");
}

TEST(FilterScanner, ResolverRefusesBogusIpv6Texts)
{
    EXPECT_EQ(scan_all("::1.2.3.999"), "IPV6(null) | bogus IPv6 address ::1.2.3.999");
}

TEST(FilterScanner, NumberConversion)
{
    compiler_fixture f;
    uint32_t value = 0;
    struct row {
        const char* text;
        int status;
        uint32_t value;
    };
    const row rows[] = {
        {"037777777777", 0, 0xffffffff},
        {"0x1F", 0, 31},
        {"017", 0, 15},
        {"99", 0, 99},
        {"0x1g", 1, 0},
        {"018", 2, 0},
        {"9a", 3, 0},
        {"0x", 0, 0},
        // The first offending character decides between a bad digit and overflow.
        {"42949672950", 4, 0},
        {"4294967296x", 4, 0},
        {"42949672x", 3, 0},
    };
    for (const row& r : rows) {
        value = 0;
        EXPECT_EQ(stoulen(r.text, strlen(r.text), &value, &f.state), r.status) << r.text;
        if (r.status == 0) {
            EXPECT_EQ(value, r.value) << r.text;
        }
    }
}
