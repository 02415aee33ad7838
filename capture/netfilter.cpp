// The netfilter source: NFLOG and NFQUEUE groups over a netlink socket,
// chosen by device name ("nflog:5,6", "nfqueue:1"). Activation binds the
// groups and asks for packets up to the snapshot length; the reader walks the
// messages the kernel batches into one datagram, and gives every queued packet
// an accept verdict so that traffic keeps flowing while it is watched.
#include "capture/netfilter.h"

#include "capture/devices.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <linux/netlink.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace
{

constexpr int MAX_SNAPSHOT = 262144;
constexpr size_t NETLINK_HEADER = 16;
constexpr size_t NETFILTER_HEADER = 4;
constexpr size_t MESSAGE_SIZE = 1024;

constexpr uint16_t NFLOG_PACKET = 0x400;
constexpr uint16_t NFLOG_CONFIG = 0x401;
constexpr uint16_t NFQUEUE_PACKET = 0x300;
constexpr uint16_t NFQUEUE_VERDICT = 0x301;
constexpr uint16_t NFQUEUE_CONFIG = 0x302;

constexpr uint16_t CONFIG_COMMAND = 1;
constexpr uint16_t CONFIG_MODE = 2;
constexpr uint16_t NFQUEUE_PACKET_HEADER = 1;
constexpr uint16_t NFQUEUE_VERDICT_HEADER = 2;
constexpr uint16_t NFQUEUE_PAYLOAD = 10;
constexpr uint16_t NFLOG_PAYLOAD = 9;

constexpr uint8_t COMMAND_BIND = 1;
constexpr uint8_t COMMAND_PF_BIND = 3;
constexpr uint8_t COMMAND_PF_UNBIND = 4;
constexpr uint8_t COPY_PACKET = 2;
constexpr uint32_t VERDICT_ACCEPT = 1;

// Shared by every handle of the process.
uint32_t message_sequence;

template <typename T> T load(const uint8_t* p)
{
    T value;
    memcpy(&value, p, sizeof value);
    return value;
}

uint32_t align4(uint32_t length)
{
    return (length + 3) & ~uint32_t(3);
}

void put_be32(uint8_t* p, uint32_t value)
{
    value = htonl(value);
    memcpy(p, &value, sizeof value);
}

netfilter_capture_state* netfilter_state(pcap_t* handle)
{
    return handle_private<netfilter_capture_state>(handle);
}

int netfilter_inject(pcap_t* handle, const void*, int)
{
    snprintf(handle->errbuf, PCAP_ERRBUF_SIZE, "Packet injection is not supported on netfilter devices");
    return -1;
}

int netfilter_set_datalink(pcap_t* handle, int link_type)
{
    handle->link_type = link_type;
    return 0;
}

int open_netfilter_socket()
{
    return socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_NETFILTER);
}

// Receives until the kernel answers the message with this sequence number.
int wait_for_acknowledgement(int descriptor, uint32_t sequence)
{
    // A reply echoes the request and packets of groups already bound may
    // arrive meanwhile, so the buffer must hold a whole datagram.
    alignas(4) static uint8_t reply[NETFILTER_RECEIVE_MINIMUM];
    for (;;) {
        sockaddr_nl sender = {};
        socklen_t sender_length = sizeof sender;
        ssize_t received;
        do
            received =
                recvfrom(descriptor, reply, sizeof reply, 0, reinterpret_cast<sockaddr*>(&sender), &sender_length);
        while (received == -1 && errno == EINTR);
        if (received < 1)
            return static_cast<int>(received);
        if (sender_length != sizeof(sockaddr_nl) || sender.nl_family != AF_NETLINK) {
            errno = EINVAL;
            return -1;
        }
        if (sender.nl_pid != 0 || received < static_cast<ssize_t>(NETLINK_HEADER) ||
            load<nlmsghdr>(reply).nlmsg_seq != sequence)
            continue;
        size_t left = static_cast<size_t>(received);
        const uint8_t* message = reply;
        while (left >= NETLINK_HEADER) {
            nlmsghdr header = load<nlmsghdr>(message);
            if (header.nlmsg_len < NETLINK_HEADER || header.nlmsg_len > left)
                break;
            if (header.nlmsg_type == NLMSG_ERROR ||
                (header.nlmsg_type == NLMSG_DONE && (header.nlmsg_flags & NLM_F_MULTI))) {
                if (header.nlmsg_len < NETLINK_HEADER + sizeof(int32_t)) {
                    errno = EBADMSG;
                    return -1;
                }
                int32_t code = load<int32_t>(message + NETLINK_HEADER);
                if (code == 0)
                    return 0;
                errno = -code;
                return -1;
            }
            uint32_t step = align4(header.nlmsg_len);
            if (step >= left)
                break;
            message += step;
            left -= step;
        }
    }
}

