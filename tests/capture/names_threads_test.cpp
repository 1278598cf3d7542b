// SPDX-License-Identifier: Apache-2.0
// The type and manager name asked from several threads at once, first in a fresh process, then
// again once they are made.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "JORModuleSupport.h"

using namespace JORSupport;

namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 200;

// Every thread waits at one gate, then asks both names over and over, each on an extension of
// its own (made here, on the calling thread). Answers how many answers were wrong.
int WrongAnswersFromThreads() {
  std::vector<ZAVVar<ZAVEUNIDataStructureToStream>> capturers;
  capturers.reserve(kThreads);
  for (int i = 0; i < kThreads; ++i) capturers.push_back(NewCapturer());
  std::atomic<int> waiting{0};
  std::atomic<bool> open{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, capturer = capturers[size_t(i)].Get()] {
      ++waiting;
      while (!open.load()) std::this_thread::yield();
      for (int round = 0; round < kRounds; ++round) {
        ZAVString type;
        ZAVString name;
        if (capturer->GetDataStructureType(type) != S_OK || !(type == "UNICollab")) ++wrong;
        if (capturer->GetManagerName(name) != S_OK || !(name == "UNI_Editor_Manager")) ++wrong;
      }
    });
  }
  while (waiting.load() < kThreads) std::this_thread::yield();
  open = true;
  for (std::thread& thread : threads) thread.join();
  return wrong.load();
}

TEST(NamesThreadsTest, FirstCallsFromSeveralThreadsAtOnceAllGetTheNames) {
  // A process of its own (started anew, not forked), so that these are its first calls.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(WrongAnswersFromThreads() == 0 ? 0 : 1), ::testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
}

TEST(NamesThreadsTest, LaterCallsFromSeveralThreadsAtOnceAllGetTheNames) {
  EXPECT_EQ(WrongAnswersFromThreads(), 0);
}

}  // namespace
