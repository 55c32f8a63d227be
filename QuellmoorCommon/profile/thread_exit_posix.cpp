// Thread ends through a pthread key, whose destructor runs as each thread ends.
#include <pthread.h>

#include "detail/thread_exit.h"

namespace quellmoor::thread_exit {
namespace {

pthread_key_t key;

}  // namespace

bool start(Callback onExit) { return pthread_key_create(&key, onExit) == 0; }

bool watch(void* value) { return pthread_setspecific(key, value) == 0; }

void stop() { pthread_key_delete(key); }

}  // namespace quellmoor::thread_exit
