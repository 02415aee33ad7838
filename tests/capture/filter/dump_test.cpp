#include "tests/capture/filter/filter_fixture.h"

#include <cstdio>
#include <string>
#include <unistd.h>

using namespace filter_test;

namespace
{

// What bpf_print_program writes on standard output.
std::string printed(const filter_program& program, int level)
{
    fflush(stdout);
    FILE* capture = tmpfile();
    int saved = dup(STDOUT_FILENO);
    dup2(fileno(capture), STDOUT_FILENO);
    bpf_print_program(&program, level);
    fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::string text;
    rewind(capture);
    for (int c; (c = fgetc(capture)) != EOF;)
        text += static_cast<char>(c);
    fclose(capture);
    return text;
}

std::string text_of(uint16_t opcode, uint32_t k, int index = 0, uint8_t jt = 0, uint8_t jf = 0)
{
    bpf_instruction instruction{opcode, jt, jf, k};
    return bpf_instruction_text(&instruction, index);
}

} // namespace

TEST(FilterDump, ThreeFormsOfAProgram)
{
    bpf_instruction one = {0x06, 0, 0, 262144};
    filter_program program{1, &one};
    EXPECT_EQ(printed(program, 1), "(000) ret      #262144\n");
    EXPECT_EQ(printed(program, 0), "(000) ret      #262144\n");
    EXPECT_EQ(printed(program, 2), "{ 0x6, 0, 0, 0x00040000 },\n");
    EXPECT_EQ(printed(program, 3), "1\n6 0 0 262144\n");
    EXPECT_EQ(printed(program, 7), "1\n6 0 0 262144\n");

    compiled c;
    compile_into(c, "ip");
    EXPECT_EQ(printed(c.program, 2), "{ 0x28, 0, 0, 0x0000000c },\n"
                                     "{ 0x15, 0, 1, 0x00000800 },\n"
                                     "{ 0x6, 0, 0, 0x00040000 },\n"
                                     "{ 0x6, 0, 0, 0x00000000 },\n");
    EXPECT_EQ(printed(c.program, 3), "4\n40 0 0 12\n21 0 1 2048\n6 0 0 262144\n6 0 0 0\n");
}

TEST(FilterDump, InstructionTexts)
{
    struct row {
        uint16_t opcode;
        uint32_t k;
        int index;
        uint8_t jt, jf;
        const char* text;
    };
    const row rows[] = {
        {0x15, 0x800, 3, 0, 5, "(003) jeq      #0x800           jt 4\tjf 9"},
        {0x20, 0xfffff000, 0, 0, 0, "(000) ld       [proto]"},
        {0x30, 0xfffff02c, 0, 0, 0, "(000) ldb      [vlan_tci]"},
        {0x28, 0xfffff03c, 0, 0, 0, "(000) ldh      [vlan_tpid]"},
        {0x20, 0xfffff001, 0, 0, 0, "(000) ld       [-4095]"},
        {0x20, 0xfffff040, 0, 0, 0, "(000) ld       [-4032]"},
        {0x04, 0xffffffff, 0, 0, 0, "(000) add      #-1"},
        {0x54, 0xffffffff, 0, 0, 0, "(000) and      #0xffffffff"},
        {0x07, 0, 5, 0, 0, "(005) tax      "},
        {0x05, 2, 10, 0, 0, "(010) ja       13"},
        {0x16, 0, 0, 0, 0, "(000) ret      "},
        {0x1d, 0, 1, 1, 2, "(001) jeq      x                jt 3\tjf 4"},
        {0x45, 0x1fff, 0, 0, 0, "(000) jset     #0x1fff          jt 1\tjf 1"},
        {0x40, 14, 0, 0, 0, "(000) ld       [x + 14]"},
        {0x50, 0, 0, 0, 0, "(000) ldb      [x + 0]"},
        {0x61, 3, 0, 0, 0, "(000) ldx      M[3]"},
        {0x02, 15, 0, 0, 0, "(000) st       M[15]"},
        {0x80, 0, 0, 0, 0, "(000) ld       #pktlen"},
        {0xb1, 14, 0, 0, 0, "(000) ldxb     4*([14]&0xf)"},
        {0x87, 0, 0, 0, 0, "(000) txa      "},
        {0x84, 0, 0, 0, 0, "(000) neg      "},
        {0x9c, 0, 0, 0, 0, "(000) mod      x"},
        {0xa4, 255, 0, 0, 0, "(000) xor      #0xff"},
        {0x81, 0, 0, 0, 0, "(000) unimp    0x81"},
        {0x35, 100, 1000, 0, 0, "(1000) jge      #0x64            jt 1001\tjf 1001"},
    };
    for (const row& r : rows)
        EXPECT_EQ(text_of(r.opcode, r.k, r.index, r.jt, r.jf), r.text) << r.text;
}
