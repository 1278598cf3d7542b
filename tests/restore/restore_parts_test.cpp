// SPDX-License-Identifier: Apache-2.0
// The restore engine's small parts on their own: the seeded label hash, the label list's index
// and the budget.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ZAVListValZAVUnicodeString.h"
#include "hostaccess/JORLabelHash.h"
#include "restore/JORBlockArray.h"
#include "restore/JOREntryIndex.h"
#include "restore/JORGrowBuffer.h"
#include "restore/JORHomeOrder.h"
#include "restore/JORPackedIds.h"
#include "restore/JORRestoreBudget.h"

namespace {

// Each text in a heap block of exactly its size, so that a load past its end is seen by the
// sanitizers.
std::string_view View(const std::vector<char>& iBytes) {
  return std::string_view(iBytes.data(), iBytes.size());
}

TEST(LabelHashTest, EveryByteOfEveryLengthCounts) {
  const JORLabelHash::Key& key = JORLabelHash::ProcessKey();
  for (size_t size = 0; size <= 40; ++size) {
    std::vector<char> text;
    text.reserve(size);
    for (size_t i = 0; i < size; ++i) text.push_back(char('a' + i % 26));
    const std::vector<char> same = text;
    const uint64_t hash = JORLabelHash::Hash(View(text), key);
    EXPECT_EQ(JORLabelHash::Hash(View(same), key), hash) << size;
    for (size_t at = 0; at < size; ++at) {
      for (int bit : {0, 7}) {
        std::vector<char> other = text;
        other[at] = char(other[at] ^ (1 << bit));
        EXPECT_NE(JORLabelHash::Hash(View(other), key), hash) << size << " at " << at;
      }
    }
    // A text and its prefix, and a text with a NUL added, differ.
    if (size > 0) {
      const std::vector<char> shorter(text.begin(), text.end() - 1);
      EXPECT_NE(JORLabelHash::Hash(View(shorter), key), hash) << size;
    }
    std::vector<char> longer = text;
    longer.push_back('\0');
    EXPECT_NE(JORLabelHash::Hash(View(longer), key), hash) << size;
  }
}

TEST(LabelHashTest, AnotherKeyGivesOtherHashes) {
  const JORLabelHash::Key a{1, {3, 5}}, b{2, {3, 5}}, c{1, {7, 5}};
  int same = 0;
  for (int i = 0; i < 1000; ++i) {
    const std::string label = "Node." + std::to_string(i);
    const uint64_t hash = JORLabelHash::Hash(label, a);
    same += hash == JORLabelHash::Hash(label, b) ? 1 : 0;
    same += hash == JORLabelHash::Hash(label, c) ? 1 : 0;
  }
  EXPECT_EQ(same, 0);
}

// The entries of a label, one after the other.
std::vector<uint32_t> EntriesOf(JOREntryIndex& ioIndex, uint32_t iLabel) {
  std::vector<uint32_t> entries;
  for (uint32_t e = ioIndex.FirstEntry(iLabel); e != 0; e = ioIndex.NextEntry(iLabel, e))
    entries.push_back(e);
  return entries;
}

// The index against a plain map of the same list, through appends, a clear, and a list changed
// behind its back.
TEST(EntryIndexTest, AgreesWithAPlainMapOfTheList) {
  std::mt19937 random(7);
  ZAVListValZAVUnicodeString list;
  JOREntryIndex index;
  JOREntryIndex::LookUp lookUp;
  index.Clear(list);
  std::vector<std::string> plain;
  const auto check = [&] {
    index.Build();
    ASSERT_TRUE(index.Indexes(list));
    ASSERT_EQ(index.Count(), plain.size());
    std::map<std::string, std::vector<uint32_t>> byLabel;
    for (uint32_t e = 1; e <= plain.size(); ++e) {
      byLabel[plain[e - 1]].push_back(e);
      EXPECT_EQ(index.Bytes(index.LabelOf(e)), plain[e - 1]);
    }
    // One id a label, every entry bearing it (ids of labels read twice may go unused).
    EXPECT_GE(index.Labels(), byLabel.size());
    std::set<uint32_t> ids;
    for (const auto& [label, entries] : byLabel) {
      uint64_t probes = 0;
      const uint32_t id = index.Find(label, probes, lookUp);
      ASSERT_NE(id, JOREntryIndex::kNoLabel) << label;
      EXPECT_LT(id, index.Labels());
      EXPECT_TRUE(ids.insert(id).second) << label;
      for (uint32_t e : entries) EXPECT_EQ(index.LabelOf(e), id) << label;
      EXPECT_EQ(EntriesOf(index, id), entries) << label;
    }
    uint64_t probes = 0;
    EXPECT_EQ(index.Find("never appended", probes, lookUp), JOREntryIndex::kNoLabel);
    // Labels looked up together give the ids Find gives, whatever id is guessed first: a guess
    // may land on the unused id of a label read twice, or past the last id.
    std::string bytes;
    std::vector<uint64_t> at{0};
    std::vector<uint32_t> want;
    for (size_t k = 0; k < plain.size() && k < 40; ++k) {
      bytes += plain[k * 7 % plain.size()];
      at.push_back(bytes.size());
      want.push_back(index.Find(plain[k * 7 % plain.size()], probes, lookUp));
    }
    bytes += "never appended";
    at.push_back(bytes.size());
    want.push_back(JOREntryIndex::kNoLabel);
    std::vector<uint32_t> got(want.size());
    for (uint32_t guess = 0; guess <= index.Labels() + 1; ++guess) {
      index.FindAll(bytes.data(), at.data(), want.size(), got.data(), probes, lookUp, guess);
      ASSERT_EQ(got, want) << "guess " << guess;
    }
  };
  for (int round = 0; round < 3; ++round) {
    const int appends = 1 + int(random() % 3000);
    for (int k = 0; k < appends; ++k) {
      // Few labels and many: repeats, the empty label, labels that share prefixes.
      const std::string label =
          random() % 4 == 0 ? std::string() : "L" + std::to_string(random() % (k % 2 ? 7 : 5000));
      index.Append(list, ZAVUnicodeString(label.c_str()));
      plain.push_back(label);
    }
    check();
    if (round == 1) {
      index.Clear(list);
      plain.clear();
      EXPECT_EQ(list.Size(), 0);
      check();
    }
  }
  // A label appended some other way: the index no longer indexes the list until rebuilt.
  list.Append(ZAVUnicodeString("outside"));
  plain.push_back("outside");
  EXPECT_FALSE(index.Indexes(list));
  index.Rebuild(list);
  // A rebuild is a whole read: its shortcuts are let go.
  EXPECT_FALSE(index.Reading());
  check();
}

// Labels appended one at a time after the index was searched: the table is made larger and its
// ids wider again and again, and every label keeps its id.
TEST(EntryIndexTest, LabelsAppendedAfterASearchKeepTheirIds) {
  ZAVListValZAVUnicodeString list;
  JOREntryIndex index;
  JOREntryIndex::LookUp lookUp;
  index.Clear(list);
  uint64_t probes = 0;
  std::vector<uint32_t> ids;
  for (int k = 0; k < 40000; ++k) {
    index.Append(list, ZAVUnicodeString(("label " + std::to_string(k)).c_str()));
    index.Build();
    ids.push_back(index.LabelOf(uint32_t(k + 1)));
    // Searched at sizes past each power of two, so that ids outgrow the room the table had.
    if ((k & (k + 1)) == 0 || k % 997 == 0) {
      for (int j = 0; j <= k; j += 1 + j / 8)
        ASSERT_EQ(index.Find("label " + std::to_string(j), probes, lookUp), ids[size_t(j)]) << j;
      EXPECT_EQ(index.Find("label " + std::to_string(k + 1), probes, lookUp),
                JOREntryIndex::kNoLabel);
    }
  }
  EXPECT_EQ(std::set<uint32_t>(ids.begin(), ids.end()).size(), ids.size());
}

// A label read again after twenty thousand others has left the recent ones, so it gets an id of
// its own while read; the build makes it the first one's everywhere, and labels appended after
// the build, at a place of a record or not, with the reading shortcuts kept or let go, take that
// id.
TEST(EntryIndexTest, ALabelReadTwiceFarApartKeepsItsFirstIdAfterTheBuild) {
  for (bool ended : {false, true}) {
    SCOPED_TRACE(ended ? "section ended" : "still reading");
    ZAVListValZAVUnicodeString list;
    JOREntryIndex index;
    JOREntryIndex::LookUp lookUp;
    index.Clear(list);
    {
      JOREntryIndex::Appender appender(index, list);
      const auto read = [&](const std::string& iLabel) {
        appender.Append(ZAVUnicodeString(iLabel.c_str()), iLabel, 0);
      };
      read("X");
      for (int k = 0; k < 20000; ++k) read("L" + std::to_string(k));
      read("X");
    }
    // The second X's id stays unused.
    EXPECT_EQ(index.Labels(), 20002u);
    index.Build();
    if (ended) index.SectionEnded();
    EXPECT_EQ(index.Reading(), !ended);
    uint64_t probes = 0;
    const uint32_t x = index.Find("X", probes, lookUp);
    ASSERT_NE(x, JOREntryIndex::kNoLabel);
    EXPECT_EQ(index.LabelOf(1), x);
    EXPECT_EQ(index.LabelOf(index.Count()), x);
    // The record after the last one read: X again at place 0, where that record had it.
    index.Append(list, ZAVUnicodeString("X"), 0);
    EXPECT_EQ(index.LabelOf(index.Count()), x);
    index.Append(list, ZAVUnicodeString("X"));
    EXPECT_EQ(index.LabelOf(index.Count()), x);
    EXPECT_EQ(index.Labels(), 20002u);
    EXPECT_EQ(index.Reading(), !ended);
    uint32_t entries = 0;
    for (uint32_t e = index.FirstEntry(x); e != 0; e = index.NextEntry(x, e)) ++entries;
    EXPECT_EQ(entries, 4u);
  }
}

// Labels appended one at a time after the table was built, new ones and ones it has, folded or
// not: after each the table is at most its share full, so that a search for a label it lacks
// meets a free slot and ends.
TEST(EntryIndexTest, TheTableGrowsBeforeItFills) {
  for (bool folds : {false, true}) {
    for (int before : {1, 300}) {
      SCOPED_TRACE(std::to_string(before) + " labels before the search" +
                   (folds ? ", folded" : ""));
      ZAVListValZAVUnicodeString list;
      JOREntryIndex index;
      JOREntryIndex::LookUp lookUp;
      index.Clear(list);
      index.SetFolding(folds);
      for (int k = 0; k < before; ++k)
        index.Append(list, ZAVUnicodeString(("read " + std::to_string(k)).c_str()));
      index.Build();
      uint64_t probes = 0;
      EXPECT_EQ(index.Find("never appended", probes, lookUp), JOREntryIndex::kNoLabel);
      for (int k = 0; k < 1500; ++k) {
        const std::string label =
            k % 3 == 2 ? "READ " + std::to_string(k / 3 % before) : "Label " + std::to_string(k);
        index.Append(list, ZAVUnicodeString(label.c_str()));
        const auto [taken, slots] = index.TableLoad();
        ASSERT_LE(taken * JOREntryIndex::kMaxLoad[1], slots * JOREntryIndex::kMaxLoad[0])
            << k << ": " << taken << " of " << slots;
      }
      EXPECT_EQ(index.Find("never appended", probes, lookUp), JOREntryIndex::kNoLabel);
      EXPECT_EQ(index.Find("Label 0", probes, lookUp), index.LabelOf(uint32_t(before) + 1));
      // "READ 0", appended third after the search, is the first label read when folded.
      EXPECT_EQ(index.Find("READ 0", probes, lookUp), index.LabelOf(uint32_t(before) + 3));
      EXPECT_EQ(index.LabelOf(uint32_t(before) + 3) == index.LabelOf(1), folds);
    }
  }
}

// The entries of one label asked alone, then again after an append, then beside another label.
TEST(EntryIndexTest, EntriesOfALabelFollowTheList) {
  ZAVListValZAVUnicodeString list;
  JOREntryIndex index;
  JOREntryIndex::LookUp lookUp;
  index.Clear(list);
  const auto entriesOf = [&](const char* iLabel) {
    index.Build();
    uint64_t probes = 0;
    return EntriesOf(index, index.Find(iLabel, probes, lookUp));
  };
  for (const char* label : {"a", "b", "a"}) index.Append(list, ZAVUnicodeString(label));
  EXPECT_EQ(entriesOf("a"), (std::vector<uint32_t>{1, 3}));
  EXPECT_EQ(entriesOf("a"), (std::vector<uint32_t>{1, 3}));
  index.Append(list, ZAVUnicodeString("a"));
  EXPECT_EQ(entriesOf("a"), (std::vector<uint32_t>{1, 3, 4}));
  EXPECT_EQ(entriesOf("b"), (std::vector<uint32_t>{2}));
  EXPECT_EQ(entriesOf("a"), (std::vector<uint32_t>{1, 3, 4}));
  // A label on few entries of many, asked first and then again: its list, not its bits.
  for (int k = 0; k < 200; ++k) index.Append(list, ZAVUnicodeString(k == 150 ? "b" : "c"));
  EXPECT_EQ(entriesOf("b"), (std::vector<uint32_t>{2, 155}));
  EXPECT_EQ(entriesOf("b"), (std::vector<uint32_t>{2, 155}));
  EXPECT_EQ(entriesOf("a"), (std::vector<uint32_t>{1, 3, 4}));
  EXPECT_EQ(entriesOf("never appended"), std::vector<uint32_t>());
  // Labels appended through an appender after the groups were made.
  {
    JOREntryIndex::Appender appender(index, list);
    appender.Append(ZAVUnicodeString("b"), "b", JOREntryIndex::kNoPlace);
  }
  EXPECT_EQ(entriesOf("b"), (std::vector<uint32_t>{2, 155, 205}));
}

// An ancestor's label on every record, among twenty thousand other labels that push it out of
// the recent ones: found at its place in the record before every time, so it takes no second id.
TEST(EntryIndexTest, AnAncestorsLabelIsFoundAtItsPlace) {
  ZAVListValZAVUnicodeString list;
  JOREntryIndex index;
  index.Clear(list);
  {
    JOREntryIndex::Appender appender(index, list);
    for (int k = 0; k < 20000; ++k) {
      const std::string leaf = "L" + std::to_string(k);
      appender.Append(ZAVUnicodeString("A"), "A", 1);
      appender.Append(ZAVUnicodeString(leaf.c_str()), leaf, 0);
    }
  }
  EXPECT_EQ(index.Labels(), 20001u);
}

// Whether bytes are a label's key: the same bytes, or with ASCII letter case folded.
TEST(EntryIndexTest, BearsComparesTheBytesAsKeys) {
  struct Case {
    bool Folds;
    const char* Label;
    const char* Bytes;
    bool Bears;
  };
  const Case cases[] = {
      {false, "Frame", "Frame", true},        {false, "Frame", "frame", false},
      {false, "Frame", "Fram", false},        {false, "Frame", "Frames", false},
      {true, "Frame", "FRAME", true},         {true, "Frame", "frame", true},
      {true, "Frame", "Fram", false},         {true, "Frame", "Frames", false},
      {true, "Frame", "Frane", false},        {true, "", "", true},
      {true, "\xc9t\xe9", "\xc9T\xe9", true}, {true, "\xe9", "\xc9", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Label) + " / " + c.Bytes + (c.Folds ? ", folded" : ""));
    ZAVListValZAVUnicodeString list;
    JOREntryIndex index;
    index.Clear(list);
    index.SetFolding(c.Folds);
    index.Append(list, ZAVUnicodeString(c.Label));
    index.Build();
    EXPECT_EQ(index.Bears(index.LabelOf(1), c.Bytes), c.Bears);
  }
}

