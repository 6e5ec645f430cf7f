// Blocking operations on the I/O thread: a deadline or a stop that comes too late to cancel
// an operation leaves its result alone.

#include "game/client/net/transport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace client {
namespace {

using namespace std::chrono_literals;

TEST(AwaitOp, AnOperationDoneAsItsCancellationComesKeepsItsResult) {
  ioThread io;

  // The deadline passes first, then the operation, which no longer takes the cancellation
  // (its data had arrived), completes.
  {
    const netClock::time_point until = netClock::now() + 50ms;
    const opResult r = awaitOp(io, until, {}, [&](auto handler) {
      auto late = std::make_shared<asio::steady_timer>(io.context(), until + 30ms);
      late->async_wait([late, handler](const asio::error_code&) mutable { handler(asio::error_code(), 5); });
    });
    EXPECT_FALSE(r.ec) << r.ec.message();
    EXPECT_EQ(r.bytes, 5u);
    EXPECT_FALSE(r.timedOut);
  }

  // The token stops first: the stop reaches the I/O thread before the completion does.
  {
    std::promise<std::function<void(asio::error_code, std::size_t)>> started;
    std::stop_source stop;
    std::jthread completer([&] {
      const auto done = started.get_future().get();
      stop.request_stop();  // posts the cancellation to the I/O thread
      asio::post(io.context(), [done] { done({}, 5); });
    });
    const opResult r = awaitOp(io, {}, stop.get_token(), [&](auto handler) { started.set_value(handler); });
    EXPECT_FALSE(r.ec) << r.ec.message();
    EXPECT_EQ(r.bytes, 5u);
    EXPECT_FALSE(r.stopped);
  }

  // An operation that takes the cancellation ends as timed out.
  {
    const opResult r = awaitOp(io, netClock::now() + 10ms, {}, [&](auto handler) {
      auto timer = std::make_shared<asio::steady_timer>(io.context(), 10s);
      asio::get_associated_cancellation_slot(handler).assign([timer](asio::cancellation_type) { timer->cancel(); });
      timer->async_wait([timer, handler](const asio::error_code& ec) mutable { handler(ec, 0); });
    });
    EXPECT_EQ(r.ec, asio::error::operation_aborted);
    EXPECT_TRUE(r.timedOut);
  }
}

}  // namespace
}  // namespace client
