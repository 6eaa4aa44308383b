# One static library per folder of src/, linked along the folders' dependency arrows and nothing
# else. Each library compiles against an include root of its own in the build tree, holding links to
# only the folders it may see, so an include of any other folder does not resolve.

# marplune_library(<folder> [DEPENDS <folder>...] [PUBLIC_LIBS <target>...] [PRIVATE_LIBS <target>...])
# builds src/<folder>/ into marplune_<folder>. DEPENDS names the folders it includes; their libraries
# are linked publicly, as their headers appear in this folder's headers. A third-party library whose
# headers this folder's headers include goes in PUBLIC_LIBS, any other in PRIVATE_LIBS, where no
# folder above sees its include paths. Every library is made here, so a build-wide option (a unity
# build, precompiled headers) is applied in this one place.
function(marplune_library folder)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "DEPENDS;PUBLIC_LIBS;PRIVATE_LIBS")
  set(target marplune_${folder})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp)
  add_library(${target} STATIC ${sources})

  # The folders seen: this one, and every folder seen by the ones it depends on. A header may include
  # its dependency's headers, so what a folder reaches through another stays visible above it.
  set(visible ${folder})
  set(linked)
  foreach(dependency IN LISTS arg_DEPENDS)
    if(NOT TARGET marplune_${dependency})
      message(FATAL_ERROR "${folder} depends on ${dependency}, which must be declared before it")
    endif()
    get_target_property(seen marplune_${dependency} MARPLUNE_VISIBLE_FOLDERS)
    list(APPEND visible ${seen})
    list(APPEND linked marplune_${dependency})
  endforeach()
  list(REMOVE_DUPLICATES visible)
  set_target_properties(${target} PROPERTIES MARPLUNE_VISIBLE_FOLDERS "${visible}")

  # The links are made at configure time and point at the source folders, so a compiler's dependency
  # files, a compiler cache and compile_commands.json name files that resolve into src/.
  set(root ${CMAKE_BINARY_DIR}/include_roots/${folder})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root})
  foreach(seen_folder IN LISTS visible)
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${seen_folder} ${root}/${seen_folder} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PUBLIC ${root})

  target_link_libraries(${target} PUBLIC ${linked} ${arg_PUBLIC_LIBS} PRIVATE ${arg_PRIVATE_LIBS})
endfunction()

# The folders, lowest first. `common` is at the bottom; `platform` holds the operating system's
# services; `desktop` is the only one that sees GTK, WebKit and libnotify. `app` wires everything.
marplune_library(common
  PUBLIC_LIBS Threads::Threads nlohmann_json::nlohmann_json spdlog::spdlog
  PRIVATE_LIBS ICU::uc ICU::i18n)
marplune_library(platform DEPENDS common PRIVATE_LIBS PkgConfig::GIO)
marplune_library(project DEPENDS common PRIVATE_LIBS PkgConfig::YAML)
marplune_library(settings DEPENDS common)
marplune_library(pty_bridge DEPENDS common platform PRIVATE_LIBS ICU::uc)
marplune_library(process_manager DEPENDS common platform project pty_bridge)
marplune_library(file_watcher DEPENDS common platform project)
marplune_library(monitor DEPENDS common platform process_manager)
marplune_library(token_watcher DEPENDS common process_manager settings PRIVATE_LIBS ICU::uc)
marplune_library(mcp_tools DEPENDS common process_manager settings PRIVATE_LIBS ICU::uc)
marplune_library(mcp_server DEPENDS common mcp_tools platform process_manager
  PUBLIC_LIBS Boost::headers
  PRIVATE_LIBS PkgConfig::SODIUM)
marplune_library(commands DEPENDS common platform process_manager project settings
  PRIVATE_LIBS PNG::PNG PkgConfig::TOMLPLUSPLUS)
marplune_library(desktop DEPENDS common
  PRIVATE_LIBS marplune_frontend PkgConfig::GTK PkgConfig::WEBKIT PkgConfig::NOTIFY CURL::libcurl
               PkgConfig::BROTLI PkgConfig::SODIUM)
if(MARPLUNE_DEV_SERVER)
  target_compile_definitions(marplune_desktop PRIVATE MARPLUNE_DEV_SERVER)
endif()
marplune_library(app DEPENDS common commands desktop file_watcher mcp_server mcp_tools monitor platform
  process_manager project pty_bridge settings token_watcher)
