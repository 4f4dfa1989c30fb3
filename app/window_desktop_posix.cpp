#include "app/window_desktop.hpp"

#include <X11/Xatom.h>

#include <climits>
#include <unistd.h>

void join_desktop(Display* display, Window window) {
  char instance[] = "byteowl";
  char class_name[] = "Byteowl";
  XClassHint hint{instance, class_name};
  XSetClassHint(display, window, &hint);

  // _NET_WM_PID is only meaningful together with the machine the process runs on.
  char host[HOST_NAME_MAX + 1] = {};
  if (gethostname(host, sizeof host - 1) != 0) return;
  char* hosts[] = {host};
  XTextProperty machine{};
  if (XStringListToTextProperty(hosts, 1, &machine) == 0) return;
  XSetWMClientMachine(display, window, &machine);
  XFree(machine.value);

  // A format-32 property holds C longs on the client side, whatever their size.
  const long pid = static_cast<long>(getpid());
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
}
