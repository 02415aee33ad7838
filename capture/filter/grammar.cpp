// The filter grammar, parsed by recursive descent with one token of
// lookahead. The code generator is called in the order in which a bottom-up
// parse would reduce the productions, so side effects (encapsulation keywords,
// scratch registers, the first error) follow the text left to right.
//
// Each sub-expression carries the qualifiers of the symbol before it: a bare
// value after 'and', 'or', 'not' or '(' inherits those of the primitive
// before that operator ('host a or b').
#include "capture/filter/grammar.h"

#include <cstdio>

namespace
{

struct parse_abandon {
    int result;
};

// What a sub-expression turned out to be. A parenthesis or a number cannot be
// classified before the token after it is seen.
enum element_kind : int {
    ELEMENT_TERM = 1,   // a test: primitive, negated term, parenthesised expression
    ELEMENT_VALUE = 2,  // a bare value or parenthesised value list, already a test
    ELEMENT_NUMBER = 4, // a number, still to become a value or arithmetic
    ELEMENT_ARITH = 8,  // arithmetic waiting for a relation
};

struct element {
    int kind;
    cg_block* block;
    qualifier_set q;
    uint32_t number;
    arith_expr* arith;
};

element term_element(cg_block* block, qualifier_set q = QUALIFIERS_UNSET)
{
    return {ELEMENT_TERM, block, q, 0, nullptr};
}

element value_element(cg_block* block, qualifier_set q)
{
    return {ELEMENT_VALUE, block, q, 0, nullptr};
}

element number_element(uint32_t n)
{
    return {ELEMENT_NUMBER, nullptr, QUALIFIERS_UNSET, n, nullptr};
}

element arith_element(arith_expr* arith)
{
    return {ELEMENT_ARITH, nullptr, QUALIFIERS_UNSET, 0, arith};
}

int binary_level(int token)
{
    switch (token) {
    case '|':
        return 1;
    case '&':
        return 2;
    case TOKEN_LSH:
    case TOKEN_RSH:
        return 3;
    case '+':
    case '-':
        return 4;
    case '*':
    case '/':
        return 5;
    default:
        return 0;
    }
}

int binary_code(int token)
{
    switch (token) {
    case '+':
        return BPF_ADD;
    case '-':
        return BPF_SUB;
    case '*':
        return BPF_MUL;
    case '/':
        return BPF_DIV;
    case '%':
        return BPF_MOD;
    case '&':
        return BPF_AND;
    case '|':
        return BPF_OR;
    case '^':
        return BPF_XOR;
    case TOKEN_LSH:
        return BPF_LSH;
    default:
        return BPF_RSH;
    }
}

bool is_arith_operator(int token)
{
    return binary_level(token) != 0 || token == '%' || token == '^';
}

struct relation_code {
    int code;
    int reversed;
};

// 0 code for tokens that are not relations.
relation_code relation_of(int token)
{
    switch (token) {
    case '>':
        return {BPF_JGT, 0};
    case TOKEN_GE:
        return {BPF_JGE, 0};
    case '=':
        return {BPF_JEQ, 0};
    case TOKEN_LE:
        return {BPF_JGT, 1};
    case '<':
        return {BPF_JGE, 1};
    case TOKEN_NE:
        return {BPF_JEQ, 1};
    default:
        return {0, 0};
    }
}

int direction_of(int token)
{
    switch (token) {
    case TOKEN_SRC:
        return DIR_SRC;
    case TOKEN_DST:
        return DIR_DST;
    case TOKEN_ADDR1:
        return DIR_ADDR1;
    case TOKEN_ADDR2:
        return DIR_ADDR2;
    case TOKEN_ADDR3:
        return DIR_ADDR3;
    case TOKEN_ADDR4:
        return DIR_ADDR4;
    case TOKEN_RA:
        return DIR_RA;
    case TOKEN_TA:
        return DIR_TA;
    default:
        return -1;
    }
}

int kind_of(int token)
{
    switch (token) {
    case TOKEN_HOST:
        return KIND_HOST;
    case TOKEN_NET:
        return KIND_NET;
    case TOKEN_PORT:
        return KIND_PORT;
    case TOKEN_PORTRANGE:
        return KIND_PORTRANGE;
    default:
        return -1;
    }
}

bool is_value_token(int token)
{
    return token == TOKEN_NAME || token == TOKEN_IPV4_TEXT || token == TOKEN_IPV6_TEXT || token == TOKEN_MAC_TEXT ||
           token == TOKEN_ARCNET_TEXT;
}

struct code_row {
    int token;
    int code;
};

constexpr code_row atm_types[] = {
    {TOKEN_LANE, 30},    {TOKEN_METAC, 22}, {TOKEN_BCC, 23},   {TOKEN_OAMF4EC, 25},
    {TOKEN_OAMF4SC, 24}, {TOKEN_SC, 26},    {TOKEN_ILMIC, 27},
};
constexpr code_row atm_multi_types[] = {
    {TOKEN_OAM, 28},
    {TOKEN_OAMF4, 29},
    {TOKEN_CONNECTMSG, 70},
    {TOKEN_METACONNECT, 71},
};
constexpr code_row atm_fields[] = {{TOKEN_VPI, 51}, {TOKEN_VCI, 52}};
constexpr code_row mtp2_types[] = {
    {TOKEN_FISU, 22}, {TOKEN_LSSU, 23}, {TOKEN_MSU, 24}, {TOKEN_HFISU, 25}, {TOKEN_HLSSU, 26}, {TOKEN_HMSU, 27},
};
constexpr code_row mtp3_fields[] = {
    {TOKEN_SIO, 1},  {TOKEN_OPC, 2},  {TOKEN_DPC, 3},  {TOKEN_SLS, 4},
    {TOKEN_HSIO, 5}, {TOKEN_HOPC, 6}, {TOKEN_HDPC, 7}, {TOKEN_HSLS, 8},
};

template <size_t N> int code_of(const code_row (&rows)[N], int token)
{
    for (const code_row& row : rows) {
        if (row.token == token)
            return row.code;
    }
    return -1;
}

// Address texts that a port, portrange, proto or protochain qualifier cannot take.
enum address_form : int {
    FORM_IPV4_PREFIX,
    FORM_IPV4_NETMASK,
    FORM_IPV4,
    FORM_IPV6_PREFIX,
    FORM_IPV6,
};

// Columns: port, portrange, proto, protochain.
constexpr const char* kind_check_messages[][4] = {
    {"'port' modifier applied to IP address and prefix length",
     "'portrange' modifier applied to IP address and prefix length",
     "'proto' modifier applied to IP address and prefix length",
     "'protochain' modifier applied to IP address and prefix length"},
    {"'port' modifier applied to IP address and netmask", "'portrange' modifier applied to IP address and netmask",
     "'proto' modifier applied to IP address and netmask", "'protochain' modifier applied to IP address and netmask"},
    {"'port' modifier applied to IP address", "'portrange' modifier applied to IP address",
     "'proto' modifier applied to IP address", "'protochain' modifier applied to IP address"},
    {"'port' modifier applied to IP address and prefix length",
     "'portrange' modifier applied to IP address and prefix length",
     "'proto' modifier applied to IP address and prefix length ",
     "'protochain' modifier applied to IP address and prefix length"},
    {"'port' modifier applied to IP address", "'portrange' modifier applied to IP address",
     "'proto' modifier applied to 'ip6addr/prefixlen", "'protochain' modifier applied to IP address"},
};

struct parser {
    filter_scanner* scanner;
    compiler_state* state;
    const arith_generators* arith;
    int token;
    token_value value;
    int depth;

