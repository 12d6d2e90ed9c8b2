// IPv4 and IPv6 judged against each other: every verdict from the facts of two runs, and its whole
// text compared byte for byte with the files under data/report/comparison. Set ZELK_UPDATE_GOLDEN=1
// to rewrite them after a deliberate change, then read them.
#include <gtest/gtest.h>

#include "platform/env.h"
#include "platform/files.h"
#include "report/comparison.h"
#include "support/test_support.h"

namespace {

using S = familyState;

// Networks in path order, each as AS number and label. This list and the next share their first
// and last entries and differ at index 1, so the two paths part there; the parting test expects
// exactly those two labels.
const std::vector<std::pair<std::string, std::string>> kPath4 = {{"64500", "Velqor"},
                                                                  {"64510", "TRANSIT-EX Example Transit (AS64510)"},
                                                                  {"65540", "DEST-EXAMPLE Example Hosting (AS65540)"}};
const std::vector<std::pair<std::string, std::string>> kPath6 = {{"64500", "Velqor"},
                                                                  {"64520", "V6-TRANSIT Example (AS64520)"},
                                                                  {"65540", "DEST-EXAMPLE Example Hosting (AS65540)"}};

// Builds the facts of one run, with `v6` choosing the address, the AS path and the times.
// `endLoss` counts only for a clean or faulty run, because an unreachable one overwrites it with
// 100. A faulty run comes back without an onset; callers add it through withOnset().
familyFacts facts(bool v6, S state, double endLoss = 0) {
  familyFacts f;
  f.state = state;
  // Only the state is set here, so address, path, loss and times keep their defaults, as for a
  // family with no run behind it.
  if (state == S::notMeasured) return f;
  f.address = testsupport::addr(v6 ? "2001:db8:2::20" : "192.0.2.20");
  f.hops = 7;
  f.asPath = v6 ? kPath6 : kPath4;
  f.endLoss = endLoss;
  f.lastAnswered = 7;
  f.lastOwner = "DEST-EXAMPLE Example Hosting (AS65540)";
  // The path goes silent before its end: hop 5 of 7 answers last, and its owner is the second
  // network, TRANSIT-EX for IPv4 or V6-TRANSIT for IPv6. The times stay unset because the
  // destination gave none.
  if (state == S::unreachable) {
    f.endLoss = 100;
    f.lastAnswered = 5;
    f.lastOwner = f.asPath[1].second;
  } else {
    // The parting test depends on these medians: 21.4 against 18.2 gives the 3.2 ms it expects.
    // Changing them also changes what the golden files must hold.
    f.medianMs = v6 ? 21.4 : 18.2;
    f.worstMs = v6 ? 64.0 : 33.5;
  }
  return f;
}

// An empty `asn` stands for a hop without an AS number, which leaves the owner label to identify
// its network.
onsetFacts onset(int64_t hop, const char* ip, const char* owner, const char* asn) {
  return onsetFacts{hop, testsupport::addr(ip), owner, asn};
}

familyFacts withOnset(familyFacts f, onsetFacts o) {
  f.onset = std::move(o);
  return f;
}

// The transit pair differs in AS number and so means two places. The shared pair has different
// addresses but one AS, 64500, and so means one network.
const onsetFacts kTransit4 = onset(5, "198.18.6.2", "TRANSIT-EX Example Transit (AS64510)", "64510");
const onsetFacts kTransit6 = onset(5, "2001:db8:64::5", "V6-TRANSIT Example (AS64520)", "64520");
const onsetFacts kShared4 = onset(3, "198.18.4.1", "Velqor", "64500");
const onsetFacts kShared6 = onset(3, "2001:db8:4::1", "Velqor", "64500");

familyFacts lastAnsweredBy(familyFacts f, const char* owner) {
  f.lastOwner = owner;
  return f;
}

// The key of `kind` doubles as the golden file's name. A second case with the same kind therefore
// needs its own `file`, or both would be held against one text and overwrite each other in update
// mode.
struct comparisonCase {
  familyFacts v4, v6;
  comparisonKind kind;
  const char* file = nullptr;  // the golden file's name without .txt; none: the key
};

std::vector<comparisonCase> cases() {
  return {
      {facts(false, S::clean), facts(true, S::clean), comparisonKind::bothClean},
      {withOnset(facts(false, S::atFault, 14.7), kTransit4), facts(true, S::clean), comparisonKind::ipv4AtFault},
      {facts(false, S::clean), withOnset(facts(true, S::atFault, 15.3), kTransit6), comparisonKind::ipv6AtFault},
      {withOnset(facts(false, S::atFault, 15.0), kShared4), withOnset(facts(true, S::atFault, 16.0), kShared6),
       comparisonKind::sameNetwork},
      {withOnset(facts(false, S::atFault, 9.0), kTransit4), withOnset(facts(true, S::atFault, 12.0), kTransit6),
       comparisonKind::differentPlaces},
      {facts(false, S::unreachable), facts(true, S::clean), comparisonKind::ipv4Unreachable},
      {facts(false, S::clean), facts(true, S::unreachable), comparisonKind::ipv6Unreachable},
      {facts(false, S::unreachable), facts(true, S::unreachable), comparisonKind::bothUnreachable},
      {facts(false, S::notMeasured), facts(true, S::clean), comparisonKind::ipv4NotMeasured},
      {facts(false, S::clean), facts(true, S::notMeasured), comparisonKind::ipv6NotMeasured},
      // A network the lookup found nothing for is named by its hop, never as "(unknown)".
      {facts(false, S::clean), withOnset(facts(true, S::atFault, 15.3), onset(5, "2001:db8:64::5", "(unknown)", "")),
       comparisonKind::ipv6AtFault, "IPV6_AT_FAULT-unknown-owner"},
      {facts(false, S::clean), lastAnsweredBy(facts(true, S::unreachable), "(unknown)"), comparisonKind::ipv6Unreachable,
       "IPV6_UNREACHABLE-unknown-owner"},
  };
}

}  // namespace

