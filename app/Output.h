// Standard output and standard error of collab-host, with every write checked. The first write
// that fails on a stream is remembered with its reason, and that stream is written no more: a
// closed pipe or a full device ends the command with one message, not one per line.
#ifndef CollabHostOutput_h
#define CollabHostOutput_h

#include <string>
#include <string_view>

namespace CollabHost {

enum class Stream { Out, Err };

// Writes the whole text at once, unbuffered; false when the stream has failed, now or before.
bool Put(Stream iStream, std::string_view iText);

// "collab-host: cannot write to standard output: No space left on device" for the first failure
// not reported yet, or "" when there is none; standard output is told before standard error.
std::string TakeOutputFailure();

}  // namespace CollabHost

#endif
