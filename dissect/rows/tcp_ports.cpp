// The TCP tables: the port rows and what each -T packet type hands the
// payload to.
#include "dissect/app/dns.h"
#include "dissect/app/nfs.h"
#include "dissect/app/nfs_reply.h"
#include "dissect/app/pptp.h"
#include "dissect/app/resp.h"
#include "dissect/app/telnet.h"
#include "dissect/app/text_protocols.h"
#include "dissect/app/zmtp.h"
#include "dissect/control/ldp.h"
#include "dissect/control/msdp.h"
#include "dissect/control/openflow.h"
#include "dissect/core/packet_types.h"
#include "dissect/core/pdu_ends.h"
#include "dissect/core/tcp.h"
#include "dissect/routing/bgp.h"
#include "dissect/routing/rpki_rtr.h"

namespace
{

constexpr uint16_t nfs_port = 2049;

void dns_over_tcp_print(dissect_context* ctx, const tcp_segment& s)
{
    domain_print(ctx, s.payload, true, false);
}

// NFS over TCP: one RPC record mark, then the RPC message. The mark's length
// ends the message: a read past it is malformed, while a record that runs
// past the segment is only cut (the segment is a partial carrier) and keeps
// its length.
void nfs_over_tcp_print(dissect_context* ctx, const tcp_segment& s)
{
    if (!s.payload.available(ctx, 4))
        return;
    const uint32_t record_length = load_be_u32(s.payload.p) & 0x7fffffff;
    pdu_span rest = s.payload;
    pdu_span record;
    // Past a payload that is not partial the record is cut to it.
    if (!rest.skip(4) || !rest.sub(record_length, &record))
        record = rest;
    const uint8_t* message = record.p;
    if (!field_available(ctx, message, 8))
        return;
    if (record_length < 8)
        return print_invalid_marker(ctx);
    uint32_t xid = load_be_u32(message);
    uint32_t direction = load_be_u32(message + 4);
    print_narrowed(ctx, message, record.left, [&] {
        if (s.destination_port == nfs_port && direction == 0) {
            ctx->print(ctx, ": NFS request xid %u ", xid);
            nfs_request_print(ctx, record, *s.ip);
        } else if (s.source_port == nfs_port && direction == 1) {
            ctx->print(ctx, ": NFS reply xid %u ", xid);
            nfs_reply_print(ctx, record, *s.ip);
        }
    });
}

constexpr tcp_port_row port_rows[] = {
    {21, ": ", tcp_payload_print<ftp_print>},           {22, nullptr, tcp_payload_print<ssh_print>},
    {23, nullptr, tcp_payload_print<telnet_print>},     {25, ": ", tcp_payload_print<smtp_print>},
    {43, ": ", tcp_payload_print<whois_print>},         {53, nullptr, dns_over_tcp_print},
    {80, ": ", tcp_payload_print<http_print>},          {179, nullptr, tcp_payload_print<bgp_print>},
    {323, nullptr, tcp_payload_print<rpki_rtr_print>},  {554, ": ", tcp_payload_print<rtsp_print>},
    {639, nullptr, tcp_payload_print<msdp_print>},      {646, nullptr, tcp_payload_print<ldp_print>},
    {1723, nullptr, tcp_payload_print<pptp_print>},     {6379, nullptr, tcp_payload_print<resp_print>},
    {10288, nullptr, tcp_payload_print<beep_print>},    {6633, nullptr, tcp_payload_print<openflow_print>},
    {6653, nullptr, tcp_payload_print<openflow_print>}, {8080, ": ", tcp_payload_print<http_print>},
    {8554, ": ", tcp_payload_print<rtsp_print>},        {nfs_port, nullptr, nfs_over_tcp_print},
};

constexpr port_set row_ports = [] {
    port_set ports{};
    for (const tcp_port_row& row : port_rows)
        ports.add(row.port, row.port);
    return ports;
}();

constexpr tcp_packet_type_row packet_type_rows[] = {
    {PT_ZMTP1, tcp_payload_print<zmtp1_print>},
    {PT_RESP, tcp_payload_print<resp_print>},
    {PT_DOMAIN, dns_over_tcp_print},
};

} // namespace

const std::span<const tcp_port_row> tcp_port_rows{port_rows};
constinit const port_set tcp_row_ports = row_ports;
const std::span<const tcp_packet_type_row> tcp_packet_type_rows{packet_type_rows};
