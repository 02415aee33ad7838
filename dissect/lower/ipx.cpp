// Novell IPX, with the service advertising (SAP) and routing information
// (RIP) protocols it carries.
#include "dissect/lower/ipx.h"
#include "dissect/core/dissect.h"

#include <cstdio>

namespace
{

constexpr uint32_t ipx_header_length = 30;
constexpr uint32_t sap_entries_maximum = 8;
constexpr uint32_t sap_server_name_length = 48;
constexpr uint32_t rip_entry_length = 8;
constexpr uint32_t rip_entries_maximum = 50;

constexpr uint16_t socket_ncp = 0x0451;
constexpr uint16_t socket_sap = 0x0452;
constexpr uint16_t socket_rip = 0x0453;
constexpr uint16_t socket_netbios = 0x0455;
constexpr uint16_t socket_diagnostics = 0x0456;
constexpr uint16_t socket_nwlink_datagram = 0x0553;

// "network.node" in the caller's buffer.
constexpr size_t ipx_address_text_size = sizeof "00000000.00:00:00:00:00:00";
const char* ipx_address_string(dissect_context* ctx, uint32_t network, const uint8_t* node,
                               char (&text)[ipx_address_text_size])
{
    field_require(ctx, node, 6);
    snprintf(text, sizeof text, "%08x.%02x:%02x:%02x:%02x:%02x:%02x", network, node[0], node[1], node[2], node[3],
             node[4], node[5]);
    return text;
}

// SAP and RIP messages both open with a 2-byte operation.
using operation_printer = void (*)(dissect_context* ctx, uint16_t operation, const uint8_t* p, uint32_t length);

void ipx_service_print(dissect_context* ctx, const uint8_t* p, uint32_t length, operation_printer print)
{
    const uint16_t operation = fetch_be_u16(ctx, p);
    if (length < 2) {
        ctx->print(ctx, " [%s %u %s %u]", "length", length, "<", 2u);
        print_invalid_marker(ctx);
        return;
    }
    print(ctx, operation, p + 2, length - 2);
}

void ipx_sap_print(dissect_context* ctx, uint16_t operation, const uint8_t* p, uint32_t length)
{
    switch (operation) {
    case 1:
    case 3:
        ctx->print(ctx, operation == 1 ? "ipx-sap-req" : "ipx-sap-nearest-req");
        ctx->print(ctx, " %s", ipxsap_string(ctx, fetch_host_u16(ctx, p)));
        break;
    case 2:
    case 4: {
        ctx->print(ctx, operation == 2 ? "ipx-sap-resp" : "ipx-sap-nearest-resp");
        // The server type, the address and the hidden fields are asked of
        // the capture before the declared length: a message cut there is
        // truncated, not invalid.
        pdu_span s{p, length};
        for (uint32_t i = 0; i < sap_entries_maximum && s.left != 0; ++i) {
            const uint16_t server_type = fetch_host_u16(ctx, s.p);
            if (!s.skip(2))
                return print_invalid_marker(ctx);
            ctx->print(ctx, " %s '", ipxsap_string(ctx, server_type));
            const uint8_t* name = s.p;
            if (!s.skip(sap_server_name_length)) {
                ctx->print(ctx, "'");
                return print_invalid_marker(ctx);
            }
            print_packet_padded_text(ctx, name, sap_server_name_length);
            ctx->print(ctx, "'");

            field_require(ctx, s.p, 10);
            const uint8_t* address = s.p;
            if (!s.skip(10))
                return print_invalid_marker(ctx);
            char address_text[ipx_address_text_size];
            ctx->print(ctx, " addr %s", ipx_address_string(ctx, load_be_u32(address), address + 4, address_text));

            // Socket and intermediate networks are not shown.
            field_require(ctx, s.p, 4);
            if (!s.skip(4))
                return print_invalid_marker(ctx);
        }
        break;
    }
    default:
        ctx->print(ctx, "ipx-sap-?%x", operation);
        break;
    }
}

// One entry, or false after marking the message invalid.
bool rip_entry_print(dissect_context* ctx, pdu_span* s)
{
    const uint8_t* entry = s->p;
    if (!s->skip(rip_entry_length)) {
        print_invalid_marker(ctx);
        return false;
    }
    ctx->print(ctx, " %08x/%u.%u", fetch_be_u32(ctx, entry), fetch_be_u16(ctx, entry + 4),
               fetch_be_u16(ctx, entry + 6));
    return true;
}

void ipx_rip_print(dissect_context* ctx, uint16_t operation, const uint8_t* p, uint32_t length)
{
    pdu_span s{p, length};
    switch (operation) {
    case 1:
        ctx->print(ctx, "ipx-rip-req");
        // Only the first entry of a request is shown.
        if (s.left != 0)
            (void)rip_entry_print(ctx, &s);
        break;
    case 2:
        ctx->print(ctx, "ipx-rip-resp");
        for (uint32_t i = 0; i < rip_entries_maximum && s.left != 0; ++i) {
            if (!rip_entry_print(ctx, &s))
                return;
        }
        break;
    default:
        ctx->print(ctx, "ipx-rip-?%x", operation);
        break;
    }
}

void ipx_socket_print(dissect_context* ctx, const uint8_t* header, const uint8_t* payload, uint32_t length)
{
    const uint16_t socket = fetch_be_u16(ctx, header + 16);
    switch (socket) {
    case socket_ncp:
        ctx->print(ctx, "ipx-ncp %u", length);
        break;
    case socket_sap:
        ipx_service_print(ctx, payload, length, ipx_sap_print);
        break;
    case socket_rip:
        ipx_service_print(ctx, payload, length, ipx_rip_print);
        break;
    case socket_netbios:
        ctx->print(ctx, "ipx-netbios %u", length);
        break;
    case socket_diagnostics:
        ctx->print(ctx, "ipx-diags %u", length);
        break;
    case socket_nwlink_datagram:
        ctx->print(ctx, "ipx-nwlink-dgm %u", length);
        break;
    default:
        for (const ipx_socket_row& row : ipx_socket_rows) {
            if (row.socket == socket) {
                row.print(ctx, {payload, length});
                return;
            }
        }
        ctx->print(ctx, "ipx-#%x %u", socket, length);
        break;
    }
}

} // namespace

// The declared length is not trusted: the header's own length decides.
void ipx_print(dissect_context* ctx, pdu_span pdu)
{
    ctx->protocol_name = "ipx";
    const uint8_t* p = pdu.p;
    if (!ctx->options.print_link_header)
        ctx->print(ctx, "IPX ");

    char address_text[ipx_address_text_size];
    ctx->print(ctx, "%s.%04x > ", ipx_address_string(ctx, fetch_be_u32(ctx, p + 18), p + 22, address_text),
               fetch_be_u16(ctx, p + 28));
    ctx->print(ctx, "%s.%04x: ", ipx_address_string(ctx, fetch_be_u32(ctx, p + 6), p + 10, address_text),
               fetch_be_u16(ctx, p + 16));

    const uint16_t packet_length = fetch_be_u16(ctx, p + 2);
    if (packet_length < ipx_header_length) {
        ctx->print(ctx, "[length %u < %u]", packet_length, ipx_header_length);
        print_invalid_marker(ctx);
        return;
    }
    ipx_socket_print(ctx, p, p + ipx_header_length, packet_length - ipx_header_length);
}
