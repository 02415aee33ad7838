// What the OpenFlow framing and its version decoders share: the message
// table rows, the common printers and the OpenFlow 1.0 structures that
// several 1.0 messages carry.
#pragma once

#include "capture/registries/ouis.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

// The common header: version, type, length and xid.
constexpr uint32_t openflow_header_length = 8;

// The body after the common header, declared by the header's length.
using openflow_body_printer = void (*)(dissect_context* ctx, pdu_span body);

enum openflow_length_rule : uint8_t {
    OPENFLOW_LENGTH_ANY = 0,
    OPENFLOW_LENGTH_FIXED = 1,
    OPENFLOW_LENGTH_MINIMUM = 2,
};

struct openflow_message_info {
    const char* name;
    openflow_body_printer decoder;
    openflow_length_rule rule;
    uint16_t length; // of the body, header excluded
};

const openflow_message_info* openflow_1_0_message_lookup(uint8_t type);
const openflow_message_info* openflow_1_3_message_lookup(uint8_t type);

void openflow_message_body_print(dissect_context* ctx, pdu_span body, const openflow_message_info* row);
void openflow_data_print(dissect_context* ctx, pdu_span data);
// An error body: the type by the version's names, the code by the table of
// that type, then the data.
void openflow_error_print(dissect_context* ctx, pdu_span body, const value_name* type_names,
                          const value_table_entry* code_tables, size_t code_table_count);
void openflow_bitmap_print(dissect_context* ctx, const value_name* table, uint32_t value, uint32_t unassigned);
const char* openflow_vendor_name(uint32_t id);

// A length that does not fit its structure: the complaint, then the rest of
// the structure must still be captured.
void openflow_length_complaint(dissect_context* ctx, const char* label, uint32_t value, const char* relation,
                               uint32_t bound, pdu_span rest);
// A structure that must have one length: the complaint
// ("len", length, "!=", wanted) when it has another.
bool openflow_length_is(dissect_context* ctx, pdu_span s, uint32_t wanted);
// Fields taken one by one from the front of a structure already held to
// its length (by the message tables, or cut from its list at a fixed size):
// the declared end cannot stop them, and where the capture ends they unwind
// as any read does. Should a length check ever miss one, the packet ends as
// malformed rather than read on past the structure.
inline const uint8_t* openflow_take(dissect_context* ctx, pdu_span& s, uint32_t n)
{
    const uint8_t* at = s.at(ctx, 0, n);
    (void)s.skip(n); // within it, as required
    return at;
}
inline uint8_t openflow_take_u8(dissect_context* ctx, pdu_span& s)
{
    return *openflow_take(ctx, s, 1);
}
inline uint16_t openflow_take_u16(dissect_context* ctx, pdu_span& s)
{
    return load_be_u16(openflow_take(ctx, s, 2));
}
inline uint32_t openflow_take_u32(dissect_context* ctx, pdu_span& s)
{
    return load_be_u32(openflow_take(ctx, s, 4));
}
inline uint64_t openflow_take_u64(dissect_context* ctx, pdu_span& s)
{
    return load_be_u64(openflow_take(ctx, s, 8));
}
// Padding between fields: skipped, never asked of the capture.
inline void openflow_skip(dissect_context* ctx, pdu_span& s, uint32_t n)
{
    if (!s.skip(n))
        malformed_unwind(ctx);
}

// A 32-bit word taken from the front of `s`, printed with the format and
// followed by the names of its bits.
void openflow_bitmap_field_print(dissect_context* ctx, const char* format, const value_name* table, uint32_t unassigned,
                                 pdu_span& s);

