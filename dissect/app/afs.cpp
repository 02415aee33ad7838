// The AFS file server and the client's callback service over RX, the
// argument items every AFS service shares, and access lists.
#include <cinttypes>
#include <climits>

#include "dissect/app/afs_internal.h"
#include "dissect/core/span.h"
#include "dissect/core/timestamps.h"
#include "dissect/core/value_names.h"

// ---------------------------------------------------------------------------
// Items

uint32_t afs_next_u32(afs_body& c)
{
    uint32_t v = 0;
    (void)c.rest.read_be_u32(c.ctx, &v); // no declared end: only an unwind stops it
    return v;
}

namespace
{

void afs_label_print(afs_body& c, const afs_item& item)
{
    if (item.label != nullptr)
        c.ctx->print(c.ctx, "%s", item.label);
}

} // namespace

bool afs_items_print(afs_body& c, const afs_item* items, int count)
{
    for (int i = 0; i < count && items[i].print != nullptr; ++i) {
        afs_label_print(c, items[i]);
        if (!items[i].print(c, items[i]))
            return false;
    }
    return true;
}

bool afs_args_print(afs_body& c, const afs_args_row* rows, uint32_t opcode)
{
    for (const afs_args_row* row = rows; row->opcodes[0] != 0; ++row)
        for (int i = 0; i < afs_row_opcodes && row->opcodes[i] != 0; ++i)
            if (row->opcodes[i] == opcode)
                return afs_items_print(c, row->items, afs_row_items);
    return true;
}

const char* afs_opcode_name(const value_name* names, uint32_t opcode)
{
    return value_name_string(names, "op#%u", opcode);
}

void afs_errcode_print(dissect_context* ctx, const pdu_span& rx)
{
    ctx->print(ctx, " errcode %d", static_cast<int32_t>(load_be_u32(rx.at(ctx, afs_results_offset, 4))));
}

// RX bodies declare no length of their own: the opcode and what follows it
// are read as far as the capture goes, not the span.
void afs_service_call_print(dissect_context* ctx, const afs_service& s, pdu_span rx)
{
    if (rx.left <= rx_header_length)
        return;
    const uint32_t opcode = load_be_u32(rx.at(ctx, afs_opcode_offset, 4));
    ctx->print(ctx, "%s", s.heading);
    if (s.has_ubik && afs_is_ubik_opcode(opcode)) {
        afs_ubik_call_print(ctx, rx);
        return;
    }
    ctx->print(ctx, " call %s", afs_opcode_name(s.opcode_names, opcode));
    afs_body c = afs_body_at(ctx, rx.p + afs_arguments_offset, s.marker);
    afs_args_print(c, s.call_args, opcode);
}

void afs_service_reply_print(dissect_context* ctx, const afs_service& s, pdu_span rx, uint32_t opcode)
{
    if (rx.left <= s.shortest_reply)
        return;
    ctx->print(ctx, "%s", s.heading);
    if (s.has_ubik && afs_is_ubik_opcode(opcode)) {
        afs_ubik_reply_print(ctx, rx, opcode);
        return;
    }
    ctx->print(ctx, " reply %s", afs_opcode_name(s.opcode_names, opcode));
    if (rx.p[rx_packet_type_offset] == rx_packet_data) { // the header was captured whole
        afs_body c = afs_body_at(ctx, rx.p + afs_results_offset, s.marker);
        afs_args_print(c, s.reply_results, opcode);
    } else {
        s.abort_print(ctx, rx);
    }
}

bool afs_int(afs_body& c, const afs_item&)
{
    c.ctx->print(c.ctx, " %d", static_cast<int32_t>(afs_next_u32(c)));
    return true;
}

bool afs_uint(afs_body& c, const afs_item&)
{
    c.ctx->print(c.ctx, " %u", afs_next_u32(c));
    return true;
}

bool afs_uint64(afs_body& c, const afs_item&)
{
    uint64_t v = 0;
    (void)c.rest.read_be_u64(c.ctx, &v); // no declared end: only an unwind stops it
    c.ctx->print(c.ctx, " %" PRIu64, v);
    return true;
}

namespace
{

void afs_date_text_print(dissect_context* ctx, int32_t seconds)
{
    time_t t = seconds;
    struct tm broken_down;
    char text[256];
    ctx->print(ctx, " %s", nd_format_time(text, sizeof text, "%Y-%m-%d %H:%M:%S", localtime_r(&t, &broken_down)));
}

} // namespace