// Failures of the configuration steps carry the kernel's error text.
int config_failed(pcap_t* handle, const char* what)
{
    format_errno_message(handle->errbuf, PCAP_ERRBUF_SIZE, errno, "%s", what);
    return -1;
}

int configure_queue(pcap_t* handle, const uint16_t* groups, int group_count)
{
    if (nfqueue_config_command(handle, 0, COMMAND_PF_UNBIND, AF_INET) == -1)
        return config_failed(handle, "NFQNL_CFG_CMD_PF_UNBIND");
    if (nfqueue_config_command(handle, 0, COMMAND_PF_BIND, AF_INET) == -1)
        return config_failed(handle, "NFQNL_CFG_CMD_PF_BIND");
    for (int i = 0; i < group_count; ++i) {
        if (nfqueue_config_command(handle, groups[i], COMMAND_BIND, AF_UNSPEC) == -1)
            return config_failed(handle, "Can't listen on group index");
        if (nfqueue_config_copy_mode(handle, groups[i], COPY_PACKET, static_cast<uint32_t>(handle->snapshot)) == -1)
            return config_failed(handle, "NFQNL_COPY_PACKET");
    }
    return 0;
}

int configure_log(pcap_t* handle, const uint16_t* groups, int group_count)
{
    if (nflog_config_command(handle, 0, COMMAND_PF_UNBIND, AF_INET) == -1)
        return config_failed(handle, "NFULNL_CFG_CMD_PF_UNBIND");
    if (nflog_config_command(handle, 0, COMMAND_PF_BIND, AF_INET) == -1)
        return config_failed(handle, "NFULNL_CFG_CMD_PF_BIND");
    for (int i = 0; i < group_count; ++i) {
        if (nflog_config_command(handle, groups[i], COMMAND_BIND, AF_UNSPEC) == -1)
            return config_failed(handle, "Can't listen on group index");
        if (nflog_config_copy_mode(handle, groups[i], COPY_PACKET, static_cast<uint32_t>(handle->snapshot)) == -1)
            return config_failed(handle, "NFULNL_COPY_PACKET");
    }
    return 0;
}

// Where a message's packet lies, by the handle's link type.
struct message_packet {
    const uint8_t* bytes;
    uint32_t length;
    uint32_t packet_id;
};

// The payload attribute of a log or queue packet, and a queued packet's
// identifier; bytes stays none when there is no payload.
void find_payload(const uint8_t* message, uint32_t length, bool queue, message_packet* packet)
{
    const uint16_t payload_type = queue ? NFQUEUE_PAYLOAD : NFLOG_PAYLOAD;
    const uint8_t* attribute = message + NETLINK_HEADER + NETFILTER_HEADER;
    uint32_t left = length - static_cast<uint32_t>(NETLINK_HEADER + NETFILTER_HEADER);
    while (left >= 4) {
        uint16_t attribute_length = load<uint16_t>(attribute);
        uint16_t type = load<uint16_t>(attribute + 2) & 0x7FFF;
        if (attribute_length < 4 || attribute_length > left)
            break;
        if (queue && type == NFQUEUE_PACKET_HEADER && attribute_length >= 8)
            packet->packet_id = ntohl(load<uint32_t>(attribute + 4));
        else if (type == payload_type) {
            packet->bytes = attribute + 4;
            packet->length = attribute_length - 4u;
        }
        uint32_t step = align4(attribute_length);
        if (step >= left)
            break;
        attribute += step;
        left -= step;
    }
}

} // namespace

