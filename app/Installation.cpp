// SPDX-License-Identifier: Apache-2.0
// The files of collab-host found relative to the program: an installation has them in the
// folders that its CMake configuration chose, the build tree has the plug-in above the program
// and a copy of the scenes in the same data folder as an installation.
#include "Installation.h"

#include <unistd.h>

#include <filesystem>
#include <initializer_list>
#include <set>

#include "ZAVStandInWorld.h"

namespace CollabHost {

namespace {

// The folder of the running program; "." when the system cannot tell.
std::string ProgramFolder() {
  char self[4096];
  const ssize_t size = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (size <= 0) return ".";
  const std::string program(self, size_t(size));
  const size_t slash = program.rfind('/');
  return slash == std::string::npos ? "." : program.substr(0, slash);
}

// The first of iPaths that exists, else the first; without "." and ".." steps, which are safe to
// take out of a path that starts from the program's folder, free of symbolic links.
std::string FirstExisting(std::initializer_list<std::string> iPaths) {
  std::string found = *iPaths.begin();
  for (const std::string& path : iPaths) {
    if (::access(path.c_str(), F_OK) == 0) {
      found = path;
      break;
    }
  }
  return std::filesystem::path(found).lexically_normal().string();
}

std::string DataFolder() {
  const std::string program = ProgramFolder();
  return FirstExisting(
      {program + "/" COLLAB_HOST_INSTALLED_DATA_DIR, program + "/" COLLAB_HOST_BUILD_DATA_DIR});
}

}  // namespace

std::string VersionLine() {
  return "collab-host (JORUniversalCollaboration) " COLLAB_HOST_VERSION
         "\n"
         "Copyright (C) 2026-2027 the JORUniversalCollaboration authors.\n"
         "License Apache-2.0: Apache License, Version 2.0 "
         "<https://www.apache.org/licenses/LICENSE-2.0>.\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

std::string DefaultPluginPath() {
  const std::string program = ProgramFolder();
  return FirstExisting({program + "/" COLLAB_HOST_PLUGIN_FILE,
                        program + "/" COLLAB_HOST_INSTALLED_LIB_DIR "/" COLLAB_HOST_PLUGIN_FILE,
                        program + "/../" COLLAB_HOST_PLUGIN_FILE});
}

std::string DefaultScenePath() {
  return DataFolder() + "/examples/assembly.scene";
}

std::string CatalogWarnings() {
  static std::set<std::string> named;
  std::string warnings;
  for (const ZAVStandIn::CatalogFailure& failure : ZAVStandIn::CatalogFailures())
    if (named.insert(failure.Path).second)
      warnings += "collab-host: " + failure.Path +
                  ": warning: cannot read the message catalog: " + failure.Reason + "\n";
  return warnings;
}

}  // namespace CollabHost
