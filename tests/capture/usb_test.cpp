// USB monitor capture against a fake usbmon device: this machine has no USB
// buses, so the device layer is replaced by one that serves the requests and
// the ring from memory.
#include "capture/usb.h"

#include "tests/capture/capture_fixture.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/usbdevice_fs.h>
#include <map>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace
{

using namespace capture_test;

// One usbmon event; the tail holds the isochronous descriptors and the data.
struct usb_event {
    char type = 'C';
    uint8_t transfer = 3;
    uint8_t endpoint = 0x81;
    uint8_t data_flag = 0;
    int64_t seconds = 1000;
    int32_t microseconds = 500;
    uint32_t urb_length = 0;
    uint32_t data_length = 0;
    uint32_t descriptor_count = 0;
    std::vector<uint8_t> tail;
};

std::vector<uint8_t> event_bytes(const usb_event& e, int header_size)
{
    byte_writer w{host_is_big_endian(), {}};
    w.u64(0x1122334455667788).u8(static_cast<uint8_t>(e.type)).u8(e.transfer).u8(e.endpoint).u8(5);
    w.u16(1).u8('-').u8(e.data_flag);
    w.u64(static_cast<uint64_t>(e.seconds)).u32(static_cast<uint32_t>(e.microseconds)).u32(0);
    w.u32(e.urb_length).u32(e.data_length).u64(0);
    if (header_size == USB_MMAPPED_HEADER_SIZE)
        w.u32(0).u32(0).u32(0).u32(e.descriptor_count);
    w.raw(e.tail);
    return w.bytes;
}

uint32_t header_u32(const uint8_t* event, size_t offset)
{
    uint32_t value;
    memcpy(&value, event + offset, sizeof value);
    return value;
}

// What one scripted request does before it answers as the device would.
struct fake_step {
    int error = 0;
    bool break_loop = false; // a signal's pcap_breakloop while the request waits
};

struct probe_node {
    bool opens = true;
    bool device_ok = true;
    bool config_ok = true;
    uint16_t total_length = 34;
    bool whole_ok = true;
    std::vector<usbdevfs_ctrltransfer> requests;
};

struct fake_usbmon {
    std::string dev_directory;
    std::string bus_directory;
    pcap_t* handle = nullptr;

    int open_error = 0;
    int open_flags = 0;
    int descriptor = -1;
    int ring_size_failures = 0;
    std::vector<unsigned long> ring_sizes;
    bool map_fails = false;

    std::vector<uint8_t> ring;
    int unmaps = 0;
    std::vector<uint32_t> offsets; // every event put in the ring, in order
    size_t head = 0;               // events before it are released
    uint32_t next_offset = 0;
    std::deque<fake_step> fetch_script;
    std::vector<std::pair<uint32_t, uint32_t>> fetches; // {wanted, released}
    std::vector<unsigned long> releases;
    int release_error = 0;

    std::deque<std::vector<uint8_t>> single_events;
    std::deque<fake_step> get_script;

    usbmon_statistics statistics = {};
    int statistics_error = 0;

    std::map<std::string, probe_node> nodes;
    std::map<int, std::string> node_descriptors;

    uint32_t add_event(const usb_event& e)
    {
        std::vector<uint8_t> bytes = event_bytes(e, USB_MMAPPED_HEADER_SIZE);
        memcpy(ring.data() + next_offset, bytes.data(), bytes.size());
        offsets.push_back(next_offset);
        uint32_t offset = next_offset;
        next_offset += static_cast<uint32_t>((bytes.size() + 7) & ~size_t(7));
        return offset;
    }

    fake_step next_step(std::deque<fake_step>& script)
    {
        fake_step step;
        if (!script.empty()) {
            step = script.front();
            script.pop_front();
        }
        if (step.break_loop)
            pcap_breakloop(handle);
        return step;
    }
};

fake_usbmon* fake;

int fake_open(const char* path, int flags)
{
    std::string p = path;
    if (p.rfind(fake->dev_directory + "/usbmon", 0) == 0) {
        fake->open_flags = flags;
        if (fake->open_error) {
            errno = fake->open_error;
            return -1;
        }
        fake->descriptor = open("/dev/null", O_RDONLY | O_CLOEXEC);
        return fake->descriptor;
    }
    auto node = fake->nodes.find(p.substr(p.rfind('/') + 1));
    if (node == fake->nodes.end() || !node->second.opens) {
        errno = EACCES;
        return -1;
    }
    int descriptor = open("/dev/null", O_RDWR | O_CLOEXEC);
    fake->node_descriptors[descriptor] = node->first;
    return descriptor;
}

int control_transfer(int descriptor, usbdevfs_ctrltransfer* transfer)
{
    probe_node& node = fake->nodes[fake->node_descriptors[descriptor]];
    node.requests.push_back(*transfer);
    bool ok = false;
    switch (node.requests.size()) {
    case 1:
        ok = node.device_ok;
        break;
    case 2:
        ok = node.config_ok;
        if (ok) {
            uint8_t* data = static_cast<uint8_t*>(transfer->data);
            data[2] = static_cast<uint8_t>(node.total_length);
            data[3] = static_cast<uint8_t>(node.total_length >> 8);
        }
        break;
    default:
        ok = node.whole_ok;
        if (ok)
            memset(transfer->data, 0xAB, transfer->wLength);
    }
    if (!ok) {
        errno = EPIPE;
        return -1;
    }
    return transfer->wLength;
}

int fetch_events(usbmon_fetch* fetch)
{
    fake->fetches.push_back({fetch->count, fetch->release});
    // The device releases before it waits, as the kernel does.
    fake->head = std::min(fake->head + fetch->release, fake->offsets.size());
    fake_step step = fake->next_step(fake->fetch_script);
    if (step.error) {
        errno = step.error;
        return -1;
    }
    uint32_t n = std::min<size_t>(fetch->count, fake->offsets.size() - fake->head);
    if (n == 0) {
        errno = EAGAIN;
        return -1;
    }
    for (uint32_t i = 0; i < n; ++i)
        fetch->offsets[i] = fake->offsets[fake->head + i];
    fetch->count = n;
    return 0;
}

int get_event(usbmon_get_event* request)
{
    fake_step step = fake->next_step(fake->get_script);
    if (step.error) {
        errno = step.error;
        return -1;
    }
    if (fake->single_events.empty()) {
        errno = EAGAIN;
        return -1;
    }
    std::vector<uint8_t> event = fake->single_events.front();
    fake->single_events.pop_front();
    memcpy(request->header, event.data(), USB_HEADER_SIZE);
    size_t data = std::min(request->data_size, event.size() - USB_HEADER_SIZE);
    memcpy(request->data, event.data() + USB_HEADER_SIZE, data);
    return 0;
}

int fake_ioctl(int descriptor, unsigned long request, void* argument)
{
    if (request == USBDEVFS_CONTROL)
        return control_transfer(descriptor, static_cast<usbdevfs_ctrltransfer*>(argument));
    if (descriptor != fake->descriptor) {
        errno = ENOTTY;
        return -1;
    }
    const unsigned long value = reinterpret_cast<uintptr_t>(argument);
    switch (request) {
    case USBMON_SET_RING_SIZE:
        fake->ring_sizes.push_back(value);
        if (fake->ring_size_failures > 0) {
            --fake->ring_size_failures;
            errno = EINVAL;
            return -1;
        }
        return 0;
    case USBMON_FETCH:
        return fetch_events(static_cast<usbmon_fetch*>(argument));
    case USBMON_RELEASE:
        fake->releases.push_back(value);
        if (fake->release_error) {
            errno = fake->release_error;
            return -1;
        }
        fake->head = std::min(fake->head + value, fake->offsets.size());
        return 0;
    case USBMON_GET_EVENT:
        return get_event(static_cast<usbmon_get_event*>(argument));
    case USBMON_GET_STATISTICS:
        if (fake->statistics_error) {
            errno = fake->statistics_error;
            return -1;
        }
        *static_cast<usbmon_statistics*>(argument) = fake->statistics;
        return 0;
    }
    errno = ENOTTY;
    return -1;
}

void* fake_map(int descriptor, size_t length)
{
    if (fake->map_fails || descriptor != fake->descriptor)
        return MAP_FAILED;
    fake->ring.assign(length, 0);
    return fake->ring.data();
}

int fake_unmap(void* address, size_t length)
{
    EXPECT_EQ(address, fake->ring.data());
    EXPECT_EQ(length, fake->ring.size());
    ++fake->unmaps;
    return 0;
}

void touch(const std::string& path)
{
    std::ofstream(path).put('\n');
}

struct UsbCapture : ::testing::Test {
    fake_usbmon state;
    usb_device_layer layer = {};
    pcap_t* handle = nullptr;
    std::vector<packet> packets;

    void SetUp() override
    {
        state.dev_directory = process_test::temporary_directory();
        state.bus_directory = state.dev_directory + "/bus";
        fake = &state;
        layer = {state.dev_directory.c_str(), state.bus_directory.c_str(), fake_open, fake_ioctl, fake_map, fake_unmap};
        usb_devices = &layer;
    }

    void TearDown() override
    {
        if (handle != nullptr)
            pcap_close(handle);
        usb_devices = &usb_system_device_layer;
        fake = nullptr;
        std::filesystem::remove_all(state.dev_directory);
    }

    int activate(const char* name = "usbmon1", int snaplen = 0)
    {
        char errbuf[PCAP_ERRBUF_SIZE] = "";
        handle = pcap_create(name, errbuf);
        EXPECT_NE(handle, nullptr) << errbuf;
        state.handle = handle;
        if (snaplen != 0)
            pcap_set_snaplen(handle, snaplen);
        return pcap_activate(handle);
    }

    int read(int count) { return pcap_read_packets(handle, count, collect_packet, &packets); }

    std::string error() const { return pcap_error_text(handle); }
};

TEST(UsbNames, OnlyUsbmonAndABusNumberAreClaimed)
{
    const std::vector<claim_row> names = {{"usbmon0", 1},      {"usbmon12", 1}, {"usbmonX", 0},  {"usbmon-1", 0},
                                          {"/dev/usbmon1", 0}, {"usbmon", 0},   {"usbmon1a", 0}, {"eth0", 0}};
    expect_claims(usb_create, names);
}

// The machine's own /dev, which has no usbmon devices here.
TEST(UsbNames, AMissingBusIsNoSuchDevice)
{
    if (access("/dev/usbmon7", F_OK) == 0)
        GTEST_SKIP() << "this machine has a usbmon device for bus 7";
    char errbuf[PCAP_ERRBUF_SIZE] = "";
    pcap_t* handle = pcap_create("usbmon7", errbuf);
    ASSERT_NE(handle, nullptr) << errbuf;
    EXPECT_EQ(pcap_activate(handle), PCAP_ERROR_NO_SUCH_DEVICE);
    EXPECT_STREQ(pcap_error_text(handle), "No such device exists");
    pcap_close(handle);
}

TEST_F(UsbCapture, ListsTheBusesFoundInTheDeviceFolder)
{
    for (const char* name : {"usbmon0", "usbmon3", "usbmonX", "usbmon", "usbmon2b", "tty1"})
        touch(state.dev_directory + "/" + name);
    pcap_interface* list = nullptr;
    char errbuf[PCAP_ERRBUF_SIZE] = "";
    ASSERT_EQ(usb_list_devices(&list, errbuf), 0);
    std::map<std::string, std::pair<std::string, uint32_t>> found;
    for (pcap_interface* device = list; device != nullptr; device = device->next)
        found[device->name] = {device->description, device->flags};
    pcap_free_device_list(list);
    EXPECT_EQ(found.size(), 2u);
    EXPECT_EQ(found["usbmon0"], std::make_pair(std::string("Raw USB traffic, all USB buses"), uint32_t(0x30)));
    EXPECT_EQ(found["usbmon3"], std::make_pair(std::string("Raw USB traffic, bus number 3"), uint32_t(0)));

    std::filesystem::remove_all(state.dev_directory);
    list = nullptr;
    EXPECT_EQ(usb_list_devices(&list, errbuf), 0);
    EXPECT_EQ(list, nullptr);
}

TEST_F(UsbCapture, OpenFailures)
{
    struct row {
        int error;
        int status;
        std::string text;
    };
    const std::string path = state.dev_directory + "/usbmon1";
    for (const row& r : {row{ENOENT, PCAP_ERROR_NO_SUCH_DEVICE, "No such device exists"},
                         row{EACCES, PCAP_ERROR_PERMISSION_DENIED,
                             "Attempt to open " + path + " failed with EACCES - root privileges may be required"},
                         row{EIO, PCAP_ERROR, "Can't open USB bus file " + path + ": Input/output error"}}) {
        state.open_error = r.error;
        EXPECT_EQ(activate(), r.status);
        EXPECT_EQ(error(), r.text);
        EXPECT_EQ(pcap_datalink(handle), PCAP_ERROR_NOT_ACTIVATED);
        pcap_close(handle);
        handle = nullptr;
    }
}

TEST_F(UsbCapture, MonitorModeAndRingSizeFailuresCloseTheDevice)
{
    char errbuf[PCAP_ERRBUF_SIZE] = "";
    handle = pcap_create("usbmon1", errbuf);
    state.handle = handle;
    pcap_set_rfmon(handle, 1);
    EXPECT_EQ(pcap_activate(handle), PCAP_ERROR_MONITOR_MODE_NOT_SUPPORTED);
    EXPECT_EQ(fcntl(state.descriptor, F_GETFD), -1) << "descriptor left open";
    EXPECT_EQ(handle->descriptor, -1);
    pcap_close(handle);
    handle = nullptr;

    state.ring_size_failures = 2; // the mapped ring's size, then the buffered one's
    EXPECT_EQ(activate(), PCAP_ERROR);
    EXPECT_EQ(error(), "Can't set ring size from fd " + std::to_string(state.descriptor) + ": Invalid argument");
    EXPECT_EQ(fcntl(state.descriptor, F_GETFD), -1) << "descriptor left open";
}

TEST_F(UsbCapture, RingSizeFollowsTheSnapshotLength)
{
    struct row {
        int snaplen;
        bool map_fails;
        std::vector<unsigned long> ring_sizes;
        int snapshot;
        int link_type;
    };
    for (const row& r : {
             row{0, false, {1228800}, 245760 + 64, DLT_USB_LINUX_MMAPPED},
             row{262144, false, {1228800}, 245760 + 64, DLT_USB_LINUX_MMAPPED},
             row{300000, false, {1228800}, 245760 + 64, DLT_USB_LINUX_MMAPPED},
             row{10000, false, {(10000 - 64) * 5}, 10000, DLT_USB_LINUX_MMAPPED},
             row{1000, false, {8192}, 1000, DLT_USB_LINUX_MMAPPED},
             row{20, false, {8192}, 64, DLT_USB_LINUX_MMAPPED},
             row{100, true, {8192, 8192}, 100, DLT_USB_LINUX},
             row{0, true, {1228800, 1228800}, 245760 + 48, DLT_USB_LINUX},
         }) {
        state.ring_sizes.clear();
        state.map_fails = r.map_fails;
        ASSERT_EQ(activate("usbmon1", r.snaplen), 0) << error();
        EXPECT_EQ(state.ring_sizes, r.ring_sizes) << r.snaplen;
        EXPECT_EQ(pcap_snapshot(handle), r.snapshot) << r.snaplen;
        EXPECT_EQ(pcap_datalink(handle), r.link_type) << r.snaplen;
        EXPECT_EQ(pcap_selectable_descriptor(handle), state.descriptor);
        EXPECT_TRUE(state.open_flags & O_CLOEXEC);
        if (r.map_fails) {
            EXPECT_EQ(pcap_buffer_size(handle), r.snapshot);
        }
        pcap_close(handle);
        handle = nullptr;
    }
}

TEST_F(UsbCapture, ARingSizeRefusedForTheMappedFormFallsBackToSingleEvents)
{
    state.ring_size_failures = 1;
    ASSERT_EQ(activate("usbmon1", 100), 0) << error();
    EXPECT_EQ(pcap_datalink(handle), DLT_USB_LINUX);
    EXPECT_EQ(state.ring.size(), 0u);
}

TEST_F(UsbCapture, ProbesEveryDeviceOfTheBus)
{
    std::filesystem::create_directories(state.bus_directory + "/001");
    for (const char* name : {"001", "002", "003", ".hidden"})
        touch(state.bus_directory + "/001/" + name);
    state.nodes["001"].total_length = 34;
    state.nodes["002"].opens = false;
    state.nodes["003"].device_ok = false; // the configuration still answers
    state.nodes[".hidden"] = {};
    ASSERT_EQ(activate(), 0) << error();

    EXPECT_TRUE(state.nodes[".hidden"].requests.empty());
    EXPECT_TRUE(state.nodes["002"].requests.empty());
    for (const char* name : {"001", "003"}) {
        const std::vector<usbdevfs_ctrltransfer>& asked = state.nodes[name].requests;
        ASSERT_EQ(asked.size(), 3u) << name;
        const uint16_t values[] = {0x100, 0x200, 0x200};
        const uint16_t lengths[] = {18, 9, 34};
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(asked[i].bRequestType, 0x80);
            EXPECT_EQ(asked[i].bRequest, 6);
            EXPECT_EQ(asked[i].wIndex, 0);
            EXPECT_EQ(asked[i].timeout, 5000u);
            EXPECT_EQ(asked[i].wValue, values[i]) << name << " request " << i;
            EXPECT_EQ(asked[i].wLength, lengths[i]) << name << " request " << i;
        }
    }
}

