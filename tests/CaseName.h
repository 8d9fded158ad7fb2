// The name of a case of a parameterised test, made from the words that describe it:
// "referer host before slash" becomes "RefererHostBeforeSlash". Without a name of its own a
// case is named by its parameter's bytes, which change from build to build.
//
//   INSTANTIATE_TEST_SUITE_P(Lines, FieldTable, ::testing::Values(...),
//                            [](const auto& info) { return CaseName(info.param.what); });
#pragma once

#include <cctype>
#include <string>
#include <string_view>

inline std::string CaseName(std::string_view words) {
  std::string name;
  bool wordStarts = true;
  for (unsigned char c : words) {
    if (c == '\'') continue;  // "referer's end" gives "RefererSEnd" otherwise
    if (!std::isalnum(c)) {
      wordStarts = true;
      continue;
    }
    name += static_cast<char>(wordStarts ? std::toupper(c) : c);
    wordStarts = false;
  }
  return name;
}
