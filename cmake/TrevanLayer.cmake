# One static library per folder of the house. Each call names what the folder may use; the
# same declaration drives both the link line and the include check (cmake/check_layers.py),
# so a folder can only include what it links.
#
#   trevan_layer(NAME DIR folder
#                [SOURCES extra.cpp...]        sources outside the folder that belong to it
#                [DEPS layer...]               layers below it (the folder may include them,
#                                              and what they depend on)
#                [EDGES folder/Header.h...]    single headers of a layer that is not below it;
#                                              the few places where the design needs an
#                                              arrow that does not point down
#                [LIBS target...]              outside libraries, linked privately
#                [HEADERS family...]           outside header families its files may include
#                                              (see TREVAN_GUARDED_HEADERS)
#                [INTERNAL Header.h...])       headers of the folder that no other layer may
#                                              include (tests may)
#
# A new folder (a backend, platform/web) is one more call in the top CMakeLists.txt.

# Outside headers that only the layers naming them may include: family=regex on the path
# written between <>. nlohmann/json.hpp is further kept out of every header (json_fwd.hpp
# is the form for declarations), so that it is compiled only by the files that parse JSON.
set(TREVAN_GUARDED_HEADERS
    "cairo=^cairo"
    "pango=^pango"
    "sdl=^SDL|^SDL2/"
    "json=^nlohmann/"
    "curl=^curl/"
    "litehtml=^litehtml"
    "gumbo=^gumbo"
    "jpeg=^jpeglib"
    "evdev=^libevdev"
    "lo=^lo/"
    "systemd=^systemd/"
    "wayland=^wayland-|-client-protocol\\.h$"
    "xkbcommon=^xkbcommon/"
    "zlib=^zlib\\.h$"
    "avahi=^avahi-"
    CACHE INTERNAL "")

set_property(GLOBAL PROPERTY TREVAN_LAYERS "")

function(trevan_layer name)
  cmake_parse_arguments(L "" "DIR" "SOURCES;DEPS;EDGES;LIBS;HEADERS;INTERNAL" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${L_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX ".*/main\\.cpp$")
  foreach(extra ${L_SOURCES})
    list(APPEND sources ${CMAKE_SOURCE_DIR}/${extra})
  endforeach()
  add_library(trevan_${name} STATIC ${sources})
  target_include_directories(trevan_${name} PUBLIC ${CMAKE_SOURCE_DIR})
  foreach(dep ${L_DEPS})
    target_link_libraries(trevan_${name} PUBLIC trevan_${dep})
  endforeach()
  set(edge_layers "")
  foreach(edge ${L_EDGES})
    get_filename_component(edge_dir ${edge} DIRECTORY)
    list(APPEND edge_layers ${edge_dir})
  endforeach()
  if(L_LIBS)
    target_link_libraries(trevan_${name} PRIVATE ${L_LIBS})
  endif()
  add_dependencies(trevan_${name} trevan_layer_check)

  # The check's table: one line per layer, fields separated by '|'.
  set(extra_rel "")
  foreach(extra ${L_SOURCES})
    get_filename_component(stem ${extra} NAME_WE)
    get_filename_component(extra_dir ${extra} DIRECTORY)
    list(APPEND extra_rel "${extra_dir}/${stem}")
  endforeach()
  string(JOIN "," f_extra ${extra_rel})
  string(JOIN "," f_deps ${L_DEPS})
  string(JOIN "," f_edges ${L_EDGES})
  string(JOIN "," f_headers ${L_HEADERS})
  string(JOIN "," f_internal ${L_INTERNAL})
  set_property(GLOBAL APPEND PROPERTY TREVAN_LAYERS
               "${name}|${L_DIR}|${f_extra}|${f_deps}|${f_edges}|${f_headers}|${f_internal}")
  set_property(GLOBAL APPEND PROPERTY TREVAN_LAYER_EDGE_LINKS "${name}:${edge_layers}")
endfunction()

# After every layer is declared: link the edges (their layers exist only now) and write the
# table for the include check.
function(trevan_layers_done)
  get_property(links GLOBAL PROPERTY TREVAN_LAYER_EDGE_LINKS)
  get_property(layers GLOBAL PROPERTY TREVAN_LAYERS)
  foreach(link ${links})
    string(REPLACE ":" ";" parts "${link}")
    list(GET parts 0 from)
    list(LENGTH parts n)
    if(n GREATER 1)
      list(GET parts 1 dir)
      foreach(layer ${layers})
        string(REPLACE "|" ";" fields "${layer}")
        list(GET fields 0 to)
        list(GET fields 1 to_dir)
        if(to_dir STREQUAL dir)
          target_link_libraries(trevan_${from} PUBLIC trevan_${to})
        endif()
      endforeach()
    endif()
  endforeach()
  string(JOIN "\n" table ${TREVAN_GUARDED_HEADERS})
  string(JOIN "\n" layer_lines ${layers})
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/layers.txt
       CONTENT "[guarded]\n${table}\n[layers]\n${layer_lines}\n")
endfunction()