bool afs_date(afs_body& c, const afs_item&)
{
    afs_date_text_print(c.ctx, static_cast<int32_t>(afs_next_u32(c)));
    return true;
}

bool afs_fid(afs_body& c, const afs_item&)
{
    const uint8_t* p = c.rest.take_or_mark(c.ctx, 12, c.stop);
    if (p == nullptr)
        return false;
    c.ctx->print(c.ctx, " fid %u/%u/%u", load_be_u32(p), load_be_u32(p + 4), load_be_u32(p + 8));
    return true;
}

bool afs_string(afs_body& c, const afs_item& item)
{
    uint32_t n = afs_next_u32(c);
    // A count past the item's size is malformed, however much is captured.
    if (n > item.size) {
        print_invalid_marker(c.ctx);
        return false;
    }
    c.ctx->print(c.ctx, " \"");
    if (!print_packet_text_captured(c.ctx, c.rest.p, n)) {
        (void)c.rest.has_or_mark(c.ctx, n, c.stop); // not captured: it prints the service's marker
        return false;
    }
    c.ctx->print(c.ctx, "\"");
    (void)c.rest.skip((uint64_t{n} + 3) & ~uint64_t{3}); // no declared end
    return true;
}

bool afs_uuid(afs_body& c, const afs_item&)
{
    const uint8_t* p = c.rest.take_or_mark(c.ctx, 44, c.stop);
    if (p == nullptr)
        return false;
    c.ctx->print(c.ctx, " %08x%04x%04x", load_be_u32(p), load_be_u32(p + 4), load_be_u32(p + 8));
    for (int i = 0; i < 8; ++i)
        c.ctx->print(c.ctx, "%02x", load_be_u32(p + 12 + 4 * i) & 0xff);
    return true;
}

bool afs_storeattr(afs_body& c, const afs_item&)
{
    const uint8_t* p = c.rest.take_or_mark(c.ctx, 24, c.stop);
    if (p == nullptr)
        return false;
    dissect_context* ctx = c.ctx;
    uint32_t mask = load_be_u32(p);
    if (mask != 0)
        ctx->print(ctx, " StoreStatus");
    if (mask & 0x01) {
        ctx->print(ctx, " date");
        afs_date_text_print(ctx, static_cast<int32_t>(load_be_u32(p + 4)));
    }
    if (mask & 0x02)
        ctx->print(ctx, " owner %u", load_be_u32(p + 8));
    if (mask & 0x04)
        ctx->print(ctx, " group %u", load_be_u32(p + 12));
    if (mask & 0x08)
        ctx->print(ctx, " mode %o", load_be_u32(p + 16) & 07777);
    if (mask & 0x10)
        ctx->print(ctx, " segsize %u", load_be_u32(p + 20));
    if (mask & 0x400)
        ctx->print(ctx, " fsync");
    return true;
}

bool afs_fidlist(afs_body& c, const afs_item& item)
{
    uint32_t count = afs_next_u32(c);
    if (count == 0)
        c.ctx->print(c.ctx, " <none!>");
    for (uint32_t i = 0; i < count; ++i) {
        if (i != 0)
            c.ctx->print(c.ctx, ",");
        if (!afs_fid(c, item))
            return false;
    }
    return true;
}

// Longest access list decoded; a longer one is cut.
constexpr uint32_t afs_acl_text_max = 1024;

bool afs_acl(afs_body& c, const afs_item&)
{
    uint32_t n = afs_next_u32(c);
    const uint8_t* p = c.rest.take_or_mark(c.ctx, n, c.stop);
    if (p == nullptr)
        return false;
    char text[afs_acl_text_max + 1];
    uint32_t kept = n < afs_acl_text_max ? n : afs_acl_text_max;
    memcpy(text, p, kept);
    text[kept] = '\0';
    afs_acl_print(c.ctx, text, text + kept);
    return true;
}

// ---------------------------------------------------------------------------
// Access lists: two counts, then one "name rights" line per entry. The text
// comes from the packet, so every number is range-checked and every name is
// bounded by the buffer that holds it.

