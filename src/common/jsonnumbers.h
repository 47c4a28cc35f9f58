#pragma once

#include <charconv>
#include <string>

// Numbers appended to JSON texts that SQL reads back with json_each: the shortest text that
// reads back as the same value, whatever the locale.
namespace kds::json {

inline void appendNumber(std::string& out, long long n)
{
    char buffer[24];
    out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, n).ptr);
}

inline void appendNumber(std::string& out, double x)
{
    char buffer[32];
    out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, x).ptr);
}

} // namespace kds::json
