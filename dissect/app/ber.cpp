// BER elements as SNMP uses them: identifier, definite length, content, and
// the printing of each kind, object identifiers by name.
#include "dissect/app/ber_internal.h"
#include "dissect/core/span.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <iterator>
#include <string>

namespace
{

constexpr const char* ber_universal_names[] = {
    "U-0", "Boolean", "Integer", "Bitstring", "String", "Null", "ObjID", "ObjectDes", "U-8",
    "U-9", "U-10",    "U-11",    "U-12",      "U-13",   "U-14", "U-15",  "Sequence",  "Set",
};
constexpr const char* ber_application_names[] = {
    "IpAddress", "Counter", "Gauge", "TimeTicks", "Opaque", "C-5", "Counter64",
};
constexpr const char* ber_context_names[] = {
    "GetRequest", "GetNextRequest", "GetResponse", "SetRequest", "Trap", "GetBulk", "Inform", "V2Trap", "Report",
};
constexpr const char* ber_private_names[] = {"P-0"};
constexpr const char* ber_exception_names[] = {"noSuchObject", "noSuchInstance", "endOfMibView"};

struct ber_class_row {
    const char* name;
    const char* const* tag_names;
    uint32_t count;
};

constexpr ber_class_row ber_class_table[] = {
    {"U", ber_universal_names, std::size(ber_universal_names)},
    {"A", ber_application_names, std::size(ber_application_names)},
    {"C", ber_context_names, std::size(ber_context_names)},
    {"P", ber_private_names, std::size(ber_private_names)},
};

constexpr const char* ber_form_names[] = {"Primitive", "Constructed"};

// Long-form tag numbers stop growing here; every one of them is rejected.
constexpr uint32_t ber_tag_limit = 0xffff;

// Object names. The children of a node are an array; the names below one
// node are unique, so a search of the array finds the arc wherever it is.
struct snmp_mib_node {
    const char* name;
    uint8_t number;
    const snmp_mib_node* children = nullptr;
    uint32_t child_count = 0;
};

constexpr snmp_mib_node snmp_mib_system[] = {
    {"sysDescr", 1}, {"sysObjectID", 2}, {"sysUpTime", 3},   {"sysContact", 4},
    {"sysName", 5},  {"sysLocation", 6}, {"sysServices", 7},
};

constexpr snmp_mib_node snmp_mib_ifEntry[] = {
    {"ifIndex", 1},        {"ifDescr", 2},         {"ifType", 3},
    {"ifMtu", 4},          {"ifSpeed", 5},         {"ifPhysAddress", 6},
    {"ifAdminStatus", 7},  {"ifOperStatus", 8},    {"ifLastChange", 9},
    {"ifInOctets", 10},    {"ifInUcastPkts", 11},  {"ifInNUcastPkts", 12},
    {"ifInDiscards", 13},  {"ifInErrors", 14},     {"ifInUnknownProtos", 15},
    {"ifOutOctets", 16},   {"ifOutUcastPkts", 17}, {"ifOutNUcastPkts", 18},
    {"ifOutDiscards", 19}, {"ifOutErrors", 20},    {"ifOutQLen", 21},
    {"ifSpecific", 22},
};

constexpr snmp_mib_node snmp_mib_ifTable[] = {
    {"ifEntry", 1, snmp_mib_ifEntry, std::size(snmp_mib_ifEntry)},
};

constexpr snmp_mib_node snmp_mib_interfaces[] = {
    {"ifNumber", 1},
    {"ifTable", 2, snmp_mib_ifTable, std::size(snmp_mib_ifTable)},
};

constexpr snmp_mib_node snmp_mib_atEntry[] = {
    {"atIfIndex", 1},
    {"atPhysAddress", 2},
    {"atNetAddress", 3},
};

constexpr snmp_mib_node snmp_mib_atTable[] = {
    {"atEntry", 1, snmp_mib_atEntry, std::size(snmp_mib_atEntry)},
};

constexpr snmp_mib_node snmp_mib_at[] = {
    {"atTable", 1, snmp_mib_atTable, std::size(snmp_mib_atTable)},
};

constexpr snmp_mib_node snmp_mib_ipAddrEntry[] = {
    {"ipAdEntAddr", 1},      {"ipAdEntIfIndex", 2},      {"ipAdEntNetMask", 3},
    {"ipAdEntBcastAddr", 4}, {"ipAdEntReasmMaxSize", 5},
};

constexpr snmp_mib_node snmp_mib_ipAddrTable[] = {
    {"ipAddrEntry", 1, snmp_mib_ipAddrEntry, std::size(snmp_mib_ipAddrEntry)},
};

constexpr snmp_mib_node snmp_mib_ipRouteEntry[] = {
    {"ipRouteDest", 1},    {"ipRouteIfIndex", 2}, {"ipRouteMetric1", 3}, {"ipRouteMetric2", 4},
    {"ipRouteMetric3", 5}, {"ipRouteMetric4", 6}, {"ipRouteNextHop", 7}, {"ipRouteType", 8},
    {"ipRouteProto", 9},   {"ipRouteAge", 10},    {"ipRouteMask", 11},
};

constexpr snmp_mib_node snmp_mib_ipRoutingTable[] = {
    {"ipRouteEntry", 1, snmp_mib_ipRouteEntry, std::size(snmp_mib_ipRouteEntry)},
};

constexpr snmp_mib_node snmp_mib_ipNetToMediaEntry[] = {
    {"ipNetToMediaIfIndex", 1},
    {"ipNetToMediaPhysAddress", 2},
    {"ipNetToMediaNetAddress", 3},
    {"ipNetToMediaType", 4},
};

constexpr snmp_mib_node snmp_mib_ipNetToMediaTable[] = {
    {"ipNetToMediaEntry", 1, snmp_mib_ipNetToMediaEntry, std::size(snmp_mib_ipNetToMediaEntry)},
};

constexpr snmp_mib_node snmp_mib_ip[] = {
    {"ipForwarding", 1},
    {"ipDefaultTTL", 2},
    {"ipInReceives", 3},
    {"ipInHdrErrors", 4},
    {"ipInAddrErrors", 5},
    {"ipForwDatagrams", 6},
    {"ipInUnknownProtos", 7},
    {"ipInDiscards", 8},
    {"ipInDelivers", 9},
    {"ipOutRequests", 10},
    {"ipOutDiscards", 11},
    {"ipOutNoRoutes", 12},
    {"ipReasmTimeout", 13},
    {"ipReasmReqds", 14},
    {"ipReasmOKs", 15},
    {"ipReasmFails", 16},
    {"ipFragOKs", 17},
    {"ipFragFails", 18},
    {"ipFragCreates", 19},
    {"ipAddrTable", 20, snmp_mib_ipAddrTable, std::size(snmp_mib_ipAddrTable)},
    {"ipRoutingTable", 21, snmp_mib_ipRoutingTable, std::size(snmp_mib_ipRoutingTable)},
    {"ipNetToMediaTable", 22, snmp_mib_ipNetToMediaTable, std::size(snmp_mib_ipNetToMediaTable)},
};

constexpr snmp_mib_node snmp_mib_icmp[] = {
    {"icmpInMsgs", 1},          {"icmpInErrors", 2},         {"icmpInDestUnreachs", 3},   {"icmpInTimeExcds", 4},
    {"icmpInParmProbs", 5},     {"icmpInSrcQuenches", 6},    {"icmpInRedirects", 7},      {"icmpInEchos", 8},
    {"icmpInEchoReps", 9},      {"icmpInTimestamps", 10},    {"icmpInTimestampReps", 11}, {"icmpInAddrMasks", 12},
    {"icmpInAddrMaskReps", 13}, {"icmpOutMsgs", 14},         {"icmpOutErrors", 15},       {"icmpOutDestUnreachs", 16},
    {"icmpOutTimeExcds", 17},   {"icmpOutParmProbs", 18},    {"icmpOutSrcQuenches", 19},  {"icmpOutRedirects", 20},
    {"icmpOutEchos", 21},       {"icmpOutEchoReps", 22},     {"icmpOutTimestamps", 23},   {"icmpOutTimestampReps", 24},
    {"icmpOutAddrMasks", 25},   {"icmpOutAddrMaskReps", 26},
};

constexpr snmp_mib_node snmp_mib_tcpConnEntry[] = {
    {"tcpConnState", 1},      {"tcpConnLocalAddress", 2}, {"tcpConnLocalPort", 3},
    {"tcpConnRemAddress", 4}, {"tcpConnRemPort", 5},
};

constexpr snmp_mib_node snmp_mib_tcpConnTable[] = {
    {"tcpConnEntry", 1, snmp_mib_tcpConnEntry, std::size(snmp_mib_tcpConnEntry)},
};

constexpr snmp_mib_node snmp_mib_tcp[] = {
    {"tcpRtoAlgorithm", 1},
    {"tcpRtoMin", 2},
    {"tcpRtoMax", 3},
    {"tcpMaxConn", 4},
    {"tcpActiveOpens", 5},
    {"tcpPassiveOpens", 6},
    {"tcpAttemptFails", 7},
    {"tcpEstabResets", 8},
    {"tcpCurrEstab", 9},
    {"tcpInSegs", 10},
    {"tcpOutSegs", 11},
    {"tcpRetransSegs", 12},
    {"tcpConnTable", 13, snmp_mib_tcpConnTable, std::size(snmp_mib_tcpConnTable)},
    {"tcpInErrs", 14},
    {"tcpOutRsts", 15},
};

constexpr snmp_mib_node snmp_mib_udpEntry[] = {
    {"udpLocalAddress", 1},
    {"udpLocalPort", 2},
};

constexpr snmp_mib_node snmp_mib_udpTable[] = {
    {"udpEntry", 1, snmp_mib_udpEntry, std::size(snmp_mib_udpEntry)},
};

constexpr snmp_mib_node snmp_mib_udp[] = {
    {"udpInDatagrams", 1},
    {"udpNoPorts", 2},
    {"udpInErrors", 3},
    {"udpOutDatagrams", 4},
    {"udpTable", 5, snmp_mib_udpTable, std::size(snmp_mib_udpTable)},
};

constexpr snmp_mib_node snmp_mib_egpNeighEntry[] = {
    {"egpNeighState", 1},         {"egpNeighAddr", 2},        {"egpNeighAs", 3},
    {"egpNeighInMsgs", 4},        {"egpNeighInErrs", 5},      {"egpNeighOutMsgs", 6},
    {"egpNeighOutErrs", 7},       {"egpNeighInErrMsgs", 8},   {"egpNeighOutErrMsgs", 9},
    {"egpNeighStateUps", 10},     {"egpNeighStateDowns", 11}, {"egpNeighIntervalHello", 12},
    {"egpNeighIntervalPoll", 13}, {"egpNeighMode", 14},       {"egpNeighEventTrigger", 15},
};

constexpr snmp_mib_node snmp_mib_egpNeighTable[] = {
    {"egpNeighEntry", 1, snmp_mib_egpNeighEntry, std::size(snmp_mib_egpNeighEntry)},
};

constexpr snmp_mib_node snmp_mib_egp[] = {
    {"egpInMsgs", 1},
    {"egpInErrors", 2},
    {"egpOutMsgs", 3},
    {"egpOutErrors", 4},
    {"egpNeighTable", 5, snmp_mib_egpNeighTable, std::size(snmp_mib_egpNeighTable)},
    {"egpAs", 6},
};

constexpr snmp_mib_node snmp_mib_snmp[] = {
    {"snmpInPkts", 1},
    {"snmpOutPkts", 2},
    {"snmpInBadVersions", 3},
    {"snmpInBadCommunityNames", 4},
    {"snmpInBadCommunityUses", 5},
    {"snmpInASNParseErrs", 6},
    {"snmpInBadTypes", 7},
    {"snmpInTooBigs", 8},
    {"snmpInNoSuchNames", 9},
    {"snmpInBadValues", 10},
    {"snmpInReadOnlys", 11},
    {"snmpInGenErrs", 12},
    {"snmpInTotalReqVars", 13},
    {"snmpInTotalSetVars", 14},
    {"snmpInGetRequests", 15},
    {"snmpInGetNexts", 16},
    {"snmpInSetRequests", 17},
    {"snmpInGetResponses", 18},
    {"snmpInTraps", 19},
    {"snmpOutTooBigs", 20},
    {"snmpOutNoSuchNames", 21},
    {"snmpOutBadValues", 22},
    {"snmpOutReadOnlys", 23},
    {"snmpOutGenErrs", 24},
    {"snmpOutGetRequests", 25},
    {"snmpOutGetNexts", 26},
    {"snmpOutSetRequests", 27},
    {"snmpOutGetResponses", 28},
    {"snmpOutTraps", 29},
    {"snmpEnableAuthTraps", 30},
};

constexpr snmp_mib_node snmp_mib_mib[] = {
    {"system", 1, snmp_mib_system, std::size(snmp_mib_system)},
    {"interfaces", 2, snmp_mib_interfaces, std::size(snmp_mib_interfaces)},
    {"at", 3, snmp_mib_at, std::size(snmp_mib_at)},
    {"ip", 4, snmp_mib_ip, std::size(snmp_mib_ip)},
    {"icmp", 5, snmp_mib_icmp, std::size(snmp_mib_icmp)},
    {"tcp", 6, snmp_mib_tcp, std::size(snmp_mib_tcp)},
    {"udp", 7, snmp_mib_udp, std::size(snmp_mib_udp)},
    {"egp", 8, snmp_mib_egp, std::size(snmp_mib_egp)},
    {"transmission", 10},
    {"snmp", 11, snmp_mib_snmp, std::size(snmp_mib_snmp)},
};

constexpr snmp_mib_node snmp_mib_mgmt[] = {
    {"mib", 1, snmp_mib_mib, std::size(snmp_mib_mib)},
};

constexpr snmp_mib_node snmp_mib_enterprises[] = {
    {"proteon", 1},
    {"ibm", 2},
    {"cmu", 3},
    {"unix", 4},
    {"acc", 5},
    {"twg", 6},
    {"cayman", 7},
    {"nysernet", 8},
    {"cisco", 9},
    {"nsc", 10},
    {"hp", 11},
    {"epilogue", 12},
    {"utennessee", 13},
    {"bbn", 14},
    {"xylogics", 15},
    {"unisys", 16},
    {"canstar", 17},
    {"wellfleet", 18},
    {"trw", 19},
    {"mit", 20},
    {"eon", 21},
    {"spartacus", 22},
    {"excelan", 23},
    {"spider", 24},
    {"nsfnet", 25},
    {"sytek", 26},
    {"intergraph", 27},
    {"interlan", 28},
    {"vitalink", 29},
    {"ulana", 30},
    {"nswc", 31},
    {"santacruzoperation", 32},
    {"xyplex", 33},
    {"cray", 34},
    {"bellnorthernresearch", 35},
    {"dec", 36},
    {"touch", 37},
    {"networkresearchcorp", 38},
    {"baylor", 39},
    {"nmfeccllnl", 40},
    {"sri", 41},
    {"sun", 42},
    {"3com", 43},
    {"cmc", 44},
    {"synoptics", 45},
    {"cheyenne", 46},
    {"prime", 47},
    {"mcnc", 48},
    {"chipcom", 49},
    {"opticaldatasystems", 50},
    {"gated", 51},
    {"cabletron", 52},
    {"apollo", 53},
    {"desktalksystems", 54},
    {"ssds", 55},
    {"castlerock", 56},
    {"mips", 57},
    {"tgv", 58},
    {"silicongraphics", 59},
    {"ubc", 60},
    {"merit", 61},
    {"fibercom", 62},
    {"apple", 63},
    {"gandalf", 64},
    {"dartmouth", 65},
    {"davidsystems", 66},
    {"reuter", 67},
    {"cornell", 68},
    {"tmac", 69},
    {"locus", 70},
    {"nasa", 71},
    {"retix", 72},
    {"boeing", 73},
    {"att", 74},
    {"ungermannbass", 75},
    {"digitalanalysis", 76},
    {"hplanman", 77},
    {"netlabs", 78},
    {"icl", 79},
    {"auspex", 80},
    {"lannet", 81},
    {"ncd", 82},
    {"raycom", 83},
    {"pirellifocom", 84},
    {"datability", 85},
    {"networkappltech", 86},
    {"link", 87},
    {"nyu", 88},
    {"rnd", 89},
    {"intercon", 90},
    {"learningtree", 91},
    {"webstercomputer", 92},
    {"frontier", 93},
    {"nokia", 94},
    {"allenbradley", 95},
    {"cern", 96},
    {"sigma", 97},
    {"emergingtech", 98},
    {"snmpresearch", 99},
    {"ohiostate", 100},
    {"ultra", 101},
    {"ccur", 136},
};

constexpr snmp_mib_node snmp_mib_private[] = {
    {"enterprises", 1, snmp_mib_enterprises, std::size(snmp_mib_enterprises)},
};

constexpr snmp_mib_node snmp_mib_snmpEngine[] = {
    {"snmpEngineID", 1},
    {"snmpEngineBoots", 2},
    {"snmpEngineTime", 3},
    {"snmpEngineMaxMessageSize", 4},
};

constexpr snmp_mib_node snmp_mib_snmpFrameworkMIBObjects[] = {
    {"snmpEngine", 1, snmp_mib_snmpEngine, std::size(snmp_mib_snmpEngine)},
};

constexpr snmp_mib_node snmp_mib_snmpFrameworkMIB[] = {
    {"snmpFrameworkAdmin", 1},
    {"snmpFrameworkMIBObjects", 2, snmp_mib_snmpFrameworkMIBObjects, std::size(snmp_mib_snmpFrameworkMIBObjects)},
    {"snmpFrameworkMIBConformance", 3},
};

constexpr snmp_mib_node snmp_mib_snmpMPDStats[] = {
    {"snmpUnknownSecurityModels", 1},
    {"snmpInvalidMsgs", 2},
    {"snmpUnknownPDUHandlers", 3},
};

constexpr snmp_mib_node snmp_mib_snmpMPDMIBObjects[] = {
    {"snmpMPDStats", 1, snmp_mib_snmpMPDStats, std::size(snmp_mib_snmpMPDStats)},
};

constexpr snmp_mib_node snmp_mib_snmpMPDMIBConformance[] = {
    {"snmpMPDMIBCompliances", 1},
    {"snmpMPDMIBGroups", 2},
};

constexpr snmp_mib_node snmp_mib_snmpMPDMIB[] = {
    {"snmpMPDAdmin", 1},
    {"snmpMPDMIBObjects", 2, snmp_mib_snmpMPDMIBObjects, std::size(snmp_mib_snmpMPDMIBObjects)},
    {"snmpMPDMIBConformance", 3, snmp_mib_snmpMPDMIBConformance, std::size(snmp_mib_snmpMPDMIBConformance)},
};

constexpr snmp_mib_node snmp_mib_usmStats[] = {
    {"usmStatsUnsupportedSecLevels", 1}, {"usmStatsNotInTimeWindows", 2}, {"usmStatsUnknownUserNames", 3},
    {"usmStatsUnknownEngineIDs", 4},     {"usmStatsWrongDigests", 5},     {"usmStatsDecryptionErrors", 6},
};

constexpr snmp_mib_node snmp_mib_usmUserEntry[] = {
    {"usmUserEngineID", 1},          {"usmUserName", 2},         {"usmUserSecurityName", 3},
    {"usmUserCloneFrom", 4},         {"usmUserAuthProtocol", 5}, {"usmUserAuthKeyChange", 6},
    {"usmUserOwnAuthKeyChange", 7},  {"usmUserPrivProtocol", 8}, {"usmUserPrivKeyChange", 9},
    {"usmUserOwnPrivKeyChange", 10}, {"usmUserPublic", 11},      {"usmUserStorageType", 12},
    {"usmUserStatus", 13},
};

constexpr snmp_mib_node snmp_mib_usmUserTable[] = {
    {"usmUserEntry", 1, snmp_mib_usmUserEntry, std::size(snmp_mib_usmUserEntry)},
};

constexpr snmp_mib_node snmp_mib_usmUser[] = {
    {"usmUserSpinLock", 1},
    {"usmUserTable", 2, snmp_mib_usmUserTable, std::size(snmp_mib_usmUserTable)},
};

constexpr snmp_mib_node snmp_mib_usmMIBObjects[] = {
    {"usmStats", 1, snmp_mib_usmStats, std::size(snmp_mib_usmStats)},
    {"usmUser", 2, snmp_mib_usmUser, std::size(snmp_mib_usmUser)},
};

constexpr snmp_mib_node snmp_mib_usmMIBConformance[] = {
    {"usmMIBCompliances", 1},
    {"usmMIBGroups", 2},
};

constexpr snmp_mib_node snmp_mib_snmpUsmMIB[] = {
    {"usmMIBObjects", 1, snmp_mib_usmMIBObjects, std::size(snmp_mib_usmMIBObjects)},
    {"usmMIBConformance", 2, snmp_mib_usmMIBConformance, std::size(snmp_mib_usmMIBConformance)},
};

constexpr snmp_mib_node snmp_mib_snmpModules[] = {
    {"snmpFrameworkMIB", 10, snmp_mib_snmpFrameworkMIB, std::size(snmp_mib_snmpFrameworkMIB)},
    {"snmpMPDMIB", 11, snmp_mib_snmpMPDMIB, std::size(snmp_mib_snmpMPDMIB)},
    {"snmpUsmMIB", 15, snmp_mib_snmpUsmMIB, std::size(snmp_mib_snmpUsmMIB)},
};

constexpr snmp_mib_node snmp_mib_snmpV2[] = {
    {"snmpModules", 3, snmp_mib_snmpModules, std::size(snmp_mib_snmpModules)},
};

constexpr snmp_mib_node snmp_mib_internet[] = {
    {"directory", 1},    {"mgmt", 2, snmp_mib_mgmt, std::size(snmp_mib_mgmt)},
    {"experimental", 3}, {"private", 4, snmp_mib_private, std::size(snmp_mib_private)},
    {"security", 5},     {"snmpV2", 6, snmp_mib_snmpV2, std::size(snmp_mib_snmpV2)},
};

constexpr snmp_mib_node snmp_mib_dod[] = {
    {"internet", 1, snmp_mib_internet, std::size(snmp_mib_internet)},
};

constexpr snmp_mib_node snmp_mib_org[] = {
    {"dod", 6, snmp_mib_dod, std::size(snmp_mib_dod)},
};

constexpr snmp_mib_node snmp_mib_iso[] = {
    {"org", 3, snmp_mib_org, std::size(snmp_mib_org)},
};

constexpr snmp_mib_node snmp_mib_root[] = {{"iso", 1, snmp_mib_iso, std::size(snmp_mib_iso)}};

struct snmp_oid_prefix {
    const char* text;
    const snmp_mib_node* node;
    uint8_t encoded[5];
    uint32_t encoded_length;
};

// Tried in this order; the printed text stands for the prefix.
const snmp_oid_prefix snmp_oid_prefixes[] = {
    {"", &snmp_mib_mgmt[0], {43, 6, 1, 2, 1}, 5},
    {"E:", &snmp_mib_private[0], {43, 6, 1, 4, 1}, 5},
    {"X:", &snmp_mib_internet[2], {43, 6, 1, 3}, 4},
    {"S:", &snmp_mib_snmpV2[0], {43, 6, 1, 6, 3}, 5},
};

// The arcs below an OID's current node; empty once an arc had no name.
struct snmp_mib_cursor {
    const snmp_mib_node* nodes;
    uint32_t count;
};

snmp_mib_cursor children_of(const snmp_mib_node* node)
{
    return {node->children, node->child_count};
}

constexpr size_t longest_mib_name(const snmp_mib_node* nodes, uint32_t count)
{
    size_t longest = 0;
    for (uint32_t i = 0; i < count; ++i) {
        size_t length = std::char_traits<char>::length(nodes[i].name);
        size_t below = longest_mib_name(nodes[i].children, nodes[i].child_count);
        longest = std::max({longest, length, below});
    }
    return longest;
}

// Room the text keeps for the next piece: a dot and an arc's name or number,
// a number with its sign, or a short fixed text.
constexpr size_t ber_piece_room = 32;
static_assert(1 + longest_mib_name(snmp_mib_root, 1) <= ber_piece_room);
static_assert(sizeof(ber_text::buffer) >= 2 * ber_piece_room);

// Where the next piece of at most `size` bytes goes: at `at`, or at the start
// once the text so far has gone out.
text_builder ber_text_room(dissect_context* ctx, ber_text* text, text_builder at, size_t size)
{
    if (static_cast<size_t>(std::end(text->buffer) - at.at) >= size)
        return at;
    print_composed(ctx, text->buffer, at);
    return text_builder(text->buffer);
}

text_builder ber_text_end(ber_text* text)
{
    return text->t;
}

// Records where the text now ends; 0, the appenders' answer when all went well.
int ber_text_done(ber_text* text, const text_builder& at)
{
    text->t = at;
    return 0;
}

// The node numbered `value` below the cursor, or null. Most nodes number
// their children 1, 2, 3...: that place is tried first.
const snmp_mib_node* snmp_mib_child(const snmp_mib_cursor& cursor, uint32_t value)
{
    if (value - 1 < cursor.count && cursor.nodes[value - 1].number == value)
        return &cursor.nodes[value - 1];
    for (uint32_t i = 0; i < cursor.count; ++i)
        if (cursor.nodes[i].number == value)
            return &cursor.nodes[i];
    return nullptr;
}

// The next subidentifier from *q on; false when the bytes end inside it.
bool next_subidentifier(const uint8_t** q, const uint8_t* end, uint32_t* value)
{
    uint32_t v = 0;
    for (const uint8_t* at = *q; at < end; ++at) {
        v = (v << 7) | (*at & 0x7f);
        if (!(*at & 0x80)) {
            *q = at + 1;
            *value = v;
            return true;
        }
    }
    *q = end;
    return false;
}

// "%u" for an arc, most of which are below 100.
inline text_builder& append_arc_number(text_builder& t, uint32_t value)
{
    if (value < 10)
        return t.character(static_cast<char>('0' + value));
    if (value < 100)
        return t.text(decimal_digit_pairs + 2 * value, 2);
    return t.decimal(value);
}

// An arc by its name below the cursor, or else as a number (and the cursor
// empties).
text_builder snmp_oid_name_append(text_builder at, snmp_mib_cursor* cursor, uint32_t value)
{
    if (const snmp_mib_node* node = snmp_mib_child(*cursor, value)) {
        *cursor = children_of(node);
        return at.string(node->name);
    }
    *cursor = {nullptr, 0};
    return at.decimal(value);
}

inline text_builder snmp_oid_arc_append(text_builder at, snmp_mib_cursor* cursor, uint32_t value, bool dot)
{
    if (dot)
        at.character('.');
    if (cursor->count != 0)
        return snmp_oid_name_append(at, cursor, value);
    return append_arc_number(at, value);
}

// The arcs from q on as numbers, each after a dot but the first when `dot`
// is false.
text_builder ber_arc_numbers_append(dissect_context* ctx, ber_text* text, text_builder at, const uint8_t* q,
                                    const uint8_t* end, bool dot)
{
    uint32_t value;
    if (!dot) {
        if (!next_subidentifier(&q, end, &value))
            return at;
        at = ber_text_room(ctx, text, at, 10);
        append_arc_number(at, value);
    }
    // A byte adds at most a dot and ten digits, so as many bytes as the room
    // left can take go without a check.
    constexpr size_t most_per_byte = 11;
    value = 0;
    while (q < end) {
        at = ber_text_room(ctx, text, at, most_per_byte);
        const auto room = static_cast<size_t>(std::end(text->buffer) - at.at);
        const uint8_t* const stop = q + std::min(static_cast<size_t>(end - q), room / most_per_byte);
        for (; q < stop; ++q) {
            value = (value << 7) | (*q & 0x7f);
            if (*q & 0x80)
                continue;
            append_arc_number(at.character('.'), value);
            value = 0;
        }
    }
    return at;
}

// Called once the content is known to be captured whole: its bytes are
// read in place, up to its end.
text_builder ber_oid_append(dissect_context* ctx, ber_text* text, text_builder at, const ber_element* elem)
{
    const uint8_t* q = elem->content;
    const uint8_t* const end = q + elem->length;
    const bool names = !ctx->options.no_name_lookup;
    snmp_mib_cursor cursor{nullptr, 0};
    bool dot = true;

    const snmp_oid_prefix* matched = nullptr;
    if (names && elem->length > 2) {
        for (const snmp_oid_prefix& prefix : snmp_oid_prefixes) {
            if (elem->length >= prefix.encoded_length && memcmp(q, prefix.encoded, prefix.encoded_length) == 0) {
                matched = &prefix;
                break;
            }
        }
    }
    uint32_t value;
    if (matched != nullptr) {
        // The arc after the prefix's text has no dot.
        at = ber_text_room(ctx, text, at, ber_piece_room);
        at.string(matched->text);
        q += matched->encoded_length;
        cursor = children_of(matched->node);
        dot = false;
    } else {
        // The first subidentifier holds two arcs.
        if (!next_subidentifier(&q, end, &value))
            return at;
        if (names)
            cursor = {snmp_mib_root, std::size(snmp_mib_root)};
        const uint32_t first = value / 40 < 2 ? value / 40 : 2;
        at = snmp_oid_arc_append(ber_text_room(ctx, text, at, ber_piece_room), &cursor, first, true);
        at = snmp_oid_arc_append(ber_text_room(ctx, text, at, ber_piece_room), &cursor, value - first * 40, true);
    }
    // By name while the tree has a node for each arc, then as numbers.
    while (cursor.count != 0 && next_subidentifier(&q, end, &value)) {
        at = snmp_oid_arc_append(ber_text_room(ctx, text, at, ber_piece_room), &cursor, value, dot);
        dot = true;
    }
    return ber_arc_numbers_append(ctx, text, at, q, end, dot);
}

// The content as a big-endian number, its low 64 bits; `fill` stands for
// the bytes before the first (sign extension). Unsigned arithmetic cannot
// overflow.
uint64_t ber_content_number(const uint8_t* content, uint32_t length, uint64_t fill)
{
    uint64_t v = fill;
    for (uint32_t i = 0; i < length; ++i)
        v = (v << 8) | content[i];
    return v;
}

// The kind of each identifier byte whose elements need no note, 0 for the
// others (and for long-form tags): the kinds of SNMP, and of the context
// class's other primitive tags, any.
constexpr uint8_t ber_plain_kind(uint8_t id)
{
    const uint32_t element_class = id >> 6;
    const bool constructed = id & 0x20;
    const uint32_t tag = id & 0x1f;
    if (tag >= ber_class_table[element_class].count)
        return 0;
    if (constructed) {
        if (element_class == BER_UNIVERSAL && tag == 16)
            return BE_SEQUENCE;
        return element_class == BER_CONTEXT ? BE_PDU : 0;
    }
    switch (element_class) {
    case BER_UNIVERSAL:
        switch (tag) {
        case 2:
            return BE_INTEGER;
        case 4:
            return BE_STRING;
        case 5:
            return BE_NULL;
        case 6:
            return BE_OID;
        default:
            return 0;
        }
    case BER_APPLICATION:
        switch (tag) {
        case 0:
            return BE_IPADDRESS;
        case 1:
        case 2:
        case 3:
            return BE_UNSIGNED;
        case 6:
            return BE_UNSIGNED64;
        default:
            return 0;
        }
    case BER_CONTEXT:
        return tag <= 2 ? static_cast<uint8_t>(BE_NO_SUCH_OBJECT + tag) : uint8_t{BE_ANY};
    default:
        return 0;
    }
}

constexpr auto ber_plain_kinds = [] {
    std::array<uint8_t, 256> kinds{};
    for (uint32_t id = 0; id < kinds.size(); ++id)
        kinds[id] = ber_plain_kind(static_cast<uint8_t>(id));
    return kinds;
}();

// Sets the kind, and the value of a number, of an element whose identifier
// byte is `id` when it needs no note; false for any other.
inline bool ber_decode_plain(ber_element* elem, uint8_t id)
{
    const uint8_t* content = elem->content;
    const uint32_t length = elem->length;
    const uint8_t kind = ber_plain_kinds[id];
    switch (kind) {
    case 0:
        return false;
    case BE_INTEGER:
        if (length == 0)
            return false;
        // Sign-extended from the first byte; longer encodings keep their low
        // 32 bits.
        elem->integer = static_cast<int32_t>(
            static_cast<uint32_t>(ber_content_number(content, length, (content[0] & 0x80) ? UINT64_MAX : 0)));
        break;
    case BE_UNSIGNED:
        elem->unsigned32 = static_cast<uint32_t>(ber_content_number(content, length, 0));
        break;
    case BE_UNSIGNED64:
        elem->unsigned64 = ber_content_number(content, length, 0);
        break;
    case BE_NULL:
    case BE_NO_SUCH_OBJECT:
    case BE_NO_SUCH_INSTANCE:
    case BE_END_OF_MIB_VIEW:
        elem->content = nullptr;
        break;
    default:
        break;
    }
    elem->kind = static_cast<ber_kind>(kind);
    return true;
}

// Classifies an element of a known tag. Those the plain decoding refuses get
// a note, which does not fail the parse, and are octets; an INTEGER without
// content fails it (false).
bool ber_classify(dissect_context* ctx, ber_element* elem)
{
    // Long-form tags come here only with numbers a one-byte tag can hold.
    if (ber_decode_plain(elem, static_cast<uint8_t>(elem->element_class << 6 | elem->form << 5 | elem->tag)))
        return true;
    if (elem->form == 0 && elem->element_class == BER_UNIVERSAL && elem->tag == 2) {
        print_literal(ctx, "[asnlen=0]");
        return false;
    }
    const ber_class_row& row = ber_class_table[elem->element_class];
    if (elem->form == 0)
        ctx->print(ctx, "[P/%s/%s]", row.name, row.tag_names[elem->tag]);
    else
        ctx->print(ctx, "C/%s/%s", row.name, row.tag_names[elem->tag]);
    elem->kind = BE_OCTETS;
    return true;
}

// Identifier fields of the element's first byte; false for a tag number its
// class has no name for.
bool ber_identify(ber_element* elem, uint8_t id, uint32_t tag)
{
    elem->element_class = id >> 6;
    elem->form = (id >> 5) & 1;
    elem->tag = static_cast<uint16_t>(tag);
    return tag < ber_class_table[elem->element_class].count;
}

int ber_append_octets(dissect_context* ctx, ber_text* text, const ber_element* elem)
{
    if (!ber_content(*elem).has_or_mark(ctx, elem->length, text))
        return -1;
    text_builder at = ber_text_end(text);
    for (uint32_t i = 0; i < elem->length; ++i) {
        at = ber_text_room(ctx, text, at, 3);
        at.character('_').hex_byte(elem->content[i]);
    }
    return ber_text_done(text, at);
}

int ber_append_string(dissect_context* ctx, ber_text* text, const ber_element* elem)
{
    if (!ber_content(*elem).has_or_mark(ctx, elem->length, text))
        return -1;
    const uint8_t* s = elem->content;
    const uint32_t length = elem->length;
    uint32_t i = 0;
    while (i < length && s[i] >= 0x20 && s[i] <= 0x7e)
        ++i;
    text_builder at = ber_text_end(text);
    if (i < length) {
        for (i = 0; i < length; ++i) {
            at = ber_text_room(ctx, text, at, 3);
            if (i != 0)
                at.character('_');
            at.hex_byte(s[i]);
        }
        return ber_text_done(text, at);
    }
    // Printable bytes hold no NUL, so "%.*s" would print them all.
    const size_t quoted = size_t{length} + 2;
    if (quoted > sizeof text->buffer) {
        ber_text_done(text, at);
        text->flush();
        print_char(ctx, '"');
        print_text(ctx, reinterpret_cast<const char*>(s), length);
        print_char(ctx, '"');
        return 0;
    }
    at = ber_text_room(ctx, text, at, quoted);
    at.character('"').text(reinterpret_cast<const char*>(s), length).character('"');
    return ber_text_done(text, at);
}

} // namespace