int netfilter_parse_device(const char* device, netfilter_kind* kind, uint16_t* groups, int* group_count, char* errbuf)
{
    *group_count = 0;
    const char* rest = nullptr;
    if (strncmp(device, "nflog", 5) == 0) {
        *kind = NETFILTER_LOG;
        rest = device + 5;
    } else if (strncmp(device, "nfqueue", 7) == 0) {
        *kind = NETFILTER_QUEUE;
        rest = device + 7;
    }
    if (rest != nullptr && *rest == ':') {
        ++rest;
        while (*rest != '\0') {
            char* end;
            long group = strtol(rest, &end, 0);
            if (end != rest) {
                if (*group_count == NETFILTER_MAX_GROUPS) {
                    snprintf(errbuf, PCAP_ERRBUF_SIZE, "Maximum 32 netfilter groups! dev: %s", device);
                    return -1;
                }
                if (group < 0 || group > 65535) {
                    snprintf(errbuf, PCAP_ERRBUF_SIZE, "Netfilter group range from 0 to 65535 (got %ld)", group);
                    return -1;
                }
                groups[(*group_count)++] = static_cast<uint16_t>(group);
            }
            rest = end;
            if (*rest != ',')
                break;
            ++rest;
        }
    }
    if (rest == nullptr || *rest != '\0') {
        snprintf(errbuf, PCAP_ERRBUF_SIZE, "Can't get netfilter group(s) index from %s", device);
        return -1;
    }
    return 0;
}

int netfilter_list_devices(pcap_interface** list, char* errbuf)
{
    int descriptor = open_netfilter_socket();
    if (descriptor < 0) {
        if (errno == EAFNOSUPPORT || errno == EPROTONOSUPPORT)
            return 0;
        format_errno_message(errbuf, PCAP_ERRBUF_SIZE, errno, "Can't open netlink socket");
        return -1;
    }
    close(descriptor);
    if (add_device(list, "nflog", PCAP_IF_CONNECTION_STATUS_NOT_APPLICABLE, "Linux netfilter log (NFLOG) interface",
                   errbuf) == nullptr)
        return -1;
    if (add_device(list, "nfqueue", PCAP_IF_CONNECTION_STATUS_NOT_APPLICABLE,
                   "Linux netfilter queue (NFQUEUE) interface", errbuf) == nullptr)
        return -1;
    return 0;
}

pcap_t* netfilter_create(const char* device, char* errbuf, int* claimed)
{
    *claimed = 0;
    if (strchr(device, '/') != nullptr)
        return nullptr;
    const char* rest = nullptr;
    if (strncmp(device, "nflog", 5) == 0)
        rest = device + 5;
    else if (strncmp(device, "nfqueue", 7) == 0)
        rest = device + 7;
    if (rest == nullptr || (*rest != ':' && *rest != '\0'))
        return nullptr;
    *claimed = 1;
    pcap_t* handle = create_handle_common(errbuf, handle_size_with<netfilter_capture_state>(),
                                          handle_private_offset<netfilter_capture_state>());
    if (handle == nullptr)
        return nullptr;
    handle->activate_op = netfilter_activate;
    return handle;
}

