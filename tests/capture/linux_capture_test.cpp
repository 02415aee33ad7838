// Live capture on a veth pair in a namespace of the test's own.
#include "tests/capture/linux_test_support.h"

#include <arpa/inet.h>
#include <csignal>
#include <poll.h>
#include <pthread.h>

using namespace live_test;

namespace
{

// Sends the frames from a, then reads them on b with pcap_loop.
std::vector<captured_packet> send_and_capture(pcap_t* handle, const frame_sender& sender,
                                              const std::vector<bytes>& frames, int expected)
{
    for (const bytes& frame : frames)
        EXPECT_TRUE(sender.send_frame(frame));
    collector got;
    watched_loop loop = loop_with_watchdog(handle, expected, &got);
    EXPECT_EQ(loop.result, 0) << pcap_error_text(handle);
    EXPECT_FALSE(loop.watchdog_fired);
    return got.packets;
}

// The interface's promiscuity count (memberships, not only the flag a user
// sets), as iproute2 reports it.
int promiscuity(const std::string& device)
{
    FILE* output = popen(("ip -d link show dev " + device).c_str(), "r");
    if (output == nullptr)
        return -1;
    char text[4096];
    size_t length = fread(text, 1, sizeof text - 1, output);
    pclose(output);
    text[length] = '\0';
    const char* found = strstr(text, "promiscuity ");
    return found != nullptr ? atoi(found + strlen("promiscuity ")) : -1;
}

bytes vlan_tagged(const bytes& frame, uint16_t tpid, uint16_t tci)
{
    bytes tagged(frame.begin(), frame.begin() + 12);
    tagged.push_back(static_cast<uint8_t>(tpid >> 8));
    tagged.push_back(static_cast<uint8_t>(tpid));
    tagged.push_back(static_cast<uint8_t>(tci >> 8));
    tagged.push_back(static_cast<uint8_t>(tci));
    tagged.insert(tagged.end(), frame.begin() + 12, frame.end());
    return tagged;
}

} // namespace

TEST_F(live_capture, FramesArriveByteForByteInBothRingVersions)
{
    struct ring_case {
        const char* what;
        int immediate;
        int expected_version;
        int precision;
    } cases[] = {
        {"TPACKET_V3 by default", 0, RING_VERSION_V3, PCAP_TSTAMP_PRECISION_MICRO},
        {"TPACKET_V2 in immediate mode", 1, RING_VERSION_V2, PCAP_TSTAMP_PRECISION_NANO},
    };
    frame_sender sender(net.index_a);
    for (const ring_case& c : cases) {
        SCOPED_TRACE(c.what);
        live_options options;
        options.immediate = c.immediate;
        options.precision = c.precision;
        pcap_t* handle = open_ok(net.b, options);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(linux_state(handle)->ring_version, c.expected_version);
        EXPECT_EQ(pcap_datalink(handle), DLT_EN10MB);
        std::vector<bytes> frames = {frame_to_b(46, 1), frame_to_b(1500, 2), frame_to_b(200, 3)};
        auto packets = send_and_capture(handle, sender, frames, 3);
        ASSERT_EQ(packets.size(), 3u);
        const int64_t second = c.precision == PCAP_TSTAMP_PRECISION_NANO ? 1000000000 : 1000000;
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(packets[i].data, frames[i]) << "frame " << i;
            EXPECT_EQ(packets[i].header.original_length, frames[i].size());
            EXPECT_GT(packets[i].header.seconds, 1600000000);
            EXPECT_GE(packets[i].header.subseconds, 0);
            EXPECT_LT(packets[i].header.subseconds, second);
        }
        pcap_close(handle);
    }
}

TEST_F(live_capture, SnapshotLengthCutsTheFrame)
{
    live_options options;
    options.snaplen = 100;
    pcap_t* handle = open_ok(net.b, options);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(pcap_snapshot(handle), 100);
    frame_sender sender(net.index_a);
    bytes frame = frame_to_b(1000, 9);
    auto packets = send_and_capture(handle, sender, {frame}, 1);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].header.captured_length, 100u);
    EXPECT_EQ(packets[0].header.original_length, frame.size());
    EXPECT_EQ(packets[0].data, bytes(frame.begin(), frame.begin() + 100));
    pcap_close(handle);
}

