// IEEE 802.2 LLC and the SNAP header behind it, with their demultiplexers.
#include "dissect/core/llc.h"
#include "capture/registries/ouis.h"
#include "dissect/core/addresses.h"
#include "dissect/core/ether.h"
#include "dissect/core/span.h"
#include "dissect/core/tables.h"

namespace
{

constexpr value_name llc_sap_names[] = {
#define LLC_SAP(identifier, number, name, keyword) {(number), (name)},
#include "capture/registries/llc_saps.def"
    {0, nullptr},
};

constexpr value_name llc_cmd_names[] = {
    {0x03, "ui"}, {0xe3, "test"},  {0xaf, "xid"},  {0x63, "ua"}, {0x43, "disc"},
    {0x0f, "dm"}, {0x6f, "sabme"}, {0x87, "frmr"}, {0, nullptr},
};

constexpr value_name llc_flag_names[] = {
    {0x000, "Command"}, {0x001, "Response"}, {0x010, "Poll"}, {0x011, "Final"},
    {0x100, "Poll"},    {0x101, "Final"},    {0, nullptr},
};

constexpr value_name llc_individual_group_names[] = {{0, "Individual"}, {1, "Group"}, {0, nullptr}};

constexpr value_name llc_supervisory_names[] = {
    {0, "Receiver Ready"},
    {1, "Receiver not Ready"},
    {2, "Reject"},
    {0, nullptr},
};

constexpr value_name cisco_snap_pid_names[] = {
#define CISCO_PID(identifier, number, name) {(number), (name)},
#define BRIDGED_PID(identifier, number, name)
#include "dissect/core/snap_pids.def"
    {0, nullptr},
};

constexpr value_name bridged_snap_pid_names[] = {
#define CISCO_PID(identifier, number, name)
#define BRIDGED_PID(identifier, number, name) {(number), (name)},
#include "dissect/core/snap_pids.def"
    {0, nullptr},
};

constexpr value_name no_pid_names[] = {{0, nullptr}};

constexpr uint32_t snap_header_length = 5;

// What follows a SNAP header.
struct snap_payload {
    uint16_t pid;
    pdu_span frame;
    const link_address_ref* source;
    const link_address_ref* destination;
    uint32_t bridge_pad;
};

// True when the payload was taken.
using snap_printer = bool (*)(dissect_context* ctx, const snap_payload& s);

struct oui_row {
    uint32_t oui;
    const value_name* pid_names;
    snap_printer print;
};

// Too little for an LLC header: what there is goes to the default printer
// whatever -q says, and the caller is told it was all consumed.
int32_t short_llc_frame(dissect_context* ctx, pdu_span frame, uint32_t needed)
{
    frame.print_stop(ctx, needed);
    const uint32_t captured = frame.captured(ctx);
    ctx->default_print(ctx, frame.p, captured);
    return static_cast<int32_t>(captured < needed ? captured : frame.left);
}

const char* address_text(dissect_context* ctx, const link_address_ref* ref)
{
    return ref->to_text(ctx, ref->address);
}

void print_sap_summary(dissect_context* ctx, uint8_t dsap, uint8_t ssap, const link_address_ref* source,
                       const link_address_ref* destination)
{
    const bool addresses = source != nullptr && destination != nullptr;
    const char* dsap_name = value_name_string(llc_sap_names, "Unknown DSAP 0x%02x", dsap);
    if (dsap == ssap) {
        if (addresses)
            ctx->print(ctx, "%s > %s %s ", address_text(ctx, source), address_text(ctx, destination), dsap_name);
        else
            ctx->print(ctx, "%s ", dsap_name);
        return;
    }
    const char* ssap_name = value_name_string(llc_sap_names, "Unknown SSAP 0x%02x", ssap);
    if (addresses)
        ctx->print(ctx, "%s %s > %s %s ", address_text(ctx, source), ssap_name, address_text(ctx, destination),
                   dsap_name);
    else
        ctx->print(ctx, "%s > %s ", ssap_name, dsap_name);
}

// The unnumbered XID body: only the IEEE 802.2 format is shown.
int32_t print_xid(dissect_context* ctx, pdu_span body, int32_t header)
{
    if (body.left == 0 || !body.has_or_mark(ctx, 1))
        return header;
    if (*body.p != 0x81)
        return -header;
    const uint8_t* field = body.take_available(ctx, 3);
    if (field == nullptr) {
        body.print_stop(ctx, 3);
        ctx->default_print(ctx, body.p, body.captured(ctx));
        return header;
    }
    ctx->print(ctx, ": %02x %02x", field[1], field[2]);
    return header;
}

// Skips the pad in front of a bridged frame; false (after the marker) when
// it is not there.
bool skip_bridge_pad(dissect_context* ctx, pdu_span* frame, uint32_t pad)
{
    if (frame->take_available(ctx, pad) == nullptr) {
        frame->print_stop(ctx, pad);
        return false;
    }
    return true;
}

bool print_bridged_802_1(dissect_context* ctx, const snap_payload& s)
{
    for (const bridged_row& row : bridged_rows) {
        if (row.pid != s.pid)
            continue;
        // The pad is payload: the link header ends with SNAP's.
        note_link_payload(ctx, s.frame.p);
        pdu_span frame = s.frame;
        if (!row.padded || skip_bridge_pad(ctx, &frame, s.bridge_pad + row.extra_pad))
            row.print(ctx, frame);
        return true;
    }
    return false;
}

bool print_cisco_snap(dissect_context* ctx, const snap_payload& s)
{
    for (const cisco_pid_row& row : cisco_pid_rows) {
        if (row.pid == s.pid) {
            note_link_payload(ctx, s.frame.p);
            row.print(ctx, s.frame);
            return true;
        }
    }
    return false;
}

bool print_encapsulated_ethertype(dissect_context* ctx, const snap_payload& s)
{
    return ethertype_print(ctx, s.pid, s.frame, s.source, s.destination);
}

// Apple's OUI carries other protocols too; only AppleTalk is decoded.
bool print_appletalk_snap(dissect_context* ctx, const snap_payload& s)
{
    return s.pid == ethertype_appletalk && print_encapsulated_ethertype(ctx, s);
}

constexpr oui_row oui_rows[] = {
    {oui_encapsulated_ethernet, ethertype_names, print_encapsulated_ethertype},
    {oui_cisco_bridged, ethertype_names, print_encapsulated_ethertype},
    {oui_appletalk, ethertype_names, print_appletalk_snap},
    {oui_cisco, cisco_snap_pid_names, print_cisco_snap},
    {oui_bridged_802_1, bridged_snap_pid_names, print_bridged_802_1},
};

const oui_row* oui_row_find(uint32_t oui)
{
    for (const oui_row& row : oui_rows) {
        if (row.oui == oui)
            return &row;
    }
    return nullptr;
}

} // namespace

