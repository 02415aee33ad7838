// The filter-expression scanner: at each position every token pattern is
// tried, the longest match wins and, between equally long matches, the
// pattern listed first.
#include "capture/filter/scanner.h"

#include <cstring>
#include <initializer_list>
#include <netdb.h>
#include <sys/socket.h>

namespace
{

struct keyword {
    const char* text;
    int token;
};

constexpr int P(int protocol)
{
    return protocol_token(protocol);
}

constexpr keyword keywords[] = {
    {"dst", TOKEN_DST},
    {"src", TOKEN_SRC},
    {"ether", P(PROTO_LINK)},
    {"link", P(PROTO_LINK)},
    {"ppp", P(PROTO_LINK)},
    {"slip", P(PROTO_LINK)},
    {"fddi", P(PROTO_LINK)},
    {"tr", P(PROTO_LINK)},
    {"wlan", P(PROTO_LINK)},
    {"arp", P(PROTO_ARP)},
    {"rarp", P(PROTO_RARP)},
    {"ip", P(PROTO_IP)},
    {"sctp", P(PROTO_SCTP)},
    {"tcp", P(PROTO_TCP)},
    {"udp", P(PROTO_UDP)},
    {"icmp", P(PROTO_ICMP)},
    {"igmp", P(PROTO_IGMP)},
    {"igrp", P(PROTO_IGRP)},
    {"pim", P(PROTO_PIM)},
    {"vrrp", P(PROTO_VRRP)},
    {"carp", P(PROTO_CARP)},
    {"radio", P(PROTO_RADIO)},
    {"ip6", P(PROTO_IP6)},
    {"icmp6", P(PROTO_ICMP6)},
    {"ah", P(PROTO_AH)},
    {"esp", P(PROTO_ESP)},
    {"atalk", P(PROTO_ATALK)},
    {"aarp", P(PROTO_AARP)},
    {"decnet", P(PROTO_DECNET)},
    {"lat", P(PROTO_LAT)},
    {"sca", P(PROTO_SCA)},
    {"moprc", P(PROTO_MOPRC)},
    {"mopdl", P(PROTO_MOPDL)},
    {"iso", P(PROTO_ISO)},
    {"esis", P(PROTO_ESIS)},
    {"es-is", P(PROTO_ESIS)},
    {"isis", P(PROTO_ISIS)},
    {"is-is", P(PROTO_ISIS)},
    {"l1", P(PROTO_L1)},
    {"l2", P(PROTO_L2)},
    {"iih", P(PROTO_IIH)},
    {"lsp", P(PROTO_LSP)},
    {"snp", P(PROTO_SNP)},
    {"csnp", P(PROTO_CSNP)},
    {"psnp", P(PROTO_PSNP)},
    {"clnp", P(PROTO_CLNP)},
    {"stp", P(PROTO_STP)},
    {"ipx", P(PROTO_IPX)},
    {"netbeui", P(PROTO_NETBEUI)},
    {"host", TOKEN_HOST},
    {"net", TOKEN_NET},
    {"mask", TOKEN_MASK},
    {"port", TOKEN_PORT},
    {"portrange", TOKEN_PORTRANGE},
    {"proto", TOKEN_PROTO},
    {"protochain", TOKEN_PROTOCHAIN},
    {"gateway", TOKEN_GATEWAY},
    {"type", TOKEN_TYPE},
    {"subtype", TOKEN_SUBTYPE},
    {"dir", TOKEN_DIR},
    {"direction", TOKEN_DIR},
    {"addr1", TOKEN_ADDR1},
    {"address1", TOKEN_ADDR1},
    {"addr2", TOKEN_ADDR2},
    {"address2", TOKEN_ADDR2},
    {"addr3", TOKEN_ADDR3},
    {"address3", TOKEN_ADDR3},
    {"addr4", TOKEN_ADDR4},
    {"address4", TOKEN_ADDR4},
    {"ra", TOKEN_RA},
    {"ta", TOKEN_TA},
    {"less", TOKEN_LESS},
    {"greater", TOKEN_GREATER},
    {"byte", TOKEN_BYTE},
    {"broadcast", TOKEN_BROADCAST},
    {"multicast", TOKEN_MULTICAST},
    {"inbound", TOKEN_INBOUND},
    {"outbound", TOKEN_OUTBOUND},
    {"ifindex", TOKEN_IFINDEX},
    {"vlan", TOKEN_VLAN},
    {"mpls", TOKEN_MPLS},
    {"pppoed", TOKEN_PPPOED},
    {"pppoes", TOKEN_PPPOES},
    {"geneve", TOKEN_GENEVE},
    {"len", TOKEN_LEN},
    {"length", TOKEN_LEN},
    {"and", TOKEN_AND},
    {"&&", TOKEN_AND},
    {"or", TOKEN_OR},
    {"||", TOKEN_OR},
    {"not", '!'},
    {"lane", TOKEN_LANE},
    {"llc", TOKEN_LLC},
    {"metac", TOKEN_METAC},
    {"bcc", TOKEN_BCC},
    {"oam", TOKEN_OAM},
    {"oamf4", TOKEN_OAMF4},
    {"oamf4ec", TOKEN_OAMF4EC},
    {"oamf4sc", TOKEN_OAMF4SC},
    {"sc", TOKEN_SC},
    {"ilmic", TOKEN_ILMIC},
    {"vpi", TOKEN_VPI},
    {"vci", TOKEN_VCI},
    {"connectmsg", TOKEN_CONNECTMSG},
    {"metaconnect", TOKEN_METACONNECT},
    {"ifname", TOKEN_IFNAME},
    {"on", TOKEN_IFNAME},
    {"rset", TOKEN_RSET},
    {"ruleset", TOKEN_RSET},
    {"rnr", TOKEN_RNR},
    {"rulenum", TOKEN_RNR},
    {"srnr", TOKEN_SRNR},
    {"subrulenum", TOKEN_SRNR},
    {"reason", TOKEN_REASON},
    {"action", TOKEN_ACTION},
    {"fisu", TOKEN_FISU},
    {"lssu", TOKEN_LSSU},
    {"lsu", TOKEN_LSSU},
    {"msu", TOKEN_MSU},
    {"hfisu", TOKEN_HFISU},
    {"hlssu", TOKEN_HLSSU},
    {"hmsu", TOKEN_HMSU},
    {"sio", TOKEN_SIO},
    {"opc", TOKEN_OPC},
    {"dpc", TOKEN_DPC},
    {"sls", TOKEN_SLS},
    {"hsio", TOKEN_HSIO},
    {"hopc", TOKEN_HOPC},
    {"hdpc", TOKEN_HDPC},
    {"hsls", TOKEN_HSLS},
};

struct named_constant {
    const char* text;
    uint32_t value;
};

constexpr named_constant named_constants[] = {
    {"icmptype", 0},
    {"icmpcode", 1},
    {"icmp-echoreply", 0},
    {"icmp-unreach", 3},
    {"icmp-sourcequench", 4},
    {"icmp-redirect", 5},
    {"icmp-echo", 8},
    {"icmp-routeradvert", 9},
    {"icmp-routersolicit", 10},
    {"icmp-timxceed", 11},
    {"icmp-paramprob", 12},
    {"icmp-tstamp", 13},
    {"icmp-tstampreply", 14},
    {"icmp-ireq", 15},
    {"icmp-ireqreply", 16},
    {"icmp-maskreq", 17},
    {"icmp-maskreply", 18},
    {"icmp6type", 0},
    {"icmp6code", 1},
    {"icmp6-destinationunreach", 1},
    {"icmp6-packettoobig", 2},
    {"icmp6-timeexceeded", 3},
    {"icmp6-parameterproblem", 4},
    {"icmp6-echo", 128},
    {"icmp6-echoreply", 129},
    {"icmp6-multicastlistenerquery", 130},
    {"icmp6-multicastlistenerreportv1", 131},
    {"icmp6-multicastlistenerdone", 132},
    {"icmp6-routersolicit", 133},
    {"icmp6-routeradvert", 134},
    {"icmp6-neighborsolicit", 135},
    {"icmp6-neighboradvert", 136},
    {"icmp6-redirect", 137},
    {"icmp6-routerrenum", 138},
    {"icmp6-nodeinformationquery", 139},
    {"icmp6-nodeinformationresponse", 140},
    {"icmp6-ineighbordiscoverysolicit", 141},
    {"icmp6-ineighbordiscoveryadvert", 142},
    {"icmp6-multicastlistenerreportv2", 143},
    {"icmp6-homeagentdiscoveryrequest", 144},
    {"icmp6-homeagentdiscoveryreply", 145},
    {"icmp6-mobileprefixsolicit", 146},
    {"icmp6-mobileprefixadvert", 147},
    {"icmp6-certpathsolicit", 148},
    {"icmp6-certpathadvert", 149},
    {"icmp6-multicastrouteradvert", 151},
    {"icmp6-multicastroutersolicit", 152},
    {"icmp6-multicastrouterterm", 153},
    {"tcpflags", 13},
    {"tcp-fin", 0x01},
    {"tcp-syn", 0x02},
    {"tcp-rst", 0x04},
    {"tcp-push", 0x08},
    {"tcp-ack", 0x10},
    {"tcp-urg", 0x20},
    {"tcp-ece", 0x40},
    {"tcp-cwr", 0x80},
};

// The patterns, in priority order.
enum rule : int {
    RULE_KEYWORD,
    RULE_OPERATOR,
    RULE_TWO_CHAR_OPERATOR,
    RULE_ARCNET,
    RULE_MAC,
    RULE_NUMBER,
    RULE_IPV4,
    RULE_IPV6,
    RULE_BOGUS_MAC,
    RULE_NAMED_CONSTANT,
    RULE_NAME,
    RULE_ESCAPED_NAME,
    RULE_COUNT,
};

bool is_hex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool is_alnum(char c)
{
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

size_t count_hex(const char* s, size_t limit = SIZE_MAX)
{
    size_t n = 0;
    while (n < limit && is_hex(s[n]))
        ++n;
    return n;
}

size_t count_digits(const char* s)
{
    size_t n = 0;
    while (is_digit(s[n]))
        ++n;
    return n;
}

size_t match_prefix_table(const char* s, int* token)
{
    size_t best = 0;
    for (const keyword& k : keywords) {
        size_t length = strlen(k.text);
        if (length > best && strncmp(s, k.text, length) == 0) {
            best = length;
            *token = k.token;
        }
    }
    return best;
}

size_t match_named_constant(const char* s, uint32_t* value)
{
    size_t best = 0;
    for (const named_constant& c : named_constants) {
        size_t length = strlen(c.text);
        if (length > best && strncmp(s, c.text, length) == 0) {
            best = length;
            *value = c.value;
        }
    }
    return best;
}

size_t match_operator(const char* s)
{
    return *s != '\0' && strchr("!%&()*+-/:<=>[]^|", *s) != nullptr ? 1 : 0;
}

size_t match_two_char_operator(const char* s, int* token)
{
    struct pair {
        const char* text;
        int token;
    };
    static constexpr pair pairs[] = {
        {">=", TOKEN_GE}, {"<=", TOKEN_LE}, {"!=", TOKEN_NE}, {"==", '='}, {"<<", TOKEN_LSH}, {">>", TOKEN_RSH},
    };
    for (const pair& p : pairs) {
        if (s[0] == p.text[0] && s[1] == p.text[1]) {
            *token = p.token;
            return 2;
        }
    }
    return 0;
}

size_t match_arcnet(const char* s)
{
    if (s[0] != '$')
        return 0;
    size_t digits = count_hex(s + 1, 2);
    return digits == 0 ? 0 : 1 + digits;
}

// Six fields of one or two hex digits with one separator throughout, three
// dotted fields of four, or twelve digits in a row.
size_t match_mac(const char* s)
{
    size_t best = 0;
    for (char separator : {':', '-', '.'}) {
        size_t p = 0;
        int fields = 0;
        while (true) {
            size_t digits = count_hex(s + p, 3);
            if (digits == 0 || digits > 2)
                break;
            p += digits;
            if (++fields == 6)
                break;
            if (s[p] != separator)
                break;
            ++p;
        }
        if (fields == 6 && p > best)
            best = p;
    }
    if (count_hex(s, 5) == 4 && s[4] == '.' && count_hex(s + 5, 5) == 4 && s[9] == '.' && count_hex(s + 10, 4) == 4 &&
        best < 14)
        best = 14;
    if (count_hex(s, 12) == 12 && best < 12)
        best = 12;
    return best;
}

size_t match_number(const char* s)
{
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        size_t digits = count_hex(s + 2);
        if (digits > 0)
            return 2 + digits;
    }
    return count_digits(s);
}

size_t match_ipv4(const char* s)
{
    size_t p = count_digits(s);
    if (p == 0)
        return 0;
    size_t best = 0;
    for (int fields = 1; fields < 4; ++fields) {
        if (s[p] != '.' || !is_digit(s[p + 1]))
            break;
        p += 1 + count_digits(s + p + 1);
        best = p;
    }
    return best;
}

// Fields of one to four hex digits; the last may be a dotted IPv4 address
// when allowed. Counts the 16-bit groups, -1 when malformed.
int ipv6_groups(const char* s, size_t length, bool last_part)
{
    if (length == 0)
        return 0;
    int groups = 0;
    size_t start = 0;
    while (true) {
        size_t end = start;
        while (end < length && s[end] != ':')
            ++end;
        size_t field = end - start;
        if (field == 0)
            return -1;
        bool is_last = end == length;
        if (count_hex(s + start, field) == field && field <= 4) {
            groups += 1;
        } else if (is_last && last_part) {
            // a.b.c.d in place of the last two groups
            size_t p = start;
            for (int part = 0; part < 4; ++part) {
                size_t digits = 0;
                while (p + digits < end && is_digit(s[p + digits]))
                    ++digits;
                if (digits == 0)
                    return -1;
                p += digits;
                if (part < 3) {
                    if (p >= end || s[p] != '.')
                        return -1;
                    ++p;
                }
            }
            if (p != end)
                return -1;
            groups += 2;
        } else {
            return -1;
        }
        if (is_last)
            return groups;
        start = end + 1;
    }
}

bool is_ipv6_text(const char* s, size_t length)
{
    const char* gap = nullptr;
    for (size_t i = 0; i + 1 < length; ++i) {
        if (s[i] == ':' && s[i + 1] == ':') {
            if (gap != nullptr)
                return false;
            gap = s + i;
            ++i;
            if (i + 1 < length && s[i + 1] == ':')
                return false;
        }
    }
    if (gap == nullptr)
        return ipv6_groups(s, length, true) == 8;
    size_t left_length = static_cast<size_t>(gap - s);
    int left = ipv6_groups(s, left_length, false);
    int right = ipv6_groups(gap + 2, length - left_length - 2, true);
    return left >= 0 && right >= 0 && left + right <= 7;
}

// The longest text is "ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.255"; a
// little room is left for long decimal parts, which the resolver refuses.
constexpr size_t IPV6_MAX_TEXT = 64;

size_t match_ipv6(const char* s)
{
    size_t run = 0;
    while (run < IPV6_MAX_TEXT && (is_hex(s[run]) || s[run] == ':' || s[run] == '.'))
        ++run;
    for (size_t length = run; length >= 2; --length) {
        if (is_ipv6_text(s, length))
            return length;
    }
    return 0;
}

// Fields of one or two hex digits each followed by ':' or '::', at least two.
size_t match_bogus_mac(const char* s)
{
    size_t p = 0;
    size_t best = 0;
    int fields = 0;
    while (true) {
        size_t digits = count_hex(s + p, 3);
        if (digits == 0 || digits > 2 || s[p + digits] != ':')
            break;
        p += digits + 1;
        if (s[p] == ':')
            ++p;
        if (++fields >= 2)
            best = p;
    }
    return best;
}

size_t match_name(const char* s)
{
    if (!is_alnum(s[0]))
        return 0;
    size_t run = 1;
    while (is_alnum(s[run]) || s[run] == '-' || s[run] == '_' || s[run] == '.')
        ++run;
    while (!is_alnum(s[run - 1]) && s[run - 1] != '.')
        --run;
    return run;
}

size_t match_escaped_name(const char* s)
{
    if (s[0] != '\\')
        return 0;
    size_t run = 1;
    while (s[run] != '\0' && strchr(" \t\n!()", s[run]) == nullptr)
        ++run;
    return run > 1 ? run : 0;
}

const char* pool_copy(compiler_state* state, const char* text, size_t length)
{
    char* copy = static_cast<char*>(cg_pool_try_alloc(state, length + 1));
    if (copy != nullptr) {
        memcpy(copy, text, length);
        copy[length] = '\0';
    }
    return copy;
}

bool resolver_accepts_ipv6(const char* text)
{
    addrinfo hints{};
    hints.ai_family = AF_INET6;
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* result = nullptr;
    if (getaddrinfo(text, nullptr, &hints, &result) != 0)
        return false;
    freeaddrinfo(result);
    return true;
}

} // namespace

