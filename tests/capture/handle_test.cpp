#include "capture/handle.h"
#include "capture/pcap.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

// A live source made up for the tests: it activates as told and delivers
// packets in batches.
struct fake_state {
    int activations = 0;
    int activate_status = 0;
    const char* activate_message = nullptr;
    bool setnonblock_fails = false;
    std::vector<int> batches; // what each read delivers; 0 is a timeout
    size_t next_batch = 0;
    std::vector<int> asked; // the counts the reads were given
    int datalink_calls = 0;
};

const uint8_t fake_packet[4] = {1, 2, 3, 4};

int fake_read(pcap_t* handle, int count, packet_callback callback, void* user)
{
    fake_state* state = handle_private<fake_state>(handle);
    state->asked.push_back(count);
    if (state->next_batch >= state->batches.size())
        return -1;
    int n = state->batches[state->next_batch++];
    if (count > 0 && n > count)
        n = count;
    pcap_packet_header header = {1, 2, 4, 4};
    for (int i = 0; i < n; ++i)
        callback(user, &header, fake_packet);
    return n;
}

int fake_set_datalink(pcap_t* handle, int link_type)
{
    fake_state* state = handle_private<fake_state>(handle);
    ++state->datalink_calls;
    return link_type == DLT_IEEE802_11_RADIO ? -1 : 0;
}

int fake_setnonblock(pcap_t* handle, int)
{
    if (handle_private<fake_state>(handle)->setnonblock_fails) {
        snprintf(handle->errbuf, PCAP_ERRBUF_SIZE, "cannot");
        return -1;
    }
    return 0;
}

// Acquires a descriptor and a buffer, and on failure releases them itself,
// as every source's activation does.
int fake_activate(pcap_t* handle)
{
    fake_state* state = handle_private<fake_state>(handle);
    ++state->activations;
    handle->descriptor = open("/dev/null", O_RDONLY | O_CLOEXEC);
    handle->buffer = static_cast<uint8_t*>(malloc(64));
    handle->link_type = DLT_EN10MB;
    if (state->activate_status < 0) {
        if (state->activate_message)
            snprintf(handle->errbuf, PCAP_ERRBUF_SIZE, "%s", state->activate_message);
        generic_cleanup(handle);
        return state->activate_status;
    }
    handle->read_op = fake_read;
    handle->set_datalink_op = fake_set_datalink;
    handle->setnonblock_op = fake_setnonblock;
    return state->activate_status;
}

pcap_t* fake_create()
{
    char errbuf[PCAP_ERRBUF_SIZE];
    pcap_t* handle = create_handle_common(errbuf, handle_size_with<fake_state>(), handle_private_offset<fake_state>());
    new (handle->private_data) fake_state{};
    handle->activate_op = fake_activate;
    return handle;
}

fake_state& state_of(pcap_t* handle)
{
    return *handle_private<fake_state>(handle);
}

void count_packet(void* user, const pcap_packet_header*, const uint8_t*)
{
    ++*static_cast<int*>(user);
}

void close_fake(pcap_t* handle)
{
    state_of(handle).~fake_state();
    pcap_close(handle);
}

} // namespace

TEST(Handle, CreationDefaultsAndUnbuiltSources)
{
    pcap_t* handle = fake_create();
    EXPECT_EQ(handle->descriptor, -1);
    EXPECT_EQ(handle->selectable_descriptor, -1);
    EXPECT_EQ(handle->tstamp_type, -1);
    EXPECT_EQ(handle->snapshot, 0);
    EXPECT_EQ(pcap_can_set_rfmon(handle), 0);
    close_fake(handle);

    char errbuf[PCAP_ERRBUF_SIZE] = {};
    handle = pcap_create(nullptr, errbuf);
    ASSERT_NE(handle, nullptr);
    EXPECT_STREQ(handle->device, "any");
    pcap_close(handle);
    if (geteuid() == 0) {
        EXPECT_EQ(pcap_open_and_activate("nosuchdev0", 100, 0, 0, errbuf), nullptr);
        EXPECT_STREQ(errbuf, "nosuchdev0: No such device exists (No such device exists)");
    }
}

