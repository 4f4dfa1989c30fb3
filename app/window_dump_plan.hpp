#pragma once
// The dump action's check of the entry fields and the console arguments it builds from them;
// kept apart from the widgets so that it can be checked without a display.
#include "app/result.hpp"

#include <string>
#include <string_view>
#include <vector>

// The four entry texts as typed and the state of the "No colour" box.
struct DumpFields {
  std::string_view file;
  std::string_view bytes;
  std::string_view offset;
  std::string_view width;
  bool no_colour = true;
};

// Either a refusal, shown as it is, or the arguments for logic_run.
struct DumpPlan {
  bool refused = false;
  Result refusal;      // the error and its rc when refused
  std::string status;  // the status line of a refusal
  std::vector<std::string> args;
};

DumpPlan plan_dump(const DumpFields& fields);
