#pragma once
// What the buttons and entries do. Each action echoes its result to the console exactly as
// the console front end prints it, then shows it in the view and the two labels.
#include "app/result.hpp"

#include <string>
#include <string_view>

void dump_action();
void selftest_action();
void show_mock(const std::string& status);
void show_result(const Result& r, const std::string& status);
void set_summary(std::string_view text);
