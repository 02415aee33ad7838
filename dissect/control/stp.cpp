// Spanning tree BPDUs: STP, RSTP, MSTP with its instance records, and the
// SPB extension.
#include "dissect/control/stp.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

#include <cstdio>

// The 8-byte bridge ID at p as priority and MAC address, in the caller's
// buffer; the caller's span has vouched for the bytes.
constexpr size_t stp_bridge_id_text_size = sizeof "8000.00:00:00:00:00:00";
const char* stp_bridge_id_string(const uint8_t* p, char (&buffer)[stp_bridge_id_text_size]);
// The BPDU from its first byte, held to its length; each field is asked of
// the span where it is printed, so a cut one ends the line there.
void stp_config_bpdu_print(dissect_context* ctx, const pdu_span& bpdu);
void stp_mstp_bpdu_print(dissect_context* ctx, const pdu_span& bpdu);
// From the version 4 length on.
void stp_spb_bpdu_print(dissect_context* ctx, const pdu_span& spb);

namespace
{

const value_name stp_version_names[] = {
    {0, "802.1d"}, {2, "802.1w"}, {3, "802.1s"}, {4, "802.1aq"}, {0, nullptr},
};

const value_name stp_bpdu_type_names[] = {
    {0x00, "Config"},
    {0x02, "Rapid STP"},
    {0x80, "Topology Change"},
    {0, nullptr},
};

const value_name stp_flag_names[] = {
    {0x01, "Topology change"},     {0x02, "Proposal"}, {0x10, "Learn"}, {0x20, "Forward"}, {0x40, "Agreement"},
    {0x80, "Topology change ACK"}, {0, nullptr},
};

const value_name stp_port_role_names[] = {
    {0, "Unknown"}, {1, "Alternate"}, {2, "Root"}, {3, "Designated"}, {0, nullptr},
};

// Offsets from the first BPDU byte.
constexpr uint32_t version_offset = 2;
constexpr uint32_t flags_offset = 4;
constexpr uint32_t root_id_offset = 5;
constexpr uint32_t root_path_cost_offset = 13;
constexpr uint32_t bridge_id_offset = 17;
constexpr uint32_t port_id_offset = 25;
constexpr uint32_t message_age_offset = 27;
constexpr uint32_t v1_length_offset = 35;
constexpr uint32_t v3_length_offset = 36;
constexpr uint32_t mst_name_offset = 39;
constexpr uint32_t mst_revision_offset = 71;
constexpr uint32_t mst_digest_offset = 73;
constexpr uint32_t cist_internal_cost_offset = 89;
constexpr uint32_t cist_bridge_id_offset = 93;
constexpr uint32_t cist_hops_offset = 101;
constexpr uint32_t msti_offset = 102;

constexpr uint32_t config_bpdu_length = 35;
constexpr uint32_t rstp_bpdu_length = 36;
constexpr uint32_t mstp_bpdu_minimum_length = 102;
constexpr uint32_t msti_record_length = 16;
// The MST configuration id and CIST fields counted by the version 3 length.
constexpr uint32_t mstp_fixed_v3_length = 64;
constexpr uint32_t spb_minimum_v4_length = 85;

const char* port_role(uint8_t flags)
{
    return value_name_string(stp_port_role_names, "Unknown", (flags >> 2) & 3);
}

const char* flags_text(uint8_t flags)
{
    return flag_names_string(stp_flag_names, "none", flags);
}

void times_print(dissect_context* ctx, const pdu_span& bpdu)
{
    const uint8_t* t = bpdu.at(ctx, message_age_offset, 8);
    ctx->print(ctx, "\n\tmessage-age %.2fs, max-age %.2fs, hello-time %.2fs, forwarding-delay %.2fs",
               static_cast<double>(load_be_u16(t) / 256.0f), static_cast<double>(load_be_u16(t + 2) / 256.0f),
               static_cast<double>(load_be_u16(t + 4) / 256.0f), static_cast<double>(load_be_u16(t + 6) / 256.0f));
}

// Word by word, so a cut digest prints what is captured of it.
void digest_print(dissect_context* ctx, const pdu_span& s, uint32_t offset, unsigned words)
{
    for (unsigned i = 0; i < words; ++i)
        ctx->print(ctx, "%08x", load_be_u32(s.at(ctx, offset + 4 * i, 4)));
}

void msti_records_print(dissect_context* ctx, const pdu_span& bpdu, uint32_t v3_length)
{
    char id_text[stp_bridge_id_text_size];
    if (v3_length <= mstp_fixed_v3_length)
        return;
    // The caller has held the version 3 length to the BPDU.
    pdu_span records{bpdu.p + msti_offset, v3_length - mstp_fixed_v3_length};
    // A last record shorter than 16 bytes is not looked at.
    for (pdu_span record; records.sub(msti_record_length, &record);) {
        const uint8_t flags = *record.at(ctx, 0, 1);
        ctx->print(ctx, "\n\tMSTI %u, Flags [%s], port-role %s", load_be_u16(record.at(ctx, 1, 2)) & 0x0fff,
                   flags_text(flags), port_role(flags));
        ctx->print(ctx, "\n\t\tMSTI regional-root-id %s, ", stp_bridge_id_string(record.at(ctx, 1, 8), id_text));
        ctx->print(ctx, "pathcost %u", load_be_u32(record.at(ctx, 9, 4)));
        const uint8_t* tail = record.at(ctx, 13, 3);
        ctx->print(ctx, "\n\t\tMSTI bridge-prio %u, port-prio %u, hops %u", tail[0] >> 4, tail[1] >> 4, tail[2]);
    }
}

} // namespace