TEST_F(UsbCapture, ProbingEndsAtTheFirstDeviceWhoseLastRequestFails)
{
    std::filesystem::create_directories(state.bus_directory + "/002");
    for (const char* name : {"001", "002"}) {
        touch(state.bus_directory + "/002/" + name);
        state.nodes[name].config_ok = false;
    }
    ASSERT_EQ(activate("usbmon2"), 0) << error();
    size_t asked = state.nodes["001"].requests.size() + state.nodes["002"].requests.size();
    EXPECT_EQ(asked, 2u) << "only the first device visited is asked";
}

struct UsbRing : UsbCapture {
    void SetUp() override
    {
        UsbCapture::SetUp();
        ASSERT_EQ(activate("usbmon1", 100), 0) << error(); // data limit 36
        ASSERT_EQ(pcap_datalink(handle), DLT_USB_LINUX_MMAPPED);
    }

    void add_bulk_events(int n)
    {
        for (int i = 0; i < n; ++i)
            state.add_event({.microseconds = i, .urb_length = 4, .data_length = 4, .tail = {1, 2, 3, 4}});
    }
};

TEST_F(UsbRing, DeliversEventsWithTheirLengthsAndSkipsFillers)
{
    usb_event bulk = {.urb_length = 10, .data_length = 10, .tail = counting_bytes(10)};
    usb_event submission = {.type = 'S', .data_flag = '<', .seconds = 7, .urb_length = 512};
    usb_event long_data = {.urb_length = 1000, .data_length = 1000, .tail = counting_bytes(1000)};
    usb_event filler = {.type = char(USB_EVENT_FILLER), .data_length = 200, .tail = std::vector<uint8_t>(200)};
    // Two descriptors: the data really transferred ends at 100 + 50.
    byte_writer iso{host_is_big_endian(), {}};
    iso.u32(0).u32(0).u32(100).u32(0).u32(0).u32(100).u32(50).u32(0);
    usb_event iso_in = {.transfer = 0, .urb_length = 4096, .data_length = 32, .descriptor_count = 2, .tail = iso.bytes};

    state.add_event(bulk);
    state.add_event(filler);
    state.add_event(submission);
    state.add_event(long_data);
    state.add_event(iso_in);

    ASSERT_EQ(read(-1), 4) << error();
    struct expected {
        uint32_t caplen;
        uint32_t len;
        int64_t seconds;
    };
    const expected rows[] = {{74, 74, 1000}, {64, 64, 7}, {100, 1064, 1000}, {96, 64 + 32 + 150, 1000}};
    ASSERT_EQ(packets.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(packets[i].header.captured_length, rows[i].caplen) << i;
        EXPECT_EQ(packets[i].header.original_length, rows[i].len) << i;
        EXPECT_EQ(packets[i].header.seconds, rows[i].seconds) << i;
        EXPECT_EQ(packets[i].header.subseconds, 500) << i;
    }
    EXPECT_EQ(std::vector<uint8_t>(packets[0].bytes.begin() + 64, packets[0].bytes.end()), counting_bytes(10));
    EXPECT_EQ(std::vector<uint8_t>(packets[2].bytes.begin() + 64, packets[2].bytes.end()), counting_bytes(36));

    // The whole batch, filler included, is released once delivered.
    EXPECT_EQ(state.fetches, (std::vector<std::pair<uint32_t, uint32_t>>{{32, 0}}));
    EXPECT_EQ(state.releases, std::vector<unsigned long>{5});
    EXPECT_EQ(read(-1), 0) << "nothing more: the device would block";
    EXPECT_EQ(state.head, 5u);
}

