// Names known before the first packet: built-in tables and the system's
// services and ethers databases, put into the address caches at start-up
// (the MAC cache, which is bounded, asks for them when it misses).
#include <arpa/inet.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "dissect/core/addresses.h"
#include "dissect/core/dispatch.h"
#include "dissect/core/names_internal.h"
#include "dissect/core/value_names.h"

const char* services_database_path = "/etc/services";
const char* ethers_database_path = "/etc/ethers";

namespace
{

struct eproto_row {
    const char* name;
    uint16_t ethertype;
};

// The filter expressions' keywords of the ethertypes, which name the SNAP
// protocols of OUI 0 too; numbers without one are left out.
const eproto_row eproto_db[] = {
#define ETHERTYPE(identifier, number, name, keyword) {(keyword), (number)},
#define ETHERTYPE_UNNAMED(identifier, number)
#include "capture/registries/ethertypes.def"
};

struct protoid_row {
    uint8_t snap_header[5];
    const char* name;
};

const protoid_row builtin_protoid_names[] = {
    {{0x00, 0x00, 0x0c, 0x01, 0x07}, "CiscoMLS"},   {{0x00, 0x00, 0x0c, 0x20, 0x00}, "CiscoCDP"},
    {{0x00, 0x00, 0x0c, 0x20, 0x01}, "CiscoCGMP"},  {{0x00, 0x00, 0x0c, 0x20, 0x03}, "CiscoVTP"},
    {{0x00, 0xe0, 0x2b, 0x00, 0xbb}, "ExtremeEDP"}, {{}, nullptr},
};

struct ether_row {
    uint8_t mac[6];
    const char* name;
};

const ether_row builtin_ether_names[] = {
    {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, "Broadcast"},
    {{}, nullptr},
};

} // namespace