const char* stp_bridge_id_string(const uint8_t* p, char (&buffer)[stp_bridge_id_text_size])
{
    snprintf(buffer, sizeof buffer, "%.2x%.2x.%.2x:%.2x:%.2x:%.2x:%.2x:%.2x", p[0], p[1], p[2], p[3], p[4], p[5], p[6],
             p[7]);
    return buffer;
}

void stp_config_bpdu_print(dissect_context* ctx, const pdu_span& bpdu)
{
    char id_text[stp_bridge_id_text_size];
    const uint8_t flags = *bpdu.at(ctx, flags_offset, 1);
    ctx->print(ctx, ", Flags [%s]", flags_text(flags));
    ctx->print(ctx, ", bridge-id %s.%04x, length %u", stp_bridge_id_string(bpdu.at(ctx, bridge_id_offset, 8), id_text),
               load_be_u16(bpdu.at(ctx, port_id_offset, 2)), bpdu.left);
    if (ctx->options.verbose == 0)
        return;
    times_print(ctx, bpdu);
    ctx->print(ctx, "\n\troot-id %s, root-pathcost %u", stp_bridge_id_string(bpdu.at(ctx, root_id_offset, 8), id_text),
               load_be_u32(bpdu.at(ctx, root_path_cost_offset, 4)));
    if (*bpdu.at(ctx, version_offset, 1) == 2)
        ctx->print(ctx, ", port-role %s", port_role(flags));
}

void stp_mstp_bpdu_print(dissect_context* ctx, const pdu_span& bpdu)
{
    char id_text[stp_bridge_id_text_size];
    const uint8_t flags = *bpdu.at(ctx, flags_offset, 1);
    ctx->print(ctx, ", CIST Flags [%s], length %u", flags_text(flags), bpdu.left);
    if (ctx->options.verbose == 0)
        return;
    const uint16_t v3_length = load_be_u16(bpdu.at(ctx, v3_length_offset, 2));
    ctx->print(ctx, "\n\tport-role %s, ", port_role(flags));
    ctx->print(ctx, "CIST root-id %s, CIST ext-pathcost %u",
               stp_bridge_id_string(bpdu.at(ctx, root_id_offset, 8), id_text),
               load_be_u32(bpdu.at(ctx, root_path_cost_offset, 4)));
    ctx->print(ctx, "\n\tCIST regional-root-id %s, ", stp_bridge_id_string(bpdu.at(ctx, bridge_id_offset, 8), id_text));
    ctx->print(ctx, "CIST port-id %04x,", load_be_u16(bpdu.at(ctx, port_id_offset, 2)));
    times_print(ctx, bpdu);
    ctx->print(ctx, "\n\tv3len %u, ", v3_length);
    ctx->print(ctx, "MCID Name ");
    // Within the minimum length the caller held the BPDU to; the text
    // prints as far as it is captured.
    print_packet_padded_text(ctx, bpdu.p + mst_name_offset, 32);
    ctx->print(ctx, ", rev %u,\n\t\tdigest ", load_be_u16(bpdu.at(ctx, mst_revision_offset, 2)));
    digest_print(ctx, bpdu, mst_digest_offset, 4);
    ctx->print(ctx, ", ");
    ctx->print(ctx, "CIST int-root-pathcost %u,", load_be_u32(bpdu.at(ctx, cist_internal_cost_offset, 4)));
    ctx->print(ctx, "\n\tCIST bridge-id %s, ", stp_bridge_id_string(bpdu.at(ctx, cist_bridge_id_offset, 8), id_text));
    ctx->print(ctx, "CIST remaining-hops %u", *bpdu.at(ctx, cist_hops_offset, 1));
    msti_records_print(ctx, bpdu, v3_length);
}

