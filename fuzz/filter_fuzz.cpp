// The filter compiler on arbitrary expressions. Input:
//   0  link type (index into the list below)
//   1  bits 0-1 snapshot length, 2 netmask, 3-7 unused
//   then the expression up to the first NUL byte, then the packet.
// Every program that compiles must pass the validator. Both programs run on
// the packet (whole, and cut short) in a reference machine that tells a fault
// (a load outside the packet, a division by zero, a spent loop budget) from a
// verdict; where the unoptimized program ends without a fault, the optimized
// one must give the same verdict. The library's interpreter must agree with
// the reference machine on every run. Any disagreement traps.
#include "capture/filter/filter.h"
#include "capture/pcap.h"

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <netdb.h>
#include <string>

// Host names in expressions are never sent to a name server: only numeric
// hosts resolve here (services, protocols, networks and ethers still come
// from the local files).
extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result)
{
    using real_fn = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    static real_fn real = reinterpret_cast<real_fn>(dlsym(RTLD_NEXT, "getaddrinfo"));
    addrinfo numeric{};
    if (hints != nullptr)
        numeric = *hints;
    if (node != nullptr)
        numeric.ai_flags |= AI_NUMERICHOST;
    return real(node, service, &numeric, result);
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (freopen("/dev/null", "w", stdout) == nullptr)
        return 1;
    return 0;
}

