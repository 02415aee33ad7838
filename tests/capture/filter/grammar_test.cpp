#include "tests/capture/filter/filter_fixture.h"

#include "capture/filter/grammar.h"

#include <map>
#include <string>

using namespace filter_test;

namespace
{

const char* const A = "00:00:00:00:00:0a";
const char* const B = "00:00:00:00:00:0b";

std::string with_macs(const char* pattern)
{
    std::string text;
    for (const char* p = pattern; *p != '\0'; ++p) {
        if (*p == 'A')
            text += A;
        else if (*p == 'B')
            text += B;
        else
            text += *p;
    }
    return text;
}

} // namespace

TEST(FilterGrammar, BareValuesCarryTheQualifiersBeforeThem)
{
    struct row {
        const char* expression;
        const char* same_as;
    };
    const row rows[] = {
        {"ether host A or B", "ether host A or ether host B"},
        {"ether src A or B", "ether src A or ether src B"},
        {"ether src A and not B", "ether src A and not ether src B"},
        {"ether src A or (B and A)", "ether src A or (ether src B and ether src A)"},
        {"ether dst A or not (B or A)", "ether dst A or not (ether dst B or ether dst A)"},
        {"(ether src A or B)", "ether src A or ether src B"},
        {"ether src or dst A", "ether src A or ether dst A"},
        {"ether dst or src A", "ether src A or ether dst A"},
        {"ether src and dst A", "ether src A and ether dst A"},
        {"ip and ether src A or B", "ip and ether src A or ether src B"},
        {"not ether src A or B", "not ether src A or ether src B"},
        {"ether src ((A))", "ether src A"},
    };
    for (const row& r : rows) {
        std::string expression = with_macs(r.expression);
        std::string expected = compile_text(with_macs(r.same_as).c_str());
        ASSERT_EQ(expected.find("error"), std::string::npos) << r.same_as << ": " << expected;
        EXPECT_EQ(compile_text(expression.c_str()), expected) << r.expression;
    }
}

TEST(FilterGrammar, ErrorsOfTheGrammarAndItsVocabularies)
{
    struct row {
        const char* expression;
        const char* error;
    };
    const char* syntax = "can't parse filter expression: syntax error";
    const row rows[] = {
        // Qualifiers before a parenthesis do not reach values after it.
        {"(ether src A) or B", "ethernet address used in non-ether expression"},
        {"ip and A", "ethernet address used in non-ether expression"},
        {"ether src A and not tcp or B", "ethernet address used in non-ether expression"},
        {"ether src A or ip or B", "ethernet address used in non-ether expression"},
        {"A", syntax},
        {"1.2.3.4", syntax},
        {"80", syntax},
        {"not 80", syntax},
        {"tcp 80", syntax},
        {"ip proto tcp", syntax},
        {"ether src or host A", syntax},
        {"host", syntax},
        {"(ip", syntax},
        {"ip)", syntax},
        {"ether host A mask B", syntax},
        {"vlan (ip)", syntax},
        {"byte 4 + 1", syntax},
        {"less (1)", syntax},
        {"host (1 + 2)", syntax},
        {"ip and (80", syntax},
        {"port 1.2.3.4", "'port' modifier applied to IP address"},
        {"portrange 1.2.3.0/24", "'portrange' modifier applied to IP address and prefix length"},
        {"proto 1.2.3.0 mask 255.255.255.0", "'proto' modifier applied to IP address and netmask"},
        {"ip6 proto ::1/64", "'proto' modifier applied to IP address and prefix length "},
        {"proto ::1", "'proto' modifier applied to 'ip6addr/prefixlen"},
        {"protochain 1.2.3.4", "'protochain' modifier applied to IP address"},
        {"type 1", "invalid 802.11 type value 0x01"},
        {"type 12 subtype beacon", "unknown 802.11 type"},
        {"type mgt subtype 0x85", "invalid 802.11 subtype value 0x85"},
        {"type bogus", "unknown 802.11 type name \"bogus\""},
        {"type data subtype bogus", "unknown 802.11 subtype name \"bogus\""},
        {"subtype foo", "unknown 802.11 type name"},
        {"dir sideways", "unknown 802.11 direction"},
        {"reason bogus", "unknown PF reason \"bogus\""},
        {"action bogus", "unknown PF action \"bogus\""},
        {"llc bogus", "unknown LLC type name \"bogus\""},
        // A vocabulary error is recorded before the next token is read.
        {"type 1 08", "invalid 802.11 type value 0x01"},
        {"ether host aa:bb:cc:dd:ee:ff:", "bogus ethernet address aa:bb:cc:dd:ee:ff:"},
    };
    for (const row& r : rows)
        EXPECT_EQ(compile_error(with_macs(r.expression).c_str()), r.error) << r.expression;
}

