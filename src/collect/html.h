// Text from outside made inert in HTML, in element content and in quoted attribute values alike.
#pragma once

#include <string>
#include <string_view>

// &, <, >, " and ' as entities.
std::string html(std::string_view s);
