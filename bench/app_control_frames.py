#!/usr/bin/env python3
"""Writes Ethernet captures of application and control protocols for
bench/cut_captures.py: RX and the AFS services (calls, and replies each after
its call), SNMP, NTP, Telnet, DHCPv6, PIM version 2, PIM version 1 in IGMP
and Auto-RP. Bodies are drawn from a seeded generator, so every run writes the
same frames.

    bench/app_control_frames.py DIR
"""
import os
import random
import struct
import sys


def be16(v):
    return struct.pack(">H", v & 0xFFFF)


def be32(v):
    return struct.pack(">I", v & 0xFFFFFFFF)


def words(*vs):
    return b"".join(be32(v) for v in vs)


def checksum(data):
    if len(data) % 2:
        data += b"\0"
    s = sum(struct.unpack(">%dH" % (len(data) // 2), data))
    while s >> 16:
        s = (s & 0xFFFF) + (s >> 16)
    return ~s & 0xFFFF


def ether(payload, ethertype=0x0800):
    return bytes.fromhex("020000000002020000000001") + be16(ethertype) + payload


def ipv4(protocol, payload, src="0a000001", dst="0a000002", total=None, ttl=64):
    total = 20 + len(payload) if total is None else total
    h = bytes.fromhex("4500") + be16(total) + bytes.fromhex("00010000") + bytes([ttl, protocol]) + b"\0\0"
    h += bytes.fromhex(src) + bytes.fromhex(dst)
    h = h[:10] + be16(checksum(h)) + h[12:]
    return ether(h + payload)


def ipv6(next_header, payload, src="20010db8000000000000000000000001", dst="ff02000000000000000000000000000d"):
    h = bytes.fromhex("60000000") + be16(len(payload)) + bytes([next_header, 1]) + bytes.fromhex(src) + bytes.fromhex(dst)
    return ether(h + payload, 0x86DD)


def udp(sport, dport, payload, length=None):
    length = 8 + len(payload) if length is None else length
    return be16(sport) + be16(dport) + be16(length) + b"\0\0" + payload


def tcp(sport, dport, payload):
    return be16(sport) + be16(dport) + be32(1000) + be32(2000) + bytes([0x50, 0x18]) + be16(8192) + b"\0\0\0\0" + payload


def write_pcap(path, frames):
    with open(path, "wb") as f:
        f.write(struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 262144, 1))
        for i, frame in enumerate(frames):
            f.write(struct.pack("<IIII", i, 0, len(frame), len(frame)))
            f.write(frame)
    print(f"{path}: {len(frames)} frames")


# ---------------------------------------------------------------------------
# RX and AFS

def rx(call_number, type_, flags, body, seq=1):
    return words(0x5A5A5A5A, 0xABCD0001, call_number, seq, 7) + bytes([type_, flags, 0, 2, 0, 0, 0, 1]) + body


AFS_OPCODES = {
    7000: list(range(130, 164)) + [220, 65536, 65537, 65538, 65539, 65540, 65541, 99],
    7001: list(range(204, 219)) + [65536, 65537, 65538],
    7002: list(range(500, 522)) + [530],
    7003: list(range(501, 535)),
    7004: [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 21, 22, 23],
    7005: list(range(100, 129)) + [65536, 65537, 65538, 655537],
    7007: list(range(80, 117)),
}
UBIK = list(range(10000, 10008)) + list(range(20000, 20014))
UBIK_PORTS = (7002, 7003, 7004)

WORD_CHOICES = [0, 1, 2, 3, 4, 5, 7, 12, 64, 65, 255, 256, 257, 0x41, 0x61626364, 0x20202020,
                0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 1000000000, 0x0B, 0x41F, 0x31203020]


def afs_body(rng, n_words):
    out = b""
    while len(out) < 4 * n_words:
        kind = rng.random()
        if kind < 0.15:
            text = bytes(rng.choice(b"abcxyz \n09") for _ in range(rng.randrange(0, 12)))
            out += be32(len(text)) + text + b"\0" * (-len(text) % 4)
        elif kind < 0.2:
            acl = b"1 1\nsystem:anyuser 9\nbad 127\n"
            out += be32(len(acl)) + acl + b"\0" * (-len(acl) % 4)
        else:
            out += be32(rng.choice(WORD_CHOICES))
    return out


def afs_frames(rng):
    calls = []
    replies = []
    call_number = 1
    for port, opcodes in AFS_OPCODES.items():
        ops = opcodes + (UBIK if port in UBIK_PORTS else [])
        for op in ops:
            for size in (0, 3, 12, 40, rng.randrange(60, 200)):
                body = be32(op) + afs_body(rng, size)
                payload = rx(call_number, 1, 1, body)
                calls.append(ipv4(17, udp(40000, port, payload)))
                call_number += 1
            # Declared lengths that disagree with the bytes: the UDP length
            # shorter than the payload, and the IP length cutting the body.
            body = be32(op) + afs_body(rng, 30)
            payload = rx(call_number, 1, 1, body)
            for udp_length in (8 + 28, 8 + 29, 8 + 32, 8 + len(payload) - 8):
                calls.append(ipv4(17, udp(40000, port, payload, udp_length)))
            calls.append(ipv4(17, udp(40000, port, payload), total=20 + 8 + 28 + 10))
            call_number += 1
            # Replies: the call, then its answer (data and abort).
            for size in (0, 1, 12, rng.randrange(30, 300)):
                for type_ in (1, 4):
                    call_payload = rx(call_number, 1, 1, be32(op))
                    replies.append(ipv4(17, udp(40000, port, call_payload)))
                    results = afs_body(rng, size) if type_ == 1 else be32(rng.choice([106, -100, 7, 0x7FFFFFFF]))
                    reply_payload = rx(call_number, type_, 0, results)
                    replies.append(ipv4(17, udp(port, 40000, reply_payload), src="0a000002", dst="0a000001"))
                    call_number += 1
    return calls, replies


# ---------------------------------------------------------------------------
# SNMP

def tlv(tag, content, long_form=False):
    n = len(content)
    if long_form or n > 127:
        length = bytes([0x82]) + be16(n)
    else:
        length = bytes([n])
    return bytes([tag]) + length + content


def integer(v):
    b = v.to_bytes(4, "big", signed=True)
    while len(b) > 1 and ((b[0] == 0 and b[1] < 0x80) or (b[0] == 0xFF and b[1] >= 0x80)):
        b = b[1:]
    return tlv(0x02, b)


def octets(s):
    return tlv(0x04, s)


def oid(*arcs):
    out = b""
    for a in [arcs[0] * 40 + arcs[1]] + list(arcs[2:]):
        enc = [a & 0x7F]
        a >>= 7
        while a:
            enc.insert(0, 0x80 | (a & 0x7F))
            a >>= 7
        out += bytes(enc)
    return tlv(0x06, out)


def seq(*items, long_form=False):
    return tlv(0x30, b"".join(items), long_form)


def varbinds(*pairs):
    return seq(*[seq(n, v) for n, v in pairs])


def pdu(tag, request_id, status, index, binds):
    return tlv(0xA0 | tag, integer(request_id) + integer(status) + integer(index) + binds)


def snmp_frames():
    sys_descr = oid(1, 3, 6, 1, 2, 1, 1, 1, 0)
    if_speed = oid(1, 3, 6, 1, 2, 1, 2, 2, 1, 5, 3)
    enterprise = oid(1, 3, 6, 1, 4, 1, 9, 9, 1)
    experimental = oid(1, 3, 6, 1, 3, 7)
    snmp_v2 = oid(1, 3, 6, 1, 6, 3, 15, 1, 1, 4, 0)
    odd = oid(2, 999, 300000, 1)
    values = [tlv(0x05, b""), integer(-5), integer(300), octets(b"router"), octets(b"\x01\x02\xff"),
              tlv(0x40, bytes([10, 0, 0, 1])), tlv(0x40, bytes([10, 0, 1])), tlv(0x41, be32(4000000000)),
              tlv(0x42, be16(7)), tlv(0x43, be32(12345)), tlv(0x46, bytes(range(1, 9))), tlv(0x44, b"op"),
              tlv(0x80, b""), tlv(0x81, b""), tlv(0x82, b""), tlv(0x83, b""), tlv(0x01, b"\xff"),
              tlv(0xC0, b"x"), tlv(0x24, b"ab"), oid(1, 3, 6, 1, 2, 1, 1, 2, 0), tlv(0x02, b"")]
    binds = varbinds(*[(n, v) for n in (sys_descr, if_speed, enterprise, experimental, snmp_v2, odd)
                       for v in values[:3]])
    value_binds = varbinds(*[(sys_descr, v) for v in values])
    messages = []
    for version in (0, 1):
        for community in (b"public", b"gadfly", b"\x00\x01"):
            for tag in range(0, 9):
                if tag == 4:
                    body = tlv(0xA4, enterprise + tlv(0x40, bytes([10, 0, 0, 1])) + integer(6) + integer(17) +
                               tlv(0x43, be32(99)) + value_binds)
                else:
                    body = pdu(tag, 0x1234, 2 if tag == 2 else 0, 1 if tag == 2 else 0,
                               value_binds if tag in (2, 3, 7) else binds)
                messages.append(seq(integer(version), octets(community), body))
    messages.append(seq(integer(0), octets(b"public"), pdu(0, 1, 3, 2, binds)))
    messages.append(seq(integer(1), octets(b"public"), pdu(5, 1, 0, 10, binds)))
    messages.append(seq(integer(0), octets(b"public"), pdu(2, 1, 0, 2, binds)))
    messages.append(seq(integer(0), octets(b"public"), pdu(2, 1, 0, 0, binds), b"\x00\x00"))
    messages.append(seq(integer(0), octets(b"public"), pdu(1, 1, 0, 0, binds), long_form=True))
    messages.append(seq(integer(2), octets(b"public"), pdu(0, 1, 0, 0, binds)))
    messages.append(seq(integer(0), integer(5), pdu(0, 1, 0, 0, binds)))
    messages.append(seq(integer(0), octets(b"public"), integer(3)))
    messages.append(bytes.fromhex("3f8101") + b"\x00")
    messages.append(bytes.fromhex("30840000000a") + integer(0))
    # Version 3: header, USM parameters, scoped PDU.
    for flags in (b"\x00", b"\x01", b"\x03", b"\x07", b"\x02", b"\x01\x02"):
        for model in (3, 2):
            usm = seq(octets(b"\x80\x00\x1f\x88"), integer(3), integer(1234), octets(b"user"), octets(b"a" * 12),
                      octets(b""))
            scoped = seq(octets(b"\x80\x00\x1f\x88"), octets(b"ctx"), pdu(0, 7, 0, 0, binds))
            messages.append(seq(integer(3), seq(integer(1), integer(65507), octets(flags), integer(model)),
                                octets(usm), scoped))
    messages.append(seq(integer(3), seq(integer(1), integer(65507), octets(b"\x04"), integer(3), integer(9)),
                        octets(b"\x30\x00"), seq(octets(b""), octets(b""), pdu(8, 7, 0, 0, binds))))
    return [ipv4(17, udp(40000, 161 if i % 2 else 162, m)) for i, m in enumerate(messages)]


# ---------------------------------------------------------------------------
# NTP

def ntp_frames(rng):
    frames = []
    for mode in range(8):
        for stratum in (0, 1, 2, 16, 62, 63):
            for length in (47, 48, 52, 60, 68, 72, 12, 20):
                first = (rng.choice([0, 0x40, 0xC0]) | 0x20 | mode) & 0xFF
                body = bytes([first, stratum, rng.choice([6, 0xFA, 40, 0xE0]), 0xEC])
                body += bytes(rng.randrange(256) for _ in range(length - 4)) if length > 4 else b""
                if stratum == 1 and length >= 16:
                    body = body[:12] + b"GPS\0" + body[16:]
                if mode == 6 and length >= 12:
                    count = rng.choice([0, 4, length - 12, length])
                    body = body[:10] + be16(count) + body[12:]
                frames.append(ipv4(17, udp(123, 123, body[:length])))
    zero = bytes([0x23, 2, 6, 0xEC]) + bytes(20) + bytes(24)
    frames.append(ipv4(17, udp(123, 123, zero)))
    return frames


# ---------------------------------------------------------------------------
# Telnet

def telnet_frames():
    sequences = [
        "fffb01fffd03", "ffff", "fff1", "41", "fffbc8", "fffa1801fff0", "fffa180076 74fff0",
        "fffa250108fff0", "fffa2502 0f fff0", "fffa2600 05 01 fff0", "fffa2609 0a 0b fff0", "fffa18 01 02",
        "fffa", "fffa18 01 ff", "fffa18 ff", "fffb01 fffa18 01 ff", "fffb01 41 fffd01", "ffec", "fffe27",
        "fffa27 00 fff0 fffc01", "fffb01 fffb03 fffd18 fffd1f fffd20 fffd21 fffd22 fffd27 fffd05 fffb23",
        "fffa1f 0050 0018 fff0", "fffa20 00 3338343030 2c 3338343030 fff0", "ff", "fffa18", "ffeb",
    ]
    return [ipv4(6, tcp(23, 40000, bytes.fromhex(s.replace(" ", "")))) for s in sequences]


# ---------------------------------------------------------------------------
# DHCPv6

def dhcp6_option(code, data):
    return be16(code) + be16(len(data)) + data


def dhcp6_frames():
    duid = be16(1) + be16(1) + be32(0x12345678) + bytes.fromhex("020000000001")
    address = bytes.fromhex("20010db8000000000000000000000042")
    ia_addr = dhcp6_option(5, address + be32(3600) + be32(7200) + dhcp6_option(13, be16(0) + b"ok"))
    ia_na = dhcp6_option(3, be32(1) + be32(1800) + be32(2880) + ia_addr)
    ia_pd = dhcp6_option(25, be32(2) + be32(1800) + be32(2880) +
                         dhcp6_option(26, be32(3600) + be32(7200) + bytes([56]) + address))
    options = (dhcp6_option(1, duid) + dhcp6_option(2, duid) + ia_na + ia_pd + dhcp6_option(6, be16(23) + be16(24)) +
               dhcp6_option(8, be16(100)) + dhcp6_option(7, b"\x05") + dhcp6_option(14, b"") +
               dhcp6_option(23, address) + dhcp6_option(24, b"\x07example\x03com\x00") +
               dhcp6_option(11, bytes([3, 1, 0]) + bytes(8) + bytes(16)) + dhcp6_option(39, b"\x01host") +
               dhcp6_option(16, be32(9) + be16(4) + b"abcd") + dhcp6_option(999, b"xyz"))
    messages = [bytes([1, 0, 0, 7]) + options, bytes([2, 0, 0, 8]) + options, bytes([7, 0, 0, 9]) + options[:60]]
    inner = bytes([1, 0, 0, 7]) + options[:40]
    relay = (bytes([12, 0]) + address + address + dhcp6_option(18, b"eth0") + dhcp6_option(9, inner) +
             dhcp6_option(37, be32(9) + b"id"))
    messages += [relay, bytes([13, 1]) + address + address + dhcp6_option(9, bytes([12, 0]) + address + address +
                                                                            dhcp6_option(9, inner))]
    messages += [bytes([1, 0, 0, 7]) + dhcp6_option(1, duid)[:3], bytes([12, 0]) + address[:10]]
    frames = []
    for m in messages:
        for udp_length in (None, 8 + len(m) - 5, 8 + 20):
            frames.append(ipv6(17, udp(546, 547, m, udp_length)))
    return frames


# ---------------------------------------------------------------------------
# PIM

def enc_unicast(a="0a000001"):
    return bytes.fromhex("0100" + a)


def enc_group(a="ef010101", mask=32, flags=0):
    return bytes.fromhex("0100") + bytes([flags, mask]) + bytes.fromhex(a)


def enc_source(a="0a000003", mask=32, flags=0x07):
    return enc_group(a, mask, flags)


def enc6_unicast():
    return bytes.fromhex("0200" + "20010db8" + "00" * 11 + "01")


def pim(type_, body, second=0):
    msg = bytes([0x20 | type_, second]) + b"\0\0" + body
    return msg[:2] + be16(checksum(msg)) + msg[4:]


def pim_frames():
    hello = (be16(1) + be16(2) + be16(105) + be16(2) + be16(4) + be32(0x80010002) + be16(19) + be16(4) + be32(1) +
             be16(18) + be16(0) + be16(20) + be16(4) + be32(0xDEADBEEF) + be16(21) + be16(4) + bytes([1, 5, 0, 1]) +
             be16(22) + be16(0) + be16(24) + be16(12) + enc_unicast() + enc_unicast("0a000009") +
             be16(65001) + be16(6) + enc_unicast() + be16(99) + be16(3) + b"abc")
    bad_hello = be16(1) + be16(3) + b"abc" + be16(20) + be16(4) + be32(1)
    join = (enc_unicast("0a000002") + bytes([0, 2]) + be16(210) + enc_group() + be16(2) + be16(1) +
            enc_source() + enc_source("0a000004", 24, 0x0C) + enc_source("0a000005", 32, 0) +
            enc_group("ef020202", 24, 1) + be16(0) + be16(1) + enc_source())
    inner4 = bytes.fromhex("45000020000100004011000" + "00a0000010a000002") + bytes(12)
    inner6 = bytes.fromhex("6000000000083b01") + bytes(32) + bytes(8)
    bootstrap = (be16(0x1234) + bytes([30, 5]) + enc_unicast() + enc_group("e0000000", 4) + bytes([2, 2, 0, 0]) +
                 enc_unicast("0a000007") + be16(150) + bytes([1, 0]) + enc_unicast("0a000008") + be16(65535) +
                 bytes([2, 0]) + enc_group("ef000000", 8) + bytes([1, 1, 0, 0]) + enc_unicast() + be16(0) +
                 bytes([0, 0]))
    assert_ = enc_group() + enc_unicast() + be32(0x80000064) + be32(10)
    crp = bytes([2, 7]) + be16(150) + enc_unicast() + enc_group() + enc_group("ef000000", 8)
    refresh = enc_unicast() + enc_group() + enc_unicast("0a000009") + be16(60)
    df = [enc_unicast() + be32(100) + be32(20),
          enc_unicast() + be32(100) + be32(20) + enc_unicast("0a000009") + be32(5) + be32(6) + be16(300)]
    messages = [
        pim(0, hello), pim(0, bad_hello), pim(0, be16(1) + be16(2) + be16(105) + be16(24) + be16(4) + enc_unicast()),
        pim(1, be32(0) + inner4), pim(1, be32(0x40000000) + inner6), pim(1, be32(0xC0000000) + bytes(20)),
        pim(1, be32(0x80000000) + bytes([0x50]) + bytes(8)), pim(1, be32(0)),
        pim(2, enc_group() + enc_unicast()), pim(3, join), pim(6, join), pim(7, join[6:]),
        pim(3, join, second=4), pim(3, bytes.fromhex("0a000002") + bytes([0, 1]) + be16(0xFFFF) +
                                    bytes([0, 32]) + bytes.fromhex("ef010101") + be16(1) + be16(0) +
                                    bytes([7, 32]) + bytes.fromhex("0a000003"), second=4),
        pim(3, join, second=5), pim(4, bootstrap), pim(5, assert_), pim(8, crp), pim(9, refresh),
        pim(10, df[0], second=0x10), pim(10, df[0], second=0x20), pim(10, df[1], second=0x30),
        pim(10, df[1], second=0x40), pim(10, df[0], second=0x70), pim(11, b"x"), pim(15, b""),
        pim(3, bytes.fromhex("0300") + bytes(4)), pim(3, bytes.fromhex("0101") + bytes(4)),
        pim(2, enc6_unicast()[:2] + bytes([0, 128]) + enc6_unicast()[2:] + enc6_unicast()),
        bytes([0x10, 0, 0, 0]) + bytes(8), bytes([0x20, 0]), bytes([0x20]),
    ]
    frames = [ipv4(103, m, dst="e000000d") for m in messages]
    frames += [ipv6(103, m) for m in messages[:6]]
    # Version 1 in IGMP.
    jp_compact = (bytes.fromhex("0a000002") + bytes(2) + be16(210) + bytes(3) + bytes([1]) +
                  bytes.fromhex("ef010101") + bytes.fromhex("ffffffff") + be16(1) + be16(0) +
                  bytes([1, 0xC0 | 24]) + bytes.fromhex("0a000003"))
    jp_general = (bytes.fromhex("0a000002") + bytes(2) + be16(180) + bytes(3) + bytes([2]) +
                  bytes.fromhex("ef010101") + bytes.fromhex("ffffff00") + be16(1) + be16(1) +
                  bytes([1, 0x80 | 32]) + bytes.fromhex("0a000003") + bytes([0, 24]) + bytes.fromhex("0a000004") +
                  bytes.fromhex("ef020202") + bytes.fromhex("ffffffff") + be16(0) + be16(0))
    v1 = []
    for type_ in range(10):
        head = bytes([0x14, type_]) + b"\0\0" + bytes([0x10 if type_ != 9 else 0x20]) + bytes(3)
        if type_ in (3, 6, 7):
            v1 += [head + jp_compact, head + jp_general, head + jp_general[:8]]
        else:
            v1.append(head + bytes.fromhex("10000000 00b4 0000 0a000001 ffffff00 0a000002 8000000a 00000014"
                                           .replace(" ", "")) + inner4)
    frames += [ipv4(2, m) for m in v1]
    autorp = (bytes([0x12, 2]) + be16(180) + bytes(4) + bytes.fromhex("0a000001") + bytes([0x07, 2]) +
              bytes([0x01, 4]) + bytes.fromhex("e0000000") + bytes([0xFE, 8]) + bytes.fromhex("ef000000") +
              bytes.fromhex("0a000002") + bytes([2, 1]) + bytes([2, 16]) + bytes.fromhex("e0010000"))
    frames += [ipv4(17, udp(496, 496, autorp)), ipv4(17, udp(496, 496, bytes([0x11, 0]) + be16(0) + bytes(4))),
               ipv4(17, udp(496, 496, bytes([0x33, 1]) + be16(0) + bytes(3)))]
    return frames


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    rng = random.Random(7)
    calls, replies = afs_frames(rng)
    write_pcap(os.path.join(out, "afs_calls.pcap"), calls)
    write_pcap(os.path.join(out, "afs_replies.pcap"), replies)
    write_pcap(os.path.join(out, "snmp.pcap"), snmp_frames())
    write_pcap(os.path.join(out, "ntp.pcap"), ntp_frames(rng))
    write_pcap(os.path.join(out, "telnet.pcap"), telnet_frames())
    write_pcap(os.path.join(out, "dhcp6.pcap"), dhcp6_frames())
    write_pcap(os.path.join(out, "pim.pcap"), pim_frames())


if __name__ == "__main__":
    main()
