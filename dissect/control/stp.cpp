// Spanning tree BPDUs: STP, RSTP, MSTP with its instance records, and the
// SPB extension.
#include "dissect/control/stp.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

#include <cstdio>

// The 8-byte bridge ID as priority and MAC address, in the caller's buffer.
constexpr size_t stp_bridge_id_text_size = sizeof "8000.00:00:00:00:00:00";
const char* stp_bridge_id_string(dissect_context* ctx, const uint8_t* p, char (&buffer)[stp_bridge_id_text_size]);
void stp_config_bpdu_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
void stp_mstp_bpdu_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
// `offset` is where the version 4 length lies.
void stp_spb_bpdu_print(dissect_context* ctx, const uint8_t* p, uint32_t offset);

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

void times_print(dissect_context* ctx, const uint8_t* p)
{
    const uint8_t* t = p + message_age_offset;
    ctx->print(
        ctx, "\n\tmessage-age %.2fs, max-age %.2fs, hello-time %.2fs, forwarding-delay %.2fs",
        static_cast<double>(fetch_be_u16(ctx, t) / 256.0f), static_cast<double>(fetch_be_u16(ctx, t + 2) / 256.0f),
        static_cast<double>(fetch_be_u16(ctx, t + 4) / 256.0f), static_cast<double>(fetch_be_u16(ctx, t + 6) / 256.0f));
}

void digest_print(dissect_context* ctx, const uint8_t* p, unsigned words)
{
    for (unsigned i = 0; i < words; ++i)
        ctx->print(ctx, "%08x", fetch_be_u32(ctx, p + 4 * i));
}

void msti_records_print(dissect_context* ctx, const uint8_t* p, uint32_t v3_length)
{
    char id_text[stp_bridge_id_text_size];
    if (v3_length <= mstp_fixed_v3_length)
        return;
    pdu_span records{p + msti_offset, v3_length - mstp_fixed_v3_length};
    // A last record shorter than 16 bytes is not looked at; each field is
    // fetched as it is printed.
    for (;;) {
        const uint8_t* record = records.p;
        if (!records.skip(msti_record_length))
            break;
        const uint8_t flags = fetch_u8(ctx, record);
        ctx->print(ctx, "\n\tMSTI %u, Flags [%s], port-role %s", fetch_be_u16(ctx, record + 1) & 0x0fff,
                   flags_text(flags), port_role(flags));
        ctx->print(ctx, "\n\t\tMSTI regional-root-id %s, ", stp_bridge_id_string(ctx, record + 1, id_text));
        ctx->print(ctx, "pathcost %u", fetch_be_u32(ctx, record + 9));
        ctx->print(ctx, "\n\t\tMSTI bridge-prio %u, port-prio %u, hops %u", fetch_u8(ctx, record + 13) >> 4,
                   fetch_u8(ctx, record + 14) >> 4, fetch_u8(ctx, record + 15));
    }
}

} // namespace

const char* stp_bridge_id_string(dissect_context* ctx, const uint8_t* p, char (&buffer)[stp_bridge_id_text_size])
{
    uint8_t id[8];
    fetch_copy(ctx, id, p, sizeof id);
    snprintf(buffer, sizeof buffer, "%.2x%.2x.%.2x:%.2x:%.2x:%.2x:%.2x:%.2x", id[0], id[1], id[2], id[3], id[4], id[5],
             id[6], id[7]);
    return buffer;
}

void stp_config_bpdu_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    char id_text[stp_bridge_id_text_size];
    const uint8_t flags = fetch_u8(ctx, p + flags_offset);
    ctx->print(ctx, ", Flags [%s]", flags_text(flags));
    ctx->print(ctx, ", bridge-id %s.%04x, length %u", stp_bridge_id_string(ctx, p + bridge_id_offset, id_text),
               fetch_be_u16(ctx, p + port_id_offset), length);
    if (ctx->options.verbose == 0)
        return;
    times_print(ctx, p);
    ctx->print(ctx, "\n\troot-id %s, root-pathcost %u", stp_bridge_id_string(ctx, p + root_id_offset, id_text),
               fetch_be_u32(ctx, p + root_path_cost_offset));
    if (fetch_u8(ctx, p + version_offset) == 2)
        ctx->print(ctx, ", port-role %s", port_role(flags));
}

