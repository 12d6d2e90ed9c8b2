// The command line of velqor-collect: serve, or manage the credentials in the database.
#pragma once

#include <string>
#include <vector>

#include "base/ipaddr.h"
#include "collect/rate_limit.h"

enum class collectCommand {
  serve,
  tokenAdd,
  tokenList,
  tokenRemove,
  viewerAdd,
  viewerList,
  viewerRemove,
  enrollKeyAdd,
  enrollKeyList,
  enrollKeyRemove
};

struct collectOptions {
  collectCommand command = collectCommand::serve;
  std::string db = "reports.db";
  std::string host = "127.0.0.1";
  int port = 8480;
  std::string tlsCert;
  std::string tlsKey;
  collectLimits limits;
  // Reverse proxies in front: their requests name the client in X-Forwarded-For.
  std::vector<ipAddr> trustedProxies;
  std::string name;     // of the credential to add or remove
  bool all = false;     // token list: the enrolled tokens too
  bool tokens = false;  // enroll-key remove: the tokens the key made too
  bool help = false;
  bool version = false;
  std::string error;  // empty when the line is usable
};

inline constexpr const char* kCollectUsage =
    "usage: velqor-collect [--db FILE|URL] [--listen ADDR:PORT] [--tls-cert FILE --tls-key FILE]\n"
    "                      [--reports-per-token N] [--enrolls-per-address N] [--enrolls-per-key N]\n"
    "                      [--trust-proxy ADDR]...\n"
    "       velqor-collect [--db FILE|URL] token add|list|remove [NAME] [--all]\n"
    "       velqor-collect [--db FILE|URL] viewer add|list|remove [NAME]\n"
    "       velqor-collect [--db FILE|URL] enroll-key add|list|remove [NAME] [--tokens]\n"
    "       velqor-collect -h | --help | --version";

std::string collectHelp();
std::string collectVersion();

// Arguments after the program's name; options may be written "--db FILE" or "--db=FILE".
collectOptions parseCollectArgs(const std::vector<std::string>& args);