    struct depth_guard {
        parser& p;
        explicit depth_guard(parser& owner) : p(owner)
        {
            if (++p.depth > FILTER_PARSE_MAX_DEPTH) {
                filter_parse_error(p.state, "memory exhausted");
                throw parse_abandon{2};
            }
        }
        ~depth_guard() { --p.depth; }
        depth_guard(const depth_guard&) = delete;
        depth_guard& operator=(const depth_guard&) = delete;
    };

    void advance() { token = scan_filter_token(&value, scanner); }

    [[noreturn]] void syntax_error()
    {
        filter_parse_error(state, "syntax error");
        throw parse_abandon{1};
    }

    // The reason is already in the error buffer.
    [[noreturn]] static void abandon() { throw parse_abandon{1}; }

    template <typename T> static T* check(T* result)
    {
        if (result == nullptr)
            abandon();
        return result;
    }

    void expect(int expected)
    {
        if (token != expected)
            syntax_error();
        advance();
    }

    // The text of the current token; a null text was refused by the scanner
    // or the pool, which recorded why.
    const char* take_text()
    {
        if (value.text == nullptr)
            abandon();
        return value.text;
    }

    uint32_t take_number()
    {
        if (token != TOKEN_NUMBER)
            syntax_error();
        uint32_t n = value.number;
        advance();
        return n;
    }

