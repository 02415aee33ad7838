// The AFS server-side services over RX: protection, volume location,
// authentication, volume server and basic overseer, and Ubik, with which the
// replicated database servers keep their copies in step.
#include <iterator>

#include "dissect/app/afs_internal.h"
#include "dissect/core/addresses.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

namespace
{

// ---------------------------------------------------------------------------
// Names

constexpr value_name afs_pt_opcode_names[] = {
    {500, "new-user"},     {501, "where-is-it"},       {502, "dump-entry"},
    {503, "add-to-group"}, {504, "name-to-id"},        {505, "id-to-name"},
    {506, "delete"},       {507, "remove-from-group"}, {508, "get-cps"},
    {509, "new-entry"},    {510, "list-max"},          {511, "set-max"},
    {512, "list-entry"},   {513, "change-entry"},      {514, "list-elements"},
    {515, "same-mbr-of"},  {516, "set-fld-sentry"},    {517, "list-owned"},
    {518, "get-cps2"},     {519, "get-host-cps"},      {520, "update-entry"},
    {521, "list-entries"}, {530, "list-super-groups"}, {0, nullptr},
};

constexpr value_name afs_vldb_opcode_names[] = {
    {501, "create-entry"},
    {502, "delete-entry"},
    {503, "get-entry-by-id"},
    {504, "get-entry-by-name"},
    {505, "get-new-volume-id"},
    {506, "replace-entry"},
    {507, "update-entry"},
    {508, "setlock"},
    {509, "releaselock"},
    {510, "list-entry"},
    {511, "list-attrib"},
    {512, "linked-list"},
    {513, "get-stats"},
    {514, "probe"},
    {515, "get-addrs"},
    {516, "change-addr"},
    {517, "create-entry-n"},
    {518, "get-entry-by-id-n"},
    {519, "get-entry-by-name-n"},
    {520, "replace-entry-n"},
    {521, "list-entry-n"},
    {522, "list-attrib-n"},
    {523, "linked-list-n"},
    {524, "update-entry-by-name"},
    {525, "create-entry-u"},
    {526, "get-entry-by-id-u"},
    {527, "get-entry-by-name-u"},
    {528, "replace-entry-u"},
    {529, "list-entry-u"},
    {530, "list-attrib-u"},
    {531, "linked-list-u"},
    {532, "regaddr"},
    {533, "get-addrs-u"},
    {534, "list-attrib-n2"},
    {0, nullptr},
};

constexpr value_name afs_kauth_opcode_names[] = {
    {1, "auth-old"},        {21, "authenticate"}, {22, "authenticate-v2"}, {2, "change-pw"},   {3, "get-ticket-old"},
    {23, "get-ticket"},     {4, "set-pw"},        {5, "set-fields"},       {6, "create-user"}, {7, "delete-user"},
    {8, "get-entry"},       {9, "list-entry"},    {10, "get-stats"},       {11, "debug"},      {12, "get-pw"},
    {13, "get-random-key"}, {14, "unlock"},       {15, "lock-status"},     {0, nullptr},
};

constexpr value_name afs_vol_opcode_names[] = {
    {100, "create-volume"},
    {101, "delete-volume"},
    {102, "restore"},
    {103, "forward"},
    {104, "end-trans"},
    {105, "clone"},
    {106, "set-flags"},
    {107, "get-flags"},
    {108, "trans-create"},
    {109, "dump"},
    {110, "get-nth-volume"},
    {111, "set-forwarding"},
    {112, "get-name"},
    {113, "get-status"},
    {114, "sig-restore"},
    {115, "list-partitions"},
    {116, "list-volumes"},
    {117, "set-id-types"},
    {118, "monitor"},
    {119, "partition-info"},
    {120, "reclone"},
    {121, "list-one-volume"},
    {122, "nuke"},
    {123, "set-date"},
    {124, "x-list-volumes"},
    {125, "x-list-one-volume"},
    {126, "set-info"},
    {127, "x-list-partitions"},
    {128, "forward-multiple"},
    {65536, "convert-ro"},
    {65537, "get-size"},
    {65538, "dump-v2"},
    {0, nullptr},
};

constexpr value_name afs_bos_opcode_names[] = {
    {80, "create-bnode"},
    {81, "delete-bnode"},
    {82, "set-status"},
    {83, "get-status"},
    {84, "enumerate-instance"},
    {85, "get-instance-info"},
    {86, "get-instance-parm"},
    {87, "add-superuser"},
    {88, "delete-superuser"},
    {89, "list-superusers"},
    {90, "list-keys"},
    {91, "add-key"},
    {92, "delete-key"},
    {93, "set-cell-name"},
    {94, "get-cell-name"},
    {95, "get-cell-host"},
    {96, "add-cell-host"},
    {97, "delete-cell-host"},
    {98, "set-t-status"},
    {99, "shutdown-all"},
    {100, "restart-all"},
    {101, "startup-all"},
    {102, "set-noauth-flag"},
    {103, "re-bozo"},
    {104, "restart"},
    {105, "start-bozo-install"},
    {106, "uninstall"},
    {107, "get-dates"},
    {108, "exec"},
    {109, "prune"},
    {110, "set-restart-time"},
    {111, "get-restart-time"},
    {112, "start-bozo-log"},
    {113, "wait-all"},
    {114, "get-instance-strings"},
    {115, "get-restricted"},
    {116, "set-restricted"},
    {0, nullptr},
};

constexpr value_name afs_ubik_opcode_names[] = {
    {10000, "vote-beacon"},
    {10001, "vote-debug-old"},
    {10002, "vote-sdebug-old"},
    {10003, "vote-getsyncsite"},
    {10004, "vote-debug"},
    {10005, "vote-sdebug"},
    {10006, "vote-xdebug"},
    {10007, "vote-xsdebug"},
    {20000, "disk-begin"},
    {20001, "disk-commit"},
    {20002, "disk-lock"},
    {20003, "disk-write"},
    {20004, "disk-getversion"},
    {20005, "disk-getfile"},
    {20006, "disk-sendfile"},
    {20007, "disk-abort"},
    {20008, "disk-releaselocks"},
    {20009, "disk-truncate"},
    {20010, "disk-probe"},
    {20011, "disk-writev"},
    {20012, "disk-interfaceaddr"},
    {20013, "disk-setversion"},
    {0, nullptr},
};

constexpr value_name afs_ubik_lock_type_names[] = {
    {1, "read"},
    {2, "write"},
    {3, "wait"},
    {0, nullptr},
};

constexpr const char* afs_vldb_volume_types[] = {"read-write", "read-only", "backup"};

constexpr uint32_t ubik_vote_beacon = 10000;
constexpr uint32_t ubik_disk_getversion = 20004;

// ---------------------------------------------------------------------------
// Items of these services

// `size` words, each carrying one character in its low byte.
bool afs_name(afs_body& c, const afs_item& item)
{
    const uint8_t* p = c.rest.take_or_mark(c.ctx, uint64_t{item.size} * 4, c.stop);
    if (p == nullptr)
        return false;
    char text[257];
    uint32_t n = item.size < sizeof text ? item.size : sizeof text - 1;
    for (uint32_t i = 0; i < n; ++i)
        text[i] = static_cast<char>(p[4 * i + 3]);
    text[n] = '\0';
    c.ctx->print(c.ctx, " \"");
    print_escaped_cstring(c.ctx, text);
    c.ctx->print(c.ctx, "\"");
    return true;
}

bool afs_version(afs_body& c, const afs_item&)
{
    const uint8_t* p = c.rest.take_or_mark(c.ctx, 8, c.stop);
    if (p == nullptr)
        return false;
    c.ctx->print(c.ctx, " %u.%u", load_be_u32(p), load_be_u32(p + 4));
    return true;
}

bool afs_destination(afs_body& c, const afs_item&)
{
    const uint8_t* p = c.rest.take_or_mark(c.ctx, 12, c.stop);
    if (p == nullptr)
        return false;
    c.ctx->print(c.ctx, " server %u:%u:%u", load_be_u32(p), load_be_u32(p + 4), load_be_u32(p + 8));
    return true;
}

// A count, then that many of one item (`each`), joined by `separator`;
// " <none!>" for none.
bool afs_counted_print(afs_body& c, const afs_item& each, const char* separator)
{
    uint32_t count = afs_next_u32(c);
    if (count == 0)
        c.ctx->print(c.ctx, " <none!>");
    for (uint32_t i = 0; i < count; ++i) {
        if (i != 0)
            c.ctx->print(c.ctx, "%s", separator);
        if (!each.print(c, each))
            return false;
    }
    return true;
}

bool afs_int_list(afs_body& c, const afs_item&)
{
    return afs_counted_print(c, {.print = afs_int}, "");
}

bool afs_name_list(afs_body& c, const afs_item& item)
{
    return afs_counted_print(c, {afs_name, nullptr, item.size}, "");
}

bool afs_destination_list(afs_body& c, const afs_item&)
{
    return afs_counted_print(c, {.print = afs_destination}, ",");
}

bool afs_vldb_volume_type(afs_body& c, const afs_item&)
{
    uint32_t type = afs_next_u32(c);
    if (type < std::size(afs_vldb_volume_types))
        c.ctx->print(c.ctx, " type %s", afs_vldb_volume_types[type]);
    return true;
}

// A counted ticket, skipped without padding.
bool afs_ticket(afs_body& c, const afs_item&)
{
    return c.rest.take_or_mark(c.ctx, afs_next_u32(c), c.stop) != nullptr;
}

bool afs_ubik_lock_type(afs_body& c, const afs_item&)
{
    c.ctx->print(c.ctx, " %s", value_name_string(afs_ubik_lock_type_names, "type %u", afs_next_u32(c)));
    return true;
}

bool afs_yes_no(afs_body& c, const afs_item&)
{
    c.ctx->print(c.ctx, " %s", afs_next_u32(c) != 0 ? "yes" : "no");
    return true;
}

bool afs_partition(afs_body& c, bool shown)
{
    uint32_t j = afs_next_u32(c);
    if (!shown)
        return true;
    if (j <= 25)
        c.ctx->print(c.ctx, " %c", 'a' + j);
    else
        c.ctx->print(c.ctx, " %u", j);
    return true;
}

// Volume-location entries: a name, the servers holding the volume, their
// partitions and the volume's three ids. `size` is the number of server
// slots; the 8-slot form has a volume type word after the name, and the
// form with server UUIDs is told by its own printer.
bool afs_vldb_entry_servers(afs_body& c, uint32_t slots, bool uuids)
{
    dissect_context* ctx = c.ctx;
    ctx->print(ctx, " numservers");
    uint32_t n = afs_next_u32(c);
    ctx->print(ctx, " %u", n);
    ctx->print(ctx, " servers");
    for (uint32_t i = 0; i < slots; ++i) {
        if (!uuids) {
            const uint8_t* address = c.rest.take_or_mark(c.ctx, 4, c.stop);
            if (address == nullptr)
                return false;
            if (i < n)
                ctx->print(ctx, " %s", intoa(load_host_u32(address)));
        } else if (i < n) {
            ctx->print(ctx, " afsuuid");
            if (!afs_uuid(c, {}))
                return false;
        } else if (c.rest.take_or_mark(c.ctx, 44, c.stop) == nullptr) {
            return false;
        }
    }
    if (uuids && c.rest.take_or_mark(c.ctx, uint64_t{slots} * 4, c.stop) == nullptr)
        return false;
    ctx->print(ctx, " partitions");
    for (uint32_t i = 0; i < slots; ++i)
        afs_partition(c, i < n);
    if (c.rest.take_or_mark(c.ctx, uint64_t{slots} * 4, c.stop) == nullptr)
        return false;
    static constexpr afs_item volume_ids[] = {
        {afs_uint, " rwvol", 0}, {afs_uint, " rovol", 0}, {afs_uint, " backup", 0}};
    return afs_items_print(c, volume_ids, 3);
}

bool afs_vldb_entry(afs_body& c, const afs_item&)
{
    if (!afs_name(c, {.print = afs_name, .size = 65}) || c.rest.take_or_mark(c.ctx, 4, c.stop) == nullptr)
        return false;
    return afs_vldb_entry_servers(c, 8, false);
}

bool afs_nvldb_entry(afs_body& c, const afs_item&)
{
    return afs_name(c, {.print = afs_name, .size = 65}) && afs_vldb_entry_servers(c, 13, false);
}

bool afs_uvldb_entry(afs_body& c, const afs_item&)
{
    return afs_name(c, {.print = afs_name, .size = 65}) && afs_vldb_entry_servers(c, 13, true);
}

// Volume-server list entries: name, id and type, then 20 words not shown.
bool afs_volume_list_entry(afs_body& c, const afs_item&)
{
    static constexpr afs_item shown[] = {{afs_name, " name", 32}, {afs_uint, " volid", 0}, {afs_uint, " type", 0}};
    if (!afs_items_print(c, shown, 3))
        return false;
    (void)c.rest.skip(20 * 4); // a body declares no end, so a skip always succeeds
    return true;
}

bool afs_volume_list(afs_body& c, const afs_item&)
{
    return afs_counted_print(c, {.print = afs_volume_list_entry}, ",");
}

bool afs_volume_status(afs_body& c, const afs_item&)
{
    static constexpr afs_item fields[] = {
        {afs_uint, " volid", 0},    {afs_uint, " nextuniq", 0}, {afs_uint, " type", 0},    {afs_uint, " parentid", 0},
        {afs_uint, " clone", 0},    {afs_uint, " backup", 0},   {afs_uint, " restore", 0}, {afs_uint, " maxquota", 0},
        {afs_uint, " minquota", 0}, {afs_uint, " owner", 0},    {afs_date, " create", 0},  {afs_date, " access", 0},
        {afs_date, " update", 0},   {afs_date, " expire", 0},   {afs_date, " backup", 0},  {afs_date, " copy", 0},
    };
    return afs_items_print(c, fields, static_cast<int>(std::size(fields)));
}

constexpr afs_item int_{.print = afs_int};
constexpr afs_item uint_{.print = afs_uint};
constexpr afs_item name64{.print = afs_string, .size = 64};
constexpr afs_item name65{.print = afs_string, .size = 65};
constexpr afs_item name256{.print = afs_string, .size = 256};

} // namespace

