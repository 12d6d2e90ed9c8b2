/*
 * Reads a sqlValue without throwing: the two number readers convert between integer and double, so
 * sqlInt turns 2.9 into 2, while sqlText leaves numbers unconverted and gives empty text.
 */
#include "collect/sql.h"

int64_t sqlInt(const sqlValue& v) {
  if (const auto* i = std::get_if<int64_t>(&v)) return *i;
  if (const auto* d = std::get_if<double>(&v)) return static_cast<int64_t>(*d);
  return 0;
}

double sqlDouble(const sqlValue& v) {
  if (const auto* d = std::get_if<double>(&v)) return *d;
  if (const auto* i = std::get_if<int64_t>(&v)) return static_cast<double>(*i);
  return 0;
}

std::string sqlText(const sqlValue& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  return {};
}

bool sqlNull(const sqlValue& v) {
  return std::holds_alternative<std::nullptr_t>(v);
}