    // --- Expressions -------------------------------------------------------------

    element parse_expression(qualifier_set preceding)
    {
        return continue_expression(parse_complete(preceding, ELEMENT_TERM));
    }

    void combine(int op, cg_block* b0, cg_block* b1)
    {
        if (op == TOKEN_AND)
            gen_conjoin(b0, b1);
        else
            gen_disjoin(b0, b1);
    }

    element continue_expression(element e)
    {
        while (token == TOKEN_AND || token == TOKEN_OR) {
            int op = token;
            qualifier_set op_q = e.q;
            advance();
            element r = parse_complete(op_q, ELEMENT_TERM | ELEMENT_VALUE);
            combine(op, e.block, r.block);
            e = r;
            e.kind = ELEMENT_TERM;
        }
        return e;
    }

    // A term or bare value, as allowed; numbers become value tests here.
    element parse_complete(qualifier_set preceding, int allowed)
    {
        int mask = 0;
        if (allowed & ELEMENT_TERM)
            mask |= ELEMENT_TERM | ELEMENT_NUMBER | ELEMENT_ARITH;
        if (allowed & ELEMENT_VALUE)
            mask |= ELEMENT_VALUE | ELEMENT_NUMBER;
        element r = parse_element(preceding, mask);
        if (r.kind == ELEMENT_NUMBER) {
            if (!(allowed & ELEMENT_VALUE))
                syntax_error();
            return number_value(preceding, r.number);
        }
        if (r.kind == ELEMENT_ARITH)
            syntax_error();
        return r;
    }

    element number_value(qualifier_set q, uint32_t n)
    {
        return value_element(check(gen_number_operand(state, nullptr, n, q)), q);
    }

    element parse_element(qualifier_set preceding, int mask)
    {
        depth_guard guard(*this);
        int t = token;
        if (t == '!') {
            int allowed = mask & (ELEMENT_TERM | ELEMENT_VALUE);
            if (!allowed)
                syntax_error();
            advance();
            element r = parse_complete(preceding, allowed);
            gen_negate(r.block);
            return r;
        }
        if (t == '(')
            return finish_arith(parse_paren(preceding, mask), mask);
        if (t == TOKEN_NUMBER) {
            uint32_t n = value.number;
            advance();
            return finish_arith(number_element(n), mask);
        }
        if (t == '-' || t == TOKEN_LEN) {
            if (!(mask & (ELEMENT_ARITH | ELEMENT_TERM)))
                syntax_error();
            return finish_arith(arith_element(arith_full()), mask);
        }
        if (is_protocol_token(t)) {
            if (!(mask & (ELEMENT_ARITH | ELEMENT_TERM)))
                syntax_error();
            int protocol = t - TOKEN_PROTOCOL_BASE;
            advance();
            if (token == '[') {
                arith_expr* a = arith_binary(arith_postfix(arith_load_rest(protocol)), 1);
                return finish_arith(arith_element(a), mask);
            }
            if (!(mask & ELEMENT_TERM))
                syntax_error();
            return parse_after_protocol(protocol);
        }
        if (is_value_token(t)) {
            if (!(mask & ELEMENT_VALUE))
                syntax_error();
            return parse_value(preceding);
        }
        if (!(mask & ELEMENT_TERM))
            syntax_error();
        return parse_keyword_primitive();
    }

