#pragma once
// What the host offers the tests and benchmarks: programs on PATH, cores to
// pin to, and polling until something holds.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace testing_support {

// The path of a program on PATH, or empty.
std::string FindProgram(const std::string& name);
inline bool ToolAvailable(const std::string& name) { return !FindProgram(name).empty(); }

// Two of the cores this process may run on.
std::vector<int> TwoCores();

// Polls condition every 10 ms until it holds or timeout passes.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

}  // namespace testing_support
