// Plain-language paragraphs, one per lossy hop: real loss that reaches the end of the path versus a
// router that only rate-limits its own ICMP replies.
#pragma once

#include <string>
#include <vector>

#include "engine/records.h"

std::string lossExplainRows(const std::vector<rowData>& rows);