    // A number or arithmetic goes on with operators and, where a term may
    // stand, a relation.
    element finish_arith(element r, int mask)
    {
        if (r.kind != ELEMENT_NUMBER && r.kind != ELEMENT_ARITH)
            return r;
        if (is_arith_operator(token) && (mask & (ELEMENT_ARITH | ELEMENT_TERM)))
            r = arith_element(arith_binary(arith_postfix(to_arith(r)), 1));
        relation_code relation = relation_of(token);
        if (relation.code != 0 && (mask & ELEMENT_TERM)) {
            arith_expr* left = to_arith(r);
            advance();
            arith_expr* right = arith_full();
            return term_element(check(arith->relation(state, relation.code, left, right, relation.reversed)));
        }
        return r;
    }

    arith_expr* to_arith(const element& r)
    {
        if (r.kind == ELEMENT_NUMBER)
            return check(arith->constant(state, r.number));
        return r.arith;
    }

    // '(' and what it turns out to enclose: an expression, a value list, a
    // number or arithmetic, as the outer position allows.
    element parse_paren(qualifier_set preceding, int mask)
    {
        depth_guard guard(*this);
        advance();
        int inner = 0;
        if (mask & ELEMENT_TERM)
            inner |= ELEMENT_TERM | ELEMENT_NUMBER | ELEMENT_ARITH;
        if (mask & ELEMENT_ARITH)
            inner |= ELEMENT_ARITH | ELEMENT_NUMBER;
        if (mask & ELEMENT_NUMBER)
            inner |= ELEMENT_NUMBER;
        if (mask & ELEMENT_VALUE)
            inner |= ELEMENT_VALUE | ELEMENT_NUMBER;
        element first = parse_element(preceding, inner);
        if (token == ')') {
            advance();
            if (first.kind == ELEMENT_TERM)
                first.q = preceding;
            return first;
        }
        if (token != TOKEN_AND && token != TOKEN_OR)
            syntax_error();
        if (first.kind == ELEMENT_TERM) {
            element e = continue_expression(first);
            expect(')');
            return term_element(e.block, preceding);
        }
        if ((first.kind == ELEMENT_VALUE || first.kind == ELEMENT_NUMBER) && (mask & ELEMENT_VALUE)) {
            element e = first.kind == ELEMENT_NUMBER ? number_value(preceding, first.number) : first;
            while (token == TOKEN_AND || token == TOKEN_OR) {
                int op = token;
                qualifier_set op_q = e.q;
                advance();
                element r = parse_complete(op_q, ELEMENT_VALUE);
                combine(op, e.block, r.block);
                e = r;
            }
            expect(')');
            return value_element(e.block, e.q);
        }
        syntax_error();
    }

    // --- Arithmetic ------------------------------------------------------------------

    arith_expr* arith_full()
    {
        depth_guard guard(*this);
        return arith_binary(arith_unary(), 1);
    }

    arith_expr* arith_unary()
    {
        depth_guard guard(*this);
        if (token == '-') {
            advance();
            arith_expr* a = arith_unary();
            return check(arith->negate(state, a));
        }
        return arith_postfix(arith_primary());
    }

    // '%' and '^' take the nearest operand on their left and everything
    // that follows on their right.
    arith_expr* arith_postfix(arith_expr* left)
    {
        if (token != '%' && token != '^')
            return left;
        int code = binary_code(token);
        advance();
        arith_expr* right = arith_full();
        return check(arith->binary(state, code, left, right));
    }

    arith_expr* arith_binary(arith_expr* left, int min_level)
    {
        depth_guard guard(*this);
        while (binary_level(token) != 0 && binary_level(token) >= min_level) {
            int op = token;
            int level = binary_level(op);
            advance();
            arith_expr* right = arith_unary();
            while (binary_level(token) > level)
                right = arith_binary(right, level + 1);
            left = check(arith->binary(state, binary_code(op), left, right));
        }
        return left;
    }

