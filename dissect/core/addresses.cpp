// Address-to-name caches and address text. The caches are keyed tables
// (keyed_table.h): addresses come from packets, so they are hashed whole with
// the run's secret and the tables grow as they fill, up to a bound for the
// kinds of address a capture can carry without end (name_cache.h). The port
// caches are indexed by the port itself. A text handed out stays valid at
// least until the packet that asked for it is printed.
#include "dissect/core/addresses.h"
#include "dissect/core/address_texts.h"
#include "dissect/core/name_cache.h"
#include "dissect/core/names_internal.h"
#include "dissect/core/tables.h"

#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <netdb.h>
#include <resolv.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

const char* tcp_port_name_cache[port_count];
const char* udp_port_name_cache[port_count];
keyed_table<hname_entry> ipxsap_name_cache;
uint32_t name_cache_packet;

namespace
{

uint32_t local_network;
uint32_t local_netmask;

// The names of the addresses looked up last, in slots picked by a cheap mix
// of the address: most packets carry addresses seen a few packets before,
// and a hit skips the keyed hash. The keyed table behind stays the cache, so
// addresses crafted to share a slot only cost one comparison more each.
constexpr unsigned recent_slot_bits = 10;

inline size_t recent_slot(uint64_t mixed)
{
    return static_cast<size_t>((mixed * 0x9e3779b97f4a7c15ull) >> (64 - recent_slot_bits));
}

// A hit stamps the node, whose text the slot hands out, as used in this
// packet; a node taken over for another key leaves its slot.
struct recent_ipv4_name {
    uint32_t key;
    const char* name; // null: empty slot
    ipv4_name_entry* node;
};
struct recent_ipv6_name {
    uint8_t address[16];
    const char* name;
    h6name_entry* node;
};
struct recent_mac_name {
    uint64_t key; // mac_recent_key
    const char* name;
    emem_entry* node;
};
recent_ipv4_name recent_ipv4_names[size_t{1} << recent_slot_bits];
recent_ipv6_name recent_ipv6_names[size_t{1} << recent_slot_bits];
recent_mac_name recent_mac_names[size_t{1} << recent_slot_bits];

// The six bytes as one number, for the slot and the comparison.
inline uint64_t mac_recent_key(const uint8_t* mac)
{
    uint32_t high;
    uint16_t low;
    memcpy(&high, mac, 4);
    memcpy(&low, mac + 4, 2);
    return uint64_t{high} | uint64_t{low} << 32;
}

inline size_t ipv6_recent_slot(const uint8_t* address)
{
    uint64_t high;
    uint64_t low;
    memcpy(&high, address, 8);
    memcpy(&low, address + 8, 8);
    return recent_slot(high ^ std::rotl(low, 29));
}

void* malloc_or_die(dissect_context* ctx, size_t size, const char* function, const char* what)
{
    void* p = malloc(size);
    if (p == nullptr)
        ctx->error(ctx, 12, "%s: %s", function, what);
    return p;
}

// The node's copy of a text: in the node when it fits.
template <typename Node>
void keep_in_node(dissect_context* ctx, Node& node, const char* text, const char* function, const char* what)
{
    size_t size = strlen(text) + 1;
    node.name = size <= sizeof node.text ? node.text : static_cast<char*>(malloc_or_die(ctx, size, function, what));
    memcpy(node.name, text, size);
}

template <typename Node> void release_name(Node& node)
{
    if (node.name != node.text)
        free(node.name);
    node.name = nullptr;
}

void release_ipv4_name(ipv4_name_entry& node)
{
    recent_ipv4_name& recent = recent_ipv4_names[recent_slot(node.key)];
    if (recent.node == &node)
        recent = {};
    release_name(node);
}

void release_ipv6_name(h6name_entry& node)
{
    recent_ipv6_name& recent = recent_ipv6_names[ipv6_recent_slot(node.address)];
    if (recent.node == &node)
        recent = {};
    release_name(node);
}

void release_mac_name(emem_entry& node)
{
    const uint8_t mac[6] = {static_cast<uint8_t>(node.key[0] >> 8), static_cast<uint8_t>(node.key[0]),
                            static_cast<uint8_t>(node.key[1] >> 8), static_cast<uint8_t>(node.key[1]),
                            static_cast<uint8_t>(node.key[2] >> 8), static_cast<uint8_t>(node.key[2])};
    recent_mac_name& recent = recent_mac_names[recent_slot(mac_recent_key(mac))];
    if (recent.node == &node)
        recent = {};
    release_name(node);
}

void release_bytestring(bytestring_entry& node)
{
    if (node.bytes != node.short_bytes)
        free(node.bytes);
    node.bytes = nullptr;
    release_name(node);
}

name_cache<ipv4_name_entry, release_ipv4_name> ipv4_name_cache;
name_cache<h6name_entry, release_ipv6_name> ipv6_name_cache;
name_cache<emem_entry, release_mac_name> mac_name_cache;
// EUI-64 and other link addresses have caches of their own: a key shared by
// both kinds must not hand one kind's text to the other.
using bytestring_cache = name_cache<bytestring_entry, release_bytestring>;
bytestring_cache linkaddr_name_cache;
bytestring_cache le64_name_cache;
name_cache<nsap_entry, release_name<nsap_entry>> nsap_name_cache;
// Keys of 16 bits or filled only at start-up: bounded as they are.
keyed_table<protoid_entry> protoid_name_cache;
keyed_table<hname_entry> decnet_name_cache;

void* calloc_or_die(dissect_context* ctx, size_t count, size_t size, const char* function)
{
    void* p = calloc(count, size);
    if (p == nullptr)
        ctx->error(ctx, 12, "%s: calloc", function);
    return p;
}

// hname_entry nodes come 64 at a time.
template <typename Node> Node* node_from_block(dissect_context* ctx, const char* function)
{
    constexpr size_t block_nodes = 64;
    static Node* block;
    static size_t used = block_nodes;
    if (used == block_nodes) {
        block = static_cast<Node*>(calloc_or_die(ctx, block_nodes, sizeof(Node), function));
        used = 0;
    }
    return &block[used++];
}

void set_key_words(uint16_t key[3], const uint8_t* p)
{
    key[0] = load_be_u16(p);
    key[1] = load_be_u16(p + 2);
    key[2] = load_be_u16(p + 4);
}

template <typename Node> Node* new_node(dissect_context* ctx, const char* function)
{
    return static_cast<Node*>(calloc_or_die(ctx, 1, sizeof(Node), function));
}

bytestring_entry* lookup_bytestring_in(dissect_context* ctx, bytestring_cache& cache, const uint8_t* bytes,
                                       uint32_t length)
{
    uint64_t hash = keyed_hash(bytes, length);
    bytestring_entry* tp = cache.find(
        hash, [&](const bytestring_entry& n) { return n.length == length && memcmp(n.bytes, bytes, length) == 0; });
    if (tp != nullptr)
        return tp;

    tp = cache.add(ctx, hash, "lookup_bytestring");
    tp->bytes = length <= sizeof tp->short_bytes
                    ? tp->short_bytes
                    : static_cast<uint8_t*>(calloc_or_die(ctx, length, 1, "lookup_bytestring"));
    if (length != 0)
        memcpy(tp->bytes, bytes, length);
    tp->length = length;
    return tp;
}

const char* port_string(dissect_context* ctx, const char** cache, uint16_t port, const char* function)
{
    if (cache[port] == nullptr) {
        char buf[8];
        cache[port] =
            keep_text(ctx, buf, static_cast<size_t>(text_builder(buf).decimal(port).at - buf), function, "strdup(buf)");
    }
    return cache[port];
}

} // namespace

