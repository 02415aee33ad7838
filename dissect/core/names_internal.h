// Shared between the address caches and the start-up name tables; tests and
// benchmarks use the hooks to point the databases elsewhere and start afresh.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dissect/core/dissect.h"

constexpr size_t name_cache_buckets = 4096;
// A bucket per port: every printed TCP or UDP packet looks up two ports, and
// chains of ephemeral ports cost a cache miss a node.
constexpr size_t port_cache_buckets = 65536;

extern hname_entry tcp_port_name_cache[port_cache_buckets];
extern hname_entry udp_port_name_cache[port_cache_buckets];
extern hname_entry ipxsap_name_cache[name_cache_buckets];

// The -f network and netmask, network byte order.
void set_local_network(uint32_t network, uint32_t netmask);

// Database files read directly: a static executable cannot rely on the C
// library's name-service modules for them.
extern const char* services_database_path;
extern const char* ethers_database_path;

// The ethers database's name for a MAC address, or null. The text lives until
// the database is reloaded.
const char* ethers_database_lookup(const uint8_t* mac);
void forget_ethers_database();

// Reverse host look-up: the name for an address of the family (AF_INET with
// 4 bytes, AF_INET6 with 16), or null; the text lives until the next call.
using host_name_lookup_fn = const char* (*)(const uint8_t* address, int family);
extern host_name_lookup_fn host_name_lookup;
const char* system_host_name_lookup(const uint8_t* address, int family);

// A heap copy of a name from outside the program, non-printable bytes escaped
// as print_escaped_char shows them; cut at the first '.' when short_name is
// set. Running out of memory ends the run with "<function>: <what>".
char* copy_external_name(dissect_context* ctx, const char* name, int short_name, const char* function,
                         const char* what);

// Empties every cache and forgets the -f network and the ethers database.
// Texts handed out earlier stay allocated.
void reset_name_caches();

// Nodes in use in the longest chain of the IPv4 cache.
size_t ipv4_cache_longest_chain();

extern const value_name ipxsap_names[];

void init_etherarray(dissect_context* ctx);
void init_servarray(dissect_context* ctx);
void init_protoidarray(dissect_context* ctx);
void init_ipxsap_array(dissect_context* ctx);