TEST(FilterGrammar, PrimitivesParseUpToTheirGenerator)
{
    // These reach generators that later work supplies; reaching them shows
    // that the text parsed.
    struct row {
        const char* expression;
        const char* error;
    };
    const row rows[] = {
        {"tcp port 80 and 443", "compiled"},
        {"ip proto \\tcp", "compiled"},
        {"net a or b", "unknown network 'a'"},
        {"net 10.0.0.0/8", "compiled"},
        {"net 10.0.0.0 mask 255.0.0.0", "compiled"},
        {"ip6 net 2001:db8::/32", "compiled"},
        {"wlan type data", "802.11 link-layer types supported only on 802.11"},
        {"link type data subtype qos-data", "802.11 link-layer types supported only on 802.11"},
        {"subtype beacon", "802.11 link-layer types supported only on 802.11"},
        {"dir TODS", "frame direction supported only with 802.11 headers"},
        {"dir 7", "frame direction supported only with 802.11 headers"},
        {"reason 99", "reason supported only on PF linktype"},
        {"on eth0", "ifname supported only on PF linktype"},
        {"vlan", "compiled"},
        {"vlan 100", "compiled"},
        {"vlan ((4096))", "VLAN tag 4096 greater than maximum 4095"},
        {"mpls and ip", "compiled"},
        {"pppoes 3", "compiled"},
        {"geneve", "compiled"},
        {"byte 4 & 0x40", "compiled"},
        {"ip broadcast", "compiled"},
        {"multicast", "compiled"},
        {"vpi > 5", "'vpi' supported only on raw ATM"},
        {"vci (1 or 2)", "'vci' supported only on raw ATM"},
        {"lane", "'lane' supported only on raw ATM"},
        {"fisu", "'fisu' supported only on MTP2"},
        {"sio != 3", "'sio' supported only on SS7"},
        {"2 * 3 % 4 + 1 = 2", "compiled"},
        {"ether host $1f", "aid supported only on ARCnet"},
        {"$1f", "can't parse filter expression: syntax error"},
        {"inbound", "compiled"},
    };
    for (const row& r : rows)
        EXPECT_EQ(compile_error(r.expression), r.error) << r.expression;
}

namespace
{

// Arithmetic generators that write down what they were asked to build.
std::map<const arith_expr*, std::string> arith_texts;
std::string arith_calls;
std::string last_relation;

arith_expr* new_arith(compiler_state* state, const std::string& text)
{
    arith_expr* a = static_cast<arith_expr*>(cg_pool_alloc(state, sizeof(arith_expr)));
    arith_texts[a] = text;
    return a;
}

arith_expr* record_constant(compiler_state* state, uint32_t n)
{
    arith_calls += std::to_string(n) + " ";
    return new_arith(state, std::to_string(n));
}

arith_expr* record_length(compiler_state* state)
{
    arith_calls += "len ";
    return new_arith(state, "len");
}

arith_expr* record_load(compiler_state* state, int protocol, arith_expr* index, int size)
{
    arith_calls += "load ";
    return new_arith(state,
                     "p" + std::to_string(protocol) + "[" + arith_texts[index] + ":" + std::to_string(size) + "]");
}

std::string operator_text(int code)
{
    switch (code) {
    case BPF_ADD:
        return "+";
    case BPF_SUB:
        return "-";
    case BPF_MUL:
        return "*";
    case BPF_DIV:
        return "/";
    case BPF_MOD:
        return "%";
    case BPF_AND:
        return "&";
    case BPF_OR:
        return "|";
    case BPF_XOR:
        return "^";
    case BPF_LSH:
        return "<<";
    default:
        return ">>";
    }
}

arith_expr* record_binary(compiler_state* state, int code, arith_expr* a0, arith_expr* a1)
{
    arith_calls += operator_text(code) + " ";
    return new_arith(state, "(" + arith_texts[a0] + " " + operator_text(code) + " " + arith_texts[a1] + ")");
}

arith_expr* record_negate(compiler_state* state, arith_expr* a)
{
    arith_calls += "neg ";
    return new_arith(state, "-" + arith_texts[a]);
}

cg_block* record_relation(compiler_state* state, int code, arith_expr* a0, arith_expr* a1, int reversed)
{
    const char* relation = code == BPF_JEQ ? "=" : code == BPF_JGT ? ">" : ">=";
    last_relation = arith_texts[a0] + (reversed ? " !" : " ") + relation + " " + arith_texts[a1];
    arith_calls += "rel ";
    return gen_always_true(state);
}

const arith_generators recording = {record_constant, record_length, record_load,
                                    record_binary,   record_negate, record_relation};

// The relation the text parsed to, or "error: " and the message.
std::string parse_arith(const char* text)
{
    compiler_fixture f;
    filter_scanner scanner;
    filter_scanner_init(&scanner, text, &f.state);
    arith_texts.clear();
    arith_calls.clear();
    last_relation.clear();
    if (filter_parse_with(&scanner, &f.state, &recording) != 0)
        return std::string("error: ") + f.handle->errbuf;
    return last_relation;
}

} // namespace

