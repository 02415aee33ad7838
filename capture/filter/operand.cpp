// The operand of a primitive (a name, a number, an address with or without a
// mask) read in the light of its qualifiers and turned into the host, net,
// port, port range, proto or protochain test.
#include "capture/filter/compiler.h"
#include "capture/filter/scanner.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>

namespace
{

constexpr uint32_t MAX_PORT = 65535;
constexpr uint32_t IPV6_BITS = 128;

// A short network number names the top bytes: 10 is 10.0.0.0/8.
void widen_network_number(uint32_t* value, uint32_t* mask)
{
    while (*value != 0 && *value < 0x1000000) {
        *value <<= 8;
        *mask <<= 8;
    }
}

// A message was already recorded: unwind with it.
[[noreturn]] void unwind_recorded()
{
    throw cg_unwind{};
}

// -1 when the name is not a service of the transport; -2 after recording a
// resolver error.
int service_port_lookup(compiler_state* state, const char* name, int transport)
{
    int port;
    int status = resolve_service_port(name, transport, &port);
    if (status == 0)
        return port;
    if (status == EAI_NONAME || status == EAI_SERVICE)
        return -1;
    if (status == EAI_SYSTEM)
        cg_record_error(state, "getaddrinfo(\"%s\" fails with system error: %d", name, errno);
    else
        cg_record_error(state, "getaddrinfo(\"%s\") fails with error: %d", name, status);
    return -2;
}

uint32_t port_text_to_number(compiler_state* state, const char* text, size_t length, int* transport)
{
    uint32_t value;
    int status = stoulen(text, length, &value, state);
    switch (status) {
    case 0:
        *transport = PROTO_UNSPECIFIED;
        return value;
    case 1:
    case 2:
    case 3: {
        char* copy = static_cast<char*>(cg_pool_alloc(state, length + 1));
        memcpy(copy, text, length);
        copy[length] = '\0';
        int tcp_port = service_port_lookup(state, copy, IPPROTO_TCP);
        if (tcp_port == -2)
            unwind_recorded();
        int udp_port = service_port_lookup(state, copy, IPPROTO_UDP);
        if (udp_port == -2)
            unwind_recorded();
        if (tcp_port >= 0) {
            // A different UDP port is ignored: TCP wins.
            *transport = udp_port == tcp_port ? PROTO_UNSPECIFIED : IPPROTO_TCP;
            return static_cast<uint32_t>(tcp_port);
        }
        if (udp_port >= 0) {
            *transport = IPPROTO_UDP;
            return static_cast<uint32_t>(udp_port);
        }
        cg_raise_error(state, "'%s' is not a valid port", copy);
    }
    case 4:
        unwind_recorded();
    default:
        cg_raise_error(state, "stoulen returned %d - this should not happen", status);
    }
}

void port_range_text_to_numbers(compiler_state* state, const char* text, uint32_t* first, uint32_t* last,
                                int* transport)
{
    const char* hyphen = strchr(text, '-');
    if (hyphen == nullptr)
        cg_raise_error(state, "port range '%s' contains no hyphen", text);
    if (strchr(hyphen + 1, '-') != nullptr)
        cg_raise_error(state, "port range '%s' contains more than one hyphen", text);
    if (hyphen == text)
        cg_raise_error(state, "port range '%s' has no starting port", text);
    int first_transport;
    *first = port_text_to_number(state, text, static_cast<size_t>(hyphen - text), &first_transport);
    if (hyphen[1] == '\0')
        cg_raise_error(state, "port range '%s' has no ending port", text);
    int last_transport;
    *last = port_text_to_number(state, hyphen + 1, strlen(hyphen + 1), &last_transport);
    *transport = first_transport == last_transport ? first_transport : PROTO_UNSPECIFIED;
}

// The transport protocol a port qualifier names, PROTO_UNSPECIFIED for none;
// -2 for a qualifier that cannot carry a port.
int qualifier_transport(int protocol)
{
    switch (protocol) {
    case PROTO_DEFAULT:
        return PROTO_UNSPECIFIED;
    case PROTO_UDP:
        return IPPROTO_UDP;
    case PROTO_TCP:
        return IPPROTO_TCP;
    case PROTO_SCTP:
        return IPPROTO_SCTP;
    default:
        return -2;
    }
}

// A looked-up port's protocol against the qualifier's; the format names the
// text ("port '%s' is %s" or the range form).
int reconcile_transport(compiler_state* state, int qualified, int looked_up, const char* format, const char* text)
{
    if (qualified == PROTO_UNSPECIFIED)
        return looked_up;
    if (looked_up != PROTO_UNSPECIFIED && looked_up != qualified) {
        const char* name = looked_up == IPPROTO_TCP ? "tcp" : looked_up == IPPROTO_UDP ? "udp" : "sctp";
        cg_raise_error(state, format, text, name);
    }
    return qualified;
}

// IPv4 is built first, so that its refusals come first; IPv6 runs first.
cg_block* ipv6_or_ipv4_port_test(compiler_state* state, uint32_t first, uint32_t last, bool is_range, int transport,
                                 int direction)
{
    cg_block* b4;
    cg_block* b6;
    if (is_range) {
        b4 = gen_ipv4_port_range_test(state, first, last, transport, direction);
        b6 = gen_ipv6_port_range_test(state, first, last, transport, direction);
    } else {
        b4 = gen_ipv4_port_test(state, first, transport, direction);
        b6 = gen_ipv6_port_test(state, first, transport, direction);
    }
    gen_disjoin(b6, b4);
    return b4;
}

cg_block* named_port(compiler_state* state, const char* name, qualifier_set q)
{
    int qualified = qualifier_transport(q.protocol);
    if (qualified == -2)
        cg_raise_error(state, "illegal qualifier of 'port'");
    uint32_t port;
    int transport;
    if (!lookup_service_port(name, &port, &transport))
        cg_raise_error(state, "unknown port '%s'", name);
    transport = reconcile_transport(state, qualified, transport, "port '%s' is %s", name);
    return ipv6_or_ipv4_port_test(state, port, port, false, transport, q.direction);
}

cg_block* named_port_range(compiler_state* state, const char* name, qualifier_set q)
{
    int qualified = qualifier_transport(q.protocol);
    if (qualified == -2)
        cg_raise_error(state, "illegal qualifier of 'portrange'");
    uint32_t first;
    uint32_t last;
    int transport;
    port_range_text_to_numbers(state, name, &first, &last, &transport);
    transport = reconcile_transport(state, qualified, transport, "port in range '%s' is %s", name);
    if (first > MAX_PORT)
        cg_raise_error(state, "illegal port number %d > 65535", static_cast<int>(first));
    if (last > MAX_PORT)
        cg_raise_error(state, "illegal port number %d > 65535", static_cast<int>(last));
    return ipv6_or_ipv4_port_test(state, first, last, true, transport, q.direction);
}

cg_block* numbered_port(compiler_state* state, uint32_t port, qualifier_set q, bool is_range)
{
    int transport = qualifier_transport(q.protocol);
    if (transport == -2)
        cg_raise_error(state, is_range ? "illegal qualifier of 'portrange'" : "illegal qualifier of 'port'");
    if (port > MAX_PORT)
        cg_raise_error(state, "illegal port number %u > 65535", port);
    return ipv6_or_ipv4_port_test(state, port, port, is_range, transport, q.direction);
}

// The MAC address test of the link type for a name from the ethers database.
cg_block* link_host_name(compiler_state* state, const char* name, int direction)
{
    const link_mac_form* form = find_link_mac_form(state->link_type);
    if (form == nullptr)
        cg_raise_error(state,
                       "only ethernet/FDDI/token ring/802.11/ATM LANE/Fibre Channel supports link-level host name");
    uint8_t* mac = lookup_ether_host(name);
    if (mac == nullptr)
        cg_raise_error(state, form->unknown_host, name);
    // Held for the failure clean-up while the test is built.
    state->pending_mac = mac;
    cg_block* b = form->test(state, mac, direction);
    free(mac);
    state->pending_mac = nullptr;
    return b;
}

cg_block* ip_host_name(compiler_state* state, const char* name, qualifier_set q)
{
    uint8_t all_ones[16];
    memset(all_ones, 0xff, sizeof all_ones);
    addrinfo* list = lookup_host_addrinfo(name);
    if (list == nullptr)
        cg_raise_error(state, "unknown host '%s'", name);
    state->pending_addrinfo = list;
    int ipv4_protocol = q.protocol;
    int ipv6_protocol = q.protocol;
    if (state->link_type_field.constant_part == NO_OFFSET && q.protocol == PROTO_DEFAULT) {
        ipv4_protocol = PROTO_IP;
        ipv6_protocol = PROTO_IP6;
    }
    cg_block* b = nullptr;
    for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
        cg_block* t;
        if (entry->ai_family == AF_INET && ipv4_protocol != PROTO_IP6) {
            const sockaddr_in* in = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
            t = gen_host_test(state, ntohl(in->sin_addr.s_addr), 0xffffffff, ipv4_protocol, q.direction, q.kind);
        } else if (entry->ai_family == AF_INET6 && ipv6_protocol != PROTO_IP) {
            const sockaddr_in6* in6 = reinterpret_cast<const sockaddr_in6*>(entry->ai_addr);
            t = gen_host6_test(state, in6->sin6_addr.s6_addr, all_ones, ipv6_protocol, q.direction, q.kind);
        } else {
            continue;
        }
        if (b != nullptr)
            gen_disjoin(b, t);
        b = t;
    }
    state->pending_addrinfo = nullptr;
    freeaddrinfo(list);
    if (b == nullptr)
        cg_raise_error(state, "unknown host '%s'%s", name,
                       q.protocol != PROTO_DEFAULT ? " for specified address family" : "");
    return b;
}

