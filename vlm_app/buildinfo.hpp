#pragma once
// The program's version, kept in one place; the window shows it.
namespace vlm::buildinfo {

inline constexpr const char* APP_VERSION = "1.1.29";

}  // namespace vlm::buildinfo
