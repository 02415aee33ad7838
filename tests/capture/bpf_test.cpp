#include "capture/handle.h"
#include "capture/pcap.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace
{

bpf_instruction stmt(uint16_t opcode, uint32_t k)
{
    return {opcode, 0, 0, k};
}

bpf_instruction jump(uint16_t opcode, uint32_t k, uint8_t jt, uint8_t jf)
{
    return {opcode, jt, jf, k};
}

using program = std::vector<bpf_instruction>;

constexpr uint16_t LD_W_ABS = BPF_LD | BPF_W | BPF_ABS;
constexpr uint16_t LD_H_ABS = BPF_LD | BPF_H | BPF_ABS;
constexpr uint16_t LD_B_ABS = BPF_LD | BPF_B | BPF_ABS;
constexpr uint16_t LD_W_IND = BPF_LD | BPF_W | BPF_IND;
constexpr uint16_t LD_H_IND = BPF_LD | BPF_H | BPF_IND;
constexpr uint16_t LD_B_IND = BPF_LD | BPF_B | BPF_IND;
constexpr uint16_t LD_IMM = BPF_LD | BPF_IMM;
constexpr uint16_t LDX_IMM = BPF_LDX | BPF_IMM;
constexpr uint16_t RET_K = BPF_RET | BPF_K;
constexpr uint16_t RET_A = BPF_RET | BPF_A;

const std::vector<uint8_t> packet_bytes = {0x45, 0x00, 0x00, 0x3c, 0x12, 0x34, 0x40, 0x00, 0x40, 0x06,
                                           0xab, 0xcd, 0x0a, 0x00, 0x00, 0x01, 0x0a, 0x00, 0x00, 0x02};
constexpr uint32_t buflen = 20;

struct run_case {
    const char* what;
    program instructions;
    uint32_t expected;
    const vlan_aux_data* aux = nullptr;
};

} // namespace

