// Failure messages of table-driven tests that name the row's source line.
//
//   for (const Case &c : cases) {
//       TRACE_ROW(c.what);   // "test_x.cpp:123: row "..."" in every failure below
//
// The row is found in the test's own source file: the nearest line above the
// loop (tables stand above their loops) that holds the row's first field
// written as a string literal. When the field is empty or not found as
// written (an escape in it, the source not at hand) the trace names the
// loop's line.
#ifndef TALVO_TESTS_SUPPORT_ROW_TRACE_H
#define TALVO_TESTS_SUPPORT_ROW_TRACE_H

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

// The line of `file` nearest to `from` that holds "key" (with its quotes):
// searching upwards from `from` when `up`, else downwards; `from` when none
// (or when key is empty).
inline int RowLine(const char *file, int from, bool up, const std::string &key) {
    if (key.empty()) return from;  // "" stands in many rows
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    const std::string quoted = "\"" + key + "\"";
    const int n = static_cast<int>(lines.size());
    for (int i = from; i >= 1 && i <= n; i += up ? -1 : 1) {
        if (lines[static_cast<size_t>(i - 1)].find(quoted) != std::string::npos) return i;
    }
    return from;
}

// The row's key as text; a null pointer as the empty key.
inline std::string RowKey(const char *key) { return key ? key : ""; }
inline std::string RowKey(const std::string &key) { return key; }

#define TRACE_ROW(key)                                                                         \
    const std::string talvo_row_key_ = RowKey(key);                                            \
    ::testing::ScopedTrace talvo_row_trace_(__FILE__,                                          \
                                            RowLine(__FILE__, __LINE__, true, talvo_row_key_), \
                                            "row \"" + talvo_row_key_ + "\"")

#endif