namespace
{

constexpr int link_types[] = {
    DLT_NULL,
    DLT_EN10MB,
    DLT_IEEE802,
    DLT_ARCNET,
    DLT_SLIP,
    DLT_PPP,
    DLT_FDDI,
    DLT_ATM_RFC1483,
    DLT_RAW,
    DLT_SLIP_BSDOS,
    DLT_PPP_BSDOS,
    DLT_ATM_CLIP,
    DLT_PPP_SERIAL,
    DLT_PPP_ETHER,
    DLT_SYMANTEC_FIREWALL,
    DLT_C_HDLC,
    DLT_IEEE802_11,
    DLT_FRELAY,
    DLT_LOOP,
    DLT_ENC,
    DLT_LINUX_SLL,
    DLT_LTALK,
    DLT_PFLOG,
    DLT_PRISM_HEADER,
    DLT_IP_OVER_FC,
    DLT_SUNATM,
    DLT_IEEE802_11_RADIO,
    DLT_ARCNET_LINUX,
    DLT_JUNIPER_MLPPP,
    DLT_JUNIPER_MLFR,
    DLT_JUNIPER_ES,
    DLT_JUNIPER_GGSN,
    DLT_JUNIPER_MFR,
    DLT_JUNIPER_ATM2,
    DLT_JUNIPER_SERVICES,
    DLT_JUNIPER_ATM1,
    DLT_APPLE_IP_OVER_IEEE1394,
    DLT_MTP2_WITH_PHDR,
    DLT_MTP2,
    DLT_MTP3,
    DLT_SCCP,
    DLT_DOCSIS,
    DLT_LINUX_IRDA,
    DLT_IEEE802_11_RADIO_AVS,
    DLT_JUNIPER_MONITOR,
    DLT_BACNET_MS_TP,
    DLT_PPP_PPPD,
    DLT_JUNIPER_PPPOE,
    DLT_JUNIPER_PPPOE_ATM,
    DLT_GPRS_LLC,
    DLT_GPF_T,
    DLT_GPF_F,
    DLT_JUNIPER_PIC_PEER,
    DLT_ERF_ETH,
    DLT_ERF_POS,
    DLT_LINUX_LAPD,
    DLT_JUNIPER_ETHER,
    DLT_JUNIPER_PPP,
    DLT_JUNIPER_FRELAY,
    DLT_JUNIPER_CHDLC,
    DLT_MFR,
    DLT_JUNIPER_VP,
    DLT_USB_LINUX,
    DLT_CAN20B,
    DLT_PPI,
    DLT_IEEE802_15_4,
    DLT_ERF,
    DLT_MPLS,
    DLT_USB_LINUX_MMAPPED,
    DLT_IPNET,
    DLT_CAN_SOCKETCAN,
    DLT_IPV4,
    DLT_IPV6,
    DLT_IEEE802_15_4_NOFCS,
    DLT_NFLOG,
    DLT_NETANALYZER,
    DLT_NETANALYZER_TRANSPARENT,
    DLT_IPOIB,
    DLT_INFINIBAND,
    DLT_PKTAP,
    DLT_LINUX_SLL2,
    DLT_DSA_TAG_BRCM,
    DLT_DSA_TAG_DSA,
    DLT_DSA_TAG_EDSA,
    DLT_VSOCK,
    DLT_ETHERNET_MPACKET,
    DLT_USB_2_0,
    149,
    147,
    12345,
};
constexpr size_t link_type_count = sizeof link_types / sizeof link_types[0];
constexpr int snapshot_choices[4] = {262144, 65535, 96, 1};

struct outcome {
    uint32_t verdict;
    bool fault;
};

uint32_t load(const uint8_t* p, uint32_t size)
{
    uint32_t v = 0;
    for (uint32_t i = 0; i < size; ++i)
        v = v << 8 | p[i];
    return v;
}

// A deliberately plain machine: every check spelled out, 64-bit offsets.
outcome reference_run(const filter_program& program, const uint8_t* p, uint32_t wirelen, uint32_t buflen)
{
    uint32_t A = 0, X = 0;
    uint32_t M[16] = {};
    uint64_t backward_left = uint64_t(buflen) + 1024;
    const outcome fault{0, true};
    for (uint32_t pc = 0;; ++pc) {
        if (pc >= program.count)
            __builtin_trap(); // the validator let a program run off its end
        const bpf_instruction& in = program.instructions[pc];
        const uint32_t k = in.k;
        const uint16_t code = in.opcode;
        const uint16_t cls = code & 0x07;
        auto fetch = [&](uint64_t at, uint32_t size, uint32_t* out) {
            if (at + size > buflen)
                return false;
            *out = load(p + at, size);
            return true;
        };
        auto size_of = [](uint16_t c) -> uint32_t {
            switch (c & 0x18) {
            case BPF_W:
                return 4;
            case BPF_H:
                return 2;
            case BPF_B:
                return 1;
            }
            return 0;
        };
        switch (cls) {
        case BPF_RET:
            switch (code) {
            case BPF_RET | BPF_K:
                return {k, false};
            case BPF_RET | BPF_A:
                return {A, false};
            }
            return fault;
        case BPF_LD:
        case BPF_LDX: {
            uint32_t* target = cls == BPF_LD ? &A : &X;
            const uint16_t mode = code & 0xE0;
            const uint32_t size = size_of(code);
            if (code == (BPF_LDX | BPF_B | BPF_MSH)) {
                uint32_t byte;
                if (!fetch(k, 1, &byte))
                    return fault;
                X = (byte & 0x0F) * 4;
                break;
            }
            switch (mode) {
            case BPF_IMM:
                *target = k;
                break;
            case BPF_LEN:
                *target = wirelen;
                break;
            case BPF_MEM:
                if (k >= 16)
                    return fault;
                *target = M[k];
                break;
            case BPF_ABS:
                if (cls != BPF_LD || size == 0 || !fetch(k, size, &A))
                    return fault;
                break;
            case BPF_IND:
                if (cls != BPF_LD || size == 0 || !fetch(uint64_t(X) + k, size, &A))
                    return fault;
                break;
            default:
                return fault;
            }
            break;
        }
        case BPF_ST:
        case BPF_STX:
            if (k >= 16)
                return fault;
            M[k] = cls == BPF_ST ? A : X;
            break;
        case BPF_ALU: {
            const uint32_t operand = (code & BPF_X) ? X : k;
            switch (code & 0xF0) {
            case BPF_ADD:
                A += operand;
                break;
            case BPF_SUB:
                A -= operand;
                break;
            case BPF_MUL:
                A *= operand;
                break;
            case BPF_DIV:
                if (operand == 0)
                    return fault;
                A /= operand;
                break;
            case BPF_MOD:
                if (operand == 0)
                    return fault;
                A %= operand;
                break;
            case BPF_OR:
                A |= operand;
                break;
            case BPF_AND:
                A &= operand;
                break;
            case BPF_XOR:
                A ^= operand;
                break;
            case BPF_LSH:
                A = (code & BPF_X) ? (operand < 32 ? A << operand : 0) : A << (operand & 31);
                break;
            case BPF_RSH:
                A = (code & BPF_X) ? (operand < 32 ? A >> operand : 0) : A >> (operand & 31);
                break;
            case BPF_NEG:
                A = 0u - A;
                break;
            default:
                return fault;
            }
            break;
        }
        case BPF_JMP: {
            if ((code & 0xF0) == BPF_JA) {
                if (static_cast<int32_t>(k) < 0 && backward_left-- == 0)
                    return fault;
                pc += k;
                break;
            }
            const uint32_t operand = (code & BPF_X) ? X : k;
            bool taken;
            switch (code & 0xF0) {
            case BPF_JEQ:
                taken = A == operand;
                break;
            case BPF_JGT:
                taken = A > operand;
                break;
            case BPF_JGE:
                taken = A >= operand;
                break;
            case BPF_JSET:
                taken = (A & operand) != 0;
                break;
            default:
                return fault;
            }
            pc += taken ? in.jt : in.jf;
            break;
        }
        case BPF_MISC:
            if ((code & 0xF8) == BPF_TAX)
                X = A;
            else if ((code & 0xF8) == BPF_TXA)
                A = X;
            else
                return fault;
            break;
        }
    }
}

void check_program(const filter_program& program)
{
    if (!bpf_check_program(program.instructions, static_cast<int>(program.count))) {
        fprintf(stderr, "compiled program fails validation\n");
        __builtin_trap();
    }
    volatile size_t sink = 0;
    for (uint32_t i = 0; i < program.count; ++i)
        sink = sink + strlen(bpf_instruction_text(&program.instructions[i], static_cast<int>(i)));
    // The three -d forms, into the standard output that the fuzzer sends nowhere.
    for (int level = 1; level <= 3; ++level)
        bpf_print_program(&program, level);
}

outcome run_checked(const filter_program& program, const uint8_t* p, uint32_t wirelen, uint32_t buflen)
{
    outcome reference = reference_run(program, p, wirelen, buflen);
    uint32_t library = bpf_run(program.instructions, p, wirelen, buflen);
    if (library != reference.verdict) {
        fprintf(stderr, "interpreter %u, reference machine %u%s\n", library, reference.verdict,
                reference.fault ? " (fault)" : "");
        __builtin_trap();
    }
    return reference;
}

struct compiled {
    filter_program program{0, nullptr};
    int status;
    std::string error;
    compiled(int snaplen, int link_type, const char* text, int optimize, uint32_t netmask)
    {
        pcap_t* handle = pcap_open_dead(link_type, snaplen);
        status = pcap_compile(handle, &program, text, optimize, netmask);
        error = pcap_error_text(handle);
        pcap_close(handle);
        if (status == 0)
            check_program(program);
        else if (program.instructions != nullptr)
            __builtin_trap(); // a failed compilation leaves nothing behind
    }
    ~compiled() { pcap_freecode(&program); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int link_type = link_types[data[0] % link_type_count];
    const int snaplen = snapshot_choices[data[1] & 3];
    const uint32_t netmask = (data[1] & 4) ? 0xFFFFFF00 : 0;
    const char* start = reinterpret_cast<const char*>(data + 2);
    const size_t rest = size - 2;
    const size_t text_length = strnlen(start, rest);
    const std::string text(start, text_length);
    const uint8_t* packet = data + 2 + (text_length < rest ? text_length + 1 : rest);
    const uint32_t packet_length = static_cast<uint32_t>(data + size - packet);

    compiled plain(snaplen, link_type, text.c_str(), 0, netmask);
    compiled optimized(snaplen, link_type, text.c_str(), 1, netmask);
    if (plain.status != 0)
        return 0;
    const bool rejects_all = optimized.status != 0 && optimized.error == "expression rejects all packets";

    // The whole packet, the packet as if cut by a snapshot, and a wire length
    // longer than what was captured.
    const uint32_t lengths[][2] = {
        {packet_length, packet_length},
        {packet_length + 64, packet_length},
        {packet_length, packet_length / 2},
    };
    for (const auto& [wirelen, buflen] : lengths) {
        outcome a = run_checked(plain.program, packet, wirelen, buflen);
        if (a.fault)
            continue;
        if (optimized.status == 0) {
            outcome b = run_checked(optimized.program, packet, wirelen, buflen);
            if (a.verdict != b.verdict) {
                fprintf(stderr, "\"%s\" on link type %d: unoptimized %u, optimized %u%s\n", text.c_str(), link_type,
                        a.verdict, b.verdict, b.fault ? " (fault)" : "");
                __builtin_trap();
            }
        } else if (rejects_all && a.verdict != 0) {
            fprintf(stderr, "\"%s\" on link type %d: optimizer says it rejects all, unoptimized accepts %u\n",
                    text.c_str(), link_type, a.verdict);
            __builtin_trap();
        }
    }
    return 0;
}
