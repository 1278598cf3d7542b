// SPDX-License-Identifier: Apache-2.0
// The stand-in's Compare as each knob makes it: bytes, ASCII letter case ignored, accents and
// case of Latin-1 letters folded.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ZAVStandInWorld.h"
#include "ZAVUnicodeString.h"

namespace {

bool Same(const std::string& iLeft, const std::string& iRight) {
  return ZAVUnicodeString(iLeft.c_str()).Compare(ZAVUnicodeString(iRight.c_str())) != 0;
}

TEST(CompareKnobsTest, EachKnobFoldsWhatItSaysAndNothingMore) {
  const struct {
    const char* Left;
    const char* Right;
    bool Bytes, Case, Accents;
  } kPairs[] = {
      {"", "", true, true, true},
      {"Node.1", "Node.1", true, true, true},
      {"a", "A", false, true, true},
      {"Z", "z", false, true, true},
      // The neighbours of the letter ranges stay apart.
      {"@", "`", false, false, false},
      {"[", "{", false, false, false},
      {"a", "b", false, false, false},
      {"a", "aa", false, false, false},
      // é, É, e and E; in UTF-8 and as Latin-1 bytes of their own.
      {"\xc3\xa9", "\xc3\x89", false, false, true},
      {"\xc3\xa9", "e", false, false, true},
      {"\xc3\x89t\xc3\xa9", "ETE", false, false, true},
      {"\xe9", "e", false, false, true},
      {"\xe9", "\xc3\x89", false, false, true},
      {"\xc3\x83", "a", false, false, true},
      {"\xc3\xbf", "Y", false, false, true},
      {"\xc3\xa9", "a", false, false, false},
      // Letters without a base letter fold their case only; other scripts and symbols not.
      {"\xc3\x86", "\xc3\xa6", false, false, true},
      {"\xc3\x86", "ae", false, false, false},
      {"\xc3\x9f", "ss", false, false, false},
      {"\xc3\x97", "\xc3\xb7", false, false, false},
      {"\xe2\x84\xaa", "k", false, false, false},
      {"\xc4\x80", "a", false, false, false},
      {"\xc3\xa9", "\xc3", false, false, false},
  };
  for (const auto& pair : kPairs) {
    SCOPED_TRACE(std::string(pair.Left) + " | " + pair.Right);
    EXPECT_EQ(Same(pair.Left, pair.Right), pair.Bytes);
    EXPECT_EQ(Same(pair.Right, pair.Left), pair.Bytes);
    {
      const ZAVStandIn::ScopedCompareIgnoresCase folding;
      EXPECT_EQ(Same(pair.Left, pair.Right), pair.Case);
      EXPECT_EQ(Same(pair.Right, pair.Left), pair.Case);
    }
    {
      // Beside the case knob too: the accents one wins.
      std::optional<ZAVStandIn::ScopedCompareIgnoresCase> alsoCase;
      for (bool both : {false, true}) {
        if (both) alsoCase.emplace();
        const ZAVStandIn::ScopedCompareFoldsAccents folding;
        EXPECT_EQ(Same(pair.Left, pair.Right), pair.Accents);
        EXPECT_EQ(Same(pair.Right, pair.Left), pair.Accents);
      }
    }
    EXPECT_EQ(Same(pair.Left, pair.Right), pair.Bytes);
  }
}

TEST(CompareKnobsTest, ARangeFoldsEachOfItsBytesWithTheOne0x20AboveIt) {
  const struct {
    char First, Last;
    bool Letters, At, Bracket;  // a/A and z/Z, @/`, [/{
  } kRanges[] = {{'A', 'Z', true, false, false},
                 {'@', 'Z', true, true, false},
                 {'A', '[', true, false, true},
                 {'B', 'Y', false, false, false}};
  for (const auto& range : kRanges) {
    SCOPED_TRACE(std::string(1, range.First) + " to " + range.Last);
    const ZAVStandIn::ScopedCompareFoldsRange folding(range.First, range.Last);
    EXPECT_EQ(Same("aZ", "Az"), range.Letters);
    EXPECT_EQ(Same("@", "`"), range.At);
    EXPECT_EQ(Same("[", "{"), range.Bracket);
    EXPECT_TRUE(Same("Mm", "mM"));
    EXPECT_FALSE(Same("m", "M "));
    EXPECT_FALSE(Same("\xc3\xa9", "e"));
    {
      const ZAVStandIn::ScopedCompareFoldsAccents accents;
      EXPECT_TRUE(Same("\xc3\xa9", "E"));
      EXPECT_FALSE(Same("@", "`"));
    }
  }
  EXPECT_FALSE(Same("m", "M"));
}

}  // namespace
