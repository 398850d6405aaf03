#include "tools/psarc-host/output/background_writer.h"

namespace host {

BackgroundWriter::BackgroundWriter(unsigned lanes) {
  try {
    for (unsigned i = 0; i < lanes; ++i) {
      lanes_.push_back(std::make_unique<Lane>());
      Lane& lane = *lanes_.back();
      lane.thread = std::thread([&lane] { Work(lane); });
    }
  } catch (...) {
    // No destructor runs for a writer that was never made: the lanes started so far stop here.
    Stop();
    throw;
  }
}

BackgroundWriter::~BackgroundWriter() { Stop(); }

void BackgroundWriter::Stop() {
  for (const auto& lane : lanes_) {
    {
      std::lock_guard<std::mutex> lock(lane->mutex);
      lane->stopping = true;
    }
    lane->changed.notify_all();
  }
  for (const auto& lane : lanes_) {
    if (lane->thread.joinable()) lane->thread.join();
  }
}

void BackgroundWriter::Post(unsigned lane_number, std::function<void()> task) {
  Lane& lane = *lanes_[lane_number % lanes_.size()];
  bool was_empty = false;
  {
    std::unique_lock<std::mutex> lock(lane.mutex);
    // A full lane is waited on until half of it has run, not for each task: every wake-up is
    // a call into the system (under Wine, two to its server), which small files would pay
    // one by one.
    if (lane.tasks.size() >= kMostWaiting) {
      lane.changed.wait(lock, [&] { return lane.tasks.size() <= kRefillAt || lane.stopping; });
    }
    was_empty = lane.tasks.empty();
    lane.tasks.push_back(std::move(task));
  }
  // Only an empty lane has a writer waiting for it; nothing else waits for a task to come.
  if (was_empty) lane.changed.notify_all();
}

void BackgroundWriter::Wait() {
  for (const auto& lane : lanes_) {
    std::unique_lock<std::mutex> lock(lane->mutex);
    lane->changed.wait(lock, [&] { return lane->tasks.empty() && !lane->running; });
  }
}

void BackgroundWriter::Work(Lane& lane) {
  std::unique_lock<std::mutex> lock(lane.mutex);
  for (;;) {
    lane.changed.wait(lock, [&] { return lane.stopping || !lane.tasks.empty(); });
    // Posted tasks all run, even when the writer is stopping.
    if (lane.tasks.empty()) return;
    std::function<void()> task = std::move(lane.tasks.front());
    lane.tasks.pop_front();
    lane.running = true;
    if (lane.tasks.size() == kRefillAt) lane.changed.notify_all();  // a full lane's poster
    lock.unlock();
    task();
    lock.lock();
    lane.running = false;
    if (lane.tasks.empty()) lane.changed.notify_all();  // Wait
  }
}

}  // namespace host
