// The library's BPF machine: the interpreter that runs a handle's filter on
// every packet of a source that filters in user space (files, USB, netfilter,
// and live sockets whose program stayed out of the kernel), the validator that
// every program passes before it is installed, and installing a handle's own
// copy. Instructions keep the kernel's layout, so a program goes to a socket
// filter as it is.
#include "capture/handle.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <linux/filter.h>

static_assert(sizeof(bpf_instruction) == sizeof(sock_filter) && sizeof(bpf_instruction) == 8);
static_assert(offsetof(bpf_instruction, opcode) == offsetof(sock_filter, code));
static_assert(offsetof(bpf_instruction, jt) == offsetof(sock_filter, jt));
static_assert(offsetof(bpf_instruction, jf) == offsetof(sock_filter, jf));
static_assert(offsetof(bpf_instruction, k) == offsetof(sock_filter, k));

namespace
{

// The link-level ancillary loads, answered from what the Linux source knows
// of the frame, as the kernel would answer them.
bool link_ancillary_load(uint32_t k, const vlan_aux_data* aux, uint32_t* A)
{
    if (aux == nullptr || !aux->link_info)
        return false;
    switch (k) {
    case BPF_AUX_PROTOCOL:
        *A = aux->protocol;
        return true;
    case BPF_AUX_PACKET_TYPE:
        *A = aux->packet_type;
        return true;
    case BPF_AUX_INTERFACE_INDEX:
        *A = aux->interface_index;
        return true;
    default:
        return false;
    }
}

uint32_t load32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

uint32_t load16(const uint8_t* p)
{
    return uint32_t(p[0]) << 8 | p[1];
}

// What the validator needs to know of each opcode the interpreter runs.
enum opcode_kind : uint8_t {
    OP_UNKNOWN,
    OP_PLAIN,
    OP_SCRATCH,     // k names a scratch cell
    OP_DIVIDE_K,    // k must not be 0
    OP_JUMP_ALWAYS, // k is the (possibly backward) distance
    OP_JUMP_COND,   // jt and jf are the distances
    OP_RETURN,
};

constexpr auto make_opcode_kinds()
{
    struct table {
        opcode_kind kind[256];
    } t{};
    for (int op : {0x00, 0x20, 0x28, 0x30, 0x40, 0x48, 0x50, 0x80, 0x01, 0x81, 0xB1, 0x07, 0x87})
        t.kind[op] = OP_PLAIN;
    for (int op : {0x60, 0x61, 0x02, 0x03})
        t.kind[op] = OP_SCRATCH;
    for (int op : {0x04, 0x0C, 0x14, 0x1C, 0x24, 0x2C, 0x3C, 0x44, 0x4C, 0x54, 0x5C, 0x64, 0x6C, 0x74, 0x7C, 0x84, 0x9C,
                   0xA4, 0xAC})
        t.kind[op] = OP_PLAIN;
    t.kind[0x34] = OP_DIVIDE_K;
    t.kind[0x94] = OP_DIVIDE_K;
    t.kind[0x05] = OP_JUMP_ALWAYS;
    for (int op : {0x15, 0x1D, 0x25, 0x2D, 0x35, 0x3D, 0x45, 0x4D})
        t.kind[op] = OP_JUMP_COND;
    t.kind[0x06] = OP_RETURN;
    t.kind[0x16] = OP_RETURN;
    return t;
}

constexpr auto opcode_kinds = make_opcode_kinds();

} // namespace

