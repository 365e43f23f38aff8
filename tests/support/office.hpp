#pragma once
// Converting a written file with LibreOffice headless, to prove that a real office program opens it.
#include <optional>
#include <string>

namespace vlm::test {

// True when soffice is on PATH.
bool have_office();
// True when the spreadsheet component sits beside soffice: without it no workbook opens at all.
bool have_office_calc();

// Converts `in` to `fmt` (a --convert-to value such as "odt" or "txt:Text") into `outdir`, with a
// private user profile so parallel runs never share one, and stops the converter after
// `timeout_s` seconds. Returns the path of the converted file, or none when no file was produced.
std::optional<std::string> convert_with_office(const std::string& in, const std::string& fmt,
                                               const std::string& outdir, int timeout_s = 120);

}  // namespace vlm::test
