#include "dissect/app/snmp.h"
#include "tests/dissect/app/app_test_support.h"
#include "tests/dissect/app/ber_builders.h"

using app_test::payload_case;
using app_test::verbosity;
using frames::bytes;
using frames::concat;
using frames::from_hex;
using namespace ber_build;

namespace
{

const std::string sys_name = "1.3.6.1.2.1.1.5.0";

bytes bindings(std::initializer_list<bytes> items)
{
    return seq(items);
}

bytes common_pdu(uint8_t type, int64_t status, int64_t index, const bytes& list)
{
    return pdu(type, {integer(17), integer(status), integer(index), list});
}

bytes get_sys_name(uint8_t type = 0)
{
    return common_pdu(type, 0, 0, bindings({varbind(sys_name, null())}));
}

bytes community_message(int64_t version, const std::string& community, const bytes& body)
{
    return seq({integer(version), str(community), body});
}

bytes trap(int64_t generic, int64_t specific)
{
    return pdu(4, {oid("1.3.6.1.4.1.9"), tlv(0x40, from_hex("0a 00 00 01")), integer(generic), integer(specific),
                   tlv(0x43, from_hex("64")), bindings({})});
}

bytes v3_header(uint8_t flags, int64_t model, const bytes& extra = {})
{
    return tlv(0x30, concat({integer(1), integer(1500), tlv(0x04, {flags}), integer(model), extra}));
}

bytes usm(const std::string& user)
{
    return tlv(0x04, seq({tlv(0x04, from_hex("80 00 1f 88")), integer(3), integer(1234), str(user), str(""), str("")}));
}

bytes v3_message(const bytes& header, const bytes& security, const bytes& body)
{
    return seq({integer(3), header, security, seq({tlv(0x04, from_hex("80 00 1f 88")), str("ctx"), body})});
}

dissect_test::options names(int v = 0)
{
    dissect_test::options o;
    o.verbose = v;
    o.no_name_lookup = 0;
    return o;
}

} // namespace

TEST(snmp, community_messages)
{
    const bytes get = community_message(0, "gadfly", get_sys_name());
    const bytes response = community_message(
        1, "public",
        common_pdu(2, 0, 0,
                   bindings({varbind(sys_name, str("host")), varbind("1.3.6.1.2.1.1.3.0", tlv(0x43, {0x2a}))})));
    app_test::run(
        snmp_print,
        {
            {"GetRequest with the default community", get, " GetRequest(25)  .1.3.6.1.2.1.1.5.0"},
            {"... under -v", get, " { SNMPv1 { GetRequest(25) R=17  .1.3.6.1.2.1.1.5.0 } } ", verbosity(1)},
            {"... with names", get, " GetRequest(25)  system.sysName.0", names()},
            {"GetResponse with values", response,
             " C=\"public\" GetResponse(44)  system.sysName.0=\"host\" system.sysUpTime.0=42", names()},
            {"... under -v", response,
             " { SNMPv2c C=\"public\" { GetResponse(44) R=17  system.sysName.0=\"host\" system.sysUpTime.0=42 } } ",
             names(1)},
            {"community one byte short of the default", community_message(0, "gadfl", get_sys_name()),
             " C=\"gadfl\" GetRequest(25)  .1.3.6.1.2.1.1.5.0"},
            {"community not printable", community_message(0, std::string("a\x01", 2), get_sys_name()),
             " C=61_01 GetRequest(25)  .1.3.6.1.2.1.1.5.0"},
            {"GetNextRequest", community_message(1, "gadfly", get_sys_name(1)),
             " GetNextRequest(25)  .1.3.6.1.2.1.1.5.0"},
            {"SetRequest", community_message(1, "gadfly", common_pdu(3, 0, 0, bindings({varbind(sys_name, str("x"))}))),
             " SetRequest(26)  .1.3.6.1.2.1.1.5.0=\"x\""},
            {"GetBulk", community_message(1, "gadfly", common_pdu(5, 0, 10, bindings({varbind(sys_name, null())}))),
             " GetBulk(25)  N=0 M=10 .1.3.6.1.2.1.1.5.0"},
            {"Inform", community_message(1, "gadfly", get_sys_name(6)), " Inform(25)  .1.3.6.1.2.1.1.5.0="},
            {"V2Trap under -v", community_message(1, "gadfly", get_sys_name(7)),
             " { SNMPv2c { V2Trap(25) R=17  .1.3.6.1.2.1.1.5.0= } } ", verbosity(1)},
            {"Report", community_message(1, "gadfly", get_sys_name(8)), " Report(25)  .1.3.6.1.2.1.1.5.0="},
            {"exception value",
             community_message(1, "gadfly", common_pdu(2, 0, 0, bindings({varbind(sys_name, tlv(0x81, {}))}))),
             " GetResponse(25)  .1.3.6.1.2.1.1.5.0=[noSuchInstance]"},
        });
}

