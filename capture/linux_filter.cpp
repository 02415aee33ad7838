// Kernel socket filters for Linux packet sockets, with the handle's own copy
// of the program run in user space wherever the kernel cannot run it.
#include "capture/linux.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/filter.h>
#include <sys/socket.h>

constexpr uint32_t MAXIMUM_KERNEL_INSTRUCTIONS = 65535;
constexpr uint32_t ANCILLARY_BASE = 0xfffff000;
constexpr uint32_t ANCILLARY_PROTOCOL = 0xfffff000;
constexpr uint32_t ANCILLARY_PACKET_TYPE = 0xfffff004;
constexpr uint32_t ANCILLARY_INTERFACE_INDEX = 0xfffff008;

int fix_cooked_offset(pcap_t* handle, bpf_instruction* instruction)
{
    const uint32_t k = instruction->k;
    // Ancillary data and the kernel's negative offsets mean the same there.
    if (k >= ANCILLARY_BASE || (k & 0x80000000))
        return 0;
    const bool sll2 = handle->link_type == DLT_LINUX_SLL2;
    const uint32_t cooked_length = sll2 ? 20 : 16;
    if (k >= cooked_length) {
        instruction->k = k - cooked_length;
        return 0;
    }
    // The index register may carry the offset anywhere; only an absolute
    // field of the cooked header has a kernel equivalent.
    if ((instruction->opcode & 0xe0) == BPF_IND)
        return -1;
    uint32_t ancillary;
    if (sll2) {
        switch (k) {
        case 0:
            ancillary = ANCILLARY_PROTOCOL;
            break;
        case 4:
            ancillary = ANCILLARY_INTERFACE_INDEX;
            break;
        case 10:
            ancillary = ANCILLARY_PACKET_TYPE;
            break;
        default:
            return -1;
        }
    } else {
        switch (k) {
        case 0:
            ancillary = ANCILLARY_PACKET_TYPE;
            break;
        case 14:
            ancillary = ANCILLARY_PROTOCOL;
            break;
        default:
            return -1;
        }
    }
    instruction->k = ancillary;
    return 0;
}

int prepare_kernel_filter(pcap_t* handle, kernel_program* out)
{
    const uint32_t count = handle->filter.count;
    out->count = static_cast<uint16_t>(count);
    out->instructions = static_cast<bpf_instruction*>(malloc(sizeof(bpf_instruction) * count));
    if (out->instructions == nullptr) {
        format_errno_message(handle->errbuf, PCAP_ERRBUF_SIZE, errno, "malloc");
        return -1;
    }
    memcpy(out->instructions, handle->filter.instructions, sizeof(bpf_instruction) * count);
    if (!linux_state(handle)->cooked)
        return 1;
    for (uint32_t i = 0; i < count; ++i) {
        bpf_instruction* instruction = &out->instructions[i];
        const uint16_t instruction_class = instruction->opcode & 0x07;
        const uint16_t mode = instruction->opcode & 0xe0;
        if ((instruction_class == BPF_LD || instruction_class == BPF_LDX) &&
            (mode == BPF_ABS || mode == BPF_IND || mode == BPF_MSH) && fix_cooked_offset(handle, instruction) == -1)
            return 0;
    }
    return 1;
}

static int attach_filter(int descriptor, uint16_t count, const bpf_instruction* instructions)
{
    sock_fprog program = {};
    program.len = count;
    program.filter = reinterpret_cast<sock_filter*>(const_cast<bpf_instruction*>(instructions));
    return setsockopt(descriptor, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program);
}

int reset_kernel_filter(pcap_t* handle)
{
    int dummy = 0;
    if (setsockopt(handle->descriptor, SOL_SOCKET, SO_DETACH_FILTER, &dummy, sizeof dummy) == 0)
        return 0;
    return errno == ENOENT || errno == ENONET ? 0 : -1;
}