// What the port descriptions of the versions differ in.
struct openflow_port_format {
    uint32_t port_no_width; // 2 or 4 bytes
    const char* (*port_string)(uint32_t port);
    uint32_t padding_after_port_no;
    uint32_t padding_after_hw_addr;
    const value_name* config_names;
    uint32_t config_unassigned;
    // The state word on its line ("\n\t   state ...").
    void (*state_print)(dissect_context* ctx, uint32_t state);
    const value_name* feature_names;
    uint32_t feature_unassigned;
    bool speeds; // current and maximum speed follow the features
};
// A port description, cut to its version's length.
void openflow_port_print(dissect_context* ctx, const openflow_port_format& format, pdu_span port);
// ", vendor 0x%08x (%s)" of the 32-bit id that leads `data`, which moves
// past it; false after the complaint about data too short to hold one.
bool openflow_vendor_id_take(dissect_context* ctx, pdu_span& data, uint32_t* id);

// The {type, length} head of an item in a list (action, queue property,
// hello element) and how it prints.
struct openflow_item_format {
    const char* type_format; // " type %s"
    const value_name* type_names;
    const char* unknown_type;  // default format of the type name
    const char* length_format; // ", len %u"
    const char* length_label;  // names the item length in complaints
    uint32_t minimum;          // the head and what must follow it
};
// Prints the head (type and length) of the item at the front of `items`,
// checks its length against the minimum and the list and takes the item:
// `body` is what follows the head. False after a complaint has ended the list.
bool openflow_item_take(dissect_context* ctx, const openflow_item_format& format, pdu_span& items, uint16_t* type,
                        uint16_t* length, pdu_span* body);

// What is left of an item whose length came from a length field: left
// undecoded, it must still be captured before the list goes on.
inline void openflow_require_rest(dissect_context* ctx, const pdu_span& rest)
{
    field_require(ctx, rest.p, rest.left);
}

// OpenFlow 1.0 structures shared by its messages and statistics.
constexpr uint32_t openflow_1_0_match_length = 40;
constexpr uint32_t openflow_1_0_phy_port_length = 48;
constexpr uint32_t openflow_bsn_vendor_id = oui_big_switch;

extern const value_name openflow_1_0_port_names[];
extern const value_name openflow_1_0_queue_id_names[];
extern const value_name openflow_1_0_port_config_names[];
extern const value_name openflow_1_0_port_feature_names[];
extern const value_name openflow_1_0_wildcard_names[];

inline const char* openflow_1_0_port_string(uint16_t port)
{
    return value_name_string(openflow_1_0_port_names, "%u", port);
}
inline const char* openflow_1_0_queue_id_string(uint32_t queue_id)
{
    return value_name_string(openflow_1_0_queue_id_names, "%u", queue_id);
}
// VLAN fields as text in the caller's buffer: the value, " (bogus)" when out
// of range; an ID of 0xffff is "NONE".
constexpr size_t openflow_vlan_text_size = sizeof "65534 (bogus)";
const char* openflow_1_0_vlan_vid_string(char (&buffer)[openflow_vlan_text_size], uint16_t vid);
const char* openflow_1_0_vlan_pcp_string(char (&buffer)[openflow_vlan_text_size], uint8_t pcp);

// The subtype that leads Big Switch Networks data, after the line start,
// taken from `data`; false after the complaint about data too short to hold one.
bool openflow_1_0_bsn_subtype_print(dissect_context* ctx, const char* line, const value_name* names, pdu_span& data,
                                    uint32_t* subtype);
// The match at the front of `s`, which moves past it; the message tables
// leave room for it.
// The vendor id that leads `data`, then the rest: Big Switch Networks data
// through `bsn_print`, any other vendor's as bytes.
void openflow_1_0_vendor_print(dissect_context* ctx, pdu_span data,
                               void (*bsn_print)(dissect_context* ctx, pdu_span data));
void openflow_1_0_match_print(dissect_context* ctx, const char* prefix, pdu_span& s);
void openflow_1_0_actions_print(dissect_context* ctx, const char* prefix, pdu_span actions);
// For port descriptions cut to openflow_1_0_phy_port_length.
extern const openflow_port_format openflow_1_0_port_format;
void openflow_1_0_queues_print(dissect_context* ctx, pdu_span queues);

void openflow_1_0_stats_request_print(dissect_context* ctx, pdu_span body);
void openflow_1_0_stats_reply_print(dissect_context* ctx, pdu_span body);
