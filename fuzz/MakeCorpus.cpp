// SPDX-License-Identifier: Apache-2.0
// Writes the seed corpora of the fuzz targets from the example scenes: the scenes themselves,
// their sessions as saved bytes and as item sequences (also with the exact-paths trailer), their
// roots' logs, and PLM identifiers. Usage: fuzz_make_corpus OUT_DIR SCENE_FILE...
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "JORExampleTrees.h"
#include "JORModuleSupport.h"
#include "JORStreamItems.h"
#include "JORWorldSupport.h"
#include "ZAVStandInPLM.h"
#include "ZAVStandInScene.h"
#include "ZAVStandInStreamer.h"
#include "ZAVStandInWorld.h"

namespace {

namespace fs = std::filesystem;
using JORSupport::Int;
using JORSupport::Items;
using JORSupport::Text;

fs::path gOut;

void Write(const std::string& iTarget, const std::string& iName, const void* iData, size_t iSize) {
  const fs::path dir = gOut / iTarget;
  fs::create_directories(dir);
  std::ofstream out(dir / iName, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(iData), static_cast<std::streamsize>(iSize));
}

void Write(const std::string& iTarget, const std::string& iName, const std::string& iText) {
  Write(iTarget, iName, iText.data(), iText.size());
}

void WriteSession(const std::string& iName, const Items& iItems) {
  ZAVStandIn::Streamer_var streamer = ZAVStandIn::Streamer::Create();
  JORSupport::WriteItems(*streamer, iItems);
  const std::vector<uint8_t> bytes = streamer->Save();
  Write("session_bytes", iName, bytes.data(), bytes.size());
  for (bool deferred : {false, true}) {
    const std::vector<uint8_t> encoded = JORFuzz::EncodeItems(iItems, deferred);
    Write("item_sequences", iName + (deferred ? "-deferred" : ""), encoded.data(), encoded.size());
  }
}

// Seeds of one scene: its text, its roots' logs, and its session when it can be shared.
bool AddScene(const std::string& iStem, const std::string& iText) {
  ZAVStandIn::Scene scene;
  ZAVStandIn::SceneError error;
  if (!ZAVStandIn::ParseScene(iText, scene, &error)) {
    std::fprintf(stderr, "%s: %s\n", iStem.c_str(), error.ToString().c_str());
    return false;
  }
  Write("scene", iStem + ".scene", iText);
  const std::vector<std::string> logs = JORSupport::RootLogs(scene);
  for (size_t root = 0; root < logs.size(); ++root)
    Write("scene_log", iStem + "-root" + std::to_string(root + 1), logs[root]);
  // A capture that fails writes no session.
  const JORSupport::Shared shared = JORSupport::ShareScene(scene);
  if (shared.Answer == S_OK && !shared.Written.empty()) WriteSession(iStem, shared.Written);
  // The same with the exact-paths trailer, so that the join's read of it is reached.
  const JORSupport::ScopedExactPaths exact;
  const JORSupport::Shared withTrailer = JORSupport::ShareScene(scene);
  if (withTrailer.Answer == S_OK && withTrailer.Written.size() > shared.Written.size())
    WriteSession(iStem + "-exact", withTrailer.Written);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUT_DIR SCENE_FILE...\n", argv[0]);
    return 2;
  }
  gOut = argv[1];
  for (int a = 2; a < argc; ++a) {
    const fs::path path(argv[a]);
    std::ifstream in(path, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!AddScene(path.stem().string(), text)) return 1;
  }
  if (!AddScene("example", JORSupport::kExampleSharedTree)) return 1;

  // Streams at the edges of the layout.
  const Items section = {Int(1), Text("R1"), Int(2), Text("A"), Text("R1"), Int(-1)};
  Items oneLog = {Int(1), Text(JORFuzz::SmallTreeLog(0x08 | 0x20))};
  oneLog.insert(oneLog.end(), section.begin(), section.end());
  WriteSession("one-log", oneLog);
  WriteSession("count-only-max", {Int(INT32_MAX)});
  WriteSession("count-zero", {Int(0), Int(1), Text("R1"), Int(-1)});
  WriteSession("no-expansion-section", {Int(1), Text(JORFuzz::SmallTreeLog(0))});
  WriteSession("empty", {});

  for (uint8_t seed : {0x00, 0x10, 0xF0}) {
    const std::string id = ZAVStandIn::PLMIDText(ZAVStandIn::MakePLMID(seed));
    Write("plmid", "id-" + std::to_string(seed), id);
    std::string upper = id;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    Write("plmid", "upper-" + std::to_string(seed), upper);
  }
  Write("plmid", "short", ZAVStandIn::PLMIDText(ZAVStandIn::MakePLMID(7)).substr(0, 35));
  return 0;
}