    arith_expr* arith_primary()
    {
        if (token == TOKEN_NUMBER) {
            uint32_t n = value.number;
            advance();
            return check(arith->constant(state, n));
        }
        if (token == TOKEN_LEN) {
            advance();
            return check(arith->length(state));
        }
        if (is_protocol_token(token)) {
            int protocol = token - TOKEN_PROTOCOL_BASE;
            advance();
            return arith_load_rest(protocol);
        }
        if (token == '(')
            return to_arith(parse_paren(QUALIFIERS_UNSET, ELEMENT_ARITH | ELEMENT_NUMBER));
        syntax_error();
    }

    // protocol '[' index [':' size] ']'
    arith_expr* arith_load_rest(int protocol)
    {
        expect('[');
        arith_expr* index = arith_full();
        uint32_t size = 1;
        if (token == ':') {
            advance();
            size = take_number();
        }
        expect(']');
        return check(arith->load(state, protocol, index, static_cast<int>(size)));
    }

    // --- Values ----------------------------------------------------------------------

    void kind_check(qualifier_set q, address_form form)
    {
        int column;
        switch (q.kind) {
        case KIND_PORT:
            column = 0;
            break;
        case KIND_PORTRANGE:
            column = 1;
            break;
        case KIND_PROTO:
            column = 2;
            break;
        case KIND_PROTOCHAIN:
            column = 3;
            break;
        default:
            return;
        }
        cg_record_error(state, "%s", kind_check_messages[form][column]);
        abandon();
    }

    element parse_value(qualifier_set q)
    {
        int t = token;
        const char* text = take_text();
        advance();
        cg_block* b;
        switch (t) {
        case TOKEN_NAME:
            b = gen_name_operand(state, text, q);
            break;
        case TOKEN_IPV4_TEXT:
            if (token == '/') {
                advance();
                uint32_t length = take_number();
                kind_check(q, FORM_IPV4_PREFIX);
                b = gen_ipv4_net_mask(state, text, nullptr, length, q);
            } else if (token == TOKEN_MASK) {
                advance();
                if (token != TOKEN_IPV4_TEXT)
                    syntax_error();
                const char* mask = take_text();
                advance();
                kind_check(q, FORM_IPV4_NETMASK);
                b = gen_ipv4_net_mask(state, text, mask, 0, q);
            } else {
                kind_check(q, FORM_IPV4);
                b = gen_number_operand(state, text, 0, q);
            }
            break;
        case TOKEN_IPV6_TEXT:
            if (token == '/') {
                advance();
                uint32_t length = take_number();
                kind_check(q, FORM_IPV6_PREFIX);
                b = gen_ipv6_operand(state, text, length, q);
            } else {
                kind_check(q, FORM_IPV6);
                b = gen_ipv6_operand(state, text, 128, q);
            }
            break;
        case TOKEN_MAC_TEXT:
            b = gen_mac_operand(state, text, q);
            break;
        default:
            b = gen_arcnet_operand(state, text, q);
            break;
        }
        return value_element(check(b), q);
    }

    // --- Primitives ------------------------------------------------------------------

    bool starts_qualifier_head(int t)
    {
        return direction_of(t) != -1 || kind_of(t) != -1 || t == TOKEN_PROTO || t == TOKEN_PROTOCHAIN ||
               t == TOKEN_GATEWAY;
    }

    // After a protocol keyword that does not index packet data.
    element parse_after_protocol(int protocol)
    {
        if (starts_qualifier_head(token))
            return parse_qualified(protocol);
        if (token == TOKEN_BROADCAST || token == TOKEN_MULTICAST || token == TOKEN_TYPE || token == TOKEN_SUBTYPE ||
            token == TOKEN_DIR)
            return term_element(parse_protocol_special(protocol));
        return term_element(check(gen_protocol_keyword(state, protocol)));
    }

    int parse_direction()
    {
        int first = token;
        advance();
        if (first == TOKEN_SRC || first == TOKEN_DST) {
            int other = first == TOKEN_SRC ? TOKEN_DST : TOKEN_SRC;
            if (token == TOKEN_OR || token == TOKEN_AND) {
                int direction = token == TOKEN_OR ? DIR_SRC_OR_DST : DIR_SRC_AND_DST;
                advance();
                expect(other);
                return direction;
            }
        }
        return direction_of(first);
    }

