#include "collect/schema_check.h"

#include <regex.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <valijson/adapters/nlohmann_json_adapter.hpp>
#include <valijson/constraint_builder.hpp>
#include <valijson/schema.hpp>
#include <valijson/schema_parser.hpp>
#include <valijson/validation_results.hpp>
#include <valijson/validator.hpp>

#include "base/text.h"
#include "report_schema_text.h"

namespace {

using nlohmann::json;

// valijson matches "pattern" with std::regex, whose libstdc++ matcher recurses once per character and
// overflows the stack on a long string (a 100 000-digit version). The schema's patterns are plain
// (classes, groups, counts, anchors), which POSIX extended expressions read exactly as ECMA-262 does,
// so they go to glibc's matcher under a keyword of our own instead.
constexpr char kPatternKey[] = "x-posix-pattern";

class posixPattern : public valijson::constraints::PolyConstraint {
 public:
  explicit posixPattern(const std::string& pattern) : source_(pattern) {
    auto* r = new regex_t;
    if (regcomp(r, pattern.c_str(), REG_EXTENDED | REG_NOSUB) != 0) {
      delete r;
      return;
    }
    compiled_ = std::shared_ptr<regex_t>(r, [](regex_t* p) {
      regfree(p);
      delete p;
    });
  }

  bool validate(const valijson::adapters::Adapter& target, const std::vector<std::string>& context,
                valijson::ValidationResults* results) const override {
    if (!target.isString()) return true;
    const std::string s = target.asString();
    // A pattern that did not compile matches nothing, so a broken schema fails loudly in the tests.
    bool ok = compiled_ != nullptr && s.find('\0') == std::string::npos;
    if (ok) {
      regmatch_t span{0, static_cast<regoff_t>(s.size())};
      ok = regexec(compiled_.get(), s.c_str(), 1, &span, REG_STARTEND) == 0;
    }
    if (!ok && results) results->pushError(context, "does not match the pattern " + source_);
    return ok;
  }

 private:
  valijson::constraints::Constraint* cloneInto(void* where) const override { return new (where) posixPattern(*this); }
  size_t sizeOf() const override { return sizeof(posixPattern); }

  std::string source_;
  std::shared_ptr<regex_t> compiled_;  // shared by the schema's copies of the constraint
};

class posixPatternBuilder : public valijson::ConstraintBuilder {
 public:
  valijson::constraints::Constraint* make(const valijson::adapters::Adapter& value) const override {
    return new posixPattern(value.asString());
  }
};

// Moves every "pattern" of a schema object to kPatternKey, descending only where schemas sit (so a
// property that happened to be named "pattern" would keep its name).
void movePatterns(json& schema) {
  if (!schema.is_object()) return;
  if (auto p = schema.find("pattern"); p != schema.end()) {
    schema[kPatternKey] = *p;
    schema.erase("pattern");
  }
  for (const char* key : {"items", "additionalProperties", "not", "if", "then", "else", "contains"})
    if (schema.contains(key)) movePatterns(schema[key]);
  for (const char* key : {"oneOf", "anyOf", "allOf", "prefixItems"})
    if (schema.contains(key) && schema[key].is_array())
      for (auto& s : schema[key]) movePatterns(s);
  for (const char* key : {"properties", "$defs", "definitions", "patternProperties"})
    if (schema.contains(key) && schema[key].is_object())
      for (auto& [name, s] : schema[key].items()) movePatterns(s);
}

const valijson::Schema& reportSchema() {
  // Built once; valijson's schema is only read afterwards, so threads may share it.
  static const valijson::Schema* loaded = [] {
    auto* schema = new valijson::Schema;
    json source = json::parse(kReportSchemaText);
    movePatterns(source);
    // The schema says draft 2020-12; what it uses ($defs reached through $ref, oneOf, type lists,
    // bounds, enum, uniqueItems) reads the same in draft 7, valijson's newest.
    valijson::SchemaParser parser(valijson::SchemaParser::kDraft7);
    parser.addConstraintBuilder(kPatternKey, new posixPatternBuilder);  // the parser deletes it
    valijson::adapters::NlohmannJsonAdapter adapter(source);
    parser.populateSchema(adapter, *schema);
    return schema;
  }();
  return *loaded;
}

// JSON Schema counts 3.0 as an integer (a number without a fractional part), valijson only what the
// parser stored as one; so integral numbers are stored as integers first. Beyond 63 bits they are
// held at the largest integer, which keeps every comparison with the schema's small bounds.
void integralNumbers(json& v) {
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (!std::isfinite(d) || std::trunc(d) != d) return;
    if (std::fabs(d) < 9.2e18)
      v = static_cast<int64_t>(d);
    else
      v = json(d > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min());
  } else if (v.is_structured()) {
    for (auto& child : v) integralNumbers(child);
  }
}

// valijson's context ("<root>", "[hops]", "[2]") as a JSON pointer: "/hops/2".
std::string where(const std::vector<std::string>& context) {
  std::string out;
  for (const auto& c : context)
    if (c.size() >= 2 && c.front() == '[' && c.back() == ']') out += "/" + c.substr(1, c.size() - 2);
  return out.empty() ? "/" : out;
}

}  // namespace

std::string schemaProblem(json& doc) {
  integralNumbers(doc);
  valijson::adapters::NlohmannJsonAdapter target(doc);
  valijson::Validator validator;
  if (validator.validate(reportSchema(), target, nullptr)) return {};
  // Once more with the reasons: the deepest one names the field, where the root's only says that
  // neither form of the document fits.
  valijson::ValidationResults results;
  validator.validate(reportSchema(), target, &results);
  const valijson::ValidationResults::Error* best = nullptr;
  for (const auto& e : results)
    if (!best || e.context.size() > best->context.size()) best = &e;
  if (!best) return "the document does not match the schema";
  return text::printable(where(best->context) + ": " + best->description);
}
