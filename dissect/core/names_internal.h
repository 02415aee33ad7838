// Shared between the address caches and the start-up name tables; tests and
// benchmarks use the hooks to point the databases elsewhere and start afresh.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dissect/core/addresses.h"
#include "dissect/core/hname_table.h"
#include "dissect/core/keyed_table.h"
#include "dissect/core/value_names.h"

// A slot per port: every printed TCP or UDP packet looks up two ports, and a
// direct index costs one load whatever ports a capture carries.
constexpr size_t port_count = 65536;

extern const char* tcp_port_name_cache[port_count];
extern const char* udp_port_name_cache[port_count];
extern keyed_table<hname_entry> ipxsap_name_cache;

// A copy of text that lives for the whole run, NUL-terminated. Running out of
// memory ends the run with "<function>: <what>".
char* keep_text(dissect_context* ctx, const char* text, size_t length, const char* function, const char* what);
// keep_text of a NUL-terminated text.
char* copy_or_die(dissect_context* ctx, const char* text, const char* function, const char* what);

// The -f network and netmask, network byte order.
void set_local_network(uint32_t network, uint32_t netmask);

// Database files read directly: a static executable cannot rely on the C
// library's name-service modules for them.
extern const char* services_database_path;
extern const char* ethers_database_path;

// The ethers database's name for a MAC address, else its built-in name once
// init_etherarray has run, or null. The text lives until the database is
// reloaded.
const char* ethers_database_lookup(const uint8_t* mac);
void forget_ethers_database();

// Reverse host look-up: the name for an address of the family (AF_INET with
// 4 bytes, AF_INET6 with 16), or null; the text lives until the next call.
// host_name_deferred: no name server could be reached, ask again later.
using host_name_lookup_fn = const char* (*)(const uint8_t* address, int family);
extern host_name_lookup_fn host_name_lookup;
extern const char host_name_deferred[];
const char* system_host_name_lookup(const uint8_t* address, int family);
// How long a resolver found unreachable is left alone.
constexpr int resolver_retry_seconds = 30;
// The files system_host_name_lookup reads once: the name-service switch
// configuration for the order of the sources, and the hosts file where it
// comes first. Forgetting them has the next look-up read them again.
extern const char* hosts_file_path;
extern const char* nsswitch_path;
void forget_hosts_file();

// What the hosts line of the name-service switch configuration says.
struct hosts_lookup_order {
    bool files_first; // the hosts file answers before any other source
    bool asks_dns;    // name servers are asked
    bool dns_last;    // ...last, so their "try again" is the answer's status
};
hosts_lookup_order parse_hosts_lookup_order(const char* nsswitch_text);

// Empties every cache and forgets the -f network and the ethers database.
// Texts of the bounded caches (name_cache.h) handed out earlier are freed.
void reset_name_caches();

// Nodes in the longest chain of the IPv4 and MAC caches.
size_t ipv4_cache_longest_chain();
size_t mac_cache_longest_chain();

extern const value_name ipxsap_names[];

void init_etherarray();
void init_servarray(dissect_context* ctx);
void init_protoidarray(dissect_context* ctx);
void init_ipxsap_array(dissect_context* ctx);
