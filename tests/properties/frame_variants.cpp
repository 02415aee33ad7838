#include "tests/properties/frame_variants.h"

#include "capture/pcap.h"
#include "dissect/core/addresses.h"
#include "dissect/core/dispatch.h"
#include "dissect/core/ether.h"
#include "dissect/core/ip6.h"
#include "dissect/core/ip_demux.h"
#include "dissect/core/llc.h"
#include "dissect/core/packet_types.h"
#include "dissect/core/span.h"
#include "dissect/core/tcp.h"
#include "dissect/core/tcp_options.h"
#include "dissect/core/udp.h"
#include "dissect/lower/ppp.h"
#include "dissect/lower/sctp.h"
#include "tests/properties/marks.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string_view>
#include <unordered_set>

namespace properties
{

namespace
{

constexpr int linktype_ethernet = 1;
// Frames longer than this (a test's jumbogram) get no malformed variants: one
// of them would cost as much as a hundred ordinary frames.
constexpr size_t long_frame = 2048;

bytes ethernet_frame(uint16_t type, const bytes& payload)
{
    return frames::ethernet({.type = type}, payload);
}

bytes ipv4_frame(uint8_t protocol, const bytes& payload)
{
    return ethernet_frame(0x0800, frames::ipv4({.protocol = protocol}, payload));
}

bytes ipv6_frame(uint8_t next_header, const bytes& payload)
{
    return ethernet_frame(0x86dd, frames::ipv6({.next_header = next_header}, payload));
}

bytes udp_to(uint16_t port, const bytes& payload)
{
    return frames::udp({.source_port = port, .destination_port = port}, payload);
}

bytes tcp_to(uint16_t port, const bytes& payload)
{
    return frames::tcp({.source_port = port, .destination_port = port, .seq = 1, .ack = 1, .flags = 0x18}, payload);
}

// A DATA chunk holding a whole message of the payload protocol `ppid`,
// between ports no row claims.
bytes sctp_data(uint32_t ppid, const bytes& payload)
{
    bytes chunk = frames::concat({{0x00, 0x03},
                                  frames::be16(16 + payload.size()),
                                  frames::be32(1),
                                  frames::be32(0),
                                  frames::be32(ppid),
                                  payload});
    chunk.resize((chunk.size() + 3) / 4 * 4, 0);
    return frames::concat({frames::be16(5000), frames::be16(5000), frames::be32(1), frames::be32(0), chunk});
}

bytes llc_frame(uint8_t sap, const bytes& payload)
{
    bytes body = frames::concat({{sap, sap, 0x03}, payload});
    return ethernet_frame(static_cast<uint16_t>(body.size()), body);
}

// How a row of a demultiplexer's table is reached: the frame that hands a
// payload to the row keyed `key`, of the link type `link_type`.
struct carrier {
    int link_type;
    uint32_t key;
    bytes (*wrap)(uint32_t key, const bytes& payload);
    // For a row reached over IPv4, the same over IPv6, by its index; else 0.
    size_t twin = 0;
    int packet_type = 0; // the -T type that alone reaches the row, 0 for none
    // A row of SCTP's payloads: SCTP puts its own name back after the row's
    // printer, so the name is the one that printer leaves on the payload.
    const sctp_payload_row* sctp_row = nullptr;
};

// Rows reached over IP, over IPv4 then over IPv6: the IPv4 carriers get
// their twins.
template <typename Rows, typename Key>
void add_over_ip(std::vector<carrier>& all, const Rows& rows, Key key, bytes (*v4)(uint32_t, const bytes&),
                 bytes (*v6)(uint32_t, const bytes&))
{
    const size_t first = all.size();
    for (const auto& row : rows)
        all.push_back({linktype_ethernet, key(row), v4});
    const size_t count = all.size() - first;
    for (size_t i = 0; i < count; ++i) {
        all[first + i].twin = all.size();
        all.push_back({linktype_ethernet, all[first + i].key, v6});
    }
}

// The carriers of every row, fewest headers first, so that a payload is
// wrapped in the least that reaches its printer.
std::vector<carrier> row_carriers()
{
    std::vector<carrier> all;
    for (const link_printer_entry& row : link_printer_table)
        all.push_back({row.link_type, 0, [](uint32_t, const bytes& p) { return p; }});
    for (const ethertype_row& row : ethertype_rows)
        all.push_back({linktype_ethernet, row.type,
                       [](uint32_t type, const bytes& p) { return ethernet_frame(static_cast<uint16_t>(type), p); }});
    for (const sap_row& row : sap_rows)
        all.push_back({linktype_ethernet, row.sap,
                       [](uint32_t sap, const bytes& p) { return llc_frame(static_cast<uint8_t>(sap), p); }});
    for (const cisco_pid_row& row : cisco_pid_rows)
        all.push_back({linktype_ethernet, row.pid, [](uint32_t pid, const bytes& p) {
                           return llc_frame(0xaa, frames::concat({{0x00, 0x00, 0x0c}, frames::be16(pid), p}));
                       }});
    for (const ppp_protocol_row& row : ppp_protocol_rows)
        all.push_back({DLT_PPP, row.protocol, [](uint32_t protocol, const bytes& p) {
                           return frames::concat({{0xff, 0x03}, frames::be16(protocol), p});
                       }});
    // Frame relay hands its payloads on by a switch of its own, not a table:
    // Q.933 signalling, on DLCI 0, is reached only there.
    all.push_back({DLT_FRELAY, 0x08, [](uint32_t nlpid, const bytes& p) {
                       return frames::concat({{0x00, 0x01, 0x03, static_cast<uint8_t>(nlpid)}, p});
                   }});
    add_over_ip(
        all, ip_proto_rows, [](const ip_proto_row& row) -> uint32_t { return row.protocol; },
        [](uint32_t protocol, const bytes& p) { return ipv4_frame(static_cast<uint8_t>(protocol), p); },
        [](uint32_t protocol, const bytes& p) { return ipv6_frame(static_cast<uint8_t>(protocol), p); });
    for (const ip6_header_row& row : ip6_header_rows)
        all.push_back({linktype_ethernet, row.next_header,
                       [](uint32_t header, const bytes& p) { return ipv6_frame(static_cast<uint8_t>(header), p); }});
    for (const auto* rows : {&udp_rpc_rows, &udp_port_rows})
        add_over_ip(
            all, *rows, [](const udp_port_row& row) -> uint32_t { return row.low; },
            [](uint32_t port, const bytes& p) { return ipv4_frame(17, udp_to(static_cast<uint16_t>(port), p)); },
            [](uint32_t port, const bytes& p) { return ipv6_frame(17, udp_to(static_cast<uint16_t>(port), p)); });
    add_over_ip(
        all, tcp_port_rows, [](const tcp_port_row& row) -> uint32_t { return row.port; },
        [](uint32_t port, const bytes& p) { return ipv4_frame(6, tcp_to(static_cast<uint16_t>(port), p)); },
        [](uint32_t port, const bytes& p) { return ipv6_frame(6, tcp_to(static_cast<uint16_t>(port), p)); });
    // A TCP option the option walk hands on by its kind: the payload is the
    // whole option, at most what a header holds.
    add_over_ip(
        all, tcp_option_rows, [](const tcp_option_row& row) -> uint32_t { return row.kind; },
        [](uint32_t, const bytes& p) {
            return ipv4_frame(6, frames::tcp({.flags = 0x10, .options = p.size() <= 40 ? p : bytes{}}, {}));
        },
        [](uint32_t, const bytes& p) {
            return ipv6_frame(6, frames::tcp({.flags = 0x10, .options = p.size() <= 40 ? p : bytes{}}, {}));
        });
    const size_t in_sctp = all.size();
    add_over_ip(
        all, sctp_payload_rows, [](const sctp_payload_row& row) -> uint32_t { return row.first_ppid; },
        [](uint32_t ppid, const bytes& p) { return ipv4_frame(132, sctp_data(ppid, p)); },
        [](uint32_t ppid, const bytes& p) { return ipv6_frame(132, sctp_data(ppid, p)); });
    for (size_t i = in_sctp; i < all.size(); ++i)
        all[i].sctp_row = &sctp_payload_rows[(i - in_sctp) % sctp_payload_rows.size()];
    // Rows only a -T type reaches, whatever the ports: the UDP and TCP ones,
    // and CARP, which shares VRRP's IP protocol.
    const size_t typed = all.size();
    add_over_ip(
        all, udp_packet_type_rows, [](const udp_packet_type_row& row) -> uint32_t { return row.type; },
        [](uint32_t, const bytes& p) { return ipv4_frame(17, udp_to(50000, p)); },
        [](uint32_t, const bytes& p) { return ipv6_frame(17, udp_to(50000, p)); });
    add_over_ip(
        all, tcp_packet_type_rows, [](const tcp_packet_type_row& row) -> uint32_t { return row.type; },
        [](uint32_t, const bytes& p) { return ipv4_frame(6, tcp_to(50000, p)); },
        [](uint32_t, const bytes& p) { return ipv6_frame(6, tcp_to(50000, p)); });
    constexpr packet_type_code carp[] = {PT_CARP};
    add_over_ip(
        all, carp, [](packet_type_code type) -> uint32_t { return type; },
        [](uint32_t, const bytes& p) { return ipv4_frame(112, p); },
        [](uint32_t, const bytes& p) { return ipv6_frame(112, p); });
    for (size_t i = typed; i < all.size(); ++i)
        all[i].packet_type = static_cast<int>(all[i].key);
    return all;
}

// Printers whose IPv4 datagram is also checked quoted in an ICMP error,
// where the ICMP printer goes on after the quote.
const char* const quoted[] = {"ospf2", "egp", "eigrp", "rip"};

uint16_t load16(const bytes& f, size_t at)
{
    return static_cast<uint16_t>(f[at] << 8 | f[at + 1]);
}

void store16(bytes& f, size_t at, size_t v)
{
    f[at] = static_cast<uint8_t>(v >> 8);
    f[at + 1] = static_cast<uint8_t>(v);
}

// Where the link header hands on an IP datagram, and its version; nullopt
// when it does not.
std::optional<std::pair<size_t, int>> ip_start(int link_type, const bytes& f)
{
    auto by_type = [&](size_t at, uint16_t type) -> std::optional<std::pair<size_t, int>> {
        if (type == 0x0800)
            return std::pair{at, 4};
        if (type == 0x86dd)
            return std::pair{at, 6};
        return std::nullopt;
    };
    switch (link_type) {
    case linktype_ethernet: {
        size_t at = 12;
        while (at + 2 <= f.size()) {
            uint16_t type = load16(f, at);
            if (type != 0x8100 && type != 0x88a8 && type != 0x9100)
                return by_type(at + 2, type);
            at += 4;
        }
        return std::nullopt;
    }
    case 113: // Linux cooked
        return f.size() >= 16 ? by_type(16, load16(f, 14)) : std::nullopt;
    case 276: // Linux cooked, second form
        return f.size() >= 20 ? by_type(20, load16(f, 0)) : std::nullopt;
    case 0:
    case 108:   // null and loopback: an address family, either byte order
    case 109: { // the same before a security association's SPI and flags
        const size_t at = link_type == 109 ? 12 : 4;
        if (f.size() < at)
            return std::nullopt;
        uint32_t family = f[0] == 0 && f[1] == 0 ? load16(f, 2) : f[0];
        if (family == 2)
            return std::pair{at, 4};
        if (family == 24 || family == 28 || family == 30)
            return std::pair{at, 6};
        return std::nullopt;
    }
    case 9:
    case 50: { // PPP, its address and control bytes maybe left out
        const size_t at = f.size() >= 2 && f[0] == 0xff && f[1] == 0x03 ? 2 : 0;
        if (f.size() < at + 2)
            return std::nullopt;
        const uint16_t protocol = load16(f, at);
        return by_type(at + 2, protocol == 0x0021 ? 0x0800 : protocol == 0x0057 ? 0x86dd : 0);
    }
    case 104:
    case 112: // Cisco HDLC
        return f.size() >= 4 ? by_type(4, load16(f, 2)) : std::nullopt;
    case 12:
    case 14:
    case 101:
    case 228:
    case 229: // raw IP, of either version whatever the type says, as the program takes it
        if (f.empty() || (f[0] >> 4 != 4 && f[0] >> 4 != 6))
            return std::nullopt;
        return std::pair{size_t{0}, f[0] >> 4};
    default:
        return std::nullopt;
    }
}

// The UDP header of the datagram's payload, when the payload starts with it.
void find_udp(const bytes& f, ip_layout& ip, size_t transport_at, int protocol)
{
    ip.transport_at = transport_at;
    ip.protocol = protocol;
    if (protocol != 17 || ip.fragment || transport_at + 8 > ip.ip_end)
        return;
    ip.udp_at = transport_at;
    ip.udp_length = load16(f, transport_at + 4);
}

std::optional<ip_layout> locate_ipv4(const bytes& f, size_t at)
{
    if (at + 20 > f.size() || f[at] >> 4 != 4)
        return std::nullopt;
    size_t header = size_t{f[at] & 0x0fu} * 4;
    size_t total = load16(f, at + 2);
    if (header < 20 || total < header || at + total > f.size())
        return std::nullopt;
    ip_layout ip{4, at, at + total, (load16(f, at + 6) & 0x3fff) != 0, 0, 0};
    ip.fragmentable_at = at + header;
    // trawl steps over AH headers to the protocol they name, in IPv4 as in
    // IPv6.
    int next = f[at + 9];
    size_t p = at + header;
    while (next == 51 && p + 8 <= ip.ip_end) {
        next = f[p];
        p += (size_t{f[p + 1]} + 2) * 4;
    }
    find_udp(f, ip, p, next);
    return ip;
}

std::optional<ip_layout> locate_ipv6(const bytes& f, size_t at)
{
    if (at + 40 > f.size() || f[at] >> 4 != 6)
        return std::nullopt;
    size_t payload = load16(f, at + 4);
    // A jumbogram's length is in an option: left alone.
    if (payload == 0 || at + 40 + payload > f.size())
        return std::nullopt;
    ip_layout ip{6, at, at + 40 + payload, false, 0, 0};
    int next = f[at + 6];
    size_t p = at + 40;
    // After an AH header trawl steps over AH headers only: what follows goes
    // to the protocol it names, an extension header's number included.
    bool after_ah = false;
    while ((next == 51 || (!after_ah && (next == 0 || next == 43 || next == 44 || next == 60))) && p + 8 <= ip.ip_end) {
        if (ip.fragmentable_at == 0 && next != 0 && next != 43)
            ip.fragmentable_at = p;
        if (next == 44)
            ip.fragment = true;
        after_ah = after_ah || next == 51;
        size_t length = next == 44 ? 8 : next == 51 ? (size_t{f[p + 1]} + 2) * 4 : (size_t{f[p + 1]} + 1) * 8;
        next = f[p];
        p += length;
    }
    if (ip.fragmentable_at == 0 && next != 0 && next != 43)
        ip.fragmentable_at = p;
    find_udp(f, ip, p, next);
    return ip;
}

void recompute_ipv4_checksum(bytes& f, const ip_layout& ip)
{
    if (ip.version != 4)
        return;
    size_t header = size_t{f[ip.ip_at] & 0x0fu} * 4;
    store16(f, ip.ip_at + 10, 0);
    bytes h(f.begin() + static_cast<std::ptrdiff_t>(ip.ip_at),
            f.begin() + static_cast<std::ptrdiff_t>(ip.ip_at + header));
    store16(f, ip.ip_at + 10, frames::checksum(h));
}

// Sets a word of the IP header. An IPv4 header checksum that was wrong
// stays as wrong (RFC 1624), so that a variant of a capture that holds one
// prints its bad checksum as before.
void store_ip_word(bytes& f, const ip_layout& ip, size_t field, uint16_t now)
{
    const uint16_t was = load16(f, field);
    const size_t header = ip.version == 4 ? size_t{f[ip.ip_at] & 0x0fu} * 4 : 0;
    const bool right =
        ip.version != 4 || frames::checksum(bytes(f.begin() + static_cast<std::ptrdiff_t>(ip.ip_at),
                                                  f.begin() + static_cast<std::ptrdiff_t>(ip.ip_at + header))) == 0;
    store16(f, field, now);
    if (right) {
        recompute_ipv4_checksum(f, ip);
        return;
    }
    uint32_t sum = uint32_t{static_cast<uint16_t>(~load16(f, ip.ip_at + 10))} + static_cast<uint16_t>(~was) + now;
    while (sum > 0xffff)
        sum = (sum & 0xffff) + (sum >> 16);
    store16(f, ip.ip_at + 10, static_cast<uint16_t>(~sum));
}

// The datagram ends at `end`: its length field says so.
void set_ip_end(bytes& f, ip_layout& ip, size_t end)
{
    ip.ip_end = end;
    const size_t field = ip.ip_at + 2 + (ip.version == 6 ? 2 : 0);
    store_ip_word(f, ip, field, static_cast<uint16_t>(end - ip.ip_at - (ip.version == 6 ? 40 : 0)));
}

// The UDP length and a checksum that agrees with it, so that only the
// lengths tell the variant from a datagram sent so; an IPv4 datagram sent
// without a checksum keeps none.
// The checksum of the `length` transport bytes at `at` behind the IP
// pseudo-header, the checksum field at `field` counted as zero.
uint16_t transport_checksum(bytes& f, const ip_layout& ip, uint8_t protocol, size_t at, size_t length, size_t field)
{
    bytes pseudo;
    const uint8_t high = static_cast<uint8_t>(length >> 8), low = static_cast<uint8_t>(length);
    if (ip.version == 4) {
        pseudo.assign(f.begin() + static_cast<std::ptrdiff_t>(ip.ip_at + 12),
                      f.begin() + static_cast<std::ptrdiff_t>(ip.ip_at + 20));
        pseudo.insert(pseudo.end(), {0, protocol, high, low});
    } else {
        pseudo.assign(f.begin() + static_cast<std::ptrdiff_t>(ip.ip_at + 8),
                      f.begin() + static_cast<std::ptrdiff_t>(ip.ip_at + 40));
        pseudo.insert(pseudo.end(), {0, 0, high, low, 0, 0, 0, protocol});
    }
    store16(f, field, 0);
    pseudo.insert(pseudo.end(), f.begin() + static_cast<std::ptrdiff_t>(at),
                  f.begin() + static_cast<std::ptrdiff_t>(at + length));
    return frames::checksum(pseudo);
}

void set_udp_length(bytes& f, const ip_layout& ip, size_t length)
{
    store16(f, ip.udp_at + 4, length);
    if (ip.version == 4 && load16(f, ip.udp_at + 6) == 0)
        return;
    const uint16_t sum = transport_checksum(f, ip, 17, ip.udp_at, length, ip.udp_at + 6);
    store16(f, ip.udp_at + 6, sum == 0 ? 0xffff : sum);
}

// n values from `from` up to but not including `to`: all of them when there
// are at most `all`, else the first `all` and then `steps` even steps.
std::vector<size_t> bounded_range(size_t from, size_t to, size_t all, size_t steps)
{
    std::set<size_t> values;
    if (to <= from)
        return {};
    for (size_t v = from; v < to && v - from < all; ++v)
        values.insert(v);
    if (to - from > all)
        for (size_t k = 0; k < steps; ++k)
            values.insert(from + all + (to - from - all) * k / steps);
    return {values.begin(), values.end()};
}

} // namespace

bool read_frame_log(const std::string& path, const frame_log_options& o, std::vector<seed>* seeds,
                    std::map<std::string, size_t>* unreached, std::string* error)
{
    std::ifstream log(path);
    if (!log) {
        *error = "cannot read " + path;
        return false;
    }
    static const std::vector<carrier> carriers = row_carriers();
    // The carriers found for each protocol name. A name may stand for more
    // than one entry point (a message, or the datagram that holds it), so
    // each payload goes in the first found that still leads to its printer;
    // the rows are searched again for a payload none does, a few times a
    // name, and past that the name's first carrier takes it. A test may hand
    // its printer what follows an IP header it filled only in part: what
    // follows is tried too. Of a row reached over IP every other payload
    // goes over IPv6, where that reaches the printer too, but for those
    // quoted in an ICMP error.
    struct reach {
        std::vector<std::pair<const carrier*, size_t>> found; // and the bytes skipped
        int searches = 0;
        size_t payloads = 0;
    };
    std::map<std::string, reach> reached;
    auto ip_header_length = [](const bytes& data) -> size_t {
        if (data.size() > 20 && data[0] >> 4 == 4 && (data[0] & 0x0f) * 4u < data.size())
            return (data[0] & 0x0fu) * 4u;
        return data.size() > 40 && data[0] >> 4 == 6 ? 40 : 0;
    };
    auto leaves = [&](const carrier& c, const bytes& data, size_t skip, const std::string& name) {
        if (skip != 0 && skip != ip_header_length(data))
            return false;
        const bytes payload(data.begin() + static_cast<std::ptrdiff_t>(skip), data.end());
        if (c.sctp_row != nullptr) {
            for (int verbose : {0, 1, 3})
                if (o.name_printed != nullptr && (verbose >= 2 || !c.sctp_row->verbose_only) &&
                    o.name_printed(c.sctp_row->print, payload, verbose) == name)
                    return true;
            return false;
        }
        const bytes frame = c.wrap(c.key, payload);
        for (int verbose : {0, 1, 3})
            if (o.name_left(c.link_type, frame, verbose, c.packet_type) == name)
                return true;
        return false;
    };
    auto search = [&](reach& r, const std::string& name, const bytes& data) -> std::pair<const carrier*, size_t> {
        for (const auto& [c, skip] : r.found)
            if (leaves(*c, data, skip, name))
                return {c, skip};
        if (r.searches < 3) {
            ++r.searches;
            const size_t header = ip_header_length(data);
            for (size_t skip : {size_t{0}, header})
                for (const carrier& c : carriers)
                    if ((skip == 0 || header != 0) && leaves(c, data, skip, name)) {
                        r.found.emplace_back(&c, skip);
                        return {&c, skip};
                    }
        }
        return r.found.empty() ? std::pair<const carrier*, size_t>{} : r.found.front();
    };
    auto carrier_of = [&](const std::string& name, const bytes& data) -> std::pair<const carrier*, size_t> {
        if (name == "-")
            return {};
        reach& r = reached[name];
        auto [c, skip] = search(r, name, data);
        const bool quote = std::find(std::begin(quoted), std::end(quoted), name) != std::end(quoted);
        if (c != nullptr && c->twin != 0 && !quote && ++r.payloads % 2 == 0 &&
            leaves(carriers[c->twin], data, skip, name))
            c = &carriers[c->twin];
        return {c, skip};
    };
    std::unordered_set<std::string> seen;
    std::map<std::string, size_t> per_test;
    std::map<std::string, std::vector<size_t>> calls_of_test; // their seeds, by index
    std::string line;
    while (std::getline(log, line)) {
        std::istringstream fields(line);
        std::string test, kind, what, hex, rest;
        // A protocol name with a blank in it would shift the fields: such
        // lines are left out.
        if (!(fields >> test >> kind >> what >> hex) || (fields >> rest))
            continue;
        if (test.find(o.match) == std::string::npos)
            continue;
        bytes data = frames::from_hex(hex);
        if (data.empty())
            continue;
        std::vector<seed> found;
        if (kind == "frame") {
            found.push_back({test, std::atoi(what.c_str()), data, 0, false});
        } else if (kind == "call") {
            auto [c, skip] = carrier_of(what, data);
            if (c == nullptr || skip >= data.size()) {
                ++(*unreached)[what];
                continue;
            }
            data.erase(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(skip));
            bytes frame = c->wrap(c->key, data);
            // At the frame's end, unless padding or the header's own bytes
            // follow it.
            auto at = frame.end() - static_cast<std::ptrdiff_t>(data.size());
            if (!std::equal(data.begin(), data.end(), at))
                at = std::search(frame.begin(), frame.end(), data.begin(), data.end());
            found.push_back(
                {test, c->link_type, frame, static_cast<size_t>(at - frame.begin()), false, c->packet_type});
            if (c->link_type == linktype_ethernet && load16(frame, 12) == 0x0800 &&
                std::find(std::begin(quoted), std::end(quoted), what) != std::end(quoted)) {
                bytes quote(frame.begin() + 14, frame.end());
                const size_t payload_at = 14 + 20 + 8 + quote.size() - data.size();
                if (quote.size() < 140)
                    quote.resize(140, 0);
                found.push_back(
                    {test, linktype_ethernet, ipv4_frame(1, frames::icmp(3, 3, 0, quote)), payload_at, false});
            }
        }
        for (seed& s : found) {
            std::string key = std::to_string(s.link_type) + ":" + std::to_string(s.packet_type) + ":";
            key.append(s.frame.begin(), s.frame.end());
            if (!seen.insert(std::move(key)).second)
                continue;
            if (kind == "call") {
                calls_of_test[test].push_back(seeds->size());
            } else {
                const size_t n = ++per_test[test];
                s.vary = s.frame.size() <= long_frame && (o.varied_per_test == 0 || n <= o.varied_per_test);
            }
            seeds->push_back(std::move(s));
        }
    }
    // A test that calls a printer on many payloads (every cut of a message,
    // one connection after another) has an even sample of them varied, its
    // first and last among them.
    for (const auto& [test, calls] : calls_of_test) {
        const size_t n = calls.size();
        const size_t limit = o.calls_varied_per_test == 0 ? n : std::min(n, o.calls_varied_per_test);
        for (size_t k = 0; k < limit; ++k) {
            seed& s = (*seeds)[calls[limit == 1 ? 0 : k * (n - 1) / (limit - 1)]];
            s.vary = s.frame.size() <= long_frame;
        }
    }
    return true;
}

bool is_capture_file(const std::string& path)
{
    char error[PCAP_ERRBUF_SIZE];
    pcap_t* handle = pcap_open_savefile(path.c_str(), error);
    if (handle == nullptr)
        return false;
    pcap_close(handle);
    return true;
}

bool read_capture_file(const std::string& path, keep_record keep, void* state, std::vector<seed>* seeds,
                       std::string* error)
{
    char open_error[PCAP_ERRBUF_SIZE];
    pcap_t* handle = pcap_open_savefile(path.c_str(), open_error);
    if (handle == nullptr) {
        *error = path + ": " + open_error;
        return false;
    }
    const std::string name = path.substr(path.rfind('/') + 1);
    seed s{"", pcap_datalink(handle), {}, 0, false};
    pcap_packet_header* header;
    const uint8_t* data;
    int status;
    for (size_t number = 1; (status = pcap_fetch_packet(handle, &header, &data)) == 1; ++number) {
        if (header->captured_length == 0)
            continue;
        // Of exactly its size, so that the sanitizers see a read past it.
        s.frame.assign(data, data + header->captured_length);
        s.test = name + "#" + std::to_string(number);
        s.vary = s.frame.size() <= long_frame;
        if (keep(s, state))
            seeds->push_back(s);
    }
    if (status != PCAP_ERROR_BREAK)
        *error = path + ": " + pcap_error_text(handle);
    pcap_close(handle);
    return true;
}

std::optional<ip_layout> locate_ip(int link_type, const bytes& frame)
{
    auto start = ip_start(link_type, frame);
    if (!start)
        return std::nullopt;
    return start->second == 4 ? locate_ipv4(frame, start->first) : locate_ipv6(frame, start->first);
}

namespace
{

// The bytes a claim may name: the buffer the program read from, up to where
// its reads stop.
struct claimed_bytes {
    const uint8_t* start;
    const uint8_t* end;

