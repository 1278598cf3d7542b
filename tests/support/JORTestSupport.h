// Checks run around every test of every program: no host object may outlive a test.
#ifndef JORTestSupport_h
#define JORTestSupport_h

#include <gtest/gtest.h>

namespace JORTest {

// Fails a test after which ZAVStandIn::LiveObjectCount() is not zero, and clears any allocation
// fault the test left behind. One is installed in every test program at static initialisation.
class ObjectLeakListener : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo& iTest) override;
  void OnTestEnd(const ::testing::TestInfo& iTest) override;

 private:
  long _AtStart = 0;
};

}  // namespace JORTest

#endif
