// Kernel socket filters on live handles, the cooked-offset rewrite and the
// ancillary loads the interpreter answers for live Linux frames.
#include "tests/capture/linux_test_support.h"

#include <linux/filter.h>

using namespace live_test;

namespace
{

using program = std::vector<bpf_instruction>;

bpf_instruction stmt(uint16_t opcode, uint32_t k)
{
    return {opcode, 0, 0, k};
}

bpf_instruction jump(uint16_t opcode, uint32_t k, uint8_t jt, uint8_t jf)
{
    return {opcode, jt, jf, k};
}

// Accepts frames whose 16-bit field at offset equals value.
program field_equals(uint32_t offset, uint32_t value)
{
    return {stmt(BPF_LD | BPF_H | BPF_ABS, offset), jump(BPF_JMP | BPF_JEQ | BPF_K, value, 0, 1),
            stmt(BPF_RET | BPF_K, 262144), stmt(BPF_RET | BPF_K, 0)};
}

// Accepts frames the host did not send (packet type 4 is outgoing).
program inbound_only()
{
    return {stmt(BPF_LD | BPF_H | BPF_ABS, BPF_AUX_PACKET_TYPE), jump(BPF_JMP | BPF_JEQ | BPF_K, 4, 0, 1),
            stmt(BPF_RET | BPF_K, 0), stmt(BPF_RET | BPF_K, 262144)};
}

int set_program(pcap_t* handle, program& instructions)
{
    filter_program filter = {static_cast<uint32_t>(instructions.size()), instructions.data()};
    return pcap_setfilter(handle, &filter);
}

} // namespace

TEST_F(live_capture, KernelFilterDropsFramesIncludingThoseAlreadyQueued)
{
    for (int immediate : {0, 1}) {
        SCOPED_TRACE(immediate ? "TPACKET_V2" : "TPACKET_V3");
        live_options options;
        options.immediate = immediate;
        options.timeout_ms = 1000; // the first block stays with the kernel while the filter changes
        pcap_t* handle = open_ok(net.b, options);
        ASSERT_NE(handle, nullptr);
        frame_sender sender(net.index_a);
        std::vector<bytes> wanted;
        uint8_t seed = 0;
        // Queued under no filter at all.
        for (int i = 0; i < 3; ++i) {
            wanted.push_back(frame_to_b(50, seed++));
            ASSERT_TRUE(sender.send_frame(wanted.back()));
            ASSERT_TRUE(sender.send_frame(frame_to_b(50, seed++, OTHER_ETHERTYPE)));
        }
        wait_until_received(handle, 6);

        program keep_test_frames = field_equals(12, TEST_ETHERTYPE);
        ASSERT_EQ(set_program(handle, keep_test_frames), 0) << pcap_error_text(handle);
        EXPECT_GT(attached_length(handle), 0);
        EXPECT_EQ(linux_state(handle)->filter_in_userspace, 1);
        EXPECT_GT(linux_state(handle)->frames_to_filter, 0);

        for (int i = 0; i < 3; ++i) {
            wanted.push_back(frame_to_b(50, seed++));
            ASSERT_TRUE(sender.send_frame(wanted.back()));
            ASSERT_TRUE(sender.send_frame(frame_to_b(50, seed++, OTHER_ETHERTYPE)));
        }
        collector got;
        watched_loop loop = loop_with_watchdog(handle, 6, &got);
        EXPECT_EQ(loop.result, 0);
        ASSERT_EQ(got.packets.size(), 6u);
        for (size_t i = 0; i < 6; ++i)
            EXPECT_EQ(got.packets[i].data, wanted[i]) << i;

        // The kernel dropped the later frames: they never reached the ring.
        pcap_statistics statistics = {};
        ASSERT_EQ(pcap_stats(handle, &statistics), 0);
        EXPECT_EQ(statistics.received, 9u);
        pcap_close(handle);
    }
}

TEST_F(live_capture, CountdownEndsUserSpaceFiltering)
{
    live_options options;
    options.immediate = 1;
    pcap_t* handle = open_ok(net.b, options);
    ASSERT_NE(handle, nullptr);
    program keep_test_frames = field_equals(12, TEST_ETHERTYPE);
    ASSERT_EQ(set_program(handle, keep_test_frames), 0);
    // Every slot was the kernel's: only the one being filled is left to check.
    EXPECT_EQ(linux_state(handle)->frames_to_filter, 1);
    frame_sender sender(net.index_a);
    bytes frame = frame_to_b(50, 1);
    ASSERT_TRUE(sender.send_frame(frame));
    collector got;
    EXPECT_EQ(loop_with_watchdog(handle, 1, &got).result, 0);
    EXPECT_EQ(linux_state(handle)->filter_in_userspace, 0);
    EXPECT_EQ(linux_state(handle)->frames_to_filter, 0);
    pcap_close(handle);
}

