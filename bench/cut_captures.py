#!/usr/bin/env python3
"""Writes captures for comparing two builds (bench/compare_output.sh) on
truncated and malformed PDUs. Two sources of frames:

    bench/cut_captures.py [--mutate-from N] [--mutants-cut] OUT.pcap IN.pcap...
    bench/cut_captures.py --frame-log LOG [--match REGEX] [--no-mutations] [--mutants-cut] OUTDIR

The first takes the frames of classic pcap files (any link type; all inputs
must share one) and writes OUT.pcap. The second takes the frames and payloads
the dissector tests dissected:

    TRAWL_FRAME_LOG=/tmp/frames.log build/tests/dissect_tests --gtest_filter='bgp*'

The log holds one line per frame or payload (see
tests/support/dissect_runner.cpp). Whole frames keep their link type, one
capture OUTDIR/linkN.pcap per link type. A payload handed straight to a
printer is wrapped in the Ethernet, IP, UDP or TCP headers that reach that
printer, chosen by the protocol name the printer left, and some also quoted in
an ICMP error (whose printer goes on after the quote); payloads of other
printers are left out.

Each frame is written whole and cut at every length from 1 on (records whose
captured length is below their length). Mutants change one byte per frame, in
turn each byte from offset N (a logged payload: from its first byte) on, to
0x00, 0xff, its value plus and minus one and its value with the top bit
flipped, so that length fields claim too much and too little. Mutants are
written whole; from a log also cut just after the changed byte, halfway and
one byte short; with --mutants-cut at every length.

A frame longer than 2048 bytes (a test's jumbogram, say) is cut at every
length up to 2048 and then at 64 even steps, and gets no mutants, so that one
such frame cannot make tens of gigabytes.
"""

import argparse
import os
import re
import struct
import sys

LINKTYPE_ETHERNET = 1