void filter_scanner_init(filter_scanner* scanner, const char* text, compiler_state* state)
{
    scanner->text = text;
    scanner->position = 0;
    scanner->state = state;
}

int stoulen(const char* text, size_t length, uint32_t* value, compiler_state* state)
{
    uint32_t n = 0;
    size_t i = 0;
    int base;
    if (length >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        i = 2;
    } else if (length >= 1 && text[0] == '0') {
        base = 8;
        i = 1;
    } else {
        base = 10;
    }
    for (; i < length; ++i) {
        char c = text[i];
        uint32_t digit;
        if (base == 16) {
            if (!is_hex(c))
                return 1;
            digit = static_cast<uint32_t>(hex_digit_value(static_cast<unsigned char>(c)));
            if (n > 0x0fffffff)
                goto overflow;
            n = n * 16 + digit;
        } else if (base == 8) {
            if (c < '0' || c > '7')
                return 2;
            if (n > 0x1fffffff)
                goto overflow;
            n = n * 8 + static_cast<uint32_t>(c - '0');
        } else {
            if (!is_digit(c))
                return 3;
            digit = static_cast<uint32_t>(c - '0');
            if (n > 429496729 || (n == 429496729 && digit > 5))
                goto overflow;
            n = n * 10 + digit;
        }
    }
    *value = n;
    return 0;
overflow:
    cg_record_error(state, "number %.*s overflows 32 bits", static_cast<int>(length), text);
    return 4;
}