uint32_t ber_plain_element_size(const dissect_context* ctx, pdu_span s, ber_element* elem)
{
    // Each part is read in place once both ends are known to hold it.
    const uint8_t* p = s.p;
    if (!s.available(ctx, 2) || ber_plain_kinds[p[0]] == 0)
        return 0;
    uint32_t header = 2;
    uint32_t content_length = p[1];
    if (p[1] & 0x80) {
        header += p[1] & 0x7f;
        if (header > 6 || !s.available(ctx, header))
            return 0;
        content_length = 0;
        for (uint32_t i = 2; i < header; ++i)
            content_length = (content_length << 8) | p[i];
    }
    if (!s.available(ctx, uint64_t{header} + content_length))
        return 0;
    *elem = ber_element{};
    elem->length = content_length;
    elem->content = p + header;
    ber_identify(elem, p[0], p[0] & 0x1f);
    if (!ber_decode_plain(elem, p[0]))
        return 0;
    return header + content_length;
}

bool ber_parse(dissect_context* ctx, pdu_span* r, ber_element* elem)
{
    if (ber_read_plain(ctx, r, elem))
        return true;

    *elem = ber_element{};
    elem->kind = BE_ANY;
    pdu_span s = *r;
    uint8_t id;
    if (!s.read_u8(ctx, &id)) {
        print_literal(ctx, "[nothing to parse]");
        return false;
    }
    uint32_t tag = id & 0x1f;
    if (tag == 0x1f) {
        tag = 0;
        for (;;) {
            uint8_t byte;
            if (!s.read_u8(ctx, &byte)) {
                print_literal(ctx, "[Xtagfield?]");
                return false;
            }
            // Past the limit the number is rejected anyway; stop it growing
            // so that it cannot wrap back into the names.
            tag = (tag << 7) | (byte & 0x7f);
            if (tag > ber_tag_limit)
                tag = ber_tag_limit;
            if (!(byte & 0x80))
                break;
        }
    }
    const bool named = ber_identify(elem, id, tag);

    uint8_t first;
    if (!s.read_u8(ctx, &first)) {
        print_literal(ctx, "[no asnlen]");
        return false;
    }
    // Built in 64 bits so that a long length field cannot wrap into a small
    // length; anything above 32 bits is longer than any message.
    uint64_t content_length = first;
    if (first & 0x80) {
        uint32_t count = first & 0x7f;
        if (!s.fits(count)) {
            ctx->print(ctx, "[asnlen? %u<%u]", s.left, count);
            return false;
        }
        const uint8_t* bytes = s.take_or_mark(ctx, count);
        if (bytes == nullptr)
            return false;
        content_length = 0;
        for (uint32_t i = 0; i < count; ++i) {
            if (content_length > UINT32_MAX)
                break;
            content_length = (content_length << 8) | bytes[i];
        }
    }
    if (!s.fits(content_length)) {
        ctx->print(ctx, "[len%u<asnlen%" PRIu64 "]", s.left, content_length);
        return false;
    }
    elem->length = static_cast<uint32_t>(content_length);

    if (!named) {
        ctx->print(ctx, "[id?%c/%s/%u]", ber_form_names[elem->form][0], ber_class_table[elem->element_class].name, tag);
        return false;
    }
    elem->content = s.take_or_mark(ctx, elem->length);
    if (elem->content == nullptr || !ber_classify(ctx, elem))
        return false;
    *r = s;
    return true;
}

