// A batch of theses checked in one process as the window's batch checks them: each input through
// the engine facade (normalised, checked under the profile when one is given, the report written
// as a Word document), one after another. After each thesis it prints one tab-separated line:
//   index, file, seconds, peak resident KiB so far, resident KiB now, values held
// so that bench/batch.sh can show that a thesis adds nothing the next one pays for.
#include "vlm_app/core/docxutils/readers.hpp"
#include "vlm_app/engine/engine.hpp"
#include "vlm_app/platform/fileio.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

namespace {

long peak_kib() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;  // KiB on Linux
}

long resident_kib() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace

int main(int argc, char** argv) {
    std::string profile, out_dir;
    std::vector<std::string> theses;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--profile" && i + 1 < argc) profile = argv[++i];
        else if (a == "--out" && i + 1 < argc) out_dir = argv[++i];
        else theses.push_back(a);
    }
    if (theses.empty() || out_dir.empty()) {
        std::fprintf(stderr, "usage: batch_check --out DIR [--profile P.json] THESIS.docx...\n");
        return 1;
    }
    int failed = 0;
    for (std::size_t i = 0; i < theses.size(); ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        try {
            const vlm::engine::NormalizedInput in = vlm::engine::normalize_input(theses[i]);
            const std::string report = vlm::engine::run_check(in.path, profile);
            vlm::engine::md_to_docx(report, out_dir + "/" + std::to_string(i + 1) + "_report.docx");
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", theses[i].c_str(), e.what());
            ++failed;
        }
        vlm::engine::cleanup_conv_dirs();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const vlm::docxutils::HeldValues held = vlm::docxutils::held_values();
        std::printf("%zu\t%s\t%.4f\t%ld\t%ld\t%zu\n", i + 1, vlm::fileio::basename(theses[i]).c_str(), s, peak_kib(),
                    resident_kib(), held.values + held.run_props + held.para_props);
        std::fflush(stdout);
    }
    return failed ? 1 : 0;
}