TEST(BpfInterpreter, Cases)
{
    const vlan_aux_data tagged = {1, 0x2064};
    const run_case cases[] = {
        {"accept with a length", {stmt(RET_K, 262144)}, 262144},
        {"reject", {stmt(RET_K, 0)}, 0},
        {"word at the end", {stmt(LD_W_ABS, buflen - 4), stmt(RET_A, 0)}, 0x0a000002},
        {"word one past the end", {stmt(LD_W_ABS, buflen - 3), stmt(RET_K, 1)}, 0},
        {"half at the end", {stmt(LD_H_ABS, buflen - 2), stmt(RET_A, 0)}, 0x0002},
        {"half one past the end", {stmt(LD_H_ABS, buflen - 1), stmt(RET_K, 1)}, 0},
        {"byte at the end", {stmt(LD_B_ABS, buflen - 1), stmt(RET_A, 0)}, 0x02},
        {"byte at buflen", {stmt(LD_B_ABS, buflen), stmt(RET_K, 1)}, 0},
        {"word at a huge offset", {stmt(LD_W_ABS, 0xFFFFFFFE), stmt(RET_K, 1)}, 0},
        {"indirect word in bounds", {stmt(LDX_IMM, 2), stmt(LD_W_IND, buflen - 6), stmt(RET_A, 0)}, 0x0a000002},
        {"indirect word wraps", {stmt(LDX_IMM, 0xFFFFFFFF), stmt(LD_W_IND, 1), stmt(RET_K, 1)}, 0},
        {"indirect half with huge X", {stmt(LDX_IMM, 0xFFFFFFFF), stmt(LD_H_IND, 0), stmt(RET_K, 1)}, 0},
        {"indirect half wraps", {stmt(LDX_IMM, 0xFFFFFFFF), stmt(LD_H_IND, 2), stmt(RET_K, 1)}, 0},
        {"indirect half at the end", {stmt(LDX_IMM, 10), stmt(LD_H_IND, 8), stmt(RET_A, 0)}, 0x0002},
        {"indirect byte wraps", {stmt(LDX_IMM, 0xFFFFFFFF), stmt(LD_B_IND, 1), stmt(RET_K, 1)}, 0},
        {"indirect byte at the end", {stmt(LDX_IMM, 19), stmt(LD_B_IND, 0), stmt(RET_A, 0)}, 0x02},
        {"header length", {stmt(BPF_LDX | BPF_B | BPF_MSH, 0), stmt(BPF_MISC | BPF_TXA, 0), stmt(RET_A, 0)}, 20},
        {"header length past the end", {stmt(BPF_LDX | BPF_B | BPF_MSH, buflen), stmt(RET_K, 1)}, 0},
        {"wire length", {stmt(BPF_LD | BPF_W | BPF_LEN, 0), stmt(RET_A, 0)}, 1514},
        {"X wire length",
         {stmt(BPF_LDX | BPF_W | BPF_LEN, 0), stmt(BPF_MISC | BPF_TXA, 0), stmt(BPF_ALU | BPF_ADD | BPF_K, 1),
          stmt(RET_A, 0)},
         1515},
        {"scratch cells",
         {stmt(LD_IMM, 77), stmt(BPF_ST, 15), stmt(LD_IMM, 0), stmt(BPF_LDX | BPF_MEM, 15), stmt(BPF_MISC | BPF_TXA, 0),
          stmt(BPF_STX, 3), stmt(BPF_LD | BPF_MEM, 3), stmt(RET_A, 0)},
         77},
        {"shift left by X of 32",
         {stmt(LD_IMM, 1), stmt(LDX_IMM, 32), stmt(BPF_ALU | BPF_LSH | BPF_X, 0), stmt(BPF_ALU | BPF_ADD | BPF_K, 5),
          stmt(RET_A, 0)},
         5},
        {"shift right by X of 40",
         {stmt(LD_IMM, 0xFFFFFFFF), stmt(LDX_IMM, 40), stmt(BPF_ALU | BPF_RSH | BPF_X, 0),
          stmt(BPF_ALU | BPF_ADD | BPF_K, 5), stmt(RET_A, 0)},
         5},
        {"shift right by X of 31",
         {stmt(LD_IMM, 0x80000000), stmt(LDX_IMM, 31), stmt(BPF_ALU | BPF_RSH | BPF_X, 0), stmt(RET_A, 0)},
         1},
        {"shift by k uses five bits", {stmt(LD_IMM, 1), stmt(BPF_ALU | BPF_LSH | BPF_K, 33), stmt(RET_A, 0)}, 2},
        {"divide by X of 0",
         {stmt(LD_IMM, 10), stmt(LDX_IMM, 0), stmt(BPF_ALU | BPF_DIV | BPF_X, 0), stmt(RET_K, 1)},
         0},
        {"modulo by X of 0",
         {stmt(LD_IMM, 10), stmt(LDX_IMM, 0), stmt(BPF_ALU | BPF_MOD | BPF_X, 0), stmt(RET_K, 1)},
         0},
        {"divide and modulo",
         {stmt(LD_IMM, 100), stmt(BPF_ALU | BPF_DIV | BPF_K, 7), stmt(LDX_IMM, 5), stmt(BPF_ALU | BPF_MOD | BPF_X, 0),
          stmt(RET_A, 0)},
         4},
        {"wrap-around arithmetic",
         {stmt(LD_IMM, 0xFFFFFFFF), stmt(BPF_ALU | BPF_ADD | BPF_K, 2), stmt(BPF_ALU | BPF_MUL | BPF_K, 0x80000001),
          stmt(BPF_ALU | BPF_SUB | BPF_K, 2), stmt(RET_A, 0)},
         0x7FFFFFFF},
        {"negate", {stmt(LD_IMM, 1), stmt(BPF_ALU | BPF_NEG, 0), stmt(RET_A, 0)}, 0xFFFFFFFF},
        {"bit operations",
         {stmt(LD_IMM, 0xF0), stmt(BPF_ALU | BPF_OR | BPF_K, 0x0F), stmt(BPF_ALU | BPF_AND | BPF_K, 0x3C),
          stmt(BPF_ALU | BPF_XOR | BPF_K, 0x01), stmt(RET_A, 0)},
         0x3D},
        {"jumps on A and k",
         {stmt(LD_B_ABS, 9), jump(BPF_JMP | BPF_JEQ | BPF_K, 6, 0, 3), jump(BPF_JMP | BPF_JGT | BPF_K, 6, 2, 0),
          jump(BPF_JMP | BPF_JGE | BPF_K, 6, 0, 1), jump(BPF_JMP | BPF_JSET | BPF_K, 4, 1, 0), stmt(RET_K, 0),
          stmt(RET_K, 99)},
         99},
        {"jumps on A and X",
         {stmt(LD_IMM, 5), stmt(LDX_IMM, 5), jump(BPF_JMP | BPF_JEQ | BPF_X, 0, 0, 2),
          jump(BPF_JMP | BPF_JGT | BPF_X, 0, 1, 0), jump(BPF_JMP | BPF_JGE | BPF_X, 0, 1, 0), stmt(RET_K, 0),
          jump(BPF_JMP | BPF_JSET | BPF_X, 0, 0, 1), stmt(RET_K, 42), stmt(RET_K, 1)},
         42},
        {"counting loop through a backward jump",
         {stmt(LD_IMM, 0), stmt(BPF_ST, 0), stmt(BPF_LD | BPF_MEM, 0), stmt(BPF_ALU | BPF_ADD | BPF_K, 1),
          stmt(BPF_ST, 0), jump(BPF_JMP | BPF_JGE | BPF_K, 5, 1, 0), stmt(BPF_JMP | BPF_JA, uint32_t(-5)),
          stmt(RET_A, 0)},
         5},
        {"endless loop ends", {stmt(BPF_JMP | BPF_JA, uint32_t(-1)), stmt(RET_K, 1)}, 0},
        {"VLAN tag without auxiliary data", {stmt(LD_B_ABS, BPF_AUX_VLAN_TAG), stmt(RET_K, 1)}, 0},
        {"VLAN present without auxiliary data", {stmt(LD_B_ABS, BPF_AUX_VLAN_TAG_PRESENT), stmt(RET_K, 1)}, 0},
        {"VLAN tag", {stmt(LD_B_ABS, BPF_AUX_VLAN_TAG), stmt(RET_A, 0)}, 0x2064, &tagged},
        {"VLAN present", {stmt(LD_B_ABS, BPF_AUX_VLAN_TAG_PRESENT), stmt(RET_A, 0)}, 1, &tagged},
    };
    for (const run_case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(bpf_check_program(c.instructions.data(), static_cast<int>(c.instructions.size())));
        EXPECT_EQ(bpf_run_with_aux(c.instructions.data(), packet_bytes.data(), 1514, buflen, c.aux), c.expected);
    }
}

