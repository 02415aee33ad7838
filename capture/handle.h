// The capture handle record and the services its sources share. Internal to
// the capture library and its filter compiler.
#pragma once

#include "capture/pcap.h"

#include <csignal>
#include <cstdarg>

struct timeval;

// Sizes of a handle's error text buffer and of the text written into it.
constexpr size_t HANDLE_ERRBUF_SIZE = PCAP_ERRBUF_SIZE + 1;

using read_operation = int (*)(pcap_t* handle, int count, packet_callback callback, void* user);
// 1 packet, 0 end of file, -1 error. The bytes may be changed by the reader's
// pseudo-header fix-ups, so they live in the handle's buffer.
using next_packet_operation = int (*)(pcap_t* handle, pcap_packet_header* header, uint8_t** bytes);
using activate_operation = int (*)(pcap_t* handle);
using can_set_rfmon_operation = int (*)(pcap_t* handle);
using inject_operation = int (*)(pcap_t* handle, const void* bytes, int size);
using setfilter_operation = int (*)(pcap_t* handle, filter_program* program);
using setdirection_operation = int (*)(pcap_t* handle, int direction);
using set_datalink_operation = int (*)(pcap_t* handle, int link_type);
using getnonblock_operation = int (*)(pcap_t* handle);
using setnonblock_operation = int (*)(pcap_t* handle, int on);
using stats_operation = int (*)(pcap_t* handle, pcap_statistics* statistics);
using breakloop_operation = void (*)(pcap_t* handle);
using cleanup_operation = void (*)(pcap_t* handle);

struct pcap_t {
    read_operation read_op;
    next_packet_operation next_packet_op; // capture files only
    // Capture files: the record just read as it is stored (16-byte header,
    // then the bytes handed out), when it lies whole in memory; else null.
    const uint8_t* stored_record;

    int32_t descriptor; // -1 when none
    uint32_t buffer_size;
    uint8_t* buffer;
    uint8_t* read_position;
    int32_t bytes_left;
    // Set by pcap_breakloop, possibly from a signal handler.
    volatile sig_atomic_t break_loop;
    // Set beside break_loop by pcap_breakloop_after_queued, cleared by
    // pcap_breakloop. Only the Linux ring reads it; to other sources the
    // request is a plain break.
    volatile sig_atomic_t break_after_queued;
    void* private_data; // the source's part, in the same allocation

    int32_t swapped;
    FILE* savefile;
    // Capture files read from a pipe, a FIFO or a terminal: an eventfd that
    // the break writes, so that a read waiting for input ends. -1 when none.
    int32_t wakeup_descriptor;
    int32_t fddi_pad;

    int32_t version_major;
    int32_t version_minor;
    int32_t snapshot; // 0 before activation: the source's default
    int32_t link_type;
    uint32_t link_type_extension;
    int32_t frame_index;
    int32_t activated;

    // Options, stored by the setters and checked by the source at activation.
    char* device;
    int32_t timeout_ms;
    int32_t buffer_size_option;
    int32_t promisc;
    int32_t rfmon;
    int32_t immediate;
    int32_t nonblock;
    int32_t tstamp_type; // -1: the source's default
    int32_t tstamp_precision;
    int32_t capture_protocol;
    int32_t direction;
    uint32_t codegen_flags;

    int32_t selectable_descriptor;
    const timeval* required_select_timeout;

    filter_program filter; // the handle's own copy, run in user space
    char errbuf[HANDLE_ERRBUF_SIZE];
    // Set by a failed pcap_compile: the handle's link type is why.
    int32_t filter_failed_on_link_type;

    int32_t link_type_count;
    int32_t* link_type_list;
    int32_t tstamp_type_count;
    int32_t* tstamp_type_list;
    int32_t precision_count;
    int32_t* precision_list;

    pcap_packet_header oneshot_header;

    activate_operation activate_op;
    can_set_rfmon_operation can_set_rfmon_op;
    inject_operation inject_op;
    setfilter_operation setfilter_op;
    setdirection_operation setdirection_op;
    set_datalink_operation set_datalink_op;
    getnonblock_operation getnonblock_op;
    setnonblock_operation setnonblock_op;
    stats_operation stats_op;
    breakloop_operation breakloop_op;
    packet_callback oneshot_callback;
    cleanup_operation cleanup_op;
};

template <typename T> T* handle_private(pcap_t* handle)
{
    return static_cast<T*>(handle->private_data);
}

// Room for a record followed by a private part of type T.
template <typename T> constexpr size_t handle_size_with()
{
    return (sizeof(pcap_t) + alignof(T) - 1) / alignof(T) * alignof(T) + sizeof(T);
}
template <typename T> constexpr size_t handle_private_offset()
{
    return (sizeof(pcap_t) + alignof(T) - 1) / alignof(T) * alignof(T);
}

// --- Creation and the operations every source shares -----------------------

pcap_t* allocate_handle(char* errbuf, size_t total_size, size_t private_offset);
pcap_t* create_handle_common(char* errbuf, size_t total_size, size_t private_offset);
void install_unactivated_ops(pcap_t* handle);
int refuse_if_activated(pcap_t* handle);
void set_break_loop_flag(pcap_t* handle);
void oneshot_store_packet(void* user, const pcap_packet_header* header, const uint8_t* bytes);
void generic_cleanup(pcap_t* handle);

int fd_get_nonblocking(pcap_t* handle);
int fd_set_nonblocking(pcap_t* handle, int on);

void format_errno_message_va(char* buffer, size_t size, int error_number, const char* format, va_list arguments)
    __attribute__((format(printf, 4, 0)));

// User data of the one-shot callback.
struct oneshot_record {
    pcap_packet_header* header;
    const uint8_t** packet;
    pcap_t* handle;
};

// --- Capture sources --------------------------------------------------------

// Sets *claimed when the name belongs to the source; a claimed name with no
// handle has failed, its reason in errbuf.
using source_create_function = pcap_t* (*)(const char* device, char* errbuf, int* claimed);
using source_list_function = int (*)(pcap_interface** list, char* errbuf);

struct capture_source {
    source_list_function list_devices;
    source_create_function create;
};

// Ends with a row whose create function is null.
extern const capture_source capture_source_table[];

// Live sources.
pcap_t* linux_create(const char* device, char* errbuf);
pcap_t* usb_create(const char* device, char* errbuf, int* claimed);
pcap_t* netfilter_create(const char* device, char* errbuf, int* claimed);
int usb_list_devices(pcap_interface** list, char* errbuf);
int netfilter_list_devices(pcap_interface** list, char* errbuf);

// True once pcap_init has succeeded (new-style initialisation).
bool pcap_init_was_called();

// --- The BPF machine's handle side ------------------------------------------

// The set-filter operation of sources that filter in user space.
int install_filter_program(pcap_t* handle, filter_program* program);

// --- Capture files ----------------------------------------------------------

int savefile_read(pcap_t* handle, int count, packet_callback callback, void* user);

// Capture files are read and written in large blocks: with stdio's default
// buffer a file of small packets costs a system call every few records.
// Called straight after opening, before any other use of the stream; a
// stream given a buffer here is closed with close_capture_file.
void use_capture_file_buffer(FILE* stream);
// The same with a stdio mode (_IOFBF, _IOLBF) and a size (0: the usual one).
void use_capture_file_buffer(FILE* stream, int mode, size_t size);
int close_capture_file(FILE* stream);
