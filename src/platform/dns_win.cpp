#include <windows.h>
#include <windns.h>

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
    if (r->wType != DNS_TYPE_TEXT || r->Flags.S.Section != DnsSectionAnswer) continue;
    std::string joined;
    for (DWORD i = 0; i < r->Data.TXT.dwStringCount; i++)
      if (r->Data.TXT.pStringArray[i]) joined += toUtf8(r->Data.TXT.pStringArray[i]);
    res.texts.push_back(std::move(joined));
  }
  DnsRecordListFree(records, DnsFreeRecordList);
  return res;
}

txtResult queryPTR(const std::string& name) {
  txtResult res;
  PDNS_RECORDW records = nullptr;
  DNS_STATUS st = DnsQuery_W(toWide(name).c_str(), DNS_TYPE_PTR, DNS_QUERY_STANDARD | DNS_QUERY_BYPASS_CACHE, nullptr,
                             &records, nullptr);
  if (st != 0) {
    res.error = "dns: " + systemMessage(static_cast<uint32_t>(st));
    if (records) DnsRecordListFree(records, DnsFreeRecordList);
    return res;
  }
  for (PDNS_RECORDW r = records; r; r = r->pNext)
    if (r->wType == DNS_TYPE_PTR && r->Flags.S.Section == DnsSectionAnswer && r->Data.PTR.pNameHost)
      res.texts.push_back(toUtf8(r->Data.PTR.pNameHost));
  DnsRecordListFree(records, DnsFreeRecordList);
  return res;
}

std::vector<std::string> dnsServers() {
  std::vector<std::string> out;
  alignas(IP4_ARRAY) unsigned char buf[1024];
  DWORD len = sizeof buf;
  if (DnsQueryConfig(DnsConfigDnsServerList, 0, nullptr, nullptr, buf, &len) != 0) return out;
  const auto* list = reinterpret_cast<const IP4_ARRAY*>(buf);
  for (DWORD i = 0; i < list->AddrCount && offsetof(IP4_ARRAY, AddrArray) + (i + 1) * sizeof(IP4_ADDRESS) <= len; i++) {
    const auto* b = reinterpret_cast<const unsigned char*>(&list->AddrArray[i]);  // network order
    out.push_back(std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
                  std::to_string(b[3]));
  }
  return out;
}

}  // namespace platform
