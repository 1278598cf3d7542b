// SPDX-License-Identifier: Apache-2.0
// collab-host: the command line of the host program.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "CollabHost.h"
#include "Commands.h"
#include "Output.h"
#include "SessionFileIO.h"

namespace {

using CollabHost::Failure;
using CollabHost::kExitUsage;

// Turns the command line into one command's run and an exit status. main secures the standard
// descriptors and signal handling before Run parses the arguments in one pass, checks them against
// the command and calls it. Bad arguments leave from any depth through Usage, which does not
// return: it throws a Failure that main prints and turns into the status. Output is flushed at the
// end, and a failure to deliver it overrides that status.
[[noreturn]] void Usage(const std::string& iCommand, const std::string& iMessage) {
  const std::string help =
      iCommand.empty() ? "collab-host --help" : "collab-host " + iCommand + " --help";
  throw Failure(kExitUsage,
                (iCommand.empty() ? "" : iCommand + ": ") + iMessage + " (see '" + help + "')");
}

// The N of --width: 10 to 100000.
size_t ParseWidth(const std::string& iCommand, const std::string& iText) {
  constexpr size_t kLeast = 10, kMost = 100000;
  size_t width = 0;
  for (char c : iText) {
    // Testing the value before the next digit is added keeps it at 1000009 or below, so it cannot
    // overflow. Any fault sets 0, which the range test below refuses, as it does an empty text:
    // "12x" goes 1, 12, 0.
    if (c < '0' || c > '9' || width > kMost) {
      width = 0;
      break;
    }
    width = width * 10 + size_t(c - '0');
  }
  if (width < kLeast || width > kMost)
    Usage(iCommand, "--width needs a number from 10 to 100000, not '" + iText + "'");
  return width;
}

// The count of --lazy-children: decimal digits alone, 0 to kMaxLazyChildren.
int LazyChildrenCount(const std::string& iCommand, const std::string& iValue) {
  // Seven digits fit any long, so std::stol cannot throw. Signs, spaces and an empty value fail
  // here and become -1, which the range test refuses.
  bool digits = !iValue.empty() && iValue.size() <= 7;
  for (char c : iValue) digits = digits && c >= '0' && c <= '9';
  const long count = digits ? std::stol(iValue) : -1;
  if (count < 0 || count > CollabHost::kMaxLazyChildren)
    Usage(iCommand, "--lazy-children takes a count of replay ends from 0 to " +
                        std::to_string(CollabHost::kMaxLazyChildren) + ", not '" + iValue + "'");
  return int(count);
}

int Run(const std::vector<std::string>& iArgs) {
  using CollabHost::OptionId;
  CollabHost::Arguments args;
  const CollabHost::Command* command = nullptr;
  bool help = false;
  bool version = false;
  bool optionsEnded = false;
  // Reads command when called, so a message about an option placed before the command carries no
  // command name.
  auto name = [&] { return std::string(command ? command->Name : ""); };
  auto take = [&](const CollabHost::Option& iOption, const std::string& iShown,
                  const std::string& iValue) {
    // An option is judged by the command known so far, which is null for options that come before
    // it.
    if (!CollabHost::TakesOption(iOption, command))
      Usage(name(), "unknown option '" + iShown + "'");
    switch (iOption.Id) {
      case OptionId::Plugin:
        args.Host.PluginPath = iValue;
        break;
      case OptionId::Output:
        args.Output = iValue;
        break;
      case OptionId::Force:
        args.Force = true;
        break;
      case OptionId::Report:
        args.Report = true;
        break;
      case OptionId::Width:
        args.Width = ParseWidth(name(), iValue);
        break;
      case OptionId::LazyChildren:
        args.Host.LazyChildren = LazyChildrenCount(name(), iValue);
        break;
      case OptionId::ExactPaths:
        args.Host.ExactPaths = true;
        break;
      case OptionId::Help:
        help = true;
        break;
      case OptionId::Version:
        version = true;
        break;
    }
  };
  for (size_t at = 0; at < iArgs.size(); ++at) {
    const std::string& arg = iArgs[at];
    // A lone "-" and an empty argument count as words, not options. The first word names the
    // command and later ones are its operands; after "--" even "-x" is an operand.
    if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
      if (optionsEnded || command) {
        args.Operands.push_back(arg);
        continue;
      }
      command = CollabHost::FindCommand(arg);
      if (!command) Usage("", "unknown command '" + arg + "'");
      continue;
    }
    if (arg == "--") {
      if (!command) Usage("", "no command before '--'");
      optionsEnded = true;
      continue;
    }
    // arg[1] exists, since "-" alone was handled above.
    if (arg[1] == '-') {
      // --name, --name=VALUE, --name VALUE.
      const size_t equals = arg.find('=');
      // For "--width=80" the '=' is at 7, so five characters from 2 give "width". Without '=',
      // npos as the length takes the rest.
      const std::string longName = arg.substr(2, equals == std::string::npos ? equals : equals - 2);
      const CollabHost::Option* option = CollabHost::FindLongOption(longName);
      const std::string shown = "--" + longName;
      if (!option) Usage(name(), "unknown option '" + shown + "'");
      std::string value;
      // An '=' settles the value even when nothing follows it: "--width=" passes an empty text on
      // to be refused and does not use up the next argument.
      if (option->Value && equals != std::string::npos) {
        value = arg.substr(equals + 1);
      } else if (option->Value) {
        // Checked before the next argument is looked at, so that an option the command does not
        // take is reported as unknown rather than as lacking a value.
        if (!CollabHost::TakesOption(*option, command))
          Usage(name(), "unknown option '" + shown + "'");
        if (at + 1 >= iArgs.size()) Usage(name(), shown + " needs a value");
        // Taken as it stands, even when it starts with '-'. Advancing at keeps the outer loop from
        // reading it again.
        value = iArgs[++at];
      } else if (equals != std::string::npos) {
        Usage(name(), shown + " takes no value");
      }
      take(*option, shown, value);
      continue;
    }
    // -f, -fo FILE, -oFILE, -o FILE: letters in a row, the first that takes a value ends them.
    for (size_t k = 1; k < arg.size(); ++k) {
      const std::string shown = std::string("-") + arg[k];
      const CollabHost::Option* option = CollabHost::FindShortOption(arg[k]);
      if (!option) Usage(name(), "unknown option '" + shown + "'");
      if (!option->Value) {
        take(*option, shown, "");
        continue;
      }
      // In "-oFILE" the rest of the argument is the value. In "-fo FILE" nothing follows the o, so
      // the next argument is taken.
      std::string value = arg.substr(k + 1);
      if (value.empty()) {
        if (!CollabHost::TakesOption(*option, command))
          Usage(name(), "unknown option '" + shown + "'");
        if (at + 1 >= iArgs.size()) Usage(name(), shown + " needs a value");
        value = iArgs[++at];
      }
      take(*option, shown, value);
      // The remaining letters were the value, not options.
      break;
    }
  }
  // Answered after the whole line is parsed, so a bad option still fails, but before the checks
  // for a command and its operands, so help needs neither. Help wins over version.
  if (help) {
    CollabHost::Put(CollabHost::Stream::Out,
                    command ? CollabHost::CommandHelp(*command) : CollabHost::ProgramHelp());
    return CollabHost::kExitSuccess;
  }
  if (version) {
    CollabHost::Put(CollabHost::Stream::Out, CollabHost::VersionLine());
    return CollabHost::kExitSuccess;
  }
  if (!command) Usage("", "no command given");

