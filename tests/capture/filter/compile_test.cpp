#include "tests/capture/filter/filter_fixture.h"

#include "capture/handle.h"

#include <string>

using namespace filter_test;

TEST(PcapCompile, EmptyAndNullExpressionsAcceptEverythingWithTheSnapshotLength)
{
    for (const char* expression : {"", "   ", static_cast<const char*>(nullptr)}) {
        compiled c;
        compile_into(c, expression, DLT_EN10MB, 1500);
        ASSERT_EQ(c.status, 0);
        EXPECT_EQ(c.text(), "(000) ret      #1500\n");
        EXPECT_EQ(c.run({1, 2, 3}), 1500u);
    }
}

TEST(PcapCompile, RefusesBeforeParsing)
{
    pcap_t* handle = pcap_open_dead(DLT_EN10MB, 0);
    filter_program program{7, nullptr};
    EXPECT_EQ(pcap_compile(handle, &program, "ip", 1, 0), -1);
    EXPECT_STREQ(pcap_error_text(handle), "snaplen of 0 rejects all packets");
    EXPECT_EQ(program.count, 7u);

    handle->activated = 0;
    EXPECT_EQ(pcap_compile(handle, &program, "ip", 1, 0), -1);
    EXPECT_STREQ(pcap_error_text(handle), "not-yet-activated pcap_t passed to pcap_compile");
    pcap_close(handle);
}

TEST(PcapCompile, FailuresLeaveTheirText)
{
    struct row {
        const char* expression;
        int link_type;
        const char* error;
    };
    const row rows[] = {
        {"ip", 300, "unknown data link type 300 (min 104, max 289)"},
        {"ip", -1, "unknown data link type -1 (min 104, max 289)"},
        {"ip", 2, "unknown data link type 2 (min 104, max 289)"},
        {"ip and", DLT_EN10MB, "can't parse filter expression: syntax error"},
        {"ip )", DLT_EN10MB, "can't parse filter expression: syntax error"},
        // The scanner's message is recorded first and wins over the syntax error.
        {"ip and 08", DLT_EN10MB, "number 08 contains non-octal digit"},
        {"ip or 4294967296", DLT_EN10MB, "number 4294967296 overflows 32 bits"},
        {"ether host 1:2:3:4:5:6:7", DLT_EN10MB, "bogus ethernet address 1:2:3:4:5:6:"},
        // A raise from a generator replaces the text and stops the parse.
        {"llc", DLT_RAW, "'llc' not supported for Raw IP"},
        {"ip", 147, "DLT 147 link-layer type filtering not implemented"},
        {"ip", DLT_USB_LINUX, "USB link-layer type filtering not implemented"},
        {"link", DLT_EN10MB, "link layer applied in wrong context"},
    };
    for (const row& r : rows)
        EXPECT_EQ(compile_error(r.expression, r.link_type), r.error) << r.expression;
}

// Whether a failure is the link type's: the expression asks for what this
// link type lacks, or rejects every packet only because of what it carries.
TEST(PcapCompile, FailureSaysWhetherTheLinkTypeIsWhy)
{
    struct row {
        const char* expression;
        int link_type;
        bool link_type_is_why;
    };
    const row rows[] = {
        {"ip", 300, true},
        {"ip", 147, true},
        {"llc", DLT_RAW, true},
        {"wlan type mgt", DLT_EN10MB, true},
        {"wlan type mgt", DLT_IPV4, true},
        {"vlan and wlan type mgt", DLT_EN10MB, true},
        {"vpi 1", DLT_EN10MB, true},
        {"ether host 1:2:3:4:5:6", DLT_IPV4, true},
        {"ether addr1 1:2:3:4:5:6", DLT_EN10MB, true},
        {"radio[0] = 1", DLT_EN10MB, true},
        {"mpls", DLT_IPV4, true},
        // Nothing this link type carries can match.
        {"ip6", DLT_IPV4, true},
        {"ip6 and tcp", DLT_IPV4, true},
        {"arp", DLT_NULL, true},
        {"len = 2048 and ip6", DLT_IPV4, true},
        // Fails the same on every link type.
        {"ip and", DLT_EN10MB, false},
        {"link", DLT_EN10MB, false},
        {"ppp and ip", DLT_EN10MB, false},
        {"ppp and ip", DLT_PPP, false},
        {"mpls and arp", DLT_EN10MB, false},
        {"tcp and not tcp", DLT_EN10MB, false},
        {"tcp and not tcp", DLT_IPV4, false},
        {"ip and ip6", DLT_IPV4, false},
        {"ip and not ip", DLT_IPV4, false},
        {"arp and ip", DLT_NULL, false},
        // The inner frame of a tunnel or an encapsulation is no file's.
        {"geneve and wlan type mgt", DLT_EN10MB, false},
        {"pppoes and wlan type mgt", DLT_EN10MB, false},
    };
    for (const row& r : rows) {
        pcap_t* handle = pcap_open_dead(r.link_type, SNAPLEN);
        filter_program program{0, nullptr};
        EXPECT_EQ(pcap_compile(handle, &program, r.expression, 1, 0), -1) << r.expression;
        EXPECT_EQ(pcap_compile_failed_on_link_type(handle), r.link_type_is_why)
            << r.expression << " on " << r.link_type << ": " << pcap_error_text(handle);
        pcap_close(handle);
    }
    // Each compilation answers for itself, and the asking keeps the text.
    pcap_t* handle = pcap_open_dead(DLT_IPV4, SNAPLEN);
    filter_program program{0, nullptr};
    ASSERT_EQ(pcap_compile(handle, &program, "ip6", 1, 0), -1);
    EXPECT_TRUE(pcap_compile_failed_on_link_type(handle));
    EXPECT_STREQ(pcap_error_text(handle), "expression rejects all packets");
    ASSERT_EQ(pcap_compile(handle, &program, "ip and", 1, 0), -1);
    EXPECT_FALSE(pcap_compile_failed_on_link_type(handle));
    pcap_close(handle);
}