TEST(Handle, SettersBeforeAndAfterActivation)
{
    pcap_t* handle = fake_create();
    EXPECT_EQ(pcap_set_snaplen(handle, 96), 0);
    EXPECT_EQ(pcap_set_promisc(handle, 1), 0);
    EXPECT_EQ(pcap_set_rfmon(handle, 1), 0);
    EXPECT_EQ(pcap_set_timeout(handle, 1000), 0);
    EXPECT_EQ(pcap_set_immediate_mode(handle, 1), 0);
    EXPECT_EQ(pcap_set_buffer_size(handle, 4096), 0);
    EXPECT_EQ(pcap_set_buffer_size(handle, 0), 0);
    EXPECT_EQ(pcap_set_buffer_size(handle, -5), 0);
    EXPECT_EQ(handle->snapshot, 96);
    EXPECT_EQ(handle->promisc, 1);
    EXPECT_EQ(handle->rfmon, 1);
    EXPECT_EQ(handle->timeout_ms, 1000);
    EXPECT_EQ(handle->immediate, 1);
    EXPECT_EQ(handle->buffer_size_option, 4096);

    // Without lists only the host stamp and microseconds are on offer.
    EXPECT_EQ(pcap_set_tstamp_type(handle, 0), 0);
    EXPECT_EQ(pcap_set_tstamp_type(handle, 1), PCAP_WARNING_TSTAMP_TYPE_NOT_SUPPORTED);
    EXPECT_EQ(pcap_set_tstamp_type(handle, -1), PCAP_WARNING_TSTAMP_TYPE_NOT_SUPPORTED);
    EXPECT_EQ(pcap_set_tstamp_precision(handle, 0), 0);
    EXPECT_EQ(pcap_set_tstamp_precision(handle, 1), PCAP_ERROR_TSTAMP_PRECISION_NOT_SUPPORTED);
    handle->tstamp_type_list = static_cast<int32_t*>(malloc(2 * sizeof(int32_t)));
    handle->tstamp_type_list[0] = PCAP_TSTAMP_HOST;
    handle->tstamp_type_list[1] = PCAP_TSTAMP_ADAPTER;
    handle->tstamp_type_count = 2;
    handle->precision_list = static_cast<int32_t*>(malloc(2 * sizeof(int32_t)));
    handle->precision_list[0] = 0;
    handle->precision_list[1] = 1;
    handle->precision_count = 2;
    EXPECT_EQ(pcap_set_tstamp_type(handle, PCAP_TSTAMP_ADAPTER), 0);
    EXPECT_EQ(handle->tstamp_type, PCAP_TSTAMP_ADAPTER);
    EXPECT_EQ(pcap_set_tstamp_type(handle, PCAP_TSTAMP_ADAPTER_UNSYNCED), PCAP_WARNING_TSTAMP_TYPE_NOT_SUPPORTED);
    EXPECT_EQ(handle->tstamp_type, PCAP_TSTAMP_ADAPTER);
    EXPECT_EQ(pcap_set_tstamp_precision(handle, 1), 0);
    EXPECT_EQ(pcap_get_tstamp_precision(handle), 1);
    EXPECT_EQ(pcap_set_tstamp_precision(handle, 2), PCAP_ERROR_TSTAMP_PRECISION_NOT_SUPPORTED);
    int* types;
    ASSERT_EQ(pcap_list_tstamp_types(handle, &types), 2);
    EXPECT_EQ(types[1], PCAP_TSTAMP_ADAPTER);
    pcap_free_tstamp_types(types);

    ASSERT_EQ(pcap_activate(handle), 0);
    EXPECT_EQ(pcap_activate(handle), PCAP_ERROR_ALREADY_ACTIVATED);
    EXPECT_EQ(state_of(handle).activations, 1);
    EXPECT_STREQ(pcap_error_text(handle), "can't perform  operation on activated capture");
    using setter = int (*)(pcap_t*, int);
    for (setter set : {pcap_set_snaplen, pcap_set_promisc, pcap_set_rfmon, pcap_set_timeout, pcap_set_immediate_mode,
                       pcap_set_buffer_size, pcap_set_tstamp_type, pcap_set_tstamp_precision})
        EXPECT_EQ(set(handle, 1), PCAP_ERROR_ALREADY_ACTIVATED);
    EXPECT_EQ(handle->snapshot, 96);
    close_fake(handle);
}