int scan_number(const char* text, size_t length, uint32_t* value, compiler_state* state)
{
    int status = stoulen(text, length, value, state);
    int width = static_cast<int>(length);
    switch (status) {
    case 0:
        return TOKEN_NUMBER;
    case 1:
        cg_record_error(state, "number %.*s contains non-hex digit", width, text);
        return TOKEN_SCAN_ERROR;
    case 2:
        cg_record_error(state, "number %.*s contains non-octal digit", width, text);
        return TOKEN_SCAN_ERROR;
    case 3:
        cg_record_error(state, "number %.*s contains non-decimal digit", width, text);
        return TOKEN_SCAN_ERROR;
    case 4:
        return TOKEN_SCAN_ERROR;
    default:
        cg_record_error(state, "stoulen returned %d - this should not happen", status);
        return TOKEN_SCAN_ERROR;
    }
}

int scan_filter_token(token_value* value, filter_scanner* scanner)
{
    compiler_state* state = scanner->state;
    const char* text = scanner->text;
    size_t& position = scanner->position;
    while (strchr(" \t\r\n", text[position]) != nullptr && text[position] != '\0')
        ++position;
    const char* s = text + position;
    if (*s == '\0')
        return TOKEN_END;

    int keyword_token = 0;
    int operator_token = 0;
    uint32_t constant = 0;
    size_t lengths[RULE_COUNT] = {};
    lengths[RULE_KEYWORD] = match_prefix_table(s, &keyword_token);
    lengths[RULE_OPERATOR] = match_operator(s);
    lengths[RULE_TWO_CHAR_OPERATOR] = match_two_char_operator(s, &operator_token);
    lengths[RULE_ARCNET] = match_arcnet(s);
    lengths[RULE_MAC] = match_mac(s);
    lengths[RULE_NUMBER] = match_number(s);
    lengths[RULE_IPV4] = match_ipv4(s);
    lengths[RULE_IPV6] = match_ipv6(s);
    lengths[RULE_BOGUS_MAC] = match_bogus_mac(s);
    lengths[RULE_NAMED_CONSTANT] = match_named_constant(s, &constant);
    lengths[RULE_NAME] = match_name(s);
    lengths[RULE_ESCAPED_NAME] = match_escaped_name(s);

    int chosen = -1;
    size_t length = 0;
    for (int rule = 0; rule < RULE_COUNT; ++rule) {
        if (lengths[rule] > length) {
            length = lengths[rule];
            chosen = rule;
        }
    }
    if (chosen == -1) {
        ++position;
        return TOKEN_SCAN_ERROR;
    }
    position += length;
    value->text = nullptr;
    switch (chosen) {
    case RULE_KEYWORD:
        return keyword_token;
    case RULE_OPERATOR:
        return static_cast<unsigned char>(*s);
    case RULE_TWO_CHAR_OPERATOR:
        return operator_token;
    case RULE_ARCNET:
        value->text = pool_copy(state, s, length);
        return TOKEN_ARCNET_TEXT;
    case RULE_MAC:
        value->text = pool_copy(state, s, length);
        return TOKEN_MAC_TEXT;
    case RULE_NUMBER:
        return scan_number(s, length, &value->number, state);
    case RULE_IPV4:
        value->text = pool_copy(state, s, length);
        return TOKEN_IPV4_TEXT;
    case RULE_IPV6: {
        const char* copy = pool_copy(state, s, length);
        if (copy != nullptr && !resolver_accepts_ipv6(copy)) {
            cg_record_error(state, "bogus IPv6 address %s", copy);
            copy = nullptr;
        }
        value->text = copy;
        return TOKEN_IPV6_TEXT;
    }
    case RULE_BOGUS_MAC:
        cg_record_error(state, "bogus ethernet address %.*s", static_cast<int>(length), s);
        return TOKEN_MAC_TEXT;
    case RULE_NAMED_CONSTANT:
        value->number = constant;
        return TOKEN_NUMBER;
    case RULE_NAME:
        value->text = pool_copy(state, s, length);
        return TOKEN_NAME;
    case RULE_ESCAPED_NAME:
    default:
        value->text = pool_copy(state, s + 1, length - 1);
        return TOKEN_NAME;
    }
}
