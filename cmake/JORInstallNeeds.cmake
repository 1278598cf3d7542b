# SPDX-License-Identifier: Apache-2.0
# What the install components program and conformance need in their prefix, checked before they
# install anything when one is installed alone (`cmake --install BUILD --component NAME`): a
# collab-host without the plug-in and the stand-in beside it, or a kit without the stand-in and
# the host's headers, would not start or not build. A whole install lays them all out and is not
# checked. Included before app/ and conformance/, whose rules come after these.
# jor_install_needs(COMPONENT WHAT FILE=COMPONENT...)
function(jor_install_needs component what)
  set(checks "if(CMAKE_INSTALL_COMPONENT)")
  foreach(pair ${ARGN})
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 file)
    list(GET pair 1 needed)
    string(APPEND checks "
  if(NOT EXISTS \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${file}\")
    message(FATAL_ERROR \"${what} needs the component ${needed} in \${CMAKE_INSTALL_PREFIX} \"
      \"(${file} is missing): install it first, cmake --install BUILD --prefix \"
      \"\${CMAKE_INSTALL_PREFIX} --component ${needed}\")
  endif()")
  endforeach()
  string(APPEND checks "\nendif()")
  install(CODE "${checks}" COMPONENT ${component})
endfunction()

if(JOR_BUILD_STANDIN)
  set(lib_suffix ${CMAKE_SHARED_LIBRARY_SUFFIX}.${PROJECT_VERSION_MAJOR})
  set(plugin ${JOR_INSTALL_PRIVATE_LIBDIR}/${CMAKE_SHARED_LIBRARY_PREFIX}JORUniversalCollaboration${lib_suffix})
  set(standin ${JOR_INSTALL_PRIVATE_LIBDIR}/${CMAKE_SHARED_LIBRARY_PREFIX}ZAVPlatform${lib_suffix})
  jor_install_needs(program "collab-host (component program)" ${plugin}=plugin ${standin}=standin)
  jor_install_needs(conformance "the conformance kit (component conformance)" ${standin}=standin
    ${JOR_INSTALL_HOST_INCLUDEDIR}/ZAVBaseUnknown.h=development)
endif()
