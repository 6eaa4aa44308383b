# Embeds the front end's build output (frontend/dist, written by `vite build` in scripts/build) into
# the program: tools/embed_frontend turns it and the application configuration into one generated
# source in the build tree, compiled into marplune_frontend, which the window layer (marplune_desktop) links.
set(MARPLUNE_FRONTEND_DIR ${CMAKE_SOURCE_DIR}/frontend)
set(MARPLUNE_FRONTEND_DIST ${MARPLUNE_FRONTEND_DIR}/dist)
set(MARPLUNE_APP_CONFIGURATION ${MARPLUNE_FRONTEND_DIR}/app/marplune.app.json)

# A plain `cmake -S . -B build` without scripts/build still gets a page to embed: build it once here.
if(NOT EXISTS ${MARPLUNE_FRONTEND_DIST}/index.html)
  find_program(NPM_PROGRAM npm REQUIRED)
  if(NOT EXISTS ${MARPLUNE_FRONTEND_DIR}/node_modules)
    message(STATUS "Installing the front end's npm packages")
    execute_process(COMMAND ${NPM_PROGRAM} ci --no-audit --no-fund --loglevel=error
                    WORKING_DIRECTORY ${MARPLUNE_FRONTEND_DIR} COMMAND_ERROR_IS_FATAL ANY)
  endif()
  message(STATUS "Building the front end")
  execute_process(COMMAND ${NPM_PROGRAM} run --silent build
                  WORKING_DIRECTORY ${MARPLUNE_FRONTEND_DIR} COMMAND_ERROR_IS_FATAL ANY)
endif()

add_executable(embed_frontend ${CMAKE_SOURCE_DIR}/tools/embed_frontend.cpp)
target_link_libraries(embed_frontend PRIVATE nlohmann_json::nlohmann_json PkgConfig::BROTLI PkgConfig::SODIUM
                      PkgConfig::GTK)

file(GLOB_RECURSE MARPLUNE_FRONTEND_FILES CONFIGURE_DEPENDS ${MARPLUNE_FRONTEND_DIST}/*)
set(MARPLUNE_GENERATED_FRONTEND ${CMAKE_BINARY_DIR}/generated/embedded_frontend.cpp)
add_custom_command(
  OUTPUT ${MARPLUNE_GENERATED_FRONTEND}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND embed_frontend ${MARPLUNE_FRONTEND_DIST} ${MARPLUNE_APP_CONFIGURATION} ${MARPLUNE_GENERATED_FRONTEND}
  DEPENDS embed_frontend ${MARPLUNE_FRONTEND_FILES} ${MARPLUNE_APP_CONFIGURATION}
  COMMENT "Embedding the front end"
  VERBATIM)

add_library(marplune_frontend STATIC ${MARPLUNE_GENERATED_FRONTEND})
# It includes the window layer's header that declares the embedded files, through that layer's root.
target_include_directories(marplune_frontend PRIVATE ${CMAKE_BINARY_DIR}/include_roots/desktop)
target_compile_features(marplune_frontend PUBLIC cxx_std_23)
