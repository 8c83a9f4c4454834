// Drops files on a window as a file manager does, through the X drag-and-drop protocol:
//   xdnd_drop WINDOW PATH...
// Exits 0 once the window has taken the drop and said it is finished with it; 1 for a window
// that takes no drops, refuses these or does not answer.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

Display* display;
// Both helpers below that talk to the server use these globals, so main sets them before the first
// message goes out. The target window addresses its replies to source.
Window source, target;

Atom Intern(const char* name) {
  return XInternAtom(display, name, False);
}

// Every message carries source in its first long, which tells the target whom to answer; the
// meaning of the other four depends on the type.
void Send(const char* type, long l1, long l2, long l3, long l4) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.display = display;
  event.xclient.window = target;
  event.xclient.message_type = Intern(type);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(source);
  event.xclient.data.l[1] = l1;
  event.xclient.data.l[2] = l2;
  event.xclient.data.l[3] = l3;
  event.xclient.data.l[4] = l4;
  XSendEvent(display, target, False, NoEventMask, &event);
  XFlush(display);
}

// A path as a file URI: everything but unreserved characters and "/" percent-encoded.
std::string FileUri(const std::string& path) {
  std::string uri = "file://";
  for (unsigned char c : path) {
    // The byte is unsigned because isalnum is undefined for negative values and %02X would print a
    // sign-extended one. A space becomes %20, and a two-byte UTF-8 letter becomes two escapes.
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof(escaped), "%%%02X", c);
      uri += escaped;
    }
  }
  return uri;
}

int Fail(const char* why) {
  std::fprintf(stderr, "xdnd_drop: %s\n", why);
  return 1;
}

// Hands the list to the window that asks for the selection.
void AnswerRequest(const XSelectionRequestEvent& request, const std::string& list) {
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.requestor = request.requestor;
  reply.xselection.selection = request.selection;
  reply.xselection.target = request.target;
  reply.xselection.time = request.time;
  // None tells the requestor that the conversion was refused. It stays for any target but
  // text/uri-list.
  reply.xselection.property = None;
  if (request.target == Intern("text/uri-list") && request.property != None) {
    // The data must be in the property before the notification is sent, since the requestor reads
    // it on that event.
    XChangeProperty(display, request.requestor, request.property, request.target, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(list.data()),
                    static_cast<int>(list.size()));
    reply.xselection.property = request.property;
  }
  XSendEvent(display, request.requestor, False, NoEventMask, &reply);
  XFlush(display);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Fail("usage: xdnd_drop WINDOW PATH...");
  display = XOpenDisplay(nullptr);
  if (display == nullptr) return Fail("no X display");
  target = static_cast<Window>(std::strtoul(argv[1], nullptr, 0));
  std::string list;
  for (int i = 2; i < argc; ++i) list += FileUri(argv[i]) + "\r\n";

  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* aware = nullptr;
  // Xlib hands back format 32 items as longs, hence the read through Atom*. Without the property
  // count stays 0, and the version with it.
  XGetWindowProperty(display, target, Intern("XdndAware"), 0, 1, False, XA_ATOM, &type, &format,
                     &count, &after, &aware);
  const long version = count == 1 ? static_cast<long>(*reinterpret_cast<Atom*>(aware)) : 0;
  if (aware != nullptr) XFree(aware);
  if (version < 3) return Fail("the window takes no drops");

  const Window root = DefaultRootWindow(display);
  source = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
  // Ownership comes before the first message, as the target may ask for the list once it knows of
  // the drag.
  XSetSelectionOwner(display, Intern("XdndSelection"), source, CurrentTime);
  int x = 0, y = 0;
  Window child;
  XWindowAttributes attributes;
  XGetWindowAttributes(display, target, &attributes);
  XTranslateCoordinates(display, target, root, attributes.width / 2, attributes.height / 2, &x, &y,
                        &child);
  // The lower of the two versions is spoken. It travels in the top byte of the second long: 5
  // gives 0x05000000, whose clear low bit says that the types fit in the message itself.
  const long protocol = version < 5 ? version : 5;
  Send("XdndEnter", protocol << 24, static_cast<long>(Intern("text/uri-list")), None, None);
  // Root coordinates are packed with x in the upper half: 104,78 gives 104 * 65536 + 78 = 6815822.
  Send("XdndPosition", 0, static_cast<long>(x) << 16 | y, CurrentTime,
       static_cast<long>(Intern("XdndActionCopy")));

  pollfd connection{ConnectionNumber(display), POLLIN, 0};
  for (int waited = 0; waited < 100;) {
    // Xlib may already hold events that it has read from the socket, which poll would not see, so
    // its queue is checked first.
    if (XPending(display) == 0) {
      // Only a poll that times out counts, so the loop gives up after 100 silent waits of 50 ms,
      // five seconds in all.
      waited += poll(&connection, 1, 50) == 0;
      continue;
    }
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == SelectionRequest) {
      AnswerRequest(event.xselectionrequest, list);
    } else if (event.type == ClientMessage && event.xclient.message_type == Intern("XdndStatus")) {
      if ((event.xclient.data.l[1] & 1) == 0) return Fail("the window refuses the files");
      Send("XdndDrop", 0, CurrentTime, 0, 0);
    } else if (event.type == ClientMessage &&
               event.xclient.message_type == Intern("XdndFinished")) {
      // The success bit exists only from version 5 on; before that the message alone means
      // success.
      return protocol < 5 || (event.xclient.data.l[1] & 1) ? 0 : Fail("the drop was not taken");
    }
  }
  return Fail("the window does not answer");
}