TEST(RestoreBudgetTest, CutsPastTheLimit) {
  JORRestoreBudget budget;
  budget.AddSessionBytes(1000);
  const uint64_t limit = JORRestoreBudget::kFloor + 1000 * JORRestoreBudget::kPerByte;
  EXPECT_EQ(budget.Limit(), limit);

  EXPECT_TRUE(budget.Spend(JORCost::Step, budget.Limit() / JORRestoreBudget::Price(JORCost::Step)));
  EXPECT_FALSE(budget.Cut());
  EXPECT_FALSE(budget.Spend(JORCost::Step));
  EXPECT_TRUE(budget.Cut());
  // Once cut, nothing more is counted.
  const uint64_t work = budget.Work();
  EXPECT_FALSE(budget.Spend(JORCost::ChildFetch, 100));
  EXPECT_EQ(budget.Work(), work);
  budget.Reset();
  EXPECT_FALSE(budget.Cut());
  EXPECT_EQ(budget.Work(), 0u);
  EXPECT_EQ(budget.Limit(), JORRestoreBudget::kFloor);
}

TEST(GrowBufferTest, KeepsItsItemsAsItGrowsAndMoves) {
  JORGrowBuffer<uint32_t> buffer;
  std::vector<uint32_t> plain;
  for (uint32_t k = 0; k < 100000; ++k) {
    if (k % 1000 == 0) {
      // A run of zeroed items at once, as the index makes room for a batch.
      uint32_t* at = buffer.Extend(k % 7);
      for (size_t z = 0; z < k % 7; ++z) EXPECT_EQ(at[z], 0u);
      plain.insert(plain.end(), k % 7, 0u);
    }
    buffer.push_back(k * 2654435761u);
    plain.push_back(k * 2654435761u);
  }
  ASSERT_EQ(buffer.size(), plain.size());
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), plain.begin()));
  JORGrowBuffer<uint32_t> moved(std::move(buffer));
  // A moved-from buffer is empty, as a vector is.
  EXPECT_EQ(buffer.size(), 0u);  // NOLINT(bugprone-use-after-move)
  ASSERT_EQ(moved.size(), plain.size());
  EXPECT_TRUE(std::equal(moved.begin(), moved.end(), plain.begin()));
}

