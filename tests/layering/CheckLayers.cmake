# Fails when a source file of src/ or server/ includes a folder its layer may not use.
#   cmake -DROOT=<source tree> -P CheckLayers.cmake
# Every include of our own names its folder from src/ ("protocol/uIndyClient.h"); the server's
# own headers are named bare. The table below is the one in the architecture guide.

cmake_policy(SET CMP0057 NEW) # if(... IN_LIST ...)
# The QtCore part of web: what the server and the client core may use of it.
set(web_core web/PubFuns.h web/WebURLUnit.h)
set(core platform/core base protocol data transfer)

set(allowed_platform/core platform/core)
set(allowed_platform/gui platform/core platform/gui)
set(allowed_base platform/core base)
set(allowed_protocol platform/core base protocol)
set(allowed_data platform/core base protocol data)
set(allowed_transfer platform/core base protocol data transfer)
set(allowed_webcore platform/core base data/uDataManage.h ${web_core})
set(allowed_webpanel ${allowed_webcore} platform/gui web)
set(allowed_client ${core} ${web_core} client)
set(allowed_ui ${core} platform/gui web client ui)
set(allowed_declseek platform/core platform/gui declseek)
set(allowed_server platform/core base protocol web/PubFuns.h data/QuestionDataSchema.h
    data/ReferenceClassifications.h)

# The windows get what they need when they are made: none reaches back into the main window.
set(main_window_users src/ui/ufrmMain.cpp src/ui/OrvanaSystem.cpp)

# The layer a file belongs to, from its path under the tree.
function(layer_of path out)
  if(path MATCHES "^server/")
    set(layer server)
  elseif(path MATCHES "^src/(platform/(core|gui))/")
    set(layer ${CMAKE_MATCH_1})
  elseif(path MATCHES "^src/web/(PubFuns|WebURLUnit)\\.")
    set(layer webcore)
  elseif(path MATCHES "^src/web/")
    set(layer webpanel)
  elseif(path MATCHES "^src/([a-z]+)/")
    set(layer ${CMAKE_MATCH_1})
  else()
    message(FATAL_ERROR "${path}: a folder the layering rules do not know")
  endif()
  set(${out} ${layer} PARENT_SCOPE)
endfunction()

# True when INCLUDE is one of ALLOWED: a folder ("protocol") or a single header ("web/PubFuns.h").
function(is_allowed include allowed out)
  foreach(entry IN LISTS allowed)
    if(include STREQUAL entry OR include MATCHES "^${entry}/[^/]+$")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources RELATIVE ${ROOT} ${ROOT}/src/*.h ${ROOT}/src/*.cpp
     ${ROOT}/server/*.h ${ROOT}/server/*.cpp)
set(faults 0)
foreach(source IN LISTS sources)
  layer_of(${source} layer)
  file(STRINGS ${ROOT}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]+\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\".*" "\\1" include "${line}")
    if(layer STREQUAL "server" AND NOT include MATCHES "/")
      get_filename_component(dir ${source} DIRECTORY)
      if(EXISTS ${ROOT}/${dir}/${include})
        continue()
      endif()
    endif()
    is_allowed("${include}" "${allowed_${layer}}" ok)
    if(NOT ok)
      message("${source}: includes \"${include}\", which the layer ${layer} may not use")
      math(EXPR faults "${faults} + 1")
    endif()
    if(include STREQUAL "ui/ufrmMain.h" AND NOT source IN_LIST main_window_users)
      message("${source}: includes the main window, which only the program entry builds")
      math(EXPR faults "${faults} + 1")
    endif()
  endforeach()
endforeach()

list(LENGTH sources count)
if(faults GREATER 0)
  message(FATAL_ERROR "${faults} include(s) break the layering")
endif()
message("layering: ${count} files checked, every include allowed")
