#!/usr/bin/env python3
"""Writes small Ethernet captures of shapes of real traffic that the
dissectors' property checks (tests/properties/dissect_properties.cpp) must
not report, though a byte of them looks like a length:

    cdp.pcap   CDP whose last item is an address list: lowered, its length
               leaves the next item's header, which the walk reads
    lldp.pcap  LLDP whose last item is a management address, with and
               without the End item after it
    ftp.pcap   FTP replies of 51 to 53 bytes whose code ends in "3", a byte
               (0x33) that equals what is left of the segment

    bench/property_shapes.py DIR
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from app_control_frames import be16, checksum, ipv4, tcp, write_pcap  # noqa: E402


def cdp_item(type_, value):
    return be16(type_) + be16(4 + len(value)) + value


def cdp(items):
    body = bytes([2, 180, 0, 0]) + b"".join(items)
    llc = bytes.fromhex("aaaa0300000c2000") + body
    return bytes.fromhex("01000ccccccc020000000001") + be16(len(llc)) + llc


def cdp_frames():
    address = bytes.fromhex("00000001" "01" "01" "cc" "0004" "0a000001")
    return [
        cdp([cdp_item(1, b"r"), cdp_item(2, address)]),
        cdp([cdp_item(1, b"switch-1"), cdp_item(3, b"Gi0/1"), cdp_item(2, address + bytes.fromhex("0101cc00040a000002"))]),
    ]


def lldp_item(type_, value):
    return be16(type_ << 9 | len(value)) + value


def lldp(items):
    return bytes.fromhex("0180c200000e02000000000188cc") + b"".join(items)


def lldp_frames():
    head = [lldp_item(1, bytes([4]) + bytes(6)), lldp_item(2, b"\x05eth0"), lldp_item(3, be16(120))]
    management = lldp_item(8, bytes.fromhex("05010a000001" "02" "00000001" "00"))
    return [lldp(head + [management]), lldp(head + [management, lldp_item(0, b"")])]


def tcp_checked(sport, dport, payload):
    """A TCP segment from 10.0.0.1 to 10.0.0.2 with its checksum right: one
    that is wrong prints first where a byte changes."""
    segment = tcp(sport, dport, payload)
    pseudo = bytes.fromhex("0a0000010a000002") + bytes([0, 6]) + be16(len(segment))
    return segment[:16] + be16(checksum(pseudo + segment)) + segment[18:]


def ftp_frames():
    frames = []
    for n in (51, 52, 53):
        for reply in (b"213 " + b"x" * (n - 6), b"553 Could not create file " + b"y" * (n - 28)):
            frames.append(ipv4(6, tcp_checked(21, 40000, reply + b"\r\n")))
    return frames


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    write_pcap(os.path.join(out, "cdp.pcap"), cdp_frames())
    write_pcap(os.path.join(out, "lldp.pcap"), lldp_frames())
    write_pcap(os.path.join(out, "ftp.pcap"), ftp_frames())


if __name__ == "__main__":
    main()
