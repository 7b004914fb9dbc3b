// Socket options of the test fakes' listening sockets.
#pragma once

#include <httplib.h>
#include <sys/socket.h>

namespace qv::test {

// The library's default on Linux is SO_REUSEPORT alone. The connections such a server closes first then sit
// in TIME_WAIT without SO_REUSEADDR, and for a minute no other fake (a Node.js or Asio one, which use
// SO_REUSEADDR) can listen on that fixed port. SO_REUSEADDR alone lets every fake listen again at once,
// and a second live listener on the same port still fails.
inline void reuse_address_only(httplib::Server& server) {
  server.set_socket_options([](auto sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
}

}  // namespace qv::test
