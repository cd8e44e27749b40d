// Logs through tablelog's spdlog sink from two loggers: writes sink.htm in
// the current directory.
#include <spdlog/logger.h>

#include <memory>

#include "tablelog/spdlog_sink.h"

int main() {
  try {
    auto sink = std::make_shared<tablelog::html_log_sink_mt>("sink.htm");
    spdlog::logger app("app", sink);
    spdlog::logger db("db", sink);
    app.set_level(spdlog::level::debug);
    app.info("started with {} workers", 4);
    app.debug("settings read from <{}>", "/etc/app.conf");
    db.warn("query took {} ms", 1250);
    db.error("connection lost: \"{}\"", "reset by peer");
    app.critical("giving up after {} retries", 3);
    app.info("state saved & shut down");
  } catch (const spdlog::spdlog_ex&) {
    return 1;
  }
  return 0;
}