TEST(BlockArrayTest, ItemsStayWhereTheyAreAsItGrows) {
  // Blocks of 16 items: every boundary is crossed many times.
  JORBlockArray<uint64_t, 4> items;
  std::vector<const uint64_t*> where;
  for (uint64_t k = 0; k < 1000; ++k) {
    uint64_t& item = items.emplace_back();
    EXPECT_EQ(item, 0u);
    item = k * k;
    where.push_back(&item);
  }
  ASSERT_EQ(items.size(), 1000u);
  for (uint32_t k = 0; k < 1000; ++k) {
    EXPECT_EQ(&items[k], where[k]) << k;
    EXPECT_EQ(items[k], uint64_t(k) * k) << k;
  }
  items.clear();
  EXPECT_TRUE(items.empty());
  EXPECT_EQ(items.emplace_back(), 0u);
}

}  // namespace

// Ids kept in three bytes until one needs four, then all in four; values set in place.
TEST(PackedIdsTest, KeepsEveryIdAcrossTheWidening) {
  JORPackedIds ids;
  std::vector<uint32_t> plain;
  bool wide = false;
  const uint32_t values[] = {0,        1,         255,       256,        65535, 65536,
                             0xFFFFFF, 0x1000000, 0x1234567, UINT32_MAX, 7};
  for (const uint32_t value : values) {
    for (int k = 0; k < 300; ++k) {
      ids.push_back(value ^ uint32_t(k % 3));
      plain.push_back(value ^ uint32_t(k % 3));
    }
    wide = wide || value >= JORPackedIds::kNarrowEnd;
    EXPECT_EQ(ids.Width(), wide ? 4u : 3u) << value;
    ids.Set(plain.size() / 2, uint32_t(plain.size()));
    plain[plain.size() / 2] = uint32_t(plain.size());
    ASSERT_EQ(ids.size(), plain.size());
    for (size_t k = 0; k < plain.size(); ++k) ASSERT_EQ(ids[k], plain[k]) << value << " at " << k;
  }
  ids.clear();
  EXPECT_EQ(ids.size(), 0u);
  EXPECT_EQ(ids.Width(), 3u);
}

