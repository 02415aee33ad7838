// Novell IPX, with the service advertising (SAP) and routing information
// (RIP) protocols it carries.
#include "dissect/lower/ipx.h"
#include "dissect/core/addresses.h"
#include "dissect/core/pdu_ends.h"
#include "dissect/core/value_names.h"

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

// SAP and RIP messages both open with a 2-byte operation; `message` is what
// follows it.
using operation_printer = void (*)(dissect_context* ctx, uint16_t operation, pdu_span message);

void ipx_service_print(dissect_context* ctx, pdu_span payload, operation_printer print)
{
    const uint8_t* operation = payload.take(ctx, 2);
    if (operation == nullptr) {
        ctx->print(ctx, " [%s %u %s %u]", "length", payload.left, "<", 2u);
        print_invalid_marker(ctx);
        return;
    }
    print(ctx, load_be_u16(operation), payload);
}

void ipx_sap_print(dissect_context* ctx, uint16_t operation, pdu_span s)
{
    switch (operation) {
    case 1:
    case 3: {
        ctx->print(ctx, operation == 1 ? "ipx-sap-req" : "ipx-sap-nearest-req");
        const uint8_t* server_type = s.take(ctx, 2);
        if (server_type == nullptr)
            return print_invalid_marker(ctx);
        ctx->print(ctx, " %s", ipxsap_string(ctx, load_host_u16(server_type)));
        break;
    }
    case 2:
    case 4: {
        ctx->print(ctx, operation == 2 ? "ipx-sap-resp" : "ipx-sap-nearest-resp");
        for (uint32_t i = 0; i < sap_entries_maximum && s.left != 0; ++i) {
            const uint8_t* server_type = s.take(ctx, 2);
            if (server_type == nullptr)
                return print_invalid_marker(ctx);
            ctx->print(ctx, " %s '", ipxsap_string(ctx, load_host_u16(server_type)));
            const uint8_t* name = s.p;
            if (!s.skip(sap_server_name_length)) {
                ctx->print(ctx, "'");
                return print_invalid_marker(ctx);
            }
            print_packet_padded_text(ctx, name, sap_server_name_length);
            ctx->print(ctx, "'");

            const uint8_t* address = s.take(ctx, 10);
            if (address == nullptr)
                return print_invalid_marker(ctx);
            char address_text[ipx_address_text_size];
            ctx->print(ctx, " addr %s", ipx_address_string(ctx, load_be_u32(address), address + 4, address_text));

            // Socket and intermediate networks are not shown.
            if (s.take(ctx, 4) == nullptr)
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
    const uint8_t* entry = s->take(ctx, rip_entry_length);
    if (entry == nullptr) {
        print_invalid_marker(ctx);
        return false;
    }
    ctx->print(ctx, " %08x/%u.%u", load_be_u32(entry), load_be_u16(entry + 4), load_be_u16(entry + 6));
    return true;
}

void ipx_rip_print(dissect_context* ctx, uint16_t operation, pdu_span s)
{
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

void ipx_socket_print(dissect_context* ctx, uint16_t socket, pdu_span payload)
{
    const uint32_t length = payload.left;
    switch (socket) {
    case socket_ncp:
        ctx->print(ctx, "ipx-ncp %u", length);
        break;
    case socket_sap:
        ipx_service_print(ctx, payload, ipx_sap_print);
        break;
    case socket_rip:
        ipx_service_print(ctx, payload, ipx_rip_print);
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
                row.print(ctx, payload);
                return;
            }
        }
        ctx->print(ctx, "ipx-#%x %u", socket, length);
        break;
    }
}

} // namespace

// The carrier's length is not trusted: the header's own length ends the
// datagram, and nothing past it is read.
void ipx_print(dissect_context* ctx, pdu_span pdu)
{
    ctx->protocol_name = "ipx";
    const uint8_t* p = pdu.p;
    if (!ctx->options.print_link_header)
        ctx->print(ctx, "IPX ");

    // The length before the addresses: a length below the header's leaves
    // them out.
    if (!pdu.has(ctx, 4))
        return print_invalid_marker(ctx);
    const uint16_t packet_length = load_be_u16(p + 2);
    if (packet_length < ipx_header_length) {
        ctx->print(ctx, "[length %u < %u]", packet_length, ipx_header_length);
        print_invalid_marker(ctx);
        return;
    }
    const uint8_t* header = pdu.take(ctx, ipx_header_length);
    if (header == nullptr)
        return print_invalid_marker(ctx);
    char address_text[ipx_address_text_size];
    ctx->print(ctx, "%s.%04x > ", ipx_address_string(ctx, load_be_u32(header + 18), header + 22, address_text),
               load_be_u16(header + 28));
    ctx->print(ctx, "%s.%04x: ", ipx_address_string(ctx, load_be_u32(header + 6), header + 10, address_text),
               load_be_u16(header + 16));

    // The payload as the length declares it; one that runs past the carrier
    // is held there by the carrier's own end.
    const uint32_t payload_length = packet_length - ipx_header_length;
    print_narrowed(ctx, p, packet_length, [&] {
        ipx_socket_print(ctx, load_be_u16(header + 16), {pdu.p, payload_length});
    });
}
