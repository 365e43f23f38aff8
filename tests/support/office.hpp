#pragma once
// Converting written files with LibreOffice headless, to prove that a real office program opens them.
#include <optional>
#include <string>
#include <vector>

namespace vlm::test {

// True when soffice is on PATH.
bool have_office();
// No office program, or VLM_SKIP_OFFICE set: the tests that open files in it are skipped.
bool office_skipped();
// True when the spreadsheet component sits beside soffice: without it no workbook opens at all.
bool have_office_calc();

// Converts every file of `inputs` to `fmt` (a --convert-to value such as "odt" or "txt:Text") into
// `outdir` with one start of the converter: its start costs many times what one conversion does, so
// a test converts all its files in one call. Inputs may share a name; the converted files are named
// apart. The converter runs with a user profile of the test run's own, reused from one call to the
// next but never by two calls at once, and is stopped after `timeout_s` seconds (0: a bound that
// grows with the number of files). Returns, in the order of `inputs`, the path of each converted
// file, or none where no file was produced.
std::vector<std::optional<std::string>> convert_all_with_office(const std::vector<std::string>& inputs,
                                                                const std::string& fmt, const std::string& outdir,
                                                                int timeout_s = 0);

// One file: convert_all_with_office({in}, …)[0].
std::optional<std::string> convert_with_office(const std::string& in, const std::string& fmt,
                                               const std::string& outdir, int timeout_s = 0);

}  // namespace vlm::test
