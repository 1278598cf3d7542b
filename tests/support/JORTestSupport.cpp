// Installs the object-leak listener in every test program.
#include "JORTestSupport.h"

#include "ZAVStandIn.h"

namespace JORTest {

void ObjectLeakListener::OnTestStart(const ::testing::TestInfo&) {
  _AtStart = ZAVStandIn::LiveObjectCount();
}

void ObjectLeakListener::OnTestEnd(const ::testing::TestInfo&) {
  ZAVStandIn::ResetAllocationFailure();
  long alive = ZAVStandIn::LiveObjectCount();
  EXPECT_EQ(alive, 0) << alive << " host object(s) alive after the test (" << _AtStart
                      << " at its start)";
}

namespace {

// The listener list owns the listener.
const bool gInstalled = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new ObjectLeakListener);
  return true;
}();

}  // namespace

}  // namespace JORTest
