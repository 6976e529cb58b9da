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
#                [INTERNAL Header.h...]        headers of the folder that no other layer may
#                                              include (tests may)
#                [MODULE name])                the folder is also built as the loadable module
#                                              lib/trevan/<name>.so (LoadableModule): its
#                                              sources and LIBS only; the layers below it are
#                                              the program's, which trevan_module_host() makes
#                                              available to it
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
  cmake_parse_arguments(L "" "DIR;MODULE" "SOURCES;DEPS;EDGES;LIBS;HEADERS;INTERNAL" ${ARGN})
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
  set_property(GLOBAL PROPERTY TREVAN_LAYER_DEPS_${name} ${L_DEPS})

  if(L_MODULE)
    # The same sources once more, position-independent, as a module that links its own outside
    # libraries and leaves every symbol of ours to the program that loads it: a copy of a
    # layer below inside the module would be a second run loop, a second set of shared objects.
    set(module trevan_module_${L_MODULE})
    add_library(${module} MODULE ${sources})
    target_include_directories(${module} PRIVATE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${module} PRIVATE ${L_LIBS})
    set_target_properties(${module} PROPERTIES PREFIX "" OUTPUT_NAME ${L_MODULE}
                          LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib/trevan)
    add_dependencies(${module} trevan_layer_check)
    set_property(GLOBAL APPEND PROPERTY TREVAN_MODULES ${name})
    set_property(GLOBAL PROPERTY TREVAN_MODULE_TARGET_${name} ${module})
  endif()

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

# The layers `name` stands on, itself included, all the way down.
function(trevan_layer_closure name out)
  set(seen ${${out}})
  if(NOT name IN_LIST seen)
    list(APPEND seen ${name})
    get_property(deps GLOBAL PROPERTY TREVAN_LAYER_DEPS_${name})
    foreach(dep ${deps})
      trevan_layer_closure(${dep} seen)
    endforeach()
  endif()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# A program that loads the modules: it exports its symbols to them and links every object of
# the layers below each module (not only those it uses itself), and building it builds them.
function(trevan_module_host target)
  get_property(modules GLOBAL PROPERTY TREVAN_MODULES)
  set(below "")
  foreach(layer ${modules})
    get_property(deps GLOBAL PROPERTY TREVAN_LAYER_DEPS_${layer})
    foreach(dep ${deps})
      trevan_layer_closure(${dep} below)
    endforeach()
    get_property(module GLOBAL PROPERTY TREVAN_MODULE_TARGET_${layer})
    add_dependencies(${target} ${module})
  endforeach()
  set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
  # The layers' objects themselves: every one is linked, and their archives, which the
  # program's other layers still name, then add nothing twice.
  foreach(layer ${below})
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:trevan_${layer}>)
  endforeach()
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
