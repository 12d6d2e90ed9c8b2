// iphlpapi's if_nametoindex and if_indextoname, resolved by name from the system folder like the ICMP
// functions.
#include <winsock2.h>
#include <windows.h>

#include <charconv>

#include "platform/interfaces.h"
#include "platform/safe_dlls_win.h"

namespace platform {

namespace {

using nameToIndexFn = ULONG(WINAPI*)(PCSTR);
using indexToNameFn = PCHAR(WINAPI*)(ULONG, PCHAR);

// If either pointer is still null because the DLL or the export was not found, interfaceIndex
// returns nothing for every zone.
struct loaded {
  nameToIndexFn nameToIndex = nullptr;
  indexToNameFn indexToName = nullptr;
};

const loaded& functions() {
  // Filled once, on the first call, with other threads waiting for it; a failed load is kept as
  // well and not tried again.
  static const loaded fns = [] {
    loaded f;
    auto lib = static_cast<HMODULE>(loadSystemDll(systemDllLoader(), "iphlpapi.dll"));
    if (!lib) return f;
    f.nameToIndex = reinterpret_cast<nameToIndexFn>(reinterpret_cast<void*>(GetProcAddress(lib, "if_nametoindex")));
    f.indexToName = reinterpret_cast<indexToNameFn>(reinterpret_cast<void*>(GetProcAddress(lib, "if_indextoname")));
    return f;
  }();
  return fns;
}

}  // namespace

std::optional<uint32_t> interfaceIndex(const std::string& zone) {
  const loaded& fns = functions();
  if (zone.empty() || !fns.nameToIndex || !fns.indexToName) return std::nullopt;
  uint32_t n = 0;
  const auto [end, err] = std::from_chars(zone.data(), zone.data() + zone.size(), n);
  // Only a zone that parses to its end is a number: "3" does, while "3a" stops after one character
  // and is looked up as a name.
  if (err == std::errc() && end == zone.data() + zone.size()) {
    char name[256] = {};  // IF_MAX_STRING_SIZE + 1
    // The call only proves that the index exists; the name it writes is dropped.
    return n != 0 && fns.indexToName(n, name) ? std::optional<uint32_t>(n) : std::nullopt;
  }
  const ULONG index = fns.nameToIndex(zone.c_str());
  return index != 0 ? std::optional<uint32_t>(index) : std::nullopt;
}

}  // namespace platform