namespace
{

struct acl_scanner {
    const char* p;
    const char* end;
};

bool acl_is_space(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

void acl_skip_space(acl_scanner& s)
{
    while (s.p < s.end && acl_is_space(*s.p))
        ++s.p;
}

// A decimal integer after optional white space and sign; false when there
// is none or it does not fit in an int.
bool acl_read_int(acl_scanner& s, int* out)
{
    acl_skip_space(s);
    const char* p = s.p;
    bool negative = false;
    if (p < s.end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    if (p == s.end || *p < '0' || *p > '9')
        return false;
    int64_t value = 0;
    for (; p < s.end && *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > int64_t{INT_MAX} + 1)
            return false;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX || value < INT_MIN)
        return false;
    *out = static_cast<int>(value);
    s.p = p;
    return true;
}

// A name of at most size - 1 non-blank characters after optional white
// space; a longer one is cut there, and the rest is left for the next read.
bool acl_read_name(acl_scanner& s, char* name, size_t size)
{
    acl_skip_space(s);
    size_t n = 0;
    while (s.p < s.end && *s.p != '\0' && !acl_is_space(*s.p) && n + 1 < size)
        name[n++] = *s.p++;
    name[n] = '\0';
    return n != 0;
}

void acl_rights_print(dissect_context* ctx, int rights)
{
    static constexpr struct {
        int bit;
        char letter;
    } letters[] = {{0x01, 'r'}, {0x08, 'l'}, {0x04, 'i'}, {0x10, 'd'}, {0x02, 'w'}, {0x20, 'k'}, {0x40, 'a'}};
    for (const auto& l : letters)
        if (rights & l.bit)
            ctx->print(ctx, "%c", l.letter);
}

// False when the entry does not parse, which ends the list.
bool acl_entry_print(dissect_context* ctx, acl_scanner& s, const char* sign)
{
    char name[afs_acl_text_max + 1];
    int rights;
    if (!acl_read_name(s, name, sizeof name) || !acl_read_int(s, &rights))
        return false;
    acl_skip_space(s);
    ctx->print(ctx, " %s{", sign);
    print_escaped_cstring(ctx, name);
    ctx->print(ctx, " ");
    acl_rights_print(ctx, rights);
    ctx->print(ctx, "}");
    return true;
}

} // namespace

void afs_acl_print(dissect_context* ctx, const char* text, const char* end)
{
    acl_scanner s{text, end};
    int positive;
    int negative;
    if (!acl_read_int(s, &positive) || !acl_read_int(s, &negative))
        return;
    acl_skip_space(s);
    for (int i = 0; i < positive; ++i)
        if (!acl_entry_print(ctx, s, "+"))
            return;
    for (int i = 0; i < negative; ++i)
        if (!acl_entry_print(ctx, s, "-"))
            return;
}

// ---------------------------------------------------------------------------
// File server

namespace
{

constexpr value_name afs_fs_opcode_names[] = {
    {130, "fetch-data"},
    {131, "fetch-acl"},
    {132, "fetch-status"},
    {133, "store-data"},
    {134, "store-acl"},
    {135, "store-status"},
    {136, "remove-file"},
    {137, "create-file"},
    {138, "rename"},
    {139, "symlink"},
    {140, "link"},
    {141, "makedir"},
    {142, "rmdir"},
    {143, "oldsetlock"},
    {144, "oldextlock"},
    {145, "oldrellock"},
    {146, "get-stats"},
    {147, "give-cbs"},
    {148, "get-vlinfo"},
    {149, "get-vlstats"},
    {150, "set-vlstats"},
    {151, "get-rootvl"},
    {152, "check-token"},
    {153, "get-time"},
    {154, "nget-vlinfo"},
    {155, "bulk-stat"},
    {156, "setlock"},
    {157, "extlock"},
    {158, "rellock"},
    {159, "xstat-ver"},
    {160, "get-xstat"},
    {161, "dfs-lookup"},
    {162, "dfs-flushcps"},
    {163, "dfs-symlink"},
    {220, "residency"},
    {65536, "inline-bulk-status"},
    {65537, "fetch-data-64"},
    {65538, "store-data-64"},
    {65539, "give-up-all-cbs"},
    {65540, "get-caps"},
    {65541, "cb-rx-conn-addr"},
    {0, nullptr},
};

constexpr value_name afs_fs_error_names[] = {
    {101, "salvage volume"},
    {102, "no such vnode"},
    {103, "no such volume"},
    {104, "volume exist"},
    {105, "no service"},
    {106, "volume offline"},
    {107, "voline online"},
    {108, "diskfull"},
    {109, "diskquota exceeded"},
    {110, "volume busy"},
    {111, "volume moved"},
    {112, "AFS IO error"},
    {static_cast<uint32_t>(-100), "restarting fileserver"},
    {0, nullptr},
};

constexpr afs_item fid{.print = afs_fid};
constexpr afs_item name256{.print = afs_string, .size = 256};
constexpr afs_item storeattr{.print = afs_storeattr};

constexpr afs_args_row afs_fs_call_args[] = {
    {{130}, {fid, {afs_uint, " offset"}, {afs_uint, " length"}}},
    {{131, 132, 143, 144, 145, 156, 157, 158}, {fid}},
    {{133}, {fid, storeattr, {afs_uint, " offset"}, {afs_uint, " length"}, {afs_uint, " flen"}}},
    {{134}, {fid, {afs_acl}}},
    {{135}, {fid, storeattr}},
    {{136, 142}, {fid, name256}},
    {{137, 141}, {fid, name256, storeattr}},
    {{138}, {{afs_fid, " old"}, name256, {afs_fid, " new"}, name256}},
    {{139}, {fid, name256, {afs_string, " link to", 256}}},
    {{140}, {fid, name256, {afs_fid, " link to"}}},
    {{148}, {name256}},
    {{149, 150}, {{afs_uint, " volid"}}},
    {{154}, {{afs_string, " volname", 256}}},
    {{155, 65536}, {{afs_fidlist}}},
    {{65537}, {fid, {afs_uint64, " offset"}, {afs_uint64, " length"}}},
    {{65538}, {fid, storeattr, {afs_uint64, " offset"}, {afs_uint64, " length"}, {afs_uint64, " flen"}}},
    {{65541}, {{afs_uint, " addr"}}},
    {{0}, {}},
};

constexpr afs_args_row afs_fs_reply_results[] = {
    {{131}, {{afs_acl}}},
    {{137, 141}, {{afs_fid, " new"}}},
    {{151}, {{afs_string, " root volume", 256}}},
    {{153}, {{afs_date}}},
    {{0}, {}},
};

void afs_fs_error_print(dissect_context* ctx, const pdu_span& rx)
{
    ctx->print(ctx, " error %s",
               value_name_string(afs_fs_error_names, "#%d", load_be_u32(rx.at(ctx, afs_results_offset, 4))));
}

} // namespace

const afs_service afs_fs{
    " fs",           "fs", afs_fs_opcode_names, afs_fs_call_args, afs_fs_reply_results, afs_fs_error_print, false,
    rx_header_length};

// ---------------------------------------------------------------------------
// Callback service of the cache manager

namespace
{

constexpr value_name afs_cb_opcode_names[] = {
    {204, "callback"},      {205, "initcb"},         {206, "probe"},
    {207, "getlock"},       {208, "getce"},          {209, "xstatver"},
    {210, "getxstat"},      {211, "initcb2"},        {212, "whoareyou"},
    {213, "initcb3"},       {214, "probeuuid"},      {215, "getsrvprefs"},
    {216, "getcellservdb"}, {217, "getlocalcell"},   {218, "getcacheconf"},
    {65536, "getce64"},     {65537, "getcellbynum"}, {65538, "tellmeaboutyourself"},
    {0, nullptr},
};

constexpr value_name afs_cb_type_names[] = {
    {1, "exclusive"},
    {2, "shared"},
    {3, "dropped"},
    {0, nullptr},
};

// A count, then per callback its version, expiry and type.
bool afs_callbacks(afs_body& c, const afs_item&)
{
    uint32_t count = afs_next_u32(c);
    if (count != 0)
        c.ctx->print(c.ctx, ";");
    for (uint32_t i = 0; i < count; ++i) {
        c.ctx->print(c.ctx, " ver");
        afs_int(c, {});
        c.ctx->print(c.ctx, " expires");
        afs_date(c, {});
        c.ctx->print(c.ctx, " %s", value_name_string(afs_cb_type_names, "type %u", afs_next_u32(c)));
    }
    return true;
}

constexpr afs_args_row afs_cb_call_args[] = {
    {{204}, {{afs_fidlist}, {afs_callbacks}}},
    {{214}, {{afs_uuid, " afsuuid"}}},
    {{0}, {}},
};

constexpr afs_args_row afs_cb_reply_results[] = {
    {{213}, {{afs_uuid}}},
    {{0}, {}},
};

} // namespace

const afs_service afs_cb{
    " cb",           "cb", afs_cb_opcode_names, afs_cb_call_args, afs_cb_reply_results, afs_errcode_print, false,
    rx_header_length};