void set_local_network(uint32_t network, uint32_t netmask)
{
    local_network = network;
    local_netmask = netmask;
}

host_name_lookup_fn host_name_lookup = system_host_name_lookup;

const char* hosts_file_path = "/etc/hosts";
const char* nsswitch_path = "/etc/nsswitch.conf";
const char host_name_deferred[] = "";

namespace
{

struct host_key_hash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
};

// The hosts file, read once where it is asked first: the first name given
// for each address, keyed by the family's byte and the address.
std::unordered_map<std::string, std::string, host_key_hash, std::equal_to<>>* hosts_file_names = nullptr;
hosts_lookup_order lookup_order;
// While no name server can be reached, the resolver is not asked again
// before retry_at (seconds of the monotonic clock).
bool resolver_unreachable = false;
int64_t retry_at = 0;

// While no name server can be reached an address gets its number as a
// stand-in: written in its node's own text but not kept as the node's name,
// so that it is asked again. The recent-hit tables hand stand-ins out until
// the retry is due.
bool stand_ins_given = false;

int64_t monotonic_seconds()
{
    // The coarse clock: a retry half a minute away needs no finer one, and
    // it is read for every new address while no server can be reached.
    timespec now;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return now.tv_sec;
}

// Built in a buffer of 17 bytes, so that a look-up allocates nothing.
std::string_view host_key(char* key, const uint8_t* address, int family)
{
    size_t length = family == AF_INET ? 4 : 16;
    key[0] = static_cast<char>(family);
    memcpy(key + 1, address, length);
    return {key, length + 1};
}