TEST_F(live_capture, InjectedFramesReachThePeer)
{
    pcap_t* sender = open_ok(net.a);
    pcap_t* receiver = open_ok(net.b);
    ASSERT_NE(sender, nullptr);
    ASSERT_NE(receiver, nullptr);
    bytes frame = frame_to_b(80, 4);
    EXPECT_EQ(pcap_inject_packet(sender, frame.data(), frame.size()), static_cast<int>(frame.size()));
    EXPECT_EQ(pcap_send_packet(sender, frame.data(), static_cast<int>(frame.size())), 0);
    collector got;
    watched_loop loop = loop_with_watchdog(receiver, 2, &got);
    EXPECT_EQ(loop.result, 0);
    ASSERT_EQ(got.packets.size(), 2u);
    EXPECT_EQ(got.packets[0].data, frame);
    EXPECT_EQ(got.packets[1].data, frame);
    pcap_close(sender);
    pcap_close(receiver);
}

TEST_F(live_capture, AnyDeviceDeliversCookedHeaders)
{
    int status = 0;
    live_options options;
    options.promisc = 1;
    pcap_t* handle = open_live("any", options, &status);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(status, PCAP_WARNING_PROMISC_NOT_SUPPORTED);
    EXPECT_STREQ(pcap_error_text(handle), "Promiscuous mode not supported on the \"any\" device");
    int* types = nullptr;
    ASSERT_EQ(pcap_list_datalinks(handle, &types), 2);
    EXPECT_EQ(types[0], DLT_LINUX_SLL);
    EXPECT_EQ(types[1], DLT_LINUX_SLL2);
    pcap_free_datalinks(types);
    uint8_t byte = 0;
    EXPECT_EQ(pcap_inject_packet(handle, &byte, 1), -1);
    EXPECT_STREQ(pcap_error_text(handle), "Sending packets isn't supported on the \"any\" device");

    frame_sender sender(net.index_a);
    bytes frame = frame_to_b(64, 5);
    // The frame leaves a and arrives at b: two copies, each with its own header.
    auto packets = send_and_capture(handle, sender, {frame}, 2);
    ASSERT_EQ(packets.size(), 2u);
    const bytes payload(frame.begin() + 14, frame.end());
    for (const captured_packet& packet : packets) {
        ASSERT_EQ(packet.data.size(), 16 + payload.size());
        EXPECT_EQ(bytes(packet.data.begin() + 16, packet.data.end()), payload);
        EXPECT_EQ(packet.data[2] << 8 | packet.data[3], 1); // Ethernet
        EXPECT_EQ(packet.data[4] << 8 | packet.data[5], 6); // address length
        EXPECT_EQ(packet.data[14] << 8 | packet.data[15], TEST_ETHERTYPE);
        EXPECT_EQ(packet.header.original_length, 16 + payload.size());
    }
    EXPECT_EQ(packets[0].data[1], PACKET_OUTGOING);
    EXPECT_EQ(bytes(packets[0].data.begin() + 6, packets[0].data.begin() + 12), bytes(net.mac_a, net.mac_a + 6));
    EXPECT_EQ(packets[1].data[1], PACKET_HOST);

    ASSERT_EQ(pcap_set_datalink(handle, DLT_LINUX_SLL2), 0);
    packets = send_and_capture(handle, sender, {frame}, 2);
    ASSERT_EQ(packets.size(), 2u);
    const int indexes[] = {net.index_a, net.index_b};
    const int packet_types[] = {PACKET_OUTGOING, PACKET_HOST};
    for (size_t i = 0; i < 2; ++i) {
        const bytes& data = packets[i].data;
        ASSERT_EQ(data.size(), 20 + payload.size());
        EXPECT_EQ(data[0] << 8 | data[1], TEST_ETHERTYPE);
        EXPECT_EQ(data[2] << 8 | data[3], 0);
        EXPECT_EQ(static_cast<int>(uint32_t(data[4]) << 24 | data[5] << 16 | data[6] << 8 | data[7]), indexes[i]);
        EXPECT_EQ(data[8] << 8 | data[9], 1);
        EXPECT_EQ(data[10], packet_types[i]);
        EXPECT_EQ(data[11], 6);
        EXPECT_EQ(bytes(data.begin() + 12, data.begin() + 18), bytes(net.mac_a, net.mac_a + 6));
        EXPECT_EQ(bytes(data.begin() + 20, data.end()), payload);
    }
    pcap_close(handle);
}