TEST_F(live_capture, UserSpaceFilterAnswersPacketTypeLoads)
{
    // Queued before the filter, so the interpreter decides for these frames.
    live_options options;
    options.immediate = 1;
    pcap_t* handle = open_ok(net.a, options);
    ASSERT_NE(handle, nullptr);
    frame_sender from_a(net.index_a);
    frame_sender from_b(net.index_b);
    bytes out = ethernet_frame(net.mac_b, net.mac_a, TEST_ETHERTYPE, 50, 1);
    bytes in = ethernet_frame(net.mac_a, net.mac_b, TEST_ETHERTYPE, 50, 2);
    ASSERT_TRUE(from_a.send_frame(out));
    ASSERT_TRUE(from_b.send_frame(in));
    ASSERT_TRUE(from_a.send_frame(out));
    ASSERT_TRUE(from_b.send_frame(in));
    wait_until_received(handle, 4);
    program inbound = inbound_only();
    ASSERT_EQ(set_program(handle, inbound), 0);
    collector got;
    EXPECT_EQ(loop_with_watchdog(handle, 2, &got).result, 0);
    ASSERT_EQ(got.packets.size(), 2u);
    EXPECT_EQ(got.packets[0].data, in);
    EXPECT_EQ(got.packets[1].data, in);
    pcap_close(handle);
}

