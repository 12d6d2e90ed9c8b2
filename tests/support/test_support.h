// Helpers for tests: temporary folders, environment variables and identity-list scenarios.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/ipaddr.h"
#include "base/version.h"

#include "config/identity.h"
#include "ownership/classify.h"

namespace testsupport {

// The program's version, as the texts under test write it: the one place tests take it from.
inline const std::string kVersion = appVersion;

// A fresh empty folder, removed with its contents when the object goes.
class tempDir {
 public:
  tempDir();
  ~tempDir();
  tempDir(const tempDir&) = delete;
  tempDir& operator=(const tempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const;
  void write(const std::string& name, const std::string& content) const;

 private:
  std::string path_;
};

// Sets (or with unset=true removes) an environment variable for the life of the object.
class envVar {
 public:
  envVar(std::string name, const std::string& value, bool unset = false);
  ~envVar();
  envVar(const envVar&) = delete;
  envVar& operator=(const envVar&) = delete;

 private:
  std::string name_;
  bool had_ = false;
  std::string old_;
};

// Changes the working directory for the life of the object.
class chdirTo {
 public:
  explicit chdirTo(const std::string& dir);
  ~chdirTo();
  chdirTo(const chdirTo&) = delete;
  chdirTo& operator=(const chdirTo&) = delete;

 private:
  std::string old_;
};

// An address from its text; none for "*", "" or anything else that is no address.
std::optional<ipAddr> addr(std::string_view text);
// An address from a text that must be one.
ipAddr ip(std::string_view text);
// The address as the texts show it; "*" for none.
std::string shown(const std::optional<ipAddr>& a);

// Identity lists from setting texts, parsed the way the settings parse them.
// Whether the tests run in a network namespace with loopback only (scripts/test.sh), where a name
// lookup cannot leave the machine.
bool networkIsolated();

identityLists makeIdentity(const std::string& homePrefixes, const std::string& homeASNs, const std::string& specialIPs,
                           const std::string& cgnat, const std::string& homeName = "Velqor");
// An address book of those lists, as the program makes one at start.
std::shared_ptr<addressBook> makeBook(const std::string& homePrefixes, const std::string& homeASNs,
                                      const std::string& specialIPs, const std::string& cgnat,
                                      const std::string& homeName = "Velqor");

}  // namespace testsupport