TEST(PcapCompile, SecondCompilationOnTheSameHandleStartsClean)
{
    pcap_t* handle = pcap_open_dead(DLT_EN10MB, SNAPLEN);
    filter_program program{0, nullptr};
    ASSERT_EQ(pcap_compile(handle, &program, "ip and 08", 0, 0), -1);
    ASSERT_EQ(pcap_compile(handle, &program, "arp", 0, 0), 0);
    EXPECT_EQ(program_text(program), "(000) ldh      [12]\n"
                                     "(001) jeq      #0x806           jt 2\tjf 3\n"
                                     "(002) ret      #262144\n"
                                     "(003) ret      #0\n");
    pcap_freecode(&program);
    pcap_close(handle);
}

TEST(PcapCompile, OptimisationRequestRunsThePassesHook)
{
    compiled c;
    compile_into(c, "ip", DLT_EN10MB, SNAPLEN, 1);
    ASSERT_EQ(c.status, 0);
    EXPECT_EQ(c.run(std::vector<uint8_t>(14, 0)), 0u);
}

TEST(PcapCompile, UnattachedCompilationUsesADeadHandle)
{
    filter_program program{0, nullptr};
    ASSERT_EQ(pcap_compile_unattached(100, DLT_RAW, &program, "ip6", 0, 0), 0);
    EXPECT_EQ(program_text(program), "(000) ldb      [0]\n"
                                     "(001) and      #0xf0\n"
                                     "(002) jeq      #0x60            jt 3\tjf 4\n"
                                     "(003) ret      #100\n"
                                     "(004) ret      #0\n");
    pcap_freecode(&program);
    EXPECT_EQ(pcap_compile_unattached(100, 999, &program, "ip6", 0, 0), -1);
}

TEST(PcapCompile, TenThousandAlternativesCompileWithLongJumps)
{
    std::string expression = "ip";
    for (int i = 1; i < 10000; ++i)
        expression += i % 2 ? " or arp" : " or ip6";
    compiled c;
    compile_into(c, expression.c_str());
    ASSERT_EQ(c.status, 0) << c.error;
    // Two instructions per term, the two returns, and a ja for every branch
    // to the accept block that lies too far ahead.
    EXPECT_GT(c.program.count, 20002u);
    std::vector<uint8_t> rarp(60, 0);
    rarp[12] = 0x80;
    rarp[13] = 0x35;
    EXPECT_EQ(c.run(rarp), 0u);
    std::vector<uint8_t> ip6 = rarp;
    ip6[12] = 0x86;
    ip6[13] = 0xdd;
    EXPECT_EQ(c.run(ip6), static_cast<uint32_t>(SNAPLEN));
}

TEST(PcapCompile, DeepNestingFailsWithATextInsteadOfTheStack)
{
    for (const char* open : {"(", "not ", "-"}) {
        std::string expression;
        for (int i = 0; i < 100000; ++i)
            expression += open;
        expression += "ip";
        EXPECT_EQ(compile_error(expression.c_str()), "can't parse filter expression: memory exhausted") << open;
    }
    std::string modest;
    for (int i = 0; i < 500; ++i)
        modest += "(";
    modest += "ip";
    for (int i = 0; i < 500; ++i)
        modest += ")";
    EXPECT_EQ(compile_text(modest.c_str()), compile_text("ip"));
}

TEST(PcapCompile, PoolGrowsByChunksAndRefusesOversizedRequests)
{
    compiler_fixture f;
    // The first request opens the 2 KiB chunk.
    EXPECT_EQ(cg_pool_try_alloc(&f.state, 4096), nullptr);
    EXPECT_STREQ(f.handle->errbuf, "out of memory");

    compiler_fixture g;
    void* a = cg_pool_try_alloc(&g.state, 3);
    void* b = cg_pool_try_alloc(&g.state, 8);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 8, 0u);
    EXPECT_EQ(static_cast<char*>(a) - static_cast<char*>(b), 8);
    // Chunks 1 to 15 hold about 64 MiB in all.
    size_t total = 0;
    while (cg_pool_try_alloc(&g.state, 1024) != nullptr)
        total += 1024;
    EXPECT_GT(total, size_t{60} << 20);
    EXPECT_STREQ(g.handle->errbuf, "out of memory");
}

TEST(PcapCompile, ErrorRecordingKeepsTheFirstTextAndRaisingReplacesIt)
{
    compiler_fixture f;
    cg_record_error(&f.state, "first %d", 1);
    cg_record_error(&f.state, "second");
    EXPECT_STREQ(f.handle->errbuf, "first 1");
    cg_block* result = cg_entry(&f.state, [&]() -> cg_block* { cg_raise_error(&f.state, "raised"); });
    EXPECT_EQ(result, nullptr);
    EXPECT_STREQ(f.handle->errbuf, "raised");
    std::string long_text(400, 'x');
    cg_entry(&f.state, [&]() -> cg_block* { cg_raise_error(&f.state, "%s", long_text.c_str()); });
    EXPECT_EQ(strlen(f.handle->errbuf), 255u);
}
