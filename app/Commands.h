// SPDX-License-Identifier: Apache-2.0
// The commands of collab-host, one table: each entry's name, operands, help and handler. The
// command line reaches a command only through its entry, and the help texts are built from it.
#ifndef CollabHostCommands_h
#define CollabHostCommands_h

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "CollabHost.h"

namespace CollabHost {

// What the command line gave a command, already checked against its entry.
struct Arguments {
  Options Host;
  std::vector<std::string> Operands;  // between MinOperands and MaxOperands of them
  std::string Output;                 // -o FILE; never empty for a command that needs it
  bool Force = false;                 // -f, --force; only for a command that needs an output
  bool Report = false;                // --report; only for a command that takes it
  size_t Width = 0;                   // --width N; 0 when not given
};

// How a command that needs an output names it in usage lines and messages.
constexpr std::string_view kOutputSynopsis = "-o FILE";

struct Command {
  const char* Name;
  const char* Operand;  // what one operand is called in usage lines and messages
  size_t MinOperands;
  size_t MaxOperands;
  bool NeedsOutput;     // fails without -o/--output FILE
  const char* Summary;  // its lines in the program help, '\n' between them
  const char* Details;  // its own help, after the usage line and before its options
  int (*Run)(const Arguments&);
};

enum class OptionId {
  Plugin,
  Output,
  Force,
  Report,
  Width,
  LazyChildren,
  ExactPaths,
  Help,
  Version
};

// One option, as getopt takes it: "-oFILE", "-o FILE", "--output=FILE", "--output FILE"; short
// flags may share one argument ("-fo FILE").
struct Option {
  OptionId Id;
  char Short;            // '\0' for none
  const char* Long;      // without the dashes
  const char* Value;     // what its value is called, or null for a flag
  const char* Commands;  // the commands that take it, ' ' between them; "*" every command
  bool BeforeCommand;    // also taken before the command
  const char* Help;      // its lines in the helps, '\n' between them
};

const std::vector<Option>& Options();
// The option of that long name or short letter, or null.
const Option* FindLongOption(std::string_view iName);
const Option* FindShortOption(char iLetter);
// Whether iCommand (null: none given yet) takes the option there.
bool TakesOption(const Option& iOption, const Command* iCommand);

const std::vector<Command>& Commands();
// The entry of that name, or null.
const Command* FindCommand(std::string_view iName);

// "share SCENE -o FILE": the name, the operands (optional ones in brackets) and -o FILE.
std::string Synopsis(const Command& iCommand);
// "collab-host --help" and "collab-host COMMAND --help".
std::string ProgramHelp();
std::string CommandHelp(const Command& iCommand);

}  // namespace CollabHost

#endif
