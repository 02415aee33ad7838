#!/usr/bin/env python3
"""Writes an Ethernet capture of one application or routing protocol for the
printing benchmarks of bench/run.sh (bench/run.sh app):

    bench/app_frames.py OUT.pcap KIND PACKETS

Kinds: bgp-update (UPDATE with 300 /24 prefixes), isis-lsp (level-2 LSP of
68 TLVs), ospf-lsu (link-state update of 22 LSAs), snmp (get-request and
get-response of 14 varbinds each), nfs (NFSv3 over UDP: GETATTR, LOOKUP,
ACCESS and READ calls, each followed by its reply), dhcp6 (solicit, advertise,
request, reply) and ntp (client and server). The frames cycle through a few
variants, so every run writes the same file.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from app_control_frames import (be16, be32, checksum, dhcp6_option, integer, ipv4, ipv6, octets, oid, pdu,  # noqa: E402
                                seq, tlv, udp, varbinds, words)

VARIANTS = 64


def tcp(sport, dport, payload, seq_number):
    return (be16(sport) + be16(dport) + be32(seq_number) + be32(1) + bytes([0x50, 0x18]) + be16(65535) +
            b"\0\0\0\0" + payload)


def fletcher(data, offset):
    """ISO 8473 checksum bytes for data whose checksum field at offset is zero."""
    c0 = c1 = 0
    for b in data:
        c0 = (c0 + b) % 255
        c1 = (c1 + c0) % 255
    x = ((len(data) - offset - 1) * c0 - c1) % 255
    y = (c1 - (len(data) - offset) * c0) % 255
    return bytes([x or 255, y or 255])


# ---------------------------------------------------------------------------

def bgp_update(v):
    attributes = (bytes([0x40, 1, 1, 0]) +                                   # ORIGIN IGP
                  bytes([0x40, 2, 8, 2, 3]) + be16(65001) + be16(3356) + be16(1299 + v) +  # AS_PATH
                  bytes([0x40, 3, 4, 192, 0, 2, 1]) +                        # NEXT_HOP
                  bytes([0x80, 4, 4]) + be32(100 + v) +                      # MED
                  bytes([0x40, 5, 4]) + be32(200))                           # LOCAL_PREF
    nlri = b"".join(bytes([24, 10 + v % 8, (i >> 8) + 16 * (v % 16), i & 0xFF]) for i in range(300))
    body = be16(0) + be16(len(attributes)) + attributes + nlri
    message = b"\xff" * 16 + be16(19 + len(body)) + bytes([2]) + body
    return ipv4(6, tcp(179, 40000 + v, message, 1000 + v * len(message)), src="c0000201", dst="c0000202")


def isis_lsp(v):
    tlvs = [tlv_isis(1, bytes([3, 0x49, 0, 1])), tlv_isis(129, bytes([0xCC])),
            tlv_isis(137, b"router-%02d" % v), tlv_isis(134, bytes([10, 0, 0, v]))]
    tlvs += [tlv_isis(132, bytes([10, 1, i, v])) for i in range(10)]
    tlvs += [tlv_isis(22, bytes([0, 0, 0, 0, i, v, 0]) + bytes([0, 0, 10 + i]) + bytes([0])) for i in range(24)]
    tlvs += [tlv_isis(135, be32(10 + i) + bytes([24, 172, 16 + v % 16, i])) for i in range(30)]
    assert len(tlvs) == 68
    lsp_id = bytes([0, 0, 0, 0, 1, v, 0, 0])
    body = be16(1200) + lsp_id + be32(0x100 + v) + b"\0\0" + bytes([0x03]) + b"".join(tlvs)
    header = bytes([0x83, 27, 1, 0, 20, 1, 0, 0])
    pdu_bytes = bytearray(header + be16(len(header) + 2 + len(body)) + body)
    # The checksum covers the LSP from its identifier on.
    pdu_bytes[24:26] = fletcher(bytes(pdu_bytes[12:]), 24 - 12)
    llc = bytes([0xFE, 0xFE, 0x03]) + bytes(pdu_bytes)
    return bytes.fromhex("0180c2000015020000000001") + be16(len(llc)) + llc


def tlv_isis(code, value):
    return bytes([code, len(value)]) + value


def lsa_header(type_, ls_id, router, body, v):
    length = 20 + len(body)
    return be16(10 + v) + bytes([0x22, type_]) + ls_id + router + be32(0x80000001 + v) + be16(0) + be16(length) + body


def ospf_lsu(v):
    router = bytes([10, 0, 0, 1 + v % 8])
    lsas = []
    for r in range(4):
        links = b"".join(bytes([10, 0, r, l]) + bytes([10, 0, r, 1]) + bytes([1 + l % 3, 0]) + be16(10 * (l + 1))
                         for l in range(3))
        lsas.append(lsa_header(1, bytes([10, 0, 0, r + 1]), bytes([10, 0, 0, r + 1]),
                               bytes([0x02, 0]) + be16(3) + links, v))
    for n in range(3):
        lsas.append(lsa_header(2, bytes([10, 0, n, 1]), router,
                               bytes([255, 255, 255, 0]) + bytes([10, 0, 0, 1]) + bytes([10, 0, 0, 2]), v))
    for s in range(10):
        lsas.append(lsa_header(3, bytes([172, 16, s, 0]), router, bytes([255, 255, 255, 0, 0, 0, 0, 20 + s]), v))
    for e in range(5):
        lsas.append(lsa_header(5, bytes([192, 168, e, 0]), router,
                               bytes([255, 255, 255, 0, 0x80, 0, 0, 20]) + bytes(4) + be32(e), v))
    assert len(lsas) == 22
    body = be32(len(lsas)) + b"".join(lsas)
    header = bytes([2, 4]) + be16(24 + len(body)) + router + bytes(4) + be16(0) + be16(0) + bytes(8)
    return ipv4(89, header + body, dst="e0000005", ttl=1)


def snmp(v):
    names = [oid(1, 3, 6, 1, 2, 1, 2, 2, 1, column, 1 + v % 4) for column in range(2, 16)]
    values = [octets(b"eth%d" % v), integer(6), integer(1500), tlv(0x42, be32(1000000000)),
              octets(bytes([2, 0, 0, 0, 0, v])), integer(1), integer(1), tlv(0x43, be32(123456 + v)),
              tlv(0x41, be32(99999 + v)), tlv(0x41, be32(1234)), tlv(0x41, be32(5)), tlv(0x41, be32(0)),
              tlv(0x41, be32(0)), tlv(0x41, be32(7))]
    request = seq(integer(1), octets(b"public"), pdu(0, 0x4000 + v, 0, 0, varbinds(*[(n, tlv(0x05, b"")) for n in names])))
    response = seq(integer(1), octets(b"public"), pdu(2, 0x4000 + v, 0, 0, varbinds(*zip(names, values))))
    return [ipv4(17, udp(40000 + v, 161, request)),
            ipv4(17, udp(161, 40000 + v, response), src="0a000002", dst="0a000001")]


def rpc_call(xid, procedure, arguments):
    machine = b"client"
    credentials = be32(0x5F5E100) + be32(len(machine)) + machine + b"\0" * (-len(machine) % 4)
    credentials += be32(1000) + be32(1000) + be32(1) + be32(1000)
    return (be32(xid) + be32(0) + be32(2) + be32(100003) + be32(3) + be32(procedure) +
            be32(1) + be32(len(credentials)) + credentials + be32(0) + be32(0) + arguments)


def rpc_reply(xid, results):
    return be32(xid) + be32(1) + be32(0) + be32(0) + be32(0) + be32(0) + results


def fattr3(fileid):
    return (words(1, 0o644, 1, 1000, 1000) + be32(0) + be32(8192) + be32(0) + be32(8192) + words(0, 0) +
            be32(0) + be32(0x801) + be32(0) + be32(fileid) + words(1700000000, 0, 1700000000, 0, 1700000000, 0))


def nfs(v):
    handle = be32(32) + bytes((v + i) % 256 for i in range(32))
    name = b"file%02d.txt" % v
    data = bytes((v * 7 + i) % 256 for i in range(512))
    base = 0x10000 + v * 8
    calls = [
        (1, handle, be32(0) + fattr3(v)),
        (3, handle + be32(len(name)) + name + b"\0" * (-len(name) % 4),
         be32(0) + handle + be32(1) + fattr3(v + 1) + be32(1) + fattr3(v)),
        (4, handle + be32(0x1F), be32(0) + be32(1) + fattr3(v) + be32(0x1F)),
        (6, handle + struct.pack(">Q", 4096 * v) + be32(512),
         be32(0) + be32(1) + fattr3(v) + be32(512) + be32(0) + be32(512) + data),
    ]
    frames = []
    for i, (procedure, arguments, results) in enumerate(calls):
        xid = base + i
        frames.append(ipv4(17, udp(800, 2049, rpc_call(xid, procedure, arguments))))
        frames.append(ipv4(17, udp(2049, 800, rpc_reply(xid, results)), src="0a000002", dst="0a000001"))
    return frames


def udp6(sport, dport, payload, src, dst):
    datagram = udp(sport, dport, payload)
    pseudo = bytes.fromhex(src) + bytes.fromhex(dst) + be32(len(datagram)) + bytes([0, 0, 0, 17])
    return datagram[:6] + be16(checksum(pseudo + datagram)) + datagram[8:]


def dhcp6(v):
    duid = be16(1) + be16(1) + be32(0x12345678 + v) + bytes.fromhex("02000000%04x" % v)
    server = be16(1) + be16(1) + be32(0x0BADCAFE) + bytes.fromhex("020000000001")
    address = bytes.fromhex("20010db8000000000000000000%06x" % (0x100 + v))
    ia_addr = dhcp6_option(5, address + be32(3600) + be32(7200))
    ia_na = dhcp6_option(3, be32(v) + be32(1800) + be32(2880) + ia_addr)
    common = dhcp6_option(1, duid) + dhcp6_option(8, be16(0))
    messages = [
        bytes([1]) + be32(v)[1:] + common + dhcp6_option(6, be16(23) + be16(24)) + dhcp6_option(3, be32(v) + bytes(8)),
        bytes([2]) + be32(v)[1:] + common + dhcp6_option(2, server) + ia_na + dhcp6_option(23, address) +
        dhcp6_option(24, b"\x07example\x03com\x00"),
        bytes([3]) + be32(v + 1)[1:] + common + dhcp6_option(2, server) + ia_na + dhcp6_option(6, be16(23) + be16(24)),
        bytes([7]) + be32(v + 1)[1:] + common + dhcp6_option(2, server) + ia_na + dhcp6_option(23, address) +
        dhcp6_option(24, b"\x07example\x03com\x00"),
    ]
    client = "fe8000000000000000000000000%05x" % (0x10000 + v)
    server_address = "fe800000000000000000000000000001"
    servers = "ff020000000000000000000000010002"
    return [ipv6(17, udp6(546, 547, m, client, servers), src=client, dst=servers) if i % 2 == 0 else
            ipv6(17, udp6(547, 546, m, server_address, client), src=server_address, dst=client)
            for i, m in enumerate(messages)]


def ntp(v):
    stamp = lambda s: be32(3900000000 + s) + be32(0x80000000 + v * 1000)  # noqa: E731
    client = bytes([0x23, 0, 6, 0xEC]) + bytes(8) + bytes(4) + bytes(16) + bytes(8) + stamp(v)
    server = (bytes([0x24, 2, 6, 0xEC]) + be32(0x00000123) + be32(0x00000456) + bytes([192, 0, 2, 53]) +
              stamp(v - 10) + stamp(v) + stamp(v) + stamp(v))
    return [ipv4(17, udp(123, 123, client)), ipv4(17, udp(123, 123, server), src="0a000002", dst="0a000001")]


KINDS = {
    "bgp-update": lambda v: [bgp_update(v)],
    "isis-lsp": lambda v: [isis_lsp(v)],
    "ospf-lsu": lambda v: [ospf_lsu(v)],
    "snmp": snmp,
    "nfs": nfs,
    "dhcp6": dhcp6,
    "ntp": ntp,
}


def main():
    if len(sys.argv) != 4 or sys.argv[2] not in KINDS:
        sys.exit(__doc__)
    out, kind, packets = sys.argv[1], sys.argv[2], int(sys.argv[3])
    cycle = [frame for v in range(VARIANTS) for frame in KINDS[kind](v)]
    with open(out, "wb") as f:
        f.write(struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 262144, 1))
        for i in range(packets):
            frame = cycle[i % len(cycle)]
            f.write(struct.pack("<IIII", 1700000000 + i // 1000000, i % 1000000, len(frame), len(frame)))
            f.write(frame)


if __name__ == "__main__":
    main()
