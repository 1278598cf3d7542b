// The command table of collab-host and the help texts built from it.
#include "Commands.h"

namespace CollabHost {

namespace {

const char kProgramHead[] =
    "usage: collab-host [--plugin PATH] COMMAND [ARGS]\n"
    "\n"
    "Shares a universal-editor session through the collaboration plug-in and joins it again,\n"
    "on the stand-in platform.\n"
    "\n"
    "commands:\n";

const char kProgramTail[] =
    "\n"
    "options:\n"
    "  --plugin PATH   the plug-in to load, a file name alone from the working folder\n"
    "                  (default: the one installed with the program, or built with it)\n"
    "  -h, --help      this help; 'collab-host COMMAND --help' tells about one command\n"
    "  --version       the program's version\n"
    "\n"
    "exit status: 0 success; 1 the module answered a failure; 2 a usage error, a file that\n"
    "cannot be read or written or is not a valid scene or session, or standard output or\n"
    "standard error that could not be written.\n"
    "environment: ZAV_RESOURCE_PATH, the folder of the message catalogs (default: the one\n"
    "installed with the program, or built with it).\n";

const char kDemoDetails[] =
    "Opens SCENE (default: the sample scene in examples/) in a navigation window, shares it,\n"
    "and joins the captured session in the same process, with deferred replays and a progress\n"
    "display on stderr. Prints the sharing and the restored tree side by side, then a summary:\n"
    "logs replayed, recorded nodes (expanded under expanded parents) and how many of them ended\n"
    "expanded, every recorded node that did not or that label paths cannot tell apart, and the\n"
    "nodes expanded without a record (the restore report of join --report).\n"
    "\n"
    "  --lazy-children N   join on a host that lists a node's children only N replay ends\n"
    "                      after its expansion was asked for, as join --lazy-children does\n";

const char kShareDetails[] =
    "Opens SCENE (the scene format of docs/scene-format.md) in a navigation window on a new\n"
    "universal editor and captures the session through the plug-in's ZAVIDataStructureToStream.\n"
    "FILE is written only when the capture succeeded. A new or regular FILE is written through a\n"
    "temporary file in the same folder that is renamed over it, so an existing FILE is never\n"
    "left half-written, and keeps its mode (and owner, as root). A symbolic link is followed and\n"
    "its target replaced so. An existing device or FIFO is written to, never replaced (nor is\n"
    "a socket, which cannot be opened).\n"
    "SCENE may be 64 MiB at most, and so may the session.\n"
    "\n"
    "  -o, --output FILE   the session file to write (docs/session-format.md); - for standard\n"
    "                      output, which then gets the session only\n"
    "  -f, --force         replace a read-only FILE; write to standard output on a terminal\n";

const char kJoinDetails[] =
    "Restores the session FILE through the plug-in's ZAVIDataStructureFromStream on the\n"
    "data-structure type the file names. Replays end from the event queue, which is pumped\n"
    "with a progress display on stderr until none is pending. The restored navigation tree is\n"
    "printed on stdout in the scene format, ready to be diffed against the shared scene; labels\n"
    "are escaped so that the tree, shared again, gives the same logs.\n"
    "A replay that the scene-query service ends with a failure is told on stderr as it ends\n"
    "(\"replay 2 of 3 failed: E_FAIL (0x80004005)\") and counted in the last line; the join\n"
    "still exits 0 when the plug-in answered success.\n"
    "FILE - reads the session from standard input.\n"
    "\n"
    "  --report   after the tree, one comment line (#) for every path record of the session:\n"
    "             whether its node ended expanded, and whether label paths cannot tell it\n"
    "             apart (several nodes have its path, or it expanded a node no record\n"
    "             names); then the totals. It needs nothing but the session.\n"
    "  --lazy-children N\n"
    "             restore on a host that lists a node's children only N replay ends\n"
    "             after their node's expansion was asked for (0 to 1000000; 0 lists them\n"
    "             at once): a node the plug-in expands shows no children until N more\n"
    "             replays have ended, so that what lies below it is restored only then.\n";

const char kDumpDetails[] =
    "Lists the items of the session FILE, one a line: position (from 1), kind (int or text),\n"
    "value (texts quoted, with \\\", \\\\ and \\xHH escapes), and the item's role in the stream:\n"
    "log count, log k, record count, label, end marker. Comment lines (#) give the type and\n"
    "tell when the stream ends early. FILE - reads the session from standard input.\n";

// Where a command's summary begins in the program help; a longer synopsis keeps two spaces.
constexpr size_t kSummaryColumn = 24;

int Demo(const Arguments& iArgs) {
  return RunDemo(iArgs.Host, iArgs.Operands.empty() ? DefaultScenePath() : iArgs.Operands[0]);
}
int Share(const Arguments& iArgs) {
  return RunShare(iArgs.Host, iArgs.Operands[0], iArgs.Output, iArgs.Force);
}
int Join(const Arguments& iArgs) {
  return RunJoin(iArgs.Host, iArgs.Operands[0], iArgs.Report);
}
int Dump(const Arguments& iArgs) {
  return RunDump(iArgs.Operands[0]);
}

}  // namespace

const std::vector<Command>& Commands() {
  static const std::vector<Command> kCommands = {
      {"demo", "SCENE", 0, 1, false, false,
       "share SCENE (default: the sample scene) and join the result in one\n"
       "process; print both trees side by side and a summary",
       kDemoDetails, Demo, true},
      {"share", "SCENE", 1, 1, true, false,
       "open SCENE in a navigation window and capture the session into FILE", kShareDetails, Share},
      {"join", "FILE", 1, 1, false, true,
       "restore FILE into a new window and print the restored tree", kJoinDetails, Join, true},
      {"dump", "FILE", 1, 1, false, false, "list the items of a session file with their roles",
       kDumpDetails, Dump},
  };
  return kCommands;
}

const Command* FindCommand(std::string_view iName) {
  for (const Command& command : Commands())
    if (iName == command.Name) return &command;
  return nullptr;
}

std::string Synopsis(const Command& iCommand) {
  std::string synopsis = iCommand.Name;
  for (size_t i = 0; i < iCommand.MaxOperands; ++i)
    synopsis += i < iCommand.MinOperands ? std::string(" ") + iCommand.Operand
                                         : std::string(" [") + iCommand.Operand + "]";
  if (iCommand.NeedsOutput) synopsis += " " + std::string(kOutputSynopsis);
  return synopsis;
}

std::string ProgramHelp() {
  std::string help = kProgramHead;
  for (const Command& command : Commands()) {
    std::string row = "  " + Synopsis(command);
    row += std::string(row.size() + 2 > kSummaryColumn ? 2 : kSummaryColumn - row.size(), ' ');
    std::string_view summary = command.Summary;
    for (;;) {
      const size_t end = summary.find('\n');
      help += row + std::string(summary.substr(0, end)) + "\n";
      if (end == std::string_view::npos) break;
      summary.remove_prefix(end + 1);
      row = std::string(kSummaryColumn, ' ');
    }
  }
  return help + kProgramTail;
}

std::string CommandHelp(const Command& iCommand) {
  return "usage: collab-host " + Synopsis(iCommand) + "\n\n" + iCommand.Details;
}

}  // namespace CollabHost
