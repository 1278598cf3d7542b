// SPDX-License-Identifier: Apache-2.0
// The command and option tables of collab-host and the help texts built from them.
#include "Commands.h"

#include <cstring>

namespace CollabHost {

namespace {

// Ends with the "commands:" heading, since ProgramHelp appends the command rows straight after it.
// Only the general help uses this text; CommandHelp writes its own usage line.
const char kProgramHead[] =
    "usage: collab-host [--plugin PATH] COMMAND [ARGS]\n"
    "\n"
    "Shares a universal-editor session through the collaboration plug-in and joins it again,\n"
    "on the stand-in platform.\n"
    "\n"
    "commands:\n";

// Begins with a newline so that a blank line parts it from the last option row. The three statuses
// repeat the ExitStatus values of CollabHost.h by hand, so a change to that enum needs a change
// here.
const char kProgramTail[] =
    "\n"
    "exit status: 0 success; 1 the module answered a failure; 2 a usage error, a file that\n"
    "cannot be read or written or is not a valid scene or session, standard output or standard\n"
    "error that could not be written, or no memory left. A closed pipe on standard output ends\n"
    "the program by SIGPIPE, as it does other filters; with SIGPIPE ignored, the status is 2.\n"
    "environment: ZAV_RESOURCE_PATH, the folder of the message catalogs (default: the one\n"
    "installed with the program, or built with it); TERM, where \"dumb\" gets progress lines\n"
    "in place of a bar; JOR_COLLAB_EXACT_PATHS, which at \"1\" has share and demo write the\n"
    "exact-paths trailer, as --exact-paths does.\n"
    "More in the manual page collab-host(1), and the scene and session formats in\n"
    "share/doc/JORUniversalCollaboration/ of the installation.\n";

// Like the other details texts, it ends with a newline: CommandHelp adds "\noptions:\n" directly
// behind it, which then shows as one blank line and the heading.
const char kDemoDetails[] =
    "Opens SCENE (default: the sample scene assembly.scene of the installed examples) in a\n"
    "navigation window, shares it, and joins the captured session in the same process, with\n"
    "deferred replays and a progress display on stderr. Prints the sharing and the restored\n"
    "tree side by side, each column cut to half the row (a cut line ends with '>'), then a\n"
    "summary: logs replayed, recorded nodes (expanded under expanded parents) and how many of\n"
    "them ended expanded, every recorded node that did not or that label paths cannot tell\n"
    "apart, and the nodes expanded without a record (the restore report of join --report).\n"
    "The summary says which rule restored the session: exact paths when the capture wrote\n"
    "the exact-paths trailer (--exact-paths), with the recorded nodes not found, else label\n"
    "paths. With --exact-paths the label paths restore of the same session follows, beside\n"
    "the exact one.\n";

// The 64 MiB is typed in here, while LoadScene and RunShare test against kMaxSceneSize and
// kMaxSessionSize; this text has to follow when those constants change.
const char kShareDetails[] =
    "Opens SCENE (the scene format, see collab-host(1)) in a navigation window on a new\n"
    "universal editor and captures the session through the plug-in's ZAVIDataStructureToStream.\n"
    "FILE is written only when the capture succeeded. A new or regular FILE is written through a\n"
    "temporary file in the same folder that is renamed over it, so an existing FILE is never\n"
    "left half-written, and keeps its mode (and owner, as root). A symbolic link is followed and\n"
    "its target replaced so. An existing device or FIFO is written to, never replaced (nor is\n"
    "a socket, which cannot be opened). /dev/stdout, /dev/stderr, /dev/fd/N and\n"
    "/proc/self/fd/N are written through the descriptor they name, as - is.\n"
    "SCENE may be 64 MiB at most, and so may the session.\n";

// The exit status described here comes from RunJoin, which puts failed and unfinished replays into
// its last line but still returns kExitSuccess. Only a thrown Failure ends the join otherwise.
const char kJoinDetails[] =
    "Restores the session FILE through the plug-in's ZAVIDataStructureFromStream on the\n"
    "data-structure type the file names. Replays end from the event queue, which is pumped\n"
    "with a progress display on stderr until none is pending. The restored navigation tree is\n"
    "printed on stdout in the scene format, ready to be diffed against the shared scene; labels\n"
    "are escaped so that the tree, shared again, gives the same logs.\n"
    "The first 10 replays that the scene-query service ends with a failure are told on stderr\n"
    "as they end (\"replay 2 of 3 failed: E_FAIL (0x80004005)\"); all are counted in the last\n"
    "line. The join still exits 0 when the plug-in answered success.\n"
    "FILE - reads the session from standard input.\n";

const char kDumpDetails[] =
    "Lists the items of the session FILE, one a line: position (from 1), kind (int or text),\n"
    "value (texts quoted, with \\\", \\\\ and \\xHH escapes), and the item's role in the stream:\n"
    "log count, log k, record count, label, end marker, and the exact-paths trailer's\n"
    "marker, version, record count, ordinals and end. Comment lines (#) give the type and\n"
    "tell when the stream ends early. FILE - reads the session from standard input.\n";

// Where a command's summary and an option's help begin in the helps; a longer name keeps two
// spaces.
constexpr size_t kSummaryColumn = 24;

// The one command whose table entry allows zero operands, hence the test for an empty list before
// the first operand is read.
int Demo(const Arguments& iArgs) {
  return RunDemo(iArgs.Host, iArgs.Operands.empty() ? DefaultScenePath() : iArgs.Operands[0],
                 iArgs.Width);
}
// Reads the first operand unchecked, as Join and Dump do. The caller must have held the arguments
// to the MinOperands of the table, which is 1 for these three, and must have an output name, which
// NeedsOutput marks as required.
int Share(const Arguments& iArgs) {
  return RunShare(iArgs.Host, iArgs.Operands[0], iArgs.Output, iArgs.Force);
}
int Join(const Arguments& iArgs) {
  return RunJoin(iArgs.Host, iArgs.Operands[0], iArgs.Report);
}
// Passes no host options on: a dump loads no plug-in, which is why "dump" is missing from the
// command list of --plugin.
int Dump(const Arguments& iArgs) {
  return RunDump(iArgs.Operands[0]);
}

// "  -o, --output FILE   text", the text's next lines in its column.
std::string Rows(std::string iHead, std::string_view iText) {
  std::string rows;
  iHead = "  " + iHead;
  for (;;) {
    const size_t end = iText.find('\n');
    // With the indent, "-o, --output FILE" is 19 characters long, so 5 spaces bring the text to
    // column 24. A head of more than 22 gets two spaces instead; without that case the unsigned
    // subtraction would wrap for a head longer than the column.
    rows +=
        iHead +
        std::string(iHead.size() + 2 > kSummaryColumn ? 2 : kSummaryColumn - iHead.size(), ' ') +
        std::string(iText.substr(0, end)) + "\n";
    // The last line has no newline behind it. A text that ended with one would add a row of
    // blanks, so the summaries and option helps in the tables end without it.
    if (end == std::string_view::npos) break;
    iText.remove_prefix(end + 1);
    // Two short of the column, because the padding above adds two again: later lines start at
    // column 24 even when the first line's head ran past it.
    iHead = std::string(kSummaryColumn - 2, ' ');
  }
  return rows;
}

// A Short of '\0' means no letter and a null Value means the option takes no argument, so the
// result ranges from "--report" to "-o, --output FILE".
std::string OptionHead(const Option& iOption) {
  std::string head;
  if (iOption.Short) head = std::string("-") + iOption.Short + ", ";
  head += std::string("--") + iOption.Long;
  if (iOption.Value) head += std::string(" ") + iOption.Value;
  return head;
}

// The length of the "share: " or "demo, join: " that begins an option's help, or 0 when it does
// not begin with command names.
size_t OwnersLength(std::string_view iHelp) {
  const size_t colon = iHelp.find(": ");
  // Owners stand on the first line only. The help of --plugin has its first ": " in the second
  // line, after "(default", and so counts as having none.
  if (colon == std::string_view::npos ||
      iHelp.substr(0, colon).find('\n') != std::string_view::npos)
    return 0;
  // Each name between the commas must be a known command; one unknown word makes the whole prefix
  // ordinary text. For "demo, join: restore" the colon is at 10, both names are found, and the
  // answer is 12, the offset of "restore".
  for (std::string_view names = iHelp.substr(0, colon);;) {
    const size_t comma = names.find(", ");
    if (!FindCommand(names.substr(0, comma))) return 0;
    if (comma == std::string_view::npos) return colon + 2;
    names.remove_prefix(comma + 2);
  }
}

}  // namespace

// Built on the first call and never changed afterwards, so the pointers FindCommand hands out stay
// valid while the program runs. The order here is the order of the rows in the help.
const std::vector<Command>& Commands() {
  static const std::vector<Command> kCommands = {
      {"demo", "SCENE", 0, 1, false,
       "share SCENE (default: the sample scene) and join the result in one\n"
       "process; print both trees side by side and a summary",
       kDemoDetails, Demo},
      {"share", "SCENE", 1, 1, true,
       "open SCENE in a navigation window and capture the session into FILE", kShareDetails, Share},
      {"join", "FILE", 1, 1, false, "restore FILE into a new window and print the restored tree",
       kJoinDetails, Join},
      {"dump", "FILE", 1, 1, false, "list the items of a session file with their roles",
       kDumpDetails, Dump},
  };
  return kCommands;
}

// The function hides the struct of the same name from CollabHost.h: where both are declared, the
// type has to be written "struct Options". The fifth field lists the commands that take the
// option, parted by spaces, with "*" for all and "" for none; the flag after it allows the option
// before a command. The 1000000 in the help of --lazy-children repeats kMaxLazyChildren.
const std::vector<Option>& Options() {
  static const std::vector<Option> kOptions = {
      {OptionId::Plugin, '\0', "plugin", "PATH", "demo share join", true,
       "the plug-in to load, a file name alone from the working folder\n"
       "(default: the one installed with the program, or built with it)"},
      {OptionId::Output, 'o', "output", "FILE", "share", false,
       "share: the session file to write; - for standard output, which then\n"
       "gets the session only"},
      {OptionId::Force, 'f', "force", nullptr, "share", false,
       "share: replace a read-only FILE; write to standard output on a terminal"},
      {OptionId::Report, '\0', "report", nullptr, "join", false,
       "join: after the tree, the rule that restored it (exact paths, with the\n"
       "recorded nodes not found, or label paths), one comment line (#) for\n"
       "every path record of the session: whether its node ended expanded, and\n"
       "whether label paths cannot tell it apart; then the totals. It needs\n"
       "nothing but the session."},
      {OptionId::Width, '\0', "width", "N", "demo", false,
       "demo: the widest row of the two trees, 10 to 100000 columns (default: the\n"
       "terminal's width, or 80)"},
      {OptionId::LazyChildren, '\0', "lazy-children", "N", "demo join", false,
       "demo, join: restore on a host that lists a node's children only N replay\n"
       "ends after their node's expansion was asked for (0 to 1000000; 0 lists\n"
       "them at once): what lies below a node the plug-in expands is restored\n"
       "only once N more replays have ended"},
      {OptionId::ExactPaths, '\0', "exact-paths", nullptr, "demo share", false,
       "demo, share: the capture adds the exact-paths trailer after the end\n"
       "marker (JOR_COLLAB_EXACT_PATHS=1 while it runs), so that a join\n"
       "expands exactly the recorded nodes where siblings share a label;\n"
       "readers without it never read it. demo shows the exact restore\n"
       "next to the label paths one"},
      {OptionId::Help, 'h', "help", nullptr, "*", true,
       "this help; 'collab-host COMMAND --help' tells about one command"},
      {OptionId::Version, '\0', "version", nullptr, "", true, "the program's version"},
  };
  return kOptions;
}

// Takes the name without its dashes and matches it whole: "out" does not find "output". Null when
// there is no such option.
const Option* FindLongOption(std::string_view iName) {
  for (const Option& option : Options())
    if (iName == option.Long) return &option;
  return nullptr;
}

// The test of Short keeps a '\0' letter from matching the first option that has no short form.
const Option* FindShortOption(char iLetter) {
  for (const Option& option : Options())
    if (option.Short && option.Short == iLetter) return &option;
  return nullptr;
}

// A null command asks about the place before the command name, where only BeforeCommand counts.
// Once a command is given that flag plays no part: --version, with its empty list, is then
// refused.
bool TakesOption(const Option& iOption, const Command* iCommand) {
  if (!iCommand) return iOption.BeforeCommand;
  if (std::strcmp(iOption.Commands, "*") == 0) return true;
  // A whole word of the list.
  const std::string list = std::string(" ") + iOption.Commands + " ";
  // The spaces on both sides keep a name from matching inside a longer one, and let the first and
  // last words of the list match too.
  return list.find(std::string(" ") + iCommand->Name + " ") != std::string::npos;
}

const Command* FindCommand(std::string_view iName) {
  for (const Command& command : Commands())
    if (iName == command.Name) return &command;
  return nullptr;
}

// Operands beyond the required minimum are put in brackets: demo, with 0 to 1, gives "demo
// [SCENE]", and join, with exactly 1, gives "join FILE".
std::string Synopsis(const Command& iCommand) {
  std::string synopsis = iCommand.Name;
  for (size_t i = 0; i < iCommand.MaxOperands; ++i)
    synopsis += i < iCommand.MinOperands ? std::string(" ") + iCommand.Operand
                                         : std::string(" [") + iCommand.Operand + "]";
  if (iCommand.NeedsOutput) synopsis += " " + std::string(kOutputSynopsis);
  return synopsis;
}

// Option helps keep their "share: " prefixes here, as this list mixes the options of all commands.
std::string ProgramHelp() {
  std::string help = kProgramHead;
  for (const Command& command : Commands()) help += Rows(Synopsis(command), command.Summary);
  help += "\noptions:\n";
  for (const Option& option : Options()) help += Rows(OptionHead(option), option.Help);
  return help + kProgramTail;
}

std::string CommandHelp(const Command& iCommand) {
  std::string help = "usage: collab-host " + Synopsis(iCommand) + "\n\n" + iCommand.Details;
  help += "\noptions:\n";
  for (const Option& option : Options()) {
    if (!TakesOption(option, &iCommand)) continue;
    // "share: " or "demo, join: " says whose option it is in the program help only.
    std::string_view text = option.Help;
    // Only the first line carries the prefix, so cutting it leaves the later lines and their
    // alignment as they are. A length of 0 cuts nothing.
    text.remove_prefix(OwnersLength(text));
    help += Rows(OptionHead(option), text);
  }
  return help;
}

}  // namespace CollabHost