// ---------------------------------------------------------------------------
// Ubik

bool afs_is_ubik_opcode(uint32_t opcode)
{
    return (opcode >= 10000 && opcode <= 10007) || (opcode >= 20000 && opcode <= 20013);
}

constexpr afs_item db_version{afs_version, " dbversion", 0};

constexpr afs_args_row afs_ubik_call_args[] = {
    {{10000},
     {{afs_yes_no, " syncsite"}, {afs_date, " votestart"}, {afs_version, " dbversion"}, {afs_version, " tid"}}},
    {{10003}, {{afs_uint, " site"}}},
    {{20000, 20001, 20007, 20008, 20010}, {{afs_version, " tid"}}},
    {{20002},
     {{afs_version, " tid"}, {afs_int, " file"}, {afs_int, " pos"}, {afs_int, " length"}, {afs_ubik_lock_type}}},
    {{20003}, {{afs_version, " tid"}, {afs_int, " file"}, {afs_int, " pos"}}},
    {{20005}, {{afs_int, " file"}}},
    {{20006}, {{afs_int, " file"}, {afs_int, " length"}, {afs_version, " dbversion"}}},
    {{20009}, {{afs_version, " tid"}, {afs_int, " file"}, {afs_int, " length"}}},
    {{20012}, {{afs_version, " tid"}, {afs_version, " oldversion"}, {afs_version, " newversion"}}},
    {{0}, {}},
};

