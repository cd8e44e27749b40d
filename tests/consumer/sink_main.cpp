// Logs through tablelog's spdlog sink: writes sink.htm in the current
// directory.
#include <spdlog/logger.h>

#include <memory>

#include "tablelog/spdlog_sink.h"

int main() {
  try {
    spdlog::logger logger(
        "consumer", std::make_shared<tablelog::html_log_sink_mt>("sink.htm"));
    logger.info("packaged <sink> & {}", 1);
    logger.warn("second");
  } catch (const spdlog::spdlog_ex&) {
    return 1;
  }
  return 0;
}
