// collab-host: the command line of the host program.
#include <cstdio>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <string>
#include <vector>

#include "CollabHost.h"

namespace {

using CollabHost::Failure;
using CollabHost::kExitUsage;

const char kProgramHelp[] =
    "usage: collab-host [--plugin PATH] COMMAND [ARGS]\n"
    "\n"
    "Shares a universal-editor session through the collaboration plug-in and joins it again,\n"
    "on the stand-in platform.\n"
    "\n"
    "commands:\n"
    "  demo [SCENE]          share SCENE (default: the sample scene) and join the result in one\n"
    "                        process; print both trees side by side and a summary\n"
    "  share SCENE -o FILE   open SCENE in a navigation window and capture the session into FILE\n"
    "  join FILE             restore FILE into a new window and print the restored tree\n"
    "  dump FILE             list the items of a session file with their roles\n"
    "\n"
    "options:\n"
    "  --plugin PATH   the plug-in to load (default: libJORUniversalCollaboration.so next to\n"
    "                  the program, else in the folder above it)\n"
    "  -h, --help      this help; 'collab-host COMMAND --help' tells about one command\n"
    "\n"
    "exit status: 0 success; 1 the module answered a failure; 2 a usage error, or a file that\n"
    "cannot be read or written or is not a valid scene or session.\n"
    "environment: ZAV_RESOURCE_PATH, the folder of the message catalogs.\n";

const char kDemoHelp[] =
    "usage: collab-host demo [SCENE]\n"
    "\n"
    "Opens SCENE (default: the sample scene in examples/) in a navigation window, shares it,\n"
    "and joins the captured session in the same process, with deferred replays and a progress\n"
    "display on stderr. Prints the sharing and the restored tree side by side, then a summary:\n"
    "logs replayed, recorded nodes (expanded under expanded parents) and how many of them ended\n"
    "expanded, and every recorded node that did not.\n";

const char kShareHelp[] =
    "usage: collab-host share SCENE -o FILE\n"
    "\n"
    "Opens SCENE (the scene format of docs/scene-format.md) in a navigation window on a new\n"
    "universal editor and captures the session through the plug-in's ZAVIDataStructureToStream.\n"
    "FILE is written only when the capture succeeded, through a temporary file in the same\n"
    "folder that is renamed over it, so an existing FILE is never left half-written.\n"
    "\n"
    "  -o, --output FILE   the session file to write (docs/session-format.md)\n";

const char kJoinHelp[] =
    "usage: collab-host join FILE\n"
    "\n"
    "Restores the session FILE through the plug-in's ZAVIDataStructureFromStream on the\n"
    "data-structure type the file names. Replays end from the event queue, which is pumped\n"
    "with a progress display on stderr until none is pending. The restored navigation tree is\n"
    "printed on stdout in the scene format, ready to be diffed against the shared scene.\n";

const char kDumpHelp[] =
    "usage: collab-host dump FILE\n"
    "\n"
    "Lists the items of the session FILE, one a line: position (from 1), kind (int or text),\n"
    "value (texts quoted, with \\\", \\\\ and \\xHH escapes), and the item's role in the stream:\n"
    "log count, log k, record count, label, end marker. Comment lines (#) give the type and\n"
    "tell when the stream ends early.\n";

struct Command {
  const char* Name;
  const char* Help;
};
const Command kCommands[] = {
    {"demo", kDemoHelp}, {"share", kShareHelp}, {"join", kJoinHelp}, {"dump", kDumpHelp}};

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

int Run(const std::vector<std::string>& iArgs) {
  CollabHost::Options options;
  std::string command;
  std::vector<std::string> operands;
  std::string output;
  bool help = false;
  bool optionsEnded = false;
  for (size_t at = 0; at < iArgs.size(); ++at) {
    const std::string& arg = iArgs[at];
    if (optionsEnded) {
      operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      if (command.empty()) Usage("", "no command before '--'");
      optionsEnded = true;
      continue;
    }
    if (TakeValue(iArgs, at, command, {"--plugin"}, options.PluginPath)) continue;
    if (IsHelp(arg)) {
      help = true;
    } else if (!command.empty() && command == "share" &&
               TakeValue(iArgs, at, command, {"-o", "--output"}, output)) {
    } else if (arg.size() > 1 && arg[0] == '-') {
      Usage(command, "unknown option '" + arg + "'");
    } else if (command.empty()) {
      command = arg;
      bool known = false;
      for (const Command& c : kCommands) known = known || command == c.Name;
      if (!known) {
        command.clear();
        Usage("", "unknown command '" + arg + "'");
      }
    } else {
      operands.push_back(arg);
    }
  }
  if (help) {
    const char* text = kProgramHelp;
    for (const Command& c : kCommands)
      if (command == c.Name) text = c.Help;
    std::fputs(text, stdout);
    return CollabHost::kExitSuccess;
  }
  if (command.empty()) Usage("", "no command given");

  auto expectOperands = [&](size_t iMin, size_t iMax, const char* iWhat) {
    if (operands.size() < iMin) Usage(command, std::string("missing ") + iWhat);
    if (operands.size() > iMax) Usage(command, "unexpected argument '" + operands[iMax] + "'");
  };
  if (command == "demo") {
    expectOperands(0, 1, "SCENE");
    return CollabHost::RunDemo(options,
                               operands.empty() ? CollabHost::DefaultScenePath() : operands[0]);
  }
  if (command == "share") {
    expectOperands(1, 1, "SCENE");
    if (output.empty()) Usage(command, "missing -o FILE");
    return CollabHost::RunShare(options, operands[0], output);
  }
  expectOperands(1, 1, "FILE");
  if (command == "join") return CollabHost::RunJoin(options, operands[0]);
  return CollabHost::RunDump(operands[0]);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    return Run(args);
  } catch (const Failure& failure) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", failure.what());
    return failure.Status();
  } catch (const std::exception& error) {
    std::fflush(stdout);
    std::fprintf(stderr, "collab-host: %s\n", error.what());
    return CollabHost::kExitModuleFailure;
  }
}