// Empty when the file cannot be read.
std::string read_whole_file(const char* path)
{
    std::string text;
    FILE* file = fopen(path, "re");
    if (file == nullptr)
        return text;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, got);
    fclose(file);
    return text;
}

void load_hosts_file()
{
    FILE* file = fopen(hosts_file_path, "re");
    if (file == nullptr)
        return;
    char* line = nullptr;
    size_t size = 0;
    while (getline(&line, &size, file) != -1) {
        line[strcspn(line, "#")] = '\0';
        const char* blanks = " \t\r\n";
        char* rest = nullptr;
        char* address_text = strtok_r(line, blanks, &rest);
        char* name = address_text != nullptr ? strtok_r(nullptr, blanks, &rest) : nullptr;
        if (name == nullptr)
            continue;
        uint8_t address[16];
        char key[17];
        if (inet_pton(AF_INET, address_text, address) == 1)
            hosts_file_names->emplace(host_key(key, address, AF_INET), name);
        else if (inet_pton(AF_INET6, address_text, address) == 1)
            hosts_file_names->emplace(host_key(key, address, AF_INET6), name);
    }
    free(line);
    fclose(file);
}

void load_host_sources()
{
    lookup_order = parse_hosts_lookup_order(read_whole_file(nsswitch_path).c_str());
    hosts_file_names = new std::unordered_map<std::string, std::string, host_key_hash, std::equal_to<>>;
    if (lookup_order.files_first)
        load_hosts_file();
}

// After a "try again", one direct query tells a server that cannot be
// reached from one that answered with a failure. Both end in a system error:
// refused when no server took the query, timed out when none answered, or
// when every one answered with a failure (a refusal, a server failure). A
// real time-out lasts the resolver's timeout, a second at least; answers come
// back far sooner.
bool no_server_reachable(const uint8_t* address, int family)
{
    char name[80];
    if (family == AF_INET) {
        snprintf(name, sizeof name, "%u.%u.%u.%u.in-addr.arpa", address[3], address[2], address[1], address[0]);
    } else {
        char* at = name;
        for (int i = 15; i >= 0; --i) {
            static const char hex[] = "0123456789abcdef";
            *at++ = hex[address[i] & 0xf];
            *at++ = '.';
            *at++ = hex[address[i] >> 4];
            *at++ = '.';
        }
        strcpy(at, "ip6.arpa");
    }
    unsigned char answer[512];
    timespec start;
    timespec end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    errno = 0;
    if (res_query(name, ns_c_in, ns_t_ptr, answer, sizeof answer) >= 0 || h_errno != TRY_AGAIN || errno == 0)
        return false;
    if (errno != ETIMEDOUT)
        return true;
    clock_gettime(CLOCK_MONOTONIC, &end);
    return (end.tv_sec - start.tv_sec) * 1000000000 + (end.tv_nsec - start.tv_nsec) >= 500000000;
}

// Once the retry is due, the addresses given stand-ins leave the recent-hit
// tables and are looked up afresh.
[[gnu::noinline]] bool stand_ins_due()
{
    if (monotonic_seconds() < retry_at)
        return false;
    stand_ins_given = false;
    memset(static_cast<void*>(recent_ipv4_names), 0, sizeof recent_ipv4_names);
    memset(static_cast<void*>(recent_ipv6_names), 0, sizeof recent_ipv6_names);
    return true;
}

inline bool stand_ins_expired()
{
    return stand_ins_given && stand_ins_due();
}

constexpr const char* nsswitch_blanks = " \t\r\v\f";

std::string_view skip_blanks(std::string_view text)
{
    return text.substr(std::min(text.size(), text.find_first_not_of(nsswitch_blanks)));
}

