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
  {
    std::unique_lock<std::mutex> lock(lane.mutex);
    lane.changed.wait(lock, [&] { return lane.tasks.size() < kMostWaiting || lane.stopping; });
    lane.tasks.push_back(std::move(task));
  }
  lane.changed.notify_all();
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
    lock.unlock();
    task();
    lock.lock();
    lane.running = false;
    lane.changed.notify_all();
  }
}

}  // namespace host
