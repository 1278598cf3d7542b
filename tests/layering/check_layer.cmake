# SPDX-License-Identifier: Apache-2.0
# One folder's library of the plug-in, compiled as the build compiles it: every header of the
# folders it may include preprocesses with its include path, and an include of any other folder's
# header fails for want of the file. Run by ctest (tests/layering/CMakeLists.txt):
#   cmake -DCOMPILER=... -DINCLUDES=DIR|DIR... -DSOURCE_DIR=... -DWORK=... -DLAYER=FOLDER
#         -DALLOWED=FOLDER|... -DFORBIDDEN=FOLDER|... -P check_layer.cmake
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" includes "${INCLUDES}")
string(REPLACE "|" ";" allowed "${ALLOWED}")
string(REPLACE "|" ";" forbidden "${FORBIDDEN}")
set(flags "")
foreach(dir ${includes})
  list(APPEND flags "-I${dir}")
endforeach()
file(MAKE_DIRECTORY ${WORK})

set(failures "")
foreach(folder ${allowed} ${forbidden})
  file(GLOB headers RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/*.h)
  if(NOT headers)
    message(FATAL_ERROR "${folder}/ has no header to include")
  endif()
  set(probe ${WORK}/${LAYER}-includes-${folder}.cpp)
  set(text "")
  foreach(header ${headers})
    string(APPEND text "#include \"${header}\"\n")
  endforeach()
  file(WRITE ${probe} "${text}")
  execute_process(COMMAND ${COMPILER} -std=c++17 -E ${flags} ${probe} -o ${probe}.i
    RESULT_VARIABLE status ERROR_VARIABLE errors)
  list(GET headers 0 first)
  if(folder IN_LIST allowed)
    if(NOT status EQUAL 0)
      string(APPEND failures "${LAYER}/ may include ${folder}/, but its headers do not compile "
        "with the library's include path:\n${errors}\n")
    endif()
  elseif(status EQUAL 0)
    string(APPEND failures "${LAYER}/ may not include ${folder}/, yet its headers compile "
      "with the library's include path\n")
  elseif(NOT errors MATCHES "${first}: No such file or directory" AND
         NOT errors MATCHES "'${first}' file not found")
    string(APPEND failures "${LAYER}/ including ${folder}/ failed, but not for want of "
      "${first}:\n${errors}\n")
  else()
    message(STATUS "${LAYER}/: #include \"${first}\" fails as it should")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "${LAYER}/ includes ${ALLOWED} and nothing else of the plug-in")