// "files [NOTFOUND=return] dns": sources, each perhaps followed by what its
// answers do in brackets.
hosts_lookup_order order_of_sources(std::string_view sources)
{
    hosts_lookup_order order = {false, false, false};
    for (bool first = true;; first = false) {
        sources = skip_blanks(sources);
        while (sources.starts_with('['))
            sources = skip_blanks(sources.substr(std::min(sources.size(), sources.find(']') + 1)));
        if (sources.empty())
            return order;
        std::string_view source = sources.substr(0, sources.find_first_of(" \t\r\v\f["));
        sources.remove_prefix(source.size());
        if (first)
            order.files_first = source == "files";
        order.dns_last = source == "dns";
        order.asks_dns = order.asks_dns || order.dns_last;
    }
}

} // namespace

hosts_lookup_order parse_hosts_lookup_order(const char* nsswitch_text)
{
    // The C library's order where no line gives one: the hosts file, then
    // the name servers.
    hosts_lookup_order order = {true, true, true};
    std::string_view text = nsswitch_text;
    while (!text.empty()) {
        std::string_view line = text.substr(0, text.find('\n'));
        text.remove_prefix(std::min(text.size(), line.size() + 1));
        line = skip_blanks(line.substr(0, line.find('#')));
        // The database's name ends at a blank or a colon, which goes with it;
        // the last line for a database is the one that counts.
        size_t name_end = line.find_first_of(" \t\r\v\f:");
        if (name_end != std::string_view::npos && line.substr(0, name_end) == "hosts")
            order = order_of_sources(line.substr(name_end + 1));
    }
    return order;
}

void forget_hosts_file()
{
    delete hosts_file_names;
    hosts_file_names = nullptr;
    resolver_unreachable = false;
    retry_at = 0;
    stand_ins_given = false;
}

// The hosts file is read once rather than on every look-up where the system
// asks it first, and while no name server can be reached the resolver is not
// asked: each new address would otherwise cost a read of the file and a
// failed exchange.
const char* system_host_name_lookup(const uint8_t* address, int family)
{
    if (hosts_file_names == nullptr)
        load_host_sources();
    if (lookup_order.files_first) {
        char key[17];
        auto found = hosts_file_names->find(host_key(key, address, family));
        if (found != hosts_file_names->end())
            return found->second.c_str();
    }
    if (resolver_unreachable) {
        if (monotonic_seconds() < retry_at)
            return host_name_deferred;
        resolver_unreachable = false;
    }
    hostent* host = gethostbyaddr(address, family == AF_INET ? 4 : 16, family);
    if (host != nullptr)
        return host->h_name;
    // A source asked after the name servers hides their "try again".
    bool maybe_unreachable = lookup_order.asks_dns && (h_errno == TRY_AGAIN || !lookup_order.dns_last);
    if (maybe_unreachable && no_server_reachable(address, family)) {
        resolver_unreachable = true;
        retry_at = monotonic_seconds() + resolver_retry_seconds;
        return host_name_deferred;
    }
    return nullptr;
}

char* copy_external_name(dissect_context* ctx, const char* name, bool short_name, const char* function,
                         const char* what)
{
    size_t length = strcspn(name, short_name ? "." : "");
    // Each byte becomes at most four: "M-^?".
    char* copy = static_cast<char*>(malloc(length * 4 + 1));
    if (copy == nullptr)
        ctx->error(ctx, 12, "%s: %s", function, what);
    char* out = copy;
    for (size_t i = 0; i < length; ++i) {
        unsigned c = static_cast<uint8_t>(name[i]);
        if (c & 0x80) {
            *out++ = 'M';
            *out++ = '-';
            c &= 0x7f;
        }
        if (c < 0x20 || c > 0x7e) {
            *out++ = '^';
            c ^= 0x40;
        }
        *out++ = static_cast<char>(c);
    }
    *out = '\0';
    return copy;
}

char* copy_or_die(dissect_context* ctx, const char* text, const char* function, const char* what)
{
    return keep_text(ctx, text, strlen(text), function, what);
}

