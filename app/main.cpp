// collab-host: the command line of the host program.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <string>
#include <vector>

#include "CollabHost.h"
#include "Commands.h"
#include "Output.h"

namespace {

using CollabHost::Failure;
using CollabHost::kExitUsage;

[[noreturn]] void Usage(const std::string& iCommand, const std::string& iMessage) {
  std::string prefix = iCommand.empty() ? "collab-host" : "collab-host " + iCommand;
  throw Failure(kExitUsage, prefix + ": " + iMessage + " (see '" + prefix + " --help')");
}

bool IsHelp(const std::string& iArg) {
  return iArg == "-h" || iArg == "--help";
}

// Takes the value of an option given as "--name VALUE" or "--name=VALUE"; false when iArgs[ioAt]
// is not that option.
bool TakeValue(const std::vector<std::string>& iArgs, size_t& ioAt, const std::string& iCommand,
               std::initializer_list<const char*> iNames, std::string& oValue) {
  const std::string& arg = iArgs[ioAt];
  for (const char* name : iNames) {
    if (arg == name) {
      if (ioAt + 1 >= iArgs.size()) Usage(iCommand, std::string(name) + " needs a value");
      oValue = iArgs[++ioAt];
      return true;
    }
    std::string withEquals = std::string(name) + "=";
    if (std::strncmp(name, "--", 2) == 0 && arg.compare(0, withEquals.size(), withEquals) == 0) {
      oValue = arg.substr(withEquals.size());
      return true;
    }
  }
  return false;
}

// The count of --lazy-children: decimal digits alone, 0 to kMaxLazyChildren.
int LazyChildrenCount(const std::string& iCommand, const std::string& iValue) {
  bool digits = !iValue.empty() && iValue.size() <= 7;
  for (char c : iValue) digits = digits && c >= '0' && c <= '9';
  const long count = digits ? std::stol(iValue) : -1;
  if (count < 0 || count > CollabHost::kMaxLazyChildren)
    Usage(iCommand, "--lazy-children takes a count of replay ends from 0 to " +
                        std::to_string(CollabHost::kMaxLazyChildren) + ", not '" + iValue + "'");
  return int(count);
}

int Run(const std::vector<std::string>& iArgs) {
  CollabHost::Arguments args;
  const CollabHost::Command* command = nullptr;
  bool help = false;
  bool version = false;
  bool optionsEnded = false;
  std::string value;
  auto name = [&] { return std::string(command ? command->Name : ""); };
  for (size_t at = 0; at < iArgs.size(); ++at) {
    const std::string& arg = iArgs[at];
    if (optionsEnded) {
      args.Operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      if (!command) Usage("", "no command before '--'");
      optionsEnded = true;
      continue;
    }
    if (TakeValue(iArgs, at, name(), {"--plugin"}, args.Host.PluginPath)) continue;
    if (IsHelp(arg)) {
      help = true;
    } else if (!command && arg == "--version") {
      version = true;
    } else if (command && command->NeedsOutput &&
               TakeValue(iArgs, at, name(), {"-o", "--output"}, args.Output)) {
    } else if (command && command->NeedsOutput && (arg == "-f" || arg == "--force")) {
      args.Force = true;
    } else if (command && command->TakesReport && arg == "--report") {
      args.Report = true;
    } else if (command && command->TakesLazyChildren &&
               TakeValue(iArgs, at, name(), {"--lazy-children"}, value)) {
      args.Host.LazyChildren = LazyChildrenCount(name(), value);
    } else if (arg.size() > 1 && arg[0] == '-') {
      Usage(name(), "unknown option '" + arg + "'");
    } else if (!command) {
      command = CollabHost::FindCommand(arg);
      if (!command) Usage("", "unknown command '" + arg + "'");
    } else {
      args.Operands.push_back(arg);
    }
  }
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
  if (args.Operands.size() > command->MaxOperands)
    Usage(name(), "unexpected argument '" + args.Operands[command->MaxOperands] + "'");
  if (command->NeedsOutput && args.Output.empty())
    Usage(name(), "missing " + std::string(CollabHost::kOutputSynopsis));
  return command->Run(args);
}

// A standard descriptor that is closed gets a placeholder that cannot be written, so that no file
// the program opens takes its number and receives what was meant for the terminal.
void ReserveStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int placeholder = ::open("/dev/null", O_RDONLY);
    if (placeholder >= 0 && placeholder != fd) ::close(placeholder);
  }
}

}  // namespace

int main(int argc, char** argv) {
  ReserveStandardDescriptors();
  std::vector<std::string> args(argv + 1, argv + argc);
  int status = CollabHost::kExitSuccess;
  try {
    status = Run(args);
  } catch (const Failure& failure) {
    CollabHost::Put(CollabHost::Stream::Err, std::string(failure.what()) + "\n");
    status = failure.Status();
  } catch (const std::exception& error) {
    CollabHost::Put(CollabHost::Stream::Err, std::string("collab-host: ") + error.what() + "\n");
    status = CollabHost::kExitModuleFailure;
  }
  // Output that did not reach its stream fails the run, whatever the command answered.
  for (std::string failure; !(failure = CollabHost::TakeOutputFailure()).empty();) {
    CollabHost::Put(CollabHost::Stream::Err, failure + "\n");
    status = CollabHost::kExitUsage;
  }
  return status;
}
