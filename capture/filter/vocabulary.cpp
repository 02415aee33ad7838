// Names the grammar itself translates: 802.11 frame types, subtypes and
// directions, LLC frame kinds, and packet-filter log reasons and actions.
#include "capture/filter/grammar.h"

const name_table_row wlan_type_names[] = {
    {8, "data"}, {0, "mgt"}, {0, "management"}, {4, "ctl"}, {4, "control"}, {0, nullptr},
};

const name_table_row wlan_mgt_subtype_names[] = {
    {0, "assocreq"},    {0, "assoc-req"},        {16, "assocresp"},   {16, "assoc-resp"},
    {32, "reassocreq"}, {32, "reassoc-req"},     {48, "reassocresp"}, {48, "reassoc-resp"},
    {64, "probereq"},   {64, "probe-req"},       {80, "proberesp"},   {80, "probe-resp"},
    {128, "beacon"},    {144, "atim"},           {160, "disassoc"},   {160, "disassociation"},
    {176, "auth"},      {176, "authentication"}, {192, "deauth"},     {192, "deauthentication"},
    {0, nullptr},
};

const name_table_row wlan_ctl_subtype_names[] = {
    {160, "ps-poll"}, {176, "rts"}, {192, "cts"}, {208, "ack"}, {224, "cf-end"}, {240, "cf-end-ack"}, {0, nullptr},
};

const name_table_row wlan_data_subtype_names[] = {
    {0, "data"},       {16, "data-cf-ack"},      {32, "data-cf-poll"},      {48, "data-cf-ack-poll"},
    {64, "null"},      {80, "cf-ack"},           {96, "cf-poll"},           {112, "cf-ack-poll"},
    {128, "qos-data"}, {144, "qos-data-cf-ack"}, {160, "qos-data-cf-poll"}, {176, "qos-data-cf-ack-poll"},
    {192, "qos"},      {224, "qos-cf-poll"},     {240, "qos-cf-ack-poll"},  {0, nullptr},
};

const wlan_subtype_table wlan_subtype_tables[] = {
    {0, wlan_mgt_subtype_names},
    {4, wlan_ctl_subtype_names},
    {8, wlan_data_subtype_names},
    {0, nullptr},
};

const name_table_row wlan_direction_names[] = {
    {0, "nods"}, {1, "tods"}, {2, "fromds"}, {3, "dstods"}, {0, nullptr},
};

const name_table_row llc_s_frame_names[] = {
    {1, "rr"},
    {5, "rnr"},
    {9, "rej"},
    {0, nullptr},
};

const name_table_row llc_u_frame_names[] = {
    {3, "ui"},     {99, "ua"},   {67, "disc"},  {15, "dm"},   {111, "sabme"},
    {227, "test"}, {175, "xid"}, {135, "frmr"}, {0, nullptr},
};

const name_table_row pf_reason_names[] = {
    {0, "match"},        {1, "bad-offset"},  {2, "fragment"},        {3, "short"},
    {4, "normalize"},    {5, "memory"},      {6, "bad-timestamp"},   {7, "congestion"},
    {8, "ip-option"},    {9, "proto-cksum"}, {10, "state-mismatch"}, {11, "state-insert"},
    {12, "state-limit"}, {13, "src-limit"},  {14, "synproxy"},       {0, nullptr},
};

const name_table_row pf_action_names[] = {
    {0, "pass"},  {0, "accept"}, {1, "drop"},    {1, "block"}, {2, "scrub"}, {3, "noscrub"},        {4, "nat"},
    {5, "nonat"}, {6, "binat"},  {7, "nobinat"}, {8, "rdr"},   {9, "nordr"}, {10, "synproxy-drop"}, {0, nullptr},
};

int32_t name_table_lookup(const char* name, const name_table_row* table)
{
    for (; table->name != nullptr; ++table) {
        if (case_fold_compare(name, table->name) == 0)
            return table->value;
    }
    return -1;
}

int32_t pf_reason_code(compiler_state* state, const char* name)
{
    int32_t code = name_table_lookup(name, pf_reason_names);
    if (code == -1)
        cg_record_error(state, "unknown PF reason \"%s\"", name);
    return code;
}

int32_t pf_action_code(compiler_state* state, const char* name)
{
    int32_t code = name_table_lookup(name, pf_action_names);
    if (code == -1)
        cg_record_error(state, "unknown PF action \"%s\"", name);
    return code;
}