// Out of line: new texts are rare beside look-ups.
[[gnu::noinline]] char* keep_text(dissect_context* ctx, const char* text, size_t length, const char* function,
                                  const char* what)
{
    // Carved from blocks: one allocation per new text would cost more than
    // the look-ups of a packet. Each block links the one before, so every
    // text stays reachable.
    struct block_link {
        block_link* previous;
    };
    constexpr size_t block_size = 16384;
    static block_link* current = nullptr;
    static size_t used = block_size;
    const size_t size = length + 1;
    char* copy;
    if (size > block_size / 4) {
        copy = static_cast<char*>(malloc(size));
        if (copy == nullptr)
            ctx->error(ctx, 12, "%s: %s", function, what);
    } else {
        if (block_size - used < size) {
            auto* block = static_cast<block_link*>(malloc(block_size));
            if (block == nullptr)
                ctx->error(ctx, 12, "%s: %s", function, what);
            block->previous = current;
            current = block;
            used = sizeof(block_link);
        }
        copy = reinterpret_cast<char*>(current) + used;
        used += size;
    }
    memcpy(copy, text, length);
    copy[length] = '\0';
    if (size > block_size / 4)
        keep_reachable(copy);
    return copy;
}

void keep_reachable(const void* memory)
{
    // Never destroyed, so it still holds the memory when the process ends.
    static auto& retired = *new std::vector<const void*>;
    if (memory != nullptr)
        retired.push_back(memory);
}

namespace
{
void retire_port_names(const char** cache)
{
    for (size_t port = 0; port < port_count; ++port)
        keep_reachable(cache[port]);
    memset(static_cast<void*>(cache), 0, port_count * sizeof cache[0]);
}
} // namespace

void reset_name_caches()
{
    ipv4_name_cache.clear();
    ipv6_name_cache.clear();
    mac_name_cache.clear();
    linkaddr_name_cache.clear();
    le64_name_cache.clear();
    nsap_name_cache.clear();
    memset(static_cast<void*>(recent_ipv4_names), 0, sizeof recent_ipv4_names);
    memset(static_cast<void*>(recent_ipv6_names), 0, sizeof recent_ipv6_names);
    memset(static_cast<void*>(recent_mac_names), 0, sizeof recent_mac_names);
    retire_table(protoid_name_cache);
    retire_table(ipxsap_name_cache);
    retire_table(decnet_name_cache);
    retire_port_names(tcp_port_name_cache);
    retire_port_names(udp_port_name_cache);
    forget_hosts_file();
    set_local_network(0, 0);
    forget_ethers_database();
}

size_t ipv4_cache_longest_chain()
{
    return ipv4_name_cache.longest_chain();
}

size_t mac_cache_longest_chain()
{
    return mac_name_cache.longest_chain();
}

hname_entry* hname_find(const keyed_table<hname_entry>& cache, uint32_t key)
{
    return cache.find(keyed_hash(&key, sizeof key), [key](const hname_entry& n) { return n.key == key; });
}

hname_entry* hname_lookup(dissect_context* ctx, keyed_table<hname_entry>& cache, uint32_t key)
{
    uint64_t hash = keyed_hash(&key, sizeof key);
    hname_entry* tp = cache.find(hash, [key](const hname_entry& n) { return n.key == key; });
    if (tp == nullptr) {
        tp = newhnamemem(ctx);
        tp->key = key;
        cache.insert(ctx, tp, hash, "newhnamemem");
    }
    return tp;
}

hname_entry* newhnamemem(dissect_context* ctx)
{
    return node_from_block<hname_entry>(ctx, "newhnamemem");
}

emem_entry* lookup_emem(dissect_context* ctx, const uint8_t* mac)
{
    uint16_t key[3];
    set_key_words(key, mac);
    uint64_t hash = keyed_hash(mac, 6);
    emem_entry* tp = mac_name_cache.find(
        hash, [&](const emem_entry& n) { return n.key[0] == key[0] && n.key[1] == key[1] && n.key[2] == key[2]; });
    if (tp != nullptr)
        return tp;
    tp = mac_name_cache.add(ctx, hash, "lookup_emem");
    memcpy(tp->key, key, sizeof key);
    return tp;
}

bytestring_entry* lookup_bytestring(dissect_context* ctx, const uint8_t* bytes, uint32_t length)
{
    return lookup_bytestring_in(ctx, linkaddr_name_cache, bytes, length);
}

nsap_entry* lookup_nsap(dissect_context* ctx, const uint8_t* nsap, uint32_t length)
{
    uint64_t hash = keyed_hash(nsap, length);
    nsap_entry* tp = nsap_name_cache.find(
        hash, [&](const nsap_entry& n) { return n.nsap[0] == length && memcmp(n.nsap + 1, nsap, length) == 0; });
    if (tp != nullptr)
        return tp;

    tp = nsap_name_cache.add(ctx, hash, "lookup_nsap");
    tp->nsap[0] = static_cast<uint8_t>(length);
    memcpy(tp->nsap + 1, nsap, length);
    return tp;
}

