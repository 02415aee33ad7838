// The slow protocols: LACP, the marker protocol and Ethernet OAM.
#include "dissect/core/dissect.h"

#include <cinttypes>

void slow_lacp_marker_print(dissect_context* ctx, const uint8_t* p, uint32_t length, uint8_t subtype);
void slow_oam_print(dissect_context* ctx, const uint8_t* p, uint32_t length);

namespace {

const value_name slow_subtype_names[] = {
    {1, "LACP"},
    {2, "MARKER"},
    {3, "OAM"},
    {0, nullptr},
};

const value_name slow_tlv_names[] = {
    {0x100, "Terminator"},
    {0x101, "Actor Information"},
    {0x102, "Partner Information"},
    {0x103, "Collector Information"},
    {0x200, "Terminator"},
    {0x201, "Marker Information"},
    {0, nullptr},
};

const value_name slow_lacp_state_names[] = {
    {0x01, "Activity"},        {0x02, "Timeout"},    {0x04, "Aggregation"},
    {0x08, "Synchronization"}, {0x10, "Collecting"}, {0x20, "Distributing"},
    {0x40, "Default"},         {0x80, "Expired"},    {0, nullptr},
};

const value_name slow_oam_flag_names[] = {
    {0x01, "Link Fault"},   {0x02, "Dying Gasp"},        {0x04, "Critical Event"}, {0x08, "Local Evaluating"},
    {0x10, "Local Stable"}, {0x20, "Remote Evaluating"}, {0x40, "Remote Stable"},  {0, nullptr},
};

const value_name slow_oam_code_names[] = {
    {0, "Information"},
    {1, "Event Notification"},
    {2, "Variable Request"},
    {3, "Variable Response"},
    {4, "Loopback Control"},
    {254, "Vendor Private"},
    {0, nullptr},
};

const value_name slow_oam_info_type_names[] = {
    {0, "End of TLV marker"}, {1, "Local"}, {2, "Remote"}, {254, "Organization specific"}, {0, nullptr},
};

const value_name slow_oam_parser_action_names[] = {
    {0, "forwarding"}, {1, "looping back"}, {2, "discarding"}, {3, "reserved"}, {0, nullptr},
};

const value_name slow_oam_mux_action_names[] = {
    {0, "forwarding"},
    {4, "discarding"},
    {0, nullptr},
};

const value_name slow_oam_config_names[] = {
    {0x01, "Active"},      {0x02, "Unidirectional"},     {0x04, "Remote-Loopback"},
    {0x08, "Link-Events"}, {0x10, "Variable-Retrieval"}, {0, nullptr},
};

const value_name slow_oam_link_event_names[] = {
    {0, "End of TLV marker"},
    {1, "Errored Symbol Period Event"},
    {2, "Errored Frame Event"},
    {3, "Errored Frame Period Event"},
    {4, "Errored Frame Seconds Summary Event"},
    {254, "Organization specific"},
    {0, nullptr},
};

const value_name slow_oam_loopback_command_names[] = {
    {1, "Enable OAM Remote Loopback"},
    {2, "Disable OAM Remote Loopback"},
    {0, nullptr},
};

constexpr uint32_t tlv_header_length = 2;

void too_short(dissect_context* ctx)
{
    ctx->print(ctx, ctx->options.verbose ? "\n\t\t packet is too short" : " (packet is too short)");
}

void length_error(dissect_context* ctx, uint32_t expected)
{
    ctx->print(ctx, "\n\t    ERROR: illegal length - should be %zu", static_cast<size_t>(expected));
}

void minimum_length_error(dissect_context* ctx)
{
    ctx->print(ctx, "\n\t    ERROR: illegal length - should be >= %zu", static_cast<size_t>(tlv_header_length));
}

// The checks of both TLV walks after the header line, the TLV at the front
// of `tlvs`; false ends the walk.
bool tlv_fits(dissect_context* ctx, const pdu_span& tlvs, uint8_t type, uint8_t tlv_length)
{
    if (type == 0)
        return false;
    if (tlv_length < tlv_header_length) {
        minimum_length_error(ctx);
        return false;
    }
    if (!tlvs.has(ctx, tlv_length)) {
        too_short(ctx);
        return false;
    }
    return true;
}

// LACP and marker TLV values, by subtype * 256 + type. A value of the wrong
// length prints the error with the whole TLV length expected.
struct lacp_tlv_printer {
    uint32_t key;
    uint32_t value_length;
    void (*print)(dissect_context* ctx, const uint8_t* v);
};

void lacp_information_print(dissect_context* ctx, const uint8_t* v)
{
    const uint8_t state = fetch_u8(ctx, v + 14);
    ctx->print(ctx, "\n\t  System %s, System Priority %u, Key %u, Port %u, Port Priority %u\n\t  State Flags [%s]",
               fetch_etheraddr_string(ctx, v + 2), fetch_be_u16(ctx, v), fetch_be_u16(ctx, v + 8),
               fetch_be_u16(ctx, v + 12), fetch_be_u16(ctx, v + 10),
               flag_names_string(slow_lacp_state_names, "none", state));
}

void lacp_collector_print(dissect_context* ctx, const uint8_t* v)
{
    ctx->print(ctx, "\n\t  Max Delay %u", fetch_be_u16(ctx, v));
}

void marker_information_print(dissect_context* ctx, const uint8_t* v)
{
    ctx->print(ctx, "\n\t  Request System %s, Request Port %u, Request Transaction ID 0x%08x",
               fetch_etheraddr_string(ctx, v + 2), fetch_be_u16(ctx, v), fetch_be_u32(ctx, v + 8));
}

constexpr lacp_tlv_printer lacp_tlv_printers[] = {
    {0x101, 18, lacp_information_print},
    {0x102, 18, lacp_information_print},
    {0x103, 14, lacp_collector_print},
    {0x201, 14, marker_information_print},
};

// OAM information and link-event TLVs share one walk; they differ in their
// names, the types they decode and the length those types must have.
struct oam_tlv_kind {
    const value_name* names;
    const char* header_format;
    uint8_t first_decoded;
    uint8_t last_decoded;
    uint32_t decoded_length;
    void (*print)(dissect_context* ctx, const uint8_t* tlv);
};

void oam_information_print(dissect_context* ctx, const uint8_t* tlv)
{
    const uint8_t state = fetch_u8(ctx, tlv + 5);
    const uint8_t config = fetch_u8(ctx, tlv + 6);
    const uint32_t oui = fetch_be_u24(ctx, tlv + 9);
    ctx->print(ctx, "\n\t    OAM-Version %u, Revision %u", fetch_u8(ctx, tlv + 2), fetch_be_u16(ctx, tlv + 3));
    ctx->print(ctx, "\n\t    State-Parser-Action %s, State-MUX-Action %s",
               value_name_string(slow_oam_parser_action_names, "Reserved", state & 3),
               value_name_string(slow_oam_mux_action_names, "Reserved", state & 4));
    ctx->print(ctx, "\n\t    OAM-Config Flags [%s], OAM-PDU-Config max-PDU size %u",
               flag_names_string(slow_oam_config_names, "none", config), fetch_be_u16(ctx, tlv + 7) & 0x7ff);
    ctx->print(ctx, "\n\t    OUI %s (0x%06x), Vendor-Private 0x%08x", value_name_string(oui_names, "Unknown", oui), oui,
               fetch_be_u32(ctx, tlv + 12));
}

void oam_link_event_print(dissect_context* ctx, const uint8_t* tlv)
{
    ctx->print(ctx,
               "\n\t    Timestamp %u ms, Errored Window %" PRIu64 "\n\t    Errored Threshold %" PRIu64
               "\n\t    Errors %" PRIu64 "\n\t    Error Running Total %" PRIu64 "\n\t    Event Running Total %u",
               fetch_be_u16(ctx, tlv + 2) * 100u, fetch_be_u64(ctx, tlv + 4), fetch_be_u64(ctx, tlv + 12),
               fetch_be_u64(ctx, tlv + 20), fetch_be_u64(ctx, tlv + 28), fetch_be_u32(ctx, tlv + 36));
}

constexpr oam_tlv_kind oam_information{slow_oam_info_type_names, "\n\t  %s Information Type (%u), length %u", 1, 2, 16,
                                       oam_information_print};
constexpr oam_tlv_kind oam_link_events{slow_oam_link_event_names, "\n\t  %s Link Event Type (%u), length %u", 1, 4, 40,
                                       oam_link_event_print};

void oam_tlvs_print(dissect_context* ctx, const uint8_t* tlvs, uint32_t length, const oam_tlv_kind& kind)
{
    pdu_span s{tlvs, length};
    while (s.left > 0) {
        if (!s.fits(tlv_header_length)) {
            too_short(ctx);
            return;
        }
        const uint8_t* p = s.p;
        const uint8_t type = fetch_u8(ctx, p);
        const uint8_t tlv_length = fetch_u8(ctx, p + 1);
        ctx->print(ctx, kind.header_format, value_name_string(kind.names, "Reserved", type), type, tlv_length);
        if (!tlv_fits(ctx, s, type, tlv_length))
            return;
        (void)s.skip(tlv_length); // checked by tlv_fits() above
        bool dump = true;
        if (type >= kind.first_decoded && type <= kind.last_decoded) {
            if (tlv_length != kind.decoded_length) {
                length_error(ctx, kind.decoded_length);
            } else {
                kind.print(ctx, p);
                dump = false;
            }
        }
        if (ctx->options.verbose >= 2 || dump)
            print_unknown_data(ctx, p, "\n\t  ", tlv_length);
    }
}

} // namespace

