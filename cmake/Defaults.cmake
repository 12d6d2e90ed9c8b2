# Build-time defaults of the settings. An operator passes its own values with -D when it builds a
# release; the repository carries harmless placeholders from documentation ranges only.
set(ZELK_DEFAULT_TARGET "8.8.8.8" CACHE STRING "Default target host")
set(ZELK_DEFAULT_DURATION "5m" CACHE STRING "Default run duration")
set(ZELK_DEFAULT_TG_TOKEN "" CACHE STRING "Telegram bot token (never commit a real one)")
set(ZELK_DEFAULT_TG_CHAT "" CACHE STRING "Telegram chat id")
set(ZELK_DEFAULT_SITE "" CACHE STRING "Site label")
set(ZELK_DEFAULT_NO_ASN "" CACHE STRING "Turn off AS lookups (1/yes/true/on)")
set(ZELK_DEFAULT_NO_NAMES "" CACHE STRING "Turn off the hops' reverse (PTR) names (1/yes/true/on)")
set(ZELK_DEFAULT_UPDATE_URL "https://updates.example.net/tools/zelk" CACHE STRING "Update base URL")
set(ZELK_DEFAULT_COLLECT_URL "" CACHE STRING "Collector URL the report documents are posted to (empty: none)")
set(ZELK_DEFAULT_COLLECT_TOKEN "" CACHE STRING "Reporter token for the collector (never commit a real one)")
set(ZELK_DEFAULT_ENROLL_KEY "" CACHE STRING
    "Enrollment key each installation gets its own reporter token with (never commit a real one)")
set(ZELK_DEFAULT_REPORTER "" CACHE STRING "Reporter name in the report documents (empty: the computer's name)")
set(ZELK_DEFAULT_HOME_PREFIXES
    "192.0.2.0/24,198.51.100.0/24,198.18.4.0/23,203.0.113.0/24,198.18.0.0/24,198.18.1.0/24,198.18.2.0/24"
    CACHE STRING "Operator prefixes (CIDR, comma-separated)")
set(ZELK_DEFAULT_HOME_NAME "Velqor" CACHE STRING "Operator network display name")
set(ZELK_DEFAULT_HOME_ASNS "64500,64501" CACHE STRING "Operator AS numbers (comma-separated)")
set(ZELK_DEFAULT_SPECIAL_IPS "198.51.100.10=Meta,198.51.100.11=Meta,198.51.100.20=Google"
    CACHE STRING "Special addresses: address=label pairs, comma-separated")
set(ZELK_DEFAULT_CGNAT "100.64.0.0/10" CACHE STRING "CGNAT prefixes")
set(ZELK_DEFAULT_FAMILY "" CACHE STRING "Address family to probe: empty (IPv4 when the name has it), 4 or 6")
set(ZELK_ASN_ORIGIN_ZONE "origin.asn.cymru.com" CACHE STRING "IP-to-ASN origin zone")
set(ZELK_ASN_ORIGIN6_ZONE "origin6.asn.cymru.com" CACHE STRING "IP-to-ASN origin zone for IPv6")
set(ZELK_ASN_NAME_ZONE "asn.cymru.com" CACHE STRING "IP-to-ASN AS-name zone")
set(ZELK_TELEGRAM_API_BASE "https://api.telegram.org" CACHE STRING "Telegram Bot API base URL")

include(${CMAKE_CURRENT_LIST_DIR}/UpdateKey.cmake)

# Values become C++ string literals: escape what a literal cannot hold as is.
set(_zelk_vars ZELK_DEFAULT_TARGET ZELK_DEFAULT_DURATION ZELK_DEFAULT_TG_TOKEN ZELK_DEFAULT_TG_CHAT
    ZELK_DEFAULT_SITE ZELK_DEFAULT_NO_ASN ZELK_DEFAULT_NO_NAMES ZELK_DEFAULT_UPDATE_URL ZELK_DEFAULT_COLLECT_URL
    ZELK_DEFAULT_COLLECT_TOKEN ZELK_DEFAULT_ENROLL_KEY ZELK_DEFAULT_REPORTER ZELK_DEFAULT_HOME_PREFIXES
    ZELK_DEFAULT_HOME_NAME ZELK_DEFAULT_HOME_ASNS ZELK_DEFAULT_SPECIAL_IPS ZELK_DEFAULT_CGNAT ZELK_DEFAULT_FAMILY
    ZELK_ASN_ORIGIN_ZONE ZELK_ASN_ORIGIN6_ZONE ZELK_ASN_NAME_ZONE ZELK_TELEGRAM_API_BASE ZELK_UPDATE_PUBKEY_HEX)
foreach(v IN LISTS _zelk_vars)
  string(REPLACE "\\" "\\\\" _esc "${${v}}")
  string(REPLACE "\"" "\\\"" _esc "${_esc}")
  string(REPLACE "\n" "\\n" _esc "${_esc}")
  set(${v}_LITERAL "\"${_esc}\"")
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_defaults.h.in ${CMAKE_BINARY_DIR}/generated/build_defaults.h @ONLY)
