// A program with global allocation functions of its own, as one that
// tracks its allocations or draws them from a pool has: it marks every block
// it hands out and aborts when asked to free a block without its mark. It
// escapes long texts with the library, a DLL on Windows, and checks the
// results and that every block it made came back to it. Exits 0 when all is
// well.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "tablelog/escape_html.h"

namespace {

// Written before each block this program hands out.
struct alignas(std::max_align_t) BlockMark {
  std::uint64_t mark;
};
constexpr std::uint64_t kMark = 0x746C6F67426C6F63;
std::size_t liveBlocks = 0;

void* Allocate(std::size_t size) noexcept {
  void* raw = std::malloc(sizeof(BlockMark) + size);
  if (raw == nullptr) return nullptr;
  auto* mark = static_cast<BlockMark*>(raw);
  mark->mark = kMark;
  ++liveBlocks;
  return mark + 1;
}

void Free(void* block) noexcept {
  if (block == nullptr) return;
  BlockMark* mark = static_cast<BlockMark*>(block) - 1;
  if (mark->mark != kMark) {
    std::fputs("asked to free a block another allocator made\n", stderr);
    std::abort();
  }
  mark->mark = 0;
  --liveBlocks;
  std::free(mark);
}

void* AllocateOrThrow(std::size_t size) {
  void* block = Allocate(size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

bool Check(bool ok, const char* what) {
  if (!ok) std::fprintf(stderr, "failed: %s\n", what);
  return ok;
}

}  // namespace

void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void operator delete(void* block) noexcept { Free(block); }
void operator delete[](void* block) noexcept { Free(block); }
void operator delete(void* block, std::size_t) noexcept { Free(block); }
void operator delete[](void* block, std::size_t) noexcept { Free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept {
  Free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
  Free(block);
}

int main() {
  const std::size_t blocksBefore = liveBlocks;
  bool ok = true;
  {
    // Far beyond any small-string buffer, so that every string allocates.
    std::string text;
    std::string escaped;
    for (int i = 0; i < 1000; ++i) {
      text += "a<b & 'c' ";
      escaped += "a&lt;b &amp; &#39;c&#39; ";
    }
    ok &= Check(tablelog::EscapeHtml(text) == escaped, "EscapeHtml");

    // A block of the program's own, which growing it must free.
    std::string out(100, 'x');
    ok &= Check(tablelog::AppendEscapedHtml(text, out) &&
                    out == std::string(100, 'x') + escaped,
                "AppendEscapedHtml");
    const std::string before = out;
    ok &= Check(tablelog::AppendEscapedHtml(out, out) &&
                    out == before + tablelog::EscapeHtml(before),
                "AppendEscapedHtml of a string into itself");
  }
  ok &= Check(liveBlocks == blocksBefore,
              "every block the program made came back to it");
  return ok ? 0 : 1;
}
