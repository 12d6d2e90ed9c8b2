/*
 * Looks up TXT records, the name of an address and the configured DNS servers through Windows
 * calls, and hands the results on as UTF-8 or dotted text. The two lookups report a failure in the
 * result's error, while the server list simply comes back empty. The calls share nothing but the
 * one-time Winsock start that the address lookup makes before its query.
 */
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <windns.h>

#include <cstring>
#include <mutex>

#include <cstddef>

#include "platform/dns.h"
#include "platform/syserr.h"
#include "platform/utf16.h"

namespace platform {

txtResult queryTXT(const std::string& name) {
  txtResult res;
  PDNS_RECORDW records = nullptr;
  // Fresh answers every time: a cached empty answer must not hide a record that exists now.
  DNS_STATUS st = DnsQuery_W(toWide(name).c_str(), DNS_TYPE_TEXT, DNS_QUERY_STANDARD | DNS_QUERY_BYPASS_CACHE, nullptr,
                             &records, nullptr);
  if (st != 0) {
    res.error = "dns: " + systemMessage(static_cast<uint32_t>(st));
    if (records) DnsRecordListFree(records, DnsFreeRecordList);
    return res;
  }
  for (PDNS_RECORDW r = records; r; r = r->pNext) {
    // The list may also hold records of other types or from other sections of the reply; these are
    // no answers.
    if (r->wType != DNS_TYPE_TEXT || r->Flags.S.Section != DnsSectionAnswer) continue;
    std::string joined;
    // A record can hold several strings: "ab" and "cd" become the one text "abcd".
    for (DWORD i = 0; i < r->Data.TXT.dwStringCount; i++)
      if (r->Data.TXT.pStringArray[i]) joined += toUtf8(r->Data.TXT.pStringArray[i]);
    res.texts.push_back(std::move(joined));
  }
  DnsRecordListFree(records, DnsFreeRecordList);
  return res;
}

txtResult addressNames(const ipAddr& a) {
  // GetNameInfoW, the system's own way from an address to its name (its DNS client asks the PTR record):
  // Wine's DnsQuery_W refuses every PTR answer as a bad packet (9502).
  static std::once_flag once;
  // GetNameInfoW fails unless Winsock has been started; call_once also makes a second thread wait
  // until that is done.
  std::call_once(once, [] {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  });
  sockaddr_storage s{};
  int len;
  if (a.v4) {
    auto& in = reinterpret_cast<sockaddr_in&>(s);
    in.sin_family = AF_INET;
    std::memcpy(&in.sin_addr, a.b.data(), 4);
    len = sizeof in;
  } else {
    auto& in6 = reinterpret_cast<sockaddr_in6&>(s);
    in6.sin6_family = AF_INET6;
    std::memcpy(&in6.sin6_addr, a.b.data(), 16);
    len = sizeof in6;
  }
  wchar_t host[NI_MAXHOST] = {};
  txtResult res;
  // NI_NAMEREQD turns an address without a name into an error; without it the address's own digits
  // would come back as if they were a name.
  const int rc = GetNameInfoW(reinterpret_cast<const sockaddr*>(&s), len, host, NI_MAXHOST, nullptr, 0, NI_NAMEREQD);
  if (rc != 0)
    res.error = "dns: " + systemMessage(static_cast<uint32_t>(rc));
  else
    res.texts.push_back(toUtf8(host));
  return res;
}

std::vector<std::string> dnsServers() {
  std::vector<std::string> out;
  alignas(IP4_ARRAY) unsigned char buf[1024];
  DWORD len = sizeof buf;
  if (DnsQueryConfig(DnsConfigDnsServerList, 0, nullptr, nullptr, buf, &len) != 0) return out;
  const auto* list = reinterpret_cast<const IP4_ARRAY*>(buf);
  // An entry counts only when it lies wholly within the len bytes filled in: with the array at
  // offset 4, the first server needs 8 bytes.
  for (DWORD i = 0; i < list->AddrCount && offsetof(IP4_ARRAY, AddrArray) + (i + 1) * sizeof(IP4_ADDRESS) <= len; i++) {
    const auto* b = reinterpret_cast<const unsigned char*>(&list->AddrArray[i]);  // network order
    out.push_back(std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
                  std::to_string(b[3]));
  }
  return out;
}

}  // namespace platform
