#include <windows.h>
#include <windns.h>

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

}  // namespace platform