const value_name* snap_pid_table_for_oui(uint32_t oui)
{
    const oui_row* row = oui_row_find(oui);
    return row != nullptr ? row->pid_names : no_pid_names;
}

int32_t llc_print(dissect_context* ctx, pdu_span frame, const link_address_ref* source,
                  const link_address_ref* destination)
{
    ctx->protocol_name = "llc";
    const pdu_span whole = frame;
    const uint8_t* p = frame.take_available(ctx, 3);
    if (p == nullptr)
        return short_llc_frame(ctx, whole, 3);

    const uint8_t dsap_field = p[0];
    const uint8_t ssap_field = p[1];
    uint32_t control = p[2];
    const bool unnumbered = (control & 3) == 3;
    int32_t header = 3;
    if (!unnumbered) {
        if (frame.take_available(ctx, 1) == nullptr)
            return short_llc_frame(ctx, whole, 4);
        control = load_le_u16(p + 2);
        header = 4;
    }

    if (dsap_field == llc_sap_global && ssap_field == llc_sap_global) {
        // Raw 802.3 Novell: no LLC header at all, IPX starts right here.
        if (ctx->options.print_link_header)
            ctx->print(ctx, "IPX 802.3: ");
        note_link_payload(ctx, whole.p);
        novell_raw_print(ctx, whole);
        return 0;
    }

    const uint8_t dsap = dsap_field & 0xfe;
    const uint8_t ssap = ssap_field & 0xfe;
    if (ctx->options.print_link_header) {
        ctx->print(ctx, "LLC, dsap %s (0x%02x) %s, ssap %s (0x%02x) %s",
                   value_name_string(llc_sap_names, "Unknown", dsap), dsap,
                   value_name_string(llc_individual_group_names, "Unknown", dsap_field & 1),
                   value_name_string(llc_sap_names, "Unknown", ssap), ssap,
                   value_name_string(llc_flag_names, "Unknown", ssap_field & 1));
        if (unnumbered)
            ctx->print(ctx, ", ctrl 0x%02x: ", control);
        else
            ctx->print(ctx, ", ctrl 0x%04x: ", control);
    }

    const uint32_t llc_length = whole.left;
    if (control == 0x03 && dsap == ssap) {
        if (dsap == llc_sap_snap) {
            const int32_t with_snap = header + static_cast<int32_t>(snap_header_length);
            return snap_print(ctx, frame, source, destination, 2) ? with_snap : -with_snap;
        }
        for (const sap_row& row : sap_rows) {
            if (row.sap == dsap) {
                note_link_payload(ctx, frame.p);
                row.print(ctx, frame);
                return header;
            }
        }
    }

    if (!ctx->options.print_link_header)
        print_sap_summary(ctx, dsap, ssap, source, destination);

    if (unnumbered) {
        const uint32_t command = control & ~0x10u;
        ctx->print(ctx, "Unnumbered, %s, Flags [%s], length %u", value_name_string(llc_cmd_names, "%02x", command),
                   value_name_string(llc_flag_names, "?", (ssap_field & 1u) | (control & 0x10)), llc_length);
        if (command == 0xaf)
            return print_xid(ctx, frame, header);
        return -header;
    }

    const char* flags = value_name_string(llc_flag_names, "?", (ssap_field & 1u) | (control & 0x100));
    if (control & 1) {
        ctx->print(ctx, "Supervisory, %s, rcv seq %u, Flags [%s], length %u",
                   value_name_string(llc_supervisory_names, "?", (control >> 2) & 3), (control >> 9) & 0x7f, flags,
                   llc_length);
        return header;
    }
    ctx->print(ctx, "Information, send seq %u, rcv seq %u, Flags [%s], length %u", (control >> 1) & 0x7f,
               (control >> 9) & 0x7f, flags, llc_length);
    return -header;
}

