/*
 * Reads a folder tree with a pool of threads that share one stack of folder indexes. The
 * constructor puts the root in as folder 0, starts the helpers and works beside them in List; each
 * listing adds the subfolders it found, until nothing waits and nobody is busy. One mutex guards
 * the queue and the growth of the deque, and is let go only while a folder is being read.
 */
#include "tools/psarc-pack/folder_listing.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace archive_builder {
namespace {

using Folder = FolderListing::Folder;

// The folders not yet listed, shared by the listing threads.
class ListingQueue {
 public:
  explicit ListingQueue(std::deque<Folder>* folders) : folders_(folders) {}

  void List() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      // An empty queue is not the end while another thread is busy, since its listing may still
      // add folders; only empty with busy_ at 0 means the tree is done.
      changed_.wait(lock, [&] { return thrown_ || !waiting_.empty() || busy_ == 0; });
      if (thrown_ || waiting_.empty()) return;
      // Looked up under the lock because another thread may be growing the deque; the reference
      // stays valid afterwards, as adding at a deque's end moves no element.
      Folder& folder = (*folders_)[waiting_.back()];
      waiting_.pop_back();
      ++busy_;
      try {
        lock.unlock();
        folder.listed = ListFolder(folder.path, folder.identity, &folder.entries, &folder.reason);
        lock.lock();
        Queue(folder);
      } catch (...) {
        if (!lock.owns_lock()) lock.lock();
        if (!thrown_) thrown_ = std::current_exception();
      }
      // Lowered only after Queue has added the subfolders, or waiting threads could see an empty
      // queue with nobody busy and leave early.
      --busy_;
      changed_.notify_all();
    }
  }

  // A lack of memory on any thread, told on the caller's.
  void Rethrow() const {
    if (thrown_) std::rethrow_exception(thrown_);
  }

 private:
  // The folders among `folder`'s entries join the queue.
  void Queue(Folder& folder) {
    folder.below.assign(folder.entries.size(), FolderListing::kNotAFolder);
    for (std::size_t k = 0; k < folder.entries.size(); ++k) {
      const FolderEntry& entry = folder.entries[k];
      if (entry.item.kind != NodeKind::kFolder) continue;
      folders_->emplace_back();
      folders_->back().path = JoinPath(folder.path, entry.name);
      folders_->back().identity = entry.item.identity;
      folder.below[k] = folders_->size() - 1;
      waiting_.push_back(folders_->size() - 1);
    }
  }

  std::deque<Folder>* folders_;
  std::vector<std::size_t> waiting_ = {0};
  unsigned busy_ = 0;
  std::exception_ptr thrown_;
  std::mutex mutex_;
  std::condition_variable changed_;
};

}  // namespace

FolderListing::FolderListing(const std::string& root, const FileIdentity& identity, unsigned threads) {
  folders_.emplace_back();
  folders_.back().path = root;
  folders_.back().identity = identity;
  ListingQueue queue(&folders_);
  std::vector<std::thread> helpers;
  try {
    for (unsigned i = 1; i < threads; ++i) helpers.emplace_back(&ListingQueue::List, &queue);
  } catch (...) {
    // The threads that did start, and this one, list the folders between them.
  }
  queue.List();
  // Joined before Rethrow, which reads thrown_ without the lock, and before the queue the helpers
  // use goes away.
  for (std::thread& helper : helpers) helper.join();
  queue.Rethrow();
}

}  // namespace archive_builder