TEST_F(UsbRing, ACountIsServedInBatchesOfThirtyTwo)
{
    add_bulk_events(40);
    ASSERT_EQ(read(35), 35) << error();
    EXPECT_EQ(state.fetches, (std::vector<std::pair<uint32_t, uint32_t>>{{32, 0}, {3, 32}}));
    EXPECT_EQ(state.releases, std::vector<unsigned long>{3});
    ASSERT_EQ(read(-1), 5);
    EXPECT_EQ(state.head, 40u);
    ASSERT_EQ(packets.size(), 40u);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(packets[i].header.subseconds, i) << "each event once, in order";
}

TEST_F(UsbRing, ALateEmptyRingStillReportsWhatWasDelivered)
{
    add_bulk_events(10);
    EXPECT_EQ(read(20), 10);
    EXPECT_EQ(state.fetches, (std::vector<std::pair<uint32_t, uint32_t>>{{20, 0}, {10, 10}}));
    EXPECT_TRUE(state.releases.empty()) << "the last attempt released the batch";
    EXPECT_EQ(state.head, 10u);
}

TEST_F(UsbRing, FetchFailures)
{
    add_bulk_events(40);
    state.fetch_script = {{.error = EIO}};
    EXPECT_EQ(read(-1), PCAP_ERROR);
    EXPECT_EQ(error(), "Can't mfetch fd " + std::to_string(state.descriptor) + ": Input/output error");
    state.fetches.clear();

    // An interrupted wait is repeated; the device released the first batch
    // before it waited, so the repeat must not release again.
    state.fetch_script = {{}, {.error = EINTR}};
    EXPECT_EQ(read(40), 40);
    EXPECT_EQ(state.fetches, (std::vector<std::pair<uint32_t, uint32_t>>{{32, 0}, {8, 32}, {8, 0}}));
    EXPECT_EQ(state.releases, std::vector<unsigned long>{8});
    EXPECT_EQ(state.head, 40u);

    state.release_error = EIO;
    add_bulk_events(1);
    EXPECT_EQ(read(-1), PCAP_ERROR);
    EXPECT_EQ(error(), "Can't mflush fd " + std::to_string(state.descriptor) + ": Input/output error");
}

