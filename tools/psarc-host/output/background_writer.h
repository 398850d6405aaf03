#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace host {

// Runs posted tasks in the background, so that writing one entry's file overlaps decoding the
// next. Each decoding worker posts to a lane of its own, served by a thread of its own, so that
// workers never wait on one another to hand a file over. Wait returns once every task has run.
class BackgroundWriter {
 public:
  explicit BackgroundWriter(unsigned lanes);
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;
  ~BackgroundWriter();

  // Once the lane has kMostWaiting tasks not yet begun, waits until no more than kRefillAt
  // are left: each holds its entry's bytes and the memory of its handing over, so that a
  // decoder far ahead of its writer would hold them for thousands of entries.
  void Post(unsigned lane, std::function<void()> task);
  static constexpr std::size_t kMostWaiting = 32;
  static constexpr std::size_t kRefillAt = kMostWaiting / 2;
  void Wait();

 private:
  struct Lane {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::function<void()>> tasks;
    bool running = false;   // a task of this lane is under way
    bool stopping = false;
    std::thread thread;
  };
  static void Work(Lane& lane);
  // Stops every lane once its tasks have run, and waits for its thread.
  void Stop();

  std::vector<std::unique_ptr<Lane>> lanes_;
};

}  // namespace host
