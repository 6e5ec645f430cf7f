#include "internal/base/channels.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace base {
namespace {

using namespace std::chrono_literals;

TEST(Channel, BoundedNonBlockingAndBlocking) {
  Channel<int> ch(2);
  EXPECT_TRUE(ch.tryPush(1));
  EXPECT_TRUE(ch.tryPush(2));
  int third = 3;
  EXPECT_FALSE(ch.tryPush(third));
  EXPECT_EQ(third, 3);  // a refused value is left with the caller
  EXPECT_EQ(ch.size(), 2u);

  // A blocked push completes once a value is taken, in order.
  std::stop_source stop;
  std::jthread pusher([&] { EXPECT_TRUE(ch.push(3, stop.get_token())); });
  std::this_thread::sleep_for(10ms);
  EXPECT_EQ(ch.tryPop(), 1);
  pusher.join();
  EXPECT_EQ(ch.pop(stop.get_token()), 2);
  EXPECT_EQ(ch.pop(stop.get_token()), 3);
  EXPECT_FALSE(ch.tryPop());
}

TEST(Channel, StopEndsBlockedWaits) {
  Channel<int> full(1);
  ASSERT_TRUE(full.tryPush(7));
  Channel<int> empty(1);
  DoneSignal done;
  bool pushed = true;
  std::optional<int> popped = 0;
  std::jthread a([&] { pushed = full.push(8, done.token()); });
  std::jthread b([&] { popped = empty.pop(done.token()); });
  std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(done.close());
  EXPECT_FALSE(done.close());  // closed exactly once
  a.join();
  b.join();
  EXPECT_FALSE(pushed);
  EXPECT_FALSE(popped);
  EXPECT_EQ(full.tryPop(), 7);
}

TEST(ResultSlot, FirstOfferWins) {
  ResultSlot<int> slot;
  EXPECT_TRUE(slot.offer(1));
  EXPECT_FALSE(slot.offer(2));
  EXPECT_EQ(slot.tryTake(), 1);
  EXPECT_FALSE(slot.tryTake());
}

TEST(LatestSlot, NewerReplacesUntaken) {
  LatestSlot<int> slot;
  EXPECT_FALSE(slot.put(1));
  EXPECT_TRUE(slot.put(2));
  EXPECT_EQ(slot.tryTake(), 2);
  EXPECT_FALSE(slot.tryTake());
  std::stop_source stop;
  std::jthread taker([&] { EXPECT_EQ(slot.take(stop.get_token()), 3); });
  std::this_thread::sleep_for(5ms);
  slot.put(3);
}

TEST(Handoff, TakesOnlyFromAWaitingSender) {
  Handoff<int> h;
  EXPECT_FALSE(h.tryTake());
  std::stop_source stop;
  std::optional<int> left = 0;
  std::jthread sender([&] { left = h.give(5, stop.get_token()); });
  std::optional<int> got;
  for (int i = 0; i < 1000 && !got; ++i) {
    got = h.tryTake();
    if (!got) std::this_thread::sleep_for(1ms);
  }
  sender.join();
  EXPECT_EQ(got, 5);
  EXPECT_FALSE(left);  // delivered

  // A stopped sender gets its value back and leaves nothing behind.
  std::jthread stopped([&] { left = h.give(6, stop.get_token()); });
  std::this_thread::sleep_for(10ms);
  stop.request_stop();
  stopped.join();
  EXPECT_EQ(left, 6);
  EXPECT_FALSE(h.tryTake());
}

TEST(Handoff, ASenderReturnsOnceItsValueIsTaken) {
  // One sender withdraws, a second one's value is then taken: the second returns at once,
  // whether or not the first had held the slot. (Each round lets the first sender start
  // first, so that it usually holds the slot when it withdraws.)
  for (int round = 0; round < 5; ++round) {
    Handoff<int> h;
    std::stop_source stopFirst, stopSecond;
    std::optional<int> first, second = 0;
    std::atomic<bool> secondDone = false;
    std::jthread a([&] { first = h.give(1, stopFirst.get_token()); });
    std::this_thread::sleep_for(5ms);
    std::jthread b([&] {
      second = h.give(2, stopSecond.get_token());
      secondDone = true;
    });
    std::this_thread::sleep_for(5ms);
    stopFirst.request_stop();
    a.join();
    EXPECT_EQ(first, 1);  // withdrawn
    std::optional<int> got;
    for (int i = 0; i < 2000 && !got; ++i) {
      got = h.tryTake();
      if (!got) std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(got, 2);
    for (int i = 0; i < 2000 && !secondDone; ++i) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(secondDone) << "round " << round << ": the second sender waited after its value was taken";
    stopSecond.request_stop();
    b.join();
    EXPECT_FALSE(second);  // delivered
  }
}

TEST(Handoff, SendersTakeTurns) {
  Handoff<int> h;
  std::stop_source stop;
  std::jthread a([&] { EXPECT_FALSE(h.give(1, stop.get_token())); });
  std::jthread b([&] { EXPECT_FALSE(h.give(2, stop.get_token())); });
  int sum = 0, count = 0;
  while (count < 2) {
    if (auto v = h.tryTake()) {
      sum += *v;
      ++count;
    } else {
      std::this_thread::sleep_for(1ms);
    }
  }
  EXPECT_EQ(sum, 3);
}

TEST(Handoff, WaitingReceiverEndsWhenClosed) {
  Handoff<int> h;
  std::stop_source stop;
  std::jthread sender([&] {
    EXPECT_FALSE(h.give(7, stop.get_token()));
    h.close();  // after the last sender
  });
  EXPECT_EQ(h.take(), 7);
  EXPECT_FALSE(h.take());  // waits for the close, then none
  EXPECT_TRUE(h.closed());
  EXPECT_FALSE(h.tryTake());

  Handoff<int> open;
  std::stop_source cancel;
  std::jthread canceller([&] {
    std::this_thread::sleep_for(10ms);
    cancel.request_stop();
  });
  EXPECT_FALSE(open.take(cancel.get_token()));
  EXPECT_FALSE(open.closed());
}

}  // namespace
}  // namespace base