TEST_F(UsbRing, ABreakDuringTheWaitEndsTheRead)
{
    add_bulk_events(3);
    state.fetch_script = {{.break_loop = true}};
    EXPECT_EQ(read(-1), PCAP_ERROR_BREAK);
    EXPECT_EQ(handle->break_loop, 0);
    EXPECT_TRUE(packets.empty());
    EXPECT_EQ(read(-1), 3) << "the events fetched but not delivered stay in the ring";

    state.fetch_script = {{.error = EINTR, .break_loop = true}};
    EXPECT_EQ(read(-1), PCAP_ERROR_BREAK);
}

TEST_F(UsbRing, ABreakFromTheCallbackEndsTheLoopAfterTheBatch)
{
    add_bulk_events(40);
    auto breaking = [](void* user, const pcap_packet_header* header, const uint8_t* bytes) {
        auto* self = static_cast<UsbRing*>(user);
        collect_packet(&self->packets, header, bytes);
        pcap_breakloop(self->handle);
    };
    EXPECT_EQ(pcap_loop(handle, 40, breaking, this), PCAP_ERROR_BREAK);
    EXPECT_EQ(packets.size(), 32u);
    EXPECT_EQ(state.releases, std::vector<unsigned long>{32});
    EXPECT_EQ(handle->break_loop, 0);
    EXPECT_EQ(read(-1), 8);
}