    element parse_qualified(int protocol)
    {
        qualifier_set q = {KIND_DEFAULT, static_cast<uint8_t>(protocol), DIR_DEFAULT};
        if (direction_of(token) != -1) {
            q.direction = static_cast<uint8_t>(parse_direction());
            if (kind_of(token) != -1) {
                q.kind = static_cast<uint8_t>(kind_of(token));
                advance();
            }
        } else if (kind_of(token) != -1) {
            q.kind = static_cast<uint8_t>(kind_of(token));
            advance();
        } else {
            q.kind = token == TOKEN_PROTO ? KIND_PROTO : token == TOKEN_PROTOCHAIN ? KIND_PROTOCHAIN : KIND_GATEWAY;
            advance();
        }
        element v = parse_complete(q, ELEMENT_VALUE);
        return term_element(v.block, v.q);
    }

    // broadcast, multicast and the 802.11 primitives after an optional
    // protocol qualifier.
    cg_block* parse_protocol_special(int protocol)
    {
        int t = token;
        if (t == TOKEN_BROADCAST || t == TOKEN_MULTICAST) {
            advance();
            return check(t == TOKEN_BROADCAST ? gen_broadcast_test(state, protocol)
                                              : gen_multicast_test(state, protocol));
        }
        return parse_wlan_primitive();
    }

    uint32_t parse_number()
    {
        depth_guard guard(*this);
        if (token == TOKEN_NUMBER)
            return take_number();
        if (token != '(')
            syntax_error();
        advance();
        uint32_t n = parse_number();
        expect(')');
        return n;
    }

    // 'vlan', 'mpls', 'pppoes' and 'geneve' with an optional number.
    template <typename Generator> cg_block* parse_encapsulation(Generator generate)
    {
        advance();
        if (token == TOKEN_NUMBER || token == '(') {
            uint32_t n = parse_number();
            return check(generate(state, n, 1));
        }
        return check(generate(state, 0, 0));
    }

    const char* take_name()
    {
        if (token != TOKEN_NAME)
            syntax_error();
        return take_text();
    }

    element parse_keyword_primitive()
    {
        int t = token;
        if (starts_qualifier_head(t))
            return parse_qualified(PROTO_DEFAULT);
        if (t == TOKEN_BROADCAST || t == TOKEN_MULTICAST || t == TOKEN_TYPE || t == TOKEN_SUBTYPE || t == TOKEN_DIR)
            return term_element(parse_protocol_special(PROTO_DEFAULT));
        int code;
        if ((code = code_of(atm_types, t)) != -1) {
            advance();
            return term_element(check(gen_atm_type_test(state, code)));
        }
        if ((code = code_of(atm_multi_types, t)) != -1) {
            advance();
            return term_element(check(gen_atm_signalling_test(state, code)));
        }
        if ((code = code_of(atm_fields, t)) != -1) {
            advance();
            return term_element(parse_field_value(code, gen_atm_field_test));
        }
        if ((code = code_of(mtp2_types, t)) != -1) {
            advance();
            return term_element(check(gen_mtp2_type_test(state, code)));
        }
        if ((code = code_of(mtp3_fields, t)) != -1) {
            advance();
            return term_element(parse_field_value(code, gen_mtp3_field_test));
        }
        return term_element(parse_special_primitive());
    }

