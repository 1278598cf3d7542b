// SPDX-License-Identifier: Apache-2.0
// collab-host and what it comes with: the message catalogs, found beside the program unless
// ZAV_RESOURCE_PATH names a folder, a catalog that cannot be read named on stderr; its version
// and its manual page.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "HostRun.h"

using namespace HostRun;

namespace {

// Both catalog keys and the message frame reach the tests through stderr: a refused share exits
// with 1 and ends its stderr with kFailure, so whatever precedes that line comes from the catalog
// lookup.
class CatalogFolderTest : public HostTest {
 protected:
  // A refused share: the module shows its stream error notification, then answers E_FAIL.
  Result RefusedShare(const std::vector<std::pair<std::string, std::string>>& iEnv) {
    Invocation run;
    run.Args = {"share", kExamples + "refuse.scene", "-o", Path("out")};
    run.Env = iEnv;
    return Run(run);
  }

  const std::string kFailure = "collab-host: " + kExamples +
                               "refuse.scene: StreamDataStructure failed: E_FAIL (0x80004005)\n";
};

TEST_F(CatalogFolderTest, MissingCatalogIsNamedInsteadOfAnEmptyFrame) {
  const std::string folder = Path("no-catalogs");
  Result result = RefusedShare({{"ZAV_RESOURCE_PATH", folder}});
  EXPECT_EQ(result.Status, 1);
  EXPECT_EQ(result.Err, "collab-host: " + folder +
                            "/ZAVEUNIDataStructureToStream.catalog: warning: cannot read the "
                            "message catalog: No such file or directory\n"
                            "collab-host: warning: the notification Stream-Error has no text to "
                            "show\n" +
                            kFailure);
  EXPECT_EQ(OtherEntries({}), std::vector<std::string>());
}

TEST_F(CatalogFolderTest, CatalogWithoutTheKeysGivesNoFrameAndNamesNoFile) {
  fs::create_directory(Path("catalogs"));
  // Readable, but without StreamError.Title and StreamError.Text: the warning about the file must
  // go, the one about the missing text must stay.
  WriteFile(Path("catalogs/ZAVEUNIDataStructureToStream.catalog"), "Other.Key = \"text\";\n");
  Result result = RefusedShare({{"ZAV_RESOURCE_PATH", Path("catalogs")}});
  EXPECT_EQ(result.Status, 1);
  EXPECT_EQ(result.Err,
            std::string("collab-host: warning: the notification Stream-Error has no text to "
                        "show\n") +
                kFailure);
}

TEST_F(CatalogFolderTest, FolderOfTheVariableOrElseTheOneBuiltWithTheProgram) {
  fs::create_directory(Path("catalogs"));
  WriteFile(Path("catalogs/ZAVEUNIDataStructureToStream.catalog"),
            "StreamError.Title = \"Own title\";\nStreamError.Text = \"Own text.\";\n");
  struct Case {
    const char* Name;
    std::vector<std::pair<std::string, std::string>> Env;
    std::string FirstLine;
  } cases[] = {
      {"variable", {{"ZAV_RESOURCE_PATH", Path("catalogs")}}, "+- Own title -"},
      // An empty variable counts as none.
      {"empty variable", {{"ZAV_RESOURCE_PATH", ""}}, "+- Session not shared -"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Result result = RefusedShare(c.Env);
    EXPECT_EQ(result.Status, 1);
    // Stops here on an empty stderr, since the next line indexes the first element.
    ASSERT_FALSE(Lines(result.Err).empty());
    // rfind from position 0 is a prefix test, so the rest of the frame's top border is left open.
    EXPECT_EQ(Lines(result.Err)[0].rfind(c.FirstLine, 0), 0u) << result.Err;
    EXPECT_EQ(Occurrences(result.Err, "warning"), 0u) << result.Err;
  }
}

class ProgramTest : public HostTest {};

// GNU's form: the program, its package and version, then copyright, licence and warranty.
TEST_F(ProgramTest, VersionIsGnuFormOnStandardOutput) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--version"}, {"--version", "demo"}}) {
    Result result = Run(args);
    EXPECT_EQ(result.Status, 0) << result.Err;
    const std::vector<std::string> lines = Lines(result.Out);
    ASSERT_EQ(lines.size(), 5u) << result.Out;
    EXPECT_TRUE(std::regex_match(
        lines[0],
        std::regex("collab-host \\(JORUniversalCollaboration\\) [0-9]+\\.[0-9]+\\.[0-9]+")))
        << lines[0];
    EXPECT_EQ(lines[1].rfind("Copyright (C) ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("License Apache-2.0: ", 0), 0u) << lines[2];
    EXPECT_EQ(lines[4], "There is NO WARRANTY, to the extent permitted by law.");
    EXPECT_EQ(result.Err, "");
  }
  // After a command it is no option of that command.
  Result late = Run({"demo", "--version"});
  EXPECT_EQ(late.Status, 2);
  EXPECT_EQ(late.Out, "");
}

// Every command and option that the help texts list, as the manual page writes it (a "-" is
// "\-" in its source).
TEST_F(ProgramTest, ManualPageNamesEveryCommandAndOptionOfTheHelp) {
  // Reads the page's template from the source tree, not an installed copy.
  std::string page = ReadFile(std::string(JOR_SOURCE_DIR) + "/docs/collab-host.1.in");
  ASSERT_FALSE(page.empty());
  // Group 2 is the name. The separator before it keeps a hyphen inside a word from starting a
  // match, and the N of "--lazy-children N" is left out.
  const std::regex option("(^|[ ,])(--?[a-z][a-z-]*)");
  std::set<std::string> names;
  std::vector<std::string> commands;
  // Adds to names and commands on each call. A set absorbs options that several helps repeat.
  auto collect = [&](const std::string& iHelp) {
    bool inCommands = false;
    for (const std::string& line : Lines(iHelp)) {
      if (line == "commands:") inCommands = true;
      if (line.empty()) inCommands = false;
      // A command stands at column 2: in "  join  text" the next space is at 6, so 6 - 2 = 4
      // characters give "join". Deeper indented continuation lines are passed over.
      if (inCommands && line.size() > 2 && line[0] == ' ' && line[2] != ' ')
        commands.push_back(line.substr(2, line.find(' ', 2) - 2));
      if (line.compare(0, 3, "  -") != 0) continue;
      // Cuts the description off at the first run of three spaces, so options mentioned there are
      // not collected.
      const std::string head = line.substr(0, line.find("   ", 2));
      for (std::sregex_iterator at(head.begin(), head.end(), option), end; at != end; ++at)
        names.insert((*at)[2]);
    }
  };
  Result program = Run({"--help"});
  ASSERT_EQ(program.Status, 0);
  collect(program.Out);
  ASSERT_EQ(commands.size(), 4u) << program.Out;
  // Iterates over a copy because collect may append to commands, which would invalidate the loop's
  // iterators.
  for (const std::string& command : std::vector<std::string>(commands)) {
    Result own = Run({command, "--help"});
    ASSERT_EQ(own.Status, 0) << command;
    collect(own.Out);
    // A paragraph of its own under COMMANDS.
    EXPECT_TRUE(std::regex_search(page, std::regex("\\.TP\n\\.B[IR]? \"?" + command + "[ \"\n]")))
        << command << " has no paragraph in the manual page";
  }
  // Guards against a collect that finds nothing, with which the loop below would pass unrun.
  EXPECT_TRUE(names.count("--plugin") && names.count("--report") && names.count("--version"));
  for (const std::string& name : names) {
    std::string escaped;
    for (char c : name) escaped += c == '-' ? "\\-" : std::string(1, c);
    EXPECT_NE(page.find(escaped), std::string::npos) << name << " is not in the manual page";
  }
  // And the page's OPTIONS list no option that the helps leave out.
  const size_t from = page.find(".SH OPTIONS\n");
  ASSERT_NE(from, std::string::npos);
  // Searching from + 1 skips the section's own heading. If no section follows, the huge count
  // makes substr run to the end of the page.
  const std::string section = page.substr(from, page.find("\n.SH ", from + 1) - from);
  std::set<std::string> listed;
  // Takes the rest of the .B, .BI or .BR line right after a .TP, so options mentioned in running
  // text do not count as listed.
  const std::regex heading("\\.TP\n\\.B[IR]? ([^\n]*)");
  // "\-\-lazy\-children": the hyphens inside a name are escaped too.
  const std::regex escapedOption("\\\\-(\\\\-)?[a-z]([a-z]|\\\\-)*");
  for (std::sregex_iterator at(section.begin(), section.end(), heading), end; at != end; ++at) {
    const std::string line = (*at)[1];
    // Unescapes each match before storing it: "\-\-lazy\-children" becomes "--lazy-children", the
    // form that names holds.
    for (std::sregex_iterator o(line.begin(), line.end(), escapedOption); o != end; ++o)
      listed.insert(std::regex_replace(o->str(), std::regex("\\\\-"), "-"));
  }
  // Equality works both ways: an option from any command's help must also have its heading under
  // OPTIONS, not just appear somewhere in the page.
  EXPECT_EQ(listed, names);
}

}  // namespace