uint32_t bpf_run_with_aux(const bpf_instruction* instructions, const uint8_t* p, uint32_t wirelen, uint32_t buflen,
                          const vlan_aux_data* aux)
{
    if (instructions == nullptr)
        return 0xFFFFFFFF;
    // The program of no filter at all: spare it the machine's set-up.
    if (instructions->opcode == (BPF_RET | BPF_K))
        return instructions->k;
    uint32_t A = 0;
    uint32_t X = 0;
    uint32_t M[BPF_MEMWORDS] = {};
    // Only a backward jump can repeat work; a loop that walks a header chain
    // advances at least 8 bytes a round, so this bounds every legitimate run
    // and ends any other.
    uint64_t backward_jumps_left = uint64_t(buflen) + 1024;
    const bpf_instruction* pc = instructions;
    for (;; ++pc) {
        const uint32_t k = pc->k;
        switch (pc->opcode) {
        case BPF_RET | BPF_K:
            return k;
        case BPF_RET | BPF_A:
            return A;

        case BPF_LD | BPF_W | BPF_ABS:
            if (k > buflen || buflen - k < 4) {
                if (link_ancillary_load(k, aux, &A))
                    break;
                return 0;
            }
            A = load32(p + k);
            break;
        case BPF_LD | BPF_H | BPF_ABS:
            if (k > buflen || buflen - k < 2) {
                if (link_ancillary_load(k, aux, &A))
                    break;
                return 0;
            }
            A = load16(p + k);
            break;
        case BPF_LD | BPF_B | BPF_ABS:
            if (k == BPF_AUX_VLAN_TAG || k == BPF_AUX_VLAN_TAG_PRESENT) {
                if (aux == nullptr)
                    return 0;
                A = k == BPF_AUX_VLAN_TAG ? aux->tag : aux->tag_present;
                break;
            }
            if (k >= buflen) {
                if (link_ancillary_load(k, aux, &A))
                    break;
                return 0;
            }
            A = p[k];
            break;
        case BPF_LD | BPF_W | BPF_IND:
            if (k > buflen || X > buflen - k || buflen - k - X < 4)
                return 0;
            A = load32(p + X + k);
            break;
        case BPF_LD | BPF_H | BPF_IND:
            if (X > buflen || k > buflen - X || buflen - X - k < 2)
                return 0;
            A = load16(p + X + k);
            break;
        case BPF_LD | BPF_B | BPF_IND:
            if (k >= buflen || X >= buflen - k)
                return 0;
            A = p[X + k];
            break;
        case BPF_LD | BPF_IMM:
            A = k;
            break;
        case BPF_LD | BPF_MEM:
            if (k >= BPF_MEMWORDS)
                return 0;
            A = M[k];
            break;
        case BPF_LD | BPF_W | BPF_LEN:
            A = wirelen;
            break;

        case BPF_LDX | BPF_IMM:
            X = k;
            break;
        case BPF_LDX | BPF_MEM:
            if (k >= BPF_MEMWORDS)
                return 0;
            X = M[k];
            break;
        case BPF_LDX | BPF_W | BPF_LEN:
            X = wirelen;
            break;
        case BPF_LDX | BPF_B | BPF_MSH:
            if (k >= buflen)
                return 0;
            X = (p[k] & 0x0F) * 4u;
            break;

        case BPF_ST:
            if (k >= BPF_MEMWORDS)
                return 0;
            M[k] = A;
            break;
        case BPF_STX:
            if (k >= BPF_MEMWORDS)
                return 0;
            M[k] = X;
            break;

        case BPF_ALU | BPF_ADD | BPF_K:
            A += k;
            break;
        case BPF_ALU | BPF_ADD | BPF_X:
            A += X;
            break;
        case BPF_ALU | BPF_SUB | BPF_K:
            A -= k;
            break;
        case BPF_ALU | BPF_SUB | BPF_X:
            A -= X;
            break;
        case BPF_ALU | BPF_MUL | BPF_K:
            A *= k;
            break;
        case BPF_ALU | BPF_MUL | BPF_X:
            A *= X;
            break;
        case BPF_ALU | BPF_DIV | BPF_K:
            if (k == 0)
                return 0;
            A /= k;
            break;
        case BPF_ALU | BPF_DIV | BPF_X:
            if (X == 0)
                return 0;
            A /= X;
            break;
        case BPF_ALU | BPF_MOD | BPF_K:
            if (k == 0)
                return 0;
            A %= k;
            break;
        case BPF_ALU | BPF_MOD | BPF_X:
            if (X == 0)
                return 0;
            A %= X;
            break;
        case BPF_ALU | BPF_OR | BPF_K:
            A |= k;
            break;
        case BPF_ALU | BPF_OR | BPF_X:
            A |= X;
            break;
        case BPF_ALU | BPF_AND | BPF_K:
            A &= k;
            break;
        case BPF_ALU | BPF_AND | BPF_X:
            A &= X;
            break;
        case BPF_ALU | BPF_XOR | BPF_K:
            A ^= k;
            break;
        case BPF_ALU | BPF_XOR | BPF_X:
            A ^= X;
            break;
        case BPF_ALU | BPF_LSH | BPF_K:
            A <<= (k & 31);
            break;
        case BPF_ALU | BPF_LSH | BPF_X:
            A = X < 32 ? A << X : 0;
            break;
        case BPF_ALU | BPF_RSH | BPF_K:
            A >>= (k & 31);
            break;
        case BPF_ALU | BPF_RSH | BPF_X:
            A = X < 32 ? A >> X : 0;
            break;
        case BPF_ALU | BPF_NEG:
            A = 0u - A;
            break;

        case BPF_JMP | BPF_JA:
            if (static_cast<int32_t>(k) < 0 && backward_jumps_left-- == 0)
                return 0;
            // Wraps modulo 2^32 like the validator's target check.
            pc += static_cast<int32_t>(k);
            break;
        case BPF_JMP | BPF_JEQ | BPF_K:
            pc += A == k ? pc->jt : pc->jf;
            break;
        case BPF_JMP | BPF_JEQ | BPF_X:
            pc += A == X ? pc->jt : pc->jf;
            break;
        case BPF_JMP | BPF_JGT | BPF_K:
            pc += A > k ? pc->jt : pc->jf;
            break;
        case BPF_JMP | BPF_JGT | BPF_X:
            pc += A > X ? pc->jt : pc->jf;
            break;
        case BPF_JMP | BPF_JGE | BPF_K:
            pc += A >= k ? pc->jt : pc->jf;
            break;
        case BPF_JMP | BPF_JGE | BPF_X:
            pc += A >= X ? pc->jt : pc->jf;
            break;
        case BPF_JMP | BPF_JSET | BPF_K:
            pc += (A & k) ? pc->jt : pc->jf;
            break;
        case BPF_JMP | BPF_JSET | BPF_X:
            pc += (A & X) ? pc->jt : pc->jf;
            break;

        case BPF_MISC | BPF_TAX:
            X = A;
            break;
        case BPF_MISC | BPF_TXA:
            A = X;
            break;

        default:
            // The validator refuses anything else.
            return 0;
        }
    }
}