    cg_block* parse_special_primitive()
    {
        int t = token;
        switch (t) {
        case TOKEN_LESS:
        case TOKEN_GREATER: {
            advance();
            uint32_t n = take_number();
            return check(t == TOKEN_LESS ? gen_length_at_most(state, n) : gen_length_at_least(state, n));
        }
        case TOKEN_BYTE: {
            advance();
            uint32_t offset = take_number();
            int op = token;
            if (op != '&' && op != '|' && op != '<' && op != '>' && op != '=')
                syntax_error();
            advance();
            uint32_t n = take_number();
            return check(gen_byte_test(state, op, offset, n));
        }
        case TOKEN_INBOUND:
        case TOKEN_OUTBOUND:
            advance();
            return check(gen_direction_test(state, t == TOKEN_OUTBOUND));
        case TOKEN_IFINDEX: {
            advance();
            uint32_t n = take_number();
            return check(gen_ifindex_test(state, n));
        }
        case TOKEN_VLAN:
            return parse_encapsulation(gen_vlan_test);
        case TOKEN_MPLS:
            return parse_encapsulation(gen_mpls_test);
        case TOKEN_PPPOES:
            return parse_encapsulation(gen_pppoe_session_test);
        case TOKEN_GENEVE:
            return parse_encapsulation(gen_geneve_test);
        case TOKEN_PPPOED:
            advance();
            return check(gen_pppoe_discovery_test(state));
        case TOKEN_IFNAME:
        case TOKEN_RSET: {
            advance();
            const char* name = take_name();
            advance();
            return check(t == TOKEN_IFNAME ? gen_pflog_ifname_test(state, name) : gen_pflog_ruleset_test(state, name));
        }
        case TOKEN_RNR:
        case TOKEN_SRNR: {
            advance();
            uint32_t n = take_number();
            return check(t == TOKEN_RNR ? gen_pflog_rulenum_test(state, n) : gen_pflog_subrulenum_test(state, n));
        }
        case TOKEN_REASON: {
            advance();
            int32_t code;
            if (token == TOKEN_NUMBER) {
                code = static_cast<int32_t>(value.number);
            } else {
                code = pf_reason_code(state, take_name());
                if (code == -1)
                    abandon();
            }
            advance();
            return check(gen_pflog_reason_test(state, code));
        }
        case TOKEN_ACTION: {
            advance();
            int32_t code = pf_action_code(state, take_name());
            if (code == -1)
                abandon();
            advance();
            return check(gen_pflog_action_test(state, code));
        }
        case TOKEN_LLC:
            return parse_llc_primitive();
        default:
            syntax_error();
        }
    }

    cg_block* parse_llc_primitive()
    {
        advance();
        if (token == TOKEN_RNR) {
            advance();
            return check(gen_llc_s_subtype(state, 5));
        }
        if (token != TOKEN_NAME)
            return check(gen_llc_keyword(state));
        const char* name = take_text();
        cg_block* b;
        int32_t subtype;
        if (case_fold_compare(name, "i") == 0) {
            advance();
            b = gen_llc_i_keyword(state);
        } else if (case_fold_compare(name, "s") == 0) {
            advance();
            b = gen_llc_s_keyword(state);
        } else if (case_fold_compare(name, "u") == 0) {
            advance();
            b = gen_llc_u_keyword(state);
        } else if ((subtype = name_table_lookup(name, llc_s_frame_names)) != -1) {
            advance();
            b = gen_llc_s_subtype(state, static_cast<uint32_t>(subtype));
        } else if ((subtype = name_table_lookup(name, llc_u_frame_names)) != -1) {
            advance();
            b = gen_llc_u_subtype(state, static_cast<uint32_t>(subtype));
        } else {
            cg_record_error(state, "unknown LLC type name \"%s\"", name);
            abandon();
        }
        return check(b);
    }

    uint32_t parse_wlan_type()
    {
        uint32_t type;
        if (token == TOKEN_NUMBER) {
            type = value.number;
            if (type & ~0x0cu) {
                cg_record_error(state, "invalid 802.11 type value 0x%02x", type);
                abandon();
            }
        } else {
            const char* name = take_name();
            int32_t found = name_table_lookup(name, wlan_type_names);
            if (found == -1) {
                cg_record_error(state, "unknown 802.11 type name \"%s\"", name);
                abandon();
            }
            type = static_cast<uint32_t>(found);
        }
        advance();
        return type;
    }

    uint32_t parse_wlan_subtype(uint32_t type)
    {
        uint32_t subtype;
        if (token == TOKEN_NUMBER) {
            subtype = value.number;
            if (subtype & ~0xf0u) {
                cg_record_error(state, "invalid 802.11 subtype value 0x%02x", subtype);
                abandon();
            }
        } else {
            const char* name = take_name();
            const wlan_subtype_table* table = wlan_subtype_tables;
            while (table->subtypes != nullptr && static_cast<uint32_t>(table->type) != type)
                ++table;
            if (table->subtypes == nullptr) {
                cg_record_error(state, "unknown 802.11 type");
                abandon();
            }
            int32_t found = name_table_lookup(name, table->subtypes);
            if (found == -1) {
                cg_record_error(state, "unknown 802.11 subtype name \"%s\"", name);
                abandon();
            }
            subtype = static_cast<uint32_t>(found);
        }
        advance();
        return subtype;
    }