    [[nodiscard]] bool has(const uint8_t* p, size_t n) const
    {
        return p != nullptr && p >= start && p <= end && n <= static_cast<size_t>(end - p);
    }
    [[nodiscard]] uint16_t be16(const uint8_t* p) const { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
};

// Follows the IP header at `ip` through the headers the program steps over
// (AH, and IPv6's Hop-by-Hop, Routing, Fragment and Destination Options
// headers), calling visit(at, protocol) at each header; visit answers true
// to stop there. False when the walk stops before visit does.
template <typename Visit> bool walk_ip(const claimed_bytes& b, const uint8_t* ip, Visit visit)
{
    if (!b.has(ip, 1))
        return false;
    const int version = ip[0] >> 4;
    const uint8_t* at = nullptr;
    int next = -1;
    if (version == 4 && b.has(ip, 20) && (ip[0] & 0x0f) >= 5) {
        next = ip[9];
        at = ip + size_t{ip[0] & 0x0fu} * 4;
    } else if (version == 6 && b.has(ip, 40)) {
        next = ip[6];
        at = ip + 40;
    } else {
        return false;
    }
    for (int headers = 0; headers < 64; ++headers) {
        if (visit(at, next))
            return true;
        if (!b.has(at, 2))
            return false;
        size_t length = 0;
        if (next == 51)
            length = (size_t{at[1]} + 2) * 4;
        else if (version == 6 && next == 44)
            length = 8;
        else if (version == 6 && (next == 0 || next == 43 || next == 60))
            length = (size_t{at[1]} + 1) * 8;
        else
            return false;
        next = at[0];
        at += length;
    }
    return false;
}

// Whether the IP header at `ip` leads to a header of `protocol` at `at`.
bool leads_to(const claimed_bytes& b, const uint8_t* ip, const uint8_t* at, int protocol)
{
    return walk_ip(b, ip, [&](const uint8_t* p, int next) { return p == at && next == protocol; });
}

bool first_ipv6_fragment(const claimed_bytes& b, const uint8_t* fragment)
{
    return b.has(fragment, 8) && (b.be16(fragment + 2) & 0xfff8) == 0 && (fragment[3] & 1) != 0;
}

// Why the bytes refute the claim, the carried bytes starting at `carried`;
// nullptr where they confirm it. `segments` are the payloads of the TCP
// segments confirmed before it in the record.
const char* refuted(const claimed_bytes& b, const carrier_claim& c, const pdu_span& span,
                    const std::vector<std::pair<const uint8_t*, const uint8_t*>>& segments)
{
    const uint8_t* carried = span.p;
    const uint8_t* h = c.header;
    switch (c.kind) {
    case carrier_kind::tcp_segment:
        if (!leads_to(b, c.ip, h, 6))
            return "the IP header does not lead to a TCP header there";
        if (!b.has(h, 13) || carried != h + size_t{h[12]} / 16 * 4)
            return "the payload does not start after the TCP header";
        return nullptr;
    case carrier_kind::ipv4_first_fragment:
        if (h != c.ip || !b.has(h, 20) || h[0] >> 4 != 4)
            return "no IPv4 header there";
        if ((b.be16(h + 6) & 0x3fff) != 0x2000)
            return "not a first fragment with more to come";
        if (carried != h + size_t{h[0] & 0x0fu} * 4)
            return "the payload does not start after the IPv4 header";
        return nullptr;
    case carrier_kind::ipv6_first_fragment: {
        if (h != c.ip) {
            if (!leads_to(b, c.ip, h, 44))
                return "the IPv6 header does not lead to a Fragment header there";
            if (!first_ipv6_fragment(b, h))
                return "not a first fragment with more to come";
            return carried == h + 8 ? nullptr : "the payload does not start after the Fragment header";
        }
        // Only the datagram named: the payload follows a header its walk
        // passes, after a first fragment's Fragment header.
        bool first = false;
        const bool found = walk_ip(b, c.ip, [&](const uint8_t* p, int next) {
            if (first && p == carried)
                return true;
            first = first || (next == 44 && first_ipv6_fragment(b, p));
            return false;
        });
        if (!b.has(c.ip, 1) || c.ip[0] >> 4 != 6)
            return "no IPv6 header there";
        return found ? nullptr : "no first fragment's Fragment header before the payload";
    }
    case carrier_kind::icmp_error_quote:
    case carrier_kind::icmp6_error_quote: {
        const bool v6 = c.kind == carrier_kind::icmp6_error_quote;
        if (!leads_to(b, c.ip, h, v6 ? 58 : 1))
            return v6 ? "the IP header does not lead to an ICMPv6 header there"
                      : "the IP header does not lead to an ICMP header there";
        const uint8_t type = h[0];
        if (v6 ? !(type == 1 || type == 3 || type == 4)
               : !(type == 3 || type == 4 || type == 5 || type == 11 || type == 12))
            return "not an error that quotes a datagram";
        // An error whose own 8 bytes an outer carrier's end cuts quotes
        // nothing here.
        if (carried == h + 8 || (carried > h && carried < h + 8 && span.left == 0))
            return nullptr;
        return "the quote does not start after the error's 8 bytes";
    }
    case carrier_kind::sctp_data_piece: {
        const uint8_t* sctp = nullptr;
        walk_ip(b, c.ip, [&](const uint8_t* p, int next) {
            if (next == 132)
                sctp = p;
            return next == 132;
        });
        if (sctp == nullptr)
            return "the IP header does not lead to SCTP";
        const uint8_t* chunk = sctp + 12;
        while (chunk < h && b.has(chunk, 4) && b.be16(chunk + 2) >= 4)
            chunk += (size_t{b.be16(chunk + 2)} + 3) & ~size_t{3};
        if (chunk != h || !b.has(h, 4))
            return "no chunk of the SCTP packet there";
        if (h[0] != 0 || (h[1] & 0x03) == 0x03)
            return "not a DATA chunk without both B and E";
        return carried == h + 16 ? nullptr : "the message does not start after the DATA chunk's fields";
    }
    case carrier_kind::openflow_frame: {
        const bool in_segment = std::any_of(segments.begin(), segments.end(), [&](const auto& segment) {
            return h >= segment.first && h < segment.second;
        });
        if (!in_segment)
            return "no OpenFlow message in a TCP segment there";
        if (!b.has(h, 8) || h[0] != 1 || (h[1] != 10 && h[1] != 13))
            return "not an OpenFlow 1.0 PACKET_IN or PACKET_OUT";
        if (h[1] == 10)
            return carried == h + 18 ? nullptr : "the frame does not start after the PACKET_IN's fields";
        if (!b.has(h, 16) || carried != h + 16 + b.be16(h + 14))
            return "the frame does not start after the PACKET_OUT's actions";
        return nullptr;
    }
    }
    return "no such carrier";
}

struct claims_state {
    carrier_claims seen;
    std::vector<std::pair<const uint8_t*, const uint8_t*>> segments;
};

claims_state& state()
{
    static claims_state s;
    return s;
}

} // namespace

const char* kind_name(carrier_kind kind)
{
    switch (kind) {
    case carrier_kind::tcp_segment:
        return "TCP segment";
    case carrier_kind::ipv4_first_fragment:
        return "first IPv4 fragment";
    case carrier_kind::ipv6_first_fragment:
        return "first IPv6 fragment";
    case carrier_kind::icmp_error_quote:
        return "ICMP error quote";
    case carrier_kind::icmp6_error_quote:
        return "ICMPv6 error quote";
    case carrier_kind::sctp_data_piece:
        return "SCTP DATA chunk without B and E";
    case carrier_kind::openflow_frame:
        return "OpenFlow-carried frame";
    }
    return "?";
}

void confirm_claim(dissect_context* ctx, const carrier_claim& claim, const pdu_span& carried)
{
    claims_state& s = state();
    ++s.seen.made;
    if (claim.kind == carrier_kind::sctp_data_piece)
        s.seen.sctp_piece_depth = ctx->nesting_depth;
    const claimed_bytes b{ctx->packet_start, ctx->snapshot_end};
    const char* why = refuted(b, claim, carried, s.segments);
    if (why == nullptr) {
        if (claim.kind == carrier_kind::tcp_segment)
            s.segments.emplace_back(carried.p, carried.p + carried.left);
        return;
    }
    if (s.seen.unconfirmed++ == 0) {
        const auto offset = [&](const uint8_t* p) {
            return p == nullptr ? std::string("none") : std::to_string(p - ctx->packet_start);
        };
        s.seen.first_unconfirmed = std::string(kind_name(claim.kind)) + " (IP header at " + offset(claim.ip) +
                                   ", its own at " + offset(claim.header) + ", carried from " + offset(carried.p) +
                                   "): " + why;
    }
}

void start_claims()
{
    claims_state& s = state();
    s.seen = {};
    s.segments.clear();
}

const carrier_claims& claims()
{
    return state().seen;
}

bool declares_past_frame(int link_type, const bytes& frame)
{
    if (link_type == linktype_ethernet) {
        // An 802.3 length, after any VLAN tags.
        size_t at = 12;
        while (at + 2 <= frame.size() &&
               (load16(frame, at) == 0x8100 || load16(frame, at) == 0x88a8 || load16(frame, at) == 0x9100))
            at += 4;
        if (at + 2 <= frame.size() && load16(frame, at) < 0x0600)
            return at + 2 + load16(frame, at) > frame.size();
    }
    const auto start = ip_start(link_type, frame);
    if (!start || start->first + (start->second == 4 ? 4 : 6) > frame.size())
        return false;
    const size_t at = start->first;
    const size_t declared = start->second == 4 ? load16(frame, at + 2) : 40 + size_t{load16(frame, at + 4)};
    return at + declared > frame.size();
}

bool offloaded_fragment(int link_type, const bytes& frame)
{
    const auto start = ip_start(link_type, frame);
    if (!start || start->second != 4 || start->first + 8 > frame.size())
        return false;
    const size_t at = start->first;
    return load16(frame, at + 2) == 0 && (load16(frame, at + 6) & 0x3fff) != 0;
}

const char* kind_name(variant_kind kind)
{
    switch (kind) {
    case variant_kind::whole:
        return "whole";
    case variant_kind::mutant:
        return "mutant";
    case variant_kind::cut_with_datagram:
        return "cut-with-datagram";
    case variant_kind::udp_length_cut:
        return "udp-length-cut";
    case variant_kind::ip_length_past_frame:
        return "ip-length-past-frame";
    case variant_kind::udp_trailer:
        return "udp-trailer";
    case variant_kind::ip_trailer:
        return "ip-trailer";
    case variant_kind::length_lowered:
        return "length-lowered";
    case variant_kind::segment_cut:
        return "segment-cut";
    case variant_kind::capture_cut:
        return "capture-cut";
    case variant_kind::ipv4_first_fragment:
        return "ipv4-first-fragment";
    case variant_kind::ipv6_first_fragment:
        return "ipv6-first-fragment";
    case variant_kind::segment_end:
        return "segment-end";
    case variant_kind::ipv4_payload_fragment:
        return "ipv4-payload-fragment";
    case variant_kind::ipv6_payload_fragment:
        return "ipv6-payload-fragment";
    case variant_kind::sctp_data_piece:
        return "sctp-data-piece";
    }
    return "?";
}

const std::vector<bytes>& trailers()
{
    static const std::vector<bytes> all = {{0x00}, {0xff}, bytes(64, 0x41), {0x80, 0x00, 0x00, 0x00}};
    return all;
}

std::string describe(const variant& v)
{
    char text[64];
    switch (v.kind) {
    case variant_kind::mutant:
        snprintf(text, sizeof text, "mutant(byte %u = 0x%02x)", v.at, v.value);
        return text;
    case variant_kind::cut_with_datagram:
        snprintf(text, sizeof text, "cut-with-datagram(%u bytes)", v.at);
        return text;
    case variant_kind::udp_length_cut:
        snprintf(text, sizeof text, "udp-length-cut(udp length %u)", v.value);
        return text;
    case variant_kind::ip_length_past_frame:
        snprintf(text, sizeof text, "ip-length-past-frame(%u bytes, ip length %u)", v.at, v.value);
        return text;
    case variant_kind::length_lowered:
    case variant_kind::segment_cut:
        snprintf(text, sizeof text, "%s(field at %u = %u)", kind_name(v.kind), v.at, v.value);
        return text;
    case variant_kind::capture_cut:
        snprintf(text, sizeof text, "capture-cut(%u bytes)", v.at);
        return text;
    case variant_kind::ipv4_first_fragment:
    case variant_kind::ipv6_first_fragment:
    case variant_kind::segment_end:
    case variant_kind::ipv4_payload_fragment:
    case variant_kind::ipv6_payload_fragment:
    case variant_kind::sctp_data_piece:
        snprintf(text, sizeof text, "%s(%u bytes of the message, to byte %u)", kind_name(v.kind), v.value, v.at);
        return text;
    case variant_kind::udp_trailer:
    case variant_kind::ip_trailer: {
        const bytes& t = trailers()[v.value];
        snprintf(text, sizeof text, "%s(%zu bytes of 0x%02x%s)", kind_name(v.kind), t.size(), t[0],
                 std::count(t.begin(), t.end(), t[0]) == static_cast<std::ptrdiff_t>(t.size()) ? "" : "...");
        return text;
    }
    default:
        return kind_name(v.kind);
    }
}

std::vector<variant> datagram_cuts(const bytes& frame, const ip_layout& ip)
{
    std::vector<variant> out;
    const uint32_t ip_length = load16(frame, ip.ip_at + (ip.version == 6 ? 4 : 2));
    const size_t header_end = ip.ip_at + (ip.version == 6 ? 40 : size_t{frame[ip.ip_at] & 0x0fu} * 4);
    for (size_t at : bounded_range(header_end, ip.ip_end, 24, 24))
        out.push_back({variant_kind::ip_length_past_frame, static_cast<uint32_t>(at), ip_length});
    if (ip_length < 0xffff)
        out.push_back({variant_kind::ip_length_past_frame, static_cast<uint32_t>(ip.ip_end), ip_length + 1});
    if (ip.udp_at == 0 || ip.udp_length < 8 || ip.udp_at + ip.udp_length > ip.ip_end)
        return out;
    // Each length of the message, as cut_captures.py cuts frames.
    for (size_t n : bounded_range(0, ip.udp_length - 8, long_frame, 64))
        out.push_back({variant_kind::cut_with_datagram, static_cast<uint32_t>(ip.udp_at + 8 + n)});
    // A UDP length short of the IP payload: every value for a short message,
    // else a bounded number of them.
    for (size_t length : bounded_range(8, ip.udp_length, 64, 64))
        out.push_back({variant_kind::udp_length_cut, 0, static_cast<uint32_t>(length)});
    return out;
}

std::vector<variant> grown(const ip_layout& ip)
{
    std::vector<variant> out;
    const size_t ip_length = ip.ip_end - ip.ip_at - (ip.version == 6 ? 40 : 0);
    for (uint32_t t = 0; t < trailers().size(); ++t) {
        out.push_back({variant_kind::ip_trailer, 0, t});
        if (ip.udp_at != 0 && ip.udp_at + ip.udp_length == ip.ip_end && ip_length + trailers()[t].size() <= 0xffff)
            out.push_back({variant_kind::udp_trailer, 0, t});
    }
    return out;
}

std::optional<message_place> transport_message(const bytes& frame, const ip_layout& ip)
{
    if (ip.fragment || (ip.protocol != 6 && ip.udp_at == 0))
        return std::nullopt;
    const size_t at = transport_payload_at(frame, ip);
    const size_t end = ip.udp_at != 0 ? ip.udp_at + ip.udp_length : ip.ip_end;
    if (at == 0 || end > ip.ip_end || end <= at)
        return std::nullopt;
    return message_place{at, end};
}

std::optional<message_place> fragmentable_payload(const ip_layout& ip)
{
    if (ip.fragment || ip.fragmentable_at == 0 || ip.fragmentable_at >= ip.ip_end)
        return std::nullopt;
    return message_place{ip.fragmentable_at, ip.ip_end};
}

std::optional<message_place> sctp_message(const bytes& frame, const ip_layout& ip, uint32_t* ppid)
{
    if (ip.fragment || ip.protocol != 132)
        return std::nullopt;
    std::optional<message_place> found;
    for (size_t chunk = ip.transport_at + 12; chunk + 4 <= ip.ip_end;) {
        const size_t length = load16(frame, chunk + 2);
        const size_t padded = (length + 3) & ~size_t{3};
        if (length < 4 || chunk + padded > ip.ip_end)
            return std::nullopt;
        if (frame[chunk] == 0) {
            // A chunk of a message and nothing of it in another packet.
            if (found || length <= 16 || (frame[chunk + 1] & 0x03) != 0x03)
                return std::nullopt;
            found = message_place{chunk + 16, chunk + length};
            if (ppid != nullptr)
                *ppid = static_cast<uint32_t>(load16(frame, chunk + 12)) << 16 | load16(frame, chunk + 14);
        } else if (found) {
            return std::nullopt;
        }
        chunk += padded;
    }
    // Only its padding may follow it.
    if (found && found->at - 16 + ((found->end - found->at + 16 + 3) & ~size_t{3}) != ip.ip_end)
        return std::nullopt;
    return found;
}

std::optional<message_place> carried_message(const bytes& frame, const ip_layout& ip, variant_kind kind)
{
    if (kind == variant_kind::sctp_data_piece)
        return sctp_message(frame, ip);
    if (kind == variant_kind::ipv4_payload_fragment || kind == variant_kind::ipv6_payload_fragment)
        return fragmentable_payload(ip);
    return transport_message(frame, ip);
}

std::vector<variant> partial_carriers(const bytes& frame, const ip_layout& ip, size_t all, size_t steps)
{
    std::vector<variant> out;
    const auto message = transport_message(frame, ip);
    // A reset's data is printed by TCP itself, as the carrier's own text.
    const bool reset =
        ip.protocol == 6 && ip.transport_at + 13 < frame.size() && (frame[ip.transport_at + 13] & 0x04) != 0;
    if (message && !reset) {
        const variant_kind fragment =
            ip.version == 4 ? variant_kind::ipv4_first_fragment : variant_kind::ipv6_first_fragment;
        const size_t length = message->end - message->at;
        // A first fragment may end with the UDP header, whose length tells
        // that a message follows; TCP's length is only what its datagram
        // holds, so a TCP segment with no byte of its message shows none.
        for (size_t k : bounded_range(ip.protocol == 6 ? 1 : 0, length, all, steps)) {
            const auto at = static_cast<uint32_t>(message->at + k);
            out.push_back({fragment, at, static_cast<uint32_t>(k)});
            if (ip.protocol == 6)
                out.push_back({variant_kind::segment_end, at, static_cast<uint32_t>(k)});
        }
    }
    if (const auto payload = fragmentable_payload(ip)) {
        const variant_kind fragment =
            ip.version == 4 ? variant_kind::ipv4_payload_fragment : variant_kind::ipv6_payload_fragment;
        size_t end = message ? message->at : payload->end;
        // A fragment that ends in a TCP header holds none of the segment's
        // data: past the fixed header it shows no sequence range, where
        // the twin shows the segment's.
        if (message && ip.protocol == 6)
            end = std::min(end, ip.transport_at + 20);
        // Past its header a UDP datagram's own length bounds it, which one
        // longer than its IP datagram contradicts only whole.
        if (ip.udp_at != 0)
            end = std::min(end, ip.udp_at + 8);
        // A fragment other than the last holds a multiple of 8 bytes of its
        // payload: at any other byte a message whose length is its
        // datagram's could be one of two forms the bytes do not tell apart.
        for (size_t eighths : bounded_range(0, (end - payload->at + 7) / 8, all, steps)) {
            const size_t k = eighths * 8;
            out.push_back({fragment, static_cast<uint32_t>(payload->at + k), static_cast<uint32_t>(k)});
        }
    }
    // A chunk with no byte of its message is too short.
    if (const auto message = sctp_message(frame, ip))
        for (size_t k : bounded_range(1, message->end - message->at, all, steps))
            out.push_back(
                {variant_kind::sctp_data_piece, static_cast<uint32_t>(message->at + k), static_cast<uint32_t>(k)});
    return out;
}

namespace
{

// The frame's bytes up to `end`, then what the link layer holds after its
// datagram.
bytes datagram_cut_at(const bytes& frame, const ip_layout& ip, size_t end)
{
    bytes f(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(end));
    f.insert(f.end(), frame.begin() + static_cast<std::ptrdiff_t>(ip.ip_end), frame.end());
    return f;
}

// The IPv6 datagram with a Fragment header (offset 0, more to come) after its
// header and any Hop-by-Hop and Routing headers, which every fragment
// repeats, ending at `end` of the frame.
bytes ipv6_first_fragment(const bytes& frame, ip_layout& ip, size_t end)
{
    size_t next_at = ip.ip_at + 6, p = ip.ip_at + 40;
    while ((frame[next_at] == 0 || frame[next_at] == 43) && p + 8 <= end) {
        next_at = p;
        p += (size_t{frame[p + 1]} + 1) * 8;
    }
    const uint8_t fragment_header[] = {frame[next_at], 0, 0x00, 0x01, 0x5e, 0x1f, 0x8a, 0x3c};
    bytes f(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(p));
    f[next_at] = 44;
    f.insert(f.end(), std::begin(fragment_header), std::end(fragment_header));
    f.insert(f.end(), frame.begin() + static_cast<std::ptrdiff_t>(p), frame.begin() + static_cast<std::ptrdiff_t>(end));
    f.insert(f.end(), frame.begin() + static_cast<std::ptrdiff_t>(ip.ip_end), frame.end());
    set_ip_end(f, ip, end + sizeof fragment_header);
    return f;
}

} // namespace

bytes make_variant(const bytes& frame, const ip_layout& layout, const variant& v)
{
    ip_layout ip = layout;
    bytes f;
    switch (v.kind) {
    case variant_kind::ipv4_first_fragment:
    case variant_kind::ipv4_payload_fragment:
        f = datagram_cut_at(frame, ip, v.at);
        // More fragments, offset 0; the transport header keeps its length
        // and checksum, which cover the whole datagram.
        store_ip_word(f, ip, ip.ip_at + 6, 0x2000);
        set_ip_end(f, ip, v.at);
        return f;
    case variant_kind::ipv6_first_fragment:
    case variant_kind::ipv6_payload_fragment:
        return ipv6_first_fragment(frame, ip, v.at);
    case variant_kind::segment_end:
        f = datagram_cut_at(frame, ip, v.at);
        set_ip_end(f, ip, v.at);
        store16(f, ip.transport_at + 16,
                transport_checksum(f, ip, 6, ip.transport_at, v.at - ip.transport_at, ip.transport_at + 16));
        return f;
    case variant_kind::sctp_data_piece: {
        const size_t chunk = sctp_message(frame, ip)->at - 16;
        const size_t padded = chunk + ((v.at - chunk + 3) & ~size_t{3});
        f.assign(frame.begin(), frame.begin() + v.at);
        f.resize(padded);
        f.insert(f.end(), frame.begin() + static_cast<std::ptrdiff_t>(ip.ip_end), frame.end());
        f[chunk + 1] = static_cast<uint8_t>(f[chunk + 1] & ~0x01);
        store16(f, chunk + 2, v.at - chunk);
        set_ip_end(f, ip, padded);
        return f;
    }
    case variant_kind::cut_with_datagram:
        f.assign(frame.begin(), frame.begin() + v.at);
        set_ip_end(f, ip, v.at);
        set_udp_length(f, ip, v.at - ip.udp_at);
        return f;
    case variant_kind::udp_length_cut:
        f = frame;
        set_udp_length(f, ip, v.value);
        return f;
    case variant_kind::ip_length_past_frame:
        f.assign(frame.begin(), frame.begin() + v.at);
        store_ip_word(f, ip, ip.ip_at + (ip.version == 6 ? 4 : 2), static_cast<uint16_t>(v.value));
        return f;
    case variant_kind::udp_trailer:
    case variant_kind::ip_trailer: {
        const bytes& t = trailers()[v.value];
        const auto end = frame.begin() + static_cast<std::ptrdiff_t>(ip.ip_end);
        // Of exactly its size, as every record, so that the sanitizers see a
        // read past it.
        f.reserve(frame.size() + t.size());
        f.assign(frame.begin(), end);
        f.insert(f.end(), t.begin(), t.end());
        f.insert(f.end(), end, frame.end());
        if (v.kind == variant_kind::udp_trailer)
            set_ip_end(f, ip, ip.ip_end + t.size());
        return f;
    }
    default:
        return frame;
    }
}

namespace
{

// Whether the ICMP or ICMPv6 message at `at` up to `end` of `f` holds its
// checksum rightly.
bool icmp_checksum_right(bytes f, const ip_layout& ip, size_t at, size_t end)
{
    if (end > f.size() || end < at + 4)
        return false;
    if (ip.protocol == 1)
        return frames::checksum(bytes(f.begin() + static_cast<std::ptrdiff_t>(at),
                                      f.begin() + static_cast<std::ptrdiff_t>(end))) == 0;
    const uint16_t stored = load16(f, at + 2);
    return transport_checksum(f, ip, 58, at, end - at, at + 2) == stored;
}

// Where the IP header lies that a tunnel carries, found as the program
// finds it: behind an Ethertype (through an Ethernet frame, its tags and
// MPLS labels), or by the version nibble; 0 where there is none before `end`.
struct tunnel_reader {
    const bytes& f;
    size_t end;

