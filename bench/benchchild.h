// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>
#include <vector>

// A new process of the benchmark program that does one measured piece of work and prints its
// figures on one line: what the program does once at start-up pays for memory it touches first,
// which a loop in a warm process would reuse.
bool IsBenchChild(int argc, char** argv);
// The child's jobs, known by name; a job returns its figures.
using TBenchChildJob = std::function<std::vector<double>(const std::vector<std::string>& args)>;
bool RegisterBenchChild(const std::string& name, TBenchChildJob job);
int RunBenchChild(int argc, char** argv);

// Starts the benchmark program running job Name with Args and returns the numbers of the
// line it printed; empty when it failed.
std::vector<double> RunInBenchChild(const std::string& name, const std::vector<std::string>& args);
