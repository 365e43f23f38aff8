#pragma once

namespace vlm {

// The processors this process may run on (its affinity, where the system tells it), at least 1.
unsigned usable_cpus();

}  // namespace vlm
