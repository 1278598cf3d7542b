# SPDX-License-Identifier: Apache-2.0
# The host the plug-in is built against: its contract headers (JOR_HOST_DIR) and what the plug-in
# links (JOR_HOST_LIBRARIES). By default the headers of host/ and the stand-in, libZAVPlatform.
# Another host's are named on the command line, with the stand-in left out:
#   cmake -S . -B build-host -DJOR_BUILD_STANDIN=OFF -DJOR_HOST_DIR=/opt/host/include \
#     -DJOR_HOST_LIBRARIES=/opt/host/lib/libHostPlatform.so
# Gives the target ZAVHost (the headers) and JOR_HOST_LINK (what the plug-in links).

set(JOR_OWN_HOST_DIR ${PROJECT_SOURCE_DIR}/host)
set(JOR_HOST_DIR ${JOR_OWN_HOST_DIR} CACHE PATH
  "Folder of the host's contract headers that the plug-in compiles against")
set(JOR_HOST_LIBRARIES "" CACHE STRING
  "Libraries (files or targets, ;-separated) of the host that the plug-in links; empty: the stand-in")

# The headers that the plug-in includes: a host folder must have every one of them.
set(JOR_HOST_HEADERS
  JORUniSceneQueryServices.h ZAVBaseTypes.h ZAVBaseUnknown.h ZAVDialog.h ZAVFrmEditor.h
  ZAVFrmWindow.h ZAVIAdpPLMIdentificator.h ZAVIBBStreamer.h ZAVIDataStructureFromStream.h
  ZAVIDataStructureToStream.h ZAVIPLMComponent.h ZAVIPLMNavOccurrence.h
  ZAVListValZAVBaseUnknown_var.h ZAVListValZAVUnicodeString.h ZAVMetaClass.h ZAVNavigBox.h
  ZAVPLMExtendedNavigationUnlocker.h ZAVPLMID.h ZAVQODNavPLMServices.h ZAVString.h
  ZAVUNICmdServices.h ZAVUNIModelQueryCB.h ZAVUnicodeString.h ZAVVar.h)

get_filename_component(JOR_HOST_DIR "${JOR_HOST_DIR}" ABSOLUTE)
if(NOT IS_DIRECTORY "${JOR_HOST_DIR}")
  message(FATAL_ERROR "JOR_HOST_DIR: ${JOR_HOST_DIR} is not a folder")
endif()
set(missing "")
foreach(header ${JOR_HOST_HEADERS})
  if(NOT EXISTS "${JOR_HOST_DIR}/${header}")
    list(APPEND missing ${header})
  endif()
endforeach()
if(missing)
  list(JOIN missing " " missing)
  message(FATAL_ERROR "JOR_HOST_DIR: ${JOR_HOST_DIR} lacks the contract headers: ${missing}")
endif()

if(JOR_BUILD_STANDIN)
  # The stand-in implements host/ and nothing else: it cannot stand for another host's headers.
  if(NOT JOR_HOST_DIR STREQUAL JOR_OWN_HOST_DIR)
    message(FATAL_ERROR "JOR_HOST_DIR names another host's headers: build without the stand-in "
      "(-DJOR_BUILD_STANDIN=OFF) and name its libraries in JOR_HOST_LIBRARIES")
  endif()
  if(JOR_HOST_LIBRARIES)
    message(FATAL_ERROR "JOR_HOST_LIBRARIES is set while the stand-in is built: the plug-in "
      "would link both; add -DJOR_BUILD_STANDIN=OFF")
  endif()
  set(JOR_HOST_LINK ZAVPlatform)
else()
  if(NOT JOR_HOST_LIBRARIES)
    message(FATAL_ERROR "JOR_BUILD_STANDIN is OFF: name the host's libraries that the plug-in "
      "links in JOR_HOST_LIBRARIES")
  endif()
  foreach(library ${JOR_HOST_LIBRARIES})
    if(NOT TARGET ${library} AND NOT EXISTS "${library}")
      message(FATAL_ERROR "JOR_HOST_LIBRARIES: ${library} is neither a file nor a target")
    endif()
  endforeach()
  set(JOR_HOST_LINK ${JOR_HOST_LIBRARIES})
  message(STATUS "Plug-in alone, against the host headers of ${JOR_HOST_DIR} and ${JOR_HOST_LIBRARIES}")
endif()

# The host's contract: declarations only. Installed under include/ZAV/, apart from other
# headers: it defines S_OK, HRESULT and IUnknown.
set(JOR_INSTALL_HOST_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/ZAV)
add_library(ZAVHost INTERFACE)
target_include_directories(ZAVHost INTERFACE
  $<BUILD_INTERFACE:${JOR_HOST_DIR}> $<INSTALL_INTERFACE:${JOR_INSTALL_HOST_INCLUDEDIR}>)
target_compile_features(ZAVHost INTERFACE cxx_std_17)