TEST(Handle, UnactivatedHandlesRefuse)
{
    pcap_t* handle = fake_create();
    int packets = 0;
    EXPECT_EQ(pcap_loop(handle, 1, count_packet, &packets), PCAP_ERROR_NOT_ACTIVATED);
    EXPECT_STREQ(pcap_error_text(handle), "This handle hasn't been activated yet");
    pcap_statistics stats;
    EXPECT_EQ(pcap_stats(handle, &stats), PCAP_ERROR_NOT_ACTIVATED);
    filter_program program = {0, nullptr};
    EXPECT_EQ(pcap_setfilter(handle, &program), PCAP_ERROR_NOT_ACTIVATED);
    EXPECT_EQ(pcap_setdirection(handle, 1), PCAP_ERROR_NOT_ACTIVATED);
    EXPECT_EQ(pcap_inject_packet(handle, "x", 1), PCAP_ERROR_NOT_ACTIVATED);
    char errbuf[PCAP_ERRBUF_SIZE];
    EXPECT_EQ(pcap_get_nonblocking(handle, errbuf), PCAP_ERROR_NOT_ACTIVATED);
    int* list;
    EXPECT_EQ(pcap_list_datalinks(handle, &list), PCAP_ERROR_NOT_ACTIVATED);
    for (auto reader : {pcap_datalink, pcap_snapshot, pcap_is_swapped, pcap_major_version, pcap_minor_version,
                        pcap_buffer_size, pcap_link_type_extension})
        EXPECT_EQ(reader(handle), PCAP_ERROR_NOT_ACTIVATED);
    EXPECT_EQ(packets, 0);
    // The wish for non-blocking mode is kept for activation.
    EXPECT_EQ(pcap_set_nonblocking(handle, 1, errbuf), 0);
    EXPECT_EQ(handle->nonblock, 1);
    close_fake(handle);
}

