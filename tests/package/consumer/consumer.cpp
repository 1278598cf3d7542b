// SPDX-License-Identifier: Apache-2.0
// Loads the installed plug-in through the platform, as a host does, and prints the classes its
// load entered in the dictionary, the folder of the catalogs the platform reads by default and
// whether it is the package's, and the title of a message from there.
#include <cstdio>
#include <string>

#include "ZAVBaseUnknown.h"
#include "ZAVDialog.h"
#include "ZAVStandIn.h"
#include "ZAVStandInWorld.h"

bool HostOnlyFailed(HRESULT iResult);

int main() {
  if (!HostOnlyFailed(E_FAIL) || HostOnlyFailed(S_OK)) return 1;
  ZAVStandIn::LoadedModule plugin;
  std::string error;
  if (!plugin.Load(PLUGIN, &error)) {
    std::fprintf(stderr, "%s: %s\n", PLUGIN, error.c_str());
    return 1;
  }
  for (const ZAVStandIn::DictionaryEntry& entry : plugin.AddedEntries())
    std::printf("class %s for %s\n", entry.ClassName.c_str(), entry.LateType.c_str());
  std::printf("catalogs %s%s\n", ZAVStandIn::ResourceDir().c_str(),
              ZAVStandIn::ResourceDir() == RESOURCE_DIR ? " (the package's)" : "");
  const ZAVUnicodeString title = ZAVMsgCatalog::BuildMessage(
      ZAVString("ZAVEUNIDataStructureToStream"), ZAVString("StreamError.Title"), nullptr, 0,
      ZAVUnicodeString("no catalog"), nullptr);
  std::printf("title %s\n", title.CastToCharPtr());
  return 0;
}
