// A stored run as the programs show it: the hop table and the assessment, laid out by the report layer
// from the document's own hops and texts (nothing is analysed again).
#pragma once

#include <optional>
#include <string>

struct runTexts {
  std::string table;       // rowsTable
  std::string assessment;  // with line feeds
  std::string comparison;  // for a run of both families; empty otherwise
  std::string startLocal;  // the start as the reporter's clock showed it, with its offset
};

// Nothing when the document holds no run of that family.
std::optional<runTexts> runTextsOf(const std::string& body, const std::string& family);
