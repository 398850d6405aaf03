#pragma once

// pthread_create, through which std::thread starts every thread, replaced at link level in the
// one test program that takes thread_start_seams_native.cpp, so that a test can refuse threads
// as a system that has no more to give does. Unless a test arms it, every start goes through.
namespace testing_support::thread_starts {

// The `nth` start from now on (1: the next) and every one after it fail with EAGAIN, which
// std::thread throws as std::system_error. Counts the starts and ends afresh.
void RefuseFrom(unsigned nth);
// Threads started since the last RefuseFrom or Reset, and those of them whose function has
// returned.
unsigned Started();
unsigned Ended();
// Every start goes through again; the counts start afresh.
void Reset();

}  // namespace testing_support::thread_starts