protoid_entry* lookup_protoid(dissect_context* ctx, const uint8_t* snap_header)
{
    uint32_t oui = load_be_u24(snap_header);
    uint16_t protocol_id = load_be_u16(snap_header + 3);
    uint64_t hash = keyed_hash(snap_header, 5);
    protoid_entry* tp = protoid_name_cache.find(
        hash, [&](const protoid_entry& n) { return n.oui == oui && n.protocol_id == protocol_id; });
    if (tp != nullptr)
        return tp;
    tp = new_node<protoid_entry>(ctx, "lookup_protoid");
    tp->oui = oui;
    tp->protocol_id = protocol_id;
    protoid_name_cache.insert(ctx, tp, hash, "lookup_protoid");
    return tp;
}

namespace
{

ipv4_name_entry* ipv4_cached_name(dissect_context* ctx, const uint8_t* address, uint32_t key)
{
    uint64_t hash = keyed_hash(&key, sizeof key);
    ipv4_name_entry* tp = ipv4_name_cache.find(hash, [key](const ipv4_name_entry& n) { return n.key == key; });
    // A node without a name was left while no name server could be reached.
    if (tp != nullptr && tp->name != nullptr)
        return tp;
    if (tp == nullptr) {
        tp = ipv4_name_cache.add(ctx, hash, "newhnamemem");
        tp->key = key;
    }

    if (!ctx->options.no_name_lookup && (key & local_netmask) == local_network) {
        const char* host = host_name_lookup(address, AF_INET);
        if (host == host_name_deferred) {
            strcpy(tp->text, intoa(key));
            return tp;
        }
        if (host != nullptr) {
            tp->name = copy_external_name(ctx, host, ctx->options.short_host_names != 0, "ipaddr_string",
                                          "strdup(hp->h_name)");
            return tp;
        }
    }
    keep_in_node(ctx, *tp, intoa(key), "ipaddr_string", "strdup(intoa(addr))");
    return tp;
}

} // namespace

const char* ipaddr_string(dissect_context* ctx, const uint8_t* address)
{
    uint32_t key = load_host_u32(address);
    recent_ipv4_name& recent = recent_ipv4_names[recent_slot(key)];
    if (recent.name != nullptr && recent.key == key && !stand_ins_expired()) {
        recent.node->stamp = name_cache_packet;
        return recent.name;
    }
    ipv4_name_entry* node = ipv4_cached_name(ctx, address, key);
    const char* name = node->name;
    if (name == nullptr) {
        stand_ins_given = true;
        name = node->text;
    }
    recent = {key, name, node};
    return name;
}

namespace
{

h6name_entry* ipv6_cached_name(dissect_context* ctx, const uint8_t* address)
{
    uint64_t hash = keyed_hash(address, 16);
    h6name_entry* tp =
        ipv6_name_cache.find(hash, [address](const h6name_entry& n) { return memcmp(n.address, address, 16) == 0; });
    // A node without a name was left while no name server could be reached.
    if (tp != nullptr && tp->name != nullptr)
        return tp;
    if (tp == nullptr) {
        tp = ipv6_name_cache.add(ctx, hash, "newh6namemem");
        memcpy(tp->address, address, 16);
    }

    if (!ctx->options.no_name_lookup) {
        const char* host = host_name_lookup(address, AF_INET6);
        if (host == host_name_deferred) {
            if (ipv6_addr_to_text(address, tp->text, sizeof tp->text) == nullptr)
                strcpy(tp->text, "?");
            return tp;
        }
        if (host != nullptr) {
            tp->name = copy_external_name(ctx, host, ctx->options.short_host_names != 0, "ip6addr_string",
                                          "strdup(hp->h_name)");
            return tp;
        }
    }
    char buf[46];
    const char* text = ipv6_addr_to_text(address, buf, sizeof buf);
    keep_in_node(ctx, *tp, text != nullptr ? text : "?", "ip6addr_string", "strdup(cp)");
    return tp;
}

} // namespace