TEST(Comparison, EveryVerdictAndItsText) {
  auto dataDir = platform::getEnv("ZELK_TEST_DATA");
  ASSERT_TRUE(dataDir.has_value()) << "ZELK_TEST_DATA is not set";
  // Only the exact value "1" rewrites the files; unset or anything else compares.
  const bool update = platform::getEnv("ZELK_UPDATE_GOLDEN").value_or("") == "1";
  for (const comparisonCase& k : cases()) {
    const familyComparison c = compareFamilies(k.v4, k.v6);
    const std::string key = comparisonKey(k.kind);
    // Comparing keys instead of enum values makes a failure print the verdict's name. The check
    // stands before the update branch, so a wrong verdict fails even while files are being
    // rewritten.
    EXPECT_EQ(comparisonKey(c.kind), key);
    const std::string file = *dataDir + "/report/comparison/" + (k.file ? k.file : key) + ".txt";
    const std::string got = comparisonText(c);
    if (update) {
      EXPECT_EQ(platform::writeFile(file, got), "") << file;
      continue;
    }
    // An unreadable file counts as empty text, so a missing golden file shows up as a mismatch
    // with the whole text printed.
    EXPECT_EQ(got, platform::readFile(file).value_or("")) << file;
  }
}

TEST(Comparison, FamiliesPartWhereTheirNetworksFirstDiffer) {
  const familyComparison c = compareFamilies(facts(false, S::clean), facts(true, S::clean));
  ASSERT_TRUE(c.parting.has_value());
  EXPECT_EQ(c.parting->first, "TRANSIT-EX Example Transit (AS64510)");
  EXPECT_EQ(c.parting->second, "V6-TRANSIT Example (AS64520)");
  ASSERT_TRUE(c.medianDifferenceMs.has_value());
  EXPECT_NEAR(*c.medianDifferenceMs, 3.2, 1e-9);

  familyFacts same6 = facts(true, S::clean);
  // With identical AS lists there is no first difference, so `parting` must stay empty.
  same6.asPath = kPath4;
  EXPECT_FALSE(compareFamilies(facts(false, S::clean), same6).parting.has_value());
}

TEST(Comparison, OnsetsCompareByNetworkNotByRouter) {
  // Two routers of one AS are one network; without AS numbers, the owner labels decide.
  const auto a = onset(4, "198.18.4.9", "Velqor", "64500");
  EXPECT_EQ(compareFamilies(withOnset(facts(false, S::atFault, 5), kShared4), withOnset(facts(true, S::atFault, 5), a))
                .kind,
            comparisonKind::sameNetwork);
  const auto lan4 = onset(1, "192.168.1.1", "Client side", "");
  const auto lan6 = onset(1, "fe80::1", "Client side", "");
  EXPECT_EQ(compareFamilies(withOnset(facts(false, S::atFault, 5), lan4), withOnset(facts(true, S::atFault, 5), lan6))
                .kind,
            comparisonKind::sameNetwork);
  // Only one side has an AS number here, and the labels "Client side" and "Velqor" differ too, so
  // the faults count as separate places.
  EXPECT_EQ(compareFamilies(withOnset(facts(false, S::atFault, 5), lan4), withOnset(facts(true, S::atFault, 5), kShared6))
                .kind,
            comparisonKind::differentPlaces);
}

TEST(Comparison, TheAdviceNamesANetworkWithoutALabelByItsHop) {
  // All three labels count as no name at all. The advice must then fall back to the hop number and
  // address for an onset, or to the last hop that answered for an unreachable family.
  for (const char* label : {"", "(unknown)", "…"}) {
    const auto c = compareFamilies(facts(false, S::clean),
                                   withOnset(facts(true, S::atFault, 9), onset(5, "2001:db8:64::5", label, "")));
    EXPECT_NE(comparisonAdvice(c).find("; tell the network of hop 5 (2001:db8:64::5) about the IPv6 path, with this"),
              std::string::npos)
        << label << ": " << comparisonAdvice(c);
    const auto lost = compareFamilies(lastAnsweredBy(facts(false, S::unreachable), label), facts(true, S::clean));
    EXPECT_NE(comparisonAdvice(lost).find("; tell the network behind the last IPv4 hop that answered about the IPv4"),
              std::string::npos)
        << label << ": " << comparisonAdvice(lost);
  }
}