int netfilter_prepare_reading(pcap_t* handle, netfilter_kind kind)
{
    if (handle->snapshot <= 0 || handle->snapshot > MAX_SNAPSHOT)
        handle->snapshot = MAX_SNAPSHOT;
    // The kernel batches log messages into one datagram: a buffer cut to a
    // small snapshot length would truncate it.
    handle->buffer_size = static_cast<uint32_t>(handle->snapshot) + 128;
    if (handle->buffer_size < NETFILTER_RECEIVE_MINIMUM)
        handle->buffer_size = NETFILTER_RECEIVE_MINIMUM;
    handle->bytes_left = 0;
    handle->read_op = netfilter_read;
    handle->inject_op = netfilter_inject;
    handle->setfilter_op = install_filter_program;
    handle->setdirection_op = nullptr;
    handle->set_datalink_op = netfilter_set_datalink;
    handle->getnonblock_op = fd_get_nonblocking;
    handle->setnonblock_op = fd_set_nonblocking;
    handle->stats_op = netfilter_stats;
    handle->cleanup_op = generic_cleanup;

    if (kind == NETFILTER_QUEUE) {
        handle->link_type = DLT_IPV4;
    } else {
        handle->link_type = DLT_NFLOG;
        handle->link_type_list = static_cast<int32_t*>(malloc(2 * sizeof(int32_t)));
        if (handle->link_type_list == nullptr) {
            format_errno_message(handle->errbuf, PCAP_ERRBUF_SIZE, errno, "Can't allocate DLT list");
            return -1;
        }
        handle->link_type_list[0] = DLT_NFLOG;
        handle->link_type_list[1] = DLT_IPV4;
        handle->link_type_count = 2;
    }

    handle->buffer = static_cast<uint8_t*>(malloc(handle->buffer_size));
    if (handle->buffer == nullptr) {
        format_errno_message(handle->errbuf, PCAP_ERRBUF_SIZE, errno, "Can't allocate dump buffer");
        return -1;
    }
    return 0;
}

int netfilter_activate(pcap_t* handle)
{
    netfilter_kind kind;
    uint16_t groups[NETFILTER_MAX_GROUPS];
    int group_count;
    if (netfilter_parse_device(handle->device, &kind, groups, &group_count, handle->errbuf) == -1)
        return PCAP_ERROR;
    if (group_count == 0)
        groups[group_count++] = 0;

    handle->descriptor = open_netfilter_socket();
    if (handle->descriptor < 0) {
        format_errno_message(handle->errbuf, PCAP_ERRBUF_SIZE, errno, "Can't create raw socket");
        handle->descriptor = -1;
        return PCAP_ERROR;
    }
    if (netfilter_prepare_reading(handle, kind) == -1 ||
        (kind == NETFILTER_QUEUE ? configure_queue(handle, groups, group_count)
                                 : configure_log(handle, groups, group_count)) == -1) {
        generic_cleanup(handle);
        return PCAP_ERROR;
    }
    if (handle->rfmon) {
        generic_cleanup(handle);
        return PCAP_ERROR_MONITOR_MODE_NOT_SUPPORTED;
    }
    if (handle->buffer_size_option != 0) {
        int size = handle->buffer_size_option;
        if (setsockopt(handle->descriptor, SOL_SOCKET, SO_RCVBUF, &size, sizeof size) == -1) {
            format_errno_message(handle->errbuf, PCAP_ERRBUF_SIZE, errno, "SO_RCVBUF");
            generic_cleanup(handle);
            return PCAP_ERROR;
        }
    }
    handle->selectable_descriptor = handle->descriptor;
    return 0;
}

