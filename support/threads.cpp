/*
 * Starts and joins a range of threads, keeping each handle in tid at its own index, so first..last
 * must lie within 0..99.
 */
#include "threads.h"

#include <cstdint>

#include "frame.h"

pthread_t tid[100];
pthread_attr_t *attrt = nullptr;
int (*thread_create)(pthread_t *, const pthread_attr_t *, void *(*)(void *),
                     void *) = pthread_create;

void run_threads(int first, int last, void *(*body)(void *)) {
  for (int i = first; i <= last; i++) {
    void *arg = reinterpret_cast<void *>(static_cast<intptr_t>(i));
    if (thread_create(&tid[i], attrt, body, arg) != 0) {
      // If index 3 of 0..3 fails, tid[3] holds no usable handle, so only 0..2 are joined.
      for (int j = first; j < i; j++) pthread_join(tid[j], nullptr);
      thread_create_failed(i);
    }
  }
  for (int i = first; i <= last; i++) pthread_join(tid[i], nullptr);
}