void stp_spb_bpdu_print(dissect_context* ctx, const pdu_span& spb)
{
    if (ctx->options.verbose == 0)
        return;
    ctx->print(ctx, "\n\tv4len %u, ", load_be_u16(spb.at(ctx, 0, 2)));
    ctx->print(ctx, "AUXMCID Name ");
    // Within the minimum version 4 length the caller held it to.
    print_packet_padded_text(ctx, spb.p + 3, 32);
    ctx->print(ctx, ", Rev %u,\n\t\tdigest ", load_be_u16(spb.at(ctx, 35, 2)));
    digest_print(ctx, spb, 37, 4);
    const uint8_t agreement = *spb.at(ctx, 53, 1);
    const uint8_t* ids = spb.at(ctx, 55, 4);
    const uint8_t format = ids[0];
    const uint8_t convention = ids[1];
    ctx->print(ctx,
               "\n\tAgreement num %u, Discarded Agreement num %u, Agreement valid-flag %u,\n\tRestricted role-flag: "
               "%u, Format id %u cap %u, Convention id %u cap %u,\n\tEdge count %u, Agreement digest ",
               agreement >> 6, (agreement >> 4) & 3, (agreement >> 3) & 1, (agreement >> 2) & 1, format >> 4,
               format & 0x0f, convention >> 4, convention & 0x0f, load_be_u16(ids + 2));
    digest_print(ctx, spb, 67, 5);
}

namespace
{

// A Rapid STP BPDU of version 3 or 4.
void mstp_bpdu_print(dissect_context* ctx, const pdu_span& bpdu, uint8_t version)
{
    if (bpdu.left < mstp_bpdu_minimum_length || *bpdu.at(ctx, v1_length_offset, 1) != 0) {
        print_invalid_marker(ctx);
        return;
    }
    // The version 3 length declares the MST part: it must hold the
    // configuration identifier and the CIST fields, and the BPDU must hold it.
    const uint16_t v3_length = load_be_u16(bpdu.at(ctx, v3_length_offset, 2));
    pdu_span after_mst = bpdu;
    if (v3_length < mstp_fixed_v3_length || !after_mst.skip(uint64_t{v3_length_offset} + 2 + v3_length)) {
        print_invalid_marker(ctx);
        return;
    }
    stp_mstp_bpdu_print(ctx, bpdu);
    if (version != 4)
        return;
    // The SPB part follows where the version 3 length ends the MST part.
    const pdu_span spb = after_mst;
    uint16_t v4_length;
    if (after_mst.read_be_u16(ctx, &v4_length) && after_mst.fits(v4_length) && v4_length >= spb_minimum_v4_length)
        stp_spb_bpdu_print(ctx, spb);
    else
        print_invalid_marker(ctx);
}

} // namespace

void stp_print(dissect_context* ctx, pdu_span head)
{
    ctx->protocol_name = "stp";
    const pdu_span bpdu = head;
    const uint32_t length = head.left;
    if (!head.fits(4)) {
        print_invalid_marker(ctx);
        return;
    }
    // Within the first four bytes a take fails only by unwinding; each field
    // is taken where it is printed, so a cut one ends the line there.
    if (load_be_u16(head.take(ctx, 2)) != 0) {
        ctx->print(ctx, "unknown STP version, length %u", length);
        return;
    }
    const uint8_t version = *head.take(ctx, 1);
    ctx->print(ctx, "STP %s", value_name_string(stp_version_names, "Unknown STP protocol (0x%02x)", version));
    if (version != 0 && version != 2 && version != 3 && version != 4)
        return;
    const uint8_t type = *head.take(ctx, 1);
    ctx->print(ctx, ", %s", value_name_string(stp_bpdu_type_names, "Unknown BPDU Type (0x%02x)", type));

    switch (type) {
    case 0x00:
        if (length < config_bpdu_length)
            print_invalid_marker(ctx);
        else
            stp_config_bpdu_print(ctx, bpdu);
        break;
    case 0x02:
        if (version == 0)
            break;
        if (version == 2) {
            if (length < rstp_bpdu_length)
                print_invalid_marker(ctx);
            else
                stp_config_bpdu_print(ctx, bpdu);
            break;
        }
        mstp_bpdu_print(ctx, bpdu, version);
        break;
    default:
        break;
    }
}
