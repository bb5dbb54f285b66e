#pragma once
// Runs the checker (its path in ZORBELIN_CHECK_TOOL) on a folder and reads its JSON report. A
// checker that does not finish within its deadline is killed, so a reader that waits for ever
// fails the test on the exit status instead of hanging the run.

#include <stdio.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

namespace zorbelin::testing {

// The report, or a discarded value when the output is no JSON; `status` is the exit status,
// -1 when the checker was killed.
inline nlohmann::json RunChecker(const std::filesystem::path& dir, int& status) {
    const std::string command = "timeout -s KILL 20 '" + std::string(ZORBELIN_CHECK_TOOL) +
                                "' --json '" + dir.string() + "'";
    std::FILE* p = ::popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    std::size_t n;
    while (p && (n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    const int raw = p ? ::pclose(p) : -1;
    status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return nlohmann::json::parse(out, nullptr, false);
}

}  // namespace zorbelin::testing
