// OSPFv2 packets: the common header with its authentication field, the five
// packet types and the link-local signalling block after Hello and DD packets.
#include "dissect/routing/ospf.h"
#include "dissect/core/addresses.h"
#include "dissect/core/pdu_ends.h"
#include "dissect/core/value_names.h"
#include "dissect/routing/ospf_internal.h"

#include <algorithm>
#include <iterator>

constexpr value_name ospf_packet_type_names[] = {
    {1, "Hello"}, {2, "Database Description"}, {3, "LS-Request"}, {4, "LS-Update"}, {5, "LS-Ack"}, {0, nullptr},
};

namespace
{

constexpr uint32_t ospf2_header_length = 24;
constexpr uint32_t lsa_header_length = 20;
constexpr uint32_t lsr_entry_length = 12;
constexpr uint32_t md5_digest_length = 16;
constexpr uint16_t auth_crypto = 2;
constexpr uint8_t option_lls = 0x10;

constexpr value_name ospf_auth_type_names[] = {
    {0, "none"},
    {1, "simple"},
    {2, "MD5"},
    {0, nullptr},
};

const value_name ospf_dd_flag_names[] = {
    {4, "Init"}, {2, "More"}, {1, "Master"}, {8, "OOBResync"}, {0, nullptr},
};

const value_name ospf_lls_tlv_names[] = {
    {1, "Extended Options"},
    {2, "MD5 Authentication"},
    {0, nullptr},
};

const value_name ospf_lls_option_names[] = {
    {1, "LSDB resync"},
    {2, "Restart"},
    {0, nullptr},
};

void options_print(dissect_context* ctx, uint8_t options)
{
    const std::string_view names = ospf_options_text(options);
    char text[128];
    text_builder t(text);
    print_composed(ctx, text, t.literal("\n\tOptions [").text(names.data(), names.size()).character(']'));
}

int hello_print(dissect_context* ctx, const ospf_packet& packet)
{
    // The fixed fields are read from the packet as its length declares it,
    // in the order they print.
    const pdu_span& hello = packet.bytes;
    const uint8_t* p = hello.p;
    hello.require(ctx, 31);
    options_print(ctx, p[30]);
    hello.require(ctx, 36);
    ctx->print(ctx, "\n\t  Hello Timer %us, Dead Timer %us, Mask %s, Priority %u", load_be_u16(p + 28),
               load_be_u32(p + 32), ipaddr_string(ctx, p + 24), p[31]);
    hello.require(ctx, 40);
    if (load_host_u32(p + 36) != 0)
        ctx->print(ctx, "\n\t  Designated Router %s", ipaddr_string(ctx, p + 36));
    hello.require(ctx, 44);
    if (load_host_u32(p + 40) != 0)
        ctx->print(ctx, ", Backup Designated Router %s", ipaddr_string(ctx, p + 40));
    pdu_span neighbors = ospf_packet_from(packet, 44);
    if (neighbors.left > 0) {
        ctx->print(ctx, "\n\t  Neighbor List:");
        for (pdu_span neighbor; ospf_next_entry(ctx, neighbors, 4, &neighbor);)
            ctx->print(ctx, "\n\t    %s", ipaddr_string(ctx, neighbor.at(ctx, 0, 4)));
    }
    return 0;
}

int database_description_print(dissect_context* ctx, const ospf_packet& packet)
{
    const pdu_span& description = packet.bytes;
    const uint8_t* p = description.p;
    description.require(ctx, 27);
    options_print(ctx, p[26]);
    description.require(ctx, 28);
    ctx->print(ctx, ", DD Flags [%s]", flag_names_string(ospf_dd_flag_names, "none", p[27]));
    const uint16_t mtu = load_be_u16(p + 24);
    if (mtu != 0)
        ctx->print(ctx, ", MTU: %u", mtu);
    description.require(ctx, 32);
    ctx->print(ctx, ", Sequence: 0x%08x", load_be_u32(p + 28));
    pdu_span headers = ospf_packet_from(packet, 32);
    while (const uint8_t* header = ospf_next_entry(ctx, headers, lsa_header_length))
        if (ospf2_lsa_header_print(ctx, header) < 0)
            break;
    return 0;
}

int ls_request_print(dissect_context* ctx, const ospf_packet& packet)
{
    pdu_span entries = ospf_packet_from(packet, ospf2_header_length);
    while (const uint8_t* entry = ospf_next_entry(ctx, entries, lsr_entry_length)) {
        field_require(ctx, entry, lsr_entry_length);
        const uint32_t ls_type = load_be_u32(entry);
        ctx->print(ctx, "\n\t  Advertising Router: %s, %s LSA (%u)", ipaddr_string(ctx, entry + 8),
                   value_name_string(ospf_lsa_type_names, "unknown", ls_type), ls_type);
        if (ls_type >= 9 && ls_type <= 11)
            ctx->print(ctx, ", Opaque-Type: %s LSA (%u), Opaque-ID: %u",
                       value_name_string(ospf_opaque_type_names, "unknown", entry[4]), entry[4],
                       load_be_u24(entry + 5));
        else
            ctx->print(ctx, ", LSA-ID: %s", ipaddr_string(ctx, entry + 4));
    }
    return 0;
}

int ls_update_print(dissect_context* ctx, const ospf_packet& packet)
{
    packet.bytes.require(ctx, 28);
    const uint32_t count = load_be_u32(packet.bytes.p + 24);
    char text[32];
    text_builder t(text);
    t.literal(", ").decimal(count).literal(" LSA");
    print_composed(ctx, text, count == 1 ? t : t.character('s'));
    // The count bounds the walk, and the packet's length holds each LSA: one
    // counted but past the packet, or running past it, is invalid rather than
    // read from the bytes after it.
    pdu_span lsas = ospf_packet_from(packet, 28);
    for (uint32_t i = 1; i <= count && i != 0; ++i) {
        print_composed(ctx, text, text_builder(text).literal("\n\t  LSA #").decimal(i));
        // The header is captured before its length is believed.
        pdu_span lsa;
        if (!lsas.has(ctx, lsa_header_length) ||
            !lsas.sub(std::max<uint32_t>(load_be_u16(lsas.p + 18), lsa_header_length), &lsa)) {
            print_invalid_marker(ctx);
            return 0;
        }
        if (!ospf2_lsa_print(ctx, lsa))
            return 0;
    }
    return 0;
}

int ls_ack_print(dissect_context* ctx, const ospf_packet& packet)
{
    pdu_span headers = ospf_packet_from(packet, ospf2_header_length);
    while (const uint8_t* header = ospf_next_entry(ctx, headers, lsa_header_length))
        ospf2_lsa_header_print(ctx, header); // a bogus length does not end the list
    return 0;
}

// Indexed by packet type; every type with a name has a printer.
constexpr ospf_body_printer body_printers[] = {
    nullptr, hello_print, database_description_print, ls_request_print, ls_update_print, ls_ack_print,
};

// Only Hello and DD packets that set the LLS option carry the block. The
// body printers have held the packet to its options byte.
bool carries_lls(dissect_context* ctx, const pdu_span& packet)
{
    switch (*packet.at(ctx, 1, 1)) {
    case 1:
        return (*packet.at(ctx, 30, 1) & option_lls) != 0;
    case 2:
        return (*packet.at(ctx, 26, 1) & option_lls) != 0;
    default:
        return false;
    }
}

// The block and its TLVs are held to the datagram: a field its end cuts is
// not read (unless the capture ends first, which unwinds). Its fields are
// asked of the span one by one, as the checksum prints before the capture
// is asked for the length beside it.
void ospf2_lls_print(dissect_context* ctx, pdu_span packet)
{
    if (!carries_lls(ctx, packet))
        return;
    uint32_t at = load_be_u16(packet.at(ctx, 2, 2));
    if (load_be_u16(packet.at(ctx, 14, 2)) == auth_crypto)
        at += *packet.at(ctx, 19, 1);
    pdu_span block = packet;
    // Past a partial carrier's end the block is not here: a cut.
    if (!block.has(ctx, uint64_t{at} + 1) || !block.skip(at)) {
        ctx->print(ctx, "\n\t[LLS truncated]");
        return;
    }
    if (!block.may_hold(4)) {
        field_require(ctx, block.p, block.left);
        ctx->print(ctx, "\n\t[LLS truncated]");
        return;
    }
    ctx->print(ctx, "\n\t  LLS: checksum: 0x%04x", load_be_u16(block.at(ctx, 0, 2)));
    ctx->print(ctx, ", length: %u", load_be_u16(block.at(ctx, 2, 2)));
    (void)block.skip(4); // it fits, as just asked
    while (block.left > 0) {
        if (!block.may_hold(4)) {
            field_require(ctx, block.p, block.left);
            print_invalid_marker(ctx);
            return;
        }
        const uint16_t type = load_be_u16(block.at(ctx, 0, 2));
        uint32_t tlv_length = load_be_u16(block.at(ctx, 2, 2));
        ctx->print(ctx, "\n\t    %s (%u)", value_name_string(ospf_lls_tlv_names, "Unknown TLV", type), type);
        ctx->print(ctx, ", length: %u", tlv_length);
        if (type == 1 || type == 2) {
            // A wrong length is flagged and the standard one steps over the
            // TLV, but only a length that holds the word lets it be read.
            const uint32_t standard = type == 1 ? 4 : 20;
            if (tlv_length != standard)
                ctx->print(ctx, " [should be %u]", standard);
            if (tlv_length >= 4) {
                if (!block.may_hold(8)) {
                    field_require(ctx, block.p, block.left);
                    print_invalid_marker(ctx);
                    return;
                }
                const uint32_t word = load_be_u32(block.at(ctx, 4, 4));
                if (type == 1)
                    ctx->print(ctx, "\n\t      Options: 0x%08x [%s]", word,
                               flag_names_string(ospf_lls_option_names, "?", word));
                else
                    ctx->print(ctx, "\n\t      Sequence number: 0x%08x", word);
                tlv_length = standard;
            }
        }
        if (!block.skip(4 + tlv_length))
            break;
    }
}

void authentication_print(dissect_context* ctx, const uint8_t* p, uint16_t type)
{
    switch (type) {
    case 1:
        ctx->print(ctx, "\n\tSimple text password: ");
        print_packet_padded_text(ctx, p + 16, 8);
        break;
    case auth_crypto:
        ctx->print(ctx, "\n\tKey-ID: %u, Auth-Length: %u, Crypto Sequence Number: 0x%08x", p[18], p[19],
                   load_be_u32(p + 20));
        break;
    default:
        break;
    }
}

} // namespace

