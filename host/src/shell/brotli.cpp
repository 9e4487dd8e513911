/*
 * Inflates a whole stream in one call into a string allocated at the expected length, and fails
 * unless the stream fills it exactly.
 */
#include "shell/brotli.hpp"

#include <brotli/decode.h>

namespace vexo::shell {

Result<std::string> brotli_decompress(std::string_view compressed, std::size_t size) {
  std::string out(size, '\0');
  std::size_t written = size;
  auto status = BrotliDecoderDecompress(compressed.size(),
                                        reinterpret_cast<const std::uint8_t*>(compressed.data()),
                                        &written, reinterpret_cast<std::uint8_t*>(out.data()));
  if (status != BROTLI_DECODER_RESULT_SUCCESS) return fail("corrupt embedded asset");
  // A longer stream has already failed above for want of room; this catches a shorter one.
  if (written != size) return fail("embedded asset has the wrong length");
  return out;
}

}  // namespace vexo::shell
