/*
 * Serves files over loopback HTTP from one background thread. The constructor binds, listens and
 * learns its port before it starts the thread, so clients can connect as soon as it returns. The
 * thread takes one connection at a time, reads the request's head, sends one response and closes,
 * until the destructor sets the stop flag and joins it.
 */
#include "http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace testsupport {

namespace {

void SendAll(int connection, const std::string& bytes) {
  for (std::size_t sent = 0; sent < bytes.size();) {
    // A send may take only part of the bytes, hence the loop; MSG_NOSIGNAL turns a vanished client
    // into an error instead of a SIGPIPE that would end the process.
    const ssize_t done = ::send(connection, bytes.data() + sent,
                                bytes.size() - sent, MSG_NOSIGNAL);
    if (done <= 0) return;
    sent += std::size_t(done);
  }
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The path of "GET /path HTTP/1.1" without its query, its percent-escapes
// decoded to the bytes of a file's name, as file servers do; "" for any
// other request or a broken escape.
std::string RequestedPath(const std::string& request) {
  if (request.rfind("GET /", 0) != 0) return "";
  const std::size_t end = request.find(' ', 4);
  if (end == std::string::npos) return "";
  const std::string target = request.substr(5, end - 5);
  std::string path;
  for (std::size_t i = 0; i < target.size() && target[i] != '?'; ++i) {
    if (target[i] != '%') {
      path += target[i];
      continue;
    }
    // An escape needs two more characters, so "%4" at the end gives -1 and the path is refused;
    // "%41" gives 4 and 1, thus 4 * 16 + 1 = 65, an 'A'.
    const int high = i + 2 < target.size() ? HexValue(target[i + 1]) : -1;
    const int low = high >= 0 ? HexValue(target[i + 2]) : -1;
    if (low < 0) return "";
    path += char(high * 16 + low);
    i += 2;
  }
  return path;
}

}  // namespace

HttpServer::HttpServer(std::filesystem::path served)
    : directory(std::move(served)) {
  listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port is still 0 here, which lets the system choose one; getsockname then reads the choice
  // back into the address.
  if (listener < 0 ||
      ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listener, 16) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) !=
          0) {
    // Read before close, which may change errno.
    error = std::strerror(errno);
    if (listener >= 0) ::close(listener);
    listener = -1;
    return;
  }
  port = ntohs(address.sin_port);
  thread = std::thread([this] { Serve(); });
}

HttpServer::~HttpServer() {
  stopping = true;
  // Joined before the listener closes, since the thread still polls that descriptor; after a
  // failed start there is no thread to join.
  if (thread.joinable()) thread.join();
  if (listener >= 0) ::close(listener);
}

std::string HttpServer::Url(const std::string& name) const {
  return "http://127.0.0.1:" + std::to_string(port) + "/" + name;
}

void HttpServer::Serve() {
  while (!stopping) {
    pollfd ready{listener, POLLIN, 0};
    // The timeout lets an idle loop see the stop flag within about 50 ms.
    if (::poll(&ready, 1, 50) <= 0) continue;
    const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    Answer(connection);
    ::close(connection);
  }
}

void HttpServer::Answer(int connection) const {
  std::string request;
  char chunk[1024];
  while (request.find("\r\n\r\n") == std::string::npos) {
    pollfd ready{connection, POLLIN, 0};
    // The two seconds apply to each wait, not to the whole request; a silent client is dropped
    // without a response.
    if (::poll(&ready, 1, 2000) <= 0) return;
    const ssize_t got = ::recv(connection, chunk, sizeof chunk, 0);
    if (got <= 0) return;
    request.append(chunk, std::size_t(got));
  }
  const std::string name = RequestedPath(request);
  std::ifstream file(directory / name, std::ios::binary);
  if (name.empty() || name.find("..") != std::string::npos || !file) {
    SendAll(connection,
            "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n"
            "Connection: close\r\n\r\n");
    return;
  }
  // Read whole first, because Content-Length goes out ahead of the body.
  const std::string body(std::istreambuf_iterator<char>(file), {});
  SendAll(connection,
          "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
          "Content-Length: " +
              std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
              body);
}

}  // namespace testsupport