int ospf_packet_body_print(dissect_context* ctx, const ospf_packet& packet, const ospf_body_printer (&printers)[6])
{
    const uint8_t type = packet.type;
    if (type >= std::size(printers) || printers[type] == nullptr)
        return 0;
    return printers[type](ctx, packet);
}

namespace
{

constexpr size_t header_line_most =
    sizeof "OSPFv255, , length 4294967295" - 1 + longest_value_text(ospf_packet_type_names, "unknown LS-type %u");

// "OSPFv2, Hello, length 44": the version, the type and the length given.
// Inlined: on the path every packet takes its call would cost a tenth of
// the packet.
[[gnu::always_inline]] inline uint8_t ospf2_header_line_print(dissect_context* ctx, pdu_span pdu)
{
    const uint8_t* head = pdu.at(ctx, 0, 2);
    const uint8_t version = head[0];
    const uint8_t type = head[1];
    char text[header_line_most];
    text_builder t(text);
    t.literal("OSPFv").decimal(version).literal(", ");
    t.string(value_name_string(ospf_packet_type_names, "unknown LS-type %u", type));
    print_composed(ctx, text, t.literal(", length ").decimal(pdu.left));
    return type;
}

// The packet, as long as its datagram holds it (the digest left out). The
// header's fields are asked of it one by one: the line prints what is
// captured of it.
void ospf2_packet_print(dissect_context* ctx, pdu_span pdu, uint16_t auth_type)
{
    const uint8_t* p = pdu.p;
    const uint32_t length = pdu.left;
    const uint8_t type = ospf2_header_line_print(ctx, pdu);
    const uint8_t version = p[0];
    if (type < 1 || type > 5 || ctx->options.verbose == 0)
        return;

    const uint16_t header_length = load_be_u16(pdu.at(ctx, 2, 2));
    // A partial carrier's end says nothing of the packet's length.
    if (header_length < length || !pdu.may_hold(header_length))
        ctx->print(ctx, " [len %u]", header_length);
    // The smaller of the two lengths ends the body.
    pdu_span rest = pdu, body;
    if (!rest.sub(header_length, &body))
        body = pdu;
    const ospf_packet packet{body, type};

    const char* router = ipaddr_string(ctx, pdu.at(ctx, 4, 4));
    print_literal(ctx, "\n\tRouter-ID ");
    print_string(ctx, router);
    if (load_host_u32(pdu.at(ctx, 8, 4)) != 0) {
        print_literal(ctx, ", Area ");
        print_string(ctx, ipaddr_string(ctx, p + 8));
    } else {
        print_literal(ctx, ", Backbone Area");
    }

    pdu.require(ctx, 24); // the authentication field, before its type prints
    constexpr size_t auth_most =
        sizeof ", Authentication Type:  (65535)" - 1 + longest_value_text(ospf_auth_type_names, "unknown");
    char text[std::max(header_line_most, auth_most)];
    text_builder t(text);
    t.literal(", Authentication Type: ").string(value_name_string(ospf_auth_type_names, "unknown", auth_type));
    print_composed(ctx, text, t.literal(" (").decimal(auth_type).character(')'));
    if (auth_type > auth_crypto)
        return;
    authentication_print(ctx, p, auth_type);

    if (version != 2) {
        ctx->print(ctx, " ospf [version %u]", version);
        return;
    }
    if (ospf_packet_body_print(ctx, packet, body_printers) == 1)
        truncation_unwind(ctx);
    if (header_length < length)
        ospf2_lls_print(ctx, pdu);
}

// A packet too short for what its header says it holds.
__attribute__((cold, noinline)) void ospf2_short_print(dissect_context* ctx, pdu_span pdu)
{
    (void)ospf2_header_line_print(ctx, pdu);
    print_invalid_marker(ctx);
}

} // namespace