void stp_mstp_bpdu_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    char id_text[stp_bridge_id_text_size];
    const uint8_t flags = fetch_u8(ctx, p + flags_offset);
    ctx->print(ctx, ", CIST Flags [%s], length %u", flags_text(flags), length);
    if (ctx->options.verbose == 0)
        return;
    const uint16_t v3_length = fetch_be_u16(ctx, p + v3_length_offset);
    ctx->print(ctx, "\n\tport-role %s, ", port_role(flags));
    ctx->print(ctx, "CIST root-id %s, CIST ext-pathcost %u", stp_bridge_id_string(ctx, p + root_id_offset, id_text),
               fetch_be_u32(ctx, p + root_path_cost_offset));
    ctx->print(ctx, "\n\tCIST regional-root-id %s, ", stp_bridge_id_string(ctx, p + bridge_id_offset, id_text));
    ctx->print(ctx, "CIST port-id %04x,", fetch_be_u16(ctx, p + port_id_offset));
    times_print(ctx, p);
    ctx->print(ctx, "\n\tv3len %u, ", v3_length);
    ctx->print(ctx, "MCID Name ");
    print_packet_padded_text(ctx, p + mst_name_offset, 32);
    ctx->print(ctx, ", rev %u,\n\t\tdigest ", fetch_be_u16(ctx, p + mst_revision_offset));
    digest_print(ctx, p + mst_digest_offset, 4);
    ctx->print(ctx, ", ");
    ctx->print(ctx, "CIST int-root-pathcost %u,", fetch_be_u32(ctx, p + cist_internal_cost_offset));
    ctx->print(ctx, "\n\tCIST bridge-id %s, ", stp_bridge_id_string(ctx, p + cist_bridge_id_offset, id_text));
    ctx->print(ctx, "CIST remaining-hops %u", fetch_u8(ctx, p + cist_hops_offset));
    msti_records_print(ctx, p, v3_length);
}

void stp_spb_bpdu_print(dissect_context* ctx, const uint8_t* p, uint32_t offset)
{
    if (ctx->options.verbose == 0)
        return;
    const uint8_t* v = p + offset;
    ctx->print(ctx, "\n\tv4len %u, ", fetch_be_u16(ctx, v));
    ctx->print(ctx, "AUXMCID Name ");
    print_packet_padded_text(ctx, v + 3, 32);
    ctx->print(ctx, ", Rev %u,\n\t\tdigest ", fetch_be_u16(ctx, v + 35));
    digest_print(ctx, v + 37, 4);
    const uint8_t agreement = fetch_u8(ctx, v + 53);
    const uint8_t format = fetch_u8(ctx, v + 55);
    const uint8_t convention = fetch_u8(ctx, v + 56);
    ctx->print(ctx,
               "\n\tAgreement num %u, Discarded Agreement num %u, Agreement valid-flag %u,\n\tRestricted role-flag: "
               "%u, Format id %u cap %u, Convention id %u cap %u,\n\tEdge count %u, Agreement digest ",
               agreement >> 6, (agreement >> 4) & 3, (agreement >> 3) & 1, (agreement >> 2) & 1, format >> 4,
               format & 0x0f, convention >> 4, convention & 0x0f, fetch_be_u16(ctx, v + 57));
    digest_print(ctx, v + 67, 5);
}

namespace
{

// A Rapid STP BPDU of version 3 or 4.
void mstp_bpdu_print(dissect_context* ctx, const uint8_t* p, uint32_t length, uint8_t version)
{
    if (length < mstp_bpdu_minimum_length || fetch_u8(ctx, p + v1_length_offset) != 0) {
        print_invalid_marker(ctx);
        return;
    }
    // The version 3 length declares the MST part: it must hold the
    // configuration identifier and the CIST fields, and the BPDU must hold it.
    const pdu_span bpdu{p, length};
    const uint16_t v3_length = fetch_be_u16(ctx, p + v3_length_offset);
    pdu_span after_mst = bpdu;
    if (v3_length < mstp_fixed_v3_length || !after_mst.skip(uint64_t{v3_length_offset} + 2 + v3_length)) {
        print_invalid_marker(ctx);
        return;
    }
    stp_mstp_bpdu_print(ctx, p, length);
    if (version != 4)
        return;
    // The SPB part follows where the version 3 length ends the MST part.
    const uint32_t spb_offset = static_cast<uint32_t>(after_mst.p - p);
    uint16_t v4_length;
    if (after_mst.read_be_u16(ctx, &v4_length) && after_mst.fits(v4_length) && v4_length >= spb_minimum_v4_length)
        stp_spb_bpdu_print(ctx, p, spb_offset);
    else
        print_invalid_marker(ctx);
}

} // namespace

void stp_print(dissect_context* ctx, pdu_span head)
{
    ctx->protocol_name = "stp";
    const uint8_t* p = head.p;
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
            stp_config_bpdu_print(ctx, p, length);
        break;
    case 0x02:
        if (version == 0)
            break;
        if (version == 2) {
            if (length < rstp_bpdu_length)
                print_invalid_marker(ctx);
            else
                stp_config_bpdu_print(ctx, p, length);
            break;
        }
        mstp_bpdu_print(ctx, p, length, version);
        break;
    default:
        break;
    }
}