TEST_F(live_capture, PromiscuousMembershipFollowsTheOption)
{
    for (int promisc : {0, 1}) {
        SCOPED_TRACE(promisc ? "promiscuous" : "-p");
        live_options options;
        options.promisc = promisc;
        pcap_t* handle = open_ok(net.b, options);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(promiscuity(net.b), promisc);
        pcap_statistics statistics = {};
        EXPECT_EQ(pcap_stats(handle, &statistics), 0);
        pcap_close(handle);
        EXPECT_EQ(promiscuity(net.b), 0);
    }
}

TEST_F(live_capture, DirectionKeepsInboundOrOutboundFrames)
{
    frame_sender from_a(net.index_a);
    frame_sender from_b(net.index_b);
    struct direction_case {
        int direction;
        const char* expected; // sources of the frames kept, in order
    } cases[] = {
        {PCAP_DIRECTION_INOUT, "aabb"},
        {PCAP_DIRECTION_IN, "bb"},
        {PCAP_DIRECTION_OUT, "aa"},
    };
    for (const direction_case& c : cases) {
        SCOPED_TRACE(c.direction);
        // Capture on a: frames sent from a are outgoing, those from b incoming.
        pcap_t* handle = open_ok(net.a);
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(pcap_setdirection(handle, c.direction), 0);
        bytes out = ethernet_frame(net.mac_b, net.mac_a, TEST_ETHERTYPE, 50, 0xa0);
        bytes in = ethernet_frame(net.mac_a, net.mac_b, TEST_ETHERTYPE, 50, 0xb0);
        EXPECT_TRUE(from_a.send_frame(out));
        EXPECT_TRUE(from_a.send_frame(out));
        EXPECT_TRUE(from_b.send_frame(in));
        EXPECT_TRUE(from_b.send_frame(in));
        collector got;
        const int expected = static_cast<int>(strlen(c.expected));
        watched_loop loop = loop_with_watchdog(handle, expected, &got);
        EXPECT_EQ(loop.result, 0);
        std::string sources;
        for (const captured_packet& packet : got.packets)
            sources += packet.data == out ? 'a' : packet.data == in ? 'b' : '?';
        EXPECT_EQ(sources, c.expected);
        pcap_close(handle);
    }
}

TEST_F(live_capture, VlanTagIsPutBackInPlace)
{
    frame_sender sender(net.index_a);
    bytes frame = vlan_tagged(frame_to_b(60, 6), 0x8100, 0x2064);
    for (int immediate : {0, 1}) {
        SCOPED_TRACE(immediate ? "TPACKET_V2" : "TPACKET_V3");
        live_options options;
        options.immediate = immediate;
        pcap_t* handle = open_ok(net.b, options);
        ASSERT_NE(handle, nullptr);
        auto packets = send_and_capture(handle, sender, {frame}, 1);
        ASSERT_EQ(packets.size(), 1u);
        EXPECT_EQ(packets[0].data, frame);
        EXPECT_EQ(packets[0].header.original_length, frame.size());
        pcap_close(handle);
    }

    // Second cooked format: the tag stays out, the protocol is the inner one.
    pcap_t* any = open_ok("any");
    ASSERT_NE(any, nullptr);
    ASSERT_EQ(pcap_set_datalink(any, DLT_LINUX_SLL2), 0);
    ASSERT_EQ(pcap_setdirection(any, PCAP_DIRECTION_IN), 0);
    auto packets = send_and_capture(any, sender, {frame}, 1);
    ASSERT_EQ(packets.size(), 1u);
    const bytes& data = packets[0].data;
    ASSERT_EQ(data.size(), 20 + frame.size() - 18);
    EXPECT_EQ(data[0] << 8 | data[1], TEST_ETHERTYPE);
    EXPECT_EQ(bytes(data.begin() + 20, data.end()), bytes(frame.begin() + 18, frame.end()));
    pcap_close(any);
}

