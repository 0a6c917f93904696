# Refuses an #include that runs up a layer: the engine (core, grid, analysis,
# barriers, input, output) sees only itself and GLib, core only itself; the
# command layer also sees the engine; nef-batch sees both; only the windows
# (app, gui, map, treeview) see the toolkit and each other, but for the
# display-free figure headers nef-batch shares with them.
# Usage: cmake -DSOURCE_DIR=<tree> -P CheckLayers.cmake   (fails naming each offence)
cmake_policy(SET CMP0057 NEW)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "CheckLayers: SOURCE_DIR not given")
endif()

set(engine core grid analysis barriers input output)
set(allowed_core core)
foreach(dir grid analysis barriers input output)
  set(allowed_${dir} ${engine})
endforeach()
set(allowed_commands ${engine} commands)
set(allowed_tools ${engine} commands tools)
set(toolkit_free ${engine} commands tools)
# The windows' pictures that need no display (cairo on files): nef-batch
# draws the same figures as the windows save.
set(shared_tools map/figure.h treeview/figure.h)

set(offences "")
foreach(dir ${toolkit_free})
  file(GLOB_RECURSE sources ${SOURCE_DIR}/${dir}/*.cpp ${SOURCE_DIR}/${dir}/*.h)
  foreach(source ${sources})
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*" "\\1" header "${line}")
      file(RELATIVE_PATH where ${SOURCE_DIR} ${source})
      if(header MATCHES "^(gtk|gdk|gdk-pixbuf|pango|cairo)/")
        list(APPEND offences "${where}: ${header} (the toolkit, above ${dir}/)")
      elseif(header MATCHES "^([a-z]+)/")
        # Only the project's own folders; system headers such as sys/ are not layers.
        set(folder ${CMAKE_MATCH_1})
        if(IS_DIRECTORY ${SOURCE_DIR}/${folder} AND NOT folder IN_LIST allowed_${dir}
           AND NOT (dir STREQUAL "tools" AND header IN_LIST shared_tools))
          list(APPEND offences "${where}: ${header} (${folder}/ is above ${dir}/)")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(offences)
  list(JOIN offences "\n  " text)
  message(FATAL_ERROR "Includes that run up a layer:\n  ${text}")
endif()