void afs_ubik_call_print(dissect_context* ctx, pdu_span rx)
{
    const uint32_t opcode = load_be_u32(rx.at(ctx, afs_opcode_offset, 4));
    ctx->print(ctx, " ubik call %s", afs_opcode_name(afs_ubik_opcode_names, opcode));
    afs_body c = afs_body_at(ctx, rx.p + afs_arguments_offset, "ubik");
    afs_args_print(c, afs_ubik_call_args, opcode);
}

void afs_ubik_reply_print(dissect_context* ctx, pdu_span rx, uint32_t opcode)
{
    if (rx.left < rx_header_length)
        return;
    ctx->print(ctx, " ubik reply %s", afs_opcode_name(afs_ubik_opcode_names, opcode));
    afs_body c = afs_body_at(ctx, rx.p + afs_results_offset, "ubik");
    if (rx.p[rx_packet_type_offset] == rx_packet_data) { // the header was captured whole
        if (opcode == ubik_vote_beacon)
            ctx->print(ctx, " vote no");
        else if (opcode == ubik_disk_getversion)
            afs_items_print(c, &db_version, 1);
    } else if (opcode == ubik_vote_beacon) {
        // The abort code of a vote is the time the vote holds until.
        ctx->print(ctx, " vote yes until");
        afs_date(c, {});
    } else {
        afs_errcode_print(ctx, rx);
    }
}

