#pragma once
// Small queues between threads: the ways background tasks and the game loop hand each other
// work and results.
//
// - `Channel<T>`: a bounded first-in first-out queue with a fixed capacity. Non-blocking
//   `tryPush`/`tryPop` for the game loop; blocking `push`/`pop` for tasks, which give up
//   when their stop token is triggered.
// - `ResultSlot<T>`: a one-slot result queue: the first value offered stays until taken,
//   later offers are dropped while it waits.
// - `LatestSlot<T>`: a one-slot queue where a newer value replaces one not yet taken.
// - `Handoff<T>`: an unbuffered hand-off: a sender waits until a receiver takes its value;
//   a receiver that polls takes a value only when a sender is waiting; a receiver that
//   waits does so until a sender comes or the hand-off is closed after its last sender.
// - `DoneSignal`: a signal closed exactly once; its stop token wakes every blocking wait
//   above that was given it.
//
// Every operation is safe from any thread. Blocking waits take a `std::stop_token`; a
// triggered token ends the wait without a value. None of these queues allocates after
// construction beyond what `T` itself needs.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>

namespace base {

// A bounded first-in first-out queue.
template <class T>
class Channel {
 public:
  explicit Channel(std::size_t capacity) : capacity_(capacity) {}
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  std::size_t capacity() const { return capacity_; }
  std::size_t size() const {
    std::lock_guard lock(mu_);
    return items_.size();
  }

  // Adds the value unless the queue is full; false (and the value untouched) when full.
  bool tryPush(T& value) {
    {
      std::lock_guard lock(mu_);
      if (items_.size() >= capacity_) return false;
      items_.push_back(std::move(value));
    }
    cv_.notify_all();
    return true;
  }
  bool tryPush(T&& value) { return tryPush(value); }

  // Adds the value, waiting while the queue is full; false when the token stops the wait.
  bool push(T value, std::stop_token stop) {
    {
      std::unique_lock lock(mu_);
      if (!cv_.wait(lock, stop, [&] { return items_.size() < capacity_; })) return false;
      items_.push_back(std::move(value));
    }
    cv_.notify_all();
    return true;
  }

  // The oldest value, or none when the queue is empty.
  std::optional<T> tryPop() {
    std::optional<T> out;
    {
      std::lock_guard lock(mu_);
      if (items_.empty()) return out;
      out.emplace(std::move(items_.front()));
      items_.pop_front();
    }
    cv_.notify_all();
    return out;
  }

  // The oldest value, waiting while the queue is empty; none when the token stops the wait.
  std::optional<T> pop(std::stop_token stop) {
    std::optional<T> out;
    {
      std::unique_lock lock(mu_);
      if (!cv_.wait(lock, stop, [&] { return !items_.empty(); })) return out;
      out.emplace(std::move(items_.front()));
      items_.pop_front();
    }
    cv_.notify_all();
    return out;
  }

 private:
  const std::size_t capacity_;
  mutable std::mutex mu_;
  std::condition_variable_any cv_;
  std::deque<T> items_;
};

// A one-slot result queue: the first value offered waits there until taken; an offer while
// it is occupied is dropped.
template <class T>
class ResultSlot {
 public:
  ResultSlot() : ch_(1) {}

  // Offers the value without blocking; false when the slot was taken (the value is dropped).
  bool offer(T value) { return ch_.tryPush(value); }
  std::optional<T> tryTake() { return ch_.tryPop(); }
  std::optional<T> take(std::stop_token stop) { return ch_.pop(stop); }
  bool empty() const { return ch_.size() == 0; }

 private:
  Channel<T> ch_;
};

// A one-slot queue where a newer value replaces the one not yet taken.
template <class T>
class LatestSlot {
 public:
  LatestSlot() = default;
  LatestSlot(const LatestSlot&) = delete;
  LatestSlot& operator=(const LatestSlot&) = delete;

  // Places the value, replacing an untaken one; never blocks. True when one was replaced.
  bool put(T value) {
    bool replaced = false;
    {
      std::lock_guard lock(mu_);
      replaced = item_.has_value();
      item_.emplace(std::move(value));
    }
    cv_.notify_all();
    return replaced;
  }

  std::optional<T> tryTake() {
    std::lock_guard lock(mu_);
    return std::exchange(item_, std::nullopt);
  }

  // The waiting value, waiting for one; none when the token stops the wait.
  std::optional<T> take(std::stop_token stop) {
    std::unique_lock lock(mu_);
    if (!cv_.wait(lock, stop, [&] { return item_.has_value(); })) return std::nullopt;
    return std::exchange(item_, std::nullopt);
  }

 private:
  std::mutex mu_;
  std::condition_variable_any cv_;
  std::optional<T> item_;
};

// An unbuffered hand-off: `give` waits until a receiver has taken the value; `tryTake`
// takes a value only when a sender is already waiting with one. Several senders take turns.
template <class T>
class Handoff {
 public:
  Handoff() = default;
  Handoff(const Handoff&) = delete;
  Handoff& operator=(const Handoff&) = delete;

  // Hands the value over, waiting for a receiver. Returns none as soon as it was taken, or
  // the value itself when the token stopped the wait first.
  std::optional<T> give(T value, std::stop_token stop) {
    std::unique_lock lock(mu_);
    // Wait for the slot: another sender may be waiting for its receiver.
    if (!cv_.wait(lock, stop, [&] { return !item_.has_value(); })) return std::optional<T>(std::move(value));
    item_.emplace(std::move(value));
    const std::uint64_t mine = ++placed_;
    cv_.notify_all();
    // Only this sender withdraws its own value, so once the slot no longer holds it (empty,
    // or holding a later sender's), a receiver has taken it.
    const auto taken = [&] { return !item_.has_value() || placed_ != mine; };
    if (cv_.wait(lock, stop, taken) || taken()) return std::nullopt;
    std::optional<T> back = std::exchange(item_, std::nullopt);
    cv_.notify_all();
    return back;
  }

  // The value of a waiting sender, or none without blocking.
  std::optional<T> tryTake() {
    std::optional<T> out;
    {
      std::lock_guard lock(mu_);
      if (!item_.has_value()) return out;
      out = std::exchange(item_, std::nullopt);
    }
    cv_.notify_all();
    return out;
  }

  // The value of a sender, waiting for one; none once the hand-off is closed (and no value
  // waits) or when the token stops the wait.
  std::optional<T> take(std::stop_token stop = {}) {
    std::optional<T> out;
    {
      std::unique_lock lock(mu_);
      if (!cv_.wait(lock, stop, [&] { return item_.has_value() || closed_; })) return out;
      if (!item_.has_value()) return out;
      out = std::exchange(item_, std::nullopt);
    }
    cv_.notify_all();
    return out;
  }

  // Marks that no sender gives again; call it once the last sender has returned from
  // `give`. Waiting receivers wake and get none.
  void close() {
    {
      std::lock_guard lock(mu_);
      closed_ = true;
    }
    cv_.notify_all();
  }
  bool closed() const {
    std::lock_guard lock(mu_);
    return closed_;
  }

 private:
  mutable std::mutex mu_;
  std::condition_variable_any cv_;
  std::optional<T> item_;
  std::uint64_t placed_ = 0;  // values placed so far; the last one names the value in the slot
  bool closed_ = false;
};

// A signal closed exactly once. Waits given its token end when it closes.
class DoneSignal {
 public:
  // Closes the signal; true only for the call that closed it.
  bool close() { return source_.request_stop(); }
  bool closed() const { return source_.stop_requested(); }
  std::stop_token token() const { return source_.get_token(); }

 private:
  std::stop_source source_;
};

}  // namespace base