TEST_F(live_capture, StatisticsCountKernelDropsOfATinyRing)
{
    live_options options;
    options.immediate = 1;
    options.snaplen = 128;
    options.buffer_size = 4096;
    pcap_t* handle = open_ok(net.b, options);
    ASSERT_NE(handle, nullptr);
    const int slots = handle->bytes_left;
    ASSERT_GT(slots, 0);
    ASSERT_LT(slots, 100);
    frame_sender sender(net.index_a);
    const int burst = 300;
    for (int i = 0; i < burst; ++i)
        ASSERT_TRUE(sender.send_frame(frame_to_b(46, static_cast<uint8_t>(i))));

    // Counted as they reach the socket: wait (bounded) until all have.
    pcap_statistics statistics = {};
    for (int i = 0; i < 300 && statistics.received < burst; ++i) {
        ASSERT_EQ(pcap_stats(handle, &statistics), 0);
        if (statistics.received < burst)
            usleep(10000);
    }
    EXPECT_EQ(statistics.received, static_cast<uint32_t>(burst));
    EXPECT_EQ(statistics.dropped, static_cast<uint32_t>(burst - slots));
    EXPECT_EQ(statistics.interface_dropped, 0u);

    // What the ring held is still delivered, the first frames of the burst.
    collector got;
    watched_loop loop = loop_with_watchdog(handle, slots, &got);
    EXPECT_EQ(loop.result, 0);
    ASSERT_EQ(got.packets.size(), static_cast<size_t>(slots));
    EXPECT_EQ(got.packets[0].data, frame_to_b(46, 0));
    pcap_close(handle);
}

namespace
{

pcap_t* signalled_handle;

void break_on_signal(int)
{
    pcap_breakloop(signalled_handle);
}

} // namespace

TEST_F(live_capture, BreakFromASignalHandlerEndsTheLoopAtOnce)
{
    for (int immediate : {0, 1}) {
        SCOPED_TRACE(immediate ? "TPACKET_V2" : "TPACKET_V3");
        live_options options;
        options.immediate = immediate;
        options.timeout_ms = immediate ? 0 : 20; // TPACKET_V2 waits without limit: only the break ends it
        pcap_t* handle = open_ok(net.b, options);
        ASSERT_NE(handle, nullptr);
        signalled_handle = handle;
        struct sigaction action = {};
        struct sigaction previous = {};
        action.sa_handler = break_on_signal;
        action.sa_flags = SA_RESTART; // poll is not restarted; the wake-up must not rely on EINTR either
        sigaction(SIGUSR1, &action, &previous);

        const pthread_t loop_thread = pthread_self();
        std::thread signaller([loop_thread] {
            usleep(100000);
            pthread_kill(loop_thread, SIGUSR1);
        });
        collector got;
        watched_loop loop = loop_with_watchdog(handle, -1, &got, 5000);
        signaller.join();
        EXPECT_EQ(loop.result, PCAP_ERROR_BREAK);
        EXPECT_FALSE(loop.watchdog_fired);
        EXPECT_EQ(handle->break_loop, 0);
        sigaction(SIGUSR1, &previous, nullptr);

        // The wake-up the break left behind does not end the next loop.
        frame_sender sender(net.index_a);
        bytes frame = frame_to_b(60, 8);
        got.packets.clear();
        auto packets = send_and_capture(handle, sender, {frame}, 1);
        ASSERT_EQ(packets.size(), 1u);
        EXPECT_EQ(packets[0].data, frame);

        // A break asked for before the loop starts ends it before any wait.
        pcap_breakloop(handle);
        loop = loop_with_watchdog(handle, -1, &got, 5000);
        EXPECT_EQ(loop.result, PCAP_ERROR_BREAK);
        EXPECT_FALSE(loop.watchdog_fired);
        pcap_close(handle);
    }
}

