// Names and address texts of filter expressions turned into numbers: hosts,
// networks, services, protocols, ethertypes, LLC SAPs, MAC and DECnet
// addresses. Nothing here records an error; the callers choose the message.
//
// The system databases are read through the C library. From the static
// executable it loads the name-service modules of the installed C library,
// which serve hosts, networks, services, protocols and ethers from the usual
// files.
#include "capture/filter/compiler.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include <netinet/ether.h>
#include <netinet/in.h>
#include <span>
#include <sys/socket.h>

namespace
{

struct protocol_name_row {
    const char* name;
    int32_t value;
};

// The keywords of the lists; numbers without one are left out.
constexpr protocol_name_row ethertype_name_table[] = {
#define ETHERTYPE(identifier, number, name, keyword) {(keyword), (number)},
#define ETHERTYPE_UNNAMED(identifier, number)
#include "capture/registries/ethertypes.def"
};

constexpr protocol_name_row llc_sap_name_table[] = {
#define LLC_SAP(identifier, number, name, keyword) {(keyword), (number)},
#include "capture/registries/llc_saps.def"
};

int find_protocol_name(std::span<const protocol_name_row> table, const char* name)
{
    for (const protocol_name_row& row : table) {
        if (row.name != nullptr && strcmp(row.name, name) == 0)
            return row.value;
    }
    return -1;
}

constexpr size_t ETHER_NAME_SIZE = 1024;

} // namespace

addrinfo* lookup_host_addrinfo(const char* name)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* result = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &result) != 0)
        return nullptr;
    return result;
}

int resolve_service_port(const char* name, int transport, int* port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = transport == IPPROTO_TCP ? SOCK_STREAM : SOCK_DGRAM;
    hints.ai_protocol = transport;
    addrinfo* result = nullptr;
    *port = -1;
    int status = getaddrinfo(nullptr, name, &hints, &result);
    if (status != 0)
        return status;
    for (const addrinfo* entry = result; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET) {
            *port = ntohs(reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_port);
            break;
        }
        if (entry->ai_family == AF_INET6) {
            *port = ntohs(reinterpret_cast<const sockaddr_in6*>(entry->ai_addr)->sin6_port);
            break;
        }
    }
    freeaddrinfo(result);
    return 0;
}

bool lookup_service_port(const char* name, uint32_t* port, int* transport)
{
    int tcp_port;
    int udp_port;
    for (int protocol : {IPPROTO_TCP, IPPROTO_UDP}) {
        int* found = protocol == IPPROTO_TCP ? &tcp_port : &udp_port;
        int status = resolve_service_port(name, protocol, found);
        if (status != 0 && status != EAI_NONAME && status != EAI_SERVICE)
            return false;
    }
    if (tcp_port >= 0) {
        *port = static_cast<uint32_t>(tcp_port);
        // A different UDP port is ignored: TCP wins.
        *transport = udp_port == tcp_port ? PROTO_UNSPECIFIED : IPPROTO_TCP;
        return true;
    }
    if (udp_port >= 0) {
        *port = static_cast<uint32_t>(udp_port);
        *transport = IPPROTO_UDP;
        return true;
    }
    return false;
}

int lookup_service_port_range(const char* text, uint32_t* first_port, uint32_t* last_port, int* transport)
{
    char* copy = strdup(text);
    if (copy == nullptr)
        return 0;
    int result = 0;
    char* dash = strchr(copy, '-');
    if (dash != nullptr) {
        *dash = '\0';
        int first_transport;
        int last_transport;
        if (lookup_service_port(copy, first_port, &first_transport) &&
            lookup_service_port(dash + 1, last_port, &last_transport)) {
            *transport = first_transport == last_transport ? first_transport : PROTO_UNSPECIFIED;
            result = 1;
        }
    }
    free(copy);
    return result;
}

uint32_t** lookup_host_ipv4_list(const char* name)
{
    hostent* entry = gethostbyname(name);
    if (entry == nullptr || entry->h_addrtype != AF_INET || entry->h_length != 4)
        return nullptr;
    for (char** address = entry->h_addr_list; *address != nullptr; ++address) {
        uint32_t value;
        memcpy(&value, *address, sizeof value);
        value = ntohl(value);
        memcpy(*address, &value, sizeof value);
    }
    return reinterpret_cast<uint32_t**>(entry->h_addr_list);
}

uint32_t lookup_network_number(const char* name)
{
    const netent* entry = getnetbyname(name);
    return entry != nullptr ? entry->n_net : 0;
}

int lookup_ip_protocol_number(const char* name)
{
    const protoent* entry = getprotobyname(name);
    return entry != nullptr ? entry->p_proto : -1;
}

int lookup_ethertype_name(const char* name)
{
    return find_protocol_name(ethertype_name_table, name);
}

int lookup_llc_sap_name(const char* name)
{
    return find_protocol_name(llc_sap_name_table, name);
}

int parse_dotted_ipv4(const char* text, uint32_t* value)
{
    uint32_t result = 0;
    int bits = 0;
    const char* p = text;
    for (;;) {
        uint32_t part = 0;
        for (; *p != '.' && *p != '\0'; ++p) {
            if (part > 25)
                return -1;
            part = part * 10 + static_cast<uint32_t>(*p - '0');
        }
        if (part > 255)
            return -1;
        result = result << 8 | part;
        bits += 8;
        if (*p == '\0')
            break;
        ++p;
    }
    *value = result;
    return bits;
}

int parse_decnet_address(const char* text, uint32_t* value)
{
    uint32_t numbers[2] = {0, 0};
    const char* p = text;
    for (int i = 0; i < 2; ++i) {
        if (*p < '0' || *p > '9')
            return 0;
        // No range limits: only the low bits of each number are kept.
        for (; *p >= '0' && *p <= '9'; ++p)
            numbers[i] = numbers[i] * 10 + static_cast<uint32_t>(*p - '0');
        if (i == 0 && *p++ != '.')
            return 0;
    }
    if (*p != '\0')
        return 0;
    *value = ((numbers[0] << 10) & 0xffff) | (numbers[1] & 0x3ff);
    return 32;
}

uint8_t* lookup_ether_host(const char* name)
{
    char copy[ETHER_NAME_SIZE];
    snprintf(copy, sizeof copy, "%s", name);
    ether_addr address;
    if (ether_hostton(copy, &address) != 0)
        return nullptr;
    uint8_t* mac = static_cast<uint8_t*>(malloc(sizeof address.ether_addr_octet));
    if (mac != nullptr)
        memcpy(mac, address.ether_addr_octet, sizeof address.ether_addr_octet);
    return mac;
}

// DECnet node names have no database here.
int lookup_decnet_host(const char*, uint32_t*)
{
    return 0;
}
