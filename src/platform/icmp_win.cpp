#include <windows.h>

#include "platform/icmp.h"
#include "platform/syserr.h"

namespace {

using createFn = HANDLE(WINAPI*)();
using sendEchoFn = DWORD(WINAPI*)(HANDLE, ULONG, LPVOID, WORD, void*, LPVOID, DWORD, DWORD);
using closeFn = BOOL(WINAPI*)(HANDLE);

struct loaded {
  createFn create = nullptr;
  sendEchoFn send = nullptr;
  closeFn close = nullptr;
};

loaded load() {
  loaded fns;
  // Resolved by name at first use, so the program starts even where iphlpapi lacks them; from
  // System32 only, never a copy beside the program.
  HMODULE lib = LoadLibraryExW(L"iphlpapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!lib) return fns;
  fns.create = reinterpret_cast<createFn>(reinterpret_cast<void*>(GetProcAddress(lib, "IcmpCreateFile")));
  fns.send = reinterpret_cast<sendEchoFn>(reinterpret_cast<void*>(GetProcAddress(lib, "IcmpSendEcho")));
  fns.close = reinterpret_cast<closeFn>(reinterpret_cast<void*>(GetProcAddress(lib, "IcmpCloseHandle")));
  if (!fns.create || !fns.send || !fns.close) fns = loaded{};
  return fns;
}

thread_local std::string openFailure;

}  // namespace

const icmpApi& systemIcmp() {
  static const icmpApi* api = [] {
    static const loaded fns = load();
    return new icmpApi{
        []() -> icmpHandle {
          if (!fns.create) {
            openFailure = "iphlpapi.dll does not provide IcmpCreateFile, IcmpSendEcho and IcmpCloseHandle.";
            return kInvalidIcmpHandle;
          }
          HANDLE h = fns.create();
          openFailure =
              h == INVALID_HANDLE_VALUE ? "IcmpCreateFile failed: " + platform::systemMessage(GetLastError()) : "";
          return h;
        },
        [](icmpHandle h, uint32_t dest, void* data, uint16_t size, ipOptionInformation* opts, void* reply,
           uint32_t replySize, uint32_t timeout) -> uint32_t {
          // ipOptionInformation has the layout of IP_OPTION_INFORMATION.
          return fns.send ? fns.send(h, dest, data, size, opts, reply, replySize, timeout) : 0;
        },
        [](icmpHandle h) -> int { return fns.close ? fns.close(h) : 0; },
        {},  // the system measures whole milliseconds only
    };
  }();
  return *api;
}

std::string icmpOpenFailure() {
  return openFailure;
}
