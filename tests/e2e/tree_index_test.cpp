// The label map of TreeIds against labels built offline to share one bucket: they do for the
// key they were built with, and not for the process's key, so that indexing stays linear.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "SeededHash.h"
#include "TreeIndex.h"

namespace {

using CollabHost::HashKey;
using CollabHost::SipHash13;
using CollabHost::TreeIds;

TEST(SeededHashTest, SipHash13GivesTheReferenceValues) {
  // A key of zeros, and the key 0x...2329, 0x...9052.
  const HashKey zero;
  const HashKey other{0xAED66CE184BE2329ull, 0xEBE9BBF1F1499052ull};
  struct Case {
    HashKey Key;
    std::string Bytes;
    uint64_t Hash;
  } cases[] = {
      {zero, "a", 0x407448D2B89B1813ull},
      {zero, "abcdefg", 0x6DB12AAE9070F506ull},
      {zero, "abcdefgh", 0x3F7B849C0B8E35EAull},
      {zero, "abcdefghijklmnopq", 0x61C47E6DA27EACCCull},
      {other, "abc", 0xBF3A636EDF177675ull},
      {other, "abcdefgh", 0xFD3011FF3947E7F4ull},
      {other, "Frame | Steel and more bytes", 0x601132C28B07B382ull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Bytes);
    EXPECT_EQ(SipHash13(c.Key, c.Bytes.data(), c.Bytes.size()), c.Hash);
  }
}

TEST(TreeIdsTest, LabelsBuiltToCollideForAKnownKeyDoNotForTheProcesssKey) {
  constexpr int kLabels = 1500;
  // The buckets a map of that many labels has; the same for any key.
  TreeIds sized;
  for (int i = 0; i < kLabels; ++i) sized.Label("n" + std::to_string(i));
  const size_t buckets = sized.BucketCountForTests();
  // Labels whose hash under the zero key falls in bucket 0, as one who knew the key would pick.
  const HashKey known;
  std::vector<std::string> colliding;
  for (long i = 0; colliding.size() < size_t(kLabels); ++i) {
    const std::string label = "c" + std::to_string(i);
    if (SipHash13(known, label.data(), label.size()) % buckets == 0) colliding.push_back(label);
  }
  TreeIds withKnownKey(known);
  TreeIds withProcessKey;
  std::set<int> ids;
  for (const std::string& label : colliding) {
    withKnownKey.Label(label);
    ids.insert(withProcessKey.Label(label));
  }
  ASSERT_EQ(withKnownKey.BucketCountForTests(), buckets);
  EXPECT_EQ(withKnownKey.LargestLabelBucket(), size_t(kLabels));
  EXPECT_LT(withProcessKey.LargestLabelBucket(), 16u);
  // And each label still has its own id, found again.
  EXPECT_EQ(ids.size(), size_t(kLabels));
  for (size_t i = 0; i < colliding.size(); i += 97)
    EXPECT_EQ(withProcessKey.Label(colliding[i], false), *std::next(ids.begin(), long(i)));
}

}  // namespace
