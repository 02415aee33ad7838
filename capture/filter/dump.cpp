// The -d program dump in its three forms and the one-instruction text.
#include "capture/filter/filter.h"

#include <cstdio>

namespace
{

// Linux ancillary-data load offsets, every fourth from 0xfffff000.
constexpr const char* ancillary_offset_names[64] = {
    "proto",  "", "", "", "type", "", "", "", "ifidx",  "", "", "", "nla",       "", "", "",
    "nlan",   "", "", "", "mark", "", "", "", "queue",  "", "", "", "hatype",    "", "", "",
    "rxhash", "", "", "", "cpu",  "", "", "", "xor_x",  "", "", "", "vlan_tci",  "", "", "",
    "vlanp",  "", "", "", "poff", "", "", "", "random", "", "", "", "vlan_tpid", "", "", "",
};

constexpr uint32_t ANCILLARY_BASE = 0xfffff000;

void ancillary_offset_text(char* buffer, size_t size, const bpf_instruction* instruction)
{
    uint32_t k = instruction->k;
    if (k >= ANCILLARY_BASE && k - ANCILLARY_BASE < 64 && ancillary_offset_names[k - ANCILLARY_BASE][0] != '\0')
        snprintf(buffer, size, "[%s]", ancillary_offset_names[k - ANCILLARY_BASE]);
    else
        snprintf(buffer, size, "[%d]", static_cast<int32_t>(k));
}

enum operand_form : int {
    OPERAND_NONE,
    OPERAND_HEX,        // "#0x%x"
    OPERAND_DECIMAL,    // "#%d"
    OPERAND_MEMORY,     // "M[%d]"
    OPERAND_X,          // "x"
    OPERAND_ABSOLUTE,   // ancillary-aware "[k]"
    OPERAND_INDIRECT,   // "[x + %d]"
    OPERAND_JUMP,       // target index
    OPERAND_PKTLEN,     // "#pktlen"
    OPERAND_HEADER_LEN, // "4*([%d]&0xf)"
};

struct opcode_text {
    uint16_t opcode;
    const char* mnemonic;
    operand_form operand;
};

constexpr opcode_text opcode_texts[] = {
    {0x00, "ld", OPERAND_HEX},      {0x01, "ldx", OPERAND_HEX},      {0x02, "st", OPERAND_MEMORY},
    {0x03, "stx", OPERAND_MEMORY},  {0x04, "add", OPERAND_DECIMAL},  {0x05, "ja", OPERAND_JUMP},
    {0x06, "ret", OPERAND_DECIMAL}, {0x07, "tax", OPERAND_NONE},     {0x0c, "add", OPERAND_X},
    {0x14, "sub", OPERAND_DECIMAL}, {0x15, "jeq", OPERAND_HEX},      {0x16, "ret", OPERAND_NONE},
    {0x1c, "sub", OPERAND_X},       {0x1d, "jeq", OPERAND_X},        {0x20, "ld", OPERAND_ABSOLUTE},
    {0x24, "mul", OPERAND_DECIMAL}, {0x25, "jgt", OPERAND_HEX},      {0x28, "ldh", OPERAND_ABSOLUTE},
    {0x2c, "mul", OPERAND_X},       {0x2d, "jgt", OPERAND_X},        {0x30, "ldb", OPERAND_ABSOLUTE},
    {0x34, "div", OPERAND_DECIMAL}, {0x35, "jge", OPERAND_HEX},      {0x3c, "div", OPERAND_X},
    {0x3d, "jge", OPERAND_X},       {0x40, "ld", OPERAND_INDIRECT},  {0x44, "or", OPERAND_HEX},
    {0x45, "jset", OPERAND_HEX},    {0x48, "ldh", OPERAND_INDIRECT}, {0x4c, "or", OPERAND_X},
    {0x4d, "jset", OPERAND_X},      {0x50, "ldb", OPERAND_INDIRECT}, {0x54, "and", OPERAND_HEX},
    {0x5c, "and", OPERAND_X},       {0x60, "ld", OPERAND_MEMORY},    {0x61, "ldx", OPERAND_MEMORY},
    {0x64, "lsh", OPERAND_DECIMAL}, {0x6c, "lsh", OPERAND_X},        {0x74, "rsh", OPERAND_DECIMAL},
    {0x7c, "rsh", OPERAND_X},       {0x80, "ld", OPERAND_PKTLEN},    {0x84, "neg", OPERAND_NONE},
    {0x87, "txa", OPERAND_NONE},    {0x94, "mod", OPERAND_DECIMAL},  {0x9c, "mod", OPERAND_X},
    {0xa4, "xor", OPERAND_HEX},     {0xac, "xor", OPERAND_X},        {0xb1, "ldxb", OPERAND_HEADER_LEN},
};

} // namespace

