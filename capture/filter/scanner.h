// Tokens of the filter language and the scanner that produces them.
#pragma once

#include "capture/filter/compiler.h"

#include <cstddef>
#include <cstdint>

// Operator tokens are their character: ! % & ( ) * + - / : < = > [ ] ^ |
// ("not" is '!' and "==" is '=').
enum token_kind : int {
    TOKEN_END = 0,
    TOKEN_GE = 256,
    TOKEN_LE,
    TOKEN_NE,
    TOKEN_LSH,
    TOKEN_RSH,
    TOKEN_NUMBER,
    TOKEN_NAME,
    TOKEN_MAC_TEXT,
    TOKEN_IPV4_TEXT,
    TOKEN_IPV6_TEXT,
    TOKEN_ARCNET_TEXT,
    TOKEN_SCAN_ERROR,

    TOKEN_DST,
    TOKEN_SRC,
    TOKEN_HOST,
    TOKEN_NET,
    TOKEN_MASK,
    TOKEN_PORT,
    TOKEN_PORTRANGE,
    TOKEN_PROTO,
    TOKEN_PROTOCHAIN,
    TOKEN_GATEWAY,
    TOKEN_TYPE,
    TOKEN_SUBTYPE,
    TOKEN_DIR,
    TOKEN_ADDR1,
    TOKEN_ADDR2,
    TOKEN_ADDR3,
    TOKEN_ADDR4,
    TOKEN_RA,
    TOKEN_TA,
    TOKEN_LESS,
    TOKEN_GREATER,
    TOKEN_BYTE,
    TOKEN_BROADCAST,
    TOKEN_MULTICAST,
    TOKEN_INBOUND,
    TOKEN_OUTBOUND,
    TOKEN_IFINDEX,
    TOKEN_VLAN,
    TOKEN_MPLS,
    TOKEN_PPPOED,
    TOKEN_PPPOES,
    TOKEN_GENEVE,
    TOKEN_LEN,
    TOKEN_AND,
    TOKEN_OR,
    TOKEN_LANE,
    TOKEN_LLC,
    TOKEN_METAC,
    TOKEN_BCC,
    TOKEN_OAM,
    TOKEN_OAMF4,
    TOKEN_OAMF4EC,
    TOKEN_OAMF4SC,
    TOKEN_SC,
    TOKEN_ILMIC,
    TOKEN_VPI,
    TOKEN_VCI,
    TOKEN_CONNECTMSG,
    TOKEN_METACONNECT,
    TOKEN_IFNAME,
    TOKEN_RSET,
    TOKEN_RNR,
    TOKEN_SRNR,
    TOKEN_REASON,
    TOKEN_ACTION,
    TOKEN_FISU,
    TOKEN_LSSU,
    TOKEN_MSU,
    TOKEN_HFISU,
    TOKEN_HLSSU,
    TOKEN_HMSU,
    TOKEN_SIO,
    TOKEN_OPC,
    TOKEN_DPC,
    TOKEN_SLS,
    TOKEN_HSIO,
    TOKEN_HOPC,
    TOKEN_HDPC,
    TOKEN_HSLS,

    // One token per protocol keyword: TOKEN_PROTOCOL_BASE + the PROTO_ value.
    TOKEN_PROTOCOL_BASE = 512,
    TOKEN_PROTOCOL_LAST = TOKEN_PROTOCOL_BASE + PROTO_LAST,
};

constexpr int protocol_token(int protocol)
{
    return static_cast<int>(TOKEN_PROTOCOL_BASE) + protocol;
}

inline bool is_protocol_token(int token)
{
    return token > TOKEN_PROTOCOL_BASE && token <= TOKEN_PROTOCOL_LAST;
}

struct token_value {
    uint32_t number;
    const char* text; // pool memory; null after a recorded error
};

struct filter_scanner {
    const char* text;
    size_t position;
    compiler_state* state;
};

void filter_scanner_init(filter_scanner* scanner, const char* text, compiler_state* state);
int scan_filter_token(token_value* value, filter_scanner* scanner);

// 0 converted, 1 stray non-hex, 2 stray non-octal, 3 stray non-decimal
// character, 4 overflow (message recorded).
int stoulen(const char* text, size_t length, uint32_t* value, compiler_state* state);
int scan_number(const char* text, size_t length, uint32_t* value, compiler_state* state);