int ber_append(dissect_context* ctx, ber_text* text, const ber_element* elem)
{
    switch (elem->kind) {
    case BE_OCTETS:
        return ber_append_octets(ctx, text, elem);
    case BE_STRING:
        return ber_append_string(ctx, text, elem);
    case BE_OID:
        if (!ber_content(*elem).has_or_mark(ctx, elem->length, text))
            return -1;
        return ber_text_done(text, ber_oid_append(ctx, text, ber_text_end(text), elem));
    case BE_IPADDRESS: {
        text_builder at = ber_text_end(text);
        if (elem->length != 4) {
            at = ber_text_room(ctx, text, at, ber_piece_room);
            at.literal("[inetaddr len!=4]");
        }
        ber_text_done(text, at);
        if (!ber_content(*elem).has_or_mark(ctx, elem->length, text))
            return -1;
        at = ber_text_end(text);
        for (uint32_t i = 0; i < elem->length; ++i) {
            at = ber_text_room(ctx, text, at, 4);
            if (i != 0)
                at.character('.');
            at.decimal(elem->content[i]);
        }
        return ber_text_done(text, at);
    }
    default:
        break;
    }

    // The other kinds print one short piece.
    text_builder at = ber_text_room(ctx, text, ber_text_end(text), ber_piece_room);
    switch (elem->kind) {
    case BE_INTEGER:
        at.signed_decimal(elem->integer);
        break;
    case BE_UNSIGNED:
        at.decimal(elem->unsigned32);
        break;
    case BE_UNSIGNED64:
        at.decimal(elem->unsigned64);
        break;
    case BE_SEQUENCE:
        at.literal("Seq(").decimal(elem->length).character(')');
        break;
    case BE_PDU:
        at.string(ber_context_names[elem->tag]).character('(').decimal(elem->length).character(')');
        break;
    case BE_NO_SUCH_OBJECT:
    case BE_NO_SUCH_INSTANCE:
    case BE_END_OF_MIB_VIEW:
        at.character('[').string(ber_exception_names[elem->kind - BE_NO_SUCH_OBJECT]).character(']');
        break;
    case BE_NULL:
        break;
    default:
        at.literal("[BE_ANY!?]");
        break;
    }
    return ber_text_done(text, at);
}

namespace
{

int ber_print_with(dissect_context* ctx, const ber_element* elem,
                   int (*append)(dissect_context*, ber_text*, const ber_element*))
{
    ber_text text{ctx};
    const int result = append(ctx, &text, elem);
    text.flush();
    return result;
}

} // namespace

int ber_print(dissect_context* ctx, const ber_element* elem)
{
    return ber_print_with(ctx, elem, ber_append);
}

int ber_print_octets(dissect_context* ctx, const ber_element* elem)
{
    return ber_print_with(ctx, elem, ber_append_octets);
}

int ber_print_string(dissect_context* ctx, const ber_element* elem)
{
    return ber_print_with(ctx, elem, ber_append_string);
}
