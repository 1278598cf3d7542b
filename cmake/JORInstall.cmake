# SPDX-License-Identifier: Apache-2.0
# What `cmake --install BUILD --prefix PREFIX` lays out, all of it relative to PREFIX, by component
# (`--component NAME` installs one alone):
#   plugin       lib/jor-universal-collaboration/libJORUniversalCollaboration.so.1  the plug-in,
#                by its SONAME only
#   standin      lib/jor-universal-collaboration/libZAVPlatform.so.1 (and .so)       the stand-in
#                share/JORUniversalCollaboration/resources/   its message catalogs
#   development  include/ZAV/                          the host's contract headers
#                include/JORUniversalCollaboration/    the plug-in's services header, and in
#                                                      standin/ the stand-in's public headers
#                lib/cmake/JORUniversalCollaboration/  the package: find_package(JORUniversalCollaboration)
#   program      bin/collab-host, share/man/man1/collab-host.1,
#                share/JORUniversalCollaboration/examples/, share/doc/JORUniversalCollaboration/
#                (README.md, LICENSE and the other documents, docs/, the plug-in folders' READMEs,
#                laid out as in the source tree so that their links hold)
#   conformance  bin/zav-host-conformance, share/man/man1/zav-host-conformance.1, the kit's
#                library lib/jor-universal-collaboration/libJORHostConformance.a and header
#                include/JORUniversalCollaboration/JORHostConformance.h, the stand-in's kit host
#                share/JORUniversalCollaboration/conformance/StandInHost.cpp, and the package's
#                JOR::HostConformance
# What each needs besides itself: plugin a host platform library (standin's, or a host's own);
# program plugin and standin; conformance standin and development; development plugin and
# standin. Installing program or conformance alone into a prefix without what they need fails
# before it installs anything, naming the components to add (cmake/JORInstallNeeds.cmake).
# The private library folder keeps the stand-in away from where a host's own platform library
# would be; the programs and the plug-in find it through their RUNPATHs ($ORIGIN based).
# Built against another host (JOR_BUILD_STANDIN=OFF), only plugin and the services header are
# installed.
include(CMakePackageConfigHelpers)

# A host loads the plug-in by the name of its SONAME; nothing links it, so it has no name link.
install(TARGETS JORUniversalCollaboration LIBRARY DESTINATION ${JOR_INSTALL_PRIVATE_LIBDIR}
  COMPONENT plugin NAMELINK_SKIP)
install(FILES ${PROJECT_SOURCE_DIR}/services/JORUniversalCollabServices.h
  DESTINATION ${JOR_INSTALL_INCLUDEDIR} COMPONENT development)
if(NOT JOR_BUILD_STANDIN)
  return()
endif()

set_target_properties(ZAVHost PROPERTIES EXPORT_NAME Host)
set_target_properties(ZAVPlatform PROPERTIES EXPORT_NAME Platform)
install(TARGETS ZAVHost ZAVPlatform EXPORT ZAVTargets
  LIBRARY DESTINATION ${JOR_INSTALL_PRIVATE_LIBDIR} COMPONENT standin
    NAMELINK_COMPONENT development)
install(DIRECTORY ${JOR_HOST_DIR}/ DESTINATION ${JOR_INSTALL_HOST_INCLUDEDIR}
  COMPONENT development FILES_MATCHING PATTERN "*.h")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/platform/include/
  DESTINATION ${JOR_INSTALL_INCLUDEDIR}/standin COMPONENT development FILES_MATCHING PATTERN "*.h")