const char* ip6addr_string(dissect_context* ctx, const uint8_t* address)
{
    note_pointer_read(address, 16);
    recent_ipv6_name& recent = recent_ipv6_names[ipv6_recent_slot(address)];
    if (recent.name != nullptr && memcmp(recent.address, address, 16) == 0 && !stand_ins_expired()) {
        recent.node->stamp = name_cache_packet;
        return recent.name;
    }
    h6name_entry* node = ipv6_cached_name(ctx, address);
    const char* name = node->name;
    if (name == nullptr) {
        stand_ins_given = true;
        name = node->text;
    }
    memcpy(recent.address, address, 16);
    recent.name = name;
    recent.node = node;
    return name;
}

namespace
{

emem_entry* mac_cached_name(dissect_context* ctx, const uint8_t* mac)
{
    emem_entry* tp = lookup_emem(ctx, mac);
    if (tp->name != nullptr)
        return tp;

    if (!ctx->options.no_name_lookup) {
        const char* name = ethers_database_lookup(mac);
        if (name != nullptr) {
            tp->name = copy_external_name(ctx, name, false, "etheraddr_string", "strdup(buf2)");
            return tp;
        }
    }
    char buf[128];
    text_builder t(buf);
    t.hex_byte(mac[0]);
    for (int i = 1; i < 6; ++i)
        t.character(':').hex_byte(mac[i]);
    char* const cp = t.at;
    t.character('\0');
    if (!ctx->options.no_name_lookup)
        snprintf(cp, sizeof buf - static_cast<size_t>(cp - buf), " (oui %s)",
                 value_name_string(oui_names, "Unknown", load_be_u24(mac)));
    keep_in_node(ctx, *tp, buf, "etheraddr_string", "strdup(buf)");
    return tp;
}

} // namespace

const char* etheraddr_string(dissect_context* ctx, const uint8_t* mac)
{
    note_pointer_read(mac, 6);
    uint64_t key = mac_recent_key(mac);
    recent_mac_name& recent = recent_mac_names[recent_slot(key)];
    if (recent.name != nullptr && recent.key == key) {
        recent.node->stamp = name_cache_packet;
        return recent.name;
    }
    emem_entry* node = mac_cached_name(ctx, mac);
    recent = {key, node->name, node};
    return node->name;
}

const char* le64addr_string(dissect_context* ctx, const uint8_t* address)
{
    constexpr uint32_t length = 8;
    note_pointer_read(address, length);
    bytestring_entry* tp = lookup_bytestring_in(ctx, le64_name_cache, address, length);
    if (tp->name != nullptr)
        return tp->name;
    char buf[length * 3];
    text_builder t(buf);
    for (uint32_t i = length; i > 0; --i)
        t.hex_byte(address[i - 1]).character(':');
    t.at[-1] = '\0';
    keep_in_node(ctx, *tp, buf, "le64addr_string", "strdup(buf)");
    return tp->name;
}

const char* linkaddr_string(dissect_context* ctx, const uint8_t* address, uint32_t type, uint32_t length)
{
    if (length == 0)
        return "<empty>";
    if (type == 0 && length == 6)
        return etheraddr_string(ctx, address);
    if (type == 1)
        return q922_string(ctx, address, length);

    note_pointer_read(address, length);
    bytestring_entry* tp = lookup_bytestring(ctx, address, length);
    if (tp->name != nullptr)
        return tp->name;
    const size_t size = size_t{length} * 3;
    char* text =
        size <= sizeof tp->text ? tp->text : static_cast<char*>(malloc_or_die(ctx, size, "linkaddr_string", "malloc"));
    text_builder t(text, size);
    t.hex_byte(address[0]);
    for (uint32_t i = 1; i < length; ++i)
        t.character(':').hex_byte(address[i]);
    t.character('\0');
    tp->name = text;
    return tp->name;
}

const char* isonsap_string(dissect_context* ctx, const uint8_t* nsap, uint32_t length)
{
    if (length == 0 || length > 20)
        return "isonsap_string: illegal length";
    note_pointer_read(nsap, length);
    nsap_entry* tp = lookup_nsap(ctx, nsap, length);
    if (tp->name != nullptr)
        return tp->name;
    text_builder t(tp->text);
    t.hex_byte(nsap[0]);
    for (uint32_t i = 1; i < length; ++i) {
        if (i % 2 == 1)
            t.character('.');
        t.hex_byte(nsap[i]);
    }
    t.character('\0');
    tp->name = tp->text;
    return tp->name;
}

