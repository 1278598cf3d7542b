# What `cmake --install BUILD --prefix PREFIX` lays out, all of it relative to PREFIX:
#   bin/collab-host                               the host program (app/CMakeLists.txt), and
#   share/man/man1/collab-host.1                  its manual page
#   lib/libJORUniversalCollaboration.so.1         the plug-in, by its SONAME only
#   lib/libZAVPlatform.so.1, lib/libZAVPlatform.so   the stand-in platform
#   include/                                      the host's contract headers
#   include/ZAVPlatform/                          the platform's public headers
#   share/JORUniversalCollaboration/resources/    the message catalogs
#   share/JORUniversalCollaboration/examples/     the sample scenes
#   lib/cmake/JORUniversalCollaboration/          the package: find_package(JORUniversalCollaboration)
include(CMakePackageConfigHelpers)

# A host loads the plug-in by the name of its SONAME; nothing links it, so it has no name link.
install(TARGETS JORUniversalCollaboration LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_SKIP)
set_target_properties(ZAVHost PROPERTIES EXPORT_NAME Host)
set_target_properties(ZAVPlatform PROPERTIES EXPORT_NAME Platform)
install(TARGETS ZAVHost ZAVPlatform EXPORT ZAVTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/host/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/platform/include/
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ZAVPlatform FILES_MATCHING PATTERN "*.h")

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
install(FILES ${JOR_CATALOGS} DESTINATION ${JOR_DATA_SUBDIR}/resources)
install(FILES ${JOR_EXAMPLES} ${PROJECT_SOURCE_DIR}/examples/README.md
  DESTINATION ${JOR_DATA_SUBDIR}/examples)

# The package. ZAV::Host and ZAV::Platform are exported; JOR::UniversalCollaboration, a module
# library that nothing links, is declared by the config file itself.
set(JOR_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/JORUniversalCollaboration)
set(JOR_PLUGIN_FILE ${CMAKE_INSTALL_LIBDIR}/${CMAKE_SHARED_LIBRARY_PREFIX}JORUniversalCollaboration${CMAKE_SHARED_LIBRARY_SUFFIX}.${PROJECT_VERSION_MAJOR})
set(JOR_RESOURCE_SUBDIR ${JOR_DATA_SUBDIR}/resources)
set(JOR_EXAMPLES_SUBDIR ${JOR_DATA_SUBDIR}/examples)
install(EXPORT ZAVTargets NAMESPACE ZAV:: DESTINATION ${JOR_PACKAGE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/JORUniversalCollaborationConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/JORUniversalCollaborationConfig.cmake
  INSTALL_DESTINATION ${JOR_PACKAGE_DIR}
  PATH_VARS JOR_PLUGIN_FILE JOR_RESOURCE_SUBDIR JOR_EXAMPLES_SUBDIR)
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/package/JORUniversalCollaborationConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/JORUniversalCollaborationConfig.cmake
  ${PROJECT_BINARY_DIR}/package/JORUniversalCollaborationConfigVersion.cmake
  DESTINATION ${JOR_PACKAGE_DIR})
