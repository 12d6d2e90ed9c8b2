#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <netinet/in.h>
#include <resolv.h>

#include <vector>

#include "platform/dns.h"

namespace platform {

namespace {

// The answer records of one type, each read by `take` into the result's texts.
template <typename Take>
txtResult query(const std::string& name, ns_type type, Take take) {
  txtResult res;
  struct __res_state state {};
  if (res_ninit(&state) != 0) {
    res.error = "dns: resolver not available";
    return res;
  }
  std::vector<unsigned char> answer(65536);
  int n = res_nquery(&state, name.c_str(), ns_c_in, type, answer.data(), static_cast<int>(answer.size()));
  res_nclose(&state);
  if (n < 0) {
    res.error = "dns: no such host";
    return res;
  }
  ns_msg msg;
  if (ns_initparse(answer.data(), n, &msg) != 0) {
    res.error = "dns: malformed answer";
    return res;
  }
  for (int i = 0; i < ns_msg_count(msg, ns_s_an); i++) {
    ns_rr rr;
    if (ns_parserr(&msg, ns_s_an, i, &rr) != 0 || ns_rr_type(rr) != type) continue;
    take(msg, rr, res.texts);
  }
  return res;
}

}  // namespace

txtResult queryTXT(const std::string& name) {
  return query(name, ns_t_txt, [](const ns_msg&, const ns_rr& rr, std::vector<std::string>& texts) {
    const unsigned char* p = ns_rr_rdata(rr);
    const unsigned char* end = p + ns_rr_rdlen(rr);
    std::string joined;
    // Character strings: a length byte, then that many bytes; bounds checked at each step.
    while (p < end) {
      size_t len = *p++;
      if (len > static_cast<size_t>(end - p)) break;
      joined.append(reinterpret_cast<const char*>(p), len);
      p += len;
    }
    texts.push_back(std::move(joined));
  });
}

txtResult addressNames(const ipAddr& a) {
  return query(ipaddr::reverseName(a), ns_t_ptr, [](const ns_msg& msg, const ns_rr& rr, std::vector<std::string>& texts) {
    // The name, its compression resolved, as text: a byte outside the plain host name characters comes
    // escaped ("\032"), and a name that does not fit is no name.
    char host[NS_MAXDNAME];
    if (dn_expand(ns_msg_base(msg), ns_msg_end(msg), ns_rr_rdata(rr), host, sizeof host) > 0) texts.emplace_back(host);
  });
}

std::vector<std::string> dnsServers() {
  std::vector<std::string> out;
  struct __res_state state {};
  if (res_ninit(&state) != 0) return out;
  for (int i = 0; i < state.nscount; i++) {
    char buf[INET6_ADDRSTRLEN] = {};
    if (state.nsaddr_list[i].sin_family == AF_INET)
      inet_ntop(AF_INET, &state.nsaddr_list[i].sin_addr, buf, sizeof buf);
    else if (state._u._ext.nsaddrs[i])
      inet_ntop(AF_INET6, &state._u._ext.nsaddrs[i]->sin6_addr, buf, sizeof buf);
    if (buf[0]) out.emplace_back(buf);
  }
  res_nclose(&state);
  return out;
}

}  // namespace platform
