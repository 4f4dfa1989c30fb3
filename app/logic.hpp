#pragma once
#include <string>
#include <vector>

// The --logic commands: `words` are the words after "--logic". Prints and returns the status.
int logic_command(const std::vector<std::string>& words);