cg_block* host_name(compiler_state* state, const char* name, qualifier_set q)
{
    if (q.protocol == PROTO_LINK)
        return link_host_name(state, name, q.direction);
    if (q.protocol == PROTO_DECNET) {
        uint32_t address;
        if (!lookup_decnet_host(name, &address))
            cg_raise_error(state, "decnet name support not included, '%s' cannot be translated\n", name);
        return gen_host_test(state, address, 0, q.protocol, q.direction, q.kind);
    }
    return ip_host_name(state, name, q);
}

cg_block* name_operand(compiler_state* state, const char* name, qualifier_set q)
{
    switch (q.kind) {
    case KIND_NET: {
        uint32_t network = lookup_network_number(name);
        if (network == 0)
            cg_raise_error(state, "unknown network '%s'", name);
        uint32_t mask = 0xffffffff;
        widen_network_number(&network, &mask);
        return gen_host_test(state, network, mask, q.protocol, q.direction, q.kind);
    }
    case KIND_PORT:
        return named_port(state, name, q);
    case KIND_PORTRANGE:
        return named_port_range(state, name, q);
    case KIND_GATEWAY:
        cg_raise_error(state, "'gateway' not supported in this configuration");
    case KIND_PROTO:
    case KIND_PROTOCHAIN: {
        int number = lookup_protocol_name(state, name, q.protocol);
        if (number < 0)
            cg_raise_error(state, "unknown protocol: %s", name);
        if (q.kind == KIND_PROTO)
            return gen_protocol_number_test(state, static_cast<uint32_t>(number), q.protocol, q.direction);
        return gen_protochain(state, static_cast<uint32_t>(number), q.protocol);
    }
    case KIND_DEFAULT:
    case KIND_HOST:
        return host_name(state, name, q);
    default:
        cg_syntax_error(state);
    }
}

