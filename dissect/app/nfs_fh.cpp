// NFS file handles. Handles are opaque to clients, but the servers of several
// systems lay them out recognisably: unless -u asks for the raw words, guess
// the layout and print the file system's device numbers and the inode.
#include <cstring>

#include "dissect/app/nfs_internal.h"
#include "dissect/core/span.h"

namespace
{

enum fh_layout {
    FH_UNKNOWN,
    FH_AUSPEX,
    FH_BSD44,
    FH_DECOSF,
    FH_IRIX4,
    FH_SUNOS4,
    FH_SUNOS5,
    FH_ULTRIX,
    FH_HPUX9,
    FH_VMSUCX,
};

constexpr uint32_t fh_undecoded = 0xffffffff;
constexpr uint32_t fh_max_name_words = nfs_fh_name_size - 1;
constexpr uint32_t fh_max_hex_bytes = 32;

// The readers below look at a handle of `words` words that nfs_fh_print has
// asked the capture for, and only within it.
bool fh_is_vms(const uint8_t* fh, uint32_t words)
{
    if (words < 7)
        return false;
    bool seen_nul = false;
    for (int i = 1; i <= 13; ++i) {
        uint8_t c = fh[i];
        if (c >= 32 && c <= 126) {
            if (seen_nul)
                return false;
        } else if (c == 0) {
            seen_nul = true;
        } else {
            return false;
        }
    }
    return true;
}

fh_layout fh_classify(const uint8_t* fh, uint32_t words)
{
    if (words < 4)
        return FH_UNKNOWN;
    auto b = [&](int i) { return fh[i]; };
    if (b(0) == 0 && b(1) == 0) {
        if (b(2) == 0 && b(3) == 0)
            return FH_AUSPEX;
        if (b(4) != 0 && b(5) == 0 && b(8) == 12 && b(9) == 0)
            return FH_DECOSF;
        if (b(4) == 0 && b(5) == 8 && b(6) == 0 && b(7) == 0)
            return FH_IRIX4;
        return FH_SUNOS4;
    }
    if (b(2) == 0 && b(3) == 0) {
        if (b(6) == 0 && b(7) == 0)
            return FH_BSD44;
        if (words >= 6 && b(21) == 0 && b(23) == 0)
            return FH_ULTRIX;
        if (b(9) == 10)
            return FH_SUNOS5;
        return FH_UNKNOWN;
    }
    if (b(8) == 12 && b(9) == 0)
        return FH_DECOSF;
    if (b(8) == 0 && b(9) == 10) {
        if (b(4) == 0 && b(5) == 0 && b(6) == 0 && b(7) == 0)
            return FH_HPUX9;
        return FH_SUNOS5;
    }
    if (fh_is_vms(fh, words))
        return FH_VMSUCX;
    return FH_UNKNOWN;
}

// Up to 64 bytes of the handle from byte 1, as far as the handle goes.
void fh_copy_vms_name(const uint8_t* fh, uint32_t words, char* name)
{
    uint32_t n = 4 * words - 1;
    if (n > fh_max_name_words)
        n = fh_max_name_words;
    for (uint32_t i = 0; i < n; ++i)
        name[i] = static_cast<char>(fh[1 + i]);
    name[n] = '\0';
}

bool fh_decode(const uint8_t* fh, uint32_t words, nfs_fh_fsid* fsid, uint32_t* inode, char* name)
{
    fsid->text[0] = '\0';
    switch (fh_classify(fh, words)) {
    case FH_AUSPEX:
        fsid->major = fh[6];
        fsid->minor = fh[7];
        *inode = load_be_u32(fh + 12);
        break;
    case FH_BSD44:
        fsid->major = fh[1];
        fsid->minor = fh[0];
        *inode = load_le_u32(fh + 12);
        break;
    case FH_DECOSF: {
        uint32_t device = load_le_u32(fh + 0);
        fsid->major = device >> 20;
        fsid->minor = device & 0xfffff;
        *inode = load_le_u32(fh + 12);
        break;
    }
    case FH_IRIX4:
        fsid->major = fh[2];
        fsid->minor = fh[3];
        *inode = load_be_u32(fh + 8);
        break;
    case FH_SUNOS4:
        fsid->major = fh[2];
        fsid->minor = fh[3];
        *inode = load_be_u32(fh + 12);
        break;
    case FH_SUNOS5:
        fsid->major = (load_be_u16(fh + 0) >> 2) & 0x3fff;
        fsid->minor = load_be_u24(fh + 1) & 0x3ffff;
        *inode = load_be_u32(fh + 12);
        break;
    case FH_ULTRIX:
        fsid->major = fh[1];
        fsid->minor = fh[0];
        *inode = load_le_u32(fh + 4);
        break;
    case FH_HPUX9:
        fsid->major = fh[0];
        fsid->minor = load_be_u24(fh + 1);
        *inode = load_be_u32(fh + 12);
        break;
    case FH_VMSUCX:
        // Raw bytes; a printable device name never makes both all ones.
        fsid->major = load_be_u32(fh + 4);
        fsid->minor = load_be_u32(fh + 0);
        *inode = uint32_t{fh[26]} << 24 | uint32_t{fh[27]} << 16 | load_le_u16(fh + 22);
        if (name != nullptr)
            fh_copy_vms_name(fh, words, name);
        return true;
    case FH_UNKNOWN: {
        fsid->major = fh_undecoded;
        fsid->minor = fh_undecoded;
        *inode = 1;
        uint32_t n = words < fh_max_hex_bytes / 4 ? 4 * words : fh_max_hex_bytes;
        // "%.2X" a byte.
        for (uint32_t i = 0; i < n; ++i) {
            fsid->text[2 * i] = "0123456789ABCDEF"[fh[i] >> 4];
            fsid->text[2 * i + 1] = "0123456789ABCDEF"[fh[i] & 0xf];
        }
        fsid->text[2 * n] = '\0';
        if (name != nullptr)
            memcpy(name, "Unknown", sizeof "Unknown");
        return true;
    }
    }
    return false;
}

} // namespace