    // A subtype name alone names its type too.
    uint32_t parse_wlan_subtype_name()
    {
        const char* name = take_name();
        for (const wlan_subtype_table* table = wlan_subtype_tables; table->subtypes != nullptr; ++table) {
            int32_t found = name_table_lookup(name, table->subtypes);
            if (found != -1) {
                advance();
                return static_cast<uint32_t>(found | table->type);
            }
        }
        cg_record_error(state, "unknown 802.11 type name");
        abandon();
    }

    uint32_t parse_wlan_direction()
    {
        uint32_t direction;
        if (token == TOKEN_NUMBER) {
            direction = value.number;
        } else {
            int32_t found = name_table_lookup(take_name(), wlan_direction_names);
            if (found == -1) {
                cg_record_error(state, "unknown 802.11 direction");
                abandon();
            }
            direction = static_cast<uint32_t>(found);
        }
        advance();
        return direction;
    }

    cg_block* parse_wlan_primitive()
    {
        int t = token;
        advance();
        if (t == TOKEN_TYPE) {
            uint32_t type = parse_wlan_type();
            if (token != TOKEN_SUBTYPE)
                return check(gen_wlan_type_test(state, type, 0x0c));
            advance();
            uint32_t subtype = parse_wlan_subtype(type);
            return check(gen_wlan_type_test(state, type | subtype, 0xfc));
        }
        if (t == TOKEN_SUBTYPE)
            return check(gen_wlan_type_test(state, parse_wlan_subtype_name(), 0xfc));
        return check(gen_wlan_dir_test(state, parse_wlan_direction()));
    }

    using field_generator = cg_block* (*)(compiler_state*, int, uint32_t, int, int);

    // The value after 'vpi', 'vci' or an MTP3 field: a number, a relation and
    // a number, or a parenthesised list of numbers joined by 'or'.
    cg_block* parse_field_value(int field, field_generator generate)
    {
        if (token == TOKEN_NUMBER) {
            uint32_t n = take_number();
            return check(generate(state, field, n, BPF_JEQ, 0));
        }
        relation_code relation = relation_of(token);
        if (relation.code != 0) {
            advance();
            uint32_t n = take_number();
            return check(generate(state, field, n, relation.code, relation.reversed));
        }
        if (token != '(')
            syntax_error();
        advance();
        cg_block* b = check(generate(state, field, take_number(), BPF_JEQ, 0));
        while (token == TOKEN_OR) {
            advance();
            cg_block* next = check(generate(state, field, take_number(), BPF_JEQ, 0));
            gen_disjoin(b, next);
            b = next;
        }
        expect(')');
        return b;
    }
};

} // namespace

const arith_generators code_arith_generators = {
    gen_constant_value, gen_packet_length_value, gen_packet_load, gen_arith_binary, gen_arith_negate, gen_relation,
};

void filter_parse_error(compiler_state* state, const char* message)
{
    cg_record_error(state, "can't parse filter expression: %s", message);
}

int filter_parse_with(filter_scanner* scanner, compiler_state* state, const arith_generators* arith)
{
    parser p{scanner, state, arith, TOKEN_END, {}, 0};
    try {
        p.advance();
        if (p.token == TOKEN_END)
            return 0;
        element e = p.parse_expression(QUALIFIERS_UNSET);
        if (p.token != TOKEN_END)
            p.syntax_error();
        return cg_finish_parse(state, e.block) == -1 ? 1 : 0;
    } catch (const parse_abandon& abandoned) {
        return abandoned.result;
    }
}

int filter_parse(filter_scanner* scanner, compiler_state* state)
{
    return filter_parse_with(scanner, state, &code_arith_generators);
}
