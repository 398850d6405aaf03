/*
 * Runs posted tasks on a fixed set of threads that share one queue, one mutex and a count of the
 * tasks in progress.
 */
#include "tools/psarc-host/background_writer.h"

namespace host {

BackgroundWriter::BackgroundWriter(unsigned threads) {
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
}

BackgroundWriter::~BackgroundWriter() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  posted_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void BackgroundWriter::Post(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  posted_.notify_one();
}

void BackgroundWriter::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  // An empty queue is not enough: a task already taken off it may still be running.
  drained_.wait(lock, [this] { return tasks_.empty() && running_ == 0; });
}

void BackgroundWriter::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    posted_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
    // Posted tasks all run, even when the writer is stopping.
    if (tasks_.empty()) return;
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    ++running_;
    // Unlocked while the task runs, so that other threads can post, take or finish tasks
    // meanwhile.
    lock.unlock();
    task();
    lock.lock();
    --running_;
    if (tasks_.empty() && running_ == 0) drained_.notify_all();
  }
}

}  // namespace host
