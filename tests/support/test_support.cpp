/*
 * Gives tests scoped changes to the process and short ways to build addresses and address books.
 * The environment and working directory classes save the old state on construction and put it back
 * on destruction, so nested changes unwind in reverse order. Both states belong to the whole
 * process, so threads running at the same time see the change too.
 */
#include "support/test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

#include "config/settings.h"
#include "platform/env.h"
#ifdef _WIN32
#include <windows.h>

#include "platform/utf16.h"
#endif

namespace fs = std::filesystem;

namespace testsupport {

tempDir::tempDir() {
  std::random_device rd;
  std::error_code ec;
  for (int tries = 0; tries < 100; tries++) {
    fs::path p = fs::temp_directory_path() / ("zelk-test-" + std::to_string(rd()));
    // A folder that already exists makes this return false, so a taken name leads to another
    // random number instead of a shared folder. The destructor deletes path_ with its contents, so
    // it must be a folder made here.
    if (fs::create_directory(p, ec)) {
      path_ = p.string();
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder: " + ec.message());
}

tempDir::~tempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ec);
}

std::string tempDir::file(const std::string& name) const {
  return (fs::path(path_) / name).string();
}

void tempDir::write(const std::string& name, const std::string& content) const {
  std::ofstream out(file(name), std::ios::binary);
  out << content;
}

namespace {
// A null value removes the variable; a pointer to an empty string is still a value.
void setEnvRaw(const std::string& name, const std::string* value) {
#ifdef _WIN32
  // The program reads the environment through the Win32 call, so the test writes it the same way.
  SetEnvironmentVariableW(platform::toWide(name).c_str(), value ? platform::toWide(*value).c_str() : nullptr);
#else
  if (value)
    setenv(name.c_str(), value->c_str(), 1);
  else
    unsetenv(name.c_str());
#endif
}
}  // namespace

envVar::envVar(std::string name, const std::string& value, bool unset) : name_(std::move(name)) {
  auto old = platform::getEnv(name_);
  // Keeps a variable that was unset apart from one that was set to empty text.
  had_ = old.has_value();
  if (had_) old_ = *old;
  setEnvRaw(name_, unset ? nullptr : &value);
}

envVar::~envVar() {
  setEnvRaw(name_, had_ ? &old_ : nullptr);
}

chdirTo::chdirTo(const std::string& dir) : old_(fs::current_path().string()) {
  fs::current_path(dir);
}
chdirTo::~chdirTo() {
  fs::current_path(old_);
}

bool networkIsolated() {
  return platform::getEnv("ZELK_TEST_ISOLATED").value_or("") == "1";
}

identityLists makeIdentity(const std::string& homePrefixes, const std::string& homeASNs, const std::string& specialIPs,
                           const std::string& cgnat, const std::string& homeName) {
  // parseIdentity takes the name second, makeIdentity takes it last; all five are strings, so the
  // compiler would not notice a swap.
  return parseIdentity(homePrefixes, homeName, homeASNs, specialIPs, cgnat);
}

std::shared_ptr<addressBook> makeBook(const std::string& homePrefixes, const std::string& homeASNs,
                                      const std::string& specialIPs, const std::string& cgnat,
                                      const std::string& homeName) {
  return std::make_shared<addressBook>(makeIdentity(homePrefixes, homeASNs, specialIPs, cgnat, homeName));
}

std::optional<ipAddr> addr(std::string_view text) {
  return ipaddr::parse(text);
}

ipAddr ip(std::string_view text) {
  const auto a = ipaddr::parse(text);
  if (!a) throw std::invalid_argument("no address: " + std::string(text));
  return *a;
}

std::string shown(const std::optional<ipAddr>& a) {
  return a ? ipaddr::format(*a) : "*";
}

}  // namespace testsupport
