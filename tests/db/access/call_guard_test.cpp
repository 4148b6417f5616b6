// The interrupt of a database call in flight (a stop signal's first request): it reaches
// only a call that is in flight, and a call's cancel runs only when the call has not
// ended within the grace.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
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

// Calls in flight on several threads (a folder loaded over several connections): each
// thread's innermost call is cancelled, its outer call is not, and a guard that ended on
// one thread leaves no cancel behind that a later request could run.
TEST(DbCallGuard, EachThreadsInnermostCallIsCancelled) {
  std::atomic<int> outerA{0}, innerA{0}, callB{0};
  std::atomic<bool> bInFlight{false}, release{false};
  {
    TDbCallGuard outer([&] { ++outerA; });
    auto inner = std::make_unique<TDbCallGuard>([&] { ++innerA; });
    std::thread b([&] {
      TDbCallGuard call([&] { ++callB; });
      bInFlight = true;
      while (!release) std::this_thread::sleep_for(5ms);
    });
    while (!bInFlight) std::this_thread::sleep_for(5ms);
    RequestDbCallInterrupt();
    for (int i = 0; i < 300 && (innerA == 0 || callB == 0); ++i) std::this_thread::sleep_for(10ms);
    release = true;
    b.join();
    EXPECT_EQ(innerA, 1);
    EXPECT_EQ(callB, 1);
    EXPECT_EQ(outerA, 0);
  }
  // The guards above are gone: a later request during a call without a cancel runs none of theirs.
  {
    auto first = std::make_unique<TDbCallGuard>([&] { ++outerA; });
    std::unique_ptr<TDbCallGuard> second;
    std::thread([&] { second = std::make_unique<TDbCallGuard>([&] { ++callB; }); }).join();
    first.reset();
    second.reset();
  }
  TDbCallGuard plain;
  RequestDbCallInterrupt();
  std::this_thread::sleep_for(std::chrono::milliseconds(TDbCallGuard::GraceMs + 200));
  EXPECT_EQ(outerA, 0);
  EXPECT_EQ(callB, 1);
}

}  // namespace
}  // namespace qm