TEST_F(UsbRing, TheFilterRunsOnTheEventAndStatisticsCountDelivered)
{
    add_bulk_events(2);
    state.add_event({.type = 'S', .urb_length = 4});
    state.add_event({.type = 'S', .data_flag = '<', .urb_length = 4});
    // Keep submissions: event type at offset 8.
    bpf_instruction submissions[] = {
        {BPF_LD | BPF_B | BPF_ABS, 0, 0, 8},
        {BPF_JMP | BPF_JEQ | BPF_K, 0, 1, 'S'},
        {BPF_RET | BPF_K, 0, 0, 262144},
        {BPF_RET | BPF_K, 0, 0, 0},
    };
    filter_program program = {4, submissions};
    ASSERT_EQ(pcap_setfilter(handle, &program), 0);
    EXPECT_EQ(read(-1), 2);
    for (const packet& p : packets)
        EXPECT_EQ(p.bytes[8], 'S');
    EXPECT_EQ(state.releases, std::vector<unsigned long>{4}) << "rejected events are released too";

    state.statistics = {7, 3};
    pcap_statistics statistics = {};
    ASSERT_EQ(pcap_stats(handle, &statistics), 0);
    EXPECT_EQ(statistics.received, 2u + 7u);
    EXPECT_EQ(statistics.dropped, 3u);
    EXPECT_EQ(statistics.interface_dropped, 0u);
    state.statistics_error = EIO;
    EXPECT_EQ(pcap_stats(handle, &statistics), -1);
    EXPECT_EQ(error(), "Can't read stats from fd " + std::to_string(state.descriptor) + ": Input/output error");
}