def checksum(data):
    if len(data) % 2:
        data += b"\0"
    total = sum(struct.unpack("!%dH" % (len(data) // 2), data))
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return ~total & 0xFFFF


def ethernet(ethertype, payload):
    return bytes.fromhex("020000000002 020000000001") + struct.pack("!H", ethertype) + payload


def ipv4_packet(protocol, payload):
    header = struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(payload), 1, 0, 64, protocol, 0,
                         bytes([192, 0, 2, 1]), bytes([192, 0, 2, 2]))
    return header[:10] + struct.pack("!H", checksum(header)) + header[12:] + payload


def ipv4(protocol, payload):
    return ethernet(0x0800, ipv4_packet(protocol, payload))


def icmp_quoting(protocol, payload):
    """An ICMP port unreachable quoting the datagram, long enough that the ICMP
    printer goes on after the quote."""
    quoted = ipv4_packet(protocol, payload)
    quoted += bytes(max(0, 140 - len(quoted)))
    message = struct.pack("!BBHI", 3, 3, 0, 0) + quoted
    message = message[:2] + struct.pack("!H", checksum(message)) + message[4:]
    return ipv4(1, message)


def ipv6(next_header, payload):
    header = struct.pack("!IHBB16s16s", 0x60000000, len(payload), next_header, 64,
                         bytes.fromhex("20010db8000000000000000000000001"),
                         bytes.fromhex("20010db8000000000000000000000002"))
    return ethernet(0x86DD, header + payload)


def udp(port, payload):
    return struct.pack("!HHHH", port, port, 8 + len(payload), 0) + payload


def tcp(port, payload):
    return struct.pack("!HHIIBBHHH", port, port, 1, 1, 0x50, 0x18, 65535, 0, 0) + payload


def llc_osi(payload):
    body = bytes.fromhex("fefe03") + payload
    return bytes.fromhex("020000000002 020000000001") + struct.pack("!H", len(body)) + body


# Protocol name left by the printer -> how its payload is carried.
WRAPPERS = {
    "ospf2 quoted": lambda p: icmp_quoting(89, p),
    "egp quoted": lambda p: icmp_quoting(8, p),
    "eigrp quoted": lambda p: icmp_quoting(88, p),
    "rip quoted": lambda p: icmp_quoting(17, udp(520, p)),
    "bgp": lambda p: ipv4(6, tcp(179, p)),
    "rpki_rtr": lambda p: ipv4(6, tcp(323, p)),
    "isoclns": llc_osi,
    "isis": llc_osi,
    "esis": llc_osi,
    "clnp": llc_osi,
    "ospf2": lambda p: ipv4(89, p),
    "ospf3": lambda p: ipv6(89, p),
    "egp": lambda p: ipv4(8, p),
    "igrp": lambda p: ipv4(9, p),
    "eigrp": lambda p: ipv4(88, p),
    "vrrp": lambda p: ipv4(112, p),
    "carp": lambda p: ipv4(112, p),
    "ip": lambda p: ethernet(0x0800, p),
    "ip6": lambda p: ethernet(0x86DD, p),
    "rip": lambda p: ipv4(17, udp(520, p)),
    "ripng": lambda p: ipv6(17, udp(521, p)),
    "aodv": lambda p: ipv4(17, udp(654, p)),
    "olsr": lambda p: ipv4(17, udp(698, p)),
    "bfd": lambda p: ipv4(17, udp(3784, p)),
    "lisp": lambda p: ipv4(17, udp(4342, p)),
    "babel": lambda p: ipv6(17, udp(6696, p)),
    "hncp": lambda p: ipv6(17, udp(8231, p)),
    "hsrp": lambda p: ipv4(17, udp(1985, p)),
    "snmp": lambda p: ipv4(17, udp(161, p)),
}


def read_pcap(path):
    with open(path, "rb") as f:
        data = f.read()
    magic = struct.unpack("<I", data[:4])[0]
    if magic in (0xA1B2C3D4, 0xA1B23C4D):
        endian = "<"
    elif magic in (0xD4C3B2A1, 0x4D3CB2A1):
        endian = ">"
    else:
        sys.exit(f"{path}: not a classic pcap file")
    link_type = struct.unpack(endian + "I", data[20:24])[0]
    frames = []
    at = 24
    while at + 16 <= len(data):
        _, _, caplen, _ = struct.unpack(endian + "IIII", data[at:at + 16])
        frames.append(data[at + 16:at + 16 + caplen])
        at += 16 + caplen
    return link_type, frames


def mutants(frame, start):
    for i in range(start, len(frame)):
        b = frame[i]
        for v in sorted({0x00, 0xFF, (b + 1) & 0xFF, (b - 1) & 0xFF, b ^ 0x80} - {b}):
            yield i, frame[:i] + bytes([v]) + frame[i + 1:]


LONG_FRAME = 2048


def cut_lengths(size):
    """Every captured length below size, or for a long frame the first
    LONG_FRAME and then 64 even steps."""
    if size <= LONG_FRAME:
        return range(1, size)
    steps = {LONG_FRAME + (size - LONG_FRAME) * k // 64 for k in range(64)}
    return sorted((set(range(1, LONG_FRAME)) | steps) - {size})


def records(frame, mutate_from, mutant_cuts):
    """(captured, whole) pairs: the frame whole, cut at every length, and its
    mutants (none when mutate_from is None) cut as mutant_cuts says: "whole",
    "few" or "all"."""
    yield frame, len(frame)
    for n in cut_lengths(len(frame)):
        yield frame[:n], len(frame)
    if mutate_from is None or len(frame) > LONG_FRAME:
        return
    for i, changed in mutants(frame, mutate_from):
        yield changed, len(changed)
        if mutant_cuts == "all":
            cuts = cut_lengths(len(changed))
        elif mutant_cuts == "few":
            cuts = sorted({i + 1, (i + len(changed)) // 2, len(changed) - 1})
        else:
            cuts = ()
        for n in cuts:
            if (mutant_cuts == "all" or i < n) and n < len(changed):
                yield changed[:n], len(changed)


def write_pcap(path, link_type, pairs):
    count = 0
    with open(path, "wb") as out:
        out.write(struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 262144, link_type))
        for captured, whole in pairs:
            out.write(struct.pack("<IIII", count // 1000000, count % 1000000, len(captured), whole))
            out.write(captured)
            count += 1
    return count


def from_captures(args):
    link_type = None
    frames = []
    for path in args.inputs:
        kind, more = read_pcap(path)
        if link_type is not None and kind != link_type:
            sys.exit(f"{path}: link type {kind}, not {link_type}")
        link_type = kind
        frames.extend(more)
    cuts = "all" if args.mutants_cut else "whole"

    def pairs():
        for frame in frames:
            yield from records(frame, args.mutate_from, cuts)
    count = write_pcap(args.out, link_type, pairs())
    print(f"{args.out}: {count} packets from {len(frames)} frames")


def from_log(args):
    match = re.compile(args.match)
    by_link = {}
    seen = set()
    with open(args.frame_log) as log:
        for line in log:
            parts = line.split()
            if len(parts) != 4 or not match.search(parts[0]):
                continue
            test, kind, what, data = parts
            data = bytes.fromhex(data)
            if kind == "frame":
                keys = [(int(what), data, 0)]
            else:
                keys = []
                for name in (what, what + " quoted"):
                    if name in WRAPPERS and data:
                        frame = WRAPPERS[name](data)
                        keys.append((LINKTYPE_ETHERNET, frame, frame.find(data, 14)))
            for key in keys:
                if key not in seen:
                    seen.add(key)
                    by_link.setdefault(key[0], []).append(key)

    os.makedirs(args.out, exist_ok=True)
    cuts = "all" if args.mutants_cut else "few"
    for link_type, keys in sorted(by_link.items()):
        def pairs():
            for _, frame, payload_at in keys:
                yield from records(frame, None if args.no_mutations else payload_at, cuts)
        path = os.path.join(args.out, "link%d.pcap" % link_type)
        count = write_pcap(path, link_type, pairs())
        print("%s: %d frames, %d records" % (path, len(keys), count))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--mutate-from", type=int, default=None)
    parser.add_argument("--mutants-cut", action="store_true")
    parser.add_argument("--frame-log", help="frames from a dissector-test log; OUT is a directory")
    parser.add_argument("--match", default="", help="with --frame-log: only tests whose name matches")
    parser.add_argument("--no-mutations", action="store_true", help="with --frame-log")
    parser.add_argument("out")
    parser.add_argument("inputs", nargs="*")
    args = parser.parse_args()
    if args.frame_log:
        if args.inputs or args.mutate_from is not None:
            parser.error("--frame-log takes only OUTDIR")
        from_log(args)
    else:
        if not args.inputs:
            parser.error("no input captures")
        from_captures(args)


if __name__ == "__main__":
    sys.exit(main())