cg_block* number_operand(compiler_state* state, const char* text, uint32_t value, qualifier_set q)
{
    int bits = 32;
    if (text != nullptr) {
        if (q.protocol == PROTO_DECNET) {
            bits = parse_decnet_address(text, &value);
            if (bits == 0)
                cg_raise_error(state, "malformed decnet address '%s'", text);
        } else {
            bits = parse_dotted_ipv4(text, &value);
            if (bits < 0)
                cg_raise_error(state, "invalid IPv4 address '%s'", text);
        }
    }
    switch (q.kind) {
    case KIND_DEFAULT:
    case KIND_HOST:
    case KIND_NET: {
        if (q.protocol == PROTO_DECNET)
            return gen_host_test(state, value, 0, q.protocol, q.direction, q.kind);
        if (q.protocol == PROTO_LINK)
            cg_raise_error(state, "illegal link layer address");
        uint32_t mask = 0xffffffff;
        if (text == nullptr && q.kind == KIND_NET) {
            widen_network_number(&value, &mask);
        } else if (bits < 32) {
            // A dotted text of fewer than four parts names a network, also after 'host'.
            value <<= 32 - bits;
            mask <<= 32 - bits;
        }
        return gen_host_test(state, value, mask, q.protocol, q.direction, q.kind);
    }
    case KIND_PORT:
        return numbered_port(state, value, q, false);
    case KIND_PORTRANGE:
        return numbered_port(state, value, q, true);
    case KIND_GATEWAY:
        cg_raise_error(state, "'gateway' requires a name");
    case KIND_PROTO:
        return gen_protocol_number_test(state, value, q.protocol, q.direction);
    case KIND_PROTOCHAIN:
        return gen_protochain(state, value, q.protocol);
    default:
        cg_syntax_error(state);
    }
}

