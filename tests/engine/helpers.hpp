#pragma once
// Shared pieces of the facade tests: a private temporary folder for the process (conversion
// folders and the fix error log land there), fake engines, and fake converter scripts.
#include "tests/support/fixture.hpp"
#include "vlm_app/engine/engine.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace vlm::test::engine {

// Points the system temporary folder at a fresh folder for the life of the object.
class ScopedTmpdir {
public:
    ScopedTmpdir() {
        if (const char* old = std::getenv("TMPDIR")) old_ = old;
        ::setenv("TMPDIR", dir_.path().c_str(), 1);
    }
    ~ScopedTmpdir() {
        if (old_) ::setenv("TMPDIR", old_->c_str(), 1);
        else ::unsetenv("TMPDIR");
    }
    const std::string& path() const { return dir_.path(); }
    std::string file(const std::string& name) const { return dir_.file(name); }
    // The conversion folders now in the folder, by name.
    std::vector<std::string> conv_dirs() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
            const std::string name = e.path().filename().string();
            if (name.rfind(vlm::engine::CONV_DIR_PREFIX, 0) == 0) out.push_back(e.path().string());
        }
        return out;
    }

private:
    TempDir dir_;
    std::optional<std::string> old_;
};

// Puts a fake in place of an engine for the life of the object.
class FakeEngine {
public:
    FakeEngine(std::string_view module, CommandMain fake)
        : module_(module), previous_(vlm::engine::replace_engine_main(module, fake)) {}
    ~FakeEngine() { vlm::engine::replace_engine_main(module_, previous_); }
    FakeEngine(const FakeEngine&) = delete;
    FakeEngine& operator=(const FakeEngine&) = delete;

private:
    std::string module_;
    CommandMain previous_;
};

inline void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The compound-file signature followed by some filler.
inline std::string ole2_bytes() { return std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0'); }

// An executable /bin/sh script.
inline std::string write_script(const std::string& path, const std::string& body) {
    write_bytes(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
    return path;
}

}  // namespace vlm::test::engine