TEST_F(live_capture, CookedProgramsGoToTheKernelRewrittenOrStayInUserSpace)
{
    pcap_t* handle = open_ok("any");
    ASSERT_NE(handle, nullptr);
    struct cooked_case {
        const char* what;
        program instructions;
        bool in_kernel;
    } cases[] = {
        {"protocol field", field_equals(14, TEST_ETHERTYPE), true},
        {"hardware type field", field_equals(2, 1), false},
        {"indirect load below the cooked header",
         {stmt(BPF_LDX | BPF_IMM, 14), stmt(BPF_LD | BPF_H | BPF_IND, 0), jump(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 1),
          stmt(BPF_RET | BPF_K, 0), stmt(BPF_RET | BPF_K, 262144)},
         false},
    };
    for (cooked_case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStderr();
        ASSERT_EQ(set_program(handle, c.instructions), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(attached_length(handle) > 0, c.in_kernel);
        EXPECT_EQ(linux_state(handle)->filter_in_userspace == 0 || linux_state(handle)->frames_to_filter > 0,
                  c.in_kernel);
    }

    // Kept in user space, the program still sees the cooked header.
    frame_sender sender(net.index_a);
    ASSERT_EQ(pcap_setdirection(handle, PCAP_DIRECTION_IN), 0);
    program other_only = field_equals(14, OTHER_ETHERTYPE);
    program indirect = {stmt(BPF_LDX | BPF_IMM, 10), stmt(BPF_LD | BPF_H | BPF_IND, 4),
                        jump(BPF_JMP | BPF_JEQ | BPF_K, OTHER_ETHERTYPE, 0, 1), stmt(BPF_RET | BPF_K, 262144),
                        stmt(BPF_RET | BPF_K, 0)};
    for (program* instructions : {&other_only, &indirect}) {
        ASSERT_EQ(set_program(handle, *instructions), 0);
        bytes wanted = frame_to_b(50, 2, OTHER_ETHERTYPE);
        ASSERT_TRUE(sender.send_frame(frame_to_b(50, 1)));
        ASSERT_TRUE(sender.send_frame(wanted));
        collector got;
        EXPECT_EQ(loop_with_watchdog(handle, 1, &got).result, 0);
        ASSERT_EQ(got.packets.size(), 1u);
        EXPECT_EQ(bytes(got.packets[0].data.begin() + 16, got.packets[0].data.end()),
                  bytes(wanted.begin() + 14, wanted.end()));
    }
    pcap_close(handle);
}

TEST_F(live_capture, FilterErrors)
{
    pcap_t* handle = open_ok(net.b);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(pcap_setfilter(handle, nullptr), -1);
    EXPECT_STREQ(pcap_error_text(handle), "setfilter: No filter specified");
    program invalid = {stmt(BPF_LD | BPF_IMM, 0)};
    EXPECT_EQ(set_program(handle, invalid), -1);
    EXPECT_STREQ(pcap_error_text(handle), "BPF program is not valid");

    // Too long for the kernel: the warning, and user-space filtering.
    program huge(65536, stmt(BPF_LD | BPF_IMM, 0));
    huge.back() = stmt(BPF_RET | BPF_K, 262144);
    testing::internal::CaptureStderr();
    EXPECT_EQ(set_program(handle, huge), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: Filter too complex for kernel\n");
    EXPECT_EQ(linux_state(handle)->filter_in_userspace, 1);
    EXPECT_EQ(attached_length(handle), 0);

    // Longer than the kernel takes, though short enough to be offered.
    program refused(5000, stmt(BPF_LD | BPF_IMM, 0));
    refused.back() = stmt(BPF_RET | BPF_K, 262144);
    testing::internal::CaptureStderr();
    EXPECT_EQ(set_program(handle, refused), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: Kernel filter failed: Invalid argument\n");
    EXPECT_EQ(linux_state(handle)->filter_in_userspace, 1);
    EXPECT_EQ(linux_state(handle)->frames_to_filter, 0);
    EXPECT_EQ(attached_length(handle), 0);
    pcap_close(handle);
}

// --- Without a live handle ---------------------------------------------------

TEST(LinuxFilter, CookedOffsetRewrite)
{
    char errbuf[PCAP_ERRBUF_SIZE];
    pcap_t* handle = pcap_create("unused0", errbuf);
    ASSERT_NE(handle, nullptr);
    linux_state(handle)->cooked = 1;
    constexpr uint16_t LD_H_ABS = BPF_LD | BPF_H | BPF_ABS;
    constexpr uint16_t LD_W_IND = BPF_LD | BPF_W | BPF_IND;
    const struct {
        int link_type;
        uint16_t opcode;
        uint32_t k;
        int result;
        uint32_t rewritten;
    } cases[] = {
        {DLT_LINUX_SLL2, LD_H_ABS, 24, 0, 4},
        {DLT_LINUX_SLL2, LD_H_ABS, 20, 0, 0},
        {DLT_LINUX_SLL2, LD_H_ABS, 0, 0, 0xfffff000},
        {DLT_LINUX_SLL2, LD_H_ABS, 4, 0, 0xfffff008},
        {DLT_LINUX_SLL2, LD_H_ABS, 10, 0, 0xfffff004},
        {DLT_LINUX_SLL2, LD_H_ABS, 19, -1, 19},
        {DLT_LINUX_SLL, LD_H_ABS, 16, 0, 0},
        {DLT_LINUX_SLL, LD_H_ABS, 0, 0, 0xfffff004},
        {DLT_LINUX_SLL, LD_H_ABS, 14, 0, 0xfffff000},
        {DLT_LINUX_SLL, LD_H_ABS, 3, -1, 3},
        {DLT_LINUX_SLL, LD_H_ABS, 0xfffff02c, 0, 0xfffff02c},
        {DLT_LINUX_SLL, LD_H_ABS, 0xffe00000, 0, 0xffe00000},
        {DLT_LINUX_SLL, LD_W_IND, 20, 0, 4},
        {DLT_LINUX_SLL, LD_W_IND, 0, -1, 0},
        {DLT_LINUX_SLL2, LD_W_IND, 4, -1, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.link_type << " opcode " << c.opcode << " k " << c.k);
        handle->link_type = c.link_type;
        bpf_instruction instruction = {c.opcode, 0, 0, c.k};
        EXPECT_EQ(fix_cooked_offset(handle, &instruction), c.result);
        EXPECT_EQ(instruction.k, c.rewritten);
    }
    pcap_close(handle);
}

TEST(LinuxFilter, InterpreterAnswersLinkAncillaryLoads)
{
    const uint8_t packet[4] = {1, 2, 3, 4};
    vlan_aux_data frame = {};
    frame.link_info = 1;
    frame.protocol = 0x0800;
    frame.packet_type = 4;
    frame.interface_index = 7;
    vlan_aux_data vlan_only = {1, 5};
    // Each program adds 1 to what it loaded, which tells a rejection (0)
    // from a loaded 0.
    const struct {
        uint16_t opcode;
        uint32_t k;
        const vlan_aux_data* aux;
        uint32_t result;
    } cases[] = {
        {BPF_LD | BPF_H | BPF_ABS, BPF_AUX_PROTOCOL, &frame, 0x0801},
        {BPF_LD | BPF_H | BPF_ABS, BPF_AUX_PACKET_TYPE, &frame, 5},
        {BPF_LD | BPF_B | BPF_ABS, BPF_AUX_PACKET_TYPE, &frame, 5},
        {BPF_LD | BPF_W | BPF_ABS, BPF_AUX_INTERFACE_INDEX, &frame, 8},
        {BPF_LD | BPF_W | BPF_ABS, BPF_AUX_INTERFACE_INDEX, &vlan_only, 0},
        {BPF_LD | BPF_W | BPF_ABS, BPF_AUX_INTERFACE_INDEX, nullptr, 0},
        {BPF_LD | BPF_W | BPF_ABS, 0xfffff00c, &frame, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "k " << std::hex << c.k);
        const bpf_instruction instructions[] = {stmt(c.opcode, c.k), stmt(BPF_ALU | BPF_ADD | BPF_K, 1),
                                                stmt(BPF_RET | BPF_A, 0)};
        EXPECT_EQ(bpf_run_with_aux(instructions, packet, 4, 4, c.aux), c.result);
    }
}