const value_name ipxsap_names[] = {
    {0x0000, "Unknown"},
    {0x0001, "User"},
    {0x0002, "User Group"},
    {0x0003, "PrintQueue"},
    {0x0004, "FileServer"},
    {0x0005, "JobServer"},
    {0x0006, "Gateway"},
    {0x0007, "PrintServer"},
    {0x0008, "ArchiveQueue"},
    {0x0009, "ArchiveServer"},
    {0x000a, "JobQueue"},
    {0x000b, "Administration"},
    {0x000f, "Novell TI-RPC"},
    {0x0017, "Diagnostics"},
    {0x0020, "NetBIOS"},
    {0x0021, "NAS SNA Gateway"},
    {0x0023, "NACS AsyncGateway"},
    {0x0024, "RemoteBridge/RoutingService"},
    {0x0026, "BridgeServer"},
    {0x0027, "TCP/IP Gateway"},
    {0x0028, "Point-to-point X.25 BridgeServer"},
    {0x0029, "3270 Gateway"},
    {0x002a, "CHI Corp"},
    {0x002c, "PC Chalkboard"},
    {0x002d, "TimeSynchServer"},
    {0x002e, "ARCserve5.0/PalindromeBackup"},
    {0x0045, "DI3270 Gateway"},
    {0x0047, "AdvertisingPrintServer"},
    {0x004a, "NetBlazerModems"},
    {0x004b, "BtrieveVAP"},
    {0x004c, "NetwareSQL"},
    {0x004d, "XtreeNetwork"},
    {0x0050, "BtrieveVAP4.11"},
    {0x0052, "QuickLink"},
    {0x0053, "PrintQueueUser"},
    {0x0058, "Multipoint X.25 Router"},
    {0x0060, "STLB/NLM"},
    {0x0064, "ARCserve"},
    {0x0066, "ARCserve3.0"},
    {0x0072, "WAN CopyUtility"},
    {0x007a, "TES-NetwareVMS"},
    {0x0092, "WATCOM Debugger/EmeraldTapeBackupServer"},
    {0x0095, "DDA OBGYN"},
    {0x0098, "NetwareAccessServer"},
    {0x009a, "Netware for VMS II/NamedPipeServer"},
    {0x009b, "NetwareAccessServer"},
    {0x009e, "PortableNetwareServer/SunLinkNVT"},
    {0x00a1, "PowerchuteAPC UPS"},
    {0x00aa, "LAWserve"},
    {0x00ac, "CompaqIDA StatusMonitor"},
    {0x0100, "PIPE STAIL"},
    {0x0102, "LAN ProtectBindery"},
    {0x0103, "OracleDataBaseServer"},
    {0x0107, "Netware386/RSPX RemoteConsole"},
    {0x010f, "NovellSNA Gateway"},
    {0x0111, "TestServer"},
    {0x0112, "HP PrintServer"},
    {0x0114, "CSA MUX"},
    {0x0115, "CSA LCA"},
    {0x0116, "CSA CM"},
    {0x0117, "CSA SMA"},
    {0x0118, "CSA DBA"},
    {0x0119, "CSA NMA"},
    {0x011a, "CSA SSA"},
    {0x011b, "CSA STATUS"},
    {0x011e, "CSA APPC"},
    {0x0126, "SNA TEST SSA Profile"},
    {0x012a, "CSA TRACE"},
    {0x012b, "NetwareSAA"},
    {0x012e, "IKARUS VirusScan"},
    {0x0130, "CommunicationsExecutive"},
    {0x0133, "NNS DomainServer/NetwareNamingServicesDomain"},
    {0x0135, "NetwareNamingServicesProfile"},
    {0x0137, "Netware386 PrintQueue/NNS PrintQueue"},
    {0x0141, "LAN SpoolServer"},
    {0x0152, "IRMALAN Gateway"},
    {0x0154, "NamedPipeServer"},
    {0x0166, "NetWareManagement"},
    {0x0168, "Intel PICKIT CommServer/Intel CAS TalkServer"},
    {0x0173, "Compaq"},
    {0x0174, "Compaq SNMP Agent"},
    {0x0175, "Compaq"},
    {0x0180, "XTreeServer/XTreeTools"},
    {0x018a, "NASI ServicesBroadcastServer"},
    {0x01b0, "GARP Gateway"},
    {0x01b1, "Binfview"},
    {0x01bf, "IntelLanDeskManager"},
    {0x01ca, "AXTEC"},
    {0x01cb, "ShivaNetModem/E"},
    {0x01cc, "ShivaLanRover/E"},
    {0x01cd, "ShivaLanRover/T"},
    {0x01ce, "ShivaUniversal"},
    {0x01d8, "CastelleFAXPressServer"},
    {0x01da, "CastelleLANPressPrintServer"},
    {0x01dc, "CastelleFAX/Xerox7033 FaxServer/ExcelLanFax"},
    {0x01f0, "LEGATO"},
    {0x01f5, "LEGATO"},
    {0x0233, "NMS Agent/NetwareManagementAgent"},
    {0x0237, "NMS IPX Discovery/LANternReadWriteChannel"},
    {0x0238, "NMS IP Discovery/LANternTrapAlarmChannel"},
    {0x023a, "LANtern"},
    {0x023c, "MAVERICK"},
    {0x023f, "NovellSMDR"},
    {0x024e, "NetwareConnect"},
    {0x024f, "NASI ServerBroadcast Cisco"},
    {0x026a, "NMS ServiceConsole"},
    {0x026b, "TimeSynchronizationServer Netware 4.x"},
    {0x0278, "DirectoryServer Netware 4.x"},
    {0x027b, "NetwareManagementAgent"},
    {0x0280, "Novell File and Printer Sharing Service for PC"},
    {0x0304, "NovellSAA Gateway"},
    {0x0308, "COM/VERMED"},
    {0x030a, "GalacticommWorldgroupServer"},
    {0x030c, "IntelNetport2/HP JetDirect/HP Quicksilver"},
    {0x0320, "AttachmateGateway"},
    {0x0327, "MicrosoftDiagnostics"},
    {0x0328, "WATCOM SQL Server"},
    {0x0335, "MultiTechSystems MultisynchCommServer"},
    {0x0343, "Xylogics RemoteAccessServer/LANModem"},
    {0x0355, "ArcadaBackupExec"},
    {0x0358, "MSLCD1"},
    {0x0361, "NETINELO"},
    {0x037e, "Powerchute UPS Monitoring"},
    {0x037f, "ViruSafeNotify"},
    {0x0386, "HP Bridge"},
    {0x0387, "HP Hub"},
    {0x0394, "NetWare SAA Gateway"},
    {0x039b, "LotusNotes"},
    {0x03b7, "CertusAntiVirus"},
    {0x03c4, "ARCserve4.0"},
    {0x03c7, "LANspool3.5"},
    {0x03d7, "LexmarkPrinterServer"},
    {0x03d8, "LexmarkXLE PrinterServer"},
    {0x03dd, "BanyanENS NetwareClient"},
    {0x03de, "GuptaSequelBaseServer/NetWareSQL"},
    {0x03e1, "UnivelUnixware"},
    {0x03e4, "UnivelUnixware"},
    {0x03fc, "IntelNetport"},
    {0x03fd, "PrintServerQueue"},
    {0x040a, "ipnServer"},
    {0x040d, "LVERRMAN"},
    {0x040e, "LVLIC"},
    {0x0414, "NET Silicon (DPI)/Kyocera"},
    {0x0429, "SiteLockVirus"},
    {0x0432, "UFHELPR???"},
    {0x0433, "Synoptics281xAdvancedSNMPAgent"},
    {0x0444, "MicrosoftNT SNA Server"},
    {0x0448, "Oracle"},
    {0x044c, "ARCserve5.01"},
    {0x0457, "CanonGP55"},
    {0x045a, "QMS Printers"},
    {0x045b, "DellSCSI Array"},
    {0x0491, "NetBlazerModems"},
    {0x04ac, "OnTimeScheduler"},
    {0x04b0, "CD-Net"},
    {0x0513, "EmulexNQA"},
    {0x0520, "SiteLockChecks"},
    {0x0529, "SiteLockChecks"},
    {0x052d, "CitrixOS2 AppServer"},
    {0x0535, "Tektronix"},
    {0x0536, "Milan"},
    {0x055d, "Attachmate SNA gateway"},
    {0x056b, "IBM8235 ModemServer"},
    {0x056c, "ShivaLanRover/E PLUS"},
    {0x056d, "ShivaLanRover/T PLUS"},
    {0x0580, "McAfeeNetShield"},
    {0x05b8, "NLM to workstation communication (Revelation Software)"},
    {0x05ba, "CompatibleSystemsRouters"},
    {0x05be, "CheyenneHierarchicalStorageManager"},
    {0x0606, "JCWatermarkImaging"},
    {0x060c, "AXISNetworkPrinter"},
    {0x0610, "AdaptecSCSIManagement"},
    {0x0621, "IBM AntiVirus"},
    {0x0640, "Windows95 RemoteRegistryService"},
    {0x064e, "MicrosoftIIS"},
    {0x067b, "Microsoft Win95/98 File and Print Sharing for NetWare"},
    {0x067c, "Microsoft Win95/98 File and Print Sharing for NetWare"},
    {0x076c, "Xerox"},
    {0x079b, "ShivaLanRover/E 115"},
    {0x079c, "ShivaLanRover/T 115"},
    {0x07b4, "CubixWorldDesk"},
    {0x07c2, "Quarterdeck IWare Connect V2.x NLM"},
    {0x07c1, "Quarterdeck IWare Connect V3.x NLM"},
    {0x0810, "ELAN License Server Demo"},
    {0x0824, "ShivaLanRoverAccessSwitch/E"},
    {0x086a, "ISSC Collector"},
    {0x087f, "ISSC DAS AgentAIX"},
    {0x0880, "Intel Netport PRO"},
    {0x0881, "Intel Netport PRO"},
    {0x0b29, "SiteLock"},
    {0x0c29, "SiteLockApplications"},
    {0x0c2c, "LicensingServer"},
    {0x2101, "PerformanceTechnologyInstantInternet"},
    {0x2380, "LAI SiteLock"},
    {0x238c, "MeetingMaker"},
    {0x4808, "SiteLockServer/SiteLockMetering"},
    {0x5555, "SiteLockUser"},
    {0x6312, "Tapeware"},
    {0x6f00, "RabbitGateway"},
    {0x7703, "MODEM"},
    {0x8002, "NetPortPrinters"},
    {0x8008, "WordPerfectNetworkVersion"},
    {0x85be, "Cisco EIGRP"},
    {0x8888, "WordPerfectNetworkVersion/QuickNetworkManagement"},
    {0x9000, "McAfeeNetShield"},
    {0x9604, "CSA-NT_MON"},
    {0xb6a8, "OceanIsleReachoutRemoteControl"},
    {0xf11f, "SiteLockMetering"},
    {0xf1ff, "SiteLock"},
    {0xf503, "Microsoft SQL Server"},
    {0xf905, "IBM TimeAndPlace"},
    {0xfbfb, "TopCallIII FaxServer"},
    {0xffff, "AnyService/Wildcard"},
    {0, nullptr},
};

