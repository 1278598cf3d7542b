// Checked writes to standard output and standard error, straight to the descriptors.
#include "Output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace CollabHost {

namespace {

struct StreamState {
  bool Failed = false;
  bool Reported = false;
  int Error = 0;
};

StreamState gStates[2];

StreamState& StateOf(Stream iStream) {
  return gStates[iStream == Stream::Out ? 0 : 1];
}

const char* NameOf(Stream iStream) {
  return iStream == Stream::Out ? "standard output" : "standard error";
}

}  // namespace

bool Put(Stream iStream, std::string_view iText) {
  StreamState& state = StateOf(iStream);
  if (state.Failed) return false;
  const int fd = iStream == Stream::Out ? STDOUT_FILENO : STDERR_FILENO;
  while (!iText.empty()) {
    const ssize_t written = ::write(fd, iText.data(), iText.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      state.Failed = true;
      state.Error = written < 0 ? errno : EIO;
      return false;
    }
    iText.remove_prefix(size_t(written));
  }
  return true;
}

std::string TakeOutputFailure() {
  for (Stream stream : {Stream::Out, Stream::Err}) {
    StreamState& state = StateOf(stream);
    if (!state.Failed || state.Reported) continue;
    state.Reported = true;
    return std::string("collab-host: cannot write to ") + NameOf(stream) + ": " +
           std::strerror(state.Error);
  }
  return "";
}

}  // namespace CollabHost