TEST_F(live_capture, InterfaceTakenDownThenDeleted)
{
    for (int immediate : {0, 1}) {
        SCOPED_TRACE(immediate ? "TPACKET_V2" : "TPACKET_V3");
        live_options options;
        options.immediate = immediate;
        pcap_t* handle = open_ok(net.b, options);
        ASSERT_NE(handle, nullptr);
        // The loop waits through the interface going down; deleting it ends
        // the loop with an error.
        std::thread operator_thread([this] {
            usleep(100000);
            run_quietly("ip link set " + net.b + " down");
            usleep(200000);
            run_quietly("ip link del " + net.b);
        });
        collector got;
        watched_loop loop = loop_with_watchdog(handle, -1, &got, 5000);
        operator_thread.join();
        EXPECT_FALSE(loop.watchdog_fired);
        EXPECT_EQ(loop.result, -1);
        EXPECT_STREQ(pcap_error_text(handle), "The interface disappeared");
        EXPECT_NE(pcap_required_select_timeout(handle), nullptr);
        pcap_close(handle);
        if (!immediate) {
            // Both ends went with the pair; make a new one for the next round.
            ASSERT_TRUE(run_quietly("ip link add " + net.a + " type veth peer name " + net.b));
            ASSERT_TRUE(run_quietly("ip link set " + net.a + " up"));
            ASSERT_TRUE(run_quietly("ip link set " + net.b + " up"));
            ASSERT_EQ(net.wait_for_carrier(), "");
        }
    }
}

TEST_F(live_capture, InterfaceThatComesBackUpKeepsCapturing)
{
    pcap_t* handle = open_ok(net.b);
    ASSERT_NE(handle, nullptr);
    frame_sender sender(net.index_a);
    bytes frame = frame_to_b(60, 7);
    std::thread operator_thread([&] {
        usleep(50000);
        run_quietly("ip link set " + net.b + " down");
        usleep(100000);
        run_quietly("ip link set " + net.b + " up");
        net.wait_for_carrier();
        sender.send_frame(frame);
    });
    collector got;
    watched_loop loop = loop_with_watchdog(handle, 1, &got, 5000);
    operator_thread.join();
    EXPECT_EQ(loop.result, 0) << pcap_error_text(handle);
    ASSERT_EQ(got.packets.size(), 1u);
    EXPECT_EQ(got.packets[0].data, frame);
    EXPECT_EQ(pcap_required_select_timeout(handle), nullptr);
    pcap_close(handle);
}

TEST_F(live_capture, NextPacketKeepsItsOwnCopy)
{
    live_options options;
    options.immediate = 1;
    pcap_t* handle = open_ok(net.b, options);
    ASSERT_NE(handle, nullptr);
    frame_sender sender(net.index_a);
    bytes first = frame_to_b(60, 1);
    bytes second = frame_to_b(60, 2);
    ASSERT_TRUE(sender.send_frame(first));
    ASSERT_TRUE(sender.send_frame(second));
    pcap_packet_header header = {};
    const uint8_t* data = pcap_next_packet(handle, &header);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(bytes(data, data + header.captured_length), first);
    // The ring slot went back to the kernel; the copy stays readable.
    pcap_packet_header* fetched_header = nullptr;
    const uint8_t* fetched = nullptr;
    ASSERT_EQ(pcap_fetch_packet(handle, &fetched_header, &fetched), 1);
    EXPECT_EQ(bytes(fetched, fetched + fetched_header->captured_length), second);
    pcap_close(handle);
}

