#include "ownership/names.h"

#include <gtest/gtest.h>

#include <map>

#include "support/test_support.h"

TEST(Names, OnlyAValidHostNameIsAName) {
  const std::string kLabel(63, 'a');
  const struct {
    std::string name;
    bool valid;
  } cases[] = {
      {"ae-3.r21.fra02.transit.example", true},
      {"ae-3.r21.fra02.transit.example.", true},  // the root's dot
      {"R1.ZELK.TEST", true},
      {"a", true},
      {std::string(63, 'a') + ".example", true},
      {std::string(64, 'a') + ".example", false},   // a label of 64
      {kLabel + "." + kLabel + "." + kLabel + "." + std::string(61, 'a'), true},   // 253 characters
      {kLabel + "." + kLabel + "." + kLabel + "." + std::string(62, 'a'), false},  // 254
      {"", false},
      {".", false},
      {"a..b", false},
      {".a", false},
      {"evil name.example", false},        // a space
      {"evil\\032name.example", false},    // the space as the resolver writes it
      {"bell\x07.example", false},         // a control character
      {"under_score.example", false},
      {"<script>.example", false},
      {"xn--bcher-kva.example", true},     // an internationalised name as DNS carries it
      {"b\xC3\xBC" "cher.example", false},  // raw UTF-8
      {"8.8.8.8", false},                  // an address, not a name
      {"10.0.0.1.", false},
      {"example.123", false},              // a last label of digits only
      {"3com.example", true},              // a label may begin with a digit
      {"r1.example.1a", true},
      {"a-b.example", true},
      {"-", false},
      {"---.---", false},
      {"-edge.example", false},            // a label begins and ends with a letter or digit
      {"edge-.example", false},
      {"gw.example-", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isHostName(c.name), c.valid) << c.name;
  EXPECT_EQ(ptrName({{"bad name.example", "gw.example.net."}, ""}), "gw.example.net") << "the first valid one";
  EXPECT_EQ(ptrName({{"gw.example.net"}, "dns: timed out"}), "");
  EXPECT_EQ(ptrName({{}, ""}), "");
}

TEST(Names, LookedUpInTheBackgroundAndKept) {
  std::vector<std::function<void()>> queued;
  std::map<std::string, int> asked;
  hopNames names(
      [&](const ipAddr& a) {
        asked[ipaddr::format(a)]++;
        return a == testsupport::ip("203.0.113.1") ? std::string("r1.example") : std::string();
      },
      [&](std::function<void()> task) { queued.push_back(std::move(task)); });
  std::vector<rowData> rows(2);
  rows[0].addr = testsupport::addr("203.0.113.1");
  rows[0].responders = {{testsupport::ip("203.0.113.1"), "", 1, 1, 1, 1}, {testsupport::ip("203.0.113.9"), "", 1, 1, 1, 1}};
  names.nameHops(rows);
  EXPECT_EQ(rows[0].name, "") << "never waits";
  EXPECT_EQ(queued.size(), 2u) << "one lookup per address, responders included";
  for (auto& t : queued) t();
  names.nameHops(rows);
  names.nameHops(rows);
  EXPECT_EQ(rows[0].name, "r1.example");
  EXPECT_EQ(rows[0].responders[0].name, "r1.example");
  EXPECT_EQ(rows[0].responders[1].name, "");
  EXPECT_EQ(rows[1].name, "") << "a silent hop has none";
  EXPECT_EQ(asked, (std::map<std::string, int>{{"203.0.113.1", 1}, {"203.0.113.9", 1}}));
}