// Empties the socket's queue under the reject-all filter, so that nothing the
// old filter let in is read as if the new one had.
static int drain_socket(pcap_t* handle)
{
    const int descriptor = handle->descriptor;
    int flags = fcntl(descriptor, F_GETFL, 0);
    if (flags == -1) {
        format_errno_message(handle->errbuf, PCAP_ERRBUF_SIZE, errno, "can't get FD flags when changing filter");
        return -2;
    }
    if (fcntl(descriptor, F_SETFL, flags | O_NONBLOCK) == -1) {
        format_errno_message(handle->errbuf, PCAP_ERRBUF_SIZE, errno,
                             "can't set nonblocking mode when changing filter");
        return -2;
    }
    char byte;
    while (recv(descriptor, &byte, sizeof byte, MSG_TRUNC) >= 0) {
    }
    const int error = errno;
    if (error != EAGAIN) {
        fcntl(descriptor, F_SETFL, flags);
        reset_kernel_filter(handle);
        format_errno_message(handle->errbuf, PCAP_ERRBUF_SIZE, error, "recv failed when changing filter");
        return -2;
    }
    if (fcntl(descriptor, F_SETFL, flags) == -1) {
        format_errno_message(handle->errbuf, PCAP_ERRBUF_SIZE, errno, "can't restore FD flags when changing filter");
        return -2;
    }
    return 0;
}

int set_kernel_filter(pcap_t* handle, const kernel_program* program)
{
    static const bpf_instruction reject_all = {BPF_RET | BPF_K, 0, 0, 0};
    const int descriptor = handle->descriptor;
    const bool reject_in_place = attach_filter(descriptor, 1, &reject_all) == 0;
    if (reject_in_place) {
        int drained = drain_socket(handle);
        if (drained != 0)
            return drained;
    }
    if (attach_filter(descriptor, program->count, program->instructions) == 0)
        return 0;
    const int error = errno;
    if (!reject_in_place)
        return -1;
    if (reset_kernel_filter(handle) == -1) {
        format_errno_message(handle->errbuf, PCAP_ERRBUF_SIZE, errno, "can't remove kernel total filter");
        return -2;
    }
    errno = error;
    return -1;
}

static void warn_kernel_refusal(int error)
{
    if (error == ENOPROTOOPT || error == EOPNOTSUPP)
        return;
    if (error == ENOMEM)
        fprintf(stderr, "Warning: Couldn't allocate kernel memory for filter: try increasing net.core.optmem_max "
                        "with sysctl\n");
    else
        fprintf(stderr, "Warning: Kernel filter failed: %s\n", pcap_errno_text(error));
}

// The ring slots that may hold frames the old filter let in: everything from
// the oldest slot still ours to the one the kernel is filling.
static void count_frames_left_to_filter(pcap_t* handle)
{
    linux_capture_state* state = linux_state(handle);
    const int32_t slots = handle->bytes_left;
    int32_t position = handle->frame_index - 1;
    if (position < 0)
        position = slots - 1;
    int32_t kernel_owned = 0;
    for (int32_t i = 0; i < slots; ++i) {
        position = position == 0 ? slots - 1 : position - 1;
        if (ring_frame_status(handle, position) != 0)
            break;
        ++kernel_owned;
    }
    if (kernel_owned != 0)
        --kernel_owned;
    state->frames_to_filter = slots - kernel_owned;
    state->filter_in_userspace = 1;
}

int linux_setfilter(pcap_t* handle, filter_program* program)
{
    if (handle == nullptr)
        return -1;
    if (program == nullptr) {
        snprintf(handle->errbuf, PCAP_ERRBUF_SIZE, "setfilter: No filter specified");
        return -1;
    }
    if (install_filter_program(handle, program) == -1)
        return -1;
    linux_capture_state* state = linux_state(handle);
    state->filter_in_userspace = 1;

    kernel_program kernel = {};
    bool attempt = false;
    if (program->count > MAXIMUM_KERNEL_INSTRUCTIONS) {
        fprintf(stderr, "Warning: Filter too complex for kernel\n");
    } else {
        int prepared = prepare_kernel_filter(handle, &kernel);
        if (prepared == -1)
            return -1;
        attempt = prepared == 1;
    }
    bool failed = false;
    if (attempt) {
        int attached = set_kernel_filter(handle, &kernel);
        if (attached == 0)
            state->filter_in_userspace = 0;
        else if (attached == -1)
            warn_kernel_refusal(errno);
        else
            failed = true;
    }
    if (state->filter_in_userspace && reset_kernel_filter(handle) == -1) {
        format_errno_message(handle->errbuf, PCAP_ERRBUF_SIZE, errno, "can't remove kernel filter");
        failed = true;
    }
    free(kernel.instructions);
    // No countdown left by an earlier kernel filter may switch this one off.
    if (state->filter_in_userspace)
        state->frames_to_filter = 0;
    if (failed)
        return -1;
    if (!state->filter_in_userspace)
        count_frames_left_to_filter(handle);
    return 0;
}