void ospf2_print(dissect_context* ctx, pdu_span pdu)
{
    ctx->protocol_name = "ospf2";
    // The authentication type lies in the header: a packet shorter than its
    // header cannot say it.
    if (!pdu.may_hold(ospf2_header_length))
        return ospf2_short_print(ctx, pdu);
    const uint16_t auth_type = load_be_u16(pdu.at(ctx, 14, 2));
    if (auth_type != auth_crypto)
        return ospf2_packet_print(ctx, pdu, auth_type);
    // The digest follows the packet; one that leaves no room for the header
    // before it is malformed.
    if (!pdu.may_hold(ospf2_header_length + md5_digest_length))
        return ospf2_short_print(ctx, pdu);
    // The digest closes the packet: keep it out of everything printed. In a
    // partial carrier the datagram's end is not here: the digest follows the
    // length the header gives.
    const uint32_t packet_length = pdu.ends_with_message()
                                       ? pdu.left - md5_digest_length
                                       : std::max<uint32_t>(load_be_u16(pdu.at(ctx, 2, 2)), ospf2_header_length);
    const pdu_span packet{pdu.p, packet_length};
    print_before_trailer(ctx, packet.p, packet.left, md5_digest_length,
                         [&] { ospf2_packet_print(ctx, packet, auth_type); });
}