void nfs_fh_print(dissect_context* ctx, pdu_span handle)
{
    // The callers have asked for the handle whole; the layouts read within
    // it. A handle of no words reads nothing, even at the end of the capture.
    if (handle.left != 0)
        handle.require(ctx, handle.left);
    const uint8_t* fh = handle.p;
    const uint32_t words = handle.left / 4;
    if (ctx->options.undecoded_nfs_handles != 0) {
        print_literal(ctx, " fh[");
        for (uint32_t i = 0; i < words; ++i) {
            char text[24];
            text_builder t(text);
            if (i != 0)
                t.character(':');
            print_composed(ctx, text, t.hex(load_be_u32(fh + 4 * i), 1));
        }
        print_char(ctx, ']');
        return;
    }

    nfs_fh_fsid fsid;
    uint32_t inode = 0;
    char name[nfs_fh_name_size];
    if (fh_decode(fh, words, &fsid, &inode, name)) {
        // The handle's length in words serves as the name's length: a
        // version-2 handle shows at most 8 characters.
        size_t n = words < fh_max_name_words ? words : fh_max_name_words;
        size_t i = 0;
        while (i < n && name[i] != '\0' && name[i] != ' ')
            ++i;
        print_literal(ctx, " fh ");
        print_escaped_run(ctx, reinterpret_cast<const uint8_t*>(name), i);
        print_char(ctx, '/');
    } else {
        char text[26];
        text_builder t(text);
        t.literal(" fh ").decimal(fsid.major).character(',').decimal(fsid.minor);
        print_composed(ctx, text, t.character('/'));
    }
    // The hex text of an undecoded handle needs no escaping.
    if (fsid.major == fh_undecoded && fsid.minor == fh_undecoded) {
        print_string(ctx, fsid.text);
    } else {
        char text[24];
        print_composed(ctx, text, text_builder(text).decimal(inode));
    }
}