const char* tcpport_string(dissect_context* ctx, uint16_t port)
{
    return port_string(ctx, tcp_port_name_cache, port, "tcpport_string");
}

const char* udpport_string(dissect_context* ctx, uint16_t port)
{
    return port_string(ctx, udp_port_name_cache, port, "udpport_string");
}

const char* ipxsap_string(dissect_context* ctx, uint16_t type)
{
    hname_entry* tp = hname_lookup(ctx, ipxsap_name_cache, type);
    if (tp->name != nullptr)
        return tp->name;
    char buf[8];
    snprintf(buf, sizeof buf, "%04x", ntohs(type));
    tp->name = copy_or_die(ctx, buf, "ipxsap_string", "strdup(buf)");
    return tp->name;
}

const char* decnet_addr_string(dissect_context* ctx, uint16_t address)
{
    hname_entry* tp = hname_lookup(ctx, decnet_name_cache, address);
    if (tp->name != nullptr)
        return tp->name;
    // dnnum_string's text is heap memory that the cache now keeps.
    tp->name = const_cast<char*>(dnnum_string(ctx, address));
    return tp->name;
}

const char* intoa(uint32_t address)
{
    static char buf[sizeof "255.255.255.255"];
    text_builder(buf).dotted_quad(reinterpret_cast<const uint8_t*>(&address)).character('\0');
    return buf;
}

char* append_dotted_quad(char* p, const uint8_t* address)
{
    p = append_decimal(p, address[0]);
    for (int i = 1; i < 4; ++i)
        p = append_decimal(append_char(p, '.'), address[i]);
    return p;
}

const char* ipaddr_text(dissect_context* ctx, const uint8_t* address, char (&buffer)[16])
{
    if (!ctx->options.no_name_lookup)
        return ipaddr_string(ctx, address);
    text_builder(buffer).dotted_quad(address).character('\0');
    return buffer;
}

char* ipv4_addr_to_text(const uint8_t* address, char* buffer, size_t size)
{
    if (size < sizeof "255.255.255.255") {
        errno = ENOSPC;
        return nullptr;
    }
    snprintf(buffer, size, "%u.%u.%u.%u", address[0], address[1], address[2], address[3]);
    return buffer;
}

char* ipv6_addr_to_text(const uint8_t* address, char* buffer, size_t size)
{
    unsigned words[8];
    for (int i = 0; i < 8; ++i)
        words[i] = load_be_u16(address + 2 * i);

    // The longest run of zero words (the first among equals) becomes "::".
    int best_start = -1, best_length = 0;
    for (int i = 0; i < 8;) {
        if (words[i] != 0) {
            ++i;
            continue;
        }
        int start = i;
        while (i < 8 && words[i] == 0)
            ++i;
        if (i - start > best_length) {
            best_start = start;
            best_length = i - start;
        }
    }
    if (best_length < 2)
        best_start = -1;

    // At most "ffff:" eight times; the text is copied out only when it fits.
    char text[48];
    text_builder t(text);
    for (int i = 0; i < 8; ++i) {
        if (best_start >= 0 && i >= best_start && i < best_start + best_length) {
            if (i == best_start)
                t.character(':');
            continue;
        }
        if (i != 0)
            t.character(':');
        bool embedded_ipv4 =
            i == 6 && best_start == 0 && (best_length == 6 || (best_length == 5 && words[5] == 0xffff));
        if (embedded_ipv4) {
            t.decimal(address[12]);
            for (int octet = 13; octet < 16; ++octet)
                t.character('.').decimal(address[octet]);
            break;
        }
        t.hex(words[i], 1);
    }
    if (best_start >= 0 && best_start + best_length == 8)
        t.character(':');
    const auto length = static_cast<size_t>(t.at - text);
    if (length >= size) {
        if (size != 0)
            buffer[0] = '\0';
        errno = ENOSPC;
        return nullptr;
    }
    memcpy(buffer, text, length);
    buffer[length] = '\0';
    return buffer;
}

const char* vlan_tci_string(uint16_t tci)
{
    static char buf[40];
    text_builder t(buf);
    t.literal("vlan ").decimal(tci & 0xfffu).literal(", p ").decimal((tci >> 13) & 7u);
    if (tci & 0x1000)
        t.literal(", DEI");
    t.character('\0');
    return buf;
}
