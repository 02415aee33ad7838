// Address-to-name caches and address text.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dissect/core/context.h"
#include "dissect/core/fields.h"

// Nodes of the address caches: chained in keyed tables (keyed_table.h), so
// `next` and `hash` belong to the table. The caches of addresses that packets
// can carry without end are bounded (name_cache.h) and own their nodes:
// `stamp` is the packet that used a node last, and `name` points into `text`
// or, for a text that does not fit there, to a heap copy.
struct hname_entry {
    uint32_t key;
    char* name;
    hname_entry* next;
    uint64_t hash;
};

hname_entry* newhnamemem(dissect_context* ctx);

struct ipv4_name_entry {
    uint32_t key;
    uint32_t stamp;
    char* name;
    ipv4_name_entry* next;
    uint64_t hash;
    char text[sizeof "255.255.255.255"];
};

struct h6name_entry {
    uint8_t address[16];
    uint32_t stamp;
    char* name;
    h6name_entry* next;
    uint64_t hash;
    char text[sizeof "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"];
};

struct emem_entry {
    uint16_t key[3];
    uint32_t stamp;
    char* name;
    emem_entry* next;
    uint64_t hash;
    char text[48]; // the address and " (oui <vendor>)" of every vendor named
};

struct bytestring_entry {
    uint32_t length;
    uint32_t stamp;
    uint8_t* bytes; // short_bytes, or a heap copy of a longer address
    char* name;
    bytestring_entry* next;
    uint64_t hash;
    uint8_t short_bytes[8];
    char text[8 * 3];
};

struct nsap_entry {
    uint8_t nsap[21]; // length byte, then the bytes
    uint32_t stamp;
    char* name;
    nsap_entry* next;
    uint64_t hash;
    char text[51]; // 20 bytes: 40 digits and 10 dots
};

struct protoid_entry {
    uint32_t oui;
    uint16_t protocol_id;
    char* name;
    protoid_entry* next;
    uint64_t hash;
};

emem_entry* lookup_emem(dissect_context* ctx, const uint8_t* mac);
bytestring_entry* lookup_bytestring(dissect_context* ctx, const uint8_t* bytes, uint32_t length);
// length 1 to 20
nsap_entry* lookup_nsap(dissect_context* ctx, const uint8_t* nsap, uint32_t length);
protoid_entry* lookup_protoid(dissect_context* ctx, const uint8_t* snap_header);

const char* ipaddr_string(dissect_context* ctx, const uint8_t* address);
// ipaddr_string's text; without name lookups written into the caller's
// buffer rather than kept in the cache, for texts copied at once.
const char* ipaddr_text(dissect_context* ctx, const uint8_t* address, char (&buffer)[16]);
const char* ip6addr_string(dissect_context* ctx, const uint8_t* address);
const char* etheraddr_string(dissect_context* ctx, const uint8_t* mac);
const char* le64addr_string(dissect_context* ctx, const uint8_t* address);
const char* linkaddr_string(dissect_context* ctx, const uint8_t* address, uint32_t type, uint32_t length);
const char* isonsap_string(dissect_context* ctx, const uint8_t* nsap, uint32_t length);
const char* tcpport_string(dissect_context* ctx, uint16_t port);
const char* udpport_string(dissect_context* ctx, uint16_t port);
const char* ipxsap_string(dissect_context* ctx, uint16_t type);
const char* decnet_addr_string(dissect_context* ctx, uint16_t address);
const char* intoa(uint32_t address);
char* ipv4_addr_to_text(const uint8_t* address, char* buffer, size_t size);
char* ipv6_addr_to_text(const uint8_t* address, char* buffer, size_t size);
const char* vlan_tci_string(uint16_t tci);

inline const char* fetch_ipaddr_string(dissect_context* ctx, const uint8_t* p)
{
    field_require(ctx, p, 4);
    return ipaddr_string(ctx, p);
}
inline const char* fetch_ip6addr_string(dissect_context* ctx, const uint8_t* p)
{
    field_require(ctx, p, 16);
    return ip6addr_string(ctx, p);
}
inline const char* fetch_etheraddr_string(dissect_context* ctx, const uint8_t* p)
{
    field_require(ctx, p, 6);
    return etheraddr_string(ctx, p);
}

// A link-layer address that a dissector can print without knowing its kind.
struct link_address_ref {
    const char* (*to_text)(dissect_context* ctx, const uint8_t* address);
    const uint8_t* address;
};