    size_t by_version(size_t at) const { return at < end && (f[at] >> 4 == 4 || f[at] >> 4 == 6) ? at : 0; }
    size_t mpls(size_t at) const
    {
        for (; at + 4 <= end; at += 4)
            if ((f[at + 2] & 1) != 0)
                return by_version(at + 4);
        return 0;
    }
    size_t ethertype(size_t at, uint16_t type) const
    {
        switch (type) {
        case 0x0800:
        case 0x86dd:
            return by_version(at);
        case 0x8847:
        case 0x8848:
            return mpls(at);
        case 0x6558:
            return ethernet(at);
        default:
            return 0;
        }
    }
    size_t ethernet(size_t at) const
    {
        for (at += 12; at + 2 <= end; at += 4) {
            const uint16_t type = load16(f, at);
            if (type != 0x8100 && type != 0x88a8 && type != 0x9100)
                return type == 0x6558 ? 0 : ethertype(at + 2, type);
        }
        return 0;
    }
    // The datagram carried by the header of `protocol` at `at`.
    size_t carried(size_t at, int protocol) const
    {
        switch (protocol) {
        case 4:
        case 41:
            return by_version(at);
        case 137:
            return mpls(at);
        case 97: // EtherIP: a version word, then the frame
            return ethernet(at + 2);
        case 47: {
            if (at + 4 > end || (f[at + 1] & 0x07) != 0)
                return 0;
            const uint8_t flags = f[at];
            const size_t words = ((flags & 0x80) != 0) + ((flags & 0x20) != 0) + ((flags & 0x10) != 0);
            return ethertype(at + 4 + 4 * words, load16(f, at + 2));
        }
        case 17: {
            if (at + 16 > end)
                return 0;
            const uint16_t source = load16(f, at), destination = load16(f, at + 2);
            const auto port = [&](uint16_t p) { return source == p || destination == p; };
            const size_t payload = at + 8;
            if (port(4789) || port(8472)) // VXLAN, OTV: 8 bytes, then a frame
                return ethernet(payload + 8);
            if (port(6635))
                return mpls(payload);
            if (port(4790)) { // VXLAN-GPE: its next protocol
                const uint8_t next = f[payload + 3];
                return next == 1 || next == 2 ? by_version(payload + 8) : next == 3 ? ethernet(payload + 8) : 0;
            }
            if (destination == 6081) // Geneve: options, then a protocol type
                return ethertype(payload + 8 + size_t{f[payload] & 0x3fu} * 4, load16(f, payload + 2));
            return 0;
        }
        default:
            return 0;
        }
    }
};

// Lowers the lengths of the datagram `ip` lays out, and of the IP datagrams
// tunnelled in it (IP in IP, GRE, EtherIP, MPLS, and the tunnels over UDP),
// to end at `end`; a UDP header whole before `end` too. The transport
// checksums agree with the bytes left, but an ICMP one that was wrong in
// `original` (the datagram ending there at `original_end`).
void lower_lengths_to(bytes& f, const bytes& original, size_t original_end, ip_layout ip, size_t end, int depth)
{
    set_ip_end(f, ip, end);
    const size_t at = ip.transport_at;
    // The tunnelled datagram first: the checksums around it cover it.
    const size_t inner_at = depth == 0 || end <= at ? 0 : tunnel_reader{f, end}.carried(at, ip.protocol);
    const int version = inner_at == 0 ? 0 : f[inner_at] >> 4;
    if (inner_at != 0 && end >= inner_at + (version == 4 ? 20 : 40)) {
        // Its length is past the cut: set it first, so that it is laid out.
        const ip_layout header{version, inner_at, end, false, 0, 0};
        store_ip_word(f, header, inner_at + (version == 4 ? 2 : 4),
                      static_cast<uint16_t>(end - inner_at - (version == 4 ? 0 : 40)));
        const auto inner = version == 4 ? locate_ipv4(f, inner_at) : locate_ipv6(f, inner_at);
        if (inner)
            lower_lengths_to(f, original, original_end, *inner, end, depth - 1);
    }
    if (ip.udp_at != 0 && end >= ip.udp_at + 8) {
        set_udp_length(f, ip, end - ip.udp_at);
        return;
    }
    if (ip.protocol == 6 && end >= at + 20) {
        store16(f, at + 16, transport_checksum(f, ip, 6, at, end - at, at + 16));
        return;
    }
    if (ip.protocol == 1 || ip.protocol == 58) {
        if (!icmp_checksum_right(original, ip, at, original_end))
            return;
        store16(f, at + 2, 0);
        store16(f, at + 2,
                ip.protocol == 1 ? frames::checksum(bytes(f.begin() + static_cast<std::ptrdiff_t>(at),
                                                          f.begin() + static_cast<std::ptrdiff_t>(end)))
                                 : transport_checksum(f, ip, 58, at, end - at, at + 2));
    }
}

} // namespace

bytes lengths_ending_at_cut(const bytes& frame, const ip_layout& ip, const variant& v)
{
    if (v.kind == variant_kind::sctp_data_piece) {
        // The chunk whole again, as long as the piece.
        bytes f = make_variant(frame, ip, v);
        const size_t chunk = sctp_message(frame, ip)->at - 16;
        f[chunk + 1] = frame[chunk + 1];
        return f;
    }
    bytes f = datagram_cut_at(frame, ip, v.at);
    lower_lengths_to(f, frame, ip.ip_end, ip, v.at, 4);
    return f;
}

bytes longest_datagram(const bytes& frame, ip_layout& ip)
{
    const size_t end = ip.ip_at + 0xffff + (ip.version == 6 ? 40 : 0);
    bytes f(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(ip.ip_end));
    f.resize(end);
    f.insert(f.end(), frame.begin() + static_cast<std::ptrdiff_t>(ip.ip_end), frame.end());
    set_ip_end(f, ip, end);
    return f;
}

void fix_checksums(bytes& f, const ip_layout& ip)
{
    recompute_ipv4_checksum(f, ip);
    if (ip.fragment)
        return;
    if (ip.udp_at != 0 && ip.udp_at + ip.udp_length <= f.size() && ip.udp_length >= 8) {
        set_udp_length(f, ip, ip.udp_length);
        return;
    }
    if (ip.protocol != 6 || ip.transport_at + 20 > ip.ip_end)
        return;
    const size_t length = ip.ip_end - ip.transport_at;
    store16(f, ip.transport_at + 16, transport_checksum(f, ip, 6, ip.transport_at, length, ip.transport_at + 16));
}

void set_datagram_end(bytes& f, ip_layout& ip, size_t end)
{
    set_ip_end(f, ip, end);
    if (ip.udp_at != 0 && end >= ip.udp_at + 8)
        ip.udp_length = end - ip.udp_at;
    fix_checksums(f, ip);
}

size_t transport_payload_at(const bytes& f, const ip_layout& ip)
{
    if (ip.fragment)
        return 0;
    if (ip.udp_at != 0)
        return ip.udp_at + 8;
    if (ip.protocol == 6) {
        if (ip.transport_at + 20 > ip.ip_end)
            return 0;
        const size_t at = ip.transport_at + size_t{static_cast<uint8_t>(f[ip.transport_at + 12] >> 4)} * 4;
        return at >= ip.transport_at + 20 && at <= ip.ip_end ? at : 0;
    }
    return ip.transport_at < ip.ip_end ? ip.transport_at : 0;
}

std::string without_checksums(std::string t)
{
    static constexpr const char* leads[] = {"cksum ", "checksum ", "checksum: ", "should be ", "->", "-> ", "sum "};
    for (const char* lead : leads) {
        const size_t n = strlen(lead);
        for (size_t at = t.find(lead); at != std::string::npos; at = t.find(lead, at + n)) {
            const size_t from = at + n;
            size_t k = from;
            if (t.compare(k, 2, "0x") == 0)
                k += 2;
            while (k < t.size() && isxdigit(static_cast<unsigned char>(t[k])))
                ++k;
            if (k > from && isxdigit(static_cast<unsigned char>(t[k - 1])))
                t.replace(from, k - from, "#");
        }
    }
    return t;
}

namespace
{

// Takes out of `t`, from `from` on, the first `text` then the number (and
// the colon and number after it) that follows.
void mask_number_after(std::string& t, size_t from, size_t to, const char* text)
{
    const size_t at = t.find(text, from);
    if (at == std::string::npos || at >= to)
        return;
    const size_t start = at + strlen(text);
    size_t end = start;
    while (end < t.size() && (isdigit(static_cast<unsigned char>(t[end])) || t[end] == ':'))
        ++end;
    t.replace(start, end - start, "#");
}

} // namespace

namespace
{

std::string trimmed(const std::string& t)
{
    return t.substr(0, t.find_last_not_of('\n') + 1);
}

// The text without the bracket that closes it (a dump's, on a line of its
// own) and the blanks before it.
std::string without_closing(const std::string& t)
{
    std::string a = trimmed(t);
    if (!a.empty() && std::string_view("])}").find(a.back()) != std::string_view::npos) {
        a.pop_back();
        a.erase(a.find_last_not_of(" \n\t") + 1);
    }
    return a;
}

// Whether the twin prints the partial carrier's text and then one marker.
bool adds_one_marker(const std::string& partial, const std::string& twin)
{
    std::string a = trimmed(partial);
    const std::string b = trimmed(twin);
    // What closes the walk's text (a bracket) the twin, cut in the walk,
    // never prints.
    if ((b.size() <= a.size() || b.compare(0, a.size(), a) != 0) && !a.empty() &&
        std::string_view("])}").find(a.back()) != std::string_view::npos)
        a = without_closing(a);
    if (b.size() <= a.size() || b.compare(0, a.size(), a) != 0)
        return false;
    // What the twin adds is one marker and what leads it.
    const std::string more = b.substr(a.size());
    const size_t open = more.find("[|");
    return open != std::string::npos && more.find_first_not_of(" \n\t") >= open && more.back() == ']' &&
           more.find(']') == more.size() - 1;
}

// The text with each dump line's columns ("0x0010:  0001 0203 ...  ....")
// as its hex digits alone, what follows the columns kept: a dump that shows
// fewer bytes is then the start of one that shows more, whatever the padding
// and the ASCII column.
std::string dumps_as_digits(const std::string& t)
{
    const auto hex = [&](size_t at) { return at < t.size() && is_hex_digit(t[at]); };
    std::string out;
    for (size_t line = 0; line < t.size();) {
        size_t end = t.find('\n', line);
        end = end == std::string::npos ? t.size() : end + 1;
        const size_t head = t.find_first_not_of(" \t", line);
        size_t colon = head == std::string::npos ? end : head + 2;
        while (colon < end && hex(colon))
            ++colon;
        if (head >= end || t.compare(head, 2, "0x") != 0 || colon - head < 6 || colon >= end || t[colon] != ':' ||
            !in_dump_line(t, colon)) {
            out.append(t, line, end - line);
            line = end;
            continue;
        }
        out.append(t, line, colon + 1 - line);
        size_t at = colon + 1;
        while (at < end && t[at] == ' ')
            ++at;
        size_t digits = 0;
        while (hex(at)) {
            for (; hex(at); ++at, ++digits)
                out.push_back(t[at]);
            if (t.compare(at, 1, " ") == 0 && hex(at + 1))
                ++at;
        }
        // The blanks before the ASCII column, and the column, one character
        // a byte.
        while (at < end && t[at] == ' ')
            ++at;
        at = std::min(end, at + (in_dump_line(t, at) ? digits / 2 : 0));
        out.append(t, at, end - at);
        line = end;
    }
    return out;
}

} // namespace

bool only_lengths_differ(const std::string& partial, const std::string& twin, const bytes& frame, const ip_layout& ip,
                         const variant& v)
{
    const auto message = carried_message(frame, ip, v.kind);
    if (!message)
        return false;
    const uint64_t lacking = message->end - message->at - v.value;
    const auto number = [](const std::string& t, size_t* at) {
        uint64_t n = 0;
        for (size_t digits = 0; *at < t.size() && isdigit(static_cast<unsigned char>(t[*at])); ++*at, ++digits)
            n = digits < 18 ? n * 10 + static_cast<uint64_t>(t[*at] - '0') : UINT64_MAX;
        return n;
    };
    size_t i = 0;
    size_t j = 0;
    bool differ = false;
    while (i < partial.size() && j < twin.size()) {
        const bool starts_number = isdigit(static_cast<unsigned char>(partial[i])) &&
                                   isdigit(static_cast<unsigned char>(twin[j])) &&
                                   (i == 0 || !isalnum(static_cast<unsigned char>(partial[i - 1])));
        if (!starts_number) {
            if (partial[i++] != twin[j++])
                return false;
            continue;
        }
        const uint64_t a = number(partial, &i);
        const uint64_t b = number(twin, &j);
        if (a == b)
            continue;
        if (b < a || b - a != lacking)
            return false;
        differ = true;
    }
    return differ && i == partial.size() && j == twin.size();
}

// An IGMP query's version is its datagram's length: one of 8 bytes is
// version 1 or 2, one of 12 or more version 3; any other notes its length
// on the query's line.
bool igmp_query_of_no_version_length(const std::string& whole)
{
    for (size_t at = whole.find("igmp query v"); at != std::string::npos; at = whole.find("igmp query v", at + 1)) {
        const size_t line_end = whole.find('\n', at);
        if (whole.substr(at, line_end == std::string::npos ? std::string::npos : line_end - at).find(" [len ") !=
            std::string::npos)
            return true;
    }
    return false;
}

bool refused_by_datagram_length(const std::string& whole)
{
    static constexpr const char* texts[] = {" unknown-version (len "};
    return notes_own_length(whole) || igmp_query_of_no_version_length(whole) ||
           std::any_of(std::begin(texts), std::end(texts),
                       [&](const char* t) { return whole.find(t) != std::string::npos; });
}

bool prints_what_whole_prints(const std::string& partial, const std::string& twin, const std::string& whole)
{
    // Less a UDP checksum's verdict, which a cut cannot give.
    std::string unverified = whole;
    constexpr std::string_view verdict = "[udp sum ok] ";
    for (size_t at = unverified.find(verdict); at != std::string::npos; at = unverified.find(verdict, at))
        unverified.erase(at, verdict.size());
    return trimmed(partial) == trimmed(unverified) && adds_one_marker(partial, twin);
}

bool marks_what_twin_skips(const std::string& partial, const std::string& twin, const std::string& whole)
{
    // A checksum the twin cannot verify for want of those bytes; UDP's
    // verdict it leaves out.
    std::string verified = whole;
    for (size_t at = verified.find("(correct)"); at != std::string::npos; at = verified.find("(correct)", at))
        verified.replace(at, 9, "(unverified)");
    for (const char* open : {"[udp sum ok", "[bad udp cksum "})
        for (size_t at = verified.find(open); at != std::string::npos; at = verified.find(open, at)) {
            const size_t close = verified.find("] ", at);
            if (close == std::string::npos)
                break;
            verified.erase(at, close + 2 - at);
        }
    if (twin != verified)
        return false;
    // It may label the item it goes on to, which the capture then cuts.
    const std::string a = trimmed(twin);
    const std::string b = trimmed(partial);
    // The marker where the twin closes a bracket: "(unknown [|icmp6], length 20".
    const size_t marker = b.find(" [|");
    const size_t marker_end = b.find(']', marker);
    if (marker != std::string::npos && marker_end != std::string::npos && marker < a.size() &&
        std::string_view(")]}").find(a[marker]) != std::string_view::npos && a.compare(0, marker, b, 0, marker) == 0 &&
        a.compare(marker + 1, std::string::npos, b, marker_end + 1) == 0)
        return true;
    if (!b.starts_with(a))
        return false;
    const std::string more = b.substr(a.size());
    const size_t open = more.find("[|");
    return open != std::string::npos && more.find("[|", open + 1) == std::string::npos &&
           more.find(" (invalid)") == std::string::npos && more.back() == ']' &&
           more.find(']', open) == more.size() - 1;
}

bool first_item_ends_with_carrier(const std::string& partial, const std::string& twin, const std::string& whole,
                                  const variant& v)
{
    return v.value == 1 && adds_one_marker(partial, twin) && trimmed(whole).starts_with(without_closing(partial));
}

bool stops_where_twin_goes_on(const std::string& partial, const std::string& twin, const bytes& frame, const variant& v,
                              const std::function<std::string(const variant&)>& print)
{
    if (!adds_one_marker(partial, twin))
        return false;
    // A line end ends an item of a text protocol, which may take the line
    // ends that follow it as its own.
    if (v.value > 0 && (frame[v.at - 1] == '\n' || frame[v.at - 1] == '\r'))
        return true;
    // Only an end exactly between items: the byte before completed one, so
    // one byte shorter the carrier cuts it (a marker) or shows less of it (a
    // dump shows one byte less). An item begun, down to its first byte, is
    // cut by the carrier and shown.
    if (v.value <= (v.kind == variant_kind::segment_end ? 1u : 0u))
        return false;
    const std::string shorter = dumps_as_digits(without_closing(print({v.kind, v.at - 1, v.value - 1})));
    const std::string now = dumps_as_digits(without_closing(partial));
    return shorter.find("[|") != std::string::npos || (shorter.size() < now.size() && now.starts_with(shorter));
}

carrier_endpoints endpoints_of(const bytes& frame, const ip_layout& ip)
{
    char source[64], destination[64];
    if (ip.version == 4) {
        ipv4_addr_to_text(&frame[ip.ip_at + 12], source, sizeof source);
        ipv4_addr_to_text(&frame[ip.ip_at + 16], destination, sizeof destination);
    } else {
        ipv6_addr_to_text(&frame[ip.ip_at + 8], source, sizeof source);
        ipv6_addr_to_text(&frame[ip.ip_at + 24], destination, sizeof destination);
    }
    return {source, destination, load16(frame, ip.transport_at), load16(frame, ip.transport_at + 2)};
}

namespace
{

// The first place from `from` on where `text` starts a token: at `from`, a
// line's start or after a blank.
size_t find_token(const std::string& t, const std::string& text, size_t from)
{
    size_t at = t.find(text, from);
    while (at != std::string::npos && at > from && t[at - 1] != ' ' && t[at - 1] != '\n')
        at = t.find(text, at + 1);
    return at;
}

// Where the carrier's text ends: after "SOURCE.PORT > DESTINATION.PORT: ", or
// after the ports alone where the IP header's text ("SOURCE > DESTINATION: ",
// then an IPv6 extension header's) comes between; npos where neither is.
size_t endpoints_text_end(const std::string& t, const carrier_endpoints& e)
{
    const std::string source_port = std::to_string(e.source_port);
    const std::string destination_port = std::to_string(e.destination_port);
    const std::string joined = e.source + "." + source_port + " > " + e.destination + "." + destination_port + ": ";
    if (const size_t at = find_token(t, joined, 0); at != std::string::npos)
        return at + joined.size();
    const std::string addresses = e.source + " > " + e.destination + ": ";
    const size_t at = find_token(t, addresses, 0);
    if (at == std::string::npos)
        return std::string::npos;
    const std::string ports = source_port + " > " + destination_port + ": ";
    const size_t from = at + addresses.size();
    const size_t ports_at = find_token(t, ports, from);
    return ports_at == std::string::npos ? ports_at : ports_at + ports.size();
}

} // namespace

std::string without_carrier(const std::string& text, const carrier_endpoints& e, bool tcp)
{
    const size_t end = endpoints_text_end(text, e);
    if (end == std::string::npos)
        return without_checksums(text);
    std::string t = text.substr(end);
    // UDP's "[no cksum] ", "[udp sum ok] ", "[bad udp cksum ...] ".
    if (t.starts_with('[')) {
        const size_t close = t.find("] ");
        if (close != std::string::npos && t.substr(0, close).find("sum") != std::string::npos)
            t.erase(0, close + 2);
    }
    if (tcp) {
        const size_t line_end = std::min(t.find('\n'), t.find(", length "));
        const size_t checksum = t.find(", cksum ");
        if (checksum < line_end) {
            // To the next field; a verdict in parentheses may hold commas.
            size_t end = t.find(", ", checksum + 2);
            const size_t open = t.find(" (", checksum + 2);
            if (open < end)
                end = t.find(", ", t.find(')', open));
            t.erase(checksum, end - checksum);
        }
        const size_t line = std::min(t.find('\n'), t.find(", length "));
        mask_number_after(t, 0, line, "seq ");
        mask_number_after(t, 0, t.find('\n'), ", length ");
        // -q prints the segment's length alone: "tcp 38".
        if (t.starts_with("tcp "))
            mask_number_after(t, 0, 1, "tcp ");
        // The text protocols print the segment's length again after their
        // name: "length # HTTP, length: 16".
        const size_t name = t.find("length # ");
        if (name != std::string::npos) {
            size_t k = name + strlen("length # ");
            while (k < t.size() && isupper(static_cast<unsigned char>(t[k])))
                ++k;
            if (k > name + strlen("length # ") && t.compare(k, strlen(", length: "), ", length: ") == 0)
                mask_number_after(t, k, k + 1, ", length: ");
        }
    }
    return without_checksums(std::move(t));
}

} // namespace properties

namespace properties
{

namespace
{

// Whether t holds "A > B: " at `at`, A and B without blanks; its end if so.
size_t endpoints_end(const std::string& t, size_t at)
{
    const size_t arrow = t.find(" > ", at);
    if (arrow == std::string::npos || arrow == at || t.find_first_of(" \n\t", at) < arrow)
        return std::string::npos;
    const size_t colon = t.find(": ", arrow + 3);
    if (colon == std::string::npos || colon == arrow + 3 || t.find_first_of(" \n\t", arrow + 3) < colon)
        return std::string::npos;
    return colon + 2;
}

// The IP header's own text where no addresses follow it (a transport cut
// before its ports prints none, and a first IPv6 fragment's header prints
// them where the whole datagram's does not): to the version's name, and the
// fields in parentheses after it with the blank that ends them.
std::string without_ip_header(const std::string& t)
{
    size_t at = std::string::npos;
    size_t name_end = 0;
    for (const char* name : {"IP ", "IP6 "}) {
        for (size_t k = t.find(name); k != std::string::npos; k = t.find(name, k + 1)) {
            if (k == 0 || t[k - 1] == ' ') {
                if (k < at) {
                    at = k;
                    name_end = k + strlen(name);
                }
                break;
            }
        }
    }
    if (at == std::string::npos)
        return t;
    size_t end = name_end;
    if (end < t.size() && t[end] == '(') {
        int depth = 0;
        for (; end < t.size(); ++end) {
            depth += t[end] == '(' ? 1 : t[end] == ')' ? -1 : 0;
            if (depth == 0)
                break;
        }
        if (end == t.size())
            return t;
        ++end;
        if (end < t.size() && t[end] == ' ')
            ++end;
    }
    return t.substr(end);
}

} // namespace

std::string without_ip_carrier(const std::string& text, size_t payload_length)
{
    // The IP header's text ends with its addresses; a transport that prints
    // its own prints them with its ports instead.
    const size_t arrow = text.find(" > ");
    if (arrow == std::string::npos)
        return without_checksums(without_ip_header(text));
    const size_t colon = text.find(": ", arrow + 3);
    if (colon == std::string::npos)
        return without_checksums(text);
    std::string t = text.substr(colon + 2);
    // An IPv6 Fragment header prints after the addresses (and after the
    // headers every fragment repeats).
    if (const size_t fragment = t.find("frag ("); fragment != std::string::npos && t.find('\n') > fragment) {
        if (const size_t close = t.find(") ", fragment); close != std::string::npos)
            t.erase(fragment, close + 2 - fragment);
    }
    // Right after the addresses a transport prints its own endpoints: with
    // them (PGM, after the IP header's) where the header names it, ports
    // alone behind a Fragment header. Behind the headers every fragment
    // repeats the ports print alone in both, and stay.
    if (const size_t end = endpoints_end(t, 0); end != std::string::npos)
        t.erase(0, end);
    // The protocol's first "length N", which a protocol over IP takes from
    // its carrier (or less a header or a trailer): on its first line, or on
    // a later one where that has none (a header that prints on lines of its
    // own at -v). On the first line, the payload's length in brackets, and
    // an unknown protocol's length alone at the line's end.
    size_t length_at = std::string::npos;
    size_t digits_at = 0;
    for (const char* lead : {"length ", "length: "}) {
        for (size_t at = t.find(lead); at != std::string::npos && at < length_at; at = t.find(lead, at + 1)) {
            const size_t from = at + strlen(lead);
            if ((at > 0 && (isalpha(static_cast<unsigned char>(t[at - 1])) || t[at - 1] == '[')) || from == t.size() ||
                !isdigit(static_cast<unsigned char>(t[from])))
                continue;
            length_at = at;
            digits_at = from;
            break;
        }
    }
    if (length_at != std::string::npos) {
        size_t end = digits_at;
        while (end < t.size() && isdigit(static_cast<unsigned char>(t[end])))
            ++end;
        t.replace(digits_at, end - digits_at, "#");
    }
    const std::string length = std::to_string(payload_length);
    size_t line_end = std::min(t.find('\n'), t.size());
    const std::string bracketed = " [" + length + "]";
    if (const size_t at = t.find(bracketed);
        at < line_end && (at + bracketed.size() == line_end || t[at + bracketed.size()] == ' ')) {
        t.replace(at + 2, length.size(), "#");
        line_end = std::min(t.find('\n'), t.size());
    }
    // The name comes after two spaces (the first may be the addresses'): a
    // number that only equals the length (a port) is kept.
    const auto after_name = [&](size_t space) {
        const size_t name = t.rfind(' ', space - 1);
        return name != std::string::npos && name + 1 < space && (name == 0 || t[name - 1] == ' ');
    };
    // Only the carrier's own protocol's: a datagram it carries prints its
    // addresses first, and its numbers are its own.
    if (line_end == t.find_last_not_of('\n') + 1 && line_end > length.size() + 1 && t.find(" > ") >= line_end &&
        t.compare(line_end - length.size() - 1, length.size() + 1, " " + length) == 0 &&
        after_name(line_end - length.size() - 1))
        t.replace(line_end - length.size(), length.size(), "#");
    return without_checksums(std::move(t));
}

std::string without_carrier(const std::string& t, const bytes& frame, const ip_layout& ip, const variant& v, bool twin)
{
    if (v.kind == variant_kind::sctp_data_piece) {
        // What follows the DATA chunk's own fields; the twin's printer
        // prints only that.
        const size_t ppid = t.rfind("[PPID ");
        const size_t end = ppid == std::string::npos ? ppid : t.find("] ", ppid);
        return without_checksums(end == std::string::npos ? t : t.substr(end + 2));
    }
    if (v.kind == variant_kind::ipv4_payload_fragment || v.kind == variant_kind::ipv6_payload_fragment) {
        // What the upper layer gets of the payload: all of it in the twin,
        // up to the fragment's end in the fragment.
        const size_t end = twin ? ip.ip_end : v.at;
        return without_ip_carrier(t, end > ip.transport_at ? end - ip.transport_at : 0);
    }
    return without_carrier(t, endpoints_of(frame, ip), ip.protocol == 6);
}

} // namespace properties
