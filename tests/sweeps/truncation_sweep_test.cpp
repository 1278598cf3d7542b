// SPDX-License-Identifier: Apache-2.0
// Truncation sweeps: every prefix of each example session, as saved bytes and as items.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "SweepTestSupport.h"
#include "ZAVStandIn.h"

using namespace JORSupport;
using namespace JORSweep;
using ZAVStandIn::Streamer;

namespace {

// A session that sharing an example scene gave, with what its layout holds.
struct Session {
  std::string Name;
  Shared Sent;
  int32_t LogCount = 0;
  // Every root travels, and no two siblings share a label: the join gives the tree back exactly.
  bool Exact = false;
};

std::vector<Session> ExampleSessions() {
  std::vector<Session> sessions;
  for (const ExampleScene& example : ExampleScenes()) {
    Session session{example.Name, ShareScene(example.Text)};
    // A refused capture writes nothing: there is no session to cut.
    if (session.Sent.Answer != S_OK) continue;
    session.LogCount = session.Sent.Written.at(0).Int;
    const ZAVStandIn::Scene scene = ParseOrFail(example.Text);
    session.Exact = session.LogCount == scene.RootCount() && SiblingLabelsUnique(scene);
    sessions.push_back(std::move(session));
  }
  return sessions;
}

// Where each item of a saved session begins, and where the last one ends.
std::vector<size_t> ItemBoundaries(const Items& iItems) {
  std::vector<size_t> boundaries{Streamer::HeaderSize};
  for (const Item& item : iItems)
    boundaries.push_back(boundaries.back() +
                         (item.ItemKind == Streamer::Kind::Int ? 5 : 5 + item.Text.size() + 1));
  return boundaries;
}

// The logs that a prefix of k items holds in full.
size_t LogsIn(const Session& iSession, size_t iItems) {
  if (iItems == 0 || iSession.LogCount < 1) return 0;
  return std::min<size_t>(iItems - 1, static_cast<size_t>(iSession.LogCount));
}

void ExpectJoinOf(const Session& iSession, size_t iItems, const Joined& iJoined) {
  EXPECT_EQ(iJoined.Answer, S_OK);
  const bool counted = iItems > 0 && iSession.LogCount >= 1;
  EXPECT_EQ(iJoined.WindowOpened, counted);
  const size_t logs = LogsIn(iSession, iItems);
  EXPECT_EQ(iJoined.Unstreams.size(), logs);
  EXPECT_EQ(static_cast<size_t>(iJoined.Restored.RootCount()), logs);
  if (iSession.Exact && iItems == iSession.Sent.Written.size()) {
    EXPECT_EQ(Collapsed(iJoined.Restored), Collapsed(iSession.Sent.Shown));
    EXPECT_EQ(iJoined.ExpandedPaths, iSession.Sent.ExpandedPaths);
  }
}

TEST(TruncationSweepTest, EveryPrefixOfTheBytesIsRejectedAtTheCutItemOrJoined) {
  long inputs = 0;
  for (const Session& session : ExampleSessions()) {
    SCOPED_TRACE(session.Name);
    const std::vector<uint8_t>& bytes = session.Sent.Bytes;
    const std::vector<size_t> boundaries = ItemBoundaries(session.Sent.Written);
    ASSERT_EQ(boundaries.back(), bytes.size());
    for (size_t cut = 0; cut <= bytes.size(); ++cut) {
      ++inputs;
      SCOPED_TRACE("prefix of " + std::to_string(cut) + " bytes");
      const auto next = std::upper_bound(boundaries.begin(), boundaries.end(), cut);
      const size_t items = static_cast<size_t>(next - boundaries.begin()) - (cut >= 8 ? 1 : 0);
      const bool whole = cut >= Streamer::HeaderSize && *(next - 1) == cut;
      {
        ZAVStandIn::Streamer_var streamer = Streamer::Create();
        ZAVStandIn::StreamError error;
        const HRESULT loaded = streamer->Load(bytes.data(), cut, &error);
        if (!whole) {
          EXPECT_EQ(loaded, E_INVALIDARG);
          // The header, or the tag of the item that the cut runs through.
          EXPECT_EQ(error.Offset, cut < Streamer::HeaderSize ? 0 : *(next - 1));
          EXPECT_TRUE(streamer->Items().empty());
        } else {
          ASSERT_EQ(loaded, S_OK);
          ZAVStandIn::Desktop desktop(ZAVStandIn::CompletionMode::Deferred);
          ExpectJoinOf(session, items, JoinOnDesktop(streamer));
        }
      }
      ASSERT_EQ(ZAVStandIn::LiveObjectCount(), 0);
    }
  }
  std::printf("[ sweep ] byte prefixes tried: %ld\n", inputs);
}

TEST(TruncationSweepTest, EveryPrefixOfTheItemsJoinsInEitherCompletionMode) {
  long inputs = 0;
  for (const Session& session : ExampleSessions()) {
    SCOPED_TRACE(session.Name);
    const Items& written = session.Sent.Written;
    for (ZAVStandIn::CompletionMode mode :
         {ZAVStandIn::CompletionMode::Synchronous, ZAVStandIn::CompletionMode::Deferred}) {
      for (size_t count = 0; count <= written.size(); ++count) {
        ++inputs;
        SCOPED_TRACE("first " + std::to_string(count) + " items, " +
                     (mode == ZAVStandIn::CompletionMode::Deferred ? "deferred" : "synchronous"));
        {
          ZAVStandIn::Desktop desktop(mode);
          const Items first(written.begin(), written.begin() + std::ptrdiff_t(count));
          ExpectJoinOf(session, count, JoinOnDesktop(StreamOf(first)));
        }
        ASSERT_EQ(ZAVStandIn::LiveObjectCount(), 0);
      }
    }
  }
  std::printf("[ sweep ] item prefixes tried: %ld\n", inputs);
}

}  // namespace
