#include "gamtool/thread_pool.h"

#include <atomic>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace gamtool {

void run_tasks(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& task) {
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < count;) task(i);
  };
  std::vector<std::thread> helpers;
  const std::size_t wanted = threads < count ? threads : count;
  try {
    helpers.reserve(wanted);
    while (helpers.size() + 1 < wanted) helpers.emplace_back(work);
  } catch (const std::system_error&) {
    // No more threads: those there are do the rest.
  } catch (const std::bad_alloc&) {
    // Nor memory for one.
  }
  work();
  for (std::thread& t : helpers) t.join();
}

}  // namespace gamtool