TEST(snmp, bindings_longer_than_one_composed_piece)
{
    const std::string long_text(300, 'x');
    const std::string near_piece(250, 'y');
    auto response = [](std::initializer_list<bytes> items) {
        return community_message(1, "gadfly", common_pdu(2, 0, 0, bindings(items)));
    };
    app_test::run(
        snmp_print,
        {
            {"a long value, then a short binding",
             response({varbind(sys_name, str(long_text)), varbind("1.3.6.1.2.1.1.3.0", tlv(0x43, {0x2a}))}),
             " GetResponse(346)  system.sysName.0=\"" + long_text + "\" system.sysUpTime.0=42", names()},
            {"a value that just overruns the piece, then a note",
             response({varbind(sys_name, str(near_piece)), varbind(sys_name, tlv(0x01, {0x01}))}),
             " GetResponse(295)  .1.3.6.1.2.1.1.5.0=\"" + near_piece + "\" .1.3.6.1.2.1.1.5.0=[P/U/Boolean]_01"},
            {"a long value, then a cut binding", response({varbind(sys_name, str(long_text)), from_hex("30 05 06")}),
             " GetResponse(334)  .1.3.6.1.2.1.1.5.0=\"" + long_text + "\" [len1<asnlen5]"},
        });
}

TEST(snmp, pdu_fields)
{
    auto response = [](int64_t status, int64_t index) {
        return community_message(1, "gadfly", common_pdu(2, status, index, bindings({varbind(sys_name, null())})));
    };
    app_test::run(
        snmp_print,
        {
            {"GetResponse with a null value prints only =", response(0, 0), " GetResponse(25)  .1.3.6.1.2.1.1.5.0="},
            {"error status and index", response(2, 1), " GetResponse(25)  noSuchName@1 .1.3.6.1.2.1.1.5.0="},
            {"index without status", response(0, 3),
             " GetResponse(25) [errorIndex(3) w/o errorStatus] .1.3.6.1.2.1.1.5.0="},
            {"status without index", response(5, 0), " GetResponse(25)  genErr[errorIndex==0] .1.3.6.1.2.1.1.5.0="},
            {"status beyond the table", response(99, 1), " GetResponse(25)  err=99@1 .1.3.6.1.2.1.1.5.0="},
            {"GetRequest with a value",
             community_message(0, "gadfly", common_pdu(0, 0, 0, bindings({varbind(sys_name, integer(5))}))),
             " GetRequest(26)  .1.3.6.1.2.1.1.5.0[objVal!=NULL]5"},
            {"GetRequest with error fields",
             community_message(0, "gadfly", common_pdu(0, 1, 2, bindings({varbind(sys_name, null())}))),
             " GetRequest(25) [errorStatus(tooBig)!=0][errorIndex(2)!=0] .1.3.6.1.2.1.1.5.0"},
            {"negative request id and repetitions under -v",
             community_message(
                 1, "gadfly",
                 pdu(5, {integer(-5), integer(-1), integer(-2147483648LL), bindings({varbind(sys_name, null())})})),
             " { SNMPv2c { GetBulk(28) R=-5  N=-1 M=-2147483648 .1.3.6.1.2.1.1.5.0 } } ", verbosity(1)},
            {"request id not an INTEGER under -v",
             community_message(0, "gadfly", pdu(0, {str("x"), integer(0), integer(0), bindings({})})),
             " { SNMPv1 { GetRequest(11) [reqId!=INT]\"x\" } } ", verbosity(1)},
            {"binding not a sequence", community_message(0, "gadfly", common_pdu(0, 0, 0, bindings({integer(1)}))),
             " GetRequest(14)  [!varbind]1"},
            {"object name not an OID",
             community_message(0, "gadfly", common_pdu(0, 0, 0, bindings({seq({integer(1), null()})}))),
             " GetRequest(18)  [objName!=OID]1"},
            {"PDU missing", community_message(0, "gadfly", integer(1)), " [no PDU]"},
            {"extra bytes after the PDU", concat({seq({integer(0), str("gadfly"), get_sys_name(), from_hex("00")})}),
             " [1 extra after PDU]GetRequest(25)  .1.3.6.1.2.1.1.5.0"},
        });
}

