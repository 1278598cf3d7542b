// collab-host and the message catalogs it comes with: found beside the program unless
// ZAV_RESOURCE_PATH names a folder, and a catalog that cannot be read named on stderr.
#include <gtest/gtest.h>

#include "HostRun.h"

using namespace HostRun;

namespace {

class CatalogFolderTest : public HostTest {
 protected:
  // A refused share: the module shows its stream error notification, then answers E_FAIL.
  Result RefusedShare(const std::vector<std::pair<std::string, std::string>>& iEnv) {
    Invocation run;
    run.Args = {"share", kExamples + "refuse.scene", "-o", Path("out")};
    run.Env = iEnv;
    return Run(run);
  }

  static constexpr const char* kFailure = "StreamDataStructure failed: E_FAIL (0x80004005)\n";
};

TEST_F(CatalogFolderTest, MissingCatalogIsNamedInsteadOfAnEmptyFrame) {
  const std::string folder = Path("no-catalogs");
  Result result = RefusedShare({{"ZAV_RESOURCE_PATH", folder}});
  EXPECT_EQ(result.Status, 1);
  EXPECT_EQ(result.Err, "collab-host: warning: cannot read the message catalog " + folder +
                            "/ZAVEUNIDataStructureToStream.catalog: No such file or directory\n"
                            "collab-host: warning: the notification Stream-Error has no text to "
                            "show\n" +
                            kFailure);
  EXPECT_EQ(OtherEntries({}), std::vector<std::string>());
}

TEST_F(CatalogFolderTest, CatalogWithoutTheKeysGivesNoFrameAndNamesNoFile) {
  fs::create_directory(Path("catalogs"));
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
    ASSERT_FALSE(Lines(result.Err).empty());
    EXPECT_EQ(Lines(result.Err)[0].rfind(c.FirstLine, 0), 0u) << result.Err;
    EXPECT_EQ(Occurrences(result.Err, "warning"), 0u) << result.Err;
  }
}

}  // namespace
