// Presses the close button of a program's windows, as a window manager does when its user presses it: sends
// WM_DELETE_WINDOW to every shown top-level window whose _NET_WM_PID is the given process. The hostile walk runs it
// on its own display (no window manager there presses the button). Usage: close_button <pid>
// Exit status: 0 when a window was sent the message, 1 when the process has none, 2 on a usage or display
// failure.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>

static int owned_by(Display* d, Window w, Atom pid_atom, unsigned long pid) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* value = NULL;
  int owned = 0;
  if (XGetWindowProperty(d, w, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &value) == Success &&
      value && type == XA_CARDINAL && format == 32 && count == 1) {
    owned = *(unsigned long*)value == pid;
  }
  if (value) XFree(value);
  return owned;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: close_button <pid>\n");
    return 2;
  }
  const unsigned long pid = strtoul(argv[1], NULL, 10);
  Display* d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "close_button: no display\n");
    return 2;
  }
  Atom pid_atom = XInternAtom(d, "_NET_WM_PID", False);
  Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
  Atom delete_window = XInternAtom(d, "WM_DELETE_WINDOW", False);
  Window root, parent, *children = NULL;
  unsigned int n = 0;
  int sent = 0;
  if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) {
    for (unsigned int i = 0; i < n; ++i) {
      XWindowAttributes shown;
      if (!XGetWindowAttributes(d, children[i], &shown) || shown.map_state != IsViewable) continue;
      if (!owned_by(d, children[i], pid_atom, pid)) continue;
      XEvent e = {0};
      e.xclient.type = ClientMessage;
      e.xclient.window = children[i];
      e.xclient.message_type = protocols;
      e.xclient.format = 32;
      e.xclient.data.l[0] = (long)delete_window;
      e.xclient.data.l[1] = CurrentTime;
      XSendEvent(d, children[i], False, NoEventMask, &e);
      ++sent;
    }
    if (children) XFree(children);
  }
  XSync(d, False);
  XCloseDisplay(d);
  return sent ? 0 : 1;
}