TEST_F(UsbRing, OffsetsOutsideTheRingAreNeverRead)
{
    add_bulk_events(1);
    state.offsets.push_back(static_cast<uint32_t>(state.ring.size() - 10));
    // A header at the very end whose data length runs past the mapping.
    uint32_t last = static_cast<uint32_t>(state.ring.size() - 64 - 8);
    std::vector<uint8_t> header = event_bytes({.urb_length = 30, .data_length = 30}, USB_MMAPPED_HEADER_SIZE);
    memcpy(state.ring.data() + last, header.data(), header.size());
    state.offsets.push_back(last);
    ASSERT_EQ(read(-1), 2);
    EXPECT_EQ(packets[1].header.captured_length, 72u);
}

TEST_F(UsbRing, CleanupUnmapsOnce)
{
    handle->cleanup_op(handle);
    handle->cleanup_op(handle);
    EXPECT_EQ(state.unmaps, 1);
    EXPECT_EQ(handle->descriptor, -1);
    pcap_close(handle);
    handle = nullptr;
    EXPECT_EQ(state.unmaps, 1);
}

TEST_F(UsbRing, HandleOperations)
{
    EXPECT_EQ(pcap_inject_packet(handle, "x", 1), -1);
    EXPECT_EQ(error(), "Packet injection is not supported on USB devices");
    EXPECT_EQ(pcap_setdirection(handle, PCAP_DIRECTION_IN), 0);
    EXPECT_EQ(handle->direction, PCAP_DIRECTION_IN);
    char errbuf[PCAP_ERRBUF_SIZE] = "";
    EXPECT_EQ(pcap_set_nonblocking(handle, 1, errbuf), 0);
    EXPECT_EQ(pcap_get_nonblocking(handle, errbuf), 1);
    EXPECT_EQ(pcap_set_datalink(handle, DLT_USB_LINUX_MMAPPED), 0);
    EXPECT_EQ(pcap_set_datalink(handle, DLT_USB_LINUX), -1);
}

