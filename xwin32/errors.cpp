#include <atomic>

#include "xwin32/internal.hpp"

namespace {

// Atomic rather than under g_mu: setting a handler must not wait for a drawing thread.
std::atomic<XErrorHandler> g_error_handler{nullptr};

}  // namespace

extern "C" {

// The layer reports failures through return values and never calls the handler.
XErrorHandler XSetErrorHandler(XErrorHandler handler) { return g_error_handler.exchange(handler); }

}  // extern "C"
