#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace host {

// Threads that run posted tasks in the background, so that writing one entry's file overlaps
// decoding the next. Wait returns once every posted task has run.
class BackgroundWriter {
 public:
  explicit BackgroundWriter(unsigned threads);
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;
  ~BackgroundWriter();

  void Post(std::function<void()> task);
  void Wait();

 private:
  void Work();

  std::mutex mutex_;
  std::condition_variable posted_;
  std::condition_variable drained_;
  std::deque<std::function<void()>> tasks_;
  unsigned running_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace host
