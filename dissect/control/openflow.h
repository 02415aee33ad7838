// What the OpenFlow framing and its version decoders share: the message
// table rows, the common printers and the OpenFlow 1.0 structures that
// several 1.0 messages carry.
#pragma once

#include "dissect/core/dissect.h"

using openflow_body_printer = void (*)(dissect_context* ctx, const uint8_t* body, uint16_t length);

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

void openflow_message_body_print(dissect_context* ctx, const uint8_t* body, uint16_t length,
                                 const openflow_message_info* row);
void openflow_data_print(dissect_context* ctx, const uint8_t* data, uint16_t length);
void openflow_bitmap_print(dissect_context* ctx, const value_name* table, uint32_t value, uint32_t unassigned);
const char* openflow_vendor_name(uint32_t id);

// A length that does not fit its structure: the complaint, then the rest of
// the structure must still be captured.
void openflow_length_complaint(dissect_context* ctx, const char* label, uint32_t value, const char* relation,
                               uint32_t bound, const uint8_t* rest, uint32_t rest_length);
// Steps over n bytes that came from a length field; they must be captured,
// so the new position never lies beyond the captured bytes.
inline const uint8_t* openflow_advance(dissect_context* ctx, const uint8_t* p, uint32_t n)
{
    field_require(ctx, p, n);
    return p + n;
}

// OpenFlow 1.0 structures shared by its messages and statistics.
constexpr uint32_t openflow_1_0_match_length = 40;
constexpr uint32_t openflow_1_0_phy_port_length = 48;
constexpr uint32_t openflow_bsn_vendor_id = 0x5c16c7;

extern const value_name openflow_1_0_port_names[];
extern const value_name openflow_1_0_queue_id_names[];
extern const value_name openflow_1_0_port_config_names[];
extern const value_name openflow_1_0_port_feature_names[];
extern const value_name openflow_1_0_wildcard_names[];

inline const char* openflow_1_0_port_string(uint16_t port)
{
    return value_name_string(openflow_1_0_port_names, "%u", port);
}
const char* openflow_1_0_vlan_vid_string(uint16_t vid);
const char* openflow_1_0_vlan_pcp_string(uint8_t pcp);

void openflow_1_0_match_print(dissect_context* ctx, const char* prefix, const uint8_t* match);
void openflow_1_0_actions_print(dissect_context* ctx, const char* prefix, const uint8_t* actions, uint32_t length);
void openflow_1_0_phy_port_print(dissect_context* ctx, const uint8_t* port);
void openflow_1_0_queues_print(dissect_context* ctx, const uint8_t* queues, uint32_t length);

void openflow_1_0_stats_request_print(dissect_context* ctx, const uint8_t* body, uint16_t length);
void openflow_1_0_stats_reply_print(dissect_context* ctx, const uint8_t* body, uint16_t length);