uint32_t llc_print_or_dump(dissect_context* ctx, pdu_span frame, const link_address_ref* source,
                           const link_address_ref* destination)
{
    const int32_t result = llc_print(ctx, frame, source, destination);
    if (result >= 0)
        return static_cast<uint32_t>(result);
    if (ctx->suppress_default_print == 0)
        ctx->default_print(ctx, frame.p, frame.captured(ctx));
    return static_cast<uint32_t>(-static_cast<int64_t>(result));
}

bool snap_print(dissect_context* ctx, pdu_span frame, const link_address_ref* source,
                const link_address_ref* destination, uint32_t bridge_pad)
{
    ctx->protocol_name = "snap";
    const uint8_t* p = frame.take_available(ctx, snap_header_length);
    if (p == nullptr) {
        frame.print_stop(ctx, snap_header_length);
        return true;
    }
    const uint32_t oui = load_be_u24(p);
    const uint16_t pid = load_be_u16(p + 3);
    const oui_row* row = oui_row_find(oui);
    const value_name* pid_names = row != nullptr ? row->pid_names : no_pid_names;
    if (ctx->options.print_link_header) {
        ctx->print(ctx, "oui %s (0x%06x), %s %s (0x%04x), length %u: ", value_name_string(oui_names, "Unknown", oui),
                   oui, oui == oui_encapsulated_ethernet ? "ethertype" : "pid",
                   value_name_string(pid_names, "Unknown", pid), pid, frame.left);
    }
    if (row != nullptr && row->print(ctx, snap_payload{pid, frame, source, destination, bridge_pad}))
        return true;

    if (!ctx->options.print_link_header) {
        if (source != nullptr && destination != nullptr)
            ctx->print(ctx, "%s > %s ", address_text(ctx, source), address_text(ctx, destination));
        if (oui == oui_encapsulated_ethernet)
            ctx->print(ctx,
                       "SNAP, ethertype %s (0x%04x), length %u: ", value_name_string(ethertype_names, "Unknown", pid),
                       pid, frame.left);
        else
            ctx->print(ctx, "SNAP, oui %s (0x%06x), pid %s (0x%04x), length %u: ",
                       value_name_string(oui_names, "Unknown", oui), oui, value_name_string(pid_names, "Unknown", pid),
                       pid, frame.left);
    }
    return false;
}
