// Writes the dissect_fuzz dictionary: the hand-kept entries of
// fuzz/dissect.dict (magic words), then the TCP and UDP ports of the port
// rows and the numbers of every registry list as big-endian bytes, so that a
// port row or a number added to a list reaches the fuzzer with no second
// edit.
//   fuzz_dictionary HAND_KEPT_DICT OUTPUT
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <span>
#include <string>

#include "dissect/core/tcp.h"
#include "dissect/core/udp.h"

namespace
{

constexpr uint32_t ethertypes[] = {
#define ETHERTYPE(identifier, number, name, keyword) (number),
#define ETHERTYPE_UNNAMED(identifier, number) (number),
#include "capture/registries/ethertypes.def"
};
// Only the numbers the code names: the rest are bare keywords.
constexpr uint32_t ip_protocols[] = {
#define IP_PROTOCOL(identifier, number, keyword, name) (number),
#define IP_PROTOCOL_UNNAMED(identifier, number, keyword) (number),
#define IP_PROTOCOL_KEYWORD(number, keyword)
#include "capture/registries/ip_protocols.def"
};
constexpr uint32_t nlpids[] = {
#define NLPID(identifier, number, name) (number),
#include "capture/registries/nlpids.def"
};
constexpr uint32_t llc_saps[] = {
#define LLC_SAP(identifier, number, name, keyword) (number),
#include "capture/registries/llc_saps.def"
};
constexpr uint32_t snap_pids[] = {
#define CISCO_PID(identifier, number, name) (number),
#define BRIDGED_PID(identifier, number, name) (number),
#include "dissect/core/snap_pids.def"
};
constexpr uint32_t ppp_protocols[] = {
#define PPP_PROTOCOL(identifier, number, name) (number),
#include "capture/registries/ppp_protocols.def"
};
constexpr uint32_t isis_pdu_types[] = {
#define ISIS_PDU_TYPE(identifier, number, name) (number),
#include "capture/registries/isis_pdu_types.def"
};
constexpr uint32_t arcnet_protocols[] = {
#define ARCNET_PROTOCOL(identifier, number, name) (number),
#include "capture/registries/arcnet_protocols.def"
};
constexpr uint32_t bsd_address_families[] = {
#define BSD_ADDRESS_FAMILY(identifier, number, name) (number),
#include "capture/registries/bsd_address_families.def"
};
constexpr uint32_t ipnet_families[] = {
#define IPNET_FAMILY(identifier, number, name) (number),
#include "capture/registries/ipnet_families.def"
};
constexpr uint32_t ouis[] = {
#define OUI(identifier, number, name) (number),
#include "capture/registries/ouis.def"
};
constexpr uint32_t arp_hardware_types[] = {
#define ARP_HARDWARE(identifier, number, name) (number),
#define ARP_HARDWARE_UNNAMED(identifier, number) (number),
#include "capture/registries/arp_hardware_types.def"
};
constexpr uint32_t sctp_ppids[] = {
#define SCTP_PPID(identifier, number, name) (number),
#include "dissect/lower/sctp_ppids.def"
};

struct registry {
    const char* what;
    unsigned width; // bytes of the number on the wire
    std::span<const uint32_t> numbers;
};

constexpr registry registries[] = {
    {"ethertypes", 2, ethertypes},
    {"IP protocols", 1, ip_protocols},
    {"NLPIDs", 1, nlpids},
    {"LLC SAPs", 1, llc_saps},
    {"SNAP PIDs", 2, snap_pids},
    {"PPP protocols", 2, ppp_protocols},
    {"IS-IS PDU types", 1, isis_pdu_types},
    {"ARCnet protocol ids", 1, arcnet_protocols},
    {"BSD address families", 4, bsd_address_families},
    {"ipnet address families", 1, ipnet_families},
    {"OUIs", 3, ouis},
    {"ARP hardware types", 2, arp_hardware_types},
    {"SCTP payload protocol identifiers", 4, sctp_ppids},
};

// Both ends of every range the rows name; a range's inside holds nothing the
// fuzzer needs to find.
std::set<uint32_t> row_ports()
{
    std::set<uint32_t> ports;
    for (std::span<const udp_port_row> rows : {udp_port_rows, udp_rpc_rows}) {
        for (const udp_port_row& row : rows) {
            ports.insert(row.low);
            ports.insert(row.high);
        }
    }
    for (const tcp_port_row& row : tcp_port_rows)
        ports.insert(row.port);
    return ports;
}

std::string entry(uint32_t number, unsigned width)
{
    std::string text = "\"";
    for (unsigned i = width; i-- > 0;) {
        char byte[5];
        snprintf(byte, sizeof byte, "\\x%02x", (number >> (8 * i)) & 0xff);
        text += byte;
    }
    return text + "\"";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s HAND_KEPT_DICT OUTPUT\n", argv[0]);
        return 2;
    }
    std::ifstream hand_kept(argv[1]);
    if (!hand_kept) {
        fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 1;
    }
    std::ofstream out(argv[2]);
    std::set<std::string> written;
    for (std::string line; std::getline(hand_kept, line);) {
        out << line << '\n';
        written.insert(line);
    }
    out << "# TCP and UDP ports (from their rows)\n";
    for (uint32_t port : row_ports()) {
        const std::string text = entry(port, 2);
        if (written.insert(text).second)
            out << text << '\n';
    }
    for (const registry& r : registries) {
        out << "# " << r.what << " (from their list)\n";
        for (uint32_t number : r.numbers) {
            const std::string text = entry(number, r.width);
            if (written.insert(text).second)
                out << text << '\n';
        }
    }
    out.close();
    if (!out) {
        fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
        return 1;
    }
    return 0;
}
