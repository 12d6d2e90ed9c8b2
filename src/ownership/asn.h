// AS number, name and country of an address, from the IP-to-ASN service over DNS TXT records.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/records.h"
#include "platform/dns.h"

struct asnTriple {
  std::string asn;
  std::string name;
  std::string cc;
};

using txtAnswer = platform::txtResult;

using txtLookupFn = std::function<txtAnswer(const std::string& name)>;

inline constexpr std::chrono::nanoseconds kTxtTimeLimit = std::chrono::seconds(2);

// One TXT query through the system resolver; gives up after the limit (the late answer is dropped).
txtAnswer lookupTXT(const std::string& name, std::chrono::nanoseconds limit = kTxtTimeLimit);
// Runs any lookup under the limit on a worker of its own.
txtAnswer lookupWithin(const txtLookupFn& query, const std::string& name, std::chrono::nanoseconds limit);

// The first TXT text of an origin answer: AS number (first word of field 0) and country (field 2).
// Both empty when the answer has fewer than three fields.
struct originFields {
  std::string asn;
  std::string cc;
};
originFields parseOrigin(const std::string& text);
// The AS name from field 4 of an AS-name answer, without its trailing ", CC", at most this many
// bytes of whole characters. Both parsers turn control and direction characters into spaces.
inline constexpr size_t kASNameLimit = 256;
std::string parseASName(const std::string& text);

asnTriple asnLookup(const ipAddr& a);
// The origin query's name: an IPv4 address's octets or an IPv6 address's 32 nibbles in reverse order,
// under the origin zone of its family.
std::string originName(const ipAddr& a);
asnTriple asnLookupWith(const ipAddr& a, const txtLookupFn& lookup);

// AS data into the rows of one run; a private hop's address is never asked about.
using asnCacheMap = std::map<ipAddr, asnTriple>;
void enrich(std::vector<rowData>& hops, asnCacheMap& cache, bool noASN);
void enrichWith(std::vector<rowData>& hops, asnCacheMap& cache, bool noASN,
                const std::function<asnTriple(const ipAddr&)>& lookup);
