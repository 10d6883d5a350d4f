// The program's commands; each takes the words after its name and returns the exit status.
#pragma once

#include <string>
#include <vector>

namespace kv::plughost {

int run_render(const std::vector<std::string>& words);
int run_animate(const std::vector<std::string>& words);
int run_about(const std::vector<std::string>& words);
int run_ui(const std::vector<std::string>& words);
int run_testcard(const std::vector<std::string>& words);
int run_preview(const std::vector<std::string>& words);

}  // namespace kv::plughost