void slow_lacp_marker_print(dissect_context* ctx, const uint8_t* tlvs, uint32_t length, uint8_t subtype)
{
    pdu_span s{tlvs, length};
    while (s.left > 0) {
        if (!s.fits(tlv_header_length)) {
            too_short(ctx);
            return;
        }
        const uint8_t* p = s.p;
        const uint8_t type = fetch_u8(ctx, p);
        const uint8_t tlv_length = fetch_u8(ctx, p + 1);
        const uint32_t key = subtype * 256u + type;
        ctx->print(ctx, "\n\t%s TLV (0x%02x), length %u", value_name_string(slow_tlv_names, "Unknown", key), type,
                   tlv_length);
        if (!tlv_fits(ctx, s, type, tlv_length))
            return;
        (void)s.skip(tlv_length); // checked by tlv_fits() above
        const uint8_t* value = p + tlv_header_length;
        const uint32_t value_length = tlv_length - tlv_header_length;
        const lacp_tlv_printer* printer = nullptr;
        for (const lacp_tlv_printer& row : lacp_tlv_printers) {
            if (row.key == key)
                printer = &row;
        }
        if (printer == nullptr) {
            if (ctx->options.verbose == 1)
                print_unknown_data(ctx, value, "\n\t  ", value_length);
        } else if (value_length == printer->value_length) {
            printer->print(ctx, value);
        } else {
            length_error(ctx, printer->value_length + tlv_header_length);
        }
        if (ctx->options.verbose >= 2)
            print_unknown_data(ctx, value, "\n\t  ", value_length);
    }
}