TEST_F(UsbCapture, SingleEventsAreCutToTheSnapshotLength)
{
    state.map_fails = true;
    ASSERT_EQ(activate("usbmon1", 100), 0) << error(); // 52 data bytes per event
    state.single_events.push_back(
        event_bytes({.urb_length = 300, .data_length = 200, .tail = counting_bytes(200)}, USB_HEADER_SIZE));
    state.single_events.push_back(event_bytes({.type = 'S', .data_flag = '<', .urb_length = 512}, USB_HEADER_SIZE));
    state.single_events.push_back(event_bytes(
        {.data_flag = '>', .urb_length = 512, .data_length = 8, .tail = counting_bytes(8)}, USB_HEADER_SIZE));

    ASSERT_EQ(read(5), 1) << "one event per call, whatever the count";
    EXPECT_EQ(packets[0].header.captured_length, 100u);
    EXPECT_EQ(packets[0].header.original_length, 48u + 300u);
    EXPECT_EQ(header_u32(packets[0].bytes.data(), 36), 52u) << "the data length says what was kept";
    EXPECT_EQ(std::vector<uint8_t>(packets[0].bytes.begin() + 48, packets[0].bytes.end()), counting_bytes(52));
    EXPECT_EQ(packets[0].header.seconds, 1000);
    EXPECT_EQ(packets[0].header.subseconds, 500);

    ASSERT_EQ(read(1), 1);
    EXPECT_EQ(packets[1].header.captured_length, 48u);
    EXPECT_EQ(packets[1].header.original_length, 48u) << "no data: not the URB length";
    ASSERT_EQ(read(1), 1);
    EXPECT_EQ(packets[2].header.original_length, 48u + 8u);

    EXPECT_EQ(read(1), 0) << "nothing waiting";
}

