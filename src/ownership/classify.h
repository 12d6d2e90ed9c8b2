// Which part of the network a hop address belongs to: LAN, CGNAT, public; home; configured CGNAT.
#pragma once

#include <string>

// "LAN", "CGNAT", "PUBLIC" or "?".
std::string classifyIP(const std::string& ip);
bool ipInHome(const std::string& ip);
bool ipInCGNAT(const std::string& ip);
// Records ip as home when asn is one of the operator's AS numbers; true when recorded.
bool markHomeASN(const std::string& ip, const std::string& asn);