TEST(snmp, traps)
{
    app_test::run(snmp_print, {
                                  {"enterprise-specific trap", community_message(0, "gadfly", trap(6, 0)),
                                   " Trap(25)  E:cisco 10.0.0.1 enterpriseSpecific s=0 100", names()},
                                  {"linkDown with a specific trap", community_message(0, "gadfly", trap(2, 5)),
                                   " Trap(25)  .1.3.6.1.4.1.9 10.0.0.1 linkDown[specific-trap(5)!=0] 100"},
                                  {"generic trap beyond the table", community_message(0, "gadfly", trap(9, 0)),
                                   " Trap(25)  .1.3.6.1.4.1.9 10.0.0.1 gt=9 100"},
                                  {"under -v", community_message(0, "gadfly", trap(0, 0)),
                                   " { SNMPv1 { Trap(25)  .1.3.6.1.4.1.9 10.0.0.1 coldStart 100 } } ", verbosity(1)},
                                  {"version-1 trap in a version 2c message", community_message(1, "gadfly", trap(0, 0)),
                                   " { SNMPv2c { Trap(25) [v1 PDU in v2 message]} ", verbosity(1)},
                                  {"GetBulk in a version 1 message", community_message(0, "gadfly", get_sys_name(5)),
                                   " { SNMPv1 { GetBulk(25) [v2 PDU in v1 message]} ", verbosity(1)},
                                  {"agent address not an IpAddress",
                                   community_message(0, "gadfly", pdu(4, {oid("1.3.6.1.4.1.9"), integer(1)})),
                                   " Trap(11)  .1.3.6.1.4.1.9 [agent-addr!=INETADDR]1"},
                              });
}