TEST_F(UsbCapture, SingleEventFailuresAndBreaks)
{
    state.map_fails = true;
    ASSERT_EQ(activate(), 0) << error();
    const std::vector<uint8_t> event =
        event_bytes({.urb_length = 4, .data_length = 4, .tail = {9, 9, 9, 9}}, USB_HEADER_SIZE);

    state.get_script = {{.error = EIO}};
    EXPECT_EQ(read(1), PCAP_ERROR);
    EXPECT_EQ(error(), "Can't read from fd " + std::to_string(state.descriptor) + ": Input/output error");

    state.single_events.push_back(event);
    state.get_script = {{.error = EINTR}, {.error = EINTR}};
    EXPECT_EQ(read(1), 1);

    state.single_events.push_back(event);
    state.get_script = {{.error = EINTR, .break_loop = true}};
    EXPECT_EQ(read(1), PCAP_ERROR_BREAK);
    EXPECT_EQ(handle->break_loop, 0);
    EXPECT_EQ(read(1), 1) << "the event waited";

    bpf_instruction reject[] = {{BPF_RET | BPF_K, 0, 0, 0}};
    filter_program program = {1, reject};
    ASSERT_EQ(pcap_setfilter(handle, &program), 0);
    state.single_events.push_back(event);
    EXPECT_EQ(read(1), 0);
    EXPECT_EQ(packets.size(), 2u);

    state.statistics = {1, 0};
    pcap_statistics statistics = {};
    ASSERT_EQ(pcap_stats(handle, &statistics), 0);
    EXPECT_EQ(statistics.received, 3u);
}

} // namespace