# The catalogs and sample scenes, installed and also copied into the same place of the build
# tree, where the build's collab-host finds them as the installed one does.
file(GLOB JOR_CATALOGS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/*.catalog)
file(GLOB JOR_EXAMPLES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/*.scene)
set(JOR_DATA_COPIES "")
foreach(file ${JOR_CATALOGS} ${JOR_EXAMPLES})
  get_filename_component(folder ${file} DIRECTORY)
  get_filename_component(folder ${folder} NAME)
  get_filename_component(name ${file} NAME)
  set(copy ${JOR_BUILD_DATA_DIR}/${folder}/${name})
  add_custom_command(OUTPUT ${copy} COMMAND ${CMAKE_COMMAND} -E copy ${file} ${copy}
    DEPENDS ${file} VERBATIM)
  list(APPEND JOR_DATA_COPIES ${copy})
endforeach()
add_custom_target(JORData ALL DEPENDS ${JOR_DATA_COPIES})
install(FILES ${JOR_CATALOGS} DESTINATION ${JOR_DATA_SUBDIR}/resources COMPONENT standin)
install(FILES ${JOR_EXAMPLES} ${PROJECT_SOURCE_DIR}/examples/README.md
  DESTINATION ${JOR_DATA_SUBDIR}/examples COMPONENT program)
# The documents keep the places they have in the source tree, so that no two share a name and
# their relative links resolve (Package.InstalledDocumentsLinksResolve).
file(GLOB JOR_DOCS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
  ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/CONTRIBUTING.md
  ${PROJECT_SOURCE_DIR}/SECURITY.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT program)
install(FILES ${JOR_DOCS} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs COMPONENT program)
foreach(folder registration capture restore services hostaccess)
  install(FILES ${PROJECT_SOURCE_DIR}/${folder}/README.md
    DESTINATION ${CMAKE_INSTALL_DOCDIR}/${folder} COMPONENT program)
endforeach()

# The package. ZAV::Host and ZAV::Platform are exported; JOR::UniversalCollaboration, a module
# library that nothing links, and JOR::CollabServices, the same file as a library to link for
# its exported services, are declared by the config file itself.
set(JOR_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/JORUniversalCollaboration)
set(JOR_PLUGIN_FILE ${JOR_INSTALL_PRIVATE_LIBDIR}/${CMAKE_SHARED_LIBRARY_PREFIX}JORUniversalCollaboration${CMAKE_SHARED_LIBRARY_SUFFIX}.${PROJECT_VERSION_MAJOR})
set(JOR_PLUGIN_SONAME ${CMAKE_SHARED_LIBRARY_PREFIX}JORUniversalCollaboration${CMAKE_SHARED_LIBRARY_SUFFIX}.${PROJECT_VERSION_MAJOR})
set(JOR_STANDIN_FILE ${JOR_INSTALL_PRIVATE_LIBDIR}/${CMAKE_SHARED_LIBRARY_PREFIX}ZAVPlatform${CMAKE_SHARED_LIBRARY_SUFFIX}.${PROJECT_VERSION_MAJOR})
set(JOR_INCLUDE_SUBDIR ${JOR_INSTALL_INCLUDEDIR})
set(JOR_RESOURCE_SUBDIR ${JOR_DATA_SUBDIR}/resources)
set(JOR_EXAMPLES_SUBDIR ${JOR_DATA_SUBDIR}/examples)
set(JOR_CONFORMANCE_SUBDIR ${JOR_DATA_SUBDIR}/conformance)
install(EXPORT ZAVTargets NAMESPACE ZAV:: DESTINATION ${JOR_PACKAGE_DIR} COMPONENT development)
install(EXPORT JORKitTargets NAMESPACE JOR:: DESTINATION ${JOR_PACKAGE_DIR} COMPONENT conformance)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/JORUniversalCollaborationConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/JORUniversalCollaborationConfig.cmake
  INSTALL_DESTINATION ${JOR_PACKAGE_DIR}
  PATH_VARS JOR_PLUGIN_FILE JOR_STANDIN_FILE JOR_INCLUDE_SUBDIR JOR_RESOURCE_SUBDIR
    JOR_EXAMPLES_SUBDIR JOR_CONFORMANCE_SUBDIR)
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/package/JORUniversalCollaborationConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/JORUniversalCollaborationConfig.cmake
  ${PROJECT_BINARY_DIR}/package/JORUniversalCollaborationConfigVersion.cmake
  DESTINATION ${JOR_PACKAGE_DIR} COMPONENT development)
