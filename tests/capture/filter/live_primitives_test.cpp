// The kernel and the library's interpreter give the same verdicts for the
// primitives that read what only the live capture knows: removed VLAN tags,
// the packet's direction and its interface.
#include "tests/capture/linux_test_support.h"

#include "capture/filter/filter.h"

#include <linux/filter.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace live_test;

namespace
{

class FilterLive : public live_capture
{
  protected:
    // Frames a sends to b arrive inbound on b; frames b sends leave it.
    std::vector<bytes> frames_from(const uint8_t* destination, const uint8_t* source, uint8_t seed) const
    {
        auto tagged = [&](std::vector<std::pair<uint16_t, uint16_t>> tags, uint16_t type, uint8_t n) {
            bytes frame = ethernet_frame(destination, source, type, 46, static_cast<uint8_t>(seed + n));
            size_t at = 12;
            for (auto [tpid, tci] : tags) {
                bytes tag = {uint8_t(tpid >> 8), uint8_t(tpid), uint8_t(tci >> 8), uint8_t(tci)};
                frame.insert(frame.begin() + static_cast<long>(at), tag.begin(), tag.end());
                at += 4;
            }
            // An IPv4 version and header length for the frames that claim IPv4.
            if (type == 0x0800)
                frame[at + 2] = 0x45;
            return frame;
        };
        return {
            tagged({}, 0x0800, 1),
            tagged({{0x8100, 0x2064}}, 0x0800, 2),
            tagged({{0x8100, 200}}, 0x0800, 3),
            tagged({{0x8100, 100}}, 0x0806, 4),
            tagged({{0x88a8, 5}, {0x8100, 100}}, 0x0800, 5),
            tagged({}, TEST_ETHERTYPE, 6),
        };
    }

    // The kernel decides when the program is attached before the frames come.
    std::vector<bytes> kernel_verdicts(const std::string& expression, size_t expected)
    {
        return capture(expression, expected, true);
    }

    // Frames already queued when the program arrives are judged in user space.
    std::vector<bytes> interpreter_verdicts(const std::string& expression, size_t expected)
    {
        return capture(expression, expected, false);
    }

  private:
    std::vector<bytes> capture(const std::string& expression, size_t expected, bool filter_first)
    {
        live_options options;
        options.immediate = 1;
        pcap_t* handle = open_ok(net.b, options);
        if (handle == nullptr)
            return {};
        filter_program program = {0, nullptr};
        if (pcap_compile(handle, &program, expression.c_str(), 1, 0xffffffff) != 0) {
            ADD_FAILURE() << expression << ": " << pcap_error_text(handle);
            pcap_close(handle);
            return {};
        }
        if (filter_first) {
            EXPECT_EQ(pcap_setfilter(handle, &program), 0) << pcap_error_text(handle);
        }
        send_all();
        if (!filter_first) {
            wait_until_received(handle, 12);
            EXPECT_EQ(pcap_setfilter(handle, &program), 0) << pcap_error_text(handle);
            EXPECT_GT(linux_state(handle)->frames_to_filter, 0) << expression;
        } else {
            // The kernel holds the program (its length is reported back).
            EXPECT_GT(attached_length(handle), 0) << expression << ": the kernel refused it";
        }
        pcap_freecode(&program);
        collector got;
        if (expected > 0) {
            EXPECT_FALSE(loop_with_watchdog(handle, static_cast<int>(expected), &got).watchdog_fired) << expression;
        }
        // Nothing beyond the expected frames (bounded wait).
        collector extra;
        loop_with_watchdog(handle, 1, &extra, 200);
        for (captured_packet& p : extra.packets)
            got.packets.push_back(p);
        pcap_close(handle);
        // Inbound frames reach the socket from the receive queue, outbound ones
        // as they are sent: their interleaving is not fixed.
        std::vector<bytes> frames;
        for (captured_packet& p : got.packets)
            frames.push_back(p.data);
        std::sort(frames.begin(), frames.end());
        return frames;
    }

    void send_all()
    {
        frame_sender from_a(net.index_a);
        frame_sender from_b(net.index_b);
        for (const bytes& frame : frames_from(net.mac_b, net.mac_a, 0x10))
            ASSERT_TRUE(from_a.send_frame(frame));
        for (const bytes& frame : frames_from(net.mac_a, net.mac_b, 0x20))
            ASSERT_TRUE(from_b.send_frame(frame));
    }
};

} // namespace

TEST_F(FilterLive, KernelAndInterpreterAgree)
{
    {
        live_options options;
        pcap_t* probe = open_ok(net.b, options);
        ASSERT_NE(probe, nullptr);
        // Linux reports removed tags to filters since long before any kernel
        // this runs on; without it the first 'vlan' would not be the
        // ancillary form this test is about.
        EXPECT_NE(probe->codegen_flags & PCAP_CODEGEN_VLAN_AUX, 0u);
        pcap_close(probe);
    }
    std::string on_b = "ifindex " + std::to_string(net.index_b);
    std::string on_a = "ifindex " + std::to_string(net.index_a);
    struct row {
        std::string expression;
        size_t matches; // of the 6 frames sent each way
    };
    const std::vector<row> rows = {
        {"vlan", 8},
        {"vlan 100", 4},
        {"vlan 100 and ip", 2},
        {"vlan and vlan 100 and ip", 2},
        {"not vlan", 4},
        {"inbound", 6},
        {"outbound", 6},
        {"inbound and vlan 100", 2},
        {"outbound and not vlan", 2},
        {"vlan 200 or inbound", 7},
        {on_b, 12},
        {on_a, 0},
    };
    for (const row& r : rows) {
        std::vector<bytes> kernel = kernel_verdicts(r.expression, r.matches);
        std::vector<bytes> interpreter = interpreter_verdicts(r.expression, r.matches);
        EXPECT_EQ(kernel.size(), r.matches) << r.expression;
        EXPECT_TRUE(kernel == interpreter)
            << r.expression << ": kernel " << kernel.size() << " frames, interpreter " << interpreter.size();
    }
}