void slow_oam_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    if (length < 3) {
        too_short(ctx);
        return;
    }
    const uint16_t flags = fetch_be_u16(ctx, p);
    const uint8_t code = fetch_u8(ctx, p + 2);
    ctx->print(ctx, "\n\tCode %s OAM PDU, Flags [%s]", value_name_string(slow_oam_code_names, "Unknown (%u)", code),
               flag_names_string(slow_oam_flag_names, "none", flags));
    const uint8_t* data = p + 3;
    const uint32_t data_length = length - 3;
    switch (code) {
    case 0:
        oam_tlvs_print(ctx, data, data_length, oam_information);
        break;
    case 1:
        if (data_length < 2) {
            too_short(ctx);
            return;
        }
        ctx->print(ctx, "\n\t  Sequence Number %u", fetch_be_u16(ctx, data));
        oam_tlvs_print(ctx, data + 2, data_length - 2, oam_link_events);
        break;
    case 4: {
        if (data_length == 0) {
            too_short(ctx);
            return;
        }
        const uint8_t command = fetch_u8(ctx, data);
        ctx->print(ctx, "\n\t  Command %s (%u)", value_name_string(slow_oam_loopback_command_names, "Unknown", command),
                   command);
        break;
    }
    default:
        if (ctx->options.verbose == 1)
            print_unknown_data(ctx, data, "\n\t  ", data_length);
        break;
    }
}

void slow_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    ctx->protocol_name = "slow";
    if (length == 0) {
        too_short(ctx);
        return;
    }
    const uint8_t subtype = fetch_u8(ctx, p);
    const char* name = value_name_string(slow_subtype_names, "unknown (%u)", subtype);
    switch (subtype) {
    case 1:
    case 2: {
        if (length < 2) {
            too_short(ctx);
            return;
        }
        const uint8_t version = fetch_u8(ctx, p + 1);
        if (version != 1) {
            ctx->print(ctx, "%s version %u packet not supported", name, version);
            return;
        }
        ctx->print(ctx, "%sv%u, length %u", name, version, length);
        if (ctx->options.verbose)
            slow_lacp_marker_print(ctx, p + 2, length - 2, subtype);
        break;
    }
    case 3:
        ctx->print(ctx, "%s, length %u", name, length);
        if (ctx->options.verbose)
            slow_oam_print(ctx, p + 1, length - 1);
        break;
    default:
        ctx->print(ctx, "%s, length %u", name, length);
        print_unknown_data(ctx, p, "\n\t", length);
        break;
    }
}
