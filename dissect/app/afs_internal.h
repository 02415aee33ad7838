// Pieces shared by the RX transport and the AFS service printers: the
// call and reply printers each service port leads to, and the argument
// items their operations are made of.
#pragma once

#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

// Offsets from the start of the RX header.
constexpr uint32_t rx_header_length = 28;
constexpr uint32_t rx_packet_type_offset = 20;
constexpr uint8_t rx_packet_data = 1;
constexpr uint8_t rx_packet_abort = 4;
constexpr uint32_t afs_opcode_offset = 28;
constexpr uint32_t afs_arguments_offset = 32;
constexpr uint32_t afs_results_offset = 28;

// Parses and prints an access list held in a NUL-terminated buffer.
void afs_acl_print(dissect_context* ctx, const char* text, const char* end);

// ---------------------------------------------------------------------------
// Argument items

// The body still to print, and how a service marks an item it tests itself
// that is not wholly captured. RX bodies declare no length of their own:
// only the capture ends them, and a length past any capture is marked alike.
struct afs_body {
    dissect_context* ctx;
    pdu_span rest;
    span_stop stop;
};

// `marker` names the service in its marker: "fs" and the like.
inline afs_body afs_body_at(dissect_context* ctx, const uint8_t* p, const char* marker)
{
    return {ctx, undeclared_span(p), {.marker_name = marker, .marks_declared_end = true}};
}

struct afs_item;
// Prints one item and moves past it; false after the marker, which ends
// the printer's output.
using afs_item_printer = bool (*)(afs_body& c, const afs_item& item);

// An item of an operation's arguments or results: its label (printed just
// before it, null for none) and, for texts and names, their size.
struct afs_item {
    afs_item_printer print = nullptr; // null ends a list
    const char* label = nullptr;
    uint32_t size = 0;
};

// The items of the operations listed (0 ends the list); a table of rows
// ends with a row whose first opcode is 0.
constexpr int afs_row_opcodes = 14;
constexpr int afs_row_items = 8;
struct afs_args_row {
    uint32_t opcodes[afs_row_opcodes];
    afs_item items[afs_row_items];
};

// Prints the items of the opcode's row (nothing without one); false when
// an item ended the output with the marker.
bool afs_args_print(afs_body& c, const afs_args_row* rows, uint32_t opcode);
bool afs_items_print(afs_body& c, const afs_item* items, int count);

// Items read with c.rest.take_or_mark(c.ctx, n, c.stop) print the service's
// marker; other reads unwind with RX's marker.
uint32_t afs_next_u32(afs_body& c);

// The items both file services and the server-side services use.
bool afs_int(afs_body& c, const afs_item& item);    // " %d"
bool afs_uint(afs_body& c, const afs_item& item);   // " %u"
bool afs_uint64(afs_body& c, const afs_item& item); // " %lu"
bool afs_date(afs_body& c, const afs_item& item);   // local time
bool afs_fid(afs_body& c, const afs_item& item);    // " fid %u/%u/%u"
bool afs_string(afs_body& c, const afs_item& item); // counted text of at most `size` bytes
bool afs_uuid(afs_body& c, const afs_item& item);
bool afs_storeattr(afs_body& c, const afs_item& item);
bool afs_fidlist(afs_body& c, const afs_item& item);
bool afs_acl(afs_body& c, const afs_item& item);

// " errcode %d" of an abort's code.
void afs_errcode_print(dissect_context* ctx, const pdu_span& rx);

// The operation's name as the heading prints it.
const char* afs_opcode_name(const value_name* names, uint32_t opcode);

// Forgets every call RX has seen (a new run in the same process, and tests).
void rx_call_cache_reset();

// ---------------------------------------------------------------------------
// The frame every service's calls and replies share

// How a service prints: its heading word, marker, names and tables, how an
// abort's code prints, and whether its opcodes include Ubik's.
struct afs_service {
    const char* heading; // " fs" and the like
    const char* marker;  // the name in its marker: "fs" and the like
    const value_name* opcode_names;
    const afs_args_row* call_args;
    const afs_args_row* reply_results;
    void (*abort_print)(dissect_context* ctx, const pdu_span& rx);
    bool has_ubik;
    uint32_t shortest_reply; // replies of this length or less print nothing
};

// A call or reply gets the whole RX packet, its header included.
void afs_service_call_print(dissect_context* ctx, const afs_service& s, pdu_span rx);
void afs_service_reply_print(dissect_context* ctx, const afs_service& s, pdu_span rx, uint32_t opcode);

// The services by server port 7000-7005 and 7007.
extern const afs_service afs_fs, afs_cb, afs_pt, afs_vldb, afs_kauth, afs_vol, afs_bos;

// Ubik, with which the replicated database servers keep their copies in
// step, shares their ports and is told by its opcodes.
bool afs_is_ubik_opcode(uint32_t opcode);
void afs_ubik_call_print(dissect_context* ctx, pdu_span rx);
void afs_ubik_reply_print(dissect_context* ctx, pdu_span rx, uint32_t opcode);