  if (args.Operands.size() < command->MinOperands)
    Usage(name(), std::string("missing ") + command->Operand);
  // The operand at index MaxOperands is the first one too many: with a maximum of 2, the third is
  // named.
  if (args.Operands.size() > command->MaxOperands)
    Usage(name(), "unexpected argument '" + args.Operands[command->MaxOperands] + "'");
  if (command->NeedsOutput && args.Output.empty())
    Usage(name(), "missing " + std::string(CollabHost::kOutputSynopsis));
  return command->Run(args);
}

// A standard descriptor that is closed gets a placeholder that cannot be written, so that no file
// the program opens takes its number and receives what was meant for the terminal.
void ReserveStandardDescriptors() {
  // open returns the lowest free number, so going upwards each placeholder lands on the descriptor
  // being filled.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    // Only EBADF means closed; errno is read just when fcntl has failed.
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int placeholder = ::open("/dev/null", O_RDONLY);
    // A placeholder that got another number fills no gap and is closed again.
    if (placeholder >= 0 && placeholder != fd) ::close(placeholder);
  }
}

void Tell(const std::string& iMessage) {
  CollabHost::Put(CollabHost::Stream::Err, "collab-host: " + iMessage + "\n");
}

}  // namespace

int main(int argc, char** argv) {
  // Comes first, before anything else can open a file and be given a standard number.
  ReserveStandardDescriptors();
  // A write past the file size limit fails with EFBIG, which is reported, rather than ending the
  // program with a temporary file left behind.
  ::signal(SIGXFSZ, SIG_IGN);
  CollabHost::RemoveTemporaryFileOnSignals();
  int status = CollabHost::kExitSuccess;
  try {
    // Built inside the try, so that running out of memory here is reported too.
    std::vector<std::string> args(argv + 1, argv + argc);
    status = Run(args);
  } catch (const Failure& failure) {
    Tell(failure.what());
    status = failure.Status();
  } catch (const std::bad_alloc&) {
    // A literal: making a message could fail again.
    CollabHost::Put(CollabHost::Stream::Err, "collab-host: out of memory\n");
    status = kExitUsage;
  } catch (const std::exception& error) {
    // std::bad_alloc is also a std::exception, so its handler has to stand before this one.
    Tell(error.what());
    status = CollabHost::kExitModuleFailure;
  }
  // Buffered output may fail only when it is written out, so the flush precedes the question about
  // failures.
  CollabHost::Flush();
  // Output that did not reach its stream fails the run, whatever the command answered.
  for (std::string failure; !(failure = CollabHost::TakeOutputFailure()).empty();) {
    Tell(failure);
    // Replaces a command's own failing status as well as success.
    status = kExitUsage;
  }
  return status;
}