TEST(BpfInterpreter, EmptyPrograms)
{
    EXPECT_EQ(bpf_run_with_aux(nullptr, packet_bytes.data(), 60, 20, nullptr), 0xFFFFFFFFu);
    filter_program empty = {0, nullptr};
    pcap_packet_header header = {0, 0, 20, 60};
    EXPECT_EQ(pcap_filter_packet(&empty, &header, packet_bytes.data()), 0u);
    program accept = {stmt(RET_K, 96)};
    filter_program one = {1, accept.data()};
    EXPECT_EQ(pcap_filter_packet(&one, &header, packet_bytes.data()), 96u);
}

TEST(BpfValidator, RefusesWhatCannotRun)
{
    const uint32_t back_two = uint32_t(-2);
    const struct {
        const char* what;
        program instructions;
        bool valid;
    } cases[] = {
        {"no instructions", {}, false},
        {"last is not a return", {stmt(LD_IMM, 1)}, false},
        {"conditional past the end", {jump(BPF_JMP | BPF_JEQ | BPF_K, 1, 0, 1), stmt(RET_K, 0)}, false},
        {"conditional to the last", {jump(BPF_JMP | BPF_JEQ | BPF_K, 1, 0, 0), stmt(RET_K, 0)}, true},
        {"always past the end", {stmt(BPF_JMP | BPF_JA, 1), stmt(RET_K, 0)}, false},
        {"always back inside", {stmt(LD_IMM, 0), stmt(BPF_JMP | BPF_JA, back_two), stmt(RET_K, 0)}, true},
        {"always back before the start", {stmt(BPF_JMP | BPF_JA, back_two), stmt(RET_K, 0)}, false},
        {"divide by k of 0", {stmt(BPF_ALU | BPF_DIV | BPF_K, 0), stmt(RET_K, 0)}, false},
        {"modulo by k of 0", {stmt(BPF_ALU | BPF_MOD | BPF_K, 0), stmt(RET_K, 0)}, false},
        {"divide by X", {stmt(BPF_ALU | BPF_DIV | BPF_X, 0), stmt(RET_K, 0)}, true},
        {"load cell 16", {stmt(BPF_LD | BPF_MEM, 16), stmt(RET_K, 0)}, false},
        {"load X from cell 16", {stmt(BPF_LDX | BPF_MEM, 16), stmt(RET_K, 0)}, false},
        {"store cell 16", {stmt(BPF_ST, 16), stmt(RET_K, 0)}, false},
        {"store X in cell 16", {stmt(BPF_STX, 0xFFFFFFFF), stmt(RET_K, 0)}, false},
        {"store cell 15", {stmt(BPF_ST, 15), stmt(RET_K, 0)}, true},
        {"load mode 0xC0", {stmt(BPF_LD | BPF_W | 0xC0, 0), stmt(RET_K, 0)}, false},
        {"load mode 0xE0", {stmt(BPF_LD | BPF_W | 0xE0, 0), stmt(RET_K, 0)}, false},
        {"X load absolute", {stmt(BPF_LDX | BPF_W | BPF_ABS, 0), stmt(RET_K, 0)}, false},
        {"length load with a size", {stmt(BPF_LD | BPF_H | BPF_LEN, 0), stmt(RET_K, 0)}, false},
        {"return X", {stmt(BPF_RET | BPF_X, 0)}, false},
        {"unknown arithmetic", {stmt(BPF_ALU | 0xB0, 0), stmt(RET_K, 0)}, false},
        {"negate X", {stmt(BPF_ALU | BPF_NEG | BPF_X, 0), stmt(RET_K, 0)}, false},
        {"unknown jump", {jump(BPF_JMP | 0x50, 0, 0, 0), stmt(RET_K, 0)}, false},
        {"unknown transfer", {stmt(BPF_MISC | 0x20, 0), stmt(RET_K, 0)}, false},
        {"opcode above a byte", {stmt(0x106, 0)}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(bpf_check_program(c.instructions.data(), static_cast<int>(c.instructions.size())), c.valid);
    }
}

// Random programs over the whole instruction set: whatever the validator
// accepts must end, without touching memory outside the packet.
TEST(BpfValidator, AcceptedProgramsRunSafely)
{
    static const uint16_t opcodes[] = {
        0x00, 0x20, 0x28, 0x30, 0x40, 0x48, 0x50, 0x60, 0x80, 0x01, 0x61, 0x81, 0xB1, 0x02, 0x03, 0x04, 0x0C,
        0x14, 0x1C, 0x24, 0x2C, 0x34, 0x3C, 0x44, 0x4C, 0x54, 0x5C, 0x64, 0x6C, 0x74, 0x7C, 0x84, 0x94, 0x9C,
        0xA4, 0xAC, 0x05, 0x15, 0x1D, 0x25, 0x2D, 0x35, 0x3D, 0x45, 0x4D, 0x06, 0x16, 0x07, 0x87, 0x0E, 0x21,
    };
    std::mt19937 random(12345);
    auto pick = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
    int accepted = 0;
    for (int round = 0; round < 20000; ++round) {
        const uint32_t length = 1 + pick(12);
        program p(length);
        for (uint32_t i = 0; i < length; ++i) {
            p[i].opcode = opcodes[pick(sizeof opcodes / sizeof opcodes[0])];
            switch (pick(4)) {
            case 0:
                p[i].k = pick(24);
                break;
            case 1:
                p[i].k = 0xFFFFFFFF - pick(8);
                break;
            case 2:
                p[i].k = uint32_t(-int(pick(length + 2)));
                break;
            default:
                p[i].k = static_cast<uint32_t>(random());
            }
            p[i].jt = static_cast<uint8_t>(pick(length - i));
            p[i].jf = static_cast<uint8_t>(pick(length - i));
        }
        if (pick(8) != 0)
            p[length - 1].opcode = pick(2) ? RET_A : RET_K;
        if (!bpf_check_program(p.data(), static_cast<int>(p.size())))
            continue;
        ++accepted;
        const uint32_t size = pick(24);
        std::vector<uint8_t> bytes(packet_bytes.begin(), packet_bytes.begin() + std::min<uint32_t>(size, buflen));
        bytes.resize(size, 0x5A);
        // An exactly sized heap copy, so a sanitizer sees any stray read.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[size ? size : 1]);
        std::copy(bytes.begin(), bytes.end(), exact.get());
        vlan_aux_data aux = {1, 7};
        bpf_run_with_aux(p.data(), exact.get(), size + pick(100), size, pick(2) ? &aux : nullptr);
    }
    EXPECT_GT(accepted, 2000);
}

TEST(BpfInstall, HandleKeepsItsOwnValidatedCopy)
{
    pcap_t* handle = pcap_open_dead(DLT_EN10MB, 100);
    // Dead handles refuse filters; a capture-file handle's operation is the
    // installer itself.
    program good = {stmt(LD_B_ABS, 0), jump(BPF_JMP | BPF_JEQ | BPF_K, 0x45, 0, 1), stmt(RET_K, 100), stmt(RET_K, 0)};
    filter_program caller = {static_cast<uint32_t>(good.size()), good.data()};
    ASSERT_EQ(install_filter_program(handle, &caller), 0);
    ASSERT_EQ(handle->filter.count, 4u);
    ASSERT_NE(handle->filter.instructions, good.data());
    good[2].k = 1; // the caller's later changes do not reach the handle
    EXPECT_EQ(handle->filter.instructions[2].k, 100u);

    program bad = {stmt(LD_IMM, 0)};
    filter_program invalid = {1, bad.data()};
    EXPECT_EQ(install_filter_program(handle, &invalid), -1);
    EXPECT_STREQ(pcap_error_text(handle), "BPF program is not valid");
    EXPECT_EQ(handle->filter.count, 4u); // the previous filter stays

    pcap_free_filter_program(&handle->filter);
    EXPECT_EQ(handle->filter.count, 0u);
    EXPECT_EQ(handle->filter.instructions, nullptr);
    pcap_free_filter_program(&handle->filter); // again: harmless
    pcap_close(handle);
}