// ---------------------------------------------------------------------------
// The services

namespace
{

constexpr afs_args_row afs_pt_call_args[] = {
    {{500}, {name64, {afs_int, " id"}, {afs_int, " oldid"}}},
    {{501, 506, 508, 512, 514, 517, 518, 519, 530}, {{afs_int, " id"}}},
    {{502}, {{afs_int, " pos"}}},
    {{503, 507, 515}, {{afs_int, " uid"}, {afs_int, " gid"}}},
    {{504}, {{.print = afs_name_list, .size = 64}}},
    {{505}, {{afs_int_list, " ids:"}}},
    {{509}, {name64, {afs_int, " flag"}, {afs_int, " oid"}}},
    {{511}, {{afs_int, " id"}, {afs_int, " gflag"}}},
    {{513}, {{afs_int, " id"}, name64, {afs_int, " oldid"}, {afs_int, " newid"}}},
    {{520}, {{afs_int, " id"}, name64}},
    {{0}, {}},
};

constexpr afs_args_row afs_pt_reply_results[] = {
    {{504}, {{afs_int_list, " ids:"}}},
    {{505}, {{.print = afs_name_list, .size = 64}}},
    {{508, 514, 517, 518, 519}, {{afs_int_list}}},
    {{510}, {{afs_int, " maxuid"}, {afs_int, " maxgid"}}},
    {{0}, {}},
};

constexpr afs_item volume_type{.print = afs_vldb_volume_type};

constexpr afs_args_row afs_vldb_call_args[] = {
    {{501, 517}, {{.print = afs_name, .size = 65}}},
    {{502, 503, 507, 508, 509, 518}, {{afs_int, " volid"}, volume_type}},
    {{504, 519, 524, 527}, {name65}},
    {{505}, {{afs_int, " bump"}}},
    {{506, 520}, {{afs_int, " volid"}, volume_type, {.print = afs_name, .size = 65}}},
    {{510, 521}, {{afs_int, " index"}}},
    {{0}, {}},
};

constexpr afs_args_row afs_vldb_reply_results[] = {
    {{505}, {{afs_uint, " newvol"}}},
    {{503, 504}, {{afs_vldb_entry}}},
    {{510}, {{afs_int, " count"}, {afs_int, " nextindex"}, {afs_vldb_entry}}},
    {{518, 519}, {{afs_nvldb_entry}}},
    {{521, 529}, {{afs_int, " count"}, {afs_int, " nextindex"}, {afs_nvldb_entry}}},
    {{526, 527}, {{afs_uvldb_entry}}},
    {{0}, {}},
};

constexpr afs_item principal{afs_string, " principal", 64};

constexpr afs_args_row afs_kauth_call_args[] = {
    {{1, 2, 5, 6, 7, 8, 14, 15, 21, 22}, {principal, name64}},
    {{3, 23}, {{afs_int, " kvno"}, {afs_string, " domain", 64}, {afs_ticket}, principal, name64}},
    {{4}, {principal, name64, {afs_int, " kvno"}}},
    {{12}, {{afs_string, " name", 64}}},
    {{0}, {}},
};

constexpr afs_args_row afs_no_results[] = {
    {{0}, {}},
};

constexpr afs_args_row afs_vol_call_args[] = {
    {{100}, {{afs_uint, " partition"}, {afs_string, " name", 256}, {afs_uint, " type"}, {afs_uint, " parent"}}},
    {{101, 104, 107}, {{afs_uint, " trans"}}},
    {{102}, {{afs_uint, " totrans"}, {afs_uint, " flags"}}},
    {{103}, {{afs_uint, " fromtrans"}, {afs_date, " fromdate"}, {afs_destination}, {afs_int, " desttrans"}}},
    {{105}, {{afs_uint, " trans"}, {afs_uint, " purgevol"}, {afs_uint, " newtype"}, {afs_string, " newname", 256}}},
    {{106}, {{afs_uint, " trans"}, {afs_uint, " flags"}}},
    {{108}, {{afs_uint, " vol"}, {afs_uint, " partition"}, {afs_uint, " flags"}}},
    // 655537, not 65537: get-size (65537) takes no arguments, and 655537 is
    // decoded as a dump.
    {{109, 655537}, {{afs_uint, " fromtrans"}, {afs_date, " fromdate"}}},
    {{110}, {{afs_uint, " index"}}},
    {{111}, {{afs_uint, " tid"}, {afs_uint, " newsite"}}},
    {{112, 113, 120, 126}, {{afs_uint, " tid"}}},
    {{114}, {{afs_string, " name", 256}, {afs_uint, " type"}, {afs_uint, " pid"}, {afs_uint, " cloneid"}}},
    {{116}, {{afs_uint, " partition"}, {afs_uint, " flags"}}},
    {{117},
     {{afs_uint, " tid"},
      {afs_string, " name", 256},
      {afs_uint, " type"},
      {afs_uint, " pid"},
      {afs_uint, " clone"},
      {afs_uint, " backup"}}},
    {{119}, {{afs_string, " name", 256}}},
    {{121, 122, 124, 125, 65536}, {{afs_uint, " partid"}, {afs_uint, " volid"}}},
    {{123}, {{afs_uint, " tid"}, {afs_date, " date"}}},
    {{128}, {{afs_uint, " fromtrans"}, {afs_date, " fromdate"}, {afs_destination_list}}},
    {{65538}, {{afs_uint, " fromtrans"}, {afs_date, " fromdate"}, {afs_uint, " flags"}}},
    {{0}, {}},
};

constexpr afs_args_row afs_vol_reply_results[] = {
    {{100}, {{afs_uint, " volid"}, {afs_uint, " trans"}}},
    {{104, 107}, {uint_}},
    {{105}, {{afs_uint, " newvol"}}},
    {{108}, {{afs_uint, " trans"}}},
    {{110}, {{afs_uint, " volume"}, {afs_uint, " partition"}}},
    {{112}, {name256}},
    {{113}, {{afs_volume_status}}},
    {{116, 121}, {{afs_volume_list}}},
    {{0}, {}},
};

constexpr afs_args_row afs_bos_call_args[] = {
    {{80}, {{afs_string, " type", 256}, {afs_string, " instance", 256}}},
    {{81, 83, 85, 87, 88, 93, 96, 97, 104, 106, 108, 112, 114}, {name256}},
    {{82, 98}, {name256, {afs_int, " status"}}},
    {{84, 89, 90, 91, 92, 95}, {int_}},
    {{86}, {name256, {afs_int, " num"}}},
    {{105}, {name256, {afs_int, " size"}, {afs_int, " flags"}, {afs_int, " date"}}},
    {{0}, {}},
};

} // namespace

const afs_service afs_pt{" pt",
                         "pt",
                         afs_pt_opcode_names,
                         afs_pt_call_args,
                         afs_pt_reply_results,
                         afs_errcode_print,
                         true,
                         rx_header_length - 1};
const afs_service afs_vldb{" vldb",           "vldb", afs_vldb_opcode_names, afs_vldb_call_args, afs_vldb_reply_results,
                           afs_errcode_print, true,   rx_header_length - 1};
const afs_service afs_kauth{" kauth",          "kauth", afs_kauth_opcode_names, afs_kauth_call_args, afs_no_results,
                            afs_errcode_print, true,    rx_header_length};
const afs_service afs_vol{
    " vol", "vol",           afs_vol_opcode_names, afs_vol_call_args, afs_vol_reply_results, afs_errcode_print,
    false,  rx_header_length};
const afs_service afs_bos{
    " bos", "bos", afs_bos_opcode_names, afs_bos_call_args, afs_no_results, afs_errcode_print, false, rx_header_length};