namespace
{

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

char* skip_blanks(char* p)
{
    while (is_blank(*p))
        ++p;
    return p;
}

// Cuts the token at p with a NUL and returns the text after it.
char* end_token(char* p)
{
    while (*p != '\0' && !is_blank(*p))
        ++p;
    if (*p != '\0')
        *p++ = '\0';
    return p;
}

void strip_comment(char* line)
{
    char* hash = strchr(line, '#');
    if (hash != nullptr)
        *hash = '\0';
}

struct service_line {
    const char* name;
    uint16_t port;
    const char* protocol;
};

// "name port/protocol [aliases]"
bool parse_service_line(char* line, service_line* out)
{
    strip_comment(line);
    char* name = skip_blanks(line);
    if (*name == '\0')
        return false;
    char* p = skip_blanks(end_token(name));
    unsigned long port = 0;
    const char* digits = p;
    while (isdigit(static_cast<unsigned char>(*p)) && port <= 0xffff)
        port = port * 10 + static_cast<unsigned long>(*p++ - '0');
    if (p == digits || port > 0xffff || *p != '/')
        return false;
    char* protocol = p + 1;
    end_token(protocol);
    if (*protocol == '\0')
        return false;
    *out = {name, static_cast<uint16_t>(port), protocol};
    return true;
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// "xx:xx:xx:xx:xx:xx name"
bool parse_ethers_line(char* line, uint64_t* mac, const char** name)
{
    strip_comment(line);
    char* p = skip_blanks(line);
    uint64_t value = 0;
    for (int octet = 0; octet < 6; ++octet) {
        unsigned byte = 0;
        const char* start = p;
        for (int d; (d = hex_digit(*p)) >= 0 && byte <= 0xff; ++p)
            byte = byte * 16 + static_cast<unsigned>(d);
        if (p == start || byte > 0xff)
            return false;
        if (octet < 5 ? *p != ':' : !is_blank(*p))
            return false;
        ++p;
        value = value << 8 | byte;
    }
    char* host = skip_blanks(p);
    end_token(host);
    if (*host == '\0')
        return false;
    *mac = value;
    *name = host;
    return true;
}

// Reads every line of a text database; false when it cannot be opened.
template <typename Visit> bool for_each_line(const char* path, Visit visit)
{
    FILE* file = fopen(path, "re");
    if (file == nullptr)
        return false;
    char* line = nullptr;
    size_t capacity = 0;
    while (getline(&line, &capacity, file) >= 0)
        visit(line);
    free(line);
    fclose(file);
    return true;
}

struct ethers_database {
    bool loaded;
    // Set by init_etherarray: names the file lacks come from the built-in rows.
    bool builtin_names;
    // First entry for an address wins, as in a sequential scan of the file.
    std::unordered_map<uint64_t, std::string> names;
};

ethers_database& ethers()
{
    static ethers_database database;
    return database;
}

} // namespace

const char* ethers_database_lookup(const uint8_t* mac)
{
    ethers_database& db = ethers();
    if (!db.loaded) {
        db.loaded = true;
        for_each_line(ethers_database_path, [&db](char* line) {
            uint64_t address;
            const char* name;
            if (parse_ethers_line(line, &address, &name))
                db.names.emplace(address, name);
        });
    }
    if (!db.names.empty()) {
        uint64_t key = uint64_t{load_be_u16(mac)} << 32 | load_be_u32(mac + 2);
        auto found = db.names.find(key);
        if (found != db.names.end())
            return found->second.c_str();
    }
    if (db.builtin_names)
        for (const ether_row* row = builtin_ether_names; row->name != nullptr; ++row)
            if (memcmp(row->mac, mac, sizeof row->mac) == 0)
                return row->name;
    return nullptr;
}

void forget_ethers_database()
{
    ethers_database& db = ethers();
    db.loaded = false;
    db.builtin_names = false;
    db.names.clear();
}

void init_etherarray()
{
    ethers().builtin_names = true;
}

void init_servarray(dissect_context* ctx)
{
    for_each_line(services_database_path, [ctx](char* line) {
        service_line service;
        if (!parse_service_line(line, &service))
            return;
        const char** cache;
        if (strcmp(service.protocol, "tcp") == 0)
            cache = tcp_port_name_cache;
        else if (strcmp(service.protocol, "udp") == 0)
            cache = udp_port_name_cache;
        else
            return;
        // The first line for a port gives its name.
        const char*& name = cache[service.port];
        if (name == nullptr)
            name = copy_external_name(ctx, service.name, 0, "init_servarray", "strdup");
    });
}

void init_protoidarray(dissect_context* ctx)
{
    for (const eproto_row& row : eproto_db) {
        if (row.name == nullptr)
            continue;
        const uint8_t snap_header[5] = {0, 0, 0, static_cast<uint8_t>(row.ethertype >> 8),
                                        static_cast<uint8_t>(row.ethertype)};
        protoid_entry* tp = lookup_protoid(ctx, snap_header);
        tp->name = copy_or_die(ctx, row.name, "init_protoidarray", "strdup(eproto_db[i].s)");
    }
    for (const protoid_row* row = builtin_protoid_names; row->name != nullptr; ++row) {
        protoid_entry* tp = lookup_protoid(ctx, row->snap_header);
        if (tp->name == nullptr)
            tp->name = const_cast<char*>(row->name);
    }
}

void init_ipxsap_array(dissect_context* ctx)
{
    for (const value_name* row = ipxsap_names; row->name != nullptr; ++row) {
        hname_entry* tp = hname_lookup(ctx, ipxsap_name_cache, htons(static_cast<uint16_t>(row->value)));
        if (tp->name == nullptr)
            tp->name = const_cast<char*>(row->name);
    }
}

void init_name_tables(dissect_context* ctx, uint32_t local_network, uint32_t local_netmask)
{
    if (ctx->options.local_names_only)
        set_local_network(local_network, local_netmask);
    if (ctx->options.no_name_lookup)
        return;
    init_etherarray();
    init_servarray(ctx);
    init_protoidarray(ctx);
    init_ipxsap_array(ctx);
}