int netfilter_send_message(pcap_t* handle, uint16_t type, bool acknowledge, uint8_t family, uint16_t resource,
                           const netfilter_attribute* attribute)
{
    alignas(4) uint8_t message[MESSAGE_SIZE] = {};
    if (message_sequence == 0)
        message_sequence = static_cast<uint32_t>(time(nullptr));
    const uint32_t sequence = ++message_sequence;

    uint32_t length = NETLINK_HEADER + NETFILTER_HEADER;
    if (attribute != nullptr) {
        const uint16_t attribute_length = static_cast<uint16_t>(attribute->length + 4);
        memcpy(message + length, &attribute_length, 2);
        memcpy(message + length + 2, &attribute->type, 2);
        memcpy(message + length + 4, attribute->value, attribute->length);
        length += align4(attribute_length);
    }
    nlmsghdr header = {};
    header.nlmsg_len = length;
    header.nlmsg_type = type;
    header.nlmsg_flags = static_cast<uint16_t>(NLM_F_REQUEST | (acknowledge ? NLM_F_ACK : 0));
    header.nlmsg_seq = sequence;
    header.nlmsg_pid = 0;
    memcpy(message, &header, sizeof header);
    message[16] = family;
    message[17] = 0;
    const uint16_t resource_be = htons(resource);
    memcpy(message + 18, &resource_be, 2);

    sockaddr_nl kernel = {};
    kernel.nl_family = AF_NETLINK;
    if (sendto(handle->descriptor, message, length, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) == -1)
        return -1;
    if (!acknowledge)
        return 0;
    return wait_for_acknowledgement(handle->descriptor, sequence);
}

int nflog_config_message(pcap_t* handle, uint8_t family, uint16_t group, const netfilter_attribute* attribute)
{
    return netfilter_send_message(handle, NFLOG_CONFIG, true, family, group, attribute);
}

int nfqueue_config_message(pcap_t* handle, uint8_t family, uint16_t group, const netfilter_attribute* attribute)
{
    return netfilter_send_message(handle, NFQUEUE_CONFIG, true, family, group, attribute);
}

int nflog_config_command(pcap_t* handle, uint16_t group, uint8_t command, uint8_t family)
{
    const netfilter_attribute attribute = {CONFIG_COMMAND, 1, &command};
    return nflog_config_message(handle, family, group, &attribute);
}

int nflog_config_copy_mode(pcap_t* handle, uint16_t group, uint8_t mode, uint32_t range)
{
    uint8_t value[6] = {};
    put_be32(value, range);
    value[4] = mode;
    const netfilter_attribute attribute = {CONFIG_MODE, sizeof value, value};
    return nflog_config_message(handle, AF_UNSPEC, group, &attribute);
}

int nfqueue_config_command(pcap_t* handle, uint16_t group, uint8_t command, uint16_t family)
{
    uint8_t value[4] = {command, 0, static_cast<uint8_t>(family >> 8), static_cast<uint8_t>(family)};
    const netfilter_attribute attribute = {CONFIG_COMMAND, sizeof value, value};
    return nfqueue_config_message(handle, AF_UNSPEC, group, &attribute);
}

int nfqueue_config_copy_mode(pcap_t* handle, uint16_t group, uint8_t mode, uint32_t range)
{
    uint8_t value[5] = {};
    put_be32(value, range);
    value[4] = mode;
    const netfilter_attribute attribute = {CONFIG_MODE, sizeof value, value};
    return nfqueue_config_message(handle, AF_UNSPEC, group, &attribute);
}

int nfqueue_verdict(pcap_t* handle, uint16_t group, uint32_t packet_id, uint32_t verdict)
{
    uint8_t value[8];
    put_be32(value, verdict);
    put_be32(value + 4, packet_id);
    const netfilter_attribute attribute = {NFQUEUE_VERDICT_HEADER, sizeof value, value};
    return netfilter_send_message(handle, NFQUEUE_VERDICT, false, AF_UNSPEC, group, &attribute);
}

