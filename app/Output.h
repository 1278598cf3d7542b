// SPDX-License-Identifier: Apache-2.0
// Standard output and standard error of collab-host, with every write checked. The first write
// that fails on a stream is remembered with its reason, and that stream is written no more: a
// closed pipe or a full device ends the command with one message, not one per line.
#ifndef CollabHostOutput_h
#define CollabHostOutput_h

#include <string>
#include <string_view>

namespace CollabHost {

enum class Stream { Out, Err };

// Standard output is buffered, so that a tree printed a line at a time costs few writes and no
// more memory than the buffer; a text larger than the buffer goes straight through. Standard
// error is written at once, after what standard output holds, so that both keep their order on
// one terminal. False when the stream has failed, now or before; a buffered text's failure shows
// at the next Flush.
bool Put(Stream iStream, std::string_view iText);

// Writes what standard output holds; false when the stream has failed.
bool Flush();

// "cannot write to standard output: No space left on device" for the first failure not reported
// yet, or "" when there is none; standard output is told before standard error.
std::string TakeOutputFailure();

}  // namespace CollabHost

#endif
