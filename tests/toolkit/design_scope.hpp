#pragma once
// Test helpers for the process-wide design state and the environment it reads.
#include "runtime/design.hpp"

#include <cstdlib>
#include <optional>
#include <string>

namespace toolkit_test {

inline void set_env(const char* name, const char* value) {
#if defined(_WIN32)
  _putenv_s(name, value == nullptr ? "" : value);
#else
  if (value == nullptr)
    unsetenv(name);
  else
    setenv(name, value, 1);
#endif
}

// Sets a variable for one scope and puts the old value back afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    set_env(name, value);
  }
  ~ScopedEnv() { set_env(name_.c_str(), old_ ? old_->c_str() : nullptr); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Switches the rounded design on or off for one scope, restoring the whole record after.
class ScopedDesign {
 public:
  explicit ScopedDesign(bool enabled) : saved_(xf::design_ref()) {
    xf::design_ref().enabled = enabled;
  }
  ~ScopedDesign() { xf::design_ref() = saved_; }
  ScopedDesign(const ScopedDesign&) = delete;
  ScopedDesign& operator=(const ScopedDesign&) = delete;

 private:
  xf::Design saved_;
};

}  // namespace toolkit_test
