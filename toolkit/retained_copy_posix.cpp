#include "toolkit/retained_copy.hpp"

namespace xf {

namespace {

// The server's report on a copy into `pixmap`: GraphicsExpose for each part the window had no
// pixels for, or a single NoExpose when it had them all.
Bool is_copy_report(Display*, XEvent* event, XPointer pixmap) {
  const Drawable target = *reinterpret_cast<const Pixmap*>(pixmap);
  if (event->type == GraphicsExpose) return event->xgraphicsexpose.drawable == target;
  if (event->type == NoExpose) return event->xnoexpose.drawable == target;
  return False;
}

struct ExposureSearch {
  Window window;
  bool found;
};

// Never takes an event out of the queue; only notes whether the window has an exposure there.
Bool note_exposure(Display*, XEvent* event, XPointer search) {
  auto* s = reinterpret_cast<ExposureSearch*>(search);
  if (event->type == Expose && event->xexpose.window == s->window) s->found = true;
  return False;
}

}  // namespace

// A window without backing store has no pixels where another window covers it or where it
// lies off the screen: drawing there is lost, and a copy from there leaves the pixmap as it
// was. The server's report on the copy tells.
bool copy_whole_window(Display* display, Window window, Pixmap pixmap, GC gc, unsigned width,
                       unsigned height) {
  XSetGraphicsExposures(display, gc, True);
  XCopyArea(display, window, pixmap, gc, 0, 0, width, height, 0, 0);
  // After the round trip the report is queued, with every exposure the server sent before it;
  // a copy the server refused has no report and counts as incomplete.
  XSync(display, False);
  bool reported = false;
  bool missing = false;
  XEvent report;
  while (XCheckIfEvent(display, &report, is_copy_report, reinterpret_cast<XPointer>(&pixmap))) {
    reported = true;
    missing = missing || report.type == GraphicsExpose;
  }
  // An exposure means a part of the window came into view after the frame began: the server
  // filled it with the background, and the copy took that instead of the frame.
  ExposureSearch search{window, false};
  XEvent unused;
  XCheckIfEvent(display, &unused, note_exposure, reinterpret_cast<XPointer>(&search));
  return reported && !missing && !search.found;
}

}  // namespace xf