TEST(Handle, FailedActivation)
{
    struct {
        const char* what;
        int status;
        const char* message;
        bool nonblock_fails;
        const char* expected_text;
    } cases[] = {
        {"no message gives the status text", PCAP_ERROR_NO_SUCH_DEVICE, nullptr, false, "No such device exists"},
        {"the source's message stays", PCAP_ERROR_PERMISSION_DENIED, "socket: Operation not permitted", false,
         "socket: Operation not permitted"},
        {"non-blocking mode cannot be set", 0, nullptr, true, "cannot"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pcap_t* handle = fake_create();
        state_of(handle).activate_status = c.status;
        state_of(handle).activate_message = c.message;
        state_of(handle).setnonblock_fails = c.nonblock_fails;
        handle->nonblock = c.nonblock_fails;
        int status = pcap_activate(handle);
        EXPECT_EQ(status, c.nonblock_fails ? -1 : c.status);
        EXPECT_STREQ(pcap_error_text(handle), c.expected_text);
        EXPECT_EQ(handle->activated, 0);
        EXPECT_EQ(handle->descriptor, -1);
        EXPECT_EQ(handle->buffer, nullptr);
        int packets = 0;
        EXPECT_EQ(pcap_loop(handle, 1, count_packet, &packets), PCAP_ERROR_NOT_ACTIVATED);
        // Closing after the failure releases nothing twice.
        close_fake(handle);
    }
}

TEST(Handle, WarningsActivate)
{
    pcap_t* handle = fake_create();
    state_of(handle).activate_status = PCAP_WARNING_PROMISC_NOT_SUPPORTED;
    EXPECT_EQ(pcap_activate(handle), PCAP_WARNING_PROMISC_NOT_SUPPORTED);
    EXPECT_EQ(handle->activated, 1);
    close_fake(handle);

    // Switching to non-blocking mode replaces a warning by its own success.
    handle = fake_create();
    state_of(handle).activate_status = PCAP_WARNING;
    handle->nonblock = 1;
    EXPECT_EQ(pcap_activate(handle), 0);
    close_fake(handle);
}

TEST(Handle, CleanupRunsTwiceSafely)
{
    pcap_t* handle = fake_create();
    handle->device = strdup("eth0");
    handle->descriptor = open("/dev/null", O_RDONLY | O_CLOEXEC);
    handle->link_type_list = static_cast<int32_t*>(malloc(8));
    handle->link_type_count = 2;
    handle->filter.instructions = static_cast<bpf_instruction*>(malloc(8));
    handle->filter.count = 1;
    generic_cleanup(handle);
    EXPECT_EQ(handle->device, nullptr);
    EXPECT_EQ(handle->descriptor, -1);
    EXPECT_EQ(handle->link_type_count, 0);
    EXPECT_EQ(handle->filter.count, 0u);
    generic_cleanup(handle);
    close_fake(handle);
}

TEST(Loop, CountsAndTimeouts)
{
    struct {
        const char* what;
        std::vector<int> batches;
        int count;
        int result;
        int delivered;
        std::vector<int> asked;
    } cases[] = {
        {"timeouts are read again", {0, 0, 2, 2, 1}, 5, 0, 5, {5, 5, 5, 3, 1}},
        {"never asks for more than is still wanted", {3, 3}, 4, 0, 4, {4, 1}},
        {"no limit runs to the error", {2, 0, 3}, 0, -1, 5, {0, 0, 0, 0}},
        {"negative count means no limit", {1, 1}, -1, -1, 2, {-1, -1, -1}},
        {"an error ends the loop", {2}, 10, -1, 2, {10, 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pcap_t* handle = fake_create();
        ASSERT_EQ(pcap_activate(handle), 0);
        state_of(handle).batches = c.batches;
        int packets = 0;
        EXPECT_EQ(pcap_loop(handle, c.count, count_packet, &packets), c.result);
        EXPECT_EQ(packets, c.delivered);
        EXPECT_EQ(state_of(handle).asked, c.asked);
        close_fake(handle);
    }
}

TEST(Loop, HandleOperations)
{
    pcap_t* handle = fake_create();
    ASSERT_EQ(pcap_activate(handle), 0);
    EXPECT_EQ(pcap_setdirection(handle, 1), PCAP_ERROR_NOT_ACTIVATED); // the source left it refusing
    handle->setdirection_op = nullptr;
    EXPECT_EQ(pcap_setdirection(handle, 1), -1);
    EXPECT_STREQ(pcap_error_text(handle), "Setting direction is not supported on this device");
    handle->setdirection_op = [](pcap_t*, int) { return 0; };
    for (int direction : {3, -1}) {
        EXPECT_EQ(pcap_setdirection(handle, direction), -1);
        EXPECT_STREQ(pcap_error_text(handle), "Invalid direction");
    }
    EXPECT_EQ(pcap_setdirection(handle, 2), 0);

    // Link types: without a list only the current one.
    int* list;
    ASSERT_EQ(pcap_list_datalinks(handle, &list), 1);
    EXPECT_EQ(list[0], DLT_EN10MB);
    pcap_free_datalinks(list);
    EXPECT_EQ(pcap_set_datalink(handle, DLT_EN10MB), 0);
    EXPECT_EQ(pcap_set_datalink(handle, DLT_IEEE802_11), -1);
    EXPECT_STREQ(pcap_error_text(handle), "IEEE802_11 is not one of the DLTs supported by this device");
    EXPECT_EQ(pcap_set_datalink(handle, 2), -1);
    EXPECT_STREQ(pcap_error_text(handle), "DLT 2 is not one of the DLTs supported by this device");
    EXPECT_EQ(pcap_set_datalink(handle, -7), -1);
    EXPECT_STREQ(pcap_error_text(handle), "DLT -7 is not one of the DLTs supported by this device");

    // DOCSIS on an Ethernet device needs nothing from the source.
    handle->link_type_list = static_cast<int32_t*>(malloc(3 * sizeof(int32_t)));
    handle->link_type_list[0] = DLT_EN10MB;
    handle->link_type_list[1] = DLT_DOCSIS;
    handle->link_type_count = 2;
    EXPECT_EQ(pcap_set_datalink(handle, DLT_DOCSIS), 0);
    EXPECT_EQ(pcap_datalink(handle), DLT_DOCSIS);
    EXPECT_EQ(state_of(handle).datalink_calls, 0);
    handle->link_type_list[1] = DLT_IEEE802_11;
    handle->link_type_list[2] = DLT_IEEE802_11_RADIO;
    handle->link_type_count = 3;
    EXPECT_EQ(pcap_set_datalink(handle, DLT_IEEE802_11), 0);
    EXPECT_EQ(pcap_datalink(handle), DLT_IEEE802_11);
    EXPECT_EQ(pcap_set_datalink(handle, DLT_IEEE802_11_RADIO), -1); // the source refuses
    EXPECT_EQ(pcap_datalink(handle), DLT_IEEE802_11);
    EXPECT_EQ(state_of(handle).datalink_calls, 2);
    ASSERT_EQ(pcap_list_datalinks(handle, &list), 3);
    EXPECT_EQ(list[2], DLT_IEEE802_11_RADIO);
    pcap_free_datalinks(list);

    ASSERT_EQ(pcap_list_tstamp_types(handle, &list), 1);
    EXPECT_EQ(list[0], PCAP_TSTAMP_HOST);
    pcap_free_tstamp_types(list);

    EXPECT_EQ(pcap_send_packet(handle, fake_packet, 0), -1);
    EXPECT_EQ(std::string(pcap_error_text(handle)).rfind("The number of bytes to be sent must be positive: ", 0), 0u);
    EXPECT_EQ(pcap_inject_packet(handle, fake_packet, 0), -1);
    EXPECT_EQ(std::string(pcap_error_text(handle)).rfind("The number of bytes to be injected must not be zero: ", 0),
              0u);
    EXPECT_EQ(pcap_inject_packet(handle, fake_packet, size_t(1) << 31), -1);
    EXPECT_EQ(std::string(pcap_error_text(handle)).rfind("More than 2147483647 bytes cannot be injected: ", 0), 0u);
    close_fake(handle);
}

TEST(Loop, DescriptorNonBlockingMode)
{
    pcap_t* handle = fake_create();
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    close(fds[1]);
    handle->descriptor = fds[0];
    EXPECT_EQ(fd_get_nonblocking(handle), 0);
    EXPECT_EQ(fd_set_nonblocking(handle, 1), 0);
    EXPECT_EQ(fd_get_nonblocking(handle), 1);
    EXPECT_EQ(fd_set_nonblocking(handle, 0), 0);
    EXPECT_EQ(fd_get_nonblocking(handle), 0);
    close_fake(handle); // closes the descriptor
    handle = fake_create();
    handle->descriptor = 999;
    EXPECT_EQ(fd_get_nonblocking(handle), -1);
    EXPECT_STREQ(pcap_error_text(handle), "F_GETFL: Bad file descriptor");
    handle->descriptor = -1;
    close_fake(handle);
}

TEST(Loop, Init)
{
    char errbuf[PCAP_ERRBUF_SIZE];
    EXPECT_EQ(pcap_init(2, errbuf), -1);
    EXPECT_STREQ(errbuf, "Unknown options specified");
    EXPECT_EQ(pcap_init(0, errbuf), 0);
    EXPECT_EQ(pcap_init(0, errbuf), 0);
    EXPECT_EQ(pcap_init(1, errbuf), -1);
    EXPECT_STREQ(errbuf, "Multiple pcap_init calls with different character encodings");
}

TEST(DeadHandle, RefusesCaptureOperations)
{
    pcap_t* dead = pcap_open_dead(DLT_EN10MB, 65535);
    ASSERT_NE(dead, nullptr);
    EXPECT_EQ(pcap_datalink(dead), DLT_EN10MB);
    EXPECT_EQ(pcap_snapshot(dead), 65535);
    EXPECT_EQ(pcap_descriptor(dead), -1);
    EXPECT_EQ(pcap_get_tstamp_precision(dead), 0);
    EXPECT_EQ(pcap_activate(dead), PCAP_ERROR_ALREADY_ACTIVATED);
    EXPECT_EQ(pcap_set_snaplen(dead, 1), PCAP_ERROR_ALREADY_ACTIVATED);

    static int packets = 0;
    static char errbuf[PCAP_ERRBUF_SIZE];
    struct {
        int (*operation)(pcap_t*);
        const char* text;
    } cases[] = {
        {[](pcap_t* h) { return pcap_loop(h, 1, count_packet, &packets); },
         "Packets aren't available from a pcap_open_dead pcap_t"},
        {pcap_can_set_rfmon, "Rfmon mode doesn't apply on a pcap_open_dead pcap_t"},
        {[](pcap_t* h) { return pcap_inject_packet(h, "x", 1); }, "Packets can't be sent on a pcap_open_dead pcap_t"},
        {[](pcap_t* h) {
             filter_program program = {0, nullptr};
             return pcap_setfilter(h, &program);
         },
         "A filter cannot be set on a pcap_open_dead pcap_t"},
        {[](pcap_t* h) { return pcap_setdirection(h, 0); },
         "The packet direction cannot be set on a pcap_open_dead pcap_t"},
        {[](pcap_t* h) { return pcap_get_nonblocking(h, errbuf); },
         "A pcap_open_dead pcap_t does not have a non-blocking mode setting"},
        {[](pcap_t* h) { return pcap_set_nonblocking(h, 1, errbuf); },
         "A pcap_open_dead pcap_t does not have a non-blocking mode setting"},
        {[](pcap_t* h) {
             pcap_statistics stats;
             return pcap_stats(h, &stats);
         },
         "Statistics aren't available from a pcap_open_dead pcap_t"},
        // Only its own link type, without asking the slot.
        {[](pcap_t* h) { return pcap_set_datalink(h, DLT_RAW); },
         "RAW is not one of the DLTs supported by this device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.operation(dead), -1);
        EXPECT_STREQ(pcap_error_text(dead), c.text);
    }
    EXPECT_STREQ(errbuf, "A pcap_open_dead pcap_t does not have a non-blocking mode setting");
    EXPECT_EQ(pcap_set_datalink(dead, DLT_EN10MB), 0);
    EXPECT_EQ(packets, 0);
    pcap_breakloop(dead);
    pcap_close(dead);

    pcap_t* nano = pcap_open_dead_with_tstamp_precision(DLT_RAW, 100, 1);
    EXPECT_EQ(pcap_get_tstamp_precision(nano), 1);
    pcap_close(nano);
}
