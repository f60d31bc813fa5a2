# The layers of the code: each folder is a library that may include only
# its own headers and those of the folders it names, directly or through
# them. Each library compiles against an include tree of its own that holds
# links to exactly those headers, so an include that points up (or sideways
# into a folder not named) does not compile. tests/layers/check_layers.py
# checks the same rule over the #include lines, from layers.json.

set(NETROUSE_LAYERS_JSON "")

# netrouse_layer(FOLDER SOURCES file... DEPENDS folder...)
function(netrouse_layer folder)
  cmake_parse_arguments(L "" "" "SOURCES;DEPENDS" ${ARGN})
  string(REPLACE "/" "_" target "netrouse_${folder}")
  set(allowed ${folder})
  foreach(dep ${L_DEPENDS})
    get_property(closure GLOBAL PROPERTY NETROUSE_LAYER_${dep})
    if(NOT DEFINED closure OR closure STREQUAL "")
      message(FATAL_ERROR "layer ${folder}: ${dep} must be declared before it")
    endif()
    list(APPEND allowed ${closure})
  endforeach()
  list(REMOVE_DUPLICATES allowed)
  set_property(GLOBAL PROPERTY NETROUSE_LAYER_${folder} ${allowed})

  # The include tree: a link per header of each allowed folder, and no
  # other file.
  set(root ${CMAKE_BINARY_DIR}/layers/${target})
  file(REMOVE_RECURSE ${root})
  foreach(dir ${allowed})
    file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.h ${CMAKE_SOURCE_DIR}/${dir}/*.inc)
    file(MAKE_DIRECTORY ${root}/${dir})
    foreach(header ${headers})
      get_filename_component(name ${header} NAME)
      file(CREATE_LINK ${header} ${root}/${dir}/${name} SYMBOLIC)
    endforeach()
  endforeach()

  set(deps)
  foreach(dep ${L_DEPENDS})
    string(REPLACE "/" "_" dep_target "netrouse_${dep}")
    list(APPEND deps ${dep_target})
  endforeach()
  if(L_SOURCES)
    add_library(${target} STATIC ${L_SOURCES})
    target_include_directories(${target} PRIVATE ${root})
    target_link_libraries(${target} PUBLIC netrouse_options ${deps})
  else()
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE netrouse_options ${deps})
  endif()

  # The same rule for the include check, as JSON.
  list(TRANSFORM L_DEPENDS PREPEND "\"")
  list(TRANSFORM L_DEPENDS APPEND "\"")
  string(JOIN ", " names ${L_DEPENDS})
  get_property(json GLOBAL PROPERTY NETROUSE_LAYERS_JSON)
  if(json)
    string(APPEND json ",\n")
  endif()
  string(APPEND json "  \"${folder}\": [${names}]")
  set_property(GLOBAL PROPERTY NETROUSE_LAYERS_JSON "${json}")
endfunction()

# Writes layers.json once every layer is declared.
function(netrouse_write_layers)
  get_property(json GLOBAL PROPERTY NETROUSE_LAYERS_JSON)
  file(WRITE ${CMAKE_BINARY_DIR}/layers.json "{\n${json}\n}\n")
endfunction()
