# Reads the includes of the chat folders and fails on one that runs upwards or sideways.
# Run as a test: cmake -DCHAT_DIR=<the chat folder> -P CheckLayers.cmake
#
# The folders stand in layers; a file includes its own folder's files and those of the
# layers below, never one of its own layer's other folders (that would let two folders
# call each other in a circle) nor one above. The tests, benchmarks and fuzz targets sit
# on top of everything and are not read. A folder without a layer here fails the check
# until it is given one.
#   0 peer      the peer layer, the protocol's messages, direct sessions
#   1 im        the IM core, on peer
#   1 server    the chat server, on peer
#   2 codesign  co-design, on im and peer
#   2 voice     voice, on im and peer
#   3 controls  the chat widgets
#   4 windows   the chat windows
cmake_minimum_required(VERSION 3.20)
set(layer_peer 0)
set(layer_im 1)
set(layer_server 1)
set(layer_codesign 2)
set(layer_voice 2)
set(layer_controls 3)
set(layer_windows 4)
set(not_read tests bench fuzz)

if(NOT CHAT_DIR OR NOT IS_DIRECTORY "${CHAT_DIR}")
  message(FATAL_ERROR "CheckLayers: CHAT_DIR is not a folder: '${CHAT_DIR}'")
endif()

file(GLOB_RECURSE sources RELATIVE "${CHAT_DIR}" "${CHAT_DIR}/*.h" "${CHAT_DIR}/*.cpp")
list(SORT sources)
set(faults "")
set(read 0)
foreach(source IN LISTS sources)
  if(NOT source MATCHES "^([^/]+)/")
    continue() # a file of the chat folder itself (none holds code)
  endif()
  set(folder ${CMAKE_MATCH_1})
  if(folder IN_LIST not_read)
    continue()
  endif()
  if(NOT DEFINED layer_${folder})
    list(APPEND faults "chat/${source}: the folder chat/${folder} has no layer in CheckLayers.cmake")
    continue()
  endif()
  math(EXPR read "${read} + 1")
  file(STRINGS "${CHAT_DIR}/${source}" includes REGEX "^[ \t]*#[ \t]*include")
  foreach(include IN LISTS includes)
    if(NOT include MATCHES "#[ \t]*include[ \t]*[\"<]([^\">]+)[\">]")
      continue()
    endif()
    set(path ${CMAKE_MATCH_1})
    if(path MATCHES "\\.\\./")
      list(APPEND faults "chat/${source} includes ${path}: a relative path past its folder")
      continue()
    endif()
    if(NOT path MATCHES "^chat/([^/]+)/")
      continue() # another library's, or the system's
    endif()
    set(target ${CMAKE_MATCH_1})
    if(target STREQUAL folder)
      continue()
    endif()
    if(NOT DEFINED layer_${target})
      list(APPEND faults "chat/${source} includes ${path}: chat/${target} is not a layer of the library")
    elseif(NOT layer_${target} LESS layer_${folder})
      list(APPEND faults "chat/${source} includes ${path}: chat/${folder} (layer ${layer_${folder}}) may include only layers below it")
    endif()
  endforeach()
endforeach()

if(read EQUAL 0)
  message(FATAL_ERROR "CheckLayers: no file of a layer was read under ${CHAT_DIR}")
endif()
if(faults)
  # One line a fault, unwrapped, so that a reader (or a test) can find each whole.
  foreach(fault IN LISTS faults)
    message("${fault}")
  endforeach()
  list(LENGTH faults count)
  message(FATAL_ERROR "CheckLayers: ${count} include(s) against the layers")
endif()
message(STATUS "CheckLayers: ${read} files, every include on a layer below")