TEST_F(live_capture, NonBlockingReadsReturnAtOnce)
{
    pcap_t* handle = open_ok(net.b);
    ASSERT_NE(handle, nullptr);
    char errbuf[PCAP_ERRBUF_SIZE] = {};
    EXPECT_EQ(pcap_get_nonblocking(handle, errbuf), 0);
    ASSERT_EQ(pcap_set_nonblocking(handle, 1, errbuf), 0);
    EXPECT_EQ(pcap_get_nonblocking(handle, errbuf), 1);
    EXPECT_EQ(linux_state(handle)->wakeup_fd, -1);
    EXPECT_EQ(linux_state(handle)->poll_timeout, 0);
    collector got;
    EXPECT_EQ(pcap_read_packets(handle, -1, collector::callback, &got), 0);

    frame_sender sender(net.index_a);
    bytes frame = frame_to_b(60, 3);
    ASSERT_TRUE(sender.send_frame(frame));
    // Bounded: the kernel hands the block over within its short timeout.
    pollfd wait = {pcap_selectable_descriptor(handle), POLLIN, 0};
    for (int i = 0; i < 100 && got.packets.empty(); ++i) {
        poll(&wait, 1, 20);
        ASSERT_GE(pcap_read_packets(handle, -1, collector::callback, &got), 0);
    }
    ASSERT_EQ(got.packets.size(), 1u);
    EXPECT_EQ(got.packets[0].data, frame);

    ASSERT_EQ(pcap_set_nonblocking(handle, 0, errbuf), 0);
    EXPECT_EQ(pcap_get_nonblocking(handle, errbuf), 0);
    EXPECT_GE(linux_state(handle)->wakeup_fd, 0);
    EXPECT_EQ(linux_state(handle)->timeout, 20);
    pcap_close(handle);
}

TEST_F(live_capture, EveryDescriptorIsCloseOnExec)
{
    pcap_t* handle = open_ok(net.b);
    ASSERT_NE(handle, nullptr);
    for (int descriptor : {handle->descriptor, linux_state(handle)->wakeup_fd}) {
        ASSERT_GE(descriptor, 0);
        EXPECT_TRUE(fcntl(descriptor, F_GETFD) & FD_CLOEXEC) << descriptor;
    }
    pcap_close(handle);
}

namespace
{

// Collects, and asks for a break once it holds `break_after` packets.
struct breaking_collector : collector {
    pcap_t* handle = nullptr;
    size_t break_after = 0;

    static void callback(void* user, const pcap_packet_header* header, const uint8_t* data)
    {
        auto* self = static_cast<breaking_collector*>(static_cast<collector*>(user));
        collector::callback(user, header, data);
        if (self->packets.size() == self->break_after)
            pcap_breakloop(self->handle);
    }
};

} // namespace