int netfilter_read(pcap_t* handle, int count, packet_callback callback, void* user)
{
    netfilter_capture_state* state = netfilter_state(handle);
    if (handle->break_loop) {
        handle->break_loop = 0;
        return PCAP_ERROR_BREAK;
    }
    if (handle->bytes_left == 0) {
        for (;;) {
            ssize_t received = recv(handle->descriptor, handle->buffer, handle->buffer_size, 0);
            int error = errno;
            // Kept even when a break follows: queued packets in it still
            // need their verdicts.
            if (received >= 0) {
                handle->read_position = handle->buffer;
                handle->bytes_left = static_cast<int32_t>(received);
            }
            if (handle->break_loop) {
                handle->break_loop = 0;
                return PCAP_ERROR_BREAK;
            }
            if (received >= 0)
                break;
            if (error == ENOBUFS)
                ++state->packets_lost;
            if (error == ENOBUFS || error == EINTR)
                continue;
            format_errno_message(handle->errbuf, PCAP_ERRBUF_SIZE, error, "Can't receive packet");
            return PCAP_ERROR;
        }
    }

    const uint8_t* position = handle->read_position;
    uint32_t left = static_cast<uint32_t>(handle->bytes_left);
    int delivered = 0;
    for (;;) {
        if (handle->break_loop) {
            handle->read_position = const_cast<uint8_t*>(position);
            handle->bytes_left = static_cast<int32_t>(left);
            if (delivered > 0)
                return delivered;
            handle->break_loop = 0;
            return PCAP_ERROR_BREAK;
        }
        if (left < NETLINK_HEADER)
            break;
        const nlmsghdr header = load<nlmsghdr>(position);
        if (header.nlmsg_len < NETLINK_HEADER || header.nlmsg_len > left) {
            snprintf(handle->errbuf, PCAP_ERRBUF_SIZE, "Message truncated: (got: %zd) (nlmsg_len: %u)",
                     static_cast<ssize_t>(left), header.nlmsg_len);
            handle->bytes_left = 0;
            return PCAP_ERROR;
        }
        const bool log_packet = header.nlmsg_type == NFLOG_PACKET;
        const bool queue_packet = header.nlmsg_type == NFQUEUE_PACKET;
        message_packet packet = {nullptr, 0, 0};
        if (log_packet || queue_packet) {
            if (handle->link_type == DLT_NFLOG) {
                packet.bytes = position + NETLINK_HEADER;
                packet.length = header.nlmsg_len - static_cast<uint32_t>(NETLINK_HEADER);
            } else {
                if (header.nlmsg_len <= NETLINK_HEADER + 3) {
                    snprintf(handle->errbuf, PCAP_ERRBUF_SIZE, "Malformed message: (nlmsg_len: %u)", header.nlmsg_len);
                    handle->bytes_left = 0;
                    return PCAP_ERROR;
                }
                find_payload(position, header.nlmsg_len, queue_packet, &packet);
            }
        }
        if (packet.bytes != nullptr) {
            timeval now;
            gettimeofday(&now, nullptr);
            const pcap_packet_header packet_header = {now.tv_sec, now.tv_usec, packet.length, packet.length};
            if (bpf_run(handle->filter.instructions, packet.bytes, packet.length, packet.length) != 0) {
                ++state->packets_delivered;
                ++delivered;
                callback(user, &packet_header, packet.bytes);
            }
        }
        // Every queued packet goes back to the kernel, filtered out or not.
        if (queue_packet && handle->link_type == DLT_IPV4)
            nfqueue_verdict(handle, ntohs(load<uint16_t>(position + 18)), packet.packet_id, VERDICT_ACCEPT);

        uint32_t step = align4(header.nlmsg_len);
        if (step > left)
            step = left;
        position += step;
        left -= step;
        if (count > 0 && delivered >= count) {
            handle->read_position = const_cast<uint8_t*>(position);
            handle->bytes_left = static_cast<int32_t>(left);
            return delivered;
        }
    }
    handle->bytes_left = 0;
    return delivered;
}

int netfilter_stats(pcap_t* handle, pcap_statistics* statistics)
{
    netfilter_capture_state* state = netfilter_state(handle);
    statistics->received = state->packets_delivered;
    statistics->dropped = state->packets_lost;
    statistics->interface_dropped = 0;
    return 0;
}
