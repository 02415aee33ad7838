// Builders for capture files and a reader that collects what a handle delivers.
#pragma once

#include "capture/pcap.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace capture_test
{

// Appends integers in a chosen byte order.
struct byte_writer {
    bool big_endian = false;
    std::vector<uint8_t> bytes;

    byte_writer& u8(uint8_t value)
    {
        bytes.push_back(value);
        return *this;
    }
    byte_writer& u16(uint16_t value) { return put(value, 2); }
    byte_writer& u32(uint32_t value) { return put(value, 4); }
    byte_writer& u64(uint64_t value) { return put(value, 8); }
    byte_writer& raw(const std::vector<uint8_t>& data)
    {
        bytes.insert(bytes.end(), data.begin(), data.end());
        return *this;
    }
    byte_writer& pad4()
    {
        while (bytes.size() % 4)
            bytes.push_back(0);
        return *this;
    }
    byte_writer& put(uint64_t value, int size)
    {
        for (int i = 0; i < size; ++i) {
            int shift = big_endian ? 8 * (size - 1 - i) : 8 * i;
            bytes.push_back(static_cast<uint8_t>(value >> shift));
        }
        return *this;
    }
};

inline bool host_is_big_endian()
{
    const uint16_t probe = 1;
    return *reinterpret_cast<const uint8_t*>(&probe) == 0;
}

// A pcap file header: magic, version, snapshot length and link-type field.
inline byte_writer pcap_file(bool big_endian, uint32_t magic, uint16_t major, uint16_t minor, uint32_t snapshot,
                             uint32_t linktype_field)
{
    byte_writer w{big_endian, {}};
    w.u32(magic).u16(major).u16(minor).u32(0).u32(0).u32(snapshot).u32(linktype_field);
    return w;
}

inline void pcap_record(byte_writer& w, uint32_t seconds, uint32_t fraction, uint32_t caplen, uint32_t len,
                        const std::vector<uint8_t>& data)
{
    w.u32(seconds).u32(fraction).u32(caplen).u32(len).raw(data);
}

// One pcapng block with its lengths filled in; body padded to 4 bytes.
inline void pcapng_block(byte_writer& w, uint32_t type, const std::vector<uint8_t>& body)
{
    uint32_t length = static_cast<uint32_t>(12 + (body.size() + 3) / 4 * 4);
    w.u32(type).u32(length).raw(body);
    w.pad4();
    w.u32(length);
}

inline std::vector<uint8_t> pcapng_shb_body(bool big_endian, uint16_t major = 1, uint16_t minor = 0)
{
    byte_writer b{big_endian, {}};
    b.u32(0x1A2B3C4D).u16(major).u16(minor).u64(~uint64_t(0));
    return b.bytes;
}

struct idb_option {
    uint16_t code;
    std::vector<uint8_t> value;
};

inline std::vector<uint8_t> pcapng_idb_body(bool big_endian, uint16_t link_type, uint32_t snapshot,
                                            const std::vector<idb_option>& options = {})
{
    byte_writer b{big_endian, {}};
    b.u16(link_type).u16(0).u32(snapshot);
    for (const idb_option& option : options) {
        b.u16(option.code).u16(static_cast<uint16_t>(option.value.size())).raw(option.value).pad4();
    }
    if (!options.empty())
        b.u16(0).u16(0);
    return b.bytes;
}

inline std::vector<uint8_t> pcapng_epb_body(bool big_endian, uint32_t interface, uint64_t time_stamp, uint32_t caplen,
                                            uint32_t len, const std::vector<uint8_t>& data)
{
    byte_writer b{big_endian, {}};
    b.u32(interface).u32(static_cast<uint32_t>(time_stamp >> 32)).u32(static_cast<uint32_t>(time_stamp));
    b.u32(caplen).u32(len).raw(data);
    return b.bytes;
}

struct packet {
    pcap_packet_header header;
    std::vector<uint8_t> bytes;
};

struct read_result {
    int status;
    std::vector<packet> packets;
    std::string error;
};

inline void collect_packet(void* user, const pcap_packet_header* header, const uint8_t* bytes)
{
    auto* packets = static_cast<std::vector<packet>*>(user);
    packets->push_back({*header, std::vector<uint8_t>(bytes, bytes + header->captured_length)});
}

inline read_result read_all(pcap_t* handle, int count = -1)
{
    read_result result;
    result.status = pcap_loop(handle, count, collect_packet, &result.packets);
    result.error = pcap_error_text(handle);
    return result;
}

// Holds a file's bytes in memory for as long as the handle reading them.
struct memory_capture {
    std::vector<uint8_t> bytes;
    pcap_t* handle = nullptr;
    std::string open_error;

    memory_capture(std::vector<uint8_t> file, unsigned precision = PCAP_TSTAMP_PRECISION_MICRO) : bytes(std::move(file))
    {
        if (bytes.empty())
            bytes.reserve(1); // fmemopen needs a buffer even for nothing
        FILE* stream = fmemopen(bytes.data(), bytes.size(), "rb");
        char errbuf[PCAP_ERRBUF_SIZE] = {};
        handle = pcap_open_savefile_stream_with_tstamp_precision(stream, precision, errbuf);
        if (handle == nullptr) {
            open_error = errbuf;
            fclose(stream);
        }
    }
    ~memory_capture()
    {
        if (handle != nullptr)
            pcap_close(handle);
    }
    memory_capture(const memory_capture&) = delete;
    memory_capture& operator=(const memory_capture&) = delete;
};

// The same bytes fed through a pipe by a thread, a piece at a time, as a
// capture read from standard input arrives.
struct pipe_capture {
    pcap_t* handle = nullptr;
    std::string open_error;
    std::thread writer;

    explicit pipe_capture(std::vector<uint8_t> file)
    {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        writer = std::thread([bytes = std::move(file), fd = ends[1]] {
            // A reader that stops early closes its end: the write fails with
            // EPIPE, and the signal stays blocked in this thread.
            sigset_t pipe_signal;
            sigemptyset(&pipe_signal);
            sigaddset(&pipe_signal, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
            constexpr size_t piece = 997;
            for (size_t at = 0; at < bytes.size(); at += piece) {
                size_t n = bytes.size() - at < piece ? bytes.size() - at : piece;
                if (write(fd, bytes.data() + at, n) != static_cast<ssize_t>(n))
                    break;
            }
            close(fd);
        });
        FILE* stream = fdopen(ends[0], "rb");
        char errbuf[PCAP_ERRBUF_SIZE] = {};
        handle = pcap_open_savefile_stream(stream, errbuf);
        if (handle == nullptr) {
            open_error = errbuf;
            fclose(stream);
        }
    }
    ~pipe_capture()
    {
        if (handle != nullptr)
            pcap_close(handle);
        writer.join();
    }
    pipe_capture(const pipe_capture&) = delete;
    pipe_capture& operator=(const pipe_capture&) = delete;
};

// A file that goes wrong after one good record, and the error it gives.
struct record_fault_case {
    const char* what;
    std::vector<uint8_t> file;
    const char* error;
};

// Read from memory and from a pipe, whose reader is another.
inline void expect_record_faults(const std::vector<record_fault_case>& cases)
{
    auto expect_fault = [](const record_fault_case& c, pcap_t* handle, const std::string& open_error) {
        ASSERT_NE(handle, nullptr) << open_error;
        read_result r = read_all(handle);
        EXPECT_EQ(r.status, -1);
        EXPECT_EQ(r.error, c.error);
        // The packet before the fault was still delivered.
        EXPECT_EQ(r.packets.size(), 1u);
    };
    for (const record_fault_case& c : cases) {
        SCOPED_TRACE(c.what);
        memory_capture capture(c.file);
        expect_fault(c, capture.handle, capture.open_error);
        SCOPED_TRACE("through a pipe");
        pipe_capture piped(c.file);
        expect_fault(c, piped.handle, piped.open_error);
    }
}

// Whether a capture source takes a device name as its own.
struct claim_row {
    const char* name;
    int claimed;
};

using source_create = pcap_t* (*)(const char* device, char* errbuf, int* claimed);

inline void expect_claims(source_create create, const std::vector<claim_row>& rows)
{
    for (const claim_row& r : rows) {
        char errbuf[PCAP_ERRBUF_SIZE] = "";
        int claimed = -1;
        pcap_t* handle = create(r.name, errbuf, &claimed);
        EXPECT_EQ(claimed, r.claimed) << r.name;
        EXPECT_EQ(handle != nullptr, r.claimed == 1) << r.name;
        if (handle != nullptr)
            pcap_close(handle);
    }
}

inline std::vector<uint8_t> bytes_of(std::initializer_list<int> values)
{
    std::vector<uint8_t> out;
    for (int v : values)
        out.push_back(static_cast<uint8_t>(v));
    return out;
}

inline std::vector<uint8_t> counting_bytes(size_t n, uint8_t start = 0)
{
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<uint8_t>(start + i);
    return out;
}

} // namespace capture_test