uint32_t bpf_run(const bpf_instruction* instructions, const uint8_t* packet, uint32_t wire_length,
                 uint32_t captured_length)
{
    return bpf_run_with_aux(instructions, packet, wire_length, captured_length, nullptr);
}

uint32_t pcap_filter_packet(const filter_program* program, const pcap_packet_header* header, const uint8_t* bytes)
{
    if (program->instructions == nullptr)
        return 0;
    return bpf_run(program->instructions, bytes, header->original_length, header->captured_length);
}

bool bpf_check_program(const bpf_instruction* instructions, int count)
{
    if (count < 1 || instructions == nullptr)
        return false;
    const uint32_t n = static_cast<uint32_t>(count);
    for (uint32_t i = 0; i < n; ++i) {
        const bpf_instruction& insn = instructions[i];
        if (insn.opcode > 0xFF)
            return false;
        switch (opcode_kinds.kind[insn.opcode]) {
        case OP_UNKNOWN:
            return false;
        case OP_PLAIN:
        case OP_RETURN:
            break;
        case OP_SCRATCH:
            if (insn.k >= BPF_MEMWORDS)
                return false;
            break;
        case OP_DIVIDE_K:
            if (insn.k == 0)
                return false;
            break;
        case OP_JUMP_ALWAYS:
            // A backward target inside the program is allowed: header-chain
            // walks loop that way.
            if (i + 1 + insn.k >= n)
                return false;
            break;
        case OP_JUMP_COND:
            if (uint64_t(i) + 1 + insn.jt >= n || uint64_t(i) + 1 + insn.jf >= n)
                return false;
            break;
        }
    }
    return opcode_kinds.kind[instructions[n - 1].opcode] == OP_RETURN;
}

void pcap_free_filter_program(filter_program* program)
{
    program->count = 0;
    free(program->instructions);
    program->instructions = nullptr;
}

int install_filter_program(pcap_t* handle, filter_program* program)
{
    if (!bpf_check_program(program->instructions, static_cast<int>(program->count)) ||
        program->count > static_cast<uint32_t>(INT32_MAX)) {
        snprintf(handle->errbuf, HANDLE_ERRBUF_SIZE, "BPF program is not valid");
        return -1;
    }
    pcap_free_filter_program(&handle->filter);
    size_t bytes = size_t(program->count) * sizeof(bpf_instruction);
    handle->filter.instructions = static_cast<bpf_instruction*>(malloc(bytes));
    if (handle->filter.instructions == nullptr) {
        format_errno_message(handle->errbuf, PCAP_ERRBUF_SIZE, errno, "malloc");
        return -1;
    }
    memcpy(handle->filter.instructions, program->instructions, bytes);
    handle->filter.count = program->count;
    return 0;
}
