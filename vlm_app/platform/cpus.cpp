/*
 * Counts usable processors from the affinity mask, falling back to the hardware count; both paths
 * clamp zero to 1.
 */
#include "vlm_app/platform/cpus.hpp"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace vlm {

unsigned usable_cpus() {
#ifdef CPU_COUNT
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace vlm