// The value of a dotted text as the top bits of a 32-bit address.
uint32_t dotted_network(compiler_state* state, const char* text)
{
    uint32_t value;
    int bits = parse_dotted_ipv4(text, &value);
    if (bits < 0)
        cg_raise_error(state, "invalid IPv4 address '%s'", text);
    return bits < 32 ? value << (32 - bits) : value;
}

cg_block* ipv4_net_mask(compiler_state* state, const char* address_text, const char* mask_text, uint32_t length,
                        qualifier_set q)
{
    uint32_t address = dotted_network(state, address_text);
    uint32_t mask;
    if (mask_text != nullptr) {
        mask = dotted_network(state, mask_text);
        if ((address & ~mask) != 0)
            cg_raise_error(state, "non-network bits set in \"%s mask %s\"", address_text, mask_text);
    } else {
        if (length > 32)
            cg_raise_error(state, "mask length must be <= 32");
        mask = length == 0 ? 0 : 0xffffffff << (32 - length);
        if ((address & ~mask) != 0)
            cg_raise_error(state, "non-network bits set in \"%s/%d\"", address_text, static_cast<int>(length));
    }
    if (q.kind != KIND_NET)
        cg_raise_error(state, "Mask syntax for networks only");
    return gen_host_test(state, address, mask, q.protocol, q.direction, q.kind);
}

cg_block* ipv6_operand(compiler_state* state, const char* text, uint32_t length, qualifier_set q)
{
    addrinfo* list = lookup_host_addrinfo(text);
    if (list == nullptr || list->ai_family != AF_INET6) {
        if (list != nullptr)
            freeaddrinfo(list);
        cg_raise_error(state, "invalid ip6 address %s", text);
    }
    state->pending_addrinfo = list;
    if (list->ai_next != nullptr)
        cg_raise_error(state, "%s resolved to multiple address", text);
    if (length > IPV6_BITS)
        cg_raise_error(state, "mask length must be <= %zu", static_cast<size_t>(IPV6_BITS));
    uint8_t mask[16] = {};
    memset(mask, 0xff, length / 8);
    if (length % 8 != 0)
        mask[length / 8] = static_cast<uint8_t>(0xff << (8 - length % 8));
    const uint8_t* address = reinterpret_cast<const sockaddr_in6*>(list->ai_addr)->sin6_addr.s6_addr;
    for (int i = 0; i < 16; ++i) {
        if ((address[i] & ~mask[i]) != 0)
            cg_raise_error(state, "non-network bits set in \"%s/%d\"", text, static_cast<int>(length));
    }
    switch (q.kind) {
    case KIND_DEFAULT:
    case KIND_HOST:
        if (length != IPV6_BITS)
            cg_raise_error(state, "Mask syntax for networks only");
        break;
    case KIND_NET:
        break;
    default:
        cg_raise_error(state, "invalid qualifier against IPv6 address");
    }
    cg_block* b = gen_host6_test(state, address, mask, q.protocol, q.direction, q.kind);
    state->pending_addrinfo = nullptr;
    freeaddrinfo(list);
    return b;
}

} // namespace

cg_block* gen_name_operand(compiler_state* state, const char* name, qualifier_set q)
{
    return cg_entry(state, [&] { return name_operand(state, name, q); });
}

cg_block* gen_number_operand(compiler_state* state, const char* text, uint32_t number, qualifier_set q)
{
    return cg_entry(state, [&] { return number_operand(state, text, number, q); });
}

cg_block* gen_ipv4_net_mask(compiler_state* state, const char* address, const char* mask, uint32_t length,
                            qualifier_set q)
{
    return cg_entry(state, [&] { return ipv4_net_mask(state, address, mask, length, q); });
}

cg_block* gen_ipv6_operand(compiler_state* state, const char* text, uint32_t length, qualifier_set q)
{
    return cg_entry(state, [&] { return ipv6_operand(state, text, length, q); });
}
