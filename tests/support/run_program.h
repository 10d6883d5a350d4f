// Starts a program, waits for it, and collects its exit status and output.
#pragma once

#include <string>
#include <vector>

namespace kvtest {

struct ProgramResult {
    int status = -1;  // exit status; -1 when it did not start or did not exit normally
    std::string out, err;
};

// Output goes through files named after capture in the scratch folder; standard input comes
// from stdin_path when it is given. Arguments are UTF-8.
ProgramResult run_program(const std::string& program, const std::vector<std::string>& args,
                          const std::string& capture, const std::string& stdin_path = "");

}  // namespace kvtest