TEST(snmp, version_3)
{
    const bytes get = get_sys_name();
    app_test::run(
        snmp_print,
        {
            {"authenticated, private, reportable", v3_message(v3_header(7, 3), usm("alice"), get),
             " F=apr U=\"alice\" E=_80_00_1f_88 C=\"ctx\" GetRequest(25)  .1.3.6.1.2.1.1.5.0"},
            {"... under -v", v3_message(v3_header(7, 3), usm("alice"), get),
             " { SNMPv3 { F=apr } { USM B=3 T=1234 U=\"alice\" } { ScopedPDU E=_80_00_1f_88 C=\"ctx\" { GetRequest(25) "
             "R=17  .1.3.6.1.2.1.1.5.0 } } } ",
             verbosity(1)},
            {"no flags", v3_message(v3_header(0, 3), usm("bob"), get),
             " F= U=\"bob\" E=_80_00_1f_88 C=\"ctx\" GetRequest(25)  .1.3.6.1.2.1.1.5.0"},
            {"privacy without authentication", v3_message(v3_header(2, 3), usm("bob"), get), " [msgFlags=0x02]"},
            {"flags of two bytes",
             seq({integer(3), tlv(0x30, concat({integer(1), integer(1500), str("ab"), integer(3)})), usm("bob"), get}),
             " [msgFlags size 2]"},
            {"another security model", v3_message(v3_header(4, 1), usm("bob"), get),
             " { SNMPv3 { F=r } [security model 1]} ", verbosity(1)},
            {"stray byte after the security model", v3_message(v3_header(4, 3, from_hex("00")), usm("bob"), get),
             " F=r [1 extra after message SEQ]U=\"bob\" E=_80_00_1f_88 C=\"ctx\" GetRequest(25)  .1.3.6.1.2.1.1.5.0"},
            {"GetBulk and version-1 Trap are both accepted", v3_message(v3_header(0, 3), usm("u"), trap(6, 1)),
             " F= U=\"u\" E=_80_00_1f_88 C=\"ctx\" Trap(25)  .1.3.6.1.4.1.9 10.0.0.1 enterpriseSpecific s=1 100"},
            {"security parameters not a string", seq({integer(3), v3_header(0, 3), integer(1)}),
             " F= [msgSecurityParameters!=STR]1"},
        });
}

TEST(snmp, message_errors)
{
    const bytes get = community_message(0, "gadfly", get_sys_name());
    app_test::run(
        snmp_print,
        {
            {"empty payload", {}, " [nothing to parse]"},
            {"version 2", community_message(2, "gadfly", get_sys_name()), " SNMP [version = 2]"},
            {"negative version", community_message(-1, "gadfly", get_sys_name()), " SNMP [version = -1]"},
            {"message not a sequence", str("x"), " [!init SEQ]\"x\""},
            {"version not an INTEGER", seq({str("1")}), " [version!=INT]\"1\""},
            {"community not a string", seq({integer(0), integer(7)}), " [comm!=STR]7"},
            {"extra bytes after the message", concat({get, from_hex("00 00")}),
             " [2 extra after iSEQ]GetRequest(25)  .1.3.6.1.2.1.1.5.0"},
            {"length running past the message", from_hex("30 10 02 01 00"), " [len3<asnlen16]"},
            {"inner length running past its sequence", from_hex("30 06 02 01 00 04 05 41"), " [len1<asnlen5]"},
            {"message cut by the capture: every element's content is checked first",
             get,
             "  [|snmp]",
             {},
             get.size() - 3},
            {"length byte cut by the capture", get, "  [|snmp]", {}, 1},
        });
}

TEST(snmp, over_udp_and_atm)
{
    const bytes get = community_message(0, "gadfly", get_sys_name());
    dissect_test::run_cases({
        {"UDP port 161",
         {frames::ethernet({}, frames::ipv4({}, frames::udp({.source_port = 1025, .destination_port = 161}, get)))},
         {},
         "IP 192.0.2.1.1025 > 192.0.2.2.161:  GetRequest(25)  .1.3.6.1.2.1.1.5.0\n"},
        {"a first IPv4 fragment ending inside the message",
         {frames::udp_first_fragment({.source_port = 1025, .destination_port = 161}, get, 20)},
         {},
         "IP 192.0.2.1.1025 > 192.0.2.2.161:   [|snmp]\n"},
        {"a first IPv6 fragment ending inside the message",
         {frames::udp_first_fragment({.source_port = 1025, .destination_port = 161}, get, 30, true)},
         {.verbose = 1},
         "IP6 (hlim 64, next-header Fragment (44) payload length: 46) 2001:db8::1 > 2001:db8::2: frag "
         "(0x0000002a:0|38) 1025 > 161:   [|snmp]\n"},
        {"ATM ILMI", {concat({from_hex("02 00 00 10"), get}), 123}, {}, "ilmi:  GetRequest(25)  .1.3.6.1.2.1.1.5.0\n"},
    });
}