// With frames queued in the ring: a break ends the loop after the packet
// being handled; a stop after the queued packets first takes them all.
TEST_F(live_capture, BreakEndsAfterThePacketAStopAfterTheQueuedOnes)
{
    enum asked_before { NOTHING, STOP, STOP_THEN_BREAK };
    struct stop_case {
        const char* what;
        int immediate;
        asked_before before; // of the loop
        int count;           // of the loop
        int break_after;     // pcap_breakloop from the callback, 0 none
        size_t expected;     // packets the loop delivers
    } cases[] = {
        {"TPACKET_V3: a break from the first callback", 0, NOTHING, -1, 1, 1},
        {"TPACKET_V2: a break from the first callback", 1, NOTHING, -1, 1, 1},
        {"TPACKET_V3: a stop takes the block the kernel is still filling", 0, STOP, -1, 0, 100},
        {"TPACKET_V2: a stop takes the frames already handed over", 1, STOP, -1, 0, 100},
        {"TPACKET_V3: the count still ends a stop", 0, STOP, 30, 0, 30},
        {"TPACKET_V3: a break during a stop ends it after that packet", 0, STOP, -1, 40, 40},
        {"TPACKET_V2: a break during a stop ends it after that packet", 1, STOP, -1, 40, 40},
        // TPACKET_V2 looks for a break after each frame, TPACKET_V3 before.
        {"TPACKET_V3: a break after the stop overrides it", 0, STOP_THEN_BREAK, -1, 0, 0},
        {"TPACKET_V2: a break after the stop overrides it", 1, STOP_THEN_BREAK, -1, 0, 1},
    };
    constexpr int sent = 100;
    frame_sender sender(net.index_a);
    std::vector<bytes> frames;
    for (int i = 0; i < sent; ++i)
        frames.push_back(frame_to_b(60, static_cast<uint8_t>(i)));
    for (const stop_case& c : cases) {
        SCOPED_TRACE(c.what);
        live_options options;
        options.immediate = c.immediate;
        // As the driver asks when it writes a file: the kernel keeps a
        // partly filled block for up to a second.
        options.timeout_ms = 1000;
        options.snaplen = 128; // TPACKET_V2 frames small enough for a ring of them all
        pcap_t* handle = open_ok(net.b, options);
        ASSERT_NE(handle, nullptr);
        for (const bytes& frame : frames)
            ASSERT_TRUE(sender.send_frame(frame));
        wait_until_received(handle, sent);

        if (c.before != NOTHING)
            pcap_breakloop_after_queued(handle);
        if (c.before == STOP_THEN_BREAK)
            pcap_breakloop(handle);
        breaking_collector got;
        got.handle = handle;
        got.break_after = static_cast<size_t>(c.break_after);
        // The kernel hands its block over within two timeouts.
        watched_loop loop = loop_with_watchdog(handle, c.count, &got, 5000, breaking_collector::callback);
        EXPECT_EQ(loop.result, PCAP_ERROR_BREAK);
        EXPECT_FALSE(loop.watchdog_fired);
        EXPECT_EQ(handle->break_loop, 0);
        EXPECT_EQ(handle->break_after_queued, 0);
        ASSERT_EQ(got.packets.size(), c.expected);

        // What the loop left stays in the ring for the next one.
        collector rest;
        if (c.expected < sent) {
            watched_loop next = loop_with_watchdog(handle, static_cast<int>(sent - c.expected), &rest, 5000);
            EXPECT_EQ(next.result, 0);
        }
        got.packets.insert(got.packets.end(), rest.packets.begin(), rest.packets.end());
        ASSERT_EQ(got.packets.size(), static_cast<size_t>(sent));
        for (int i = 0; i < sent; ++i)
            EXPECT_EQ(got.packets[i].data, frames[i]) << "frame " << i;
        pcap_statistics statistics = {};
        ASSERT_EQ(pcap_stats(handle, &statistics), 0);
        EXPECT_EQ(statistics.received, static_cast<uint32_t>(sent));
        EXPECT_EQ(statistics.dropped, 0u);
        pcap_close(handle);
    }
}

TEST_F(live_capture, StopAfterTheRingFilledUpAgreesWithTheCounts)
{
    live_options options;
    options.timeout_ms = 3000;
    pcap_t* handle = open_ok(net.b, options);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(linux_state(handle)->ring_version, RING_VERSION_V3);
    frame_sender sender(net.index_a);
    // Far more than the ring's blocks hold: the kernel stops at a full ring.
    constexpr int sent = 4000;
    for (int i = 0; i < sent; ++i)
        ASSERT_TRUE(sender.send_frame(frame_to_b(1000, static_cast<uint8_t>(i))));
    wait_until_received(handle, sent);

    pcap_breakloop_after_queued(handle);
    collector got;
    // Every block given back looks empty until the kernel fills it again, so
    // the stop does not sit out the block timeout for nothing.
    watched_loop loop = loop_with_watchdog(handle, -1, &got, 2000);
    EXPECT_EQ(loop.result, PCAP_ERROR_BREAK);
    EXPECT_FALSE(loop.watchdog_fired);
    pcap_statistics statistics = {};
    ASSERT_EQ(pcap_stats(handle, &statistics), 0);
    EXPECT_EQ(statistics.received, static_cast<uint32_t>(sent));
    EXPECT_GT(statistics.dropped, 0u);
    EXPECT_EQ(got.packets.size() + statistics.dropped, static_cast<size_t>(sent));
    for (size_t i = 0; i < got.packets.size(); ++i)
        ASSERT_EQ(got.packets[i].data, frame_to_b(1000, static_cast<uint8_t>(i))) << "frame " << i;
    pcap_close(handle);
}
