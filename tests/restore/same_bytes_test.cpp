// SPDX-License-Identifier: Apache-2.0
// The label comparison of the restore: the same answer as comparing the bytes one by one, at
// every length around its word sizes and with the one differing byte at every place.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "restore/JORSameBytes.h"

namespace {

// Each text in a heap block of exactly its size, so that a load past its end is seen by the
// sanitizers.
std::string_view View(const std::vector<char>& iBytes) {
  return std::string_view(iBytes.data(), iBytes.size());
}

TEST(SameBytesTest, AnswersAsByteEqualityForEveryLengthAndPlace) {
  for (size_t size = 0; size <= 40; ++size) {
    std::vector<char> a;
    a.reserve(size);
    for (size_t i = 0; i < size; ++i) a.push_back(char('a' + i % 26));
    const std::vector<char> same = a;
    EXPECT_TRUE(JORBytes::Same(View(a), View(same))) << size;
    for (size_t at = 0; at < size; ++at) {
      std::vector<char> other = a;
      other[at] = char(other[at] ^ 0x80);
      EXPECT_FALSE(JORBytes::Same(View(a), View(other))) << size << " at " << at;
    }
    if (size > 0) {
      const std::vector<char> shorter(a.begin(), a.end() - 1);
      EXPECT_FALSE(JORBytes::Same(View(a), View(shorter))) << size;
      EXPECT_FALSE(JORBytes::Same(View(shorter), View(a))) << size;
    }
  }
}

TEST(SameBytesTest, ComparesInnerNulBytes) {
  const std::string a("ab\0cd", 5);
  EXPECT_TRUE(JORBytes::Same(a, std::string("ab\0cd", 5)));
  EXPECT_FALSE(JORBytes::Same(a, std::string("ab\0ce", 5)));
}

}  // namespace