const char* bpf_instruction_text(const bpf_instruction* instruction, int index)
{
    static thread_local char text[256];
    char operand[64] = "";
    const char* mnemonic = "unimp";
    const opcode_text* entry = nullptr;
    for (const opcode_text& row : opcode_texts) {
        if (row.opcode == instruction->opcode) {
            entry = &row;
            break;
        }
    }
    uint32_t k = instruction->k;
    int32_t signed_k = static_cast<int32_t>(k);
    if (entry == nullptr) {
        snprintf(operand, sizeof operand, "0x%x", instruction->opcode);
    } else {
        mnemonic = entry->mnemonic;
        switch (entry->operand) {
        case OPERAND_NONE:
            break;
        case OPERAND_HEX:
            snprintf(operand, sizeof operand, "#0x%x", k);
            break;
        case OPERAND_DECIMAL:
            snprintf(operand, sizeof operand, "#%d", signed_k);
            break;
        case OPERAND_MEMORY:
            snprintf(operand, sizeof operand, "M[%d]", signed_k);
            break;
        case OPERAND_X:
            snprintf(operand, sizeof operand, "x");
            break;
        case OPERAND_ABSOLUTE:
            ancillary_offset_text(operand, sizeof operand, instruction);
            break;
        case OPERAND_INDIRECT:
            snprintf(operand, sizeof operand, "[x + %d]", signed_k);
            break;
        case OPERAND_JUMP:
            snprintf(operand, sizeof operand, "%d", static_cast<int32_t>(static_cast<uint32_t>(index) + 1 + k));
            break;
        case OPERAND_PKTLEN:
            snprintf(operand, sizeof operand, "#pktlen");
            break;
        case OPERAND_HEADER_LEN:
            snprintf(operand, sizeof operand, "4*([%d]&0xf)", signed_k);
            break;
        }
    }
    bool conditional = (instruction->opcode & 0x07) == BPF_JMP && (instruction->opcode & 0xf0) != BPF_JA;
    if (conditional)
        snprintf(text, sizeof text, "(%03d) %-8s %-16s jt %d\tjf %d", index, mnemonic, operand,
                 index + 1 + instruction->jt, index + 1 + instruction->jf);
    else
        snprintf(text, sizeof text, "(%03d) %-8s %s", index, mnemonic, operand);
    return text;
}

void bpf_print_program(const filter_program* program, int level)
{
    const bpf_instruction* instructions = program->instructions;
    uint32_t count = program->count;
    if (level >= 3) {
        printf("%u\n", count);
        for (uint32_t i = 0; i < count; ++i)
            printf("%u %u %u %u\n", instructions[i].opcode, instructions[i].jt, instructions[i].jf, instructions[i].k);
    } else if (level == 2) {
        for (uint32_t i = 0; i < count; ++i)
            printf("{ 0x%x, %d, %d, 0x%08x },\n", instructions[i].opcode, instructions[i].jt, instructions[i].jf,
                   instructions[i].k);
    } else {
        for (uint32_t i = 0; i < count; ++i)
            printf("%s\n", bpf_instruction_text(&instructions[i], static_cast<int>(i)));
    }
}
