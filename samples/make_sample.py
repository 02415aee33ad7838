#!/usr/bin/env python3
"""Writes sample.pcap, the small capture the README's first command prints:
a host on a home network resolving a name, fetching a page over IPv4,
pinging, reaching a server over IPv6, asking for the time, and the router
beside it speaking OSPF, LLDP and SNMP. Every checksum is right, so `-v`
says so. Running it again writes the same bytes.

    samples/make_sample.py [OUT.pcap]
"""
import os
import struct
import sys

HOST_MAC = bytes.fromhex("020000000010")
ROUTER_MAC = bytes.fromhex("020000000001")
HOST = "192.168.1.10"
ROUTER = "192.168.1.1"
SERVER = "203.0.113.80"
HOST6 = "2001:db8:1::10"
ROUTER6 = "2001:db8:1::1"
SERVER6 = "2001:db8:80::80"


def ip4(text):
    return bytes(int(x) for x in text.split("."))


def ip6(text):
    head, _, tail = text.partition("::")
    h = [int(x, 16) for x in head.split(":") if x]
    t = [int(x, 16) for x in tail.split(":") if x]
    return struct.pack(">8H", *(h + [0] * (8 - len(h) - len(t)) + t))


def checksum(data):
    if len(data) % 2:
        data += b"\0"
    total = sum(struct.unpack(">%dH" % (len(data) // 2), data))
    while total > 0xFFFF:
        total = (total & 0xFFFF) + (total >> 16)
    return ~total & 0xFFFF


def ether(dst, src, ethertype, payload):
    return dst + src + struct.pack(">H", ethertype) + payload


IDENTS = iter(range(0x1c46, 0x10000))


def ipv4(src, dst, protocol, payload, ttl=64):
    header = struct.pack(">BBHHHBBH4s4s", 0x45, 0, 20 + len(payload), next(IDENTS), 0x4000, ttl, protocol, 0,
                         ip4(src), ip4(dst))
    header = header[:10] + struct.pack(">H", checksum(header)) + header[12:]
    return header + payload


def ipv6(src, dst, next_header, payload, hop_limit=64):
    return struct.pack(">IHBB16s16s", 0x60000000, len(payload), next_header, hop_limit, ip6(src), ip6(dst)) + payload


def pseudo4(src, dst, protocol, length):
    return ip4(src) + ip4(dst) + struct.pack(">BBH", 0, protocol, length)


def pseudo6(src, dst, next_header, length):
    return ip6(src) + ip6(dst) + struct.pack(">IxxxB", length, next_header)


def with_checksum(segment, offset, pseudo):
    value = checksum(pseudo + segment)
    return segment[:offset] + struct.pack(">H", value) + segment[offset + 2:]


def udp(src, dst, sport, dport, payload, v6=False):
    segment = struct.pack(">HHHH", sport, dport, 8 + len(payload), 0) + payload
    pseudo = (pseudo6 if v6 else pseudo4)(src, dst, 17, len(segment))
    segment = with_checksum(segment, 6, pseudo)
    return ipv6(src, dst, 17, segment) if v6 else ipv4(src, dst, 17, segment)


def tcp(src, dst, sport, dport, seq, ack, flags, payload=b"", options=b"", window=64240, v6=False):
    offset = (20 + len(options)) // 4
    segment = struct.pack(">HHIIBBHHH", sport, dport, seq, ack, offset << 4, flags, window, 0, 0) + options + payload
    pseudo = (pseudo6 if v6 else pseudo4)(src, dst, 6, len(segment))
    segment = with_checksum(segment, 16, pseudo)
    return ipv6(src, dst, 6, segment) if v6 else ipv4(src, dst, 6, segment)


SYN, ACK, PSH, FIN = 0x02, 0x10, 0x08, 0x01
SYN_OPTIONS = bytes.fromhex("020405b4" "0101" "0402" "01" "030307")  # mss, nop, nop, sackOK, nop, wscale


def dns_name(name):
    return b"".join(bytes([len(label)]) + label.encode() for label in name.split(".")) + b"\0"


def dns(ident, flags, question, qtype, answers=()):
    message = struct.pack(">HHHHHH", ident, flags, 1, len(answers), 0, 0)
    message += dns_name(question) + struct.pack(">HH", qtype, 1)
    for rtype, ttl, data in answers:
        message += struct.pack(">HHHIH", 0xC00C, rtype, 1, ttl, len(data)) + data
    return message


def arp(op, sender_mac, sender, target_mac, target):
    return struct.pack(">HHBBH6s4s6s4s", 1, 0x0800, 6, 4, op, sender_mac, ip4(sender), target_mac, ip4(target))


def icmp_echo(kind, ident, seq, data):
    message = struct.pack(">BBHHH", kind, 0, 0, ident, seq) + data
    return message[:2] + struct.pack(">H", checksum(message)) + message[4:]


def icmp6(src, dst, message):
    message = with_checksum(message, 2, pseudo6(src, dst, 58, len(message)))
    return ipv6(src, dst, 58, message, hop_limit=255)


def neighbour_solicitation(target, mac):
    return struct.pack(">BBHI", 135, 0, 0, 0) + ip6(target) + bytes([1, 1]) + mac


def neighbour_advertisement(target, mac):
    return struct.pack(">BBHI", 136, 0, 0, 0x60000000) + ip6(target) + bytes([2, 1]) + mac


# NTP counts its seconds from 1900, Unix from 1970.
NTP_UNIX_OFFSET = 2208988800


def ntp(mode, stratum, reference, originate, receive, transmit):
    def stamp(seconds):
        if seconds == 0:
            return bytes(8)
        seconds += NTP_UNIX_OFFSET
        return struct.pack(">II", int(seconds), int((seconds % 1) * (1 << 32)))
    return (struct.pack(">BBbbII4s", (4 << 3) | mode, stratum, 6, -23, 0x0100 if stratum else 0,
                        0x0200 if stratum else 0, b"GPS\0" if stratum == 1 else b"\0\0\0\0") +
            stamp(reference) + stamp(originate) + stamp(receive) + stamp(transmit))


def ospf_hello():
    body = ip4("255.255.255.0") + struct.pack(">HBBI", 10, 0x02, 1, 40) + ip4(ROUTER) + ip4("0.0.0.0")
    packet = struct.pack(">BBH4s4sHHQ", 2, 1, 24 + len(body), ip4(ROUTER), ip4("0.0.0.0"), 0, 0, 0) + body
    return packet[:12] + struct.pack(">H", checksum(packet)) + packet[14:]


def lldp():
    def tlv(kind, value):
        return struct.pack(">H", kind << 9 | len(value)) + value
    return (tlv(1, b"\x04" + ROUTER_MAC) + tlv(2, b"\x05eth0") + tlv(3, struct.pack(">H", 120)) +
            tlv(5, b"router") + tlv(0, b""))


def ber(tag, content):
    return bytes([tag, len(content)]) + content


def snmp(pdu_tag, request_id, value):
    sys_descr = ber(0x06, bytes([0x2B, 6, 1, 2, 1, 1, 1, 0]))
    varbind = ber(0x30, sys_descr + value)
    pdu = ber(pdu_tag, ber(0x02, struct.pack(">H", request_id)) + ber(0x02, b"\0") + ber(0x02, b"\0") +
              ber(0x30, varbind))
    return ber(0x30, ber(0x02, b"\x01") + ber(0x04, b"public") + pdu)


def frames():
    host, router = HOST_MAC, ROUTER_MAC
    broadcast = b"\xff" * 6
    page = b"GET / HTTP/1.1\r\nHost: www.example.com\r\nUser-Agent: trawl-sample\r\n\r\n"
    body = b"<html><body>It works.</body></html>\n"
    reply = (b"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: %d\r\n\r\n" % len(body)) + body
    c_isn, s_isn, port = 0x3A2B1C00, 0x9F8E7D00, 51234
    ping = bytes(range(0x10, 0x30))
    time_now = 1798761600.25  # 2027-01-01
    yield 0.000000, ether(broadcast, host, 0x0806, arp(1, host, HOST, b"\0" * 6, ROUTER))
    yield 0.000412, ether(host, router, 0x0806, arp(2, router, ROUTER, host, HOST))
    yield 0.000530, ether(router, host, 0x0800, udp(HOST, ROUTER, 40001, 53, dns(0x4a21, 0x0100, "www.example.com", 1)))
    yield 0.012874, ether(host, router, 0x0800, udp(ROUTER, HOST, 53, 40001, dns(
        0x4a21, 0x8180, "www.example.com", 1, [(1, 300, ip4(SERVER))])))
    yield 0.013210, ether(router, host, 0x0800, tcp(HOST, SERVER, port, 80, c_isn, 0, SYN, options=SYN_OPTIONS))
    yield 0.041655, ether(host, router, 0x0800, tcp(SERVER, HOST, 80, port, s_isn, c_isn + 1, SYN | ACK,
                                                     options=SYN_OPTIONS, window=65160))
    yield 0.041720, ether(router, host, 0x0800, tcp(HOST, SERVER, port, 80, c_isn + 1, s_isn + 1, ACK, window=502))
    yield 0.041901, ether(router, host, 0x0800, tcp(HOST, SERVER, port, 80, c_isn + 1, s_isn + 1, PSH | ACK, page,
                                                     window=502))
    yield 0.070114, ether(host, router, 0x0800, tcp(SERVER, HOST, 80, port, s_isn + 1, c_isn + 1 + len(page), ACK,
                                                     window=509))
    yield 0.070480, ether(host, router, 0x0800, tcp(SERVER, HOST, 80, port, s_isn + 1, c_isn + 1 + len(page),
                                                     PSH | ACK, reply, window=509))
    yield 0.070533, ether(router, host, 0x0800, tcp(HOST, SERVER, port, 80, c_isn + 1 + len(page),
                                                     s_isn + 1 + len(reply), ACK, window=501))
    yield 0.071002, ether(router, host, 0x0800, tcp(HOST, SERVER, port, 80, c_isn + 1 + len(page),
                                                     s_isn + 1 + len(reply), FIN | ACK, window=501))
    yield 0.099318, ether(host, router, 0x0800, tcp(SERVER, HOST, 80, port, s_isn + 1 + len(reply),
                                                     c_isn + 2 + len(page), FIN | ACK, window=509))
    yield 0.099377, ether(router, host, 0x0800, tcp(HOST, SERVER, port, 80, c_isn + 2 + len(page),
                                                     s_isn + 2 + len(reply), ACK, window=501))
    yield 1.000000, ether(router, host, 0x0800, ipv4(HOST, SERVER, 1, icmp_echo(8, 0x0b61, 1, ping)))
    yield 1.028411, ether(host, router, 0x0800, ipv4(SERVER, HOST, 1, icmp_echo(0, 0x0b61, 1, ping), ttl=54))
    yield 2.000000, ether(bytes.fromhex("3333ff000001"), host, 0x86DD, icmp6(
        HOST6, "ff02::1:ff00:1", neighbour_solicitation(ROUTER6, host)))
    yield 2.000240, ether(host, router, 0x86DD, icmp6(ROUTER6, HOST6, neighbour_advertisement(ROUTER6, router)))
    yield 2.000390, ether(router, host, 0x86DD, udp(HOST6, ROUTER6, 40002, 53, dns(0x77e0, 0x0100, "www.example.com",
                                                                                    28), v6=True))
    yield 2.011520, ether(host, router, 0x86DD, udp(ROUTER6, HOST6, 53, 40002, dns(
        0x77e0, 0x8180, "www.example.com", 28, [(28, 300, ip6(SERVER6))]), v6=True))
    yield 2.011800, ether(router, host, 0x86DD, tcp(HOST6, SERVER6, 51236, 443, 0x10203040, 0, SYN,
                                                     options=SYN_OPTIONS, v6=True))
    yield 2.035100, ether(host, router, 0x86DD, tcp(SERVER6, HOST6, 443, 51236, 0x55667788, 0x10203041, SYN | ACK,
                                                     options=SYN_OPTIONS, window=64800, v6=True))
    yield 2.035160, ether(router, host, 0x86DD, tcp(HOST6, SERVER6, 51236, 443, 0x10203041, 0x55667789, ACK,
                                                     window=502, v6=True))
    yield 3.000000, ether(router, host, 0x0800, udp(HOST, ROUTER, 123, 123, ntp(3, 0, 0, 0, 0, time_now)))
    yield 3.001930, ether(host, router, 0x0800, udp(ROUTER, HOST, 123, 123, ntp(
        4, 1, time_now - 16.5, time_now, time_now + 0.0009, time_now + 0.00093)))
    yield 4.000000, ether(bytes.fromhex("01005e000005"), router, 0x0800,
                          ipv4(ROUTER, "224.0.0.5", 89, ospf_hello(), ttl=1))
    yield 5.000000, ether(bytes.fromhex("0180c200000e"), router, 0x88CC, lldp())
    yield 6.000000, ether(router, host, 0x0800, udp(HOST, ROUTER, 40003, 161, snmp(0xA0, 0x1f2e, ber(0x05, b""))))
    yield 6.004410, ether(host, router, 0x0800, udp(ROUTER, HOST, 161, 40003, snmp(
        0xA2, 0x1f2e, ber(0x04, b"home router, firmware 2.1"))))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                            "sample.pcap")
    start = 1798761600  # 2027-01-01 00:00:00 UTC
    with open(out, "wb") as f:
        f.write(struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 262144, 1))
        for offset, frame in frames():
            micros = round(offset * 1000000)
            f.write(struct.pack("<IIII", start + micros // 1000000, micros % 1000000, len(frame), len(frame)))
            f.write(frame)


if __name__ == "__main__":
    main()
