// Runs the fuzz target once on each input file given, or on every file in
// each directory given, so that the committed corpus, and with it every
// input that once found a bug, is a regression test of the plain build.
// When the target ends the program on an input (a difference from the
// model, a crash, a sanitizer's finding), the last line names that input.
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

// Whether a sanitizer runs with the program: GCC says so with macros, Clang
// with __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TABLELOG_SANITIZED
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TABLELOG_SANITIZED
#endif
#endif
#ifdef TABLELOG_SANITIZED
#include <sanitizer/common_interface_defs.h>
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size);

namespace {

// The line that names the input being replayed, made before it runs, since
// a signal handler may do no more than write bytes out.
char replaying[4096];
std::size_t replayingLength = 0;

void NoteInput(const std::filesystem::path& input) {
  const std::string line = "while replaying " + input.string() + "\n";
  replayingLength = std::min(line.size(), sizeof replaying);
  std::memcpy(replaying, line.data(), replayingLength);
}

extern "C" void WriteNote() {
  if (replayingLength == 0) return;
#ifdef _WIN32
  _write(2, replaying, unsigned(replayingLength));
#else
  // Nothing is left to do when even this write fails.
  [[maybe_unused]] const auto written =
      ::write(STDERR_FILENO, replaying, replayingLength);
#endif
}

extern "C" void NoteAndEnd(int signal) {
  WriteNote();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// The target aborts on a difference it finds. A sanitizer reports crashes
// itself and then calls its death callback; without one, crashes are
// caught here too.
void NameInputsThatEndTheProgram() {
  std::signal(SIGABRT, NoteAndEnd);
#ifdef TABLELOG_SANITIZED
  __sanitizer_set_death_callback(WriteNote);
#else
  for (int signal : {SIGSEGV, SIGFPE, SIGILL}) std::signal(signal, NoteAndEnd);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    if (fs::is_directory(argv[i])) {
      for (const auto& entry : fs::directory_iterator(argv[i])) {
        if (entry.is_regular_file()) inputs.push_back(entry.path());
      }
    } else {
      inputs.emplace_back(argv[i]);
    }
  }
  std::sort(inputs.begin(), inputs.end());
  if (inputs.empty()) {
    std::fprintf(stderr, "no inputs to replay\n");
    return 1;
  }
  NameInputsThatEndTheProgram();
  for (const fs::path& input : inputs) {
    std::ifstream in(input, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", input.string().c_str());
      return 1;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    NoteInput(input);
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                           bytes.size());
  }
  replayingLength = 0;  // a leak found at exit belongs to no one input
  std::printf("replayed %zu inputs\n", inputs.size());
  return 0;
}
