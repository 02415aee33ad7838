// Zephyr notices over UDP: a run of NUL-terminated text fields, classified
// by class, instance and opcode into a short description.
#include "dissect/app/zephyr.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

#include <cstdio>
#include <cstdlib>

namespace
{

constexpr value_name zephyr_kind_names[] = {
    {0, "unsafe"},   {1, "unacked"},  {2, "acked"},      {3, "hm-ack"}, {4, "hm-ctl"},
    {5, "serv-ack"}, {6, "serv-nak"}, {7, "client-ack"}, {8, "stat"},   {0, nullptr},
};

constexpr long zephyr_serv_ack = 5;

// The lowered and triple forms share one buffer; each is printed before the
// next is made.
char zephyr_text[256];

// The start of the next field, or null when no NUL comes within the bytes
// left; the span moves past the NUL (or to its end).
const char* zephyr_parse_field(dissect_context* ctx, pdu_span* s)
{
    const uint8_t* start = s->p;
    uint8_t c;
    while (s->read_u8(ctx, &c))
        if (c == '\0')
            return reinterpret_cast<const char*>(start);
    return nullptr;
}

const char* zephyr_triple_string(const char* class_name, const char* instance, const char* recipient)
{
    snprintf(zephyr_text, sizeof zephyr_text, "<%s,%s,%s>", class_name, instance, *recipient != '\0' ? recipient : "*");
    return zephyr_text;
}

const char* zephyr_lower_string(const char* text)
{
    size_t n = 0;
    for (; text[n] != '\0' && n < sizeof zephyr_text - 1; ++n) {
        char c = text[n];
        zephyr_text[n] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    zephyr_text[n] = '\0';
    return zephyr_text;
}

void zephyr_text_print(dissect_context* ctx, const char* prefix, const char* text)
{
    ctx->print(ctx, "%s", prefix);
    print_escaped_cstring(ctx, text);
}

bool same(const char* a, const char* b)
{
    return strcmp(a, b) == 0;
}

struct zephyr_notice {
    long kind;
    const char* class_name;
    const char* instance;
    const char* opcode;
    const char* recipient;
};

void zephyr_client_control_print(dissect_context* ctx, const zephyr_notice& z, pdu_span* s)
{
    const char* op = z.opcode;
    if (same(op, "SUBSCRIBE") || same(op, "SUBSCRIBE_NODEFS") || same(op, "UNSUBSCRIBE")) {
        ctx->print(ctx, " %ssub%s", same(op, "UNSUBSCRIBE") ? "un" : "", same(op, "SUBSCRIBE_NODEFS") ? "-nodefs" : "");
        if (z.kind != zephyr_serv_ack) {
            const char* sub_class = zephyr_parse_field(ctx, s);
            const char* sub_instance = zephyr_parse_field(ctx, s);
            const char* sub_recipient = zephyr_parse_field(ctx, s);
            if (sub_class != nullptr && sub_instance != nullptr && sub_recipient != nullptr)
                zephyr_text_print(ctx, " ", zephyr_triple_string(sub_class, sub_instance, sub_recipient));
        }
    } else if (same(op, "GIMME")) {
        ctx->print(ctx, " ret");
    } else if (same(op, "GIMMEDEFS")) {
        ctx->print(ctx, " gimme-defs");
    } else if (same(op, "CLEARSUB")) {
        ctx->print(ctx, " clear-subs");
    } else {
        zephyr_text_print(ctx, " ", zephyr_lower_string(op));
    }
}

struct zephyr_realm_row {
    const char* opcode;
    const char* text;
};

constexpr zephyr_realm_row zephyr_realm_opcodes[] = {
    {"ADD_SUBSCRIBE", " realm add-subs"},
    {"REQ_SUBSCRIBE", " realm req-subs"},
    {"RLM_SUBSCRIBE", " realm rlm-sub"},
    {"RLM_UNSUBSCRIBE", " realm rlm-unsub"},
};

constexpr const char* zephyr_exposures[] = {"NONE",        "OPSTAFF",      "REALM-VISIBLE", "REALM-ANNOUNCED",
                                            "NET-VISIBLE", "NET-ANNOUNCED"};

bool is_exposure(const char* opcode)
{
    for (const char* e : zephyr_exposures)
        if (same(opcode, e))
            return true;
    return false;
}

// False when the notice is of no class with a description of its own.
bool zephyr_class_print(dissect_context* ctx, const zephyr_notice& z, pdu_span* s)
{
    const char* c = z.class_name;
    if (same(c, "USER_LOCATE")) {
        if (same(z.opcode, "USER_HIDE"))
            ctx->print(ctx, " hide");
        else if (same(z.opcode, "USER_UNHIDE"))
            ctx->print(ctx, " unhide");
        else
            zephyr_text_print(ctx, " locate ", z.instance);
    } else if (same(c, "ZEPHYR_ADMIN")) {
        zephyr_text_print(ctx, " zephyr-admin ", zephyr_lower_string(z.opcode));
    } else if (same(c, "ZEPHYR_CTL") && same(z.instance, "CLIENT")) {
        zephyr_client_control_print(ctx, z, s);
    } else if (same(c, "ZEPHYR_CTL") && same(z.instance, "HM")) {
        zephyr_text_print(ctx, " ", zephyr_lower_string(z.opcode));
    } else if (same(c, "ZEPHYR_CTL") && same(z.instance, "REALM")) {
        for (const zephyr_realm_row& row : zephyr_realm_opcodes)
            if (same(z.opcode, row.opcode))
                ctx->print(ctx, "%s", row.text);
    } else if (same(c, "HM_CTL")) {
        zephyr_text_print(ctx, " hm_ctl ", zephyr_lower_string(z.instance));
        zephyr_text_print(ctx, " ", zephyr_lower_string(z.opcode));
    } else if (same(c, "HM_STAT") && same(z.instance, "HMST_CLIENT") && same(z.opcode, "GIMMESTATS")) {
        ctx->print(ctx, " get-client-stats");
    } else if (same(c, "WG_CTL")) {
        zephyr_text_print(ctx, " wg_ctl ", zephyr_lower_string(z.instance));
        zephyr_text_print(ctx, " ", zephyr_lower_string(z.opcode));
    } else if (same(c, "LOGIN") && same(z.opcode, "USER_FLUSH")) {
        ctx->print(ctx, " flush_locs");
    } else if (same(c, "LOGIN") && is_exposure(z.opcode)) {
        zephyr_text_print(ctx, " set-exposure ", zephyr_lower_string(z.opcode));
    } else {
        return false;
    }
    return true;
}

// Header fields after the version, counted from the field after it.
enum zephyr_field { zf_kind = 1, zf_class = 7, zf_instance, zf_opcode, zf_sender, zf_recipient, zf_count = 16 };

} // namespace

void zephyr_print(dissect_context* ctx, pdu_span s)
{
    ctx->protocol_name = "zephyr";
    const char* version = zephyr_parse_field(ctx, &s);
    if (version == nullptr) {
        print_invalid_marker(ctx);
        return;
    }
    if (strncmp(version, "ZEPH", 4) != 0)
        return;
    const char* fields[zf_count];
    for (const char*& f : fields) {
        f = zephyr_parse_field(ctx, &s);
        if (f == nullptr) {
            print_invalid_marker(ctx);
            return;
        }
    }
    ctx->print(ctx, " zephyr");
    if (strncmp(version + 4, "0.2", 3) != 0) {
        zephyr_text_print(ctx, " v", version + 4);
        return;
    }
    zephyr_notice z{strtol(fields[zf_kind], nullptr, 16), fields[zf_class], fields[zf_instance], fields[zf_opcode],
                    fields[zf_recipient]};
    ctx->print(ctx, " %s", value_name_string(zephyr_kind_names, "type %d", static_cast<uint32_t>(z.kind)));
    if (z.kind == zephyr_serv_ack) {
        const char* status = zephyr_parse_field(ctx, &s);
        if (status != nullptr && !same(status, "SENT"))
            zephyr_text_print(ctx, "/", zephyr_lower_string(status));
    }
    const char* sender = fields[zf_sender];
    if (*sender != '\0')
        zephyr_text_print(ctx, " ", sender);
    if (zephyr_class_print(ctx, z, &s))
        return;
    zephyr_text_print(ctx, " to ", zephyr_triple_string(z.class_name, z.instance, z.recipient));
    if (*z.opcode != '\0')
        zephyr_text_print(ctx, " op ", z.opcode);
}