TEST(FilterGrammar, ArithmeticPrecedenceAndTheUnorderedOperators)
{
    struct row {
        const char* text;
        const char* parsed;
    };
    const row rows[] = {
        {"2 * 3 % 4 + 1 = 2", "(2 * (3 % (4 + 1))) = 2"},
        {"1 - 2 ^ 3 - 4 = 0", "(1 - (2 ^ (3 - 4))) = 0"},
        {"1 + 2 * 3 = 7", "(1 + (2 * 3)) = 7"},
        {"1 - 2 - 3 > 0", "((1 - 2) - 3) > 0"},
        {"1 | 2 & 3 << 4 + 5 * 6 >= 0", "(1 | (2 & (3 << (4 + (5 * 6))))) >= 0"},
        {"6 / 3 >> 1 < 1", "((6 / 3) >> 1) !>= 1"},
        {"-2 % 3 = 1", "-(2 % 3) = 1"},
        {"-2 * 3 != 1", "(-2 * 3) != 1"},
        {"- - len <= 1", "--len !> 1"},
        {"(1 + 2) * 3 = 9", "((1 + 2) * 3) = 9"},
        {"((1)) + 2 = 3", "(1 + 2) = 3"},
        {"(len > 5)", "len > 5"},
        {"((len) > (5))", "len > 5"},
        {"ip[2:2] & 0xf0 = 0x40", "(p2[2:2] & 240) = 64"},
        {"tcp[tcpflags] & (tcp-syn | tcp-ack) != 0", "(p6[13:1] & (2 | 16)) != 0"},
        {"ether[ip[0] + 1 : 4] = 1", "p1[(p2[0:1] + 1):4] = 1"},
        {"len % 2 * 3 = 0", "(len % (2 * 3)) = 0"},
    };
    for (const row& r : rows)
        EXPECT_EQ(parse_arith(r.text), r.parsed) << r.text;
}

TEST(FilterGrammar, ArithmeticIsBuiltInTheOrderOfTheText)
{
    EXPECT_EQ(parse_arith("2 * 3 % 4 + 1 = 2"), "(2 * (3 % (4 + 1))) = 2");
    EXPECT_EQ(arith_calls, "2 3 4 1 + % * 2 rel ");
    EXPECT_EQ(parse_arith("1 + 2 + 3 > len"), "((1 + 2) + 3) > len");
    EXPECT_EQ(arith_calls, "1 2 + 3 + len rel ");
}

TEST(FilterGrammar, RelationsCombineWithOtherTerms)
{
    EXPECT_EQ(parse_arith("len > 1 and 2 < 3"), "2 !>= 3");
    EXPECT_EQ(arith_calls, "len 1 rel 2 3 rel ");
    EXPECT_EQ(parse_arith("not (len = 1) or (2 = 2)"), "2 = 2");
    EXPECT_EQ(parse_arith("len = 1 = 2"), "error: can't parse filter expression: syntax error");
    EXPECT_EQ(parse_arith("len + = 2"), "error: can't parse filter expression: syntax error");
    EXPECT_EQ(parse_arith("ip[1:] = 2"), "error: can't parse filter expression: syntax error");
    EXPECT_EQ(parse_arith("host[1] = 2"), "error: can't parse filter expression: syntax error");
    EXPECT_EQ(parse_arith("ip[0]"), "error: can't parse filter expression: syntax error");
    EXPECT_EQ(parse_arith("len"), "error: can't parse filter expression: syntax error");
    EXPECT_EQ(parse_arith("(len)"), "error: can't parse filter expression: syntax error");
}
