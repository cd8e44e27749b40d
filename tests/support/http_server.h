#ifndef TABLELOG_TESTS_SUPPORT_HTTP_SERVER_H_
#define TABLELOG_TESTS_SUPPORT_HTTP_SERVER_H_

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

namespace testsupport {

// A plain HTTP server on 127.0.0.1, at a port the system picks, that serves
// the files of one directory the way many artifact servers do: every file
// as "Content-Type: text/html" with no character set, so that a browser
// learns the encoding only from the document itself. A request names its
// file by the URL's path, percent-escapes decoded. It runs on a thread
// of its own from construction to destruction.
class HttpServer {
 public:
  explicit HttpServer(std::filesystem::path directory);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // False when no socket could be had; `Error` then tells why.
  bool Started() const { return listener >= 0; }
  const std::string& Error() const { return error; }
  // The address of the file `name` in the directory: `name` as a URL's
  // path, percent-encoded where a URL needs it.
  std::string Url(const std::string& name) const;

 private:
  void Serve();
  void Answer(int connection) const;

  std::filesystem::path directory;
  int listener = -1;
  int port = 0;
  std::string error;
  std::atomic<bool> stopping{false};
  std::thread thread;
};

}  // namespace testsupport

#endif  // TABLELOG_TESTS_SUPPORT_HTTP_SERVER_H_
