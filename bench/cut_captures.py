#!/usr/bin/env python3
"""Writes a capture for comparing two builds on truncated and malformed PDUs.

    bench/cut_captures.py [--mutate-from N] [--mutants-cut] OUT.pcap IN.pcap...

Each frame of the inputs (classic pcap, any link type; all inputs must share
one) is written whole and then cut at every captured length 1..N-1 (records
whose captured length is below the original length). With --mutate-from N,
every byte from offset N on is also replaced in turn by 0x00, 0xff, its value
plus and minus one and its value with the top bit flipped, one byte per
frame, so that length fields claim too much and too little; the mutants are
written whole, and with --mutants-cut cut at every length too.
"""
import argparse
import struct
import sys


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
            yield frame[:i] + bytes([v]) + frame[i + 1:]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--mutate-from", type=int, default=None)
    parser.add_argument("--mutants-cut", action="store_true")
    parser.add_argument("out")
    parser.add_argument("inputs", nargs="+")
    args = parser.parse_args()

    link_type = None
    frames = []
    for path in args.inputs:
        kind, more = read_pcap(path)
        if link_type is not None and kind != link_type:
            sys.exit(f"{path}: link type {kind}, not {link_type}")
        link_type = kind
        frames.extend(more)

    count = 0
    with open(args.out, "wb") as out:
        out.write(struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 262144, link_type))

        def record(data, caplen):
            nonlocal count
            out.write(struct.pack("<IIII", count // 1000000, count % 1000000, caplen, len(data)))
            out.write(data[:caplen])
            count += 1

        def whole_and_cut(data, cut):
            record(data, len(data))
            if cut:
                for n in range(1, len(data)):
                    record(data, n)

        for frame in frames:
            whole_and_cut(frame, True)
            if args.mutate_from is not None:
                for m in mutants(frame, args.mutate_from):
                    whole_and_cut(m, args.mutants_cut)
    print(f"{args.out}: {count} packets from {len(frames)} frames")


if __name__ == "__main__":
    main()
