#pragma once
// Runs a function on a thread with a small stack, so a test shows that deep input does not recurse:
// a walk that recursed once per tree level would overflow such a stack long before the input ends.

#include <pthread.h>

#include <functional>

namespace ombrix::testing {

inline bool run_on_small_stack(std::function<void()> fn, size_t stack_bytes = 512 * 1024) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, stack_bytes);
    pthread_t thread;
    auto body = [](void* p) -> void* {
        (*static_cast<std::function<void()>*>(p))();
        return nullptr;
    };
    bool started = pthread_create(&thread, &attr, body, &fn) == 0;
    pthread_attr_destroy(&attr);
    if (started) pthread_join(thread, nullptr);
    return started;
}

}  // namespace ombrix::testing
