// The interrupt of a database call in flight (a stop signal's first request): it reaches
// only a call that is in flight, and a call's cancel runs only when the call has not
// ended within the grace.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "db/access/UDbSession.h"

namespace qm {
namespace {

using namespace std::chrono_literals;

TEST(DbCallGuard, RequestReachesOnlyTheCallInFlight) {
  RequestDbCallInterrupt();  // no call in flight: dropped
  {
    TDbCallGuard call;
    EXPECT_FALSE(TDbCallGuard::Interrupted());
    RequestDbCallInterrupt();
    EXPECT_TRUE(TDbCallGuard::Interrupted());
  }
  TDbCallGuard next;
  EXPECT_FALSE(TDbCallGuard::Interrupted());
}

TEST(DbCallGuard, CancelRunsOnceForACallStillInFlightAfterTheGrace) {
  std::atomic<int> cancels{0};
  {
    TDbCallGuard call([&] { ++cancels; });
    RequestDbCallInterrupt();
    RequestDbCallInterrupt();
    for (int i = 0; i < 300 && cancels == 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(cancels, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(TDbCallGuard::GraceMs + 200));
    EXPECT_EQ(cancels, 1);
  }
  // A call that ends within the grace is not cancelled.
  std::atomic<int> late{0};
  {
    TDbCallGuard call([&] { ++late; });
    RequestDbCallInterrupt();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(TDbCallGuard::GraceMs + 300));
  EXPECT_EQ(late, 0);
}

}  // namespace
}  // namespace qm
