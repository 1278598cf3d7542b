// SPDX-License-Identifier: Apache-2.0
// What collab-host knows of its installation: its version, and where the files it comes with
// are: the plug-in and the sample scenes, each relative to the program's own file, so that an
// installation or a build folder still finds them once moved elsewhere; and the catalogs that
// could not be read.
#ifndef CollabHostInstallation_h
#define CollabHostInstallation_h

#include <string>

namespace CollabHost {

// What --version prints, in GNU's form: "collab-host (JORUniversalCollaboration) 1.2.3", then the
// copyright, licence and warranty lines.
std::string VersionLine();

// The plug-in (by its SONAME) next to the program, else in the installation's library folder,
// else in the build folder above the program; the first of them when none exists.
std::string DefaultPluginPath();

// The sample scene of the installation's examples/, else of the build tree's copy.
std::string DefaultScenePath();

// One warning line, "collab-host: FILE: warning: ...", for every catalog file that the platform
// could not open and that no earlier call named; "" when there is none. The platform reads the
// catalogs installed with it unless $ZAV_RESOURCE_PATH names a folder (ZAVStandIn::ResourceDir).
std::string CatalogWarnings();

}  // namespace CollabHost

#endif