// The tags scaled to the table: every slot the home of the tags of its share of them, the first
// of tag 0 and the last of the largest tag.
TEST(HomeOrderTest, HomesSpreadOverTheWholeTable) {
  for (const uint64_t size : {uint64_t(1), uint64_t(17), uint64_t(1000), uint64_t(1) << 32}) {
    EXPECT_EQ(JORHomeOf(0, size), 0u) << size;
    EXPECT_EQ(JORHomeOf(UINT32_MAX, size), size - 1) << size;
    for (uint64_t slot = 0; slot < std::min<uint64_t>(size, 1000); ++slot) {
      const uint32_t first = uint32_t(((slot << 32) + size - 1) / size);
      ASSERT_EQ(JORHomeOf(first, size), slot) << size;
      if (first != 0) {
        ASSERT_EQ(JORHomeOf(first - 1, size), slot - 1) << size;
      }
    }
  }
}

// Items come out by home, those of one home in the order they came in, for tables of one slot,
// of one round, of a round and a bit, of sizes that are not powers of two, and of 2^32 slots.
TEST(HomeOrderTest, SortsByHomeAndKeepsTheOrderWithinAHome) {
  std::mt19937_64 random(11);
  for (const uint64_t size : {uint64_t(1), uint64_t(16), uint64_t(1000), uint64_t(2048),
                              uint64_t(4097), uint64_t(1) << 32}) {
    std::vector<uint64_t> items;
    for (uint32_t k = 0; k < 5000; ++k) {
      // Few homes or many: tags drawn from a small range as well as from all of them.
      const uint32_t tag = k % 3 == 0 ? uint32_t(random() % 7) : uint32_t(random());
      items.push_back((uint64_t(tag) << 32) | k);
    }
    std::vector<uint64_t> expected = items;
    std::stable_sort(expected.begin(), expected.end(), [&](uint64_t iA, uint64_t iB) {
      return JORHomeOf(uint32_t(iA >> 32), size) < JORHomeOf(uint32_t(iB >> 32), size);
    });
    JORSortByHome(items, size);
    EXPECT_EQ(items, expected) << "size " << size;
    for (uint64_t item : items) ASSERT_LT(JORHomeOf(uint32_t(item >> 32), size), size);
  }
}
