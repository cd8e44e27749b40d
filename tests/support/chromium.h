#ifndef TABLELOG_TESTS_SUPPORT_CHROMIUM_H_
#define TABLELOG_TESTS_SUPPORT_CHROMIUM_H_

#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// Headless Chromium, run as a child process with a fresh profile.
class Chromium {
 public:
  // The browser named by TABLELOG_CHROMIUM, or chromium (or
  // chromium-browser) found on PATH; nullopt when there is none.
  static std::optional<Chromium> Find();

  const std::string& Binary() const { return binary; }

  // Opens `url` and returns what the browser printed on standard output,
  // or nullopt when it could not be run or failed; `errors` then tells why.
  // `extraArguments` come before the URL.
  std::optional<std::string> Run(const std::string& url,
                                 const std::vector<std::string>& extraArguments,
                                 std::string& errors) const;

  // The document at `url` as the browser parsed it, once loaded and its
  // scripts run, serialised.
  std::optional<std::string> DumpDomOf(const std::string& url,
                                       std::string& errors) const {
    return Run(url, {"--dump-dom"}, errors);
  }
  // The same for a file, an absolute path.
  std::optional<std::string> DumpDom(const std::string& file,
                                     std::string& errors) const {
    return DumpDomOf("file://" + file, errors);
  }

 private:
  explicit Chromium(std::string binary) : binary(std::move(binary)) {}
  std::string binary;
};

// True when the environment asks browser tests to fail instead of skipping.
bool BrowserRequired();

// Why a browser test cannot run: what it fails or skips with where Find
// finds no browser.
inline constexpr const char* kNoChromium =
    "no Chromium found: install chromium, or name the browser in "
    "TABLELOG_CHROMIUM";

}  // namespace testsupport

#endif  // TABLELOG_TESTS_SUPPORT_CHROMIUM_H_
