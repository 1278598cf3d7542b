// SPDX-License-Identifier: Apache-2.0
// Checked writes to standard output and standard error, straight to the descriptors.
#include "Output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace CollabHost {

namespace {

// Text for standard output gathers in one fixed array and reaches the descriptor through Flush,
// while text for standard error first flushes that array and then goes out at once. WriteAll makes
// the system call for both and records a stream's first failure, after which it refuses that
// stream. TakeOutputFailure turns the record into a message, so a last Flush has to come before
// it: text still held has not met the descriptor yet.
struct StreamState {
  bool Failed = false;
  bool Reported = false;
  int Error = 0;
};

StreamState gStates[2];

// Standard output's buffer: a fixed array, so that writing never allocates.
constexpr size_t kBufferSize = size_t(64) << 10;
char gBuffer[kBufferSize];
size_t gBuffered = 0;

StreamState& StateOf(Stream iStream) {
  return gStates[iStream == Stream::Out ? 0 : 1];
}

const char* NameOf(Stream iStream) {
  return iStream == Stream::Out ? "standard output" : "standard error";
}

bool WriteAll(Stream iStream, std::string_view iText) {
  StreamState& state = StateOf(iStream);
  if (state.Failed) return false;
  const int fd = iStream == Stream::Out ? STDOUT_FILENO : STDERR_FILENO;
  while (!iText.empty()) {
    const ssize_t written = ::write(fd, iText.data(), iText.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      state.Failed = true;
      // A return of 0 sets no errno, so EIO gives the message a reason.
      state.Error = written < 0 ? errno : EIO;
      return false;
    }
    iText.remove_prefix(size_t(written));
  }
  return true;
}

}  // namespace

bool Flush() {
  const std::string_view held(gBuffer, gBuffered);
  // Emptied before the write, so text that fails is dropped, not sent again.
  gBuffered = 0;
  return WriteAll(Stream::Out, held);
}

bool Put(Stream iStream, std::string_view iText) {
  if (iStream == Stream::Err) {
    Flush();
    return WriteAll(Stream::Err, iText);
  }
  if (StateOf(Stream::Out).Failed) return false;
  if (iText.empty()) return true;
  if (gBuffered + iText.size() > kBufferSize && !Flush()) return false;
  // The buffer is empty here: 65536 bytes fit only when nothing is held, and otherwise the line
  // above has flushed.
  if (iText.size() >= kBufferSize) return WriteAll(Stream::Out, iText);
  std::memcpy(gBuffer + gBuffered, iText.data(), iText.size());
  gBuffered += iText.size();
  return true;
}

std::string TakeOutputFailure() {
  for (Stream stream : {Stream::Out, Stream::Err}) {
    StreamState& state = StateOf(stream);
    if (!state.Failed || state.Reported) continue;
    state.Reported = true;
    return std::string("cannot write to ") + NameOf(stream) + ": " + std::strerror(state.Error);
  }
  return "";
}

}  // namespace CollabHost
